# Three MariaDB Galera nodes on loopback for scripts/cluster.sh. Every
# address of the cluster (client port, group communication, incremental and
# full state transfer) is on 127.0.0.1. Sourced, not run.
# SC2154: the variables of lib/test-servers.sh and lib/cluster.sh.
# shellcheck shell=bash disable=SC2154

galera_nodes=(1 2 3)
galera_provider=${PAKSTOW_GALERA_PROVIDER:-/usr/lib/galera/libgalera_smm.so}
# Tells this cluster's nodes from any other cluster's that reuses a port.
galera_name=pakstow-$(cksum <<<"$ts_dir" | cut -d' ' -f1)

# What every node of the tests' clusters runs with, besides its addresses and
# its cluster's name (scripts/partition.sh starts nodes too).
galera_shared_options=(
  --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci
  --innodb-buffer-pool-size=64M --innodb-log-file-size=16M --innodb-flush-log-at-trx-commit=2
  --binlog-format=ROW --innodb-autoinc-lock-mode=2
  --wsrep-on=ON --wsrep-provider="$galera_provider"
  --wsrep-sst-method=rsync --wsrep-mode=REQUIRED_PRIMARY_KEY
)

# Node N keeps in DIR/nodeN: data/, tmp/, run/ (socket, pid file), server.log.
node_dir() { echo "$ts_dir/node$1"; }
node_socket() { echo "$(node_dir "$1")/run/mariadbd.sock"; }

# Its ports, four per node: SQL, group communication, incremental and full
# state transfer.
node_port() { echo "${ports[($1 - 1) * 4 + $2]}"; }

galera_node_pid() {
  local dir
  dir=$(node_dir "$1")
  server_pid "$dir/run/mariadbd.pid" "$dir/data" "${my_programs[@]}"
}

galera_node_down() { ! galera_node_pid "$1" >/dev/null; }

galera_sql() {
  local node=$1
  shift
  as_service mariadb --no-defaults --socket="$(node_socket "$node")" -u "$service_user" \
    --connect-timeout=2 -N -B "$@"
}

galera_status() { galera_sql "$1" -e "SHOW GLOBAL STATUS LIKE '$2'" 2>/dev/null | cut -f2; }
galera_synced() { [[ $(galera_status "$1" wsrep_local_state_comment) == Synced ]]; }
galera_complete() { [[ $(galera_status "$1" wsrep_cluster_size) == "${#galera_nodes[@]}" ]]; }

# Starts node N in its own session; EXTRA... are further server options.
galera_launch() {
  local n=$1
  shift
  local dir members=() m
  dir=$(node_dir "$n")
  for m in "${galera_nodes[@]}"; do
    members+=("127.0.0.1:$(node_port "$m" 1)")
  done
  local IFS=,
  as_service setsid -f mariadbd --no-defaults \
    --datadir="$dir/data" --tmpdir="$dir/tmp" --socket="$dir/run/mariadbd.sock" \
    --pid-file="$dir/run/mariadbd.pid" --log-error="$dir/server.log" \
    --port="$(node_port "$n" 0)" --bind-address=127.0.0.1 --skip-name-resolve \
    "${galera_shared_options[@]}" --wsrep-cluster-name="$galera_name" \
    --wsrep-cluster-address="gcomm://${members[*]}" \
    --wsrep-node-name="node$n" --wsrep-node-address=127.0.0.1 \
    --wsrep-node-incoming-address="127.0.0.1:$(node_port "$n" 0)" \
    --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:$(node_port "$n" 1);ist.recv_addr=127.0.0.1:$(node_port "$n" 2);gcache.size=64M" \
    --wsrep-sst-receive-address="127.0.0.1:$(node_port "$n" 3)" \
    "$@" </dev/null >>"$dir/console.log" 2>&1
}

galera_wait_synced() {
  local n=$1 started=$SECONDS
  until galera_synced "$n"; do
    if ((SECONDS - started >= wait_seconds)) ||
      { ((SECONDS - started >= 3)) && [[ -z $(processes_in "$(node_dir "$n")/data" "${my_programs[@]}") ]]; }; then
      tail -n 25 "$(node_dir "$n")/server.log" >&2
      die "Galera node $n did not join the cluster"
    fi
    sleep 0.2
  done
}

