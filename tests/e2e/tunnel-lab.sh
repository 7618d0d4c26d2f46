#!/usr/bin/env bash
# A throwaway strongSwan lab: two network namespaces joined by a veth pair, a responder charon
# (EAP-MSCHAPv2, address pool, DNS attribute) in one and a client charon in the other, each in
# its own mount namespace with its own /run (charon hard-codes /var/run/charon.pid).
#
#   tunnel-lab.sh check                  prints why the lab cannot run here (exit 1), or nothing
#   tunnel-lab.sh up DIR                 builds everything under DIR; writes DIR/lab.env
#   tunnel-lab.sh down DIR               stops both charons by PID and deletes the namespaces
#   tunnel-lab.sh alive DIR              exit 0 when DIR's lab runs: both namespaces exist and both
#                                        charons live; else prints what is missing (exit 1)
#   tunnel-lab.sh kill-responder DIR     SIGKILL the responder (the client must notice by DPD)
#   tunnel-lab.sh start-responder DIR    start the responder again (if it is not running)
#   tunnel-lab.sh ping DIR               one ping from the client namespace to the inside address
#   tunnel-lab.sh kill-client DIR        SIGKILL the client charon (its VICI socket goes away)
#   tunnel-lab.sh start-client DIR       start the client charon again (if it is not running)
#   tunnel-lab.sh link-down|link-up DIR  take the client's end of the veth pair down or up again
#   tunnel-lab.sh has-route DIR          exit 0 when the client has a route to the first server
#   tunnel-lab.sh move-address DIR       give the client a new address on its link and drop the old
#   tunnel-lab.sh restore-address DIR    give the client its first address back
#
# DIR/servers.json holds the two servers as catalogue records (the development backend serves
# such a file), with the lab's user names and passwords.
#
# Only addresses inside the lab's own namespaces are used. Kernels without ESP (CI VMs) are
# served by charon's kernel-libipsec (userspace ESP over a TUN device).
set -u

PLUGINS="random nonce openssl pem pkcs1 pkcs8 x509 revocation constraints pubkey sha1 sha2 hmac kdf gmp aes kernel-libipsec kernel-netlink socket-default vici eap-identity eap-mschapv2 attr resolve"
SWANCTL_PLUGINS="random nonce openssl pem pkcs1 pkcs8 x509 revocation constraints pubkey sha1 sha2 hmac gmp aes"
CHARON=/usr/lib/ipsec/charon

SERVER1_ADDR=192.168.77.1
SERVER2_ADDR=192.168.77.3
CLIENT_ADDR=192.168.77.2
MOVED_CLIENT_ADDR=192.168.77.4
UNREACHABLE_ADDR=192.168.77.9
INSIDE_ADDR=10.77.0.1
DNS_ADDR=10.77.0.53

# shellcheck disable=SC2034 # lab-common.sh's die reads it
LAB_NAME=tunnel-lab
# shellcheck source=lab-common.sh
. "$(dirname "$(readlink -f "$0")")/lab-common.sh"

do_check() {
  need_root "network namespaces, veth, TUN" || return 1
  need_tools ip unshare swanctl pki setsid || return 1
  [ -x $CHARON ] || { echo "missing $CHARON (strongswan-charon)"; return 1; }
  need_tun_and_netns || return 1
  unshare --mount --propagation private true 2>/dev/null || { echo "cannot create mount namespaces here"; return 1; }
  return 0
}

# write_strongswan_conf DIR ROLE: retransmits shortened so failures show within seconds
# (1 s, x1.4, 2 retries = 4.4 s; charon's default sequence takes 165 s).
write_strongswan_conf() {
  local d=$1
  cat > "$d/strongswan.conf" <<CONF
charon {
    load_modular = no
    load = $PLUGINS
    port = 500
    port_nat_t = 4500
    routing_table = 220
    routing_table_prio = 220
    install_virtual_ip = yes
    retransmit_timeout = 1.0
    retransmit_base = 1.4
    retransmit_tries = 2
    filelog {
        lab {
            path = $d/charon.log
            time_format = %T
            ike_name = yes
            append = yes
            flush_line = yes
            default = 1
            ike = 2
            cfg = 2
        }
    }
    syslog {
        daemon {
            default = -1
        }
    }
    plugins {
        vici {
            socket = unix://$d/charon.vici
        }
        resolve {
            file = $d/resolv.conf
        }
        kernel-libipsec {
            allow_peer_ts = no
        }
    }
}
swanctl {
    load = $SWANCTL_PLUGINS
    socket = unix://$d/charon.vici
}
CONF
}

