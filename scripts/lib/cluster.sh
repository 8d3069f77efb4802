# Shared by the topologies of scripts/cluster.sh: the directory of one
# topology, its ports, and what happens when a program is missing. Sourced
# after lib/test-servers.sh, whose ts_dir is the topology's directory.
# SC2154: the variables of lib/test-servers.sh.
# shellcheck shell=bash disable=SC2034,SC2154

say() { echo "cluster: $*"; }
die() {
  echo "cluster: $*" >&2
  exit 1
}

ports_file=$ts_dir/ports
skipped_file=$ts_dir/skipped

# The tests that need the topology skip for REASON; under CI they fail.
skip() {
  [[ ${CI:-} == true ]] && die "$1"
  mkdir -p "$ts_dir"
  echo "$1" >"$skipped_file"
  say "$1"
  exit 77
}

require_programs() {
  local program
  for program; do
    command -v "$program" >/dev/null || skip "$program is missing: run scripts/install-deps.sh"
  done
}

prepare_cluster_dir() {
  make_scratch_dir "remove it or choose another directory" "choose a directory under /tmp"
  rm -f "$skipped_file"
}

# Sets the array ports to COUNT loopback ports: the ones kept in DIR/ports, or
# new ones the kernel hands out, which every later start of the topology keeps
# (the nodes of a cluster know each other by port). The kernel gives no port
# that something listens on; the ranges of the ordinary test servers are left
# out as well, since those may not have started yet.
load_ports() {
  local count=$1
  if [[ -s $ports_file ]]; then
    read -r -a ports <"$ports_file"
    ((${#ports[@]} == count)) && return 0
  fi
  # shellcheck disable=SC2016 # perl expands its own variables
  read -r -a ports < <(perl -MIO::Socket::INET -e '
    my ($count) = @ARGV;
    my (@held, @ports);
    while (@ports < $count) {
      my $socket = IO::Socket::INET->new(Listen => 1, LocalAddr => "127.0.0.1", LocalPort => 0)
        or die "no free loopback port: $!\n";
      push @held, $socket;    # held until all are chosen, so that they differ
      push @ports, $socket->sockport unless $socket->sockport =~ /^(?:543|330|643)\d\d$/;
    }
    print "@ports\n";' "$count")
  ((${#ports[@]} == count)) || die "could not get $count free loopback ports"
  echo "${ports[*]}" >"$ports_file"
}

# Waits until COMMAND... succeeds; fails after the start time-out with WHAT.
wait_for() {
  local what=$1
  shift
  local started=$SECONDS
  until "$@"; do
    ((SECONDS - started < wait_seconds)) || die "$what within $wait_seconds s"
    sleep 0.2
  done
}

# Writes DIR/env from the lines on standard input, each NAME=VALUE.
write_cluster_env() {
  local name value
  (
    umask 077
    {
      echo "# Written by scripts/cluster.sh."
      while IFS='=' read -r name value; do
        printf "export %s='%s'\n" "$name" "$value"
      done
    } >"$env_file.new"
  )
  mv "$env_file.new" "$env_file"
}

# Stops the servers with STOP_FUNCTION and removes the directory.
cluster_remove() {
  if [[ ! -d $ts_dir ]]; then
    say "nothing to stop: $ts_dir does not exist"
    return 0
  fi
  [[ -O $ts_dir ]] || die "$ts_dir belongs to another user"
  take_lock
  "$1"
  rm -rf "$ts_dir"
  say "stopped; removed $ts_dir"
}
