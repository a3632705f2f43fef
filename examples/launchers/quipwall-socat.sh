#!/bin/sh
# Serves the wall to telnet callers with socat in front and no BBS: every
# connection starts the door with the connection on its standard input and
# output, as the guest that guest.door32 describes, and the door negotiates
# character mode with the client itself.
#
#   QUIPWALL_DIR      the door's data directory (QUIPWALL.CFG, the wall, the
#                     log); default /var/lib/quipwall
#   QUIPWALL_PROGRAM  the door; default quipwall in QUIPWALL_DIR when it is
#                     there, else quipwall on the PATH
#   QUIPWALL_DROP     the DOOR32.SYS to start from; default guest.door32 in
#                     QUIPWALL_DIR, else the one beside this script
#   QUIPWALL_PORT     the TCP port; default 2323
#   QUIPWALL_BIND     the address to listen on; default 0.0.0.0
#   QUIPWALL_CHARSET  cp437, utf8 or auto; default auto
set -eu
here=$(cd "$(dirname "$0")" && pwd)
dir=${QUIPWALL_DIR:-/var/lib/quipwall}
program=${QUIPWALL_PROGRAM:-}
if [ -z "$program" ]; then
  if [ -x "$dir/quipwall" ]; then program=$dir/quipwall; else program=quipwall; fi
fi
drop=${QUIPWALL_DROP:-}
if [ -z "$drop" ]; then
  if [ -f "$dir/guest.door32" ]; then drop=$dir/guest.door32; else drop=$here/guest.door32; fi
fi
cd "$dir"
exec socat "TCP-LISTEN:${QUIPWALL_PORT:-2323},bind=${QUIPWALL_BIND:-0.0.0.0},reuseaddr,fork" \
  EXEC:"$program --home $dir --door32 $drop --telnet 0 --charset ${QUIPWALL_CHARSET:-auto}"
