# The stacks of scripts/partition.sh beyond a single server: PostgreSQL under
# Patroni, HAProxy in front of a cluster, and a path silenced alone. Sourced
# by it before it reads a server's arguments; its rules() cuts an address off.
# shellcheck shell=bash

# Messages start with "partition:", also after lib/test-servers.sh is sourced.
partition_voice() {
  say() { echo "partition: $*"; }
  die() {
    echo "partition: $*" >&2
    exit 1
  }
}
partition_voice

# The test account, as the servers of scripts/partition.sh write it.
write_env() {
  (
    umask 077
    printf "export PARTITION_USER='%s'\nexport PARTITION_PASSWORD='%s'\nexport PARTITION_DATABASE='%s'\n" \
      "$db_user" "$password" "$db_name" >"$env_file"
  )
}

# shellcheck source-path=SCRIPTDIR source=silence.sh
source "$(dirname "${BASH_SOURCE[0]}")/silence.sh"

stack_main() {
  local stack=$1
  shift
  case $stack in
    patroni | haproxy)
      # The helpers of the ordinary test servers work on DIR, the second argument.
      local action=${1:?an action}
      dir=${2:?a directory}
      shift 2
      PAKSTOW_TEST_SERVERS_DIR=$dir
      # shellcheck source-path=SCRIPTDIR source=test-servers.sh
      source "$(dirname "${BASH_SOURCE[0]}")/test-servers.sh"
      partition_voice
      ;;&
    patroni)
      # shellcheck source-path=SCRIPTDIR source=cluster-patroni.sh
      source "$(dirname "${BASH_SOURCE[0]}")/cluster-patroni.sh"
      patroni_main "$action" "$@"
      ;;
    haproxy)
      # shellcheck source-path=SCRIPTDIR source=cluster-haproxy.sh
      source "$(dirname "${BASH_SOURCE[0]}")/cluster-haproxy.sh"
      haproxy_main "$action" "$@"
      ;;
    silence | unsilence)
      local address=${1:?an address} peer=${2:?a peer}
      loopback_address "$address" || die "not a loopback address: $address"
      loopback_address "$peer" || die "not a loopback address: $peer"
      silence_path "$([[ $stack == silence ]] && echo -A || echo -D)" "$address" "$peer"
      ;;
  esac
}
