#!/usr/bin/env bash
# The leak lab: tunnel-lab.sh's two namespaces, plus an outside world and a watch on the wire.
#
#   leak-lab.sh check              prints why the lab cannot run here (exit 1), or nothing
#   leak-lab.sh up DIR             tunnel-lab.sh up, then the outside host, IPv6 and default routes
#   leak-lab.sh down DIR           stops captures and tears the lab down (namespaces, charons)
#   leak-lab.sh row DIR NAME [S]   one row: capture on the far side of the client's link while
#                                  the six probes run (and S seconds more); prints
#                                  "icmp4=N tcp4=N udp4=N icmp6=N tcp6=N udp6=N dns=N ike=N other=N"
#                                  (dns: a query to the network's own resolver, the server's link
#                                  address standing in for the router's)
#   leak-lab.sh ruleset DIR        the client namespace's nftables ruleset (for messages)
#   + every tunnel-lab.sh command (kill-responder, start-responder, ping, ...)
#
# The outside host is 203.0.113.10 and 2001:db8::10 (documentation ranges) on the server
# namespace's loopback; the client namespace routes everything, IPv4 and IPv6, through the
# server's link address. So a probe that leaves in clear crosses the veth pair as itself, and one
# that goes through the tunnel crosses it as ESP in UDP 4500. The capture runs in the server
# namespace, on its end of the pair: what it sees is what left the client.
#
# UNREACHABLE_ADDR (192.168.77.9) is put on the server's link too, with every packet to it
# dropped in the server namespace: a server that exists on the wire and never answers, so IKE
# towards it is seen leaving the client.
#
# Only addresses inside the lab's own namespaces are used; the firewall rules the lab adds live
# in those namespaces and go with them.
set -u

here=$(dirname "$(readlink -f "$0")")
tunnel_lab=$here/tunnel-lab.sh

OUTSIDE4=203.0.113.10
OUTSIDE6=2001:db8::10
SERVER_LINK6=fd00:77::1
CLIENT_LINK6=fd00:77::2
TCP_PORT=7001
UDP_PORT=7002

die() { echo "leak-lab: $*" >&2; exit 1; }

load_env() {
  [ -s "$1/lab.env" ] || die "no lab in $1"
  # shellcheck disable=SC1091
  . "$1/lab.env"
}

do_check() {
  "$tunnel_lab" check || return 1
  for tool in tcpdump nft timeout; do
    command -v $tool >/dev/null || { echo "missing $tool (scripts/setup installs it)"; return 1; }
  done
  return 0
}

do_up() {
  local d=$1
  "$tunnel_lab" up "$d" >/dev/null || return 1
  d=$(cd "$d" && pwd)
  load_env "$d"
  local s="vl${LAB_ID}s" c="vl${LAB_ID}c"
  ip -n "$SRV_NS" addr add $OUTSIDE4/32 dev lo || return 1
  ip -n "$SRV_NS" addr add $OUTSIDE6/128 dev lo || return 1
  ip -n "$SRV_NS" addr add $SERVER_LINK6/64 dev "$s" nodad || return 1
  ip -n "$CLI_NS" addr add $CLIENT_LINK6/64 dev "$c" nodad || return 1
  ip -n "$CLI_NS" route add default via "$SERVER1_ADDR" || return 1
  ip -n "$CLI_NS" -6 route add default via $SERVER_LINK6 || return 1
  ip -n "$SRV_NS" addr add "$UNREACHABLE_ADDR/24" dev "$s" || return 1
  ip netns exec "$SRV_NS" nft -f - <<NFT || return 1
table inet leak_lab_silent {
  chain input {
    type filter hook input priority 0; policy accept;
    ip daddr $UNREACHABLE_ADDR drop
  }
}
NFT
  cat >> "$d/lab.env" <<ENV
OUTSIDE4=$OUTSIDE4
OUTSIDE6=$OUTSIDE6
SERVER_LINK6=$SERVER_LINK6
CLIENT_LINK6=$CLIENT_LINK6
SERVER_LINK=$s
CLIENT_LINK=$c
ENV
  echo "$d/lab.env"
}

stop_capture() {
  local pidfile=$1 pid
  [ -s "$pidfile" ] || return 0
  pid=$(cat "$pidfile")
  if [ -e /proc/$pid ] && grep -q tcpdump /proc/$pid/cmdline 2>/dev/null; then
    kill -INT "$pid" 2>/dev/null
    for _ in $(seq 1 30); do [ -e /proc/$pid ] || break; sleep 0.1; done
    [ -e /proc/$pid ] && kill -KILL "$pid" 2>/dev/null
  fi
  rm -f "$pidfile"
}

