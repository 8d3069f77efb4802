# Silent network faults for scripts/partition.sh: packets dropped where they
# arrive, so that the sender sees no error and no reset, only silence, as
# across a dead network. (Dropped on the way out instead, a sender would get
# "Operation not permitted" at once.) Sourced, not run.
# shellcheck shell=bash

# Drops (VERB add) or lets through again (VERB del) every packet to and from
# ADDRESS, or with PEER only those between the two.
silence_rules() {
  local verb=$1 address=$2 peer=${3:-} flag
  [[ $verb == add ]] && flag=-I || flag=-D
  if [[ -z $peer ]]; then
    iptables -w "$flag" INPUT -d "$address" -j DROP
    iptables -w "$flag" INPUT -s "$address" -j DROP
  else
    iptables -w "$flag" INPUT -s "$peer" -d "$address" -j DROP
    iptables -w "$flag" INPUT -s "$address" -d "$peer" -j DROP
  fi
}
