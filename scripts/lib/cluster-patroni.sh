# Three PostgreSQL members under Patroni, with one etcd as its store, for
# scripts/partition.sh: inside the caller's private network namespace, each
# member on a loopback address of its own. Sourced, not run.
#
# Member N of MEMBER... (1, 2, 3) listens on its address (PostgreSQL at port
# 5432, Patroni's REST interface at 8008) and reaches etcd through an address
# of its own, 127.0.1.N, so that silencing a member cuts it off from etcd too,
# as a dead network would. The test account and database are made on the
# first leader. Every statement is logged with the client's application name
# (`%a`) to DIR/memberN/postgresql.log, which outlives rewinds and rejoins.
# SC2154: the variables of lib/test-servers.sh and scripts/partition.sh.
# shellcheck shell=bash disable=SC2154

patroni_scope=pakstow
etcd_dir=$ts_dir/etcd
# Shortened from the sample's 30/10/10, so that a failover takes seconds, not half a minute.
patroni_ttl=${PAKSTOW_PATRONI_TTL:-10}
patroni_loop_wait=${PAKSTOW_PATRONI_LOOP_WAIT:-2}
patroni_retry_timeout=${PAKSTOW_PATRONI_RETRY_TIMEOUT:-4}

member_dir() { echo "$ts_dir/member$1"; }
member_config() { echo "$(member_dir "$1")/patroni.yml"; }
member_etcd_path() { echo "127.0.1.$1"; }

