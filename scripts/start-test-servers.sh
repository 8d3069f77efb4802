#!/usr/bin/env bash
# Starts the PostgreSQL 15 and MariaDB servers that the server tests run
# against, each on a loopback TCP port, with its data in a scratch directory,
# and a pgbouncer in transaction pooling mode in front of PostgreSQL; then one
# PostgreSQL server of each major 13 to 19 for the tests of the `versions`
# label (programs fetched and cached by lib/pg-versions.sh); writes an env file
# with the connection settings for the tests.
#
#   scripts/start-test-servers.sh
#   source "${TMPDIR:-/tmp}/pakstow-test-servers/env"
#
# Running servers are reused; after a crash, stale pid files and sockets are
# cleared, and a data directory that was never finished or no longer starts is
# made anew. The test account's password is random, made at the first start and
# kept in <dir>/password.
#
# The test account may create databases and (on PostgreSQL) roles, for tests
# that need a second owner or account; it is no superuser. MariaDB runs with
# performance_schema on, where a session's connection attributes show.
#
# Both servers accept TLS as well as plain connections, with a certificate for
# the host name "localhost" (and no address) signed by a test certificate
# authority made at the first start in <dir>/tls, next to a second authority
# that signed nothing.
#
# Settings (environment):
#   PAKSTOW_TEST_SERVERS_DIR     scratch directory (default ${TMPDIR:-/tmp}/pakstow-test-servers)
#   PAKSTOW_TEST_PG_PORT         PostgreSQL TCP port (default 54329)
#   PAKSTOW_TEST_MYSQL_PORT      MariaDB TCP port (default 33069)
#   PAKSTOW_TEST_PGBOUNCER_PORT  pgbouncer TCP port (default 64329)
#   PAKSTOW_TEST_OS_USER         system user the servers run as when started by root (default pakstow-test)
#   PAKSTOW_TEST_START_TIMEOUT   seconds to wait for a server (default 120)
#   PAKSTOW_PG_BINDIR            PostgreSQL programs (default /usr/lib/postgresql/15/bin)
#   PAKSTOW_TEST_PG_VERSIONS     majors of the version servers (default "13 14 15 16 17 18 19"; "" for none)
#   PAKSTOW_TEST_PG_VERSIONS_PORT_BASE
#                                major N listens on this plus N (default 55400: 55413 to 55419)
#   PAKSTOW_TEST_CACHE_DIR       their fetched programs (default /var/cache/pakstow-test as root,
#                                else ${XDG_CACHE_HOME:-~/.cache}/pakstow-test)
set -euo pipefail

case ${1:-} in
  '') ;;
  -h | --help) sed -n '2,38s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "start-test-servers: unknown option: $1" >&2; exit 2 ;;
esac

# shellcheck source-path=SCRIPTDIR source=lib/test-servers.sh
source "$(dirname "$0")/lib/test-servers.sh"
# shellcheck source-path=SCRIPTDIR source=lib/pg-versions.sh
source "$(dirname "$0")/lib/pg-versions.sh"

# How the PostgreSQL functions below name the server they serve, and the
# client they reach it with; with_pg_version points them at a version server.
pg_label=PostgreSQL
pg_port_setting=PAKSTOW_TEST_PG_PORT
pg_psql=$pg_bin/psql

for program in "$pg_bin/initdb" "$pg_bin/pg_ctl" "$pg_bin/psql"; do
  [[ -x $program ]] || die "$program is missing: run scripts/install-deps.sh"
done
for program in mariadbd mariadb-install-db mariadb mariadb-admin openssl; do
  command -v "$program" >/dev/null || die "$program is missing: run scripts/install-deps.sh"
done
bouncer_bin=$(PATH=$PATH:/usr/sbin command -v pgbouncer) || die "pgbouncer is missing: run scripts/install-deps.sh"

# True when something already accepts connections on 127.0.0.1:PORT.
port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Remembers where a log file ends, so that show_log prints only what the
# attempt that follows adds to it.
mark_log() { log_marks[$1]=$(stat -c %s "$1" 2>/dev/null || echo 0); }
declare -A log_marks

show_log() {
  local added
  added=$(tail -c "+$((${log_marks[$1]:-0} + 1))" "$1" 2>/dev/null | tail -n 25)
  [[ -n $added ]] || return 0
  echo "--- $1:" >&2
  echo "$added" >&2
  echo "---" >&2
}

# --- the scratch directory -------------------------------------------------

