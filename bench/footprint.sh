#!/usr/bin/env bash
# Start-up and memory of the tool next to a reference build of it and to sqlite3, in one run:
#   1. `--help` of each build and `sqlite3 :memory: .quit` (startup.sh, hyperfine);
#   2. a SQLite migrate of each build on tmpfs, a fresh database every time, and sqlite3 sending the
#      same statements to a fresh database; medians and peak RSS (run.sh -d sqlite).
#
#   bench/footprint.sh REFERENCE/pakstow-migrate CANDIDATE/pakstow-migrate [-n ITERATIONS]
#
# Both tables go to bench/out/ (startup.txt, summary.txt) and are printed.
set -euo pipefail
reference=${1:?usage: $0 REFERENCE CANDIDATE [-n ITERATIONS]}
candidate=${2:?usage: $0 REFERENCE CANDIDATE [-n ITERATIONS]}
shift 2
iterations=31
if [[ ${1:-} == -n ]]; then iterations=${2:?}; fi

cd "$(dirname "$0")/.."
tmpfs=$(mktemp -d /dev/shm/pakstow-bench.XXXXXX)
trap 'rm -rf "$tmpfs"' EXIT

echo "== start-up: --help (#1 $reference, #2 $candidate)"
bench/startup.sh "$reference" "$candidate"
echo
echo "== SQLite migrate on tmpfs"
bench/run.sh -d sqlite -s "$tmpfs" -n "$iterations" -t "$reference" -t "$candidate"