# The address of member N, as `start` recorded it.
member_address() {
  local addresses
  read -r -a addresses <"$ts_dir/members"
  ((${1:-0} >= 1 && $1 <= ${#addresses[@]})) || die "no member $1"
  echo "${addresses[$1 - 1]}"
}
member_count() {
  local addresses
  read -r -a addresses <"$ts_dir/members"
  echo "${#addresses[@]}"
}

patroni_pid() { pgrep -f -x -- "/usr/bin/python3 /usr/bin/patroni $(member_config "$1")"; }
postmaster_pid() {
  local data
  data=$(member_dir "$1")/data
  server_pid "$data/postmaster.pid" "$data" "${pg_programs[@]}"
}

# patronictl reaches etcd at its own address, which no member's silence cuts.
ctl_config=$ts_dir/patronictl.yml
patronictl_of() { as_service patronictl -c "$ctl_config" "$@"; }

etcd_start() {
  local etcd_address=$1 count=$2 urls="http://$1:2379" n
  for ((n = 1; n <= count; n++)); do urls+=",http://$(member_etcd_path "$n"):2379"; done
  make_service_dir "$etcd_dir"
  as_service setsid -f etcd --name etcd --data-dir "$etcd_dir/data" \
    --listen-client-urls "$urls" --advertise-client-urls "http://$etcd_address:2379" \
    --listen-peer-urls "http://$etcd_address:2380" --initial-advertise-peer-urls "http://$etcd_address:2380" \
    --initial-cluster "etcd=http://$etcd_address:2380" --enable-v2=false \
    </dev/null >>"$etcd_dir/etcd.log" 2>&1
  local started=$SECONDS
  until ETCDCTL_API=3 etcdctl --endpoints "http://$etcd_address:2379" endpoint health >/dev/null 2>&1; do
    ((SECONDS - started < wait_seconds)) || { tail -n 25 "$etcd_dir/etcd.log" >&2; die "etcd did not start"; }
    sleep 0.2
  done
}

member_write_config() {
  local n=$1 address=$2 dir
  dir=$(member_dir "$n")
  as_service tee "$(member_config "$n")" >/dev/null <<YAML
scope: $patroni_scope
name: member$n
log:
  dir: $dir
  level: INFO
restapi:
  listen: $address:8008
  connect_address: $address:8008
etcd3:
  hosts: $(member_etcd_path "$n"):2379
  # The address above is this member's own way to etcd: never swap it for the advertised one.
  use_proxies: true
bootstrap:
  dcs:
    ttl: $patroni_ttl
    loop_wait: $patroni_loop_wait
    retry_timeout: $patroni_retry_timeout
    maximum_lag_on_failover: 1048576
    postgresql:
      use_pg_rewind: true
      use_slots: true
      parameters:
        wal_level: replica
        hot_standby: 'on'
        wal_log_hints: 'on'
        fsync: 'off'
        logging_collector: 'on'
        log_line_prefix: '%m [%p] %a: '
        log_statement: all
        log_file_mode: '0644'
  initdb:
    - encoding: UTF8
    - no-locale
postgresql:
  listen: $address:5432
  connect_address: $address:5432
  use_unix_socket: true
  data_dir: $dir/data
  bin_dir: $pg_bin
  pgpass: $dir/pgpass
  # A new replica copies the leader at once, without waiting for a checkpoint of its own pace.
  basebackup:
    - checkpoint: fast
  authentication:
    superuser: {username: postgres, password: '$password'}
    replication: {username: replicator, password: '$password'}
    rewind: {username: rewinder, password: '$password'}
  parameters:
    unix_socket_directories: '$dir/run'
    log_directory: '$dir'
    log_filename: postgresql.log
  pg_hba:
    - local all all scram-sha-256
    - host all all 127.0.0.0/8 scram-sha-256
    - host replication replicator 127.0.0.0/8 scram-sha-256
YAML
}

member_launch() {
  local n=$1 dir
  dir=$(member_dir "$n")
  as_service setsid -f patroni "$(member_config "$n")" </dev/null >>"$dir/console.log" 2>&1
}

# The members as Patroni lists them: one line each, "NAME ROLE STATE TIMELINE".
patroni_members() {
  patronictl_of list -f json 2>/dev/null | python3 -c '
import json, sys
for m in json.load(sys.stdin):
    print(m["Member"], m["Role"], m["State"], m.get("TL", "-"))'
}

patroni_leader() { patroni_members | awk '$2 == "Leader" && $3 == "running" { sub("member", "", $1); print $1 }'; }

leader_sql() {
  PGPASSWORD=$password "$pg_bin/psql" -X -q -At -v ON_ERROR_STOP=1 -h "$(member_address "$1")" -U postgres \
    -d postgres -c "$2"
}

# True when there is a running leader and every other member streams from it.
patroni_whole() {
  local leader lines
  lines=$(patroni_members) || return 1
  [[ $(grep -c ' Replica running ' <<<"$lines") == $(($(member_count) - 1)) ]] || return 1
  leader=$(patroni_leader) && [[ -n $leader ]] || return 1
  [[ $(leader_sql "$leader" "SELECT count(*) FROM pg_stat_replication WHERE state = 'streaming'" 2>/dev/null) == \
    $(($(member_count) - 1)) ]]
}

patroni_wait_whole() {
  local started=$SECONDS
  until patroni_whole; do
    ((SECONDS - started < wait_seconds)) || { patroni_members >&2; die "the Patroni members did not all run within $wait_seconds s"; }
    sleep 0.3
  done
}

patroni_start() {
  local etcd_address=$1
  shift
  loopback_address "$etcd_address" || die "not a loopback address: $etcd_address"
  local program
  for program in patroni patronictl etcd etcdctl; do
    command -v "$program" >/dev/null || die "$program is missing: run scripts/install-deps.sh"
  done
  make_scratch_dir "remove it" "choose a directory under /tmp"
  load_password
  echo "$*" >"$ts_dir/members"
  etcd_start "$etcd_address" $#
  cat >"$ctl_config" <<YAML
scope: $patroni_scope
etcd3:
  hosts: $etcd_address:2379
YAML
  local n=1 address
  for address; do
    make_service_dir "$(member_dir "$n")"
    as_service mkdir -m 755 "$(member_dir "$n")/run"
    member_write_config "$n" "$address"
    # The first member bootstraps the cluster; the others copy it once it leads.
    member_launch "$n"
    if ((n == 1)); then
      local started=$SECONDS
      until [[ $(patroni_leader) == 1 ]]; do
        ((SECONDS - started < wait_seconds)) || { tail -n 25 "$(member_dir 1)/patroni.log" >&2; die "member 1 did not lead"; }
        sleep 0.3
      done
      PGPASSWORD=$password "$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$address" -U postgres -d postgres \
        -c "CREATE ROLE $db_user LOGIN SUPERUSER PASSWORD '$password'" \
        -c "CREATE DATABASE $db_name OWNER $db_user" >/dev/null
    fi
    n=$((n + 1))
  done
  patroni_wait_whole
  write_env
  say "Patroni members on $*, member 1 leading, etcd on $etcd_address, in $dir"
}

patroni_switchover() {
  local candidate=${1:-} leader
  leader=$(patroni_leader)
  [[ -n $leader ]] || die "no member leads"
  local args=(--leader "member$leader" --force)
  [[ -n $candidate ]] && args+=(--candidate "member$candidate")
  patronictl_of switchover "${args[@]}" >/dev/null
  local started=$SECONDS now
  until now=$(patroni_leader) && [[ -n $now && $now != "$leader" ]]; do
    ((SECONDS - started < wait_seconds)) || die "no switchover from member $leader within $wait_seconds s"
    sleep 0.2
  done
  say "member $now leads, member $leader follows"
}

# Kills member N's postmaster, or with `member` its Patroni as well, at once.
patroni_kill() {
  local n=$1 what=${2:-postmaster} pid
  member_address "$n" >/dev/null
  if [[ $what == member ]]; then
    pid=$(patroni_pid "$n") && kill -KILL "$pid"
  elif [[ $what != postmaster ]]; then
    die "kill what: postmaster or member, not $what"
  fi
  pid=$(postmaster_pid "$n") || die "member $n's postmaster is not running"
  kill -KILL "$pid"
  if [[ $what == member ]]; then say "member $n killed, Patroni and PostgreSQL"; else say "member $n's postmaster killed"; fi
}

# Drops every packet of member N: its address, and its own way to etcd.
patroni_silence() {
  local verb=$1 n=$2
  rules "$verb" "$(member_address "$n")"
  rules "$verb" "$(member_etcd_path "$n")"
}

patroni_revive() {
  local n=$1
  member_address "$n" >/dev/null
  patroni_pid "$n" >/dev/null || member_launch "$n"
  patroni_wait_whole
  say "member $n is back"
}

patroni_stop() {
  local n
  if [[ -s $ts_dir/members ]]; then
    for ((n = 1; n <= $(member_count); n++)); do
      pkill -KILL -f -x -- "/usr/bin/python3 /usr/bin/patroni $(member_config "$n")" || true
      end_processes_in "$(member_dir "$n")/data" 10 "${pg_programs[@]}"
    done
  fi
  # etcd works in the directory it was started from.
  end_processes_in "$ts_dir" 10 etcd
  rm -rf "$ts_dir"
}

patroni_main() {
  local action=$1
  shift
  if [[ $action != start && $action != stop ]]; then
    [[ -s $ts_dir/members ]] || die "no Patroni members in $ts_dir"
    load_password
  fi
  case $action in
    start) patroni_start "$@" ;;
    switchover) patroni_switchover "$@" ;;
    kill) patroni_kill "$@" ;;
    silence) patroni_silence -A "${1:?a member}" ;;
    heal) patroni_silence -D "${1:?a member}" ;;
    revive) patroni_revive "${1:?a member}" ;;
    status) patroni_members ;;
    leader) patroni_leader ;;
    stop) [[ -d $ts_dir ]] && patroni_stop ;;
    *) usage >&2; exit 2 ;;
  esac
}
