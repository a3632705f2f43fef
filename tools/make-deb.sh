#!/usr/bin/env bash
# Builds the programs alone (no tests) for /usr in build-deb/ and makes a
# Debian package of them there with CPack; prints the package's path.
# Needs cmake, ninja-build, g++, libncurses-dev and dpkg-dev (dpkg-shlibdeps
# works out the package's dependencies).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out="$here/build-deb"
cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr
ninja -C "$out" quipwall quipsetup
(cd "$out" && cpack -G DEB)
ls "$out"/quipwall_*.deb
