#!/usr/bin/env bash
# Stops the test servers that start-test-servers.sh started, the PostgreSQL
# server of each major included; its fetched programs stay cached.
#
#   scripts/stop-test-servers.sh          stop them, keep their data
#   scripts/stop-test-servers.sh --purge  stop them and remove the scratch directory
#
# Reads the same PAKSTOW_TEST_* settings as start-test-servers.sh.
set -euo pipefail

purge=false
case ${1:-} in
  '') ;;
  --purge) purge=true ;;
  -h | --help) sed -n '2,8s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "stop-test-servers: unknown option: $1" >&2; exit 2 ;;
esac

# shellcheck source-path=SCRIPTDIR source=lib/test-servers.sh
source "$(dirname "$0")/lib/test-servers.sh"
# shellcheck source-path=SCRIPTDIR source=lib/pg-versions.sh
source "$(dirname "$0")/lib/pg-versions.sh"

if [[ ! -d $ts_dir ]]; then
  say "nothing to stop: $ts_dir does not exist"
  exit 0
fi
[[ -O $ts_dir ]] || die "$ts_dir belongs to another user"

take_lock
stop_pgbouncer
stop_postgres
stop_mariadb
for major in $(pgv_majors_present); do
  with_pg_version "$major" stop_postgres
done
say "test servers stopped"
if $purge; then
  rm -rf "$ts_dir"
  say "removed $ts_dir"
fi
