#!/usr/bin/env bash
# Network faults for tests: servers on loopback addresses of a private network
# namespace, and addresses cut off from it and healed again. A cut drops every
# packet on arrival, so the sender learns nothing: no reset, no error, and a
# new connect gets no answer, as across a real network that went silent. Run
# by root, inside a namespace of the caller's own (unshare --net): the
# namespace has no interface but loopback, so nothing can leave the machine,
# and the host's servers are out of reach.
#
#   scripts/partition.sh setup                     loopback up
#   scripts/partition.sh postgres start DIR ADDR...  a PostgreSQL server listening on each
#                                                  127.0.0.x ADDR, port 5432
#   scripts/partition.sh postgres standby DIR PRIMARY ADDR...
#                                                  a hot standby of the primary at PRIMARY,
#                                                  streaming from it over that address
#   scripts/partition.sh mariadb start DIR ADDR...   a MariaDB server on each ADDR, port 3306
#   scripts/partition.sh galera bootstrap DIR MEMBERS ADDR...
#   scripts/partition.sh galera join DIR MEMBERS ADDR...
#                                                  a MariaDB Galera node on each ADDR, the first
#                                                  its own in the cluster of MEMBERS (addresses
#                                                  joined by ","): the first node starts the
#                                                  cluster, each other joins it
#   scripts/partition.sh cut ADDR                  drops every packet to and from ADDR
#   scripts/partition.sh heal ADDR                 lets them through again
#   scripts/partition.sh stop DIR                  stops the server in DIR and removes DIR
#
#   scripts/partition.sh patroni start DIR ETCD MEMBER...
#                                                  etcd on ETCD and a PostgreSQL member under Patroni
#                                                  on each MEMBER address, the first leading
#   scripts/partition.sh patroni switchover DIR [N]  hands the lead to member N (or any)
#   scripts/partition.sh patroni kill DIR N [postmaster|member]
#                                                  kills member N's postmaster, or all of member N
#   scripts/partition.sh patroni silence|heal DIR N  drops every packet of member N, or stops that
#   scripts/partition.sh patroni revive DIR N        starts a killed member again; waits until all run
#   scripts/partition.sh patroni status|leader DIR   the members and their roles; the leader's number
#   scripts/partition.sh patroni stop DIR
#   scripts/partition.sh haproxy start DIR postgres|galera ADDR MEMBER...
#                                                  HAProxy on ADDR, routing to the leader or to the
#                                                  Synced nodes of the Primary component
#   scripts/partition.sh haproxy status|stop DIR     the members it routes to now; stops it
#   scripts/partition.sh silence|unsilence ADDR PEER
#                                                  drops the packets between ADDR and PEER alone
#                                                  (HAProxy's path to a member), as cut does all of
#                                                  ADDR's, or lets them through again
#
# Each server has the test account (user pakstow, database pakstow_test) with
# the password in DIR/password; `start` writes DIR/env with them. Several
# servers, each in a directory and on addresses of its own, may run in one
# namespace (a primary and its standby, the nodes of a cluster). A standby or
# a joining node takes the account from its peer: put the peer's password file
# in DIR before starting it.
#
# Settings (environment): PAKSTOW_TEST_OS_USER, PAKSTOW_TEST_START_TIMEOUT and
# PAKSTOW_PG_BINDIR, as for scripts/start-test-servers.sh.
# PAKSTOW_PATRONI_TTL, PAKSTOW_PATRONI_LOOP_WAIT and PAKSTOW_PATRONI_RETRY_TIMEOUT
# (default 10, 2 and 4 s; Patroni's sample has 30, 10 and 10); for HAProxy,
# PAKSTOW_HAPROXY_ON_DOWN (default "on-marked-down shutdown-sessions") and
# PAKSTOW_HAPROXY_TIMEOUT (its client and server time-outs, default 30m).
set -euo pipefail

usage() { sed -n '2,58s/^# \{0,1\}//p' "$0"; }

