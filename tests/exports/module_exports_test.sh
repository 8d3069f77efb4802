#!/usr/bin/env bash
# Holds the dialect modules and the executable to the symbols they share:
#   1. each module defines exactly one dynamic symbol, its entry point;
#   2. every symbol a module imports is exported by the executable or by a system library
#      that the module or the executable loads;
#   3. the executable exports nothing that no module imports;
#   4. no module holds a copy of something the executable holds: no symbol the executable
#      exports, and no data (typeinfo, vtables, statics, guard variables) that the executable
#      defines too, which would split one global in two.
#
#   module_exports_test.sh EXECUTABLE MODULE...
set -euo pipefail

entry=pakstow_dialect_module
exe=${1:?usage: $0 EXECUTABLE MODULE...}
shift
(($# > 0)) || { echo "usage: $0 EXECUTABLE MODULE..." >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# Symbol names without their version ("memcpy@GLIBC_2.14" -> "memcpy"), sorted and unique.
names() { sed 's/@.*//' | LC_ALL=C sort -u; }
defined_dynamic() { nm -D --defined-only "$1" | awk '{print $NF}' | names; }
# Weak undefined symbols may stay unresolved (the loader passes over them).
imported() { nm -D --undefined-only "$1" | awk '$1 == "U" {print $NF}' | names; }
# Data in the full symbol table, of any binding: B/b D/d R/r G/g S/s, V/v weak objects, u unique.
# Left out: what the compiler's start-up files give every shared object of its own, and the standard
# library's header data (type information of its own types, constant tables, tags), which holds no
# state; the library's state lives in libstdc++.so, once.
data_symbols() {
  nm --defined-only "$1" | awk '$2 ~ /^[BbDdRrGgSsVvu]$/ {print $3}' |
    { grep -Ev '^(__dso_handle|__TMC_END__|DW\.ref\.__gxx_personality_v0)$|^_Z(T[ISV]|GVZ|Z)?N?K?(St|9__gnu_cxx)' || true; } | names
}
# Global and weak definitions of the full symbol table, functions and data.
global_symbols() { nm --defined-only "$1" | awk '$2 ~ /^[A-Zu]$/ {print $3}' | names; }
libraries() { ldd "$1" | awk '$2 == "=>" && $3 ~ /^\// {print $3}'; }

# The loader's own symbols that every executable defines.
linker_symbols=$'__bss_start\n__data_start\n_IO_stdin_used\n_edata\n_end\n_fini\n_init\ndata_start'
# A stripped build (the package's) keeps no symbol table to look for copies in.
for binary in "$exe" "$@"; do
  if [[ $(readelf -S -W "$binary") != *" .symtab "* ]]; then
    echo "SKIP: $binary has no symbol table (stripped)"
    exit 77
  fi
done

# What the system libraries of the executable and the modules export (one nm for them all).
mapfile -t system_libraries < <(for binary in "$exe" "$@"; do libraries "$binary"; done | LC_ALL=C sort -u)
nm -D --defined-only "${system_libraries[@]}" | awk 'NF == 3 {print $3}' | names >"$work/system"

# The executable's exports; those a system library defines as well were copied into it from that
# library (copy relocations) and stay out of the comparison.
defined_dynamic "$exe" | LC_ALL=C comm -23 - <(names <<<"$linker_symbols") |
  LC_ALL=C comm -23 - "$work/system" >"$work/exports"
global_symbols "$exe" >"$work/exe_globals"
# A sanitizer build is unoptimised: every object that uses a class's type information or a constant
# gets its own copy, which optimised builds fold away. Its copies are not checked, the rest is.
check_copies=true
if [[ $(ldd "$exe") == *libasan* ]]; then
  check_copies=false
  echo "note: a sanitizer build: the check of data copies is left out"
fi
: >"$work/all_imports"

for module in "$@"; do
  name=$(basename "$module")
  defined=$(defined_dynamic "$module")
  [[ $defined == "$entry" ]] || fail "$name defines these dynamic symbols, where only $entry should be:
$(LC_ALL=C comm -23 <(echo "$defined") <(echo "$entry") | head -20)"

  imported "$module" | tee -a "$work/all_imports" >"$work/imports"
  missing=$(LC_ALL=C comm -23 "$work/imports" "$work/exports" | LC_ALL=C comm -23 - "$work/system")
  [[ -z $missing ]] || fail "$name imports symbols that neither the executable nor a system library exports:
$(head -20 <<<"$missing")"

  nm --defined-only "$module" | awk '{print $3}' | names >"$work/module_all"
  copies=$(LC_ALL=C comm -12 "$work/module_all" "$work/exports")
  [[ -z $copies ]] || fail "$name defines symbols the executable exports:
$(head -20 <<<"$copies")"

  split=""
  if $check_copies; then split=$(data_symbols "$module" | LC_ALL=C comm -12 - "$work/exe_globals"); fi
  [[ -z $split ]] || fail "$name holds its own copy of data the executable holds too:
$(head -20 <<<"$split" | c++filt)"
done

unused=$(LC_ALL=C comm -23 "$work/exports" <(names <"$work/all_imports"))
[[ -z $unused ]] || fail "the executable exports symbols that no module imports:
$(head -20 <<<"$unused" | c++filt)"

if ((failed)); then exit 1; fi
echo "modules: $# with one entry point each; executable exports $(wc -l <"$work/exports") symbols, all imported"
