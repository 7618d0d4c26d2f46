#!/usr/bin/env bash
# The leak lab's rows with the kill switch's mechanism applied by hand (swanctl, nft and the IPv6
# drop shunt, as NftablesFirewall and ViciVpnFacility apply them), without the app: a check
# of the mechanism itself, and its row counts. Root only; the lab is torn down on every exit.
set -u
cd "$(dirname "$(readlink -f "$0")")/../.."
L=tests/e2e/leak-lab.sh
# shellcheck source=lab-common.sh
. tests/e2e/lab-common.sh
D=$(mktemp -d /tmp/veln-leak.XXXXXX)
trap "$L down $D; rm -rf $D" EXIT
$L up $D >/dev/null || exit 1
. $D/lab.env
mkdir -p $D/sw/x509ca && cp $CA_CERT $D/sw/x509ca/
conf() { # conf NAME ADDR
cat <<EOF
  $1 {
      version=2
      remote_addrs=$2
      vips=0.0.0.0,::
      keyingtries=1
      dpd_delay=2s
      local {
        auth=eap-mschapv2
        eap_id=$USER1
      }
      remote {
        auth=pubkey
        id=$2
      }
      children {
        $1 {
          remote_ts=0.0.0.0/0,::/0
          dpd_action=clear
        }
      }
  }
EOF
}
{ echo "connections {"; conf good $SERVER1_ADDR; conf silent $UNREACHABLE_ADDR
cat <<EOF
  v6block {
    children {
      v6block {
        mode=drop
        local_ts=::/0
        remote_ts=::/0
      }
    }
  }
}
secrets {
  eap-a {
    id=$USER1
    secret=$(swanctl_secret "$PASSWORD1")
  }
}
EOF
} > $D/sw/swanctl.conf
export STRONGSWAN_CONF=$CLIENT_CONF
swanctl --load-all --file $D/sw/swanctl.conf >/dev/null 2>&1 || { echo load failed; exit 1; }
PID=$(cat $D/client/charon.mypid)
block() {
  nsenter --net=/proc/$PID/ns/net nft -f - <<EOF
table inet veln_killswitch
delete table inet veln_killswitch
table inet veln_killswitch {
  chain output {
    type filter hook output priority filter; policy drop;
    oif lo accept
    oifname "ipsec*" accept
    rt ipsec exists accept
    ip daddr $1 udp dport { 500, 4500 } accept
    ip daddr $1 meta l4proto esp accept
    meta l4proto { tcp, udp } th dport 53 drop
    ip daddr { 224.0.0.0/24, 255.255.255.255, 192.168.77.0/24 } accept
    ip6 daddr { fe80::/10, ff02::/16, fd00:77::/64 } accept
  }
  chain forward {
    type filter hook forward priority filter; policy drop;
    oifname "ipsec*" accept
    rt ipsec exists accept
    meta l4proto { tcp, udp } th dport 53 drop
    ip daddr { 224.0.0.0/24, 255.255.255.255, 192.168.77.0/24 } accept
    ip6 daddr { fe80::/10, ff02::/16, fd00:77::/64 } accept
  }
}
EOF
}
lift() { nsenter --net=/proc/$PID/ns/net nft -f - <<EOF
table inet veln_killswitch
delete table inet veln_killswitch
EOF
}
row() { printf '%-34s %s\n' "$1" "$($L row $D "$1" ${2:-0})"; }
waitgone() { for _ in $(seq 1 60); do swanctl --list-sas 2>/dev/null | grep -q ESTABLISHED || return 0; sleep 0.5; done; }

row control
# Connect: block, IPv6 shunt, initiate
block $SERVER1_ADDR; swanctl --install --child v6block >/dev/null
swanctl --initiate --child good --ike good --timeout 20 >/dev/null 2>&1
row "connected (switch on)"
echo "machine's namespace has the table: $(nft list tables | grep -c veln_killswitch)"
# Server killed
$L kill-responder $D; waitgone; swanctl --uninstall --child v6block >/dev/null
row "server killed (switch on)"
$L start-responder $D
# Deliberate disconnect
lift
row "after disconnect"
# Connecting to a silent server
block $UNREACHABLE_ADDR; swanctl --install --child v6block >/dev/null
(swanctl --initiate --child silent --ike silent --timeout 20 >/dev/null 2>&1 &)
sleep 0.2
row "connecting to a silent server" 1.5
sleep 4; swanctl --uninstall --child v6block >/dev/null
row "silent server given up (switch on)"
lift
# Kill switch off: shunt only
swanctl --install --child v6block >/dev/null
swanctl --initiate --child good --ike good --timeout 20 >/dev/null 2>&1
row "connected (switch off)"
$L kill-responder $D; waitgone; swanctl --uninstall --child v6block >/dev/null
row "server killed (switch off)"