write_responder_swanctl() {
  local d=$1
  local conn
  cat > "$d/swanctl/swanctl.conf" <<CONF
connections {
$(for n in 1 2; do
  addr_var=SERVER${n}_ADDR
  # Server 2 rekeys its SAs every few seconds, so tests see rekeys of both kinds. Lifetimes
  # stay well above the rekey times: with a life barely above it (charon's default 110 %),
  # a CHILD_SA hard-expires and is recreated (down + up events) instead of being rekeyed.
  ike_rekey=""; child_rekey=""
  if [ $n = 2 ]; then
    ike_rekey="rekey_time = 9s
        over_time = 60s
        rand_time = 0s"
    child_rekey="rekey_time = 5s
                life_time = 60s
                rand_time = 0s"
  fi
  cat <<CONN
    server$n {
        version = 2
        local_addrs = ${!addr_var}
        pools = lab-pool
        send_certreq = no
        $ike_rekey
        local {
            auth = pubkey
            certs = server$n.crt
            id = ${!addr_var}
        }
        remote {
            auth = eap-mschapv2
            eap_id = %any
        }
        children {
            tunnel {
                local_ts = 0.0.0.0/0,::/0
                dpd_action = clear
                $child_rekey
            }
        }
    }
CONN
done)
}
pools {
    lab-pool {
        addrs = 10.78.0.10-10.78.0.50
        dns = $DNS_ADDR
    }
}
secrets {
    eap-user1 {
        id = $USER1
        secret = $(swanctl_secret "$PASSWORD1")
    }
    eap-user2 {
        id = $USER2
        secret = $(swanctl_secret "$PASSWORD2")
    }
}
CONF
}

make_dirs() {
  mkdir -p "$1/run"
  for s in x509 x509ca private; do mkdir -p "$1/swanctl/$s"; done
}

make_pki() {
  local p=$1/pki
  mkdir -p "$p"
  make_ca "$p" ca "C=XX, O=Veln Lab, CN=Veln Lab CA $LAB_ID" || return 1
  # A CA that signed nothing here: trusting only it must make the client reject the servers.
  make_ca "$p" other-ca "C=XX, O=Veln Lab, CN=Other CA $LAB_ID" || return 1
  for n in 1 2; do
    local addr_var=SERVER${n}_ADDR
    issue_server_cert "$p" "server$n" "${!addr_var}" "Veln Lab" || return 1
  done
}

# start_charon NETNS DIR: charon in a private mount namespace with DIR/run over /run.
start_charon() {
  local ns=$1 d=$2
  rm -f "$d/charon.vici" "$d/run/charon.pid"
  setsid ip netns exec "$ns" unshare --mount --propagation private \
    sh -c "mount --bind '$d/run' /run && exec env STRONGSWAN_CONF='$d/strongswan.conf' $CHARON" \
    >"$d/charon.stdout" 2>&1 </dev/null &
  echo $! > "$d/charon.mypid"
  wait_for 5 test -S "$d/charon.vici" && return 0
  echo "charon in $ns did not come up:" >&2; tail -5 "$d/charon.log" >&2
  return 1
}

# charon_alive DIR: the charon that DIR/charon.mypid names still runs (not a reused PID).
charon_alive() {
  local pid
  [ -s "$1/charon.mypid" ] || return 1
  pid=$(cat "$1/charon.mypid")
  [ -e "/proc/$pid" ] && grep -q charon "/proc/$pid/cmdline" 2>/dev/null
}

