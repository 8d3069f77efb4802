#!/usr/bin/env bash
# Starts and stops the replicated stores the cluster tests run against: each
# topology in a directory of its own, on loopback ports the kernel hands out,
# run by the same unprivileged user as the ordinary test servers.
#
#   scripts/cluster.sh postgres start DIR    a primary and a hot standby made from its base backup
#   scripts/cluster.sh postgres crash DIR    stops the primary at once, as a power cut would
#   scripts/cluster.sh postgres promote DIR  makes the standby a primary
#   scripts/cluster.sh galera start DIR      three MariaDB Galera nodes; starts any node that is
#                                            down, and bootstraps the cluster only when none runs
#   scripts/cluster.sh galera kill DIR N     kills node N (1, 2 or 3) with SIGKILL
#   scripts/cluster.sh TOPOLOGY stop DIR     stops the servers and removes DIR
#
# `start` writes DIR/env (shell syntax) with the ports and the test account.
# When a program that a topology needs is missing, `start` writes the reason
# to DIR/skipped and exits with status 77, so that the tests skip; under
# CI=true that is a failure instead (status 1).
#
# Settings (environment): PAKSTOW_TEST_OS_USER, PAKSTOW_TEST_START_TIMEOUT and
# PAKSTOW_PG_BINDIR, as for scripts/start-test-servers.sh.
set -euo pipefail

usage() { sed -n '2,21s/^# \{0,1\}//p' "$0"; }

case ${1:-} in
  -h | --help) usage; exit 0 ;;
esac
if (($# < 3)); then
  usage >&2
  exit 2
fi
topology=$1 command=$2 dir=$3
node=${4:-}

# The helpers of the ordinary test servers (the service user, running
# programs as that user, finding their processes, the lock) work on DIR.
PAKSTOW_TEST_SERVERS_DIR=$dir
# shellcheck source-path=SCRIPTDIR source=lib/test-servers.sh
source "$(dirname "$0")/lib/test-servers.sh"
# shellcheck source-path=SCRIPTDIR source=lib/cluster.sh
source "$(dirname "$0")/lib/cluster.sh"

case $topology in
  postgres)
    # shellcheck source-path=SCRIPTDIR source=lib/cluster-postgres.sh
    source "$(dirname "$0")/lib/cluster-postgres.sh"
    case $command in
      start) pg_pair_start ;;
      crash) pg_pair_crash_primary ;;
      promote) pg_pair_promote ;;
      stop) cluster_remove pg_pair_stop ;;
      *) usage >&2; exit 2 ;;
    esac
    ;;
  galera)
    # shellcheck source-path=SCRIPTDIR source=lib/cluster-galera.sh
    source "$(dirname "$0")/lib/cluster-galera.sh"
    case $command in
      start) galera_start ;;
      kill) galera_kill "$node" ;;
      stop) cluster_remove galera_stop ;;
      *) usage >&2; exit 2 ;;
    esac
    ;;
  *) usage >&2; exit 2 ;;
esac
