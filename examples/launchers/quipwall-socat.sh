#!/bin/sh
# Serves the wall to telnet clients with socat in front and no BBS: every
# connection starts the door with the connection on its standard input and
# output, as the guest that guest.door32 describes, and the door negotiates
# character mode with the client itself.
#
#   QUIPWALL_DIR   the door's directory (program, QUIPWALL.CFG, wall, log);
#                  default: this script's directory
#   QUIPWALL_PORT  the TCP port; default 2323
#   QUIPWALL_BIND  the address to listen on; default 0.0.0.0
#   QUIPWALL_DROP  the DOOR32.SYS to start from; default guest.door32 here
#   QUIPWALL_CHARSET  cp437, utf8 or auto (default: auto)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
dir=${QUIPWALL_DIR:-$here}
drop=${QUIPWALL_DROP:-$here/guest.door32}
cd "$dir"
exec socat "TCP-LISTEN:${QUIPWALL_PORT:-2323},bind=${QUIPWALL_BIND:-0.0.0.0},reuseaddr,fork" \
  EXEC:"$dir/quipwall --door32 $drop --telnet 0 --charset ${QUIPWALL_CHARSET:-auto}"
