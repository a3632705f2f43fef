#!/bin/sh
# tools/count-state.sh on a build directory of its own: a library with known
# mutables and constants, and the ways there can be nothing to count.
# Usage: count_state_test.sh SOURCE_DIR CXX AR
set -eu
src=$1
cxx=$2
ar=$3
script=$src/tools/count-state.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

bad() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs the script; keeps its output and exit code in $out and $rc.
run() {
  rc=0
  out=$("$@" 2>&1) || rc=$?
}

# expect_failure WHAT MESSAGE -- COMMAND...: a non-zero exit whose output says MESSAGE.
expect_failure() {
  what=$1
  message=$2
  shift 3
  run "$@"
  [ "$rc" -ne 0 ] || bad "$what: exit code 0"
  case $out in
    *"in all"*) bad "$what: printed a count: $out" ;;
  esac
  case $out in
    *"$message"*) ;;
    *) bad "$what: no '$message' in: $out" ;;
  esac
}

# The program's library: three mutables (in .data, in .bss, a function's
# static), two constants, and a support library for tests that is not counted.
mkdir -p "$work/build/lib"
cat >"$work/state.cpp" <<'CPP'
int Changed = 1;
namespace {
int Zeroed;
}
int Counter() {
  static int calls = 0;
  return ++calls + Zeroed;
}
extern const int Fixed = 3;
constexpr int kTable[4] = {1, 2, 3, 4};
int Look(int i) { return kTable[i & 3] + Fixed; }
CPP
cat >"$work/support.cpp" <<'CPP'
int TestOnly = 1;
CPP
"$cxx" -O0 -c "$work/state.cpp" -o "$work/state.o"
"$cxx" -O0 -c "$work/support.cpp" -o "$work/support.o"
"$ar" rcs "$work/build/lib/libstate.a" "$work/state.o"
"$ar" rcs "$work/build/lib/libtest_support.a" "$work/support.o"
cat >"$work/build/build.ninja" <<'NINJA'
build lib/libstate.a: CXX_STATIC_LIBRARY_LINKER state.o
build lib/libtest_support.a: CXX_STATIC_LIBRARY_LINKER support.o
NINJA

run "$script" "$work/build"
[ "$rc" -eq 0 ] || bad "a counted build: exit code $rc: $out"
[ "$out" = "3 libstate.a
3 in all" ] || bad "a counted build printed: $out"

run env VERBOSE=1 "$script" "$work/build"
listed=$(printf '%s\n' "$out" | sed -n 's/^    //p' | sort | tr '\n' ' ')
[ "$listed" = "(anonymous namespace)::Zeroed Changed Counter()::calls " ] || bad "VERBOSE=1 listed: $listed"

# The limit: at it passes, below it fails and says by how much.
for limit in 3 4 100; do
  run "$script" "$work/build" "$limit"
  [ "$rc" -eq 0 ] || bad "limit $limit with 3 counted: exit code $rc: $out"
done
for limit in 0 2; do
  run "$script" "$work/build" "$limit"
  [ "$rc" -ne 0 ] || bad "limit $limit with 3 counted: exit code 0"
  case $out in
    *"3 in all"*"more than the limit of $limit"*) ;;
    *) bad "limit $limit: $out" ;;
  esac
done
expect_failure "a limit that is no number" "must be a number" -- "$script" "$work/build" 3x

# Nothing to count.
expect_failure "no build directory" "no such build directory" -- "$script" "$work/nowhere"
mkdir "$work/unconfigured"
expect_failure "no build.ninja" "no build.ninja" -- "$script" "$work/unconfigured"
mkdir "$work/nolibs"
echo 'build state.o: CXX_COMPILER state.cpp' >"$work/nolibs/build.ninja"
expect_failure "no libraries in build.ninja" "names none of the program's libraries" -- "$script" "$work/nolibs"
mkdir "$work/unbuilt"
echo 'build lib/libstate.a: CXX_STATIC_LIBRARY_LINKER state.o' >"$work/unbuilt/build.ninja"
expect_failure "a library not built" "libstate.a is not built yet" -- "$script" "$work/unbuilt"
expect_failure "no objdump" "not found" -- env OBJDUMP="$work/no-objdump" "$script" "$work/build"
mkdir "$work/unbuilt/lib"
echo 'not an archive' >"$work/unbuilt/lib/libstate.a"
expect_failure "a library objdump cannot read" "could not read" -- "$script" "$work/unbuilt"

[ "$failures" -eq 0 ] || exit 1
echo "count-state.sh: all cases pass"
