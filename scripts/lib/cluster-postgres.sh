# A PostgreSQL primary with one hot standby, streaming from it, for
# scripts/cluster.sh. Sourced, not run.
# SC2154: the variables of lib/test-servers.sh and lib/cluster.sh.
# shellcheck shell=bash disable=SC2154

primary_dir=$ts_dir/primary
standby_dir=$ts_dir/standby

# Each server keeps in its directory: data/, run/ (the socket) and server.log.
pg_node_pid() { server_pid "$1/data/postmaster.pid" "$1/data" "${pg_programs[@]}"; }

pg_node_sql() {
  local node=$1 port=$2
  shift 2
  as_service "$pg_bin/psql" -X -q -At -v ON_ERROR_STOP=1 -h "$node/run" -p "$port" \
    -U "$service_user" -d postgres "$@"
}

# The settings a server does not share with the other: the base backup copies
# the primary's, which the standby writes anew.
pg_node_configure() {
  local node=$1 port=$2
  as_service tee "$node/data/pakstow-cluster.conf" >/dev/null <<CONF
port = $port
unix_socket_directories = '$node/run'
CONF
}

pg_node_launch() {
  local node=$1
  as_service setsid -w "$pg_bin/pg_ctl" start -D "$node/data" -l "$node/server.log" -w -t "$wait_seconds" \
    </dev/null >/dev/null 2>&1 || { tail -n 25 "$node/server.log" >&2; die "PostgreSQL in $node did not start"; }
}

pg_primary_init() {
  as_service "$pg_bin/initdb" -D "$primary_dir/data" --encoding=UTF8 --no-locale --no-sync \
    --auth-local=peer --auth-host=scram-sha-256 >"$primary_dir/initdb.log" 2>&1 ||
    { tail -n 25 "$primary_dir/initdb.log" >&2; die "initdb failed"; }
  # The standby streams through the primary's socket as the service user.
  as_service tee "$primary_dir/data/pg_hba.conf" >/dev/null <<HBA
local all "$service_user" peer
local replication "$service_user" peer
local all all scram-sha-256
host  all all 127.0.0.1/32 scram-sha-256
HBA
  # Every statement is logged with the client's application name, so that a
  # test can tell which server a run went to.
  as_service tee -a "$primary_dir/data/postgresql.conf" >/dev/null <<CONF

# cluster test settings
listen_addresses = '127.0.0.1'
password_encryption = 'scram-sha-256'
fsync = off
log_line_prefix = '%m [%p] %a: '
log_statement = 'all'
include = 'pakstow-cluster.conf'
CONF
}

pg_streaming() {
  [[ $(pg_node_sql "$primary_dir" "$primary_port" -c \
    "SELECT count(*) FROM pg_stat_replication WHERE state = 'streaming'" 2>/dev/null) == 1 ]]
}

pg_pair_start() {
  require_programs "$pg_bin/initdb" "$pg_bin/pg_ctl" "$pg_bin/pg_basebackup" "$pg_bin/psql"
  prepare_cluster_dir
  load_password
  load_ports 2
  primary_port=${ports[0]} standby_port=${ports[1]}
  if pg_node_pid "$primary_dir" >/dev/null && pg_node_pid "$standby_dir" >/dev/null && pg_streaming; then
    say "the primary and the standby in $ts_dir are running, reusing them"
  else
    # A throwaway pair: whatever is left of an earlier one goes.
    pg_pair_stop
    rm -rf "$primary_dir" "$standby_dir"
    local node
    for node in "$primary_dir" "$standby_dir"; do
      make_service_dir "$node"
      as_service mkdir -m 755 "$node/run"
    done
    say "starting a PostgreSQL primary on 127.0.0.1:$primary_port"
    pg_primary_init
    pg_node_configure "$primary_dir" "$primary_port"
    pg_node_launch "$primary_dir"
    pg_node_sql "$primary_dir" "$primary_port" \
      -c "CREATE ROLE $db_user LOGIN CREATEDB PASSWORD '$password'" >/dev/null

    say "starting its hot standby on 127.0.0.1:$standby_port"
    as_service "$pg_bin/pg_basebackup" -h "$primary_dir/run" -p "$primary_port" -U "$service_user" \
      -D "$standby_dir/data" -R -c fast -X stream --no-sync || die "pg_basebackup failed"
    pg_node_configure "$standby_dir" "$standby_port"
    pg_node_launch "$standby_dir"
    wait_for "the standby did not stream from the primary" pg_streaming
  fi
  write_cluster_env <<ENV
CLUSTER_PG_PRIMARY_PORT=$primary_port
CLUSTER_PG_STANDBY_PORT=$standby_port
CLUSTER_PG_USER=$db_user
CLUSTER_PG_PASSWORD=$password
CLUSTER_PG_PRIMARY_LOG=$primary_dir/server.log
CLUSTER_PG_STANDBY_LOG=$standby_dir/server.log
ENV
  say "primary on 127.0.0.1:$primary_port, standby on 127.0.0.1:$standby_port; source $env_file"
}

pg_pair_crash_primary() {
  take_lock
  pg_node_pid "$primary_dir" >/dev/null || die "the primary in $ts_dir is not running"
  as_service "$pg_bin/pg_ctl" stop -D "$primary_dir/data" -m immediate -w -t "$wait_seconds" >/dev/null
  say "the primary stopped at once"
}

pg_pair_promote() {
  take_lock
  pg_node_pid "$standby_dir" >/dev/null || die "the standby in $ts_dir is not running"
  as_service "$pg_bin/pg_ctl" promote -D "$standby_dir/data" -w -t "$wait_seconds" >/dev/null
  say "the standby is a primary now"
}

pg_pair_stop() {
  local node
  for node in "$standby_dir" "$primary_dir"; do
    if pg_node_pid "$node" >/dev/null; then
      as_service "$pg_bin/pg_ctl" stop -D "$node/data" -m fast -w -t 60 >/dev/null || true
    fi
    end_processes_in "$node/data" 10 "${pg_programs[@]}"
  done
}