do_alive() {
  local d=$1 ns side
  [ -s "$d/lab.env" ] || { echo "no lab in $d"; return 1; }
  # shellcheck disable=SC1091
  . "$d/lab.env"
  for ns in "$SRV_NS" "$CLI_NS"; do
    ip netns list 2>/dev/null | grep -qw "$ns" || { echo "namespace $ns is gone"; return 1; }
  done
  for side in server client; do
    charon_alive "$d/$side" || { echo "the $side charon is not running"; return 1; }
  done
  [ -S "$d/client/charon.vici" ] || { echo "the client charon's VICI socket is gone"; return 1; }
  return 0
}

stop_charon() {
  local d=$1 sig=${2:-TERM}
  [ -s "$d/charon.mypid" ] || return 0
  stop_pid "$(cat "$d/charon.mypid")" charon "$sig"
  rm -f "$d/charon.mypid"
}

load_env() {
  [ -s "$1/lab.env" ] || die "no lab in $1"
  # shellcheck disable=SC1091
  . "$1/lab.env"
}

start_responder() {
  local d=$1
  start_charon "$SRV_NS" "$d/server" || return 1
  STRONGSWAN_CONF=$d/server/strongswan.conf swanctl --load-all --file "$d/server/swanctl/swanctl.conf" \
    > "$d/server/load.log" 2>&1 || { cat "$d/server/load.log" >&2; return 1; }
}

do_up() {
  local d=$1
  mkdir -p "$d"
  d=$(cd "$d" && pwd)
  LAB_ID=$(new_lab_id)
  SRV_NS=vln-s-$LAB_ID
  CLI_NS=vln-c-$LAB_ID
  USER1=alice-$LAB_ID
  USER2=bob-$LAB_ID
  PASSWORD1=$(new_password)
  PASSWORD2=$(new_password)
  cat > "$d/lab.env" <<ENV
LAB_ID=$LAB_ID
LAB_DIR=$d
SRV_NS=$SRV_NS
CLI_NS=$CLI_NS
SERVER1_ADDR=$SERVER1_ADDR
SERVER2_ADDR=$SERVER2_ADDR
UNREACHABLE_ADDR=$UNREACHABLE_ADDR
INSIDE_ADDR=$INSIDE_ADDR
DNS_ADDR=$DNS_ADDR
USER1=$USER1
PASSWORD1=$PASSWORD1
USER2=$USER2
PASSWORD2=$PASSWORD2
CLIENT_VICI=$d/client/charon.vici
CLIENT_CONF=$d/client/strongswan.conf
CLIENT_RESOLV=$d/client/resolv.conf
CA_CERT=$d/pki/ca.crt
OTHER_CA_CERT=$d/pki/other-ca.crt
ENV
  chmod 600 "$d/lab.env"
  cat > "$d/servers.json" <<JSON
[{"id": 9001, "name": "Lab One", "flag": "{origin}/flags/de.svg", "country": "Germany", "server_address": "$SERVER1_ADDR",
  "username": "$USER1", "password": "$PASSWORD1", "status": 1, "ipAddress": "$SERVER1_ADDR"},
 {"id": 9002, "name": "Lab Two", "flag": "{origin}/flags/nl.svg", "country": "Netherlands", "server_address": "$SERVER2_ADDR",
  "username": "$USER2", "password": "$PASSWORD2", "status": 1, "ipAddress": "$SERVER2_ADDR"}]
JSON
  chmod 600 "$d/servers.json"
  make_pki "$d" || die "pki failed"
  for side in server client; do make_dirs "$d/$side"; write_strongswan_conf "$d/$side"; done
  cp "$d/pki/ca.crt" "$d/server/swanctl/x509ca/"
  for n in 1 2; do
    cp "$d/pki/server$n.crt" "$d/server/swanctl/x509/"
    install -m 600 "$d/pki/server$n.key" "$d/server/swanctl/private/"
  done
  write_responder_swanctl "$d/server"

  ip netns add "$SRV_NS" && ip netns add "$CLI_NS" || return 1
  ip link add "vl${LAB_ID}s" type veth peer name "vl${LAB_ID}c" || return 1
  ip link set "vl${LAB_ID}s" netns "$SRV_NS" && ip link set "vl${LAB_ID}c" netns "$CLI_NS" || return 1
  ip -n "$SRV_NS" addr add $SERVER1_ADDR/24 dev "vl${LAB_ID}s"
  ip -n "$SRV_NS" addr add $SERVER2_ADDR/24 dev "vl${LAB_ID}s"
  ip -n "$SRV_NS" link set "vl${LAB_ID}s" up
  ip -n "$SRV_NS" link set lo up
  ip -n "$SRV_NS" addr add $INSIDE_ADDR/32 dev lo
  ip -n "$CLI_NS" addr add $CLIENT_ADDR/24 dev "vl${LAB_ID}c"
  ip -n "$CLI_NS" link set "vl${LAB_ID}c" up
  ip -n "$CLI_NS" link set lo up

  start_responder "$d" || return 1
  start_charon "$CLI_NS" "$d/client" || return 1
  echo "$d/lab.env"
}

