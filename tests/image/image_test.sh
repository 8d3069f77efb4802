#!/usr/bin/env bash
# Tests of the container image that scripts/image.sh builds, run by ctest (label image):
#
#   image_test.sh BUILD_DIR CASE
#
# The case "build" makes the image from BUILD_DIR's install rules into a container store of the
# tests' own (BUILD_DIR/image-tests), "clean" removes that store; the other cases run the image
# with podman against the test servers over the host's loopback network. Without podman or the
# servers a case skips (status 77), except under CI=true, where it fails.
set -euo pipefail

build=$(cd "$1" && pwd)
case_name=$2
project=$(cd "$(dirname "$0")/../.." && pwd)
state=$build/image-tests
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
image=pakstow-migrate:$version
tool=$build/pakstow-migrate
# The revision the image must name: the commit, or, for a copied tree that is no git checkout,
# one the tests hand to scripts/image.sh.
if revision=$(git -C "$project" rev-parse HEAD 2>/dev/null); then
  git -C "$project" diff --quiet HEAD -- || revision+=-dirty
else
  export REVISION=${REVISION:-source-tree-without-git}
  revision=$REVISION
fi

unavailable() {
  if [[ ${CI:-} == true ]]; then echo "FAIL: $1" >&2; exit 1; fi
  echo "skipped: $1"
  exit 77
}
fail() { echo "FAIL: $*" >&2; exit 1; }
expect_eq() { [[ $2 == "$3" ]] || fail "$1: expected [$3], got [$2]"; }

command -v podman >/dev/null || unavailable "podman is missing (apt-get install podman buildah runc)"

# A store in the build folder keeps test images out of the machine's; runc with these limits is
# what works on hosts where the default runtime cannot set them.
write_config() {
  local name=$1
  mkdir -p "$state/$name"
  cat >"$state/$name.storage.conf" <<CONF
[storage]
driver = "vfs"
graphroot = "$state/$name/graph"
runroot = "$state/$name/run"
CONF
}
mkdir -p "$state"
cat >"$state/containers.conf" <<'CONF'
[containers]
default_ulimits = ["nofile=1024:1024", "nproc=1024:1024"]
[engine]
runtime = "runc"
cgroup_manager = "cgroupfs"
events_logger = "file"
CONF
export CONTAINERS_CONF=$state/containers.conf CONTAINERS_STORAGE_CONF=$state/main.storage.conf

# A run of the image on the host's network, so that 127.0.0.1 is the test servers' loopback.
run_image() { podman run --rm --network host "$@"; }

need_servers() {
  [[ -n ${TEST_POSTGRES_DSN:-} && -n ${TEST_MYSQL_DSN:-} ]] ||
    unavailable "set the test servers' variables (source \$PAKSTOW_TEST_SERVERS_DIR/env) to run"
}

