#!/bin/sh
# Counts the changeable variables at namespace scope (and function statics)
# in the program's libraries (not the tests' or benchmarks' support): the objects in .data and .bss, per library.
# Constants (.rodata, .data.rel.ro) and compiler bookkeeping are left out.
# Usage: tools/count-state.sh [BUILD_DIR]   (default: build)
set -eu
build=${1:-build}
total=0
# The libraries the build makes now (from build.ninja): an old one left in
# the directory by an earlier layout is not counted.
for lib in $(grep -oE '^build [^ :]*lib[a-z_]*\.a' "$build/build.ninja" | sed 's/^build //' | sort -u |
             grep -v -e test -e bench | sed "s#^#$build/#"); do
  n=$(objdump -t -C "$lib" | awk '$2=="O" || $3=="O"' | grep -E '[[:space:]]\.(data|bss)([.[:space:]])' |
      grep -v -e '\.data\.rel\.ro' -e 'guard variable' -e 'DW\.ref' -e '__digits' | wc -l)
  echo "$n $(basename "$lib")"
  if [ "${VERBOSE:-}" ]; then
    objdump -t -C "$lib" | awk '$2=="O" || $3=="O"' | grep -E '[[:space:]]\.(data|bss)([.[:space:]])' |
      grep -v -e '\.data\.rel\.ro' -e 'guard variable' -e 'DW\.ref' -e '__digits' | sed 's/^.*[[:space:]]\.\(data\|bss\)[^[:space:]]*[[:space:]]*[0-9a-f]*[[:space:]]*/    /'
  fi
  total=$((total + n))
done
echo "$total in all"
