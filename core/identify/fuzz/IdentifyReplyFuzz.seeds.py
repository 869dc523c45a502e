#!/usr/bin/env python3
"""Writes the starting corpus of the reply reader's fuzz target into the folder argv[1]:
replies that answer the target's batch (IPv4 and IPv6), one with unknown fields of every
wire type, a wrong address, a bad status and a record cut short, so that the fuzzer starts
past the status."""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support"))
from protowire import varint, key, ldelim  # noqa: E402


def details(kind):
    return ldelim(42, ldelim(10, kind) + ldelim(11, b"Acme") + ldelim(12, b"M1") + ldelim(13, b"t") + ldelim(14, b"os"))


def record(mac, addr, family, extra=b""):
    return ldelim(1, ldelim(1, bytes.fromhex(mac))) + ldelim(2, ldelim(1, addr) + key(2, 0) + varint(family)) + extra


def reply(records, status=200):
    out = varint(0) + key(1, 0) + varint(status) + varint(2) + b"\x01\x02"
    for r in records:
        out += varint(len(r)) + r
    return out


v4 = bytes([192, 168, 1, 10])
v6 = bytes.fromhex("20010db8000000000000000000000001")
unknown = key(99, 0) + varint(300) + key(98, 1) + bytes(8) + ldelim(97, b"xyz") + key(96, 5) + bytes(4) + \
    key(95, 3) + key(95, 4) + key(95, 6) + key(95, 7)
seeds = {
    "two": reply([record("021122334455", v4, 1, details(b"ROUTER")), record("02aabbccddee", v6, 2, details(b"PHONE"))]),
    "unknown": reply([unknown + record("021122334455", v4, 1, unknown + details(b"NAS")) + unknown]),
    "bad-address": reply([record("021122334455", v4, 1, details(b"A")), record("021122334455", v6, 1)]),
    "status-404": reply([record("021122334455", v4, 1)], 404),
    "cut": reply([record("021122334455", v4, 1, details(b"ROUTER"))])[:-3],
    "empty-fields": reply([ldelim(1, b"") + ldelim(2, b"") + details(b"Z")]),
}
os.makedirs(sys.argv[1], exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(sys.argv[1], name), "wb") as f:
        f.write(data)
