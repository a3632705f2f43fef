#!/bin/sh
# What a Remote Access style host runs for the door, on node $1: in the node's
# directory (where the host wrote EXITINFO.BBS and DORINFO1.DEF), with the
# wall and QUIPWALL.CFG kept in one data directory for every node.
#   quipwall-door.sh NODE [LINK OPTION]
# e.g. quipwall-door.sh 2 --device /dev/ttyS1, or --socket 3 for a caller's
# connection the host hands over as descriptor 3.
set -e
node=${1:?usage: quipwall-door.sh NODE [LINK OPTION]}
shift
cd "/srv/bbs/node$node"
exec quipwall "$node" --home /var/lib/quipwall "$@"