case ${1:-} in
  -h | --help) usage; exit 0 ;;
  '') usage >&2; exit 2 ;;
esac
command=$1
shift

loopback_address() { [[ $1 =~ ^127\.([0-9]{1,3}\.){2}[0-9]{1,3}$ ]]; }

# Addresses are cut in both directions: what goes to ADDR, and what it sends. The
# packets are dropped where they arrive, not where they leave: a packet refused on
# its way out fails the sender's own call at once (a connect, a send), which no
# real network does.
rules() {
  local verb=$1 address=$2
  loopback_address "$address" || { echo "partition: not a loopback address: $address" >&2; exit 2; }
  iptables -w "$verb" INPUT -d "$address" -j DROP
  iptables -w "$verb" INPUT -s "$address" -j DROP
}

case $command in
  setup) ip link set lo up; exit 0 ;;
  cut) rules -A "${1:?an address}"; exit 0 ;;
  heal) rules -D "${1:?an address}"; exit 0 ;;
esac

case $command in
  patroni | haproxy | silence | unsilence)
    # shellcheck source-path=SCRIPTDIR source=lib/partition-stacks.sh
    source "$(dirname "$0")/lib/partition-stacks.sh"
    stack_main "$command" "$@"
    exit 0
    ;;
esac

server=$command peers=
if [[ $server == stop ]]; then
  dir=${1:?a directory}
