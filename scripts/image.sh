#!/usr/bin/env bash
# Builds the OCI image of pakstow-migrate with podman, from nothing (no base image is pulled):
#
#   scripts/image.sh                      -> pakstow-migrate:<version> and pakstow-migrate:latest
#   scripts/image.sh --source URL         adds the label org.opencontainers.image.source
#   scripts/image.sh --build-dir DIR      takes an existing build instead of building preset release
#
# The image holds what `cmake --install` puts under /usr (the rules of the Debian packages), the
# shared libraries the executable, its modules and Connector/C's authentication plugins load, each
# with its Debian copyright file, CA certificates, the time-zone database, and a user and group
# 65532 that it runs as. Its label org.opencontainers.image.revision names the commit (REVISION
# overrides it, for a tree that is no git checkout), and an SPDX 2.3 document lists the tool and
# the Debian packages whose files it holds, with each file's checksums: in the image as
# /usr/share/doc/pakstow-migrate/pakstow-migrate.spdx.json and in the build folder as
# pakstow-migrate-<version>.spdx.json. Two builds of one commit give the same image: every
# file time and the document's date are SOURCE_DATE_EPOCH (default: the time of the last
# commit). Podman reads CONTAINERS_CONF and CONTAINERS_STORAGE_CONF as always; JOBS sets the
# build parallelism.
set -euo pipefail
# Sorted lists and file modes must not depend on the caller's locale or umask.
umask 022
export LC_ALL=C

usage() { sed -n '2,19s/^# \{0,1\}//p' "$0"; }

source_url=
build_dir=
while (($#)); do
  case $1 in
    --source) source_url=${2:?--source needs a URL}; shift ;;
    --build-dir) build_dir=${2:?--build-dir needs a folder}; shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "image.sh: unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
  shift
done

cd "$(dirname "$0")/.."
project=$PWD
command -v podman >/dev/null || { echo "image.sh: podman is missing (apt-get install podman runc)" >&2; exit 1; }
# It writes the bill of materials.
command -v python3 >/dev/null || { echo "image.sh: python3 is missing (apt-get install python3)" >&2; exit 1; }

if [[ -z $build_dir ]]; then
  build_dir=build-release
  cmake --preset release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
  cmake --build --preset release -j"${JOBS:-$(nproc)}"
fi
build_dir=$(cd "$build_dir" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
[[ -n $version ]] || { echo "image.sh: $build_dir is no configured build" >&2; exit 1; }
name=pakstow-migrate

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git -C "$project" log -1 --format=%ct 2>/dev/null || echo 0)
fi
# The commit, marked "-dirty" when tracked files differ from it, as `git describe --dirty` does.
revision=${REVISION:-}
if [[ -z $revision ]] && revision=$(git -C "$project" rev-parse HEAD 2>/dev/null); then
  git -C "$project" diff --quiet HEAD -- 2>/dev/null || revision+=-dirty
fi
[[ -n $revision ]] || { echo "image.sh: $project is no git checkout: set REVISION" >&2; exit 1; }

work=$build_dir/image
root=$work/root
rm -rf "$work"
mkdir -p "$root"

# The same install rules as the packages, stripped, under /usr; the image has no manual reader.
DESTDIR=$root cmake --install "$build_dir" --prefix /usr --strip >/dev/null
rm -rf "$root/usr/share/man"

# The merged /usr of Debian 12: /lib and /lib64 are links into /usr, as on the build machine.
for top in lib lib64; do
  if [[ -L /$top ]]; then ln -s "$(readlink "/$top")" "$root/$top"; fi
done

