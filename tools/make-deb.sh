#!/usr/bin/env bash
# Builds the programs alone (no tests) for /usr in build-deb/ and makes a
# Debian package of them there; prints the package's path.
#   tools/make-deb.sh [OUTPUT DIRECTORY]
# Needs cmake, ninja-build, g++, libncurses-dev and dpkg-dev (dpkg-shlibdeps
# works out the package's dependencies). The package's version and its
# changelog are packaging/changelog's newest entry, which must be for the
# version CMakeLists.txt builds; packaging/ has the rest of what is not
# the install's own (control, copyright, maintainer scripts).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$here/build-deb}" && cd "${1:-$here/build-deb}" && pwd)
pkg="$here/packaging"

# Debian's hardening flags; the file prefix map keeps the build directory
# out of the programs.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(cd "$here" && dpkg-buildflags --get CPPFLAGS) $(cd "$here" && dpkg-buildflags --get CXXFLAGS)"
ldflags=$(cd "$here" && dpkg-buildflags --get LDFLAGS)
cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUIP_SYSTEMD_UNIT_DIR=/lib/systemd/system -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$out" --target quipwall quipsetup curses_dependency >/dev/null

version=$(dpkg-parsechangelog -l "$pkg/changelog" -S Version)
built=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
if [ "${version%-*}" != "$built" ]; then
  echo "make-deb.sh: packaging/changelog's newest entry is $version, the build is $built" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)

root="$out/package-root"
rm -rf "$root"
DESTDIR="$root" cmake --install "$out" >/dev/null
# No group or other write bits from the builder's umask.
chmod -R go-w "$root"

# What a Debian package has beyond the install: programs without symbols,
# compressed manual pages, the copyright and a Debian changelog.
for program in "$root"/usr/bin/*; do
  strip --remove-section=.comment --remove-section=.note --strip-unneeded "$program"
done
gzip -9n "$root"/usr/share/man/man1/*.1
doc="$root/usr/share/doc/quipwall"
install -m 0644 "$pkg/copyright" "$doc/copyright"
gzip -9nc "$pkg/changelog" >"$doc/changelog.Debian.gz"
chmod 0644 "$doc/changelog.Debian.gz"
install -D -m 0644 "$pkg/lintian-overrides" "$root/usr/share/lintian/overrides/quipwall"

mkdir -p "$root/DEBIAN"
install -m 0755 "$pkg/postinst" "$pkg/postrm" "$root/DEBIAN/"
# dpkg-shlibdeps wants a source tree around it: an empty one will do.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/debian"
touch "$scratch/debian/control"
# The programs load ncursesw only when a sysop's console view starts:
# curses_dependency, linked with it, stands for that use of the library.
depends=$(cd "$scratch" && dpkg-shlibdeps -O "$root"/usr/bin/* "$out/curses_dependency" | sed -n 's/^shlibs:Depends=//p')
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
  "$pkg/control.in" >"$root/DEBIAN/control"
(cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0 md5sum) \
  >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

deb="$out/quipwall_${version}_${arch}.deb"
rm -f "$out"/quipwall_*.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
