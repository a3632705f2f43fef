#!/usr/bin/env bash
# Installs what is missing (crashmail and binkd for the two-board echomail
# test, headless Chromium for the wall's web page among it), then builds and runs every test twice: a plain
# build and one with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

packages=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config libgtest-dev libgmock-dev libncurses-dev libvterm-dev tmux groff-base crashmail binkd socat telnet chromium-headless-shell dpkg-dev lintian)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
run() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@"
  ninja -C "$dir"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}
run build -DBUILD_TESTING=ON -DQUIP_WERROR=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run build-asan -DBUILD_TESTING=ON -DQUIP_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=Debug

# The fuzz targets, each for a short while from its seeds (new inputs go to a
# scratch directory, not into the repository).
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQUIP_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C build-fuzz
fuzz_seconds=${QUIP_FUZZ_SECONDS:-10}
for target in build-fuzz/tests/fuzz/*_fuzz; do
  name=$(basename "$target")
  seeds="$here/tests/fuzz/seeds/${name%_fuzz}"
  work=$(mktemp -d)
  echo "fuzzing $name for ${fuzz_seconds}s"
  ASAN_OPTIONS=detect_leaks=0 "$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$work" "$seeds" 2>&1 | tail -n 12
  status=${PIPESTATUS[0]}
  rm -rf "$work"
  if [ "$status" -ne 0 ]; then
    echo "$name found a fault (exit $status)"
    exit 1
  fi
done
echo "fuzzing: all targets ran clean"