else
  action=${1:-}
  dir=${2:?a directory}
  shift 2
  case $server/$action in
    postgres/start | mariadb/start) ;;
    postgres/standby | galera/bootstrap | galera/join) peers=${1:?a peer address}; shift ;;
    *) usage >&2; exit 2 ;;
  esac
  for address in ${peers//,/ }; do
    loopback_address "$address" || { echo "partition: not a loopback address: $address" >&2; exit 2; }
  done
  (($#)) || { echo "partition: no address to listen on" >&2; exit 2; }
  for address; do
    loopback_address "$address" || { echo "partition: not a loopback address: $address" >&2; exit 2; }
  done
fi

# The helpers of the ordinary test servers (the service user, running programs
# as that user, finding and ending their processes) work on DIR.
PAKSTOW_TEST_SERVERS_DIR=$dir
# shellcheck source-path=SCRIPTDIR source=lib/test-servers.sh
source "$(dirname "$0")/lib/test-servers.sh"
say() { echo "partition: $*"; }
die() {
  echo "partition: $*" >&2
  exit 1
}

write_env() {
  (
    umask 077
    printf "export PARTITION_USER='%s'\nexport PARTITION_PASSWORD='%s'\nexport PARTITION_DATABASE='%s'\n" \
      "$db_user" "$password" "$db_name" >"$env_file"
  )
}

postgres_start() {
  make_scratch_dir "remove it" "choose a directory under /tmp"
  load_password
  make_service_dir "$pg_dir"
  as_service mkdir -m 755 "$pg_run"
  as_service "$pg_bin/initdb" -D "$pg_data" --encoding=UTF8 --no-locale --no-sync \
    --auth-local=peer --auth-host=scram-sha-256 >"$pg_dir/initdb.log" 2>&1 ||
    { tail -n 25 "$pg_dir/initdb.log" >&2; die "initdb failed"; }
  local listen
  listen=$(IFS=,; echo "$*")
  as_service tee -a "$pg_data/postgresql.conf" >/dev/null <<CONF

# partition test settings
listen_addresses = '$listen'
port = 5432
unix_socket_directories = '$pg_run'
fsync = off
CONF
  as_service tee "$pg_data/pg_hba.conf" >/dev/null <<HBA
local all "$service_user" peer
host  all all 127.0.0.0/8 scram-sha-256
host  replication all 127.0.0.0/8 scram-sha-256
HBA
  as_service setsid -w "$pg_bin/pg_ctl" start -D "$pg_data" -l "$pg_log" -w -t "$wait_seconds" \
    </dev/null >/dev/null 2>&1 || { tail -n 25 "$pg_log" >&2; die "PostgreSQL did not start"; }
  as_service "$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$pg_run" -U "$service_user" -d postgres \
    -c "CREATE ROLE $db_user LOGIN SUPERUSER PASSWORD '$password'" \
    -c "CREATE DATABASE $db_name OWNER $db_user" >/dev/null
  write_env
  say "PostgreSQL on $listen, port 5432, in $dir"
}

# A hot standby made from a base backup of the primary at $peers, streaming from
# it over that address, so that cutting the address cuts the standby off too.
postgres_standby() {
  make_scratch_dir "remove it" "choose a directory under /tmp"
  [[ -s $password_file ]] || die "$password_file is missing: copy the primary's password file there"
  load_password
  make_service_dir "$pg_dir"
  as_service mkdir -m 755 "$pg_run"
  # The password goes in a file of the service user's, not on a command line.
  as_service tee "$pg_dir/pgpass" >/dev/null <<<"*:*:*:$db_user:$password"
  chmod 600 "$pg_dir/pgpass"
  local conninfo="host=$peers port=5432 user=$db_user passfile=$pg_dir/pgpass application_name=standby"
  as_service "$pg_bin/pg_basebackup" -d "$conninfo" -D "$pg_data" -R -c fast -X stream --no-sync \
    >"$pg_dir/basebackup.log" 2>&1 || { tail -n 25 "$pg_dir/basebackup.log" >&2; die "pg_basebackup failed"; }
  local listen
  listen=$(IFS=,; echo "$*")
  # The copied settings are the primary's: the later lines win.
  as_service tee -a "$pg_data/postgresql.conf" >/dev/null <<CONF
listen_addresses = '$listen'
unix_socket_directories = '$pg_run'
CONF
  as_service tee -a "$pg_data/postgresql.auto.conf" >/dev/null <<CONF
primary_conninfo = '$conninfo'
CONF
  as_service setsid -w "$pg_bin/pg_ctl" start -D "$pg_data" -l "$pg_log" -w -t "$wait_seconds" \
    </dev/null >/dev/null 2>&1 || { tail -n 25 "$pg_log" >&2; die "the standby did not start"; }
  local started=$SECONDS
  until [[ $(as_service "$pg_bin/psql" -X -At -h "$pg_run" -U "$service_user" -d postgres \
    -c "SELECT status FROM pg_stat_wal_receiver" 2>/dev/null) == streaming ]]; do
    ((SECONDS - started < wait_seconds)) || { tail -n 25 "$pg_log" >&2; die "the standby did not stream"; }
    sleep 0.2
  done
  write_env
  say "PostgreSQL standby of $peers on $listen, port 5432, in $dir"
}

mariadb_init() {
  as_service mariadb-install-db --no-defaults --datadir="$my_data" --tmpdir="$my_tmp" \
    --auth-root-authentication-method=socket --auth-root-socket-user="$service_user" \
    --skip-test-db --skip-name-resolve >"$my_dir/install-db.log" 2>&1 ||
    { tail -n 25 "$my_dir/install-db.log" >&2; die "mariadb-install-db failed"; }
}

# The test account and database, on a server just started.
mariadb_account() {
  as_service mariadb --no-defaults --socket="$my_socket" -u "$service_user" <<SQL
CREATE USER '$db_user'@'%' IDENTIFIED BY '$password';
GRANT ALL ON *.* TO '$db_user'@'%' WITH GRANT OPTION;
CREATE DATABASE \`$db_name\` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
SQL
}

mariadb_start() {
  make_scratch_dir "remove it" "choose a directory under /tmp"
  load_password
  make_service_dir "$my_dir"
  as_service mkdir -p "$my_run" "$my_tmp"
  mariadb_init
  local listen
  listen=$(IFS=,; echo "$*")
  as_service setsid -f mariadbd --no-defaults \
    --datadir="$my_data" --tmpdir="$my_tmp" --socket="$my_socket" --pid-file="$my_pid_file" \
    --port=3306 --bind-address="$listen" --skip-name-resolve --log-error="$my_log" \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    --innodb-flush-log-at-trx-commit=2 --innodb-buffer-pool-size=16M \
    </dev/null >/dev/null 2>&1
  local started=$SECONDS
  until as_service mariadb-admin --no-defaults --socket="$my_socket" -u "$service_user" \
    --connect-timeout=2 ping >/dev/null 2>&1; do
    ((SECONDS - started < wait_seconds)) || { tail -n 25 "$my_log" >&2; die "MariaDB did not start"; }
    sleep 0.3
  done
  mariadb_account
  write_env
  say "MariaDB on $listen, port 3306, in $dir"
}

# A Galera node: group communication, state transfers and SQL on its first
# address, SQL on the others too. The rsync state transfer fills a joining
# node's empty data directory from a node of the cluster.
galera_start() {
  local how=$1
  shift
  # shellcheck source-path=SCRIPTDIR source=lib/cluster-galera.sh
  source "$(dirname "$0")/lib/cluster-galera.sh"
  make_scratch_dir "remove it" "choose a directory under /tmp"
  [[ $how == bootstrap || -s $password_file ]] || die "$password_file is missing: copy the first node's there"
  load_password
  make_service_dir "$my_dir"
  as_service mkdir -p "$my_data" "$my_run" "$my_tmp"
  # A joining node's data comes from the cluster.
  [[ $how == join ]] || mariadb_init
  local own=$1 listen members=() first=()
  [[ $how == bootstrap ]] && first=(--wsrep-new-cluster)
  listen=$(IFS=,; echo "$*")
  for address in ${peers//,/ }; do members+=("$address:4567"); done
  as_service setsid -f mariadbd --no-defaults \
    --datadir="$my_data" --tmpdir="$my_tmp" --socket="$my_socket" --pid-file="$my_pid_file" \
    --log-error="$my_log" --port=3306 --bind-address="$listen" --skip-name-resolve \
    "${galera_shared_options[@]}" --wsrep-cluster-name=pakstow-partition \
    --wsrep-cluster-address="gcomm://$(IFS=,; echo "${members[*]}")" \
    --wsrep-node-name="$own" --wsrep-node-address="$own" --wsrep-node-incoming-address="$own:3306" \
    --wsrep-provider-options="gmcast.listen_addr=tcp://$own:4567;ist.recv_addr=$own:4568;gcache.size=64M" \
    --wsrep-sst-receive-address="$own:4444" \
    "${first[@]}" </dev/null >>"$my_console_log" 2>&1
  local started=$SECONDS
  until [[ $(as_service mariadb --no-defaults --socket="$my_socket" -u "$service_user" --connect-timeout=2 -N -B \
    -e "SHOW GLOBAL STATUS LIKE 'wsrep_local_state_comment'" 2>/dev/null | cut -f2) == Synced ]]; do
    ((SECONDS - started < wait_seconds)) || { tail -n 25 "$my_log" >&2; die "the Galera node on $own did not join"; }
    sleep 0.3
  done
  [[ $how == join ]] || mariadb_account
  write_env
  say "Galera node $own ($how) on $listen, port 3306, in $dir"
}

server_stop() {
  [[ -d $ts_dir ]] || return 0
  [[ -O $ts_dir ]] || die "$ts_dir belongs to another user"
  if pg_server_pid >/dev/null; then
    as_service "$pg_bin/pg_ctl" stop -D "$pg_data" -m immediate -w -t 30 >/dev/null || true
  fi
  end_processes_in "$pg_data" 10 "${pg_programs[@]}"
  # rsync: the daemon of a state transfer.
  end_processes_in "$my_data" 10 "${my_programs[@]}" rsync
  rm -rf "$ts_dir"
}

case $server in
  postgres) if [[ $action == standby ]]; then postgres_standby "$@"; else postgres_start "$@"; fi ;;
  mariadb) mariadb_start "$@" ;;
  galera) galera_start "$action" "$@" ;;
  stop) server_stop ;;
  *) usage >&2; exit 2 ;;
esac
