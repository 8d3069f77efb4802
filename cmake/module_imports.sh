#!/bin/sh
# Writes the linker's dynamic list of every symbol the given modules import:
#   module_imports.sh OUT MODULE...
# The executable exports those of them it defines, and only those; the rest come from system
# libraries and are passed over by the linker.
set -eu
out=$1
shift
{
  echo '{'
  nm -D --undefined-only "$@" | awk '$1 == "U" { sub(/@.*/, "", $2); print "  \"" $2 "\";" }' | LC_ALL=C sort -u
  echo '};'
} >"$out.new"
# Unchanged, the list keeps its time, so the executable is not linked again for nothing.
if cmp -s "$out.new" "$out"; then rm "$out.new"; else mv "$out.new" "$out"; fi