prepare_directory() {
  make_scratch_dir "remove it or set PAKSTOW_TEST_SERVERS_DIR" \
    "set PAKSTOW_TEST_SERVERS_DIR to a directory under /tmp"
  local dir
  for dir in "$pg_dir" "$my_dir" "$bouncer_dir"; do
    make_service_dir "$dir"
  done
  as_service mkdir -p "$pg_run" "$my_run" "$my_tmp"
  as_service chmod 755 "$pg_run" "$my_run"
  as_service touch "$pg_log" "$my_log" "$bouncer_log"

  load_password
}

# --- TLS certificates ------------------------------------------------------

# True when the certificates are all there, the server's is signed by the test
# authority, matches its key, and neither expires within a day.
tls_valid() {
  local file
  for file in "$tls_ca" "$tls_other_ca" "$tls_cert" "$tls_key"; do
    [[ -s $file ]] || return 1
  done
  openssl verify -CAfile "$tls_ca" "$tls_cert" >/dev/null 2>&1 || return 1
  for file in "$tls_ca" "$tls_other_ca" "$tls_cert"; do
    openssl x509 -checkend 86400 -noout -in "$file" >/dev/null 2>&1 || return 1
  done
  [[ $(openssl x509 -noout -pubkey -in "$tls_cert" 2>/dev/null) == \
    "$(openssl pkey -pubout -in "$tls_key" 2>/dev/null)" ]]
}

# Makes a self-signed certificate authority: DIR/NAME.crt; its key DIR/NAME.key.
make_ca() {
  local dir=$1 name=$2 subject=$3
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=$subject" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout "$dir/$name.key" -out "$dir/$name.crt" >>"$dir/openssl.log" 2>&1
}

