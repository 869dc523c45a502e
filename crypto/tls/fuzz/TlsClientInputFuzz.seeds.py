#!/usr/bin/env python3
"""Seeds for the client input fuzz target: one input per kind of record the engine takes,
in both starting points (byte 0), cut in the middle (bytes 1 and 2)."""
import os
import struct
import sys


def record(content_type, version, payload):
    return struct.pack(">BHH", content_type, version, len(payload)) + payload


def handshake(message_type, body):
    return struct.pack(">B", message_type) + struct.pack(">I", len(body))[1:] + body


SERVER_HELLO = handshake(2, b"\x03\x03" + bytes(32) + b"\x20" + bytes(32) + b"\x13\x01\x00"
                         + b"\x00\x06\x00\x2b\x00\x02\x03\x04")
RECORDS = [
    record(22, 0x0303, SERVER_HELLO),
    record(20, 0x0303, b"\x01"),
    record(21, 0x0303, b"\x01\x00") + record(23, 0x0303, b"late"),
    record(21, 0x0303, b"\x02\x28"),
    record(23, 0x0303, b"application data") * 3,
    record(22, 0x0303, handshake(0, b"")),
    record(22, 0x0303, handshake(4, bytes(40))[:20]) + record(22, 0x0303, handshake(4, bytes(40))[20:]),
]

corpus = sys.argv[1]
os.makedirs(corpus, exist_ok=True)
for number, data in enumerate(RECORDS):
    for mode in (0, 1):
        with open(os.path.join(corpus, "seed-%02d-%d" % (number, mode)), "wb") as out:
            out.write(bytes([mode, 85, 170]) + data)
