#!/usr/bin/env bash
# Times the start-up of the tool: `pakstow-migrate --help` next to `sqlite3 :memory: .quit`,
# started in the same hyperfine run, and the peak memory of each. Medians and the ratio to
# sqlite3 go to bench/out/startup.txt.
#
#   bench/startup.sh                              times build-bench/pakstow-migrate
#   bench/startup.sh A/pakstow-migrate B/pakstow-migrate   several builds side by side
set -euo pipefail
cd "$(dirname "$0")/.."

tools=("$@")
if ((${#tools[@]} == 0)); then
  tools=(build-bench/pakstow-migrate)
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
  cmake --build build-bench -j2 --target pakstow-migrate >/dev/null
fi
mkdir -p bench/out
commands=("sqlite3 :memory: .quit")
for tool in "${tools[@]}"; do commands+=("$tool --help"); done

# --help writes its usage to standard error and exits 0; -N starts each command without a shell.
hyperfine -N --warmup 10 --runs 200 --export-json bench/out/startup.json "${commands[@]}" >/dev/null 2>&1
python3 - "$@" <<'PY' | tee bench/out/startup.txt
import json, subprocess
runs = json.load(open("bench/out/startup.json"))["results"]
ref = runs[0]["median"]
print(f"{'command':60} {'median ms':>10} {'ratio':>6} {'max RSS KB':>10}")
for r in runs:
    rss = subprocess.run(["/usr/bin/time", "-f", "%M"] + r["command"].split(),
                         capture_output=True, text=True).stderr.strip().splitlines()[-1]
    print(f"{r['command']:60} {r['median']*1000:10.2f} {r['median']/ref:6.2f} {rss:>10}")
PY
