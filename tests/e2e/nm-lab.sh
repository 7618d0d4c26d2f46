#!/usr/bin/env bash
# A throwaway NetworkManager lab: a real NetworkManager (with strongSwan's charon-nm) in a client
# network namespace, a strongSwan responder (IKEv2, EAP-MSCHAPv2, address pool) in a server
# namespace, a private system D-Bus and polkitd, and a command run as an unprivileged user
# (nobody) in the client namespace, which a polkit rule lets control NetworkManager.
#
#   nm-lab.sh check                 prints why the lab cannot run here (exit 1), or nothing
#   nm-lab.sh run DIR CMD [ARG...]  builds the lab under DIR, runs CMD as nobody in the client
#                                   namespace (environment: VELN_NM_LAB=DIR), stops every process
#                                   it started by its PID, and exits with CMD's status
#
# Everything happens in a private mount namespace: overlays on /etc, /usr and /var and a tmpfs
# on /run, so the machine's own files, D-Bus and NetworkManager are never touched. The rule
# grants nobody only while DIR/switch/deny does not exist: the command can take the permission
# away (and give it back) to see polkit's refusal.
#
# NetworkManager is never started in the machine's own network namespace: it would take over
# the machine's links. Kernels without ESP are served by kernel-libipsec (userspace ESP on TUN).
#
# With VELN_NM_LAB_MODE=leak the lab is one for watching leaks: the responder offers everything
# (0.0.0.0/0 and ::/0) and pushes its own resolver; behind the server's side of the link are an
# outside host (203.0.113.10, 2001:db8::10), the network's own resolver (198.51.100.53, as an
# ISP's would be, off the local network) and the tunnel's (10.79.0.53), both logging the names
# they are asked; the uplink has IPv6 and NetworkManager writes /etc/resolv.conf (in the overlay).
# A capture on the server's end of the link (wire.pcap, readable by the command) records what
# left the client in clear.
#
# In either mode the command asks root for what it may not do itself by creating
# DIR/switch/NAME.request (SWITCH_DIR in lab.env); DIR/switch/NAME.done answers: kill-responder
# (SIGKILL, a server that vanishes without a word), start-responder (the responder again, with
# none of its SAs), ipv6-off, logind (python3-dbusmock's logind template on the lab's system bus,
# as root, as logind runs), sleep and wake (its PrepareForSleep true and false, which
# NetworkManager and the command both hear), move-address and restore-address (the uplink's
# address replaced in place through NetworkManager, as a new lease would, and put back).
set -u

GATEWAY_ADDR=192.168.78.1
SERVER_ADDR=$GATEWAY_ADDR
CLIENT_ADDR=192.168.78.2
MOVED_ADDR=192.168.78.3
INSIDE_ADDR=10.79.0.1
POOL_PREFIX=10.80.0.
POOL6_PREFIX=fd00:80::
NM=/usr/sbin/NetworkManager
CHARON=/usr/lib/ipsec/charon
CHARON_NM=/usr/lib/ipsec/charon-nm
POLKITD=/usr/lib/polkit-1/polkitd
RUN_AS=nobody
LEAK=0; [ "${VELN_NM_LAB_MODE:-}" = leak ] && LEAK=1
# A leak lab's server is off the local network, behind the gateway, as a real one is: IKE to it
# must pass a block that keeps only the local network.
[ $LEAK = 1 ] && SERVER_ADDR=198.51.100.1
OUTSIDE4=203.0.113.10
OUTSIDE6=2001:db8::10
NETWORK_DNS=198.51.100.53
TUNNEL_DNS=10.79.0.53
SERVER_LINK6=fd00:78::1
CLIENT_LINK6=fd00:78::2
SILENT_ADDR=198.51.100.9
SERVER_NAME=vpn.nm-lab.example
NM_PLUGINS="random nonce openssl pem pkcs1 pkcs8 x509 revocation constraints pubkey sha1 sha2 hmac kdf gmp aes kernel-libipsec kernel-netlink socket-default eap-identity eap-mschapv2"