# A fresh database per case, so that cases and the other suites never meet.
pg_db=pakstow_image_${case_name//-/_}
pg_admin() { PGOPTIONS='-c client_min_messages=warning' psql "$TEST_POSTGRES_DSN" -v ON_ERROR_STOP=1 -qAtX "$@"; }
pg_dsn() { echo "host=${1:-127.0.0.1} port=$TEST_PG_PORT user=$TEST_PG_USER password=$TEST_PG_PASSWORD dbname=$pg_db"; }
fresh_pg_db() {
  pg_admin -c "DROP DATABASE IF EXISTS $pg_db WITH (FORCE)" -c "CREATE DATABASE $pg_db"
  trap drop_pg_db EXIT
}
drop_pg_db() { pg_admin -c "DROP DATABASE IF EXISTS $pg_db WITH (FORCE)" || true; }
my_admin() {
  MYSQL_PWD=$TEST_MYSQL_PASSWORD mysql --protocol=tcp -h "$TEST_MYSQL_HOST" -P "$TEST_MYSQL_PORT" \
    -u "$TEST_MYSQL_USER" -N -B "$@"
}
my_dsn() { echo "$TEST_MYSQL_USER:$TEST_MYSQL_PASSWORD@tcp(${1:-127.0.0.1}:$TEST_MYSQL_PORT)/$pg_db${2:-}"; }
fresh_my_db() {
  my_admin -e "DROP DATABASE IF EXISTS $pg_db; CREATE DATABASE $pg_db"
  trap 'my_admin -e "DROP DATABASE IF EXISTS $pg_db" || true' EXIT
}

# migrate, then list, through DB_DRIVER and DATABASE_URL as an orchestrator passes them.
expect_migrate_then_list() {
  local driver=$1 dsn=$2 out
  shift 2
  out=$(run_image -e DB_DRIVER="$driver" -e DATABASE_URL="$dsn" "$@" "$image" --action migrate) ||
    fail "$driver migrate: $out"
  grep -q 'Migration completed successfully' <<<"$out" || fail "$driver migrate: $out"
  out=$(run_image -e DB_DRIVER="$driver" -e DATABASE_URL="$dsn" "$@" "$image" --action list) ||
    fail "$driver list: $out"
  grep -q '202601030001' <<<"$out" || fail "$driver list: $out"
}

case_build() {
  write_config main
  "$project/scripts/image.sh" --build-dir "$build"
}

case_clean() {
  podman rm --all --force >/dev/null 2>&1 || true
  podman rmi --all --force >/dev/null 2>&1 || true
  rm -rf "$state"
}

# The files of the image: the tool and what it needs, and no shell or package manager.
case_contents() {
  local name=pakstow-image-contents-$$ listing
  podman create --name "$name" "$image" >/dev/null
  listing=$(podman export "$name" | tar -t)
  podman rm "$name" >/dev/null
  local wanted=(
    usr/bin/pakstow-migrate usr/lib/pakstow-migrate/pakstow-postgres.so
    usr/lib/pakstow-migrate/pakstow-mysql.so usr/lib/pakstow-migrate/pakstow-sqlite.so
    usr/lib/x86_64-linux-gnu/libmariadb3/plugin/caching_sha2_password.so
    usr/lib/ssl/cert.pem etc/ssl/certs/ca-certificates.crt usr/share/zoneinfo/Europe/Berlin
    etc/passwd etc/group etc/nsswitch.conf tmp/ usr/share/doc/pakstow-migrate/image-packages
    usr/share/doc/pakstow-migrate/pakstow-migrate.spdx.json
    usr/share/doc/libpq5/copyright
  )
  for path in "${wanted[@]}"; do grep -qx "$path" <<<"$listing" || fail "missing $path"; done
  local unwanted='^(usr/)?(s?bin/(sh|bash|dash|busybox)|bin/(apt|apt-get|dpkg))$'
  if grep -Eq "$unwanted" <<<"$listing"; then fail "found $(grep -E "$unwanted" <<<"$listing")"; fi
  expect_eq "user" "$(podman image inspect --format '{{.Config.User}}' "$image")" "65532:65532"
  expect_eq "revision label" \
    "$(podman image inspect --format '{{index .Labels "org.opencontainers.image.revision"}}' "$image")" "$revision"
}

# The SPDX document in the image lists every file of the image with its checksums, the tool and
# the Debian packages the files come from, and is the one scripts/image.sh wrote beside the build.
case_sbom() {
  local name=pakstow-image-sbom-$$ dir created
  dir=$(mktemp -d "$state/sbom.XXXXXX")
  sbom_dir=$dir
  trap 'rm -rf "$sbom_dir"' EXIT
  podman create --name "$name" "$image" >/dev/null
  podman export "$name" | tar -x -C "$dir"
  podman rm "$name" >/dev/null
  created=$(podman image inspect --format '{{.Created.Unix}}' "$image")
  python3 "$project/tests/image/sbom_check.py" "$dir" "$build/pakstow-migrate-$version.spdx.json" "$version" "$created"
}

# A second build of the same tree, into a store of its own, gives the same image.
case_reproducible() {
  local first second
  first=$(podman image inspect --format '{{.Id}}' "$image")
  write_config again
  second=$(CONTAINERS_STORAGE_CONF=$state/again.storage.conf bash -c \
    '"$1" --build-dir "$2" >/dev/null && podman image inspect --format "{{.Id}}" "$3"' _ \
    "$project/scripts/image.sh" "$build" "$image")
  CONTAINERS_STORAGE_CONF=$state/again.storage.conf podman rmi --all --force >/dev/null 2>&1 || true
  rm -rf "$state/again"
  expect_eq "image ID of a second build" "$second" "$first"
}

case_postgres() {
  need_servers
  fresh_pg_db
  expect_migrate_then_list postgres "$(pg_dsn)"
}

case_mysql() {
  need_servers
  fresh_my_db
  expect_migrate_then_list mysql "$(my_dsn)"
}

# The unprivileged user writes a SQLite file on a mounted folder and owns it afterwards.
case_sqlite_volume() {
  local dir
  dir=$(mktemp -d "$state/sqlite.XXXXXX")
  sqlite_dir=$dir
  trap 'rm -rf "$sqlite_dir"' EXIT
  chown 65532:65532 "$dir" || unavailable "the test needs to hand a folder to uid 65532 (run as root)"
  expect_migrate_then_list sqlite /data/pakstow.db -v "$dir:/data"
  expect_eq "owner of the database file" "$(stat -c %u:%g "$dir/pakstow.db")" "65532:65532"
}

# The image prints what the executable prints, apart from the program's path.
case_usage() {
  local args
  for args in "--help" "--no-such-flag" "--action"; do
    local host_out host_err host_status image_out image_err image_status
    host_status=0 image_status=0
    host_out=$(env -i PATH=/usr/bin:/bin "$tool" $args 2>"$state/usage.err") || host_status=$?
    host_err=$(<"$state/usage.err")
    image_out=$(run_image "$image" $args 2>"$state/usage.err") || image_status=$?
    image_err=$(<"$state/usage.err")
    expect_eq "status of $args" "$image_status" "$host_status"
    expect_eq "output of $args" "$image_out" "${host_out//$tool//usr/bin/pakstow-migrate}"
    expect_eq "errors of $args" "$image_err" "${host_err//$tool//usr/bin/pakstow-migrate}"
  done
}

# Without a user in the string, libpq asks the system for the name of the uid the run has.
case_os_user() {
  need_servers
  fresh_pg_db
  local dsn="host=127.0.0.1 port=$TEST_PG_PORT password=$TEST_PG_PASSWORD dbname=$pg_db" out
  [[ $TEST_PG_USER == pakstow ]] || unavailable "the test servers' user is not the image's (pakstow)"
  expect_migrate_then_list postgres "$dsn"
  out=$(run_image --passwd=false --user 65533:65533 "$image" --driver postgres --dsn "$dsn" --action list 2>&1) &&
    fail "a uid without a name connected: $out"
  grep -q "local user with ID 65533 does not exist" <<<"$out" || fail "uid without a name: $out"
}

# Verification against the test servers' own CA, mounted as a file or as the system store.
case_verify_full() {
  need_servers
  fresh_pg_db
  my_admin -e "DROP DATABASE IF EXISTS $pg_db; CREATE DATABASE $pg_db"
  trap 'drop_pg_db; my_admin -e "DROP DATABASE IF EXISTS $pg_db" || true' EXIT
  local system=/etc/ssl/certs/ca-certificates.crt
  expect_migrate_then_list postgres "$(pg_dsn localhost) sslmode=verify-full sslrootcert=/tls/ca.crt" \
    -v "$TEST_TLS_CA:/tls/ca.crt:ro"
  expect_migrate_then_list postgres "$(pg_dsn localhost) sslrootcert=system" -v "$TEST_TLS_CA:$system:ro"
  expect_migrate_then_list mysql "$(my_dsn localhost '?tls=true')" -v "$TEST_TLS_CA:$system:ro"
  local out
  out=$(run_image -v "$TEST_TLS_OTHER_CA:$system:ro" "$image" --driver postgres \
    --dsn "$(pg_dsn localhost) sslrootcert=system" --action list 2>&1) && fail "another CA was trusted: $out"
  grep -q 'certificate verify failed' <<<"$out" || fail "another CA: $out"
}

# `podman stop` on a run that waits for a lock: the statement is cancelled on the server and the
# container ends with 128 + SIGTERM.
case_stop() {
  need_servers
  fresh_pg_db
  local name=pakstow-image-stop-$$ dsn waiting=0 left=1 status
  dsn=$(pg_dsn)
  "$tool" --driver postgres --dsn "$dsn" >/dev/null
  psql "$dsn application_name=image-test-locker" -qAtX \
    -c "BEGIN; LOCK TABLE pakstow_migrations IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(120)" >/dev/null 2>&1 &
  local locker=$!
  stop_locker=$locker stop_name=$name
  trap 'kill $stop_locker 2>/dev/null; podman rm -f $stop_name >/dev/null 2>&1; drop_pg_db' EXIT
  podman run -d --name "$name" --network host "$image" --driver postgres --dsn "$dsn" --action list >/dev/null
  local others="datname = '$pg_db' AND pid <> pg_backend_pid() AND application_name <> 'image-test-locker'"
  for _ in $(seq 100); do
    waiting=$(pg_admin -c "SELECT count(*) FROM pg_stat_activity WHERE $others AND wait_event_type = 'Lock'")
    ((waiting == 1)) && break
    sleep 0.2
  done
  ((waiting == 1)) || fail "the run never waited for the lock: $(podman logs "$name" 2>&1)"
  podman stop --time 30 "$name" >/dev/null
  status=$(podman wait "$name")
  expect_eq "exit status after podman stop" "$status" "143"
  for _ in $(seq 25); do
    left=$(pg_admin -c "SELECT count(*) FROM pg_stat_activity WHERE $others AND state = 'active'")
    ((left == 0)) && break
    sleep 0.2
  done
  expect_eq "statements left on the server" "$left" "0"
}

"case_${case_name//-/_}"