# Copies `path` to the same place in the image, a symbolic link as a link to what it names.
copy_path() {
  local path=$1 parent
  parent=$(readlink -f "$(dirname "$path")")
  path=$parent/$(basename "$path")
  [[ -e $root$path || -L $root$path ]] && return 0
  mkdir -p "$root$parent"
  if [[ -L $path ]]; then
    local target
    target=$(readlink "$path")
    ln -s "$target" "$root$path"
    [[ $target == /* ]] || target=$parent/$target
    copy_path "$target"
  else
    cp -p "$path" "$root$path"
  fi
}

# What the dynamic loader maps: ldd lists the libraries of the executable and the modules; the
# authentication plugins that Connector/C opens by name it does not, so they are added as files.
# The plugins lie in libmariadb3/plugin beside the library the MySQL module links.
libmariadb=$(ldd "$root/usr/lib/$name/pakstow-mysql.so" | sed -n 's/^.*libmariadb[^ ]* => \(\/[^ ]*\) .*$/\1/p')
plugin_dir=$(dirname "$(readlink -f "$libmariadb")")/libmariadb3/plugin
compgen -G "$plugin_dir/*.so" >/dev/null || { echo "image.sh: no Connector/C plugins in $plugin_dir" >&2; exit 1; }
objects=("$root/usr/bin/$name" "$root/usr/lib/$name"/*.so)
libraries=()
for plugin in "$plugin_dir"/*.so; do
  libraries+=("$plugin")
  objects+=("$plugin")
done
for object in "${objects[@]}"; do
  while read -r library; do libraries+=("$library"); done < <(
    ldd "$object" | sed -n -e 's/^.*=> \(\/[^ ]*\) (0x.*$/\1/p' -e 's/^[[:space:]]*\(\/[^ ]*\) (0x.*$/\1/p')
done
mapfile -t libraries < <(printf '%s\n' "${libraries[@]}" | sort -u)

# The Debian package of each library, from dpkg's file lists (read once; dpkg knows some files by
# their /lib name only, others by their /usr/lib name).
candidates_of() { local real; real=$(readlink -f "$1"); printf '%s\n' "$1" "$real" "${real#/usr}"; }
declare -A owner
while IFS= read -r line; do
  list=${line%%.list:*}
  list=${list##*/}
  owner[${line#*.list:}]=${list%%:*}
done < <(for library in "${libraries[@]}"; do candidates_of "$library"; done |
  grep -HFx -f - /var/lib/dpkg/info/*.list)

packages=(ca-certificates tzdata)
for library in "${libraries[@]}"; do
  copy_path "$library"
  package=
  while read -r candidate; do package=${package:-${owner[$candidate]:-}}; done < <(candidates_of "$library")
  [[ -n $package ]] || { echo "image.sh: no Debian package holds $library" >&2; exit 1; }
  packages+=("$package")
done
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort -u)

# Each package's copyright file, and the list of packages with their versions for the licences'
# source offers.
docs=$root/usr/share/doc
list=$docs/$name/image-packages
: >"$list"
for package in "${packages[@]}"; do
  mkdir -p "$docs/$package"
  cp -L "/usr/share/doc/$package/copyright" "$docs/$package/copyright"
  printf '%s %s\n' "$package" "$(dpkg-query -W -f='${Version}' "$package")" >>"$list"
done

# Trusted CAs where OpenSSL looks by default: sslrootcert=system and Connector/C's verification.
mkdir -p "$root/etc/ssl/certs" "$root/usr/lib/ssl"
cp -L /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/"
ln -s /etc/ssl/certs/ca-certificates.crt "$root/usr/lib/ssl/cert.pem"
ln -s /etc/ssl/certs "$root/usr/lib/ssl/certs"

# The time-zone names that connection strings accept.
mkdir -p "$root/usr/share"
cp -a /usr/share/zoneinfo "$root/usr/share/"

# The unprivileged user: libpq takes a missing user name from here, as on any machine.
cat >"$root/etc/passwd" <<'PASSWD'
root:x:0:0:root:/root:/usr/sbin/nologin
pakstow:x:65532:65532:pakstow-migrate:/nonexistent:/usr/sbin/nologin
PASSWD
cat >"$root/etc/group" <<'GROUP'
root:x:0:
pakstow:x:65532:
GROUP
cat >"$root/etc/nsswitch.conf" <<'NSS'
passwd: files
group: files
hosts: files dns
NSS
# SQLite writes its temporary files here.
mkdir -m 1777 "$root/tmp"
chmod -R go-w,u+w "$root" 2>/dev/null || true
chmod 1777 "$root/tmp"

# The bill of materials, last, so that it lists every file staged above.
sbom=usr/share/doc/$name/$name.spdx.json
python3 "$project/scripts/lib/image-sbom.py" "$root" "$name" "$version" "$revision" "$SOURCE_DATE_EPOCH" \
  "$source_url" "$sbom" "${packages[@]}" >"$root/$sbom"
cp "$root/$sbom" "$build_dir/$name-$version.spdx.json"
cp "$project/packaging/Containerfile" "$work/"

labels=(
  --label "org.opencontainers.image.title=$name"
  --label "org.opencontainers.image.version=$version"
  --label "org.opencontainers.image.revision=$revision"
  --label "org.opencontainers.image.licenses=Apache-2.0"
  --label "org.opencontainers.image.description=Schema migrations for the pakstow metadata store on PostgreSQL, MySQL/MariaDB or SQLite"
)
[[ -z $source_url ]] || labels+=(--label "org.opencontainers.image.source=$source_url")

podman build --quiet --no-cache --timestamp "$SOURCE_DATE_EPOCH" "${labels[@]}" \
  --tag "$name:$version" --tag "$name:latest" --file "$work/Containerfile" "$work" >/dev/null
id=$(podman image inspect --format '{{.Id}}' "$name:$version")
size=$(podman image inspect --format '{{.Size}}' "$name:$version")
echo "image.sh: $name:$version and $name:latest, image ID $id, $size bytes"
echo "image.sh: its bill of materials: $build_dir/$name-$version.spdx.json"