do_down() {
  local d=$1
  [ -s "$d/lab.env" ] || return 0
  load_env "$d"
  stop_charon "$d/client"
  stop_charon "$d/server"
  ip netns del "$CLI_NS" 2>/dev/null
  ip netns del "$SRV_NS" 2>/dev/null
  return 0
}

cmd=${1:-}
case "$cmd" in
  check) do_check ;;
  up) [ -n "${2:-}" ] || die "usage: $0 up DIR"
      do_up "$2" || { rc=$?; echo "tunnel-lab: up failed, tearing down" >&2; do_down "$2"; exit $rc; } ;;
  down) do_down "${2:?DIR}" ;;
  alive) do_alive "${2:?DIR}" ;;
  kill-responder) load_env "${2:?DIR}"; stop_charon "$LAB_DIR/server" KILL ;;
  start-responder) load_env "${2:?DIR}"; [ -s "$LAB_DIR/server/charon.mypid" ] || start_responder "$LAB_DIR" ;;
  ping) load_env "${2:?DIR}"; ip netns exec "$CLI_NS" ping -c 2 -i 0.2 -W 1 "$INSIDE_ADDR" ;;
  kill-client) load_env "${2:?DIR}"; stop_charon "$LAB_DIR/client" KILL ;;
  start-client) load_env "${2:?DIR}"; [ -s "$LAB_DIR/client/charon.mypid" ] || start_charon "$CLI_NS" "$LAB_DIR/client" ;;
  link-down) load_env "${2:?DIR}"; ip -n "$CLI_NS" link set "vl${LAB_ID}c" down ;;
  link-up) load_env "${2:?DIR}"; ip -n "$CLI_NS" link set "vl${LAB_ID}c" up ;;
  has-route) load_env "${2:?DIR}"; ip -n "$CLI_NS" route get $SERVER1_ADDR >/dev/null 2>&1 ;;
  move-address) load_env "${2:?DIR}"
    # The old one first (as a new lease replaces it): deleting a primary address takes the
    # secondary addresses of its subnet with it.
    ip -n "$CLI_NS" addr del $CLIENT_ADDR/24 dev "vl${LAB_ID}c" && ip -n "$CLI_NS" addr add $MOVED_CLIENT_ADDR/24 dev "vl${LAB_ID}c" ;;
  restore-address) load_env "${2:?DIR}"
    ip -n "$CLI_NS" addr del $MOVED_CLIENT_ADDR/24 dev "vl${LAB_ID}c" 2>/dev/null
    ip -n "$CLI_NS" addr replace $CLIENT_ADDR/24 dev "vl${LAB_ID}c" ;;
  *) die "usage: $0 check|up|down|alive|kill-responder|start-responder|ping|kill-client|start-client|link-down|link-up|has-route|move-address|restore-address [DIR]" ;;
esac