# The settings the package installs come from the source tree.
SOURCE_DIR=$(cd "$(dirname "$(readlink -f "$0")")/../.." && pwd)
# shellcheck disable=SC2034 # lab-common.sh's die reads it
LAB_NAME=nm-lab
# shellcheck source=lab-common.sh
. "$(dirname "$(readlink -f "$0")")/lab-common.sh"

do_check() {
  need_root "namespaces, overlays, veth, TUN" || return 1
  local tools="ip unshare setpriv pki swanctl dbus-daemon nmcli mount"
  [ $LEAK = 1 ] && tools="$tools tcpdump nft python3"
  # shellcheck disable=SC2086 # one word per tool
  need_tools $tools || return 1
  for program in $NM $CHARON $CHARON_NM $POLKITD; do
    [ -x $program ] || { echo "missing $program (scripts/setup installs it)"; return 1; }
  done
  id -u $RUN_AS >/dev/null 2>&1 || { echo "no user $RUN_AS"; return 1; }
  need_tun_and_netns || return 1
  local scratch
  scratch=$(mktemp -d) || return 1
  mkdir -p "$scratch/l" "$scratch/u" "$scratch/w" "$scratch/m"
  if ! unshare --mount --propagation private \
      mount -t overlay overlay -o "lowerdir=$scratch/l,upperdir=$scratch/u,workdir=$scratch/w" "$scratch/m" 2>/dev/null; then
    rm -rf "$scratch"; echo "cannot mount overlays in a mount namespace here"; return 1
  fi
  rm -rf "$scratch"
  return 0
}

# --- everything below runs inside the private mount namespace -----------------------------------

PIDS=()
started() { PIDS+=("$1"); echo "$1 $2" >> "$LAB/pids"; }

teardown() {
  trap - EXIT
  # charon-nm is started by NetworkManager but outlives it and is not its child: its PID is the
  # one that owns its D-Bus name (asked while the bus is up), else the one NetworkManager logged.
  local charon_nm=""
  charon_nm=$(dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.NetworkManager.strongswan 2>/dev/null \
    | awk '/uint32/ {print $2}')
  [ -n "$charon_nm" ] || charon_nm=$(grep -o 'VPN service .*PID [0-9]*' "$LAB/nm.log" 2>/dev/null | grep -o '[0-9]*$' | tail -1)
  [ -n "${CONTROL_PID:-}" ] && stop_pid "$CONTROL_PID" nm-lab.sh
  [ -n "${CAPTURE_PID:-}" ] && stop_pid "$CAPTURE_PID" tcpdump
  [ -n "${RESOLVER_PID:-}" ] && stop_pid "$RESOLVER_PID" lab-resolver
  [ -n "${NM_PID:-}" ] && stop_pid "$NM_PID" NetworkManager
  [ -n "$charon_nm" ] && stop_pid "$charon_nm" charon-nm
  [ -n "${CHARON_PID:-}" ] && stop_pid "$CHARON_PID" charon
  # a responder the command had started again (by the control loop, a subshell)
  [ -s "$LAB/server/charon.pid" ] && stop_pid "$(cat "$LAB/server/charon.pid")" charon
  [ -s "$LAB/logind.pid" ] && stop_pid "$(cat "$LAB/logind.pid")" dbusmock
  [ -n "${POLKIT_PID:-}" ] && stop_pid "$POLKIT_PID" polkitd
  [ -n "${DBUS_PID:-}" ] && stop_pid "$DBUS_PID" dbus-daemon
  ip netns del "$CLI_NS" 2>/dev/null
  ip netns del "$SRV_NS" 2>/dev/null
}

