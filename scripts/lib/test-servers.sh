# Shared by start-test-servers.sh and stop-test-servers.sh: where the test
# servers live, who runs them, and how to tell whether they are running.
# Sourced, not run.
# shellcheck shell=bash disable=SC2034

ts_dir=${PAKSTOW_TEST_SERVERS_DIR:-${TMPDIR:-/tmp}/pakstow-test-servers}
ts_dir=$(realpath -m -- "$ts_dir")
pg_port=${PAKSTOW_TEST_PG_PORT:-54329}
my_port=${PAKSTOW_TEST_MYSQL_PORT:-33069}
bouncer_port=${PAKSTOW_TEST_PGBOUNCER_PORT:-64329}
pg_bin=${PAKSTOW_PG_BINDIR:-/usr/lib/postgresql/15/bin}
wait_seconds=${PAKSTOW_TEST_START_TIMEOUT:-120}

# The servers never run as root: as root they run as a system user made for
# them, otherwise as the calling user.
if ((EUID == 0)); then
  service_user=${PAKSTOW_TEST_OS_USER:-pakstow-test}
else
  service_user=$(id -un)
fi

# The account and database the tests use, on both servers.
db_user=pakstow
db_name=pakstow_test

password_file=$ts_dir/password
env_file=$ts_dir/env
lock_file=$ts_dir/lock

pg_dir=$ts_dir/postgres
pg_data=$pg_dir/data
pg_run=$pg_dir/run
pg_log=$pg_dir/server.log
pg_marker=$pg_dir/initialised

my_dir=$ts_dir/mariadb
my_data=$my_dir/data
my_run=$my_dir/run
my_tmp=$my_dir/tmp
my_socket=$my_run/mariadbd.sock
my_pid_file=$my_run/mariadbd.pid
my_log=$my_dir/server.log
my_console_log=$my_dir/console.log
my_marker=$my_dir/initialised

# A certificate authority the tests trust, a second one they do not, and a
# server certificate from the first for the name "localhost" alone.
tls_dir=$ts_dir/tls
tls_ca=$tls_dir/ca.crt
tls_other_ca=$tls_dir/other-ca.crt
tls_cert=$tls_dir/server.crt
tls_key=$tls_dir/server.key

bouncer_dir=$ts_dir/pgbouncer
bouncer_ini=$bouncer_dir/pgbouncer.ini
bouncer_users=$bouncer_dir/userlist.txt
bouncer_pid_file=$bouncer_dir/pgbouncer.pid
bouncer_log=$bouncer_dir/pgbouncer.log

pg_programs=(postgres)
my_programs=(mariadbd mysqld)
bouncer_programs=(pgbouncer)

say() { echo "test-servers: $*"; }
die() {
  echo "test-servers: $*" >&2
  exit 1
}

for port in "$pg_port" "$my_port" "$bouncer_port"; do
  if ! [[ $port =~ ^[0-9]+$ ]] || ((port == 0 || port > 65535)); then
    die "not a TCP port: $port"
  fi
done
[[ $wait_seconds =~ ^[0-9]+$ ]] || die "PAKSTOW_TEST_START_TIMEOUT is not a number of seconds: $wait_seconds"

# Runs a command as the service user, from a directory that user can enter.
# The lock descriptor is closed so that a server started here does not hold
# the lock for its whole life.
as_service() {
  if ((EUID == 0)); then
    (cd "$ts_dir" && runuser -u "$service_user" -- "$@" 9>&-)
  else
    (cd "$ts_dir" && "$@" 9>&-)
  fi
}

# Takes the lock that keeps a start and a stop from running at once.
take_lock() {
  exec 9>>"$lock_file"
  flock -w "$wait_seconds" 9 || die "another start or stop of the test servers holds $lock_file"
}

