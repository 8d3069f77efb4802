# The path between two addresses silenced alone, for scripts/partition.sh:
# packets dropped where they arrive, as its cut drops all of one address's.
# Sourced, not run.
# shellcheck shell=bash

# Drops (VERB -A) or lets through again (VERB -D) the packets between ADDRESS and PEER.
silence_path() {
  local verb=$1 address=$2 peer=$3
  iptables -w "$verb" INPUT -s "$peer" -d "$address" -j DROP
  iptables -w "$verb" INPUT -s "$address" -d "$peer" -j DROP
}