overlay_system() {
  mkdir -p "$LAB/ov" && mount -t tmpfs tmpfs "$LAB/ov" || return 1
  for d in etc usr var; do
    mkdir -p "$LAB/ov/$d-up" "$LAB/ov/$d-wk"
    mount -t overlay overlay -o "lowerdir=/$d,upperdir=$LAB/ov/$d-up,workdir=$LAB/ov/$d-wk" "/$d" || return 1
  done
  mount -t tmpfs tmpfs /run || return 1
  mkdir -p /run/dbus /run/NetworkManager /var/lib/NetworkManager
}

write_configs() {
  rm -rf /etc/NetworkManager/system-connections/* /etc/NetworkManager/conf.d/* /var/lib/NetworkManager/*
  mkdir -p /etc/NetworkManager/system-connections /etc/NetworkManager/conf.d
  local dns=none rc=unmanaged
  if [ $LEAK = 1 ]; then
    # NetworkManager's own resolv.conf (in the overlay): what the system resolver really asks
    dns=default; rc=file
    rm -f /etc/resolv.conf
    # the server by name, as a catalogue may give it
    echo "$SERVER_ADDR $SERVER_NAME" >> /etc/hosts
  fi
  cat > /etc/NetworkManager/NetworkManager.conf <<C
[main]
plugins=keyfile
dhcp=internal
dns=$dns
rc-manager=$rc
auth-polkit=true
[keyfile]
unmanaged-devices=*,except:interface-name:veth-c,except:interface-name:veln*
[connectivity]
enabled=false
[logging]
level=INFO
domains=VPN:DEBUG,CORE:INFO,DEVICE:INFO
C
  cat > /etc/NetworkManager/system-connections/uplink.nmconnection <<C
[connection]
id=uplink
type=ethernet
interface-name=veth-c
autoconnect=true
[ipv4]
method=manual
address1=$CLIENT_ADDR/24,$GATEWAY_ADDR
C
  if [ $LEAK = 1 ]; then
    cat >> /etc/NetworkManager/system-connections/uplink.nmconnection <<C
dns=$NETWORK_DNS;
[ipv6]
method=manual
address1=$CLIENT_LINK6/64,$SERVER_LINK6
C
  else
    printf '[ipv6]\nmethod=disabled\n' >> /etc/NetworkManager/system-connections/uplink.nmconnection
  fi
  chmod 600 /etc/NetworkManager/system-connections/uplink.nmconnection
  # NetworkManager finds VPN plug-ins by their .name file; network-manager-strongswan ships it
  # together with a GTK editor, so the lab writes it (into the overlay) when it is absent.
  if ! grep -qs 'service=org.freedesktop.NetworkManager.strongswan' /usr/lib/NetworkManager/VPN/*.name; then
    mkdir -p /usr/lib/NetworkManager/VPN
    printf '[VPN Connection]\nname=strongswan\nservice=org.freedesktop.NetworkManager.strongswan\nprogram=%s\n' \
      "$CHARON_NM" > /usr/lib/NetworkManager/VPN/nm-strongswan-service.name
  fi
  # charon-nm's retransmits as the package installs them (strongswan.conf includes strongswan.d).
  grep -q '^include strongswan.d/\*.conf' /etc/strongswan.conf || echo 'include strongswan.d/*.conf' >> /etc/strongswan.conf
  mkdir -p /etc/strongswan.d
  cp "$SOURCE_DIR/dist/linux/charon-nm-veln-vpn.conf" /etc/strongswan.d/
  # charon-nm ignores load_modular: name its plug-ins (kernel-libipsec for kernels without ESP).
  cat >> /etc/strongswan.conf <<C
charon-nm {
  load = $NM_PLUGINS
  filelog {
    nmlab {
      path = $LAB/charon-nm.log
      time_format = %T
      flush_line = yes
      default = 1
      ike = 2
      cfg = 2
    }
  }
}
C
  # logind's stand-in is owned by root, as logind is (systemd's own bus policy says the same where
  # it is installed); everyone may call it, as the mock's interface has no policy of its own.
  mkdir -p /etc/dbus-1/system.d
  cat > /etc/dbus-1/system.d/veln-nm-lab-logind.conf <<C
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
  "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <policy user="root">
    <allow own="org.freedesktop.login1"/>
    <allow send_destination="org.freedesktop.login1"/>
  </policy>
</busconfig>
C
  mkdir -p /etc/polkit-1/rules.d
  cat > /etc/polkit-1/rules.d/50-veln-nm-lab.rules <<C
// Without a login session (no logind here) only the "any" defaults apply; grant the lab's
// user NetworkManager's actions while $LAB/switch/deny does not exist. When it exists the rule
// says nothing, as if it were absent.
polkit.addRule(function(action, subject) {
  if (action.id.indexOf("org.freedesktop.NetworkManager.") == 0 && subject.user == "$RUN_AS") {
    try {
      polkit.spawn(["/usr/bin/test", "!", "-e", "$LAB/switch/deny"]);
      return polkit.Result.YES;
    } catch (error) {
      return undefined;
    }
  }
});
C
}

make_pki() {
  local p=$LAB/pki
  mkdir -p "$p"
  make_ca "$p" ca "C=XX, O=Veln NM Lab, CN=Veln NM Lab CA $LAB_ID" || return 1
  issue_server_cert "$p" server "$SERVER_ADDR" "Veln NM Lab" "$SERVER_NAME" || return 1
  chmod 644 "$p/ca.crt"
}

start_responder() {
  local d=$LAB/server
  mkdir -p "$d/swanctl/x509" "$d/swanctl/x509ca" "$d/swanctl/private"
  local local_ts=$INSIDE_ADDR/32 pool_dns=""
  [ $LEAK = 1 ] && { local_ts="0.0.0.0/0,::/0"; pool_dns="dns = $TUNNEL_DNS"; }
  cp "$LAB/pki/server.crt" "$d/swanctl/x509/"
  install -m 600 "$LAB/pki/server.key" "$d/swanctl/private/"
  cat > "$d/strongswan.conf" <<C
charon {
  load_modular = no
  load = random nonce openssl pem pkcs1 pkcs8 x509 revocation constraints pubkey sha1 sha2 hmac kdf gmp aes kernel-libipsec kernel-netlink socket-default vici eap-identity eap-mschapv2 attr
  install_virtual_ip = no
  filelog {
    srv {
      path = $d/charon.log
      time_format = %T
      flush_line = yes
      default = 1
      ike = 2
    }
  }
  plugins {
    vici { socket = unix://$d/charon.vici }
  }
}
swanctl {
  load = random nonce openssl pem pkcs1 pkcs8 x509 revocation constraints pubkey sha1 sha2 hmac gmp aes
  socket = unix://$d/charon.vici
}
C
  cat > "$d/swanctl/swanctl.conf" <<C
connections {
  rw {
    version = 2
    local_addrs = $SERVER_ADDR
    pools = lab-pool
    send_certreq = no
    local { auth = pubkey
            certs = server.crt
            id = $SERVER_ADDR }
    remote { auth = eap-mschapv2
             eap_id = %any }
    children { net { local_ts = $local_ts } }
  }
  # the same server as the client knows it by name (the identity it asks for), assigning IPv6 too
  rw-name {
    version = 2
    local_addrs = $SERVER_ADDR
    pools = lab-pool, lab-pool6
    send_certreq = no
    local { auth = pubkey
            certs = server.crt
            id = $SERVER_NAME }
    remote { auth = eap-mschapv2
             eap_id = %any }
    children { net { local_ts = $local_ts } }
  }
}
pools { lab-pool { addrs = ${POOL_PREFIX}10-${POOL_PREFIX}50
                   $pool_dns }
        lab-pool6 { addrs = ${POOL6_PREFIX}10-${POOL6_PREFIX}50 } }
secrets {
  eap-user { id = $VPN_USER
             secret = $(swanctl_secret "$VPN_PASSWORD") }
}
C
  ip netns exec "$SRV_NS" env STRONGSWAN_CONF="$d/strongswan.conf" $CHARON > "$d/charon.stdout" 2>&1 < /dev/null &
  CHARON_PID=$!; started $CHARON_PID charon
  wait_for 10 test -S "$d/charon.vici" || { echo "responder did not come up" >&2; return 1; }
  STRONGSWAN_CONF=$d/strongswan.conf swanctl --load-all --file "$d/swanctl/swanctl.conf" > "$d/load.log" 2>&1 \
    || { cat "$d/load.log" >&2; return 1; }
  # The command (as nobody) reads the responder's SAs to see packets pass: open its socket.
  chmod 666 "$d/charon.vici"
}

# The outside world of a leak lab, the resolvers, the silent server and the capture.
leak_world() {
  local s=$SRV_NS
  ip -n $s addr add $OUTSIDE4/32 dev lo && ip -n $s addr add $OUTSIDE6/128 dev lo || return 1
  ip -n $s addr add $NETWORK_DNS/32 dev lo && ip -n $s addr add $TUNNEL_DNS/32 dev lo || return 1
  ip -n $s addr add $SERVER_LINK6/64 dev veth-s nodad || return 1
  ip -n $s addr add $SILENT_ADDR/32 dev lo || return 1
  ip netns exec $s nft -f - <<NFT || return 1
table inet nm_lab_silent {
  chain input {
    type filter hook input priority 0; policy accept;
    ip daddr $SILENT_ADDR drop
  }
}
NFT
  : > "$LAB/resolver.log"; chmod 644 "$LAB/resolver.log"
  ip netns exec $s python3 "$(dirname "$(readlink -f "$0")")/lab-resolver.py" "$LAB/resolver.log" $NETWORK_DNS $TUNNEL_DNS \
    > "$LAB/resolver.stdout" 2>&1 < /dev/null &
  RESOLVER_PID=$!; started $RESOLVER_PID lab-resolver
  (umask 022; ip netns exec $s tcpdump -i veth-s -nn -U --immediate-mode -Z root -w "$LAB/wire.pcap" \
    > /dev/null 2> "$LAB/capture.err" < /dev/null) &
  CAPTURE_PID=$!
  wait_for 10 grep -q 'listening on' "$LAB/capture.err" || { cat "$LAB/capture.err" >&2; return 1; }
  CAPTURE_PID=$(pgrep -P $CAPTURE_PID -f tcpdump || echo $CAPTURE_PID); started $CAPTURE_PID tcpdump
  chmod 644 "$LAB/wire.pcap"
}

# Requests of the unprivileged command (see the top of this file).
control_loop() {
  while sleep 0.1; do
    for request in "$LAB"/switch/*.request; do
      [ -e "$request" ] || continue
      local name
      name=$(basename "$request" .request)
      rm -f "$request"
      case $name in
        # Gone before the answer, and its pid file with it: a responder started while the killed
        # one is still exiting (a loaded machine) would take it for running and not start.
        kill-responder) [ -n "${CHARON_PID:-}" ] && stop_pid "$CHARON_PID" charon KILL ;;
        start-responder) rm -f "$LAB/server/charon.vici" /var/run/charon.pid
                         start_responder >> "$LAB/server/restart.log" 2>&1 && echo "$CHARON_PID" > "$LAB/server/charon.pid" ;;
        logind) start_logind >> "$LAB/logind.log" 2>&1 || continue ;;
        sleep|wake) local sleeping=True; [ "$name" = wake ] && sleeping=False
                    /usr/bin/python3 -c "import dbus
dbus.SystemBus().get_object('org.freedesktop.login1', '/org/freedesktop/login1').EmitSignal(
    'org.freedesktop.login1.Manager', 'PrepareForSleep', 'b', [dbus.Boolean($sleeping)],
    dbus_interface='org.freedesktop.DBus.Mock')" >> "$LAB/logind.log" 2>&1 || continue ;;
        move-address|restore-address) local address=$CLIENT_ADDR; [ "$name" = move-address ] && address=$MOVED_ADDR
                    { nmcli connection modify uplink ipv4.addresses "$address/24" \
                        && nmcli device reapply veth-c; } >> "$LAB/address.log" 2>&1 || continue ;;
        ipv6-off) ip netns exec "$CLI_NS" sysctl -q -w net.ipv6.conf.all.disable_ipv6=1 \
                    net.ipv6.conf.default.disable_ipv6=1 net.ipv6.conf.veth-c.disable_ipv6=1 ;;
        *) continue ;;
      esac
      touch "$LAB/switch/$name.done"
    done
  done
}

# logind's stand-in, once: NetworkManager follows its PrepareForSleep as it follows logind's.
start_logind() {
  [ -s "$LAB/logind.pid" ] && return 0
  /usr/bin/python3 -m dbusmock --system --template logind < /dev/null &
  echo $! > "$LAB/logind.pid"
  wait_for 15 dbus-send --system --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 \
    org.freedesktop.DBus.Peer.Ping
}

nm_state() {
  ip netns exec "$CLI_NS" nmcli -t -f STATE general 2>/dev/null | grep -q '^connected'
}

do_inner() {
  LAB=$1; shift
  LAB_ID=$(new_lab_id)
  SRV_NS=vln-nms-$LAB_ID
  CLI_NS=vln-nmc-$LAB_ID
  VPN_USER=carol-$LAB_ID
  VPN_PASSWORD=$(new_password)
  : > "$LAB/pids"
  trap teardown EXIT
  trap 'exit 130' INT TERM
  local root_ns
  root_ns=$(readlink /proc/self/ns/net)

  overlay_system || die "could not overlay the system folders"
  write_configs
  make_pki || die "pki failed"
  mkdir -p "$LAB/switch" && chown $RUN_AS "$LAB/switch"

  dbus-daemon --system --nofork --nopidfile > "$LAB/dbus.log" 2>&1 &
  DBUS_PID=$!; started $DBUS_PID dbus-daemon
  export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket
  wait_for 10 test -S /run/dbus/system_bus_socket || die "the private system bus did not come up"
  $POLKITD --no-debug > "$LAB/polkitd.log" 2>&1 &
  POLKIT_PID=$!; started $POLKIT_PID polkitd
  wait_for 10 dbus-send --system --print-reply --dest=org.freedesktop.PolicyKit1 /org/freedesktop/PolicyKit1/Authority \
    org.freedesktop.DBus.Peer.Ping || die "polkitd did not come up"

  ip netns add "$SRV_NS" && ip netns add "$CLI_NS" || die "cannot create the namespaces"
  ip link add veth-s netns "$SRV_NS" type veth peer name veth-c netns "$CLI_NS" || die "cannot create the veth pair"
  ip -n "$SRV_NS" addr add $GATEWAY_ADDR/24 dev veth-s
  [ "$SERVER_ADDR" = "$GATEWAY_ADDR" ] || ip -n "$SRV_NS" addr add $SERVER_ADDR/32 dev lo
  ip -n "$SRV_NS" link set veth-s up
  ip -n "$SRV_NS" link set lo up
  ip -n "$SRV_NS" addr add $INSIDE_ADDR/32 dev lo
  # The inside address answers only through the tunnel: its replies to the client's own
  # address (outside the tunnel) are refused, so a ping that gets through went through the tunnel.
  ip -n "$SRV_NS" rule add from $INSIDE_ADDR to $CLIENT_ADDR prohibit
  ip -n "$SRV_NS" rule add from $INSIDE_ADDR to $MOVED_ADDR prohibit
  ip -n "$CLI_NS" link set lo up
  # nobody pings through the tunnel with an unprivileged ICMP socket
  ip netns exec "$CLI_NS" sysctl -q -w net.ipv4.ping_group_range="0 2147483647"
  start_responder || die "the responder did not start"
  if [ $LEAK = 1 ]; then
    leak_world || die "the leak lab's outside world did not come up"
  fi

  # NetworkManager in the client namespace only (checked again inside), with /sys read-only in
  # its own mount namespace: otherwise it waits for udev and never manages the veth.
  ip netns exec "$CLI_NS" unshare --mount --propagation private sh -c \
    "[ \"\$(readlink /proc/self/ns/net)\" != '$root_ns' ] || exit 99; mount -o remount,bind,ro /sys && exec $NM --no-daemon --debug" \
    > "$LAB/nm.log" 2>&1 < /dev/null &
  NM_PID=$!; started $NM_PID NetworkManager
  wait_for 30 nm_state || { tail -20 "$LAB/nm.log" >&2; die "NetworkManager did not bring the uplink up"; }

  cat > "$LAB/lab.env" <<ENV
LAB_DIR=$LAB
SERVER_ADDR=$SERVER_ADDR
INSIDE_ADDR=$INSIDE_ADDR
POOL_PREFIX=$POOL_PREFIX
POOL6_PREFIX=$POOL6_PREFIX
VPN_USER=$VPN_USER
VPN_PASSWORD=$VPN_PASSWORD
CA_CERT=$LAB/pki/ca.crt
SERVER_VICI=$LAB/server/charon.vici
SERVER_CONNECTION=rw
DENY_FILE=$LAB/switch/deny
SWITCH_DIR=$LAB/switch
CHARON_NM_LOG=$LAB/charon-nm.log
ENV
  if [ $LEAK = 1 ]; then
    cat >> "$LAB/lab.env" <<ENV
OUTSIDE4=$OUTSIDE4
OUTSIDE6=$OUTSIDE6
NETWORK_DNS=$NETWORK_DNS
TUNNEL_DNS=$TUNNEL_DNS
SILENT_ADDR=$SILENT_ADDR
SERVER_NAME=$SERVER_NAME
CLIENT_ADDR=$CLIENT_ADDR
GATEWAY_ADDR=$GATEWAY_ADDR
CLIENT_LINK6=$CLIENT_LINK6
SERVER_LINK6=$SERVER_LINK6
WIRE=$LAB/wire.pcap
RESOLVER_LOG=$LAB/resolver.log
ENV
  fi
  control_loop &
  CONTROL_PID=$!; started $CONTROL_PID nm-lab.sh
  chmod 644 "$LAB/lab.env"
  chmod 755 "$LAB" "$LAB/server"

  ip netns exec "$CLI_NS" setpriv --reuid=$RUN_AS --regid=$(id -g $RUN_AS) --clear-groups \
    env HOME=/nonexistent USER=$RUN_AS VELN_NM_LAB="$LAB" DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SYSTEM_BUS_ADDRESS" "$@"
  local rc=$?
  if [ $rc -ne 0 ] && [ $rc -ne 77 ]; then
    echo "--- NetworkManager log (tail)"; tail -30 "$LAB/nm.log"
    echo "--- charon-nm log (tail)"; tail -30 "$LAB/charon-nm.log" 2>/dev/null
    echo "--- responder log (tail)"; tail -15 "$LAB/server/charon.log"
  fi
  teardown
  return $rc
}

cmd=${1:-}
case "$cmd" in
  check) do_check ;;
  run) [ -n "${2:-}" ] && [ -n "${3:-}" ] || die "usage: $0 run DIR CMD [ARG...]"
       dir=$(cd "$2" && pwd) || die "no folder $2"
       shift 2
       exec unshare --mount --propagation private "$(readlink -f "$0")" inner "$dir" "$@" ;;
  inner) shift; do_inner "$@" ;;
  *) die "usage: $0 check | run DIR CMD [ARG...]" ;;
esac
