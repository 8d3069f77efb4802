#!/usr/bin/env bash
# The one test command: builds the project and runs every test (the PostgreSQL
# suites on each major 13 to 19 too), then builds it again with the address and
# undefined-behaviour sanitizers and runs the unit and server tests under them.
#
#   scripts/test.sh          both builds
#   scripts/test.sh --quick  skip the sanitizer build
#
# The server tests read their connection settings from the env file that
# scripts/start-test-servers.sh writes (found through PAKSTOW_TEST_SERVERS_DIR
# like there). Without it they skip, except under CI=true, where they fail.
# JOBS sets the build parallelism (default: the number of processors). The
# network fault tests need root (they skip without it, and fail under CI).
set -euo pipefail

quick=false
for arg in "$@"; do
  case $arg in
    --quick) quick=true ;;
    -h | --help) sed -n '2,12s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "test.sh: unknown option: $arg" >&2; exit 2 ;;
  esac
done

cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

step() { printf '\n==> %s\n' "$*"; }

env_file=${PAKSTOW_TEST_SERVERS_DIR:-${TMPDIR:-/tmp}/pakstow-test-servers}/env
if [[ -r $env_file ]]; then
  # shellcheck source=/dev/null
  source "$env_file"
  echo "test.sh: test servers from $env_file"
elif [[ ${CI:-} == true ]]; then
  echo "test.sh: $env_file is missing: run scripts/start-test-servers.sh first" >&2
  exit 1
else
  echo "test.sh: $env_file is missing: the server tests will skip (scripts/start-test-servers.sh starts the servers)"
fi

# Sanitizer reports end the test that raised them.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()

# The presets of CMakePresets.json. The tests are switched on explicitly: build/
# may have been configured without them by the README's set-up command.
step "build (preset dev: RelWithDebInfo) in build/"
cmake --preset dev -DBUILD_TESTING=ON >/dev/null
cmake --build --preset dev -j"$jobs"

step "ctest in build/"
ctest --preset dev -j2 -LE 'partition|versions' || failed+=("tests in build/")

# The PostgreSQL suites again on the server of each major, 13 to 19; in the plain build only.
step "PostgreSQL 13 to 19 (label versions) in build/"
ctest --preset dev -L versions -j2 || failed+=("PostgreSQL version tests in build/")

# Each network fault test has a namespace and a server of its own and spends its time waiting for
# the network to fail, so they all run at once.
step "network fault tests in build/ (side by side)"
ctest --preset dev -L partition -j"${PARTITION_JOBS:-12}" || failed+=("network fault tests in build/")

if ! $quick; then
  step "sanitizer build (preset sanitize: Debug, SANITIZE=ON) in build-asan/"
  cmake --preset sanitize -DBUILD_TESTING=ON >/dev/null
  cmake --build --preset sanitize -j"$jobs"

  step "ctest in build-asan/ (unit and server tests)"
  ctest --preset sanitize -j2 || failed+=("tests in build-asan/")
fi

if ((${#failed[@]})); then
  printf '\ntest.sh: FAILED: %s\n' "${failed[*]}" >&2
  exit 1
fi
printf '\ntest.sh: all tests passed\n'
