#!/bin/sh
# Counts the changeable variables at namespace scope (and function statics)
# in the program's libraries (not the tests' or benchmarks' support): the objects in .data and .bss, per library.
# Constants (.rodata, .data.rel.ro) and compiler bookkeeping are left out.
#
# Usage: tools/count-state.sh [BUILD_DIR [LIMIT]]   (BUILD_DIR default: build)
#   LIMIT       fail (exit 1) when more than LIMIT are counted in all
#   VERBOSE=1   list every counted object under its library
#   OBJDUMP     the objdump to use (default: objdump)
# Nothing to count (no build directory, no libraries in it, no objdump) is a
# failure with a message, never "0 in all": a count of nothing proves nothing.
set -eu
build=${1:-build}
limit=${2:-}
objdump=${OBJDUMP:-objdump}

fail() {
  echo "count-state: $*" >&2
  exit 1
}

[ $# -le 2 ] || fail "usage: $0 [BUILD_DIR [LIMIT]]"
case $limit in
  '') ;;
  *[!0-9]*) fail "the limit must be a number of objects, not '$limit'" ;;
esac
command -v "$objdump" >/dev/null 2>&1 || fail "$objdump not found (Debian: binutils)"
[ -d "$build" ] || fail "$build: no such build directory (configure and build first)"
[ -f "$build/build.ninja" ] || fail "$build: no build.ninja in it (configure with -G Ninja and build first)"

# The libraries the build makes now (from build.ninja): an old one left in
# the directory by an earlier layout is not counted.
libs=$(grep -oE '^build [^ :]*lib[a-z_]*\.a' "$build/build.ninja" | sed 's/^build //' | sort -u |
       grep -v -e test -e bench | sed "s#^#$build/#") || true
[ -n "$libs" ] || fail "$build/build.ninja names none of the program's libraries"
for lib in $libs; do
  [ -f "$lib" ] || fail "$lib is not built yet (ninja -C $build)"
done

# The objects of a library in .data or .bss, one line each as objdump gives them.
objects() {
  symbols=$("$objdump" -t -C "$1") || fail "$objdump could not read $1"
  printf '%s\n' "$symbols" | awk '$2=="O" || $3=="O"' | grep -E '[[:space:]]\.(data|bss)([.[:space:]])' |
    grep -v -e '\.data\.rel\.ro' -e 'guard variable' -e 'DW\.ref' -e '__digits' || true
}

total=0
for lib in $libs; do
  found=$(objects "$lib") || exit 1
  n=$(printf '%s' "$found" | grep -c '' || true)
  echo "$n $(basename "$lib")"
  if [ "${VERBOSE:-}" ] && [ "$n" -gt 0 ]; then
    printf '%s\n' "$found" | sed 's/^.*[[:space:]]\.\(data\|bss\)[^[:space:]]*[[:space:]]*[0-9a-f]*[[:space:]]*/    /'
  fi
  total=$((total + n))
done
echo "$total in all"
if [ -n "$limit" ] && [ "$total" -gt "$limit" ]; then
  fail "$total namespace-scope mutables, more than the limit of $limit (VERBOSE=1 lists them)"
fi
