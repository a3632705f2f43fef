#!/bin/sh
# The README's map of the house names only what is there: every file and
# folder it names exists, and every name of the code it gives in backticks
# (a function, a type, an object, Object.member) is found in the sources.
# A rename or a move that leaves the map behind fails here.
# Usage: readme_map_test.sh SOURCE_DIR
set -eu
cd "$1"
map=$(sed -n '/^## The house$/,/^## /p' README.md)
[ -n "$map" ] || { echo "FAIL: README.md has no section \"## The house\"" >&2; exit 1; }
failures=0
bad() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Files and folders: written as they are (kit/link/com.cpp) or in backticks.
paths=$(printf '%s\n' "$map" | grep -oE '(door|kit|platform|setup|common|tools|tests|bench|examples|man|packaging|cmake)/[A-Za-z0-9_./-]*' |
        sed 's#[.]*$##' | sort -u)
for p in $paths; do
  [ -e "$p" ] || bad "the map names $p, which is not there"
done

# Names of the code: backticked words that start with a capital letter.
names=$(printf '%s\n' "$map" | grep -oE '`[A-Z][A-Za-z0-9_]*(\.[A-Za-z][A-Za-z0-9_]*)*`' | tr -d '`' | tr '.' '\n' | sort -u)
for n in $names; do
  grep -rqw --include='*.cpp' --include='*.h' -e "$n" door kit platform setup common tools ||
    bad "the map names $n, which no source file has"
done

[ "$failures" -eq 0 ] || exit 1
echo "README map: $(echo "$paths" | wc -l) paths and $(echo "$names" | wc -l) names found"