# True when PID is a live process of one of the named programs working in DIR.
# Both servers change into their data directory, so this tells our server from
# an unrelated process that took over a stale pid.
process_serves() {
  local pid=$1 dir=$2
  shift 2
  [[ $pid =~ ^[0-9]+$ ]] || return 1
  [[ $(readlink "/proc/$pid/cwd" 2>/dev/null) == "$dir" ]] || return 1
  local exe program
  exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || return 1
  for program in "$@"; do
    [[ ${exe##*/} == "$program" ]] && return 0
  done
  return 1
}

# Prints the pids of the named programs working in DIR, one a line.
processes_in() {
  local dir=$1 proc
  shift
  for proc in /proc/[0-9]*; do
    if process_serves "${proc#/proc/}" "$dir" "$@"; then
      echo "${proc#/proc/}"
    fi
  done
}

# Prints the pid of the server whose pid file is FILE, when it is running in DIR.
server_pid() {
  local file=$1 dir=$2 pid
  shift 2
  [[ -r $file ]] || return 1
  read -r pid <"$file" || return 1
  process_serves "$pid" "$dir" "$@" || return 1
  echo "$pid"
}

pg_server_pid() { server_pid "$pg_data/postmaster.pid" "$pg_data" "${pg_programs[@]}"; }
my_server_pid() { server_pid "$my_pid_file" "$my_data" "${my_programs[@]}"; }
bouncer_pid() { server_pid "$bouncer_pid_file" "$bouncer_dir" "${bouncer_programs[@]}"; }

# Ends every process of the named programs still working in DIR: first asks,
# then, after SECONDS, insists.
end_processes_in() {
  local dir=$1 seconds=$2 pids
  shift 2
  mapfile -t pids < <(processes_in "$dir" "$@")
  ((${#pids[@]})) || return 0
  kill -TERM "${pids[@]}" 2>/dev/null || true
  local deadline=$((SECONDS + seconds))
  while ((SECONDS < deadline)); do
    mapfile -t pids < <(processes_in "$dir" "$@")
    ((${#pids[@]})) || return 0
    sleep 0.2
  done
  say "killing ${pids[*]}, still running in $dir"
  kill -KILL "${pids[@]}" 2>/dev/null || true
  sleep 0.5
}

stop_postgres() {
  if pg_server_pid >/dev/null; then
    as_service "$pg_bin/pg_ctl" stop -D "$pg_data" -m fast -w -t 60 >/dev/null || true
  fi
  end_processes_in "$pg_data" 10 "${pg_programs[@]}"
}

stop_mariadb() {
  end_processes_in "$my_data" 60 "${my_programs[@]}"
}

stop_pgbouncer() {
  end_processes_in "$bouncer_dir" 10 "${bouncer_programs[@]}"
  rm -f "$bouncer_pid_file"
}

# Makes the scratch directory (as root, and the system user the servers run
# as) and takes its lock. REMEDY and ENTER_REMEDY end the messages for a
# directory of another user and for one the service user cannot enter.
make_scratch_dir() {
  local remedy=$1 enter_remedy=$2
  if [[ -L $ts_dir ]] || { [[ -e $ts_dir ]] && [[ ! -O $ts_dir ]]; }; then
    die "$ts_dir exists but is not a directory of $(id -un): $remedy"
  fi
  if ((EUID == 0)); then
    if ! id -u "$service_user" >/dev/null 2>&1; then
      say "creating system user $service_user"
      # Another start may make it at the same moment.
      useradd --system --user-group --no-create-home --home-dir /nonexistent \
        --shell /usr/sbin/nologin "$service_user" || id -u "$service_user" >/dev/null
    fi
    mkdir -p "$ts_dir"
    chmod 755 "$ts_dir"
  else
    mkdir -p "$ts_dir"
    chmod 700 "$ts_dir"
  fi
  take_lock
  as_service test -x "$ts_dir" || die "$service_user cannot enter $ts_dir: $enter_remedy"
}

# Makes DIR a directory of the service user that only it enters.
make_service_dir() {
  mkdir -p "$1"
  if ((EUID == 0)) && [[ $(stat -c %U "$1") != "$service_user" ]]; then
    chown -R "$service_user:" "$1"
  fi
  chmod 700 "$1"
}

# Sets password to the test account's password, made at the first start.
load_password() {
  if [[ ! -s $password_file ]]; then
    (umask 077 && od -An -tx1 -N24 /dev/urandom | tr -d ' \n' >"$password_file.new")
    mv "$password_file.new" "$password_file"
  fi
  chmod 600 "$password_file"
  password=$(<"$password_file")
  [[ $password =~ ^[0-9a-f]{16,}$ ]] || die "$password_file does not hold a password made by this script: remove it"
}
