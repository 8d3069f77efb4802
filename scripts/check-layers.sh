#!/usr/bin/env bash
# Fails when a source file reaches against the direction of the layers: an include of a
# folder its layer may not use, or a dialect named outside the dialect folders.
#
#   scripts/check-layers.sh [SRC_DIR]     default: src/ next to this script
#
# Each folder may include itself and the folders listed for it below. No file outside the
# dialect folders names a dialect: the driver registry (db/registry.cpp) maps driver names
# to module files, which the tool loads.
set -euo pipefail

src=${1:-"$(dirname "$0")/../src"}
cd "$src"

declare -A uses=(
  [util]=""
  [db]="util"
  [db/postgres]="db util"
  [db/mysql]="db util"
  [db/sqlite]="db util"
  [schema]="db util"
  [reconcile]="db schema util"
  [migrate]="reconcile db util"
  [migrations]="migrate reconcile schema db util"
  [cli]="migrations migrate db util"
)

# The layer of a path below src/, in $layer: its folder, or db/<dialect> for a dialect's files.
layerOf() {
  case $1 in
    db/postgres/* | db/mysql/* | db/sqlite/*) layer=${1%/*} ;;
    */*) layer=${1%%/*} ;;
    *) layer="" ;;
  esac
}
isDialect() { [[ $1 == db/postgres || $1 == db/mysql || $1 == db/sqlite ]]; }

status=0
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  target=${rest#*\"}
  target=${target%%\"*}
  layerOf "$file"
  from=$layer
  layerOf "$target"
  to=$layer
  if [[ -z ${uses[$from]+set} ]]; then
    echo "$file: folder $from is no known layer" >&2
    status=1
    continue
  fi
  [[ -z $to || $to == "$from" || " ${uses[$from]} " == *" $to "* ]] && continue
  echo "$file:$line: $from may not include $target" >&2
  status=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' --include='*.cpp' --include='*.hpp' . | sed 's|^\./||')

while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  layerOf "$file"
  if isDialect "$layer"; then continue; fi
  echo "$file:${rest%%:*}: only the dialect folders name a dialect" >&2
  status=1
done < <(grep -rnE '\b(postgres|mysql|sqlite)::|DialectKind::' --include='*.cpp' --include='*.hpp' . | sed 's|^\./||')

exit $status
