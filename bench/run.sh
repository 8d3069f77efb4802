#!/usr/bin/env bash
# Benchmarks `pakstow-migrate --action migrate` on an empty database against
# each database's own command-line client (sqlite3, psql, mariadb) sending the
# same statements, and prints a table of medians, ratios and peak memory.
#
#   bench/run.sh                        15 interleaved iterations, all dialects
#   bench/run.sh -n 25 -d postgres      more iterations, one dialect
#   bench/run.sh -t A/pakstow-migrate -t B/pakstow-migrate
#                                       two builds side by side, same run
#   bench/run.sh --latency              over a delaying proxy: postgres and mysql
#                                       at one-way delays of 0, 1 and 10 ms (latency.py)
#   bench/run.sh --drift                a rerun on drifted stores of 10^4 to 10^6 rows: the
#                                       value checks next to the rewrites (drift.py)
#
# Options:
#   -n, --iterations N   timed runs of each command per dialect (default 15, at least 3;
#                        with --latency, per dialect and delay, default 5;
#                        with --drift, per dialect and size, default 3)
#   -d, --dialects LIST  comma-separated: sqlite,postgres,mysql (default all three)
#   -t, --tool PATH      the binary to time; repeat it to time several, each
#                        against the same client runs
#   -s, --sqlite-dir DIR where the SQLite files go (default bench/out/sqlite);
#                        /dev/shm leaves out the disk's sync times
#   -L, --latency        time over the delaying proxy instead (server dialects only)
#   -D, --delays LIST    with --latency: one-way delays in ms (default 0,1,10)
#   -R, --drift          time a rerun on drifted stores instead
#   -S, --sizes LIST     with --drift: rows in each drifted table (default 10000,100000,1000000)
#       --largest        with --drift: also 10^7 rows (hours)
#
# Without -t, builds build-bench/pakstow-migrate (RelWithDebInfo) and times it.
# Starts the test servers with scripts/start-test-servers.sh when their env
# file is missing. Writes the .sql files, the last outputs, runs.csv and
# summary.txt (drift-runs.csv and drift.txt with --drift) to bench/out/.
set -euo pipefail

iterations=
dialects=
latency=false
drift=false
sizes=
largest=()
delays=0,1,10
tools=()
extra=()
while (($#)); do
  case $1 in
    -n | --iterations) iterations=${2:?}; shift 2 ;;
    -d | --dialects) dialects=${2:?}; shift 2 ;;
    -t | --tool) tools+=("${2:?}"); shift 2 ;;
    -s | --sqlite-dir) extra+=(--sqlite-dir "${2:?}"); shift 2 ;;
    -L | --latency) latency=true; shift ;;
    -D | --delays) delays=${2:?}; shift 2 ;;
    -R | --drift) drift=true; shift ;;
    -S | --sizes) sizes=${2:?}; shift 2 ;;
    --largest) largest=(--largest); shift ;;
    -h | --help) sed -n '2,33s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "bench: unknown option: $1" >&2; exit 2 ;;
  esac
done

if $drift; then
  iterations=${iterations:-3}
  dialects=${dialects:-sqlite,postgres,mysql}
elif $latency; then
  iterations=${iterations:-5}
  dialects=${dialects:-postgres,mysql}
else
  iterations=${iterations:-15}
  dialects=${dialects:-sqlite,postgres,mysql}
fi

cd "$(dirname "$0")/.."

if ((${#tools[@]} == 0)); then
  tools=(build-bench/pakstow-migrate)
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
  cmake --build build-bench -j2 --target pakstow-migrate >/dev/null
fi
tool_args=()
for tool in "${tools[@]}"; do
  [[ -x $tool ]] || { echo "bench: $tool is not an executable" >&2; exit 1; }
  tool_args+=(--tool "$tool")
done

if [[ $dialects != sqlite ]]; then
  env_file=${PAKSTOW_TEST_SERVERS_DIR:-${TMPDIR:-/tmp}/pakstow-test-servers}/env
  [[ -r $env_file ]] || scripts/start-test-servers.sh
  # shellcheck source=/dev/null
  source "$env_file"
fi

if $drift; then
  ((${#tools[@]} == 1)) || { echo "bench: --drift times one build" >&2; exit 2; }
  exec python3 bench/drift.py --tool "${tools[0]}" --out bench/out --iterations "$iterations" --dialects "$dialects" \
    ${sizes:+--sizes "$sizes"} "${largest[@]}" "${extra[@]}"
fi
if $latency; then
  exec python3 bench/latency.py "${tool_args[@]}" --out bench/out --iterations "$iterations" --dialects "$dialects" \
    --delays "$delays"
fi
exec python3 bench/bench.py "${tool_args[@]}" --out bench/out --iterations "$iterations" --dialects "$dialects" "${extra[@]}"