# Makes the two authorities and the server certificate, unless valid ones are
# there. The servers read the key as the service user; the certificates are
# for everyone. The authorities' keys are thrown away once used.
make_tls() {
  tls_valid && return 0
  say "making the test certificate authorities and server certificate in $tls_dir"
  local new=$ts_dir/tls.new
  rm -rf "$new"
  mkdir -m 700 "$new"
  if ! {
    make_ca "$new" ca "pakstow test CA" &&
      make_ca "$new" other-ca "pakstow untrusted test CA" &&
      openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
        -keyout "$new/server.key" -out "$new/server.csr" >>"$new/openssl.log" 2>&1 &&
      printf '%s\n' basicConstraints=critical,CA:FALSE keyUsage=critical,digitalSignature,keyEncipherment \
        extendedKeyUsage=serverAuth subjectAltName=DNS:localhost >"$new/server.ext" &&
      openssl x509 -req -days 3650 -in "$new/server.csr" -CA "$new/ca.crt" -CAkey "$new/ca.key" \
        -CAcreateserial -extfile "$new/server.ext" -out "$new/server.crt" >>"$new/openssl.log" 2>&1
  }; then
    cat "$new/openssl.log" >&2
    die "could not make the test certificates"
  fi
  rm -f "$new/ca.key" "$new/other-ca.key" "$new/server.csr" "$new/server.ext" \
    "$new/ca.srl" "$new/openssl.log"
  chmod 644 "$new"/*.crt
  chmod 600 "$new/server.key"
  chmod 755 "$new"
  if ((EUID == 0)); then chown -R "$service_user:" "$new"; fi
  rm -rf "$tls_dir"
  mv "$new" "$tls_dir"
  tls_valid || die "the certificates made in $tls_dir do not check out"
}

# --- PostgreSQL ------------------------------------------------------------

pg_admin() {
  as_service "$pg_psql" -X -q -v ON_ERROR_STOP=1 -h "$pg_run" -p "$pg_port" \
    -U "$service_user" -d postgres "$@"
}

pg_initialised() { [[ -f $pg_marker && -f $pg_data/PG_VERSION ]]; }

pg_init() {
  say "initialising $pg_label in $pg_data"
  rm -rf "$pg_data" "$pg_marker"
  if ! as_service "$pg_bin/initdb" -D "$pg_data" --encoding=UTF8 --no-locale --no-sync \
    --auth-local=peer --auth-host=scram-sha-256 >"$pg_dir/initdb.log" 2>&1; then
    show_log "$pg_dir/initdb.log"
    die "initdb failed"
  fi
  # The administrator connects through the socket as the service user; every
  # other connection, socket or TCP, gives a password.
  as_service tee "$pg_data/pg_hba.conf" >/dev/null <<HBA
local all "$service_user" peer
local all all scram-sha-256
host  all all 127.0.0.1/32 scram-sha-256
HBA
  # Scratch data: durability is traded for speed, which a killed server
  # survives (only a crash of the machine would not).
  as_service tee -a "$pg_data/postgresql.conf" >/dev/null <<CONF

# test server settings
listen_addresses = '127.0.0.1'
password_encryption = 'scram-sha-256'
fsync = off
synchronous_commit = off
full_page_writes = off
include_if_exists = 'pakstow-test.conf'
CONF
  as_service touch "$pg_marker"
}

# The settings that may change between starts; the server reads them at start
# and, except for the port and socket, on a reload.
pg_configure() {
  as_service tee "$pg_data/pakstow-test.conf" >/dev/null <<CONF
port = $pg_port
unix_socket_directories = '$pg_run'
ssl = on
ssl_cert_file = '$tls_cert'
ssl_key_file = '$tls_key'
CONF
}

pg_launch() {
  mark_log "$pg_log"
  pg_configure
  as_service setsid -w "$pg_bin/pg_ctl" start -D "$pg_data" -l "$pg_log" -w -t "$wait_seconds" \
    </dev/null >/dev/null 2>&1
}

# Clears what a killed server leaves behind: its orphaned child processes, its
# pid file and its socket lock files.
pg_clear_stale() {
  end_processes_in "$pg_data" 10 "${pg_programs[@]}"
  rm -f "$pg_data/postmaster.pid" "$pg_run"/.s.PGSQL.*
}

pg_start() {
  local pid
  if pid=$(pg_server_pid); then
    if [[ $(pg_admin -At -c 'SHOW port' 2>/dev/null) == "$pg_port" ]]; then
      say "$pg_label is running (pid $pid), reusing it"
      # A server started before TLS was set up, or with older certificates,
      # takes the current ones on a reload.
      pg_configure
      pg_admin -At -c 'SELECT pg_reload_conf()' >/dev/null || die "$pg_label did not reload its settings"
      return 0
    fi
    say "$pg_label (pid $pid) does not answer on port $pg_port; restarting it"
    stop_postgres
  fi
  pg_clear_stale
  port_taken "$pg_port" &&
    die "127.0.0.1:$pg_port is taken by another program: choose a port with $pg_port_setting"

  local fresh=false
  if ! pg_initialised; then
    pg_init
    fresh=true
  fi
  say "starting $pg_label on 127.0.0.1:$pg_port"
  if pg_launch; then
    return 0
  fi
  show_log "$pg_log"
  $fresh && die "$pg_label did not start"
  say "$pg_label did not start from its existing data; initialising it anew"
  stop_postgres
  pg_clear_stale
  pg_init
  pg_launch || { show_log "$pg_log"; die "$pg_label did not start"; }
}

# Makes the test account and database, or brings them back to what they
# should be; run on every start so that a lost password file heals.
pg_provision() {
  pg_admin <<SQL
SELECT format('CREATE ROLE %I', '$db_user')
  WHERE NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '$db_user') \gexec
ALTER ROLE $db_user WITH LOGIN CREATEDB CREATEROLE NOSUPERUSER PASSWORD '$password';
SELECT format('CREATE DATABASE %I OWNER %I', '$db_name', '$db_user')
  WHERE NOT EXISTS (SELECT FROM pg_database WHERE datname = '$db_name') \gexec
SQL
}

# --- MariaDB ---------------------------------------------------------------

my_admin() {
  as_service mariadb --no-defaults --socket="$my_socket" -u "$service_user" "$@"
}

my_initialised() { [[ -f $my_marker && -d $my_data/mysql ]]; }

my_init() {
  say "initialising MariaDB in $my_data"
  rm -rf "$my_data" "$my_marker"
  if ! as_service mariadb-install-db --no-defaults --datadir="$my_data" --tmpdir="$my_tmp" \
    --auth-root-authentication-method=socket --auth-root-socket-user="$service_user" \
    --skip-test-db --skip-name-resolve >"$my_dir/install-db.log" 2>&1; then
    show_log "$my_dir/install-db.log"
    die "mariadb-install-db failed"
  fi
  as_service touch "$my_marker"
}

# Starts mariadbd in its own session and waits until it answers on its socket.
my_launch() {
  mark_log "$my_log"
  : >"$my_console_log"
  as_service setsid -f mariadbd --no-defaults \
    --datadir="$my_data" --tmpdir="$my_tmp" --socket="$my_socket" --pid-file="$my_pid_file" \
    --port="$my_port" --bind-address=127.0.0.1 --skip-name-resolve --log-error="$my_log" \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    --innodb-flush-log-at-trx-commit=2 \
    --performance-schema=ON \
    --ssl-ca="$tls_ca" --ssl-cert="$tls_cert" --ssl-key="$tls_key" \
    </dev/null >>"$my_console_log" 2>&1
  local started=$SECONDS
  while ((SECONDS - started < wait_seconds)); do
    if as_service mariadb-admin --no-defaults --socket="$my_socket" -u "$service_user" \
      --connect-timeout=2 ping >/dev/null 2>&1; then
      return 0
    fi
    if ((SECONDS - started >= 3)) && [[ -z $(processes_in "$my_data" "${my_programs[@]}") ]]; then
      show_log "$my_console_log"
      return 1
    fi
    sleep 0.5
  done
  say "MariaDB did not answer within $wait_seconds s"
  stop_mariadb
  return 1
}

my_clear_stale() {
  stop_mariadb
  rm -f "$my_pid_file" "$my_socket" "$my_socket.lock"
}

my_start() {
  local pid
  if pid=$(my_server_pid); then
    local answer
    answer=$(my_admin -N -B -e 'SELECT @@port, @@have_ssl, @@performance_schema' 2>/dev/null || true)
    if [[ $answer == "$my_port"$'\t'YES$'\t'1 ]]; then
      say "MariaDB is running (pid $pid), reusing it"
      # Takes the current certificates, should they have been made anew.
      my_admin -e 'FLUSH SSL' || die "MariaDB did not reload its certificates"
      return 0
    elif [[ $answer == "$my_port"$'\t'YES$'\t'* ]]; then
      say "MariaDB (pid $pid) runs without performance_schema; restarting it"
    elif [[ $answer == "$my_port"$'\t'* ]]; then
      say "MariaDB (pid $pid) runs without TLS; restarting it"
    else
      say "MariaDB (pid $pid) does not answer on port $my_port; restarting it"
    fi
  fi
  my_clear_stale
  port_taken "$my_port" &&
    die "127.0.0.1:$my_port is taken by another program: choose a port with PAKSTOW_TEST_MYSQL_PORT"

  local fresh=false
  if ! my_initialised; then
    my_init
    fresh=true
  fi
  say "starting MariaDB on 127.0.0.1:$my_port"
  if my_launch; then
    return 0
  fi
  show_log "$my_log"
  $fresh && die "MariaDB did not start"
  say "MariaDB did not start from its existing data; initialising it anew"
  my_clear_stale
  my_init
  my_launch || { show_log "$my_log"; die "MariaDB did not start"; }
}

my_provision() {
  my_admin <<SQL
DELETE FROM mysql.global_priv WHERE User = '';
DELETE FROM mysql.proxies_priv WHERE Host <> 'localhost';
FLUSH PRIVILEGES;
CREATE USER IF NOT EXISTS '$db_user'@'%' IDENTIFIED BY '$password';
ALTER USER '$db_user'@'%' IDENTIFIED BY '$password';
GRANT ALL ON *.* TO '$db_user'@'%' WITH GRANT OPTION;
CREATE DATABASE IF NOT EXISTS \`$db_name\` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
SQL
}

# --- pgbouncer ---------------------------------------------------------------

# Every database name is passed on to the PostgreSQL test server. Clients and
# pgbouncer both log in with the test account's password, kept in an auth file
# that only the service user reads.
bouncer_configure() {
  as_service tee "$bouncer_ini" >/dev/null <<INI
[databases]
* = host=127.0.0.1 port=$pg_port

[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $bouncer_port
unix_socket_dir =
auth_type = scram-sha-256
auth_file = $bouncer_users
pool_mode = transaction
max_client_conn = 200
default_pool_size = 10
ignore_startup_parameters = extra_float_digits
pidfile = $bouncer_pid_file
INI
  (umask 077 && printf '"%s" "%s"\n' "$db_user" "$password" | as_service tee "$bouncer_users" >/dev/null)
  as_service chmod 600 "$bouncer_users"
}

# True when pgbouncer lets the test account through to the test database.
bouncer_answers() {
  PGPASSWORD=$password PGCONNECT_TIMEOUT=2 "$pg_psql" -X -q -At -h 127.0.0.1 -p "$bouncer_port" \
    -U "$db_user" -d "$db_name" -c 'SELECT 1' >/dev/null 2>&1
}

# Starts pgbouncer in the foreground of its own session, working in its
# directory (which tells it apart from any other pgbouncer), logging to a file.
bouncer_launch() {
  mark_log "$bouncer_log"
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  as_service setsid -f bash -c 'cd -- "$1" && exec "$2" "$3"' pgbouncer \
    "$bouncer_dir" "$bouncer_bin" "$bouncer_ini" </dev/null >>"$bouncer_log" 2>&1
  local started=$SECONDS
  while ((SECONDS - started < wait_seconds)); do
    bouncer_answers && return 0
    if ((SECONDS - started >= 3)) && [[ -z $(processes_in "$bouncer_dir" "${bouncer_programs[@]}") ]]; then
      return 1
    fi
    sleep 0.2
  done
  say "pgbouncer did not answer within $wait_seconds s"
  return 1
}

bouncer_start() {
  local pid
  bouncer_configure
  if pid=$(bouncer_pid); then
    # A hang-up makes it read its settings and auth file again.
    kill -HUP "$pid" 2>/dev/null || true
    sleep 0.2
    if bouncer_answers; then
      say "pgbouncer is running (pid $pid), reusing it"
      return 0
    fi
    say "pgbouncer (pid $pid) does not answer on port $bouncer_port; restarting it"
  fi
  stop_pgbouncer
  port_taken "$bouncer_port" &&
    die "127.0.0.1:$bouncer_port is taken by another program: choose a port with PAKSTOW_TEST_PGBOUNCER_PORT"
  say "starting pgbouncer on 127.0.0.1:$bouncer_port"
  bouncer_launch || { show_log "$bouncer_log"; stop_pgbouncer; die "pgbouncer did not start"; }
}

# --- a PostgreSQL server of each major ----------------------------------------

# Starts the server that with_pg_version points the functions at, as the
# PostgreSQL test server starts, with the same account and database.
pg_version_start() {
  make_service_dir "$pg_dir"
  as_service mkdir -p "$pg_run"
  as_service chmod 755 "$pg_run"
  as_service touch "$pg_log"
  pg_start
  pg_provision || die "could not set up the $pg_label test account"
}

# Starts the server of every major named, after fetching its programs, and
# stops those of a major no longer named.
versions_start() {
  local major
  for major in $(pgv_majors_present); do
    [[ " $pgv_majors " == *" $major "* ]] || with_pg_version "$major" stop_postgres
  done
  for major in $pgv_majors; do
    pgv_fetch "$major"
    with_pg_version "$major" pg_version_start
  done
}

# The env file's lines for the server of each major.
versions_env() {
  local major port
  echo "export TEST_PG_VERSIONS='$pgv_majors'"
  for major in $pgv_majors; do
    port=$(pgv_port "$major")
    cat <<ENV
export TEST_PG${major}_PORT='$port'
export TEST_PG${major}_SOCKET_DIR='$(pgv_dir "$major")/run'
export TEST_PG${major}_DSN='host=127.0.0.1 port=$port user=$db_user password=$password dbname=$db_name'
export TEST_PG${major}_URL='postgres://$db_user:$password@127.0.0.1:$port/$db_name'
ENV
  done
}

# --- the env file ------------------------------------------------------------

write_env() {
  (
    umask 077
    cat >"$env_file.new" <<ENV
# Connection settings of the test servers; written by scripts/start-test-servers.sh.
export TEST_SERVERS_DIR='$ts_dir'
export TEST_PG_HOST='127.0.0.1'
export TEST_PG_PORT='$pg_port'
export TEST_PG_USER='$db_user'
export TEST_PG_PASSWORD='$password'
export TEST_PG_SOCKET_DIR='$pg_run'
export TEST_POSTGRES_DSN='host=127.0.0.1 port=$pg_port user=$db_user password=$password dbname=$db_name'
export TEST_POSTGRES_URL='postgres://$db_user:$password@127.0.0.1:$pg_port/$db_name'
export TEST_MYSQL_HOST='127.0.0.1'
export TEST_MYSQL_PORT='$my_port'
export TEST_MYSQL_USER='$db_user'
export TEST_MYSQL_PASSWORD='$password'
export TEST_MYSQL_SOCKET='$my_socket'
export TEST_MYSQL_DSN='$db_user:$password@tcp(127.0.0.1:$my_port)/$db_name'
export TEST_TLS_CA='$tls_ca'
export TEST_TLS_OTHER_CA='$tls_other_ca'
export TEST_PGBOUNCER_PORT='$bouncer_port'
export TEST_PGBOUNCER_DSN='host=127.0.0.1 port=$bouncer_port user=$db_user password=$password dbname=$db_name'
ENV
    versions_env >>"$env_file.new"
  )
  mv "$env_file.new" "$env_file"
}

# Connects over TCP as the tests will, plainly and with TLS verified against
# the test authority, until every check passes or time runs out.
check_tcp() {
  local started=$SECONDS pg_ok=false my_ok=false pg_tls_ok=false my_tls_ok=false bouncer_ok=false
  while ((SECONDS - started < wait_seconds)); do
    $pg_ok || { PGPASSWORD=$password PGCONNECT_TIMEOUT=2 PGSSLMODE=disable "$pg_psql" -X -q -At \
      -h 127.0.0.1 -p "$pg_port" -U "$db_user" -d "$db_name" -c 'SELECT 1' >/dev/null 2>&1 && pg_ok=true; }
    $pg_tls_ok || { [[ $(PGPASSWORD=$password PGCONNECT_TIMEOUT=2 PGSSLMODE=verify-full PGSSLROOTCERT=$tls_ca \
      "$pg_psql" -X -q -At -h localhost -p "$pg_port" -U "$db_user" -d "$db_name" \
      -c 'SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()' 2>/dev/null) == t ]] && pg_tls_ok=true; }
    $my_ok || { MYSQL_PWD=$password mariadb --no-defaults --connect-timeout=2 --skip-ssl \
      -h 127.0.0.1 -P "$my_port" -u "$db_user" "$db_name" -e 'SELECT 1' >/dev/null 2>&1 && my_ok=true; }
    $my_tls_ok || { [[ $(MYSQL_PWD=$password mariadb --no-defaults --connect-timeout=2 --protocol=tcp \
      --ssl-ca="$tls_ca" --ssl-verify-server-cert -h localhost -P "$my_port" -u "$db_user" "$db_name" \
      -N -B -e "SHOW STATUS LIKE 'Ssl_cipher'" 2>/dev/null) == Ssl_cipher$'\t'?* ]] && my_tls_ok=true; }
    $bouncer_ok || { bouncer_answers && bouncer_ok=true; }
    $pg_ok && $pg_tls_ok && $my_ok && $my_tls_ok && $bouncer_ok && return 0
    sleep 0.5
  done
  $pg_ok || say "PostgreSQL does not accept $db_user on 127.0.0.1:$pg_port"
  $pg_tls_ok || say "PostgreSQL does not accept $db_user with TLS verified for localhost:$pg_port"
  $my_ok || say "MariaDB does not accept $db_user on 127.0.0.1:$my_port"
  $my_tls_ok || say "MariaDB does not accept $db_user with TLS verified for localhost:$my_port"
  $bouncer_ok || say "pgbouncer does not let $db_user through on 127.0.0.1:$bouncer_port"
  return 1
}

# Connects to the server of each major over TCP with TLS verified, as the
# tests will, until each answers or time runs out.
check_versions_tcp() {
  local major port started=$SECONDS
  for major in $pgv_majors; do
    port=$(pgv_port "$major")
    until [[ $(PGPASSWORD=$password PGCONNECT_TIMEOUT=2 PGSSLMODE=verify-full PGSSLROOTCERT=$tls_ca \
      "$pg_psql" -X -q -At -h localhost -p "$port" -U "$db_user" -d "$db_name" \
      -c 'SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()' 2>/dev/null) == t ]]; do
      if ((SECONDS - started >= wait_seconds)); then
        say "PostgreSQL $major does not accept $db_user with TLS verified for localhost:$port"
        return 1
      fi
      sleep 0.5
    done
  done
}

prepare_directory
make_tls
pg_start
pg_provision || die "could not set up the PostgreSQL test account"
my_start
my_provision || die "could not set up the MariaDB test account"
bouncer_start
versions_start
write_env
check_tcp || die "the test servers do not accept connections over TCP"
check_versions_tcp || die "the PostgreSQL servers of the majors do not accept connections over TCP"

say "PostgreSQL on 127.0.0.1:$pg_port, MariaDB on 127.0.0.1:$my_port, pgbouncer on 127.0.0.1:$bouncer_port, data in $ts_dir"
[[ -z $pgv_majors ]] || say "PostgreSQL $pgv_majors on 127.0.0.1:$(pgv_port "${pgv_majors%% *}") and on, one port a major"
echo "source $env_file"
