#!/usr/bin/env python3
"""Writes the starting corpus of the field reader's fuzz target into the folder argv[1]:
a few hand-made messages with every wire type, long varints, nested messages and lengths
that run past the end."""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "support"))
from protowire import varint, key, ldelim as length_field  # noqa: E402


inner = key(1, 0) + varint(150) + length_field(2, b"name")
seeds = {
    "varints": key(1, 0) + varint(0) + key(2, 0) + varint(2**64 - 1) + key(3, 0) + varint(2**64 - 2**31),
    "fixed": key(1, 1) + bytes(range(8)) + key(2, 5) + bytes(range(4)),
    "nested": length_field(1, inner) + length_field(2, length_field(3, inner)),
    "long-varint": key(1, 0) + b"\x80" * 15 + b"\x01",
    "past-end": key(1, 2) + varint(2**64 - 1) + b"abc",
    "high-field": key(2**29 - 1, 0) + varint(1) + key(42, 2) + b"\x00",
}
os.makedirs(sys.argv[1], exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(sys.argv[1], name), "wb") as f:
        f.write(data)
