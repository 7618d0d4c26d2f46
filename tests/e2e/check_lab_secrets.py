#!/usr/bin/env python3
"""The EAP passwords the labs write into the responder's swanctl.conf reach charon unchanged.

The client hands charon its password as it is (VICI load-shared); the labs' responders get theirs
from swanctl, which decodes a `secret` value that begins with 0x (hex) or 0s (base64). A password
the responder holds as other bytes fails every MSCHAPv2 login of its user, which showed as a rare
failure of whichever e2e row used that user. Here the real swanctl loads what lab-common.sh's
swanctl_secret writes, and a stand-in for charon's VICI socket records the bytes it receives.

Run: check_lab_secrets.py SOURCE_DIR. Exit 77 (skipped) where swanctl is not installed.
"""
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading

CMD_REQUEST, CMD_RESPONSE, CMD_UNKNOWN, EVENT_REGISTER, EVENT_UNREGISTER, EVENT_CONFIRM = range(6)
SECTION_START, SECTION_END, KEY_VALUE, LIST_START, LIST_ITEM, LIST_END = range(1, 7)
# The plugins the labs give swanctl (tunnel-lab.sh's SWANCTL_PLUGINS).
SWANCTL_PLUGINS = "random nonce openssl pem pkcs1 pkcs8 x509 revocation constraints pubkey sha1 sha2 hmac gmp aes"

# Passwords swanctl would decode if written as they are, and ones it would not.
ROWS = [
    ("base64 prefix", "0sQUJDRA"),
    ("base64 prefix, capital", "0SQUJDRA"),
    ("hex prefix", "0x1234"),
    ("hex prefix, capital, not hex after it", "0XdeadBEEFzz"),
    ("letters and digits", "Zq3v0sLm9x"),
]


def key_values(body):
    """The top-level key/value pairs of a VICI message, values as bytes."""
    values, i, depth = {}, 0, 0
    while i < len(body):
        kind = body[i]
        i += 1
        name = b""
        if kind in (SECTION_START, KEY_VALUE, LIST_START):
            length = body[i]
            name = body[i + 1:i + 1 + length]
            i += 1 + length
        if kind in (KEY_VALUE, LIST_ITEM):
            (length,) = struct.unpack("!H", body[i:i + 2])
            if kind == KEY_VALUE and depth == 0:
                values[name.decode()] = body[i + 2:i + 2 + length]
            i += 2 + length
        elif kind == SECTION_START:
            depth += 1
        elif kind == SECTION_END:
            depth -= 1
    return values


def answer(connection, kind, body=b""):
    connection.sendall(struct.pack("!I", 1 + len(body)) + bytes([kind]) + body)


def success():
    return bytes([KEY_VALUE, 7]) + b"success" + struct.pack("!H", 3) + b"yes"


def serve(listener, received):
    """Answers every command with success and records each load-shared's data."""
    while True:
        try:
            connection, _ = listener.accept()
        except OSError:
            return
        with connection:
            stream = b""
            while True:
                chunk = connection.recv(65536)
                if not chunk:
                    break
                stream += chunk
                while len(stream) >= 4:
                    (length,) = struct.unpack("!I", stream[:4])
                    if len(stream) < 4 + length:
                        break
                    packet, stream = stream[4:4 + length], stream[4 + length:]
                    kind, name_length = packet[0], packet[1]
                    name = packet[2:2 + name_length].decode()
                    if kind == CMD_REQUEST:
                        if name == "load-shared":
                            received.append(key_values(packet[2 + name_length:]).get("data"))
                        answer(connection, CMD_RESPONSE, success())
                    elif kind in (EVENT_REGISTER, EVENT_UNREGISTER):
                        answer(connection, EVENT_CONFIRM)


def secret_value(source_dir, password):
    lab_common = os.path.join(source_dir, "tests", "e2e", "lab-common.sh")
    return subprocess.run(["bash", "-c", '. "$1"; swanctl_secret "$2"', "_", lab_common, password],
                          check=True, capture_output=True, text=True).stdout


def loaded_by_swanctl(work, socket_path, value):
    conf_dir = os.path.join(work, "swanctl")
    os.makedirs(conf_dir, exist_ok=True)
    with open(os.path.join(conf_dir, "swanctl.conf"), "w") as conf:
        conf.write("secrets {\n  eap-user {\n    id = user\n    secret = %s\n  }\n}\n" % value)
    with open(os.path.join(work, "strongswan.conf"), "w") as conf:
        conf.write("swanctl {\n  load = %s\n  socket = unix://%s\n}\n" % (SWANCTL_PLUGINS, socket_path))
    env = dict(os.environ, STRONGSWAN_CONF=os.path.join(work, "strongswan.conf"))
    return subprocess.run(["swanctl", "--load-creds", "--noprompt", "--file", os.path.join(conf_dir, "swanctl.conf")],
                          env=env, capture_output=True, text=True, timeout=60)


def main():
    source_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    if not shutil.which("swanctl"):
        print("swanctl is not installed (scripts/setup installs it)")
        return 77
    rows = ROWS + [("a password the labs make",
                    subprocess.run(["bash", "-c", '. "$1"; new_password', "_",
                                    os.path.join(source_dir, "tests", "e2e", "lab-common.sh")],
                                   check=True, capture_output=True, text=True).stdout)]
    failures = 0
    with tempfile.TemporaryDirectory(prefix="veln-lab-secrets.") as work:
        socket_path = os.path.join(work, "charon.vici")
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(socket_path)
        listener.listen(4)
        received = []
        threading.Thread(target=serve, args=(listener, received), daemon=True).start()
        for name, password in rows:
            received.clear()
            run = loaded_by_swanctl(work, socket_path, secret_value(source_dir, password))
            expected = password.encode()
            if run.returncode != 0 or received != [expected]:
                failures += 1
                why = " (swanctl exit %d: %s)" % (run.returncode, run.stderr.strip()) if run.returncode else ""
                print("FAIL %s: charon received %r for %r%s" % (name, received, expected, why))
            else:
                print("PASS %s" % name)
        listener.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
