# What tunnel-lab.sh and nm-lab.sh share: sourced by them, never run. The sourcing script sets
# LAB_NAME first: its messages begin with it.
# shellcheck shell=bash

die() { echo "$LAB_NAME: $*" >&2; exit 1; }

# A short id that keeps this lab's namespaces, links, users and certificates apart from a lab
# that another run builds beside it.
new_lab_id() { printf '%04x%02x' $((RANDOM)) $(($$ % 256)); }

# A throwaway password for the lab's EAP users (letters and digits only).
new_password() { head -c 12 /dev/urandom | base64 | tr -d '/+='; }

# swanctl_secret PASSWORD: the value for a `secret =` line of swanctl.conf that swanctl hands
# charon as exactly PASSWORD. swanctl decodes a value that begins with 0x (hex) or 0s (base64),
# in any case, while the client gets the password as it is: written as it is, one lab in some
# hundreds would get a password ("0sF3...") that the responder holds as other bytes, and every
# login of that user fails the MSCHAPv2 check. Hex-encoded, every password arrives unchanged.
swanctl_secret() { printf '0x%s' "$(printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n')"; }

# The checks every lab makes first; each prints what is missing and fails.
need_root() { [ "$(id -u)" -eq 0 ] || { echo "needs root ($1)"; return 1; }; }

need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)"; return 1; }
  done
}

# TUN for charon's kernel-libipsec (kernels without ESP), and network namespaces at all.
need_tun_and_netns() {
  [ -e /dev/net/tun ] || { echo "no /dev/net/tun (kernel-libipsec needs it)"; return 1; }
  local probe="vln-probe-$$-$RANDOM"
  ip netns add "$probe" 2>/dev/null || { echo "cannot create network namespaces here"; return 1; }
  ip netns del "$probe"
}

wait_for() { # SECONDS COMMAND...: polls every 0.1 s
  local tries=$(($1 * 10)); shift
  for _ in $(seq 1 $tries); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# stop_pid PID NAME [SIGNAL]: ends a process the lab started, by its PID, after checking that it
# still is the program started (a PID can be reused); SIGKILL when it is still there after 5 s.
stop_pid() {
  local pid=$1 name=$2 sig=${3:-TERM}
  [ -e "/proc/$pid" ] || return 0
  grep -q -- "$name" "/proc/$pid/cmdline" 2>/dev/null || return 0
  kill "-$sig" "$pid" 2>/dev/null
  for _ in $(seq 1 50); do [ -e "/proc/$pid" ] || return 0; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null
}

# make_ca DIR NAME DN: an ECDSA CA, DIR/NAME.key and DIR/NAME.crt, valid for 30 days.
make_ca() {
  local p=$1 name=$2 dn=$3
  pki --gen --type ecdsa --size 256 --outform pem > "$p/$name.key" 2>/dev/null || return 1
  pki --self --ca --lifetime 30 --in "$p/$name.key" --type ecdsa --dn "$dn" --outform pem > "$p/$name.crt" 2>/dev/null
}

# issue_server_cert DIR NAME ADDRESS ORGANISATION [NAME...]: DIR/NAME.key and DIR/NAME.crt for an
# IKE responder at ADDRESS (its CN and SAN; further SANs for the host names it is reached by),
# signed by DIR/ca.
issue_server_cert() {
  local p=$1 name=$2 addr=$3 org=$4
  shift 4
  local sans=(--san "$addr") extra
  for extra in "$@"; do sans+=(--san "$extra"); done
  pki --gen --type ecdsa --size 256 --outform pem > "$p/$name.key" 2>/dev/null || return 1
  pki --pub --in "$p/$name.key" --type ecdsa 2>/dev/null | pki --issue --lifetime 30 --cacert "$p/ca.crt" \
      --cakey "$p/ca.key" --dn "C=XX, O=$org, CN=$addr" "${sans[@]}" \
      --flag serverAuth --flag ikeIntermediate --outform pem > "$p/$name.crt" 2>/dev/null
}
