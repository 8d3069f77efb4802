# HAProxy in front of the members of a PostgreSQL cluster under Patroni or of
# a MariaDB Galera cluster, for scripts/partition.sh, with the settings this
# tool needs behind a proxy. Sourced, not run.
#
# HAProxy listens on its address (port 5432 or 3306) and reaches the members
# from that same address, so that its path to a member can be silenced alone.
# It sends a client only to:
#   PostgreSQL  the member whose Patroni answers /primary with 200: the leader;
#   Galera      the first node that is Synced (wsrep_local_state 4) and in the
#               Primary component, the others standing by: a node cut off
#               from the others still answers SQL, so a TCP or MySQL check
#               alone would route writes to it.
# SC2154: the variables of lib/test-servers.sh and scripts/partition.sh.
# shellcheck shell=bash disable=SC2154

haproxy_config=$ts_dir/haproxy.cfg
haproxy_pid_file=$ts_dir/haproxy.pid

# What this tool needs from a proxy (overridable, to show what goes wrong without it):
#   a member marked down takes its sessions with it, so that a run through it ends then
#   instead of at `timeout server` (HAProxy's host answers the tool's keepalive probes);
#   the client and server time-outs outlast the longest statement (a lock wait included).
haproxy_on_down=${PAKSTOW_HAPROXY_ON_DOWN-on-marked-down shutdown-sessions}
haproxy_timeout=${PAKSTOW_HAPROXY_TIMEOUT:-30m}

haproxy_galera_check() {
  as_root_file "$ts_dir/check.cnf" <<CNF
[client]
user=$db_user
password=$password
CNF
  as_root_file "$ts_dir/galera-check" <<CHECK
#!/bin/sh
# HAProxy's external check of a Galera node: \$3 is its address, \$4 its port.
state=\$(mariadb --defaults-file=$ts_dir/check.cnf -h "\$3" -P "\$4" --connect-timeout=2 -N -B -e \\
  "SELECT GROUP_CONCAT(VARIABLE_VALUE ORDER BY VARIABLE_NAME) FROM information_schema.GLOBAL_STATUS
   WHERE VARIABLE_NAME IN ('WSREP_CLUSTER_STATUS', 'WSREP_LOCAL_STATE')") || exit 1
[ "\$state" = "Primary,4" ]
CHECK
  chmod 700 "$ts_dir/galera-check"
}

as_root_file() { (umask 077 && cat >"$1"); }

haproxy_start() {
  local kind=$1 address=$2
  shift 2
  loopback_address "$address" || die "not a loopback address: $address"
  command -v haproxy >/dev/null || die "haproxy is missing: run scripts/install-deps.sh"
  make_scratch_dir "remove it" "choose a directory under /tmp"
  local port check servers='' n=1 member
  case $kind in
    postgres)
      port=5432
      check=$'  option httpchk OPTIONS /primary\n  http-check expect status 200'
      for member; do servers+="  server member$n $member:5432 check port 8008"$'\n'; n=$((n + 1)); done
      ;;
    galera)
      [[ -s $password_file ]] || die "$password_file is missing: copy the first node's there"
      load_password
      haproxy_galera_check
      port=3306
      check="  option external-check
  external-check path \"/usr/bin:/bin\"
  external-check command $ts_dir/galera-check"
      # One node takes the writes, the others stand by: DDL from two nodes at once would only
      # make Galera abort one of them.
      local standby=''
      for member; do
        servers+="  server node$n $member:3306 check$standby"$'\n'
        standby=' backup' n=$((n + 1))
      done
      ;;
    *) usage >&2; exit 2 ;;
  esac
  as_root_file "$haproxy_config" <<CFG
global
  pidfile $haproxy_pid_file
  stats socket $ts_dir/haproxy.sock mode 600 level admin
  external-check
  insecure-fork-wanted

defaults
  mode tcp
  timeout connect 4s
  timeout client $haproxy_timeout
  timeout server $haproxy_timeout
  timeout check 5s

listen store
  bind $address:$port
$check
  default-server inter 3s fall 3 rise 2 $haproxy_on_down source $address
$servers
CFG
  haproxy -c -q -f "$haproxy_config" || die "HAProxy does not take $haproxy_config"
  haproxy -D -f "$haproxy_config" </dev/null >>"$ts_dir/haproxy.log" 2>&1 ||
    { tail -n 25 "$ts_dir/haproxy.log" >&2; die "HAProxy did not start"; }
  # HAProxy counts every member up until its checks say otherwise.
  local started=$SECONDS routed expected=$#
  [[ $kind == postgres ]] && expected=1
  until routed=$(haproxy_up | wc -l) && ((routed == expected)); do
    ((SECONDS - started < wait_seconds)) || { tail -n 25 "$ts_dir/haproxy.log" >&2; die "HAProxy routes to $routed members"; }
    sleep 0.3
  done
  say "HAProxy on $address:$port, routing to $(haproxy_up | paste -sd,)"
}

# The servers HAProxy routes to now, by name.
haproxy_up() {
  echo "show servers state store" | socat - "UNIX-CONNECT:$ts_dir/haproxy.sock" 2>/dev/null |
    awk '$1 ~ /^[0-9]+$/ && $6 == 2 { print $4 }'
}

haproxy_stop() {
  local pid
  if [[ -s $haproxy_pid_file ]] && read -r pid <"$haproxy_pid_file" &&
    [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == */haproxy ]]; then
    kill -TERM "$pid"
  fi
  rm -rf "$ts_dir"
}

haproxy_main() {
  local action=$1
  shift
  case $action in
    start) haproxy_start "$@" ;;
    status) haproxy_up ;;
    stop) [[ -d $ts_dir ]] && haproxy_stop ;;
    *) usage >&2; exit 2 ;;
  esac
}