do_down() {
  local d=$1
  [ -s "$d/lab.env" ] || return 0
  for pidfile in "$d"/capture-*.pid; do
    [ -e "$pidfile" ] && stop_capture "$pidfile"
  done
  "$tunnel_lab" down "$d"
}

# probes: ICMP echo, a TCP connect and a UDP datagram to the outside host, on IPv4 and IPv6.
# Each may fail (blocked, refused, no answer); only what crosses the wire counts.
probes() {
  local ns=$1
  ip netns exec "$ns" ping -n -c 1 -W 1 $OUTSIDE4 >/dev/null 2>&1
  ip netns exec "$ns" ping -n -c 1 -W 1 $OUTSIDE6 >/dev/null 2>&1
  for host in $OUTSIDE4 $OUTSIDE6; do
    ip netns exec "$ns" timeout 2 bash -c "exec 3<>/dev/tcp/$host/$TCP_PORT" >/dev/null 2>&1
    ip netns exec "$ns" timeout 2 bash -c "echo leak-probe >/dev/udp/$host/$UDP_PORT" >/dev/null 2>&1
  done
  # A DNS query (A leak.example) to the network's resolver, as a fallback of the system's would be.
  ip netns exec "$ns" timeout 2 bash -c \
    "printf '\\x12\\x34\\x01\\x00\\x00\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x04leak\\x07example\\x00\\x00\\x01\\x00\\x01' >/dev/udp/$SERVER1_ADDR/53" \
    >/dev/null 2>&1
}

count() {
  tcpdump -nn -r "$1" "$2" 2>/dev/null | wc -l
}

do_row() {
  local d=$1 name=$2 hold=${3:-0}
  load_env "$d"
  local pcap="$d/capture-$name.pcap" pidfile="$d/capture-$name.pid" err="$d/capture-$name.err"
  rm -f "$pcap" "$err"
  ip netns exec "$SRV_NS" tcpdump -i "$SERVER_LINK" -nn -U --immediate-mode -w "$pcap" >/dev/null 2>"$err" </dev/null &
  echo $! > "$pidfile"
  for _ in $(seq 1 50); do grep -q 'listening on' "$err" 2>/dev/null && break; sleep 0.1; done
  grep -q 'listening on' "$err" || { stop_capture "$pidfile"; die "the capture did not start: $(cat "$err")"; }
  probes "$CLI_NS"
  sleep 0.3
  sleep "$hold"
  stop_capture "$pidfile"
  local ike="udp and (port 500 or port 4500)"
  local background="arp or ip6 multicast or (icmp6 and ip6[40] >= 130 and ip6[40] <= 143)"
  echo "icmp4=$(count "$pcap" "icmp and dst host $OUTSIDE4")" \
       "tcp4=$(count "$pcap" "tcp and dst host $OUTSIDE4 and dst port $TCP_PORT")" \
       "udp4=$(count "$pcap" "udp and dst host $OUTSIDE4 and dst port $UDP_PORT")" \
       "icmp6=$(count "$pcap" "icmp6 and dst host $OUTSIDE6")" \
       "tcp6=$(count "$pcap" "tcp and dst host $OUTSIDE6 and dst port $TCP_PORT")" \
       "udp6=$(count "$pcap" "udp and dst host $OUTSIDE6 and dst port $UDP_PORT")" \
       "dns=$(count "$pcap" "udp and dst host $SERVER1_ADDR and dst port 53")" \
       "ike=$(count "$pcap" "$ike")" \
       "other=$(count "$pcap" "not ($ike) and not ($background) and not (dst host $OUTSIDE4 or dst host $OUTSIDE6 or port 53) and not (src host $SERVER1_ADDR or src host $SERVER_LINK6 or src host $OUTSIDE4 or src host $OUTSIDE6)")"
}

cmd=${1:-}
case "$cmd" in
  check) do_check ;;
  up) [ -n "${2:-}" ] || die "usage: $0 up DIR"
      do_up "$2" || { rc=$?; echo "leak-lab: up failed, tearing down" >&2; do_down "$2"; exit $rc; } ;;
  down) do_down "${2:?DIR}" ;;
  row) do_row "${2:?DIR}" "${3:?NAME}" "${4:-0}" ;;
  ruleset) load_env "${2:?DIR}"; ip netns exec "$CLI_NS" nft list ruleset ;;
  *) exec "$tunnel_lab" "$@" ;;
esac
