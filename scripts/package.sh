#!/usr/bin/env bash
# Builds the three Debian packages of pakstow-migrate into dist/:
#
#   scripts/package.sh    -> dist/pakstow-migrate_<version>_<arch>.deb           the tool, SQLite
#                            dist/pakstow-migrate-postgres_<version>_<arch>.deb  the PostgreSQL module
#                            dist/pakstow-migrate-mysql_<version>_<arch>.deb     the MySQL/MariaDB module
#
# Installs what the build and the packages need (scripts/install-deps.sh --package),
# builds the Release preset in build-release/ for the prefix /usr without tests, and lets
# CPack make one package per install component: the files stripped, the dependencies
# computed by dpkg-shlibdeps from the shared libraries each links. JOBS sets the build
# parallelism (default: the number of processors).
set -euo pipefail

case ${1:-} in
  '') ;;
  -h | --help) sed -n '2,13s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "package.sh: unknown option: $1" >&2; exit 2 ;;
esac

cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

scripts/install-deps.sh --package
# The manual page names the folders of the prefix it was configured for.
cmake --preset release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build --preset release -j"$jobs"

# CPack works in a folder of its own; only the package goes to dist/.
work=build-release/cpack
rm -rf "$work"
(cd build-release && cpack -G DEB -B "$PWD/cpack")
mkdir -p dist
for deb in "$work"/*.deb; do
  mv -f "$deb" dist/
  echo "package.sh: dist/$(basename "$deb")"
  dpkg-deb --field "dist/$(basename "$deb")" Package Version Architecture Maintainer Depends
done
