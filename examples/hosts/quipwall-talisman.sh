#!/bin/sh
# Talisman's RUNDOOR script for QuipWall: $1 is the node number.
node=${1:?usage: quipwall-talisman.sh NODE}
exec /usr/local/bin/quipwall --door32 "/talisman/temp/$node/door32.sys" "$node" \
  --stdio --home /talisman/doors/quipwall
