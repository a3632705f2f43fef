#!/usr/bin/env bash
# The Debian package that tools/make-deb.sh builds.
#   deb_test.sh build SOURCE DIR      build the package into DIR
#   deb_test.sh contents DIR          its files, control fields and documents
#   deb_test.sh scripts DIR           its maintainer scripts, run on a scratch tree
#   deb_test.sh lintian DIR           lintian finds no error (skipped without it)
set -uo pipefail
mode=$1
shift

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
finish() {
  [ "$failures" -eq 0 ] && echo "all checks passed"
  [ "$failures" -eq 0 ]
  exit
}

the_deb() {
  local debs=("$1"/quipwall_*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "no single package in $1: ${debs[*]}"; exit 1; }
  echo "${debs[0]}"
}

case $mode in
build)
  source=$1 dir=$2
  rm -rf "$dir"
  # A build of its own beside the tests' (Release, for /usr), not too wide
  # on a shared machine.
  CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4} "$source/tools/make-deb.sh" "$dir" || exit 1
  the_deb "$dir" >/dev/null
  ;;

contents)
  deb=$(the_deb "$1")
  listing=$(dpkg-deb -c "$deb") || exit 1
  paths=$(awk '{print $6}' <<<"$listing" | sed 's|^\./||')
  has() { grep -qxF "$1" <<<"$paths" || fail "$1 is not in the package"; }
  lacks() { ! grep -qE "$1" <<<"$paths" || fail "the package has $(grep -E "$1" <<<"$paths" | head -1)"; }
  for f in usr/bin/quipwall usr/bin/quipsetup \
           usr/share/man/man1/quipwall.1.gz usr/share/man/man1/quipsetup.1.gz \
           usr/share/doc/quipwall/copyright usr/share/doc/quipwall/changelog.Debian.gz \
           lib/systemd/system/quipwall.socket lib/systemd/system/quipwall@.service \
           usr/share/quipwall/QUIPWALL.CFG usr/share/quipwall/guest.door32 \
           usr/share/quipwall/quipwall.ANS usr/share/doc/quipwall/examples/QUIPWALL.CFG; do
    has "$f"
  done
  lacks '^usr/share/man/.*\.[0-9]$'         # a manual page left uncompressed
  lacks '^etc/systemd/'                     # a unit enabled by the package itself
  lacks '^var/'                             # the data directory is the postinst's
  grep -vqE '^[-dl]\S+ root/root ' <<<"$listing" && fail "a file not owned by root: $(grep -vE '^[-dl]\S+ root/root ' <<<"$listing" | head -1)"
  grep -qE '^d.{4}w|^d.{7}w' <<<"$listing" && fail "a group- or world-writable directory"

  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' EXIT
  dpkg-deb -x "$deb" "$tree/root" && dpkg-deb -e "$deb" "$tree/DEBIAN" || exit 1

  for program in quipwall quipsetup; do
    readelf -S "$tree/root/usr/bin/$program" | grep -qE '\.symtab|\.debug_' && fail "usr/bin/$program keeps its symbols"
    "$tree/root/usr/bin/$program" --version >/dev/null || fail "usr/bin/$program --version fails"
  done
  for page in "$tree"/root/usr/share/man/man1/*.gz "$tree/root/usr/share/doc/quipwall/changelog.Debian.gz"; do
    gzip -t "$page" || fail "$page is no gzip file"
    # gzip -n: no name and no time in the header, so builds compare.
    header=$(od -An -tu1 -N8 "$page" | tr -s ' ')
    read -r _ _ _ flags m1 m2 m3 m4 <<<"$header"
    (( (flags & 8) == 0 )) || fail "$page keeps a file name"
    [ "$m1$m2$m3$m4" = 0000 ] || fail "$page keeps a time"
  done
  cmp -s <(gzip -dc "$tree/root/usr/share/man/man1/quipwall.1.gz") "$(dirname "$0")/../../man/quipwall.1" ||
    fail "quipwall.1.gz is not man/quipwall.1"

  control=$tree/DEBIAN/control
  field() { sed -n "s/^$1: //p" "$control"; }
  version=$(field Version)
  [ -n "$version" ] || fail "no Version"
  gzip -dc "$tree/root/usr/share/doc/quipwall/changelog.Debian.gz" >"$tree/changelog"
  [ "$version" = "$(dpkg-parsechangelog -l "$tree/changelog" -S Version)" ] ||
    fail "the changelog's version is not the package's ($version)"
  [[ "$version" == *-* ]] || fail "a Debian changelog needs a Debian revision in $version"
  [ "${version%-*}" = "$("$tree/root/usr/bin/quipwall" --version | grep -oE '[0-9]+(\.[0-9]+)+' | head -1)" ] ||
    fail "the package's version $version is not the program's"
  [ "$(basename "$deb")" = "quipwall_${version}_$(field Architecture).deb" ] || fail "the file is named $(basename "$deb")"
  maintainer=$(field Maintainer)
  [[ "$maintainer" =~ ^[^\<]+\ \<[^@\ ]+@[a-z0-9-]+(\.[a-z0-9-]+)+\>$ ]] || fail "Maintainer is '$maintainer'"
  [[ "$maintainer" != *localhost* ]] || fail "Maintainer is '$maintainer'"
  depends=$(field Depends)
  for d in adduser libncursesw6 libc6; do
    [[ ",$depends," =~ ,\ ?$d[\ ,] ]] || fail "Depends lacks $d: $depends"
  done
  [ "$(field Installed-Size)" -gt 0 ] 2>/dev/null || fail "no Installed-Size"
  (cd "$tree/root" && md5sum --quiet -c "$tree/DEBIAN/md5sums") || fail "md5sums does not match the files"

  # Machine-readable copyright: the format line, and every licence a Files
  # paragraph names has its text in a paragraph of its own.
  copyright=$tree/root/usr/share/doc/quipwall/copyright
  head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not machine-readable"
  grep -q '^Files: \*$' "$copyright" || fail "the copyright file has no Files: * paragraph"
  while read -r licence; do
    awk -v l="$licence" 'BEGIN{RS=""} $0 ~ "^License: " l "\n " {found=1} END{exit !found}' "$copyright" ||
      fail "licence $licence has no text"
  done < <(awk 'BEGIN{RS=""} /^Files:/ {if (match($0, /\nLicense: [^\n]+/)) print substr($0, RSTART + 10, RLENGTH - 10)}' "$copyright")

  # The units are the examples, as the socket's doors run them.
  source_dir=$(dirname "$0")/../..
  for unit in quipwall.socket quipwall@.service; do
    cmp -s "$tree/root/lib/systemd/system/$unit" "$source_dir/examples/launchers/$unit" || fail "$unit is not the example's"
  done
  service=$tree/root/lib/systemd/system/quipwall@.service
  grep -qx 'User=quipwall' "$service" || fail "the service does not run as quipwall"
  grep -qx 'Accept=yes' "$tree/root/lib/systemd/system/quipwall.socket" || fail "the socket does not accept"
  exec_start=$(sed -n 's/^ExecStart=//p' "$service")
  read -r program _ <<<"$exec_start"
  [ -f "$tree/root$program" ] || fail "ExecStart runs $program, which the package lacks"
  if command -v systemd-analyze >/dev/null; then
    # Verified as a pair, the service running the package's own door (the
    # host need not have it installed).
    mkdir "$tree/units"
    cp "$tree/root/lib/systemd/system/quipwall.socket" "$tree/units/"
    sed "s|^ExecStart=/|ExecStart=$tree/root/|" "$service" >"$tree/units/quipwall@.service"
    out=$(SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no "$tree/units/quipwall.socket" \
          "$tree/units/quipwall@.service" 2>&1)
    [ -z "$out" ] || fail "systemd-analyze verify: $out"
  fi
  cmp -s "$tree/root/usr/share/quipwall/QUIPWALL.CFG" "$source_dir/examples/QUIPWALL.CFG" ||
    fail "the sample QUIPWALL.CFG is not the example's"
  finish
  ;;

scripts)
  deb=$(the_deb "$1")
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  dpkg-deb -x "$deb" "$work/root" && dpkg-deb -e "$deb" "$work/DEBIAN" || exit 1
  for s in postinst postrm; do
    [ -x "$work/DEBIAN/$s" ] || fail "$s is not executable"
    sh -n "$work/DEBIAN/$s" || fail "$s is not valid sh"
    if command -v checkbashisms >/dev/null; then checkbashisms "$work/DEBIAN/$s" || fail "$s uses bash"; fi
  done
  grep -nE 'systemctl.*(enable|start)|deb-systemd-invoke' "$work/DEBIAN/postinst" && fail "postinst enables or starts a unit"

  # The scripts run as written but on a scratch tree: the data directory
  # and the samples move there, and the commands that change users, owners
  # or systemd are stand-ins that write down how they were called.
  data=$work/data
  for s in postinst postrm; do
    grep -c '^data=/var/lib/quipwall$' "$work/DEBIAN/$s" | grep -qx 1 || fail "$s names its data directory otherwise"
    sed -e "s|^data=/var/lib/quipwall\$|data=$data|" -e "s|/usr/share/quipwall/|$work/root/usr/share/quipwall/|" \
      "$work/DEBIAN/$s" >"$work/$s"
    grep -q '/var/lib/quipwall' "$work/$s" && fail "$s names /var/lib/quipwall outside its data= line"
  done
  mkdir -p "$work/bin"
  log=$work/calls
  stub() { printf '#!/bin/sh\necho "$(basename "$0") $*" >>%s\n%s\n' "$log" "$2" >"$work/bin/$1" && chmod +x "$work/bin/$1"; }
  stub getent 'grep -qx "$1 $2" '"$work/accounts"
  stub addgroup 'echo "group $(eval echo \${$#})" >>'"$work/accounts"
  stub adduser 'echo "passwd $(eval echo \${$#})" >>'"$work/accounts"
  stub chown ''
  stub systemctl ''
  stub dpkg-statoverride '[ -f '"$work/override"' ]'
  # install without the owner: the rest (mode, copy) is the real one's.
  cat >"$work/bin/install" <<EOF
#!/bin/sh
echo "install \$*" >>$log
args=""
while [ \$# -gt 0 ]; do
  case \$1 in -o|-g) shift 2 ;; *) args="\$args \$1"; shift ;; esac
done
exec /usr/bin/install \$args
EOF
  chmod +x "$work/bin/install"
  touch "$work/accounts"
  run() { PATH="$work/bin:$PATH" sh -e "$work/$1" "${@:2}" >"$work/out" 2>&1 || fail "$* exits $? ($(cat "$work/out"))"; }

  : >"$log"
  run postinst configure
  grep -qx 'addgroup --quiet --system quipwall' "$log" || fail "no system group made: $(cat "$log")"
  grep -qE '^adduser .*--system .*--ingroup quipwall .*quipwall$' "$log" || fail "no system user made: $(cat "$log")"
  grep -qx "chown root:quipwall $data" "$log" || fail "the data directory is not given to group quipwall: $(cat "$log")"
  [ "$(stat -c %a "$data" 2>/dev/null)" = 2775 ] || fail "the data directory's mode is $(stat -c %a "$data" 2>&1)"
  for f in QUIPWALL.CFG guest.door32; do
    cmp -s "$data/$f" "$work/root/usr/share/quipwall/$f" || fail "$f is not put in the data directory"
    [ "$(stat -c %a "$data/$f" 2>/dev/null)" = 664 ] || fail "$f has mode $(stat -c %a "$data/$f" 2>&1)"
  done
  grep -E '^systemctl' "$log" | grep -vx 'systemctl --system daemon-reload' && fail "postinst runs systemctl for more than a reload"

  # Again (an upgrade, a reinstall): no second user, the sysop's files and
  # a sysop's override of the directory's owner and mode kept.
  printf 'SYSOP SETTINGS\r\n' >"$data/QUIPWALL.CFG"
  rm "$data/guest.door32"
  chmod 2770 "$data"
  touch "$work/override"
  : >"$log"
  run postinst configure 1.5-1
  grep -qE '^(addgroup|adduser) ' "$log" && fail "the user or group is made twice: $(cat "$log")"
  grep -q '^chown' "$log" && fail "a dpkg-statoverride is overridden: $(cat "$log")"
  [ "$(stat -c %a "$data")" = 2770 ] || fail "a dpkg-statoverride's mode is changed"
  [ "$(cat "$data/QUIPWALL.CFG")" = $'SYSOP SETTINGS\r' ] || fail "the sysop's QUIPWALL.CFG is replaced"
  [ -f "$data/guest.door32" ] || fail "a missing guest.door32 is not put back"

  # Other calls of postinst do nothing.
  : >"$log"
  run postinst abort-upgrade 1.5-1
  [ -s "$log" ] && fail "postinst abort-upgrade does something: $(cat "$log")"

  echo WALL >"$data/QUIPWALL.DAT"
  for step in upgrade remove; do
    run postrm "$step"
    [ -f "$data/QUIPWALL.DAT" ] || fail "postrm $step deletes the wall"
  done
  : >"$log"
  run postrm purge
  [ -e "$data" ] && fail "postrm purge leaves the data directory"
  grep -qE '^(deluser|delgroup|userdel|groupdel)' "$log" && fail "postrm purge deletes the user"
  run postrm purge   # twice, as dpkg may, with nothing left
  finish
  ;;

lintian)
  deb=$(the_deb "$1")
  if ! command -v lintian >/dev/null; then
    echo "lintian is not installed (tools/test.sh installs it): skipped"
    exit 77
  fi
  out=$(lintian --display-level '>=warning' "$deb" 2>&1)
  status=$?
  echo "$out"
  grep -q '^E: ' <<<"$out" && fail "lintian reports errors"
  [ $status -eq 0 ] || fail "lintian exits $status"
  finish
  ;;
*)
  echo "usage: deb_test.sh build SOURCE DIR | contents DIR | scripts DIR | lintian DIR" >&2
  exit 2
  ;;
esac
