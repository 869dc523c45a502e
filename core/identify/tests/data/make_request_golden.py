#!/usr/bin/env python3
"""Writes request.golden: the request body for the fixed inputs below, laid out here by
hand from the format's description (not by the program), so that the builder's output can
be compared with it byte for byte. Run again only when the format changes."""
import hashlib
import ipaddress
import os
import struct
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests", "support"))
from protowire import varint, key, ldelim  # noqa: E402

BOUNDARY = "5f0c2a9e-7b1d-4c3e-9a8f-1e2d3c4b5a69"
COMPUTER = "quenvail-lab-pc"
PHRASE = "lab-phrase-of-21-char"
CLOCK_MS = 1765670400123
DEVICES = [
    ("02:11:22:33:44:55", "192.168.1.200", "printer"),
    ("02:aa:bb:cc:dd:ee", "2001:db8::1234", ""),
    ("00:1b:63:01:02:03", "10.0.0.7", "nas-\u00fc"),
]


def prefixed(message):
    return varint(len(message)) + message


h = hashlib.sha1(COMPUTER.encode()).hexdigest()
client_id = "quen-" + h[:12].upper()
machine_tag = "MA-" + h[12:28]

auth = ldelim(1, PHRASE.encode()) + key(2, 1) + struct.pack("<d", 1.0)
batch = (ldelim(1, client_id.encode()) + key(2, 0) + varint(1) + key(3, 0) + varint(len(DEVICES))
         + key(4, 0) + varint(CLOCK_MS))
proto = prefixed(ldelim(1, auth) + ldelim(2, batch))
for mac, addr, name in DEVICES:
    ip = ipaddress.ip_address(addr)
    item = (ldelim(1, ldelim(1, bytes.fromhex(mac.replace(":", ""))))
            + ldelim(2, ldelim(1, ip.packed) + key(2, 0) + varint(1 if ip.version == 4 else 2))
            + ldelim(4, name.encode()))
    proto += prefixed(item)


def part(name, value, extra=""):
    return (f"--{BOUNDARY}\r\nContent-Disposition: form-data; name=\"{name}\"{extra}\r\n"
            f"Content-Length: {len(value)}\r\n\r\n").encode() + value + b"\r\n"


body = part("ci", machine_tag.encode()) + part("s", client_id.encode())
body += (f"--{BOUNDARY}\r\nContent-Disposition: form-data; name=\"f\"; filename=\"{client_id}\"\r\n"
         f"Content-Type: application/octet-stream\r\nContent-Length: {len(proto)}\r\n\r\n").encode() + proto
body += part("pid", b"FREE") + f"--{BOUNDARY}--\r\n".encode()

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "request.golden"), "wb") as f:
    f.write(body)
