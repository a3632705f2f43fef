#!/usr/bin/env bash
# Builds the door and lays out a local demo node in build/demo-node: the host's
# files for a local caller (speed 0, ANSI, an hour left) on node 1, and the
# door program with QUIPWALL.CFG, its background screens and a wall of sample
# lines beside it. Then starts the door there on node 1.
# Usage: tools/demo-node.sh [--no-run] [door options]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
node="$build/demo-node"

# The build's progress and any error stay on the terminal; a failed step
# ends the script with a word about which one.
echo "demo-node: configuring $build" >&2
cmake -S "$here" -B "$build" -G Ninja || {
  echo "demo-node: cmake failed (see above). Without GoogleTest and libvterm, configure the programs alone:" >&2
  echo "  cmake -S \"$here\" -B \"$build\" -G Ninja -DBUILD_TESTING=OFF   and run this again" >&2
  exit 1
}
echo "demo-node: building the door" >&2
ninja -C "$build" quipwall write_config make_node $( [ -f "$here/setup/main.cpp" ] && echo quipsetup ) ||
  { echo "demo-node: the build failed (see above)" >&2; exit 1; }

mkdir -p "$node"
cp "$build/quipwall" "$node/quipwall"
[ -x "$build/quipsetup" ] && cp "$build/quipsetup" "$node/quipsetup"
# The wall's picture, one file per emulation, found in the door's directory.
cp "$here"/door/art/quipwall.{ANS,AVT,ASC} "$node/"
[ -f "$node/QUIPWALL.CFG" ] || "$build/write_config" "$node/QUIPWALL.CFG"
"$build/make_node" "$node" name="Ada Lovelace" handle="Countess" location="London" \
  minutes=60 security=100 log=QUIPWALL.LOG >/dev/null

# A coded line keeps a colour per character: (colour + 40) then the byte.
coded() {
  local colour=$1 text=$2 out="" i
  local attr
  attr=$(printf "\\$(printf '%03o' $((colour + 40)))")
  for ((i = 0; i < ${#text}; i++)); do out+="$attr${text:i:1}"; done
  printf '%s' "$out"
}
if [ ! -f "$node/QUIPWALL.DAT" ]; then
  sep=$' \xE8 '
  {
    for entry in "Zorro|10|welcome to the wall, scribble something nice" \
                 "Night Owl|11|who else is up at 3am?" \
                 "Sysop|14|New files in the utilities area!" \
                 "Blue Moon|9|greetings from the Amiga corner" \
                 "The Kid|13|first post! ... well, fifth" \
                 "Iceman|15|it's cold in here" \
                 "Vixen|12|nice ansi, sysop" \
                 "Mr. Modem|3|my 2400 baud still rocks" \
                 "Zap|10|LOL" \
                 "Ghost|7|..." \
                 "Dragon|14|see you all at the meet on saturday"; do
      IFS='|' read -r name colour text <<<"$entry"
      printf '%s\r\n%s\r\n' "$name$sep" "$(coded "$colour" "$text")"
    done
  } >"$node/QUIPWALL.DAT"
fi

if [ "${1:-}" = "--no-run" ]; then
  echo "$node"
  exit 0
fi
cd "$node"
exec ./quipwall 1 "$@"
