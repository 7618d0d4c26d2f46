#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (tests/fuzz/corpus/<target>/) from well-formed
examples of each input, plus the inputs that once broke a parser. Run it again after changing a
format; the fuzzers start from these."""
import json
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CORPUS = os.path.join(HERE, "corpus")


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- VICI ------------------------------------------------------------------------------------
def vici_kv(name, value):
    return b"\x03" + bytes([len(name)]) + name + struct.pack(">H", len(value)) + value


def vici_list(name, items):
    return b"\x04" + bytes([len(name)]) + name + b"".join(b"\x05" + struct.pack(">H", len(i)) + i for i in items) + b"\x06"


def vici_section(name, body):
    return b"\x01" + bytes([len(name)]) + name + body + b"\x02"


def vici_packet(ptype, name=None, message=b""):
    body = bytes([ptype]) + ((bytes([len(name)]) + name) if name is not None else b"") + message
    return struct.pack(">I", len(body)) + body


def main():
    shutil.rmtree(CORPUS, ignore_errors=True)

    ike = vici_section(b"Veln VPN", vici_kv(b"uniqueid", b"3") + vici_kv(b"version", b"2") + vici_kv(b"state", b"ESTABLISHED")
                       + vici_kv(b"local-host", b"10.0.0.2") + vici_kv(b"remote-host", b"192.0.2.1")
                       + vici_list(b"local-vips", [b"10.10.0.5"])
                       + vici_section(b"child-sas", vici_section(b"Veln VPN-1", vici_kv(b"state", b"INSTALLED")
                                                                 + vici_list(b"remote-ts", [b"0.0.0.0/0", b"::/0"]))))
    write("fuzz_vici", "list-sa-event", vici_packet(7, b"list-sa", ike))
    write("fuzz_vici", "command-response", vici_packet(1, None, vici_kv(b"success", b"yes")))
    write("fuzz_vici", "command-failure", vici_packet(1, None, vici_kv(b"success", b"no") + vici_kv(b"errmsg", b"no config")))
    write("fuzz_vici", "load-conn", vici_packet(0, b"load-conn", vici_section(b"Veln VPN", vici_kv(b"version", b"2")
                                                                               + vici_list(b"remote_addrs", [b"vpn.example"])
                                                                               + vici_section(b"local-eap", vici_kv(b"auth", b"eap-mschapv2")))))
    write("fuzz_vici", "confirm-and-event", vici_packet(5) + vici_packet(7, b"ike-updown", vici_kv(b"up", b"yes") + ike))
    write("fuzz_vici", "message-only", ike)
    write("fuzz_vici", "nesting", b"\x01\x01s" * 70 + b"\x02" * 70)


    server = {"id": 7, "name": "Frankfurt", "flag": "https://cdn.example/flags/de.svg", "country": "Germany",
              "server_address": "de1.vpn.example", "username": "u7", "password": "p7", "status": True,
              "ipAddress": "192.0.2.7"}
    user = {"id": 42, "firstName": "Ada", "lastName": None, "email": "ada@example.com", "photo": None, "registeredBy": "EMAIL"}
    session = {"access_token": "a.b.c", "expiresAt": 1765800000000, "refresh_token": "r.s.t", "refreshExpiresAt": 1768400000000}
    write("fuzz_backend_records", "servers", json.dumps({"status": 1, "response": [server, dict(server, id=8, status=False)]}))
    write("fuzz_backend_records", "server", json.dumps({"status": 1, "response": server}))
    write("fuzz_backend_records", "user", json.dumps({"status": 1, "response": user}))
    write("fuzz_backend_records", "session", json.dumps({"status": 1, "response": session}))
    write("fuzz_backend_records", "auth", json.dumps({"status": 1, "response": dict(session, userDto=user)}))
    write("fuzz_backend_records", "failure", json.dumps({"status": 0, "errors": ["Wrong code", "Try again"]}))
    write("fuzz_backend_records", "ip-info", json.dumps({"YourFuckingIPAddress": "198.51.100.4", "YourFuckingLocation": "Berlin, Germany",
                                                         "YourFuckingHostname": "host.example", "YourFuckingISP": "Example ISP",
                                                         "YourFuckingTorExit": False, "YourFuckingCity": "Berlin",
                                                         "YourFuckingCountry": "Germany", "YourFuckingCountryCode": "DE"}))
    write("fuzz_backend_records", "scalar", "1")

    stored_server = {k: v for k, v in server.items() if k != "password"}
    prefs = {"server_v3": json.dumps(stored_server), "server_cache_v3": json.dumps([stored_server]),
             "user": json.dumps(user), "is_privacy_notice_accepted_v2": True, "warning_showed": True,
             "vpn_start_time": {"$int": "1765800000000"}, "locale": "de"}
    # The preferences file, then (after a NUL) the keychain entry of the server secrets: tagged
    # sets named by the file's "server_secrets_tag", or the older bare id -> password object.
    write("fuzz_preferences_file", "full", json.dumps(prefs, indent=4))
    write("fuzz_preferences_file", "empty-object", "{}")
    write("fuzz_preferences_file", "truncated", json.dumps(prefs)[:60])
    tagged = dict(prefs, server_secrets_tag="t2")
    sets = {"sets": [{"tag": "t2", "secrets": {"7": "p7"}}, {"tag": "t1", "secrets": {"7": "old", "8": "p8"}}]}
    write("fuzz_preferences_file", "tagged-secrets", json.dumps(tagged).encode() + b"\0" + json.dumps(sets).encode())
    write("fuzz_preferences_file", "secrets-of-another-set", json.dumps(dict(prefs, server_secrets_tag="t9")).encode()
          + b"\0" + json.dumps(sets).encode())
    write("fuzz_preferences_file", "older-secrets", json.dumps(prefs).encode() + b"\0" + json.dumps({"7": "p7"}).encode())

    write("fuzz_session_entries", "complete", b"\0".join([b"a.b.c", b"1765800000000", b"r.s.t", b"1768400000000"]))
    write("fuzz_session_entries", "missing-refresh", b"\0".join([b"a.b.c", b"1765800000000", b"", b""]))
    write("fuzz_session_entries", "not-a-number", b"\0".join([b"a.b.c", b"soon", b"r.s.t", b"-1"]))
    document = json.dumps(dict(session, version=1)).encode()
    write("fuzz_session_entries", "document", b"\0".join([b"", b"", b"", b"", document]))
    write("fuzz_session_entries", "document-and-legacy", b"\0".join([b"a.b.c", b"1765800000000", b"r.s.t", b"1768400000000", document]))
    write("fuzz_session_entries", "document-other-version", b"\0".join([b"", b"", b"", b"", json.dumps(dict(session, version=2)).encode()]))

    for lang in ("de", "ar"):
        with open(os.path.join(ROOT, "app", "assets", "languages", lang + ".json"), "rb") as f:
            write("fuzz_translation_table", lang, f.read())
    write("fuzz_translation_table", "nested", json.dumps({"a": {"b": {"c": "deep"}}, "a.b": "flat", "n": 1}))

    for i, location in enumerate(["/", "/main", "/main/servers", "/main/choose_language?x=1", "/privacy_policy",
                                  "/terms_of_use#top", "/login", "/verify-code?email=ada%40example.com",
                                  "/verify-code?email=a+b&email=c", "main", "/main/", "/Main", "?", "#"]):
        write("fuzz_route_match", "location-%02d" % i, location)

    # The document viewer's input: the configured support address, NUL, the document.
    for name in ("privacy-policy", "tos"):
        with open(os.path.join(ROOT, "app", "assets", "html", name + ".html"), "rb") as f:
            write("fuzz_html_document", name, b"support@example.com\0" + f.read())
    write("fuzz_html_document", "placeholder-in-address",
          "{{SUPPORT_EMAIL}}\0<p>{{APP_NAME}} <a href='mailto:{{SUPPORT_EMAIL}}'>{{SUPPORT_EMAIL}}</a></p>")
    write("fuzz_html_document", "links", "\0<head></head><a href=''>e</a><a href='relative'>r</a>"
          "<a href='https://x.example/%zz'>bad</a><a href=' https://x.example '>s</a>")


if __name__ == "__main__":
    main()