galera_init_first() {
  local dir
  dir=$(node_dir 1)
  as_service mariadb-install-db --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" \
    --auth-root-authentication-method=socket --auth-root-socket-user="$service_user" \
    --skip-test-db --skip-name-resolve --innodb-log-file-size=16M >"$dir/install-db.log" 2>&1 ||
    { tail -n 25 "$dir/install-db.log" >&2; die "mariadb-install-db failed"; }
}

galera_start() {
  require_programs mariadbd mariadb-install-db mariadb rsync wsrep_sst_rsync
  [[ -r $galera_provider ]] || skip "$galera_provider is missing: run scripts/install-deps.sh"
  prepare_cluster_dir
  load_password
  load_ports $((${#galera_nodes[@]} * 4))

  local n running=() down=()
  for n in "${galera_nodes[@]}"; do
    if galera_node_pid "$n" >/dev/null; then running+=("$n"); else down+=("$n"); fi
  done
  if ((${#running[@]} == 0)); then
    # No node runs, so none holds data that counts: the cluster starts anew
    # from node 1, and the other nodes join it with empty data directories,
    # which a full state transfer fills.
    galera_stop
    for n in "${galera_nodes[@]}"; do
      rm -rf "$(node_dir "$n")"
      make_service_dir "$(node_dir "$n")"
      as_service mkdir -p "$(node_dir "$n")/data" "$(node_dir "$n")/tmp" "$(node_dir "$n")/run"
    done
    say "bootstrapping a Galera cluster from node 1 on 127.0.0.1:$(node_port 1 0)"
    galera_init_first
    galera_launch 1 --wsrep-new-cluster
    galera_wait_synced 1
    down=("${down[@]:1}")
  fi
  # A node that was killed joins again, with an incremental or a full state
  # transfer, whichever its data allows.
  for n in "${down[@]}"; do
    say "starting Galera node $n on 127.0.0.1:$(node_port "$n" 0)"
    rm -f "$(node_dir "$n")/run/"*
    galera_launch "$n"
  done
  for n in "${down[@]}"; do
    galera_wait_synced "$n"
  done
  wait_for "the Galera cluster did not gather all ${#galera_nodes[@]} nodes" galera_complete 1
  # Made on every start, so that a lost password file heals.
  galera_sql 1 <<SQL
CREATE USER IF NOT EXISTS '$db_user'@'%' IDENTIFIED BY '$password';
ALTER USER '$db_user'@'%' IDENTIFIED BY '$password';
GRANT ALL ON *.* TO '$db_user'@'%';
SQL

  write_cluster_env <<ENV
CLUSTER_GALERA_NODE1_PORT=$(node_port 1 0)
CLUSTER_GALERA_NODE2_PORT=$(node_port 2 0)
CLUSTER_GALERA_NODE3_PORT=$(node_port 3 0)
CLUSTER_GALERA_USER=$db_user
CLUSTER_GALERA_PASSWORD=$password
ENV
  say "Galera nodes on 127.0.0.1:$(node_port 1 0), :$(node_port 2 0) and :$(node_port 3 0); source $env_file"
}

galera_kill() {
  local n=$1 pid
  if ! [[ $n =~ ^[0-9]+$ ]] || ((n < 1 || n > ${#galera_nodes[@]})); then
    die "no Galera node $n"
  fi
  take_lock
  pid=$(galera_node_pid "$n") || die "Galera node $n is not running"
  kill -KILL "$pid"
  wait_for "Galera node $n did not end" galera_node_down "$n"
  say "Galera node $n killed"
}

galera_stop() {
  local n
  for n in "${galera_nodes[@]}"; do
    # rsync: a state transfer's daemon, which a killed node leaves behind.
    end_processes_in "$(node_dir "$n")/data" 60 "${my_programs[@]}" rsync
  done
}
