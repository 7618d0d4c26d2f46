#!/usr/bin/python3
# A resolver for the labs: answers every A query with 192.0.2.1 (and every other query with an
# empty answer) and writes one line per query it gets, "ADDRESS NAME", to LOG. Serves UDP on each
# ADDRESS given, so one process plays the network's own resolver and the tunnel's.
#   lab-resolver.py LOG ADDRESS [ADDRESS...]
import selectors
import socket
import sys


def name_of(query):
    labels, i = [], 12
    while i < len(query) and query[i]:
        n = query[i]
        labels.append(query[i + 1:i + 1 + n].decode("ascii", "replace"))
        i += 1 + n
    return ".".join(labels), i + 1


def answer(query):
    name, end = name_of(query)
    qtype = int.from_bytes(query[end:end + 2], "big") if end + 4 <= len(query) else 0
    question = query[12:end + 4]
    header = query[:2] + b"\x81\x80" + b"\x00\x01" + (b"\x00\x01" if qtype == 1 else b"\x00\x00") + b"\x00\x00\x00\x00"
    body = question
    if qtype == 1:
        body += b"\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04" + bytes([192, 0, 2, 1])
    return name, header + body


def main():
    log = open(sys.argv[1], "a", buffering=1)
    selector = selectors.DefaultSelector()
    for address in sys.argv[2:]:
        family = socket.AF_INET6 if ":" in address else socket.AF_INET
        sock = socket.socket(family, socket.SOCK_DGRAM)
        sock.bind((address, 53))
        selector.register(sock, selectors.EVENT_READ, address)
    while True:
        for key, _ in selector.select():
            data, peer = key.fileobj.recvfrom(4096)
            if len(data) < 17:
                continue
            name, reply = answer(data)
            log.write(f"{key.data} {name}\n")
            key.fileobj.sendto(reply, peer)


if __name__ == "__main__":
    main()
