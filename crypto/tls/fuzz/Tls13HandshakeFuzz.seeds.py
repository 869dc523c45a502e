#!/usr/bin/env python3
"""Seeds for the TLS 1.3 handshake fuzz target: well-formed server messages for each of
its starting points, in its input format (suite and mode bytes, at the Finished a length
and the bytes taken into the transcript, then records of a content selector, a 16-bit
length and the record's plaintext)."""
import os
import struct
import sys


def message(kind, body):
    return bytes([kind]) + struct.pack(">I", len(body))[1:] + body


def vec8(b):
    return bytes([len(b)]) + b


def vec16(b):
    return struct.pack(">H", len(b)) + b


def vec24(b):
    return struct.pack(">I", len(b))[1:] + b


def record(selector, payload):
    return bytes([selector]) + struct.pack(">H", len(payload)) + payload


encrypted_extensions = message(8, vec16(b"\x00\x00\x00\x00" + b"\x00\x0a" + vec16(vec16(b"\x00\x1d\x00\x17"))))
certificate_request = message(13, vec8(b"") + vec16(b"\x00\x0d" + vec16(vec16(b"\x04\x03\x08\x04"))))
certificate = message(11, vec8(b"") + vec24(vec24(b"\x30\x03\x02\x01\x05") + vec16(b"")))
certificate_verify = message(15, b"\x04\x03" + vec16(b"\x30\x06\x02\x01\x01\x02\x01\x01"))
finished = message(20, bytes(32))
ticket = message(4, struct.pack(">II", 7200, 1) + vec8(b"\x00") + vec16(b"ticket") + vec16(b""))
key_update = message(24, b"\x01")
rsa_pss_verify = message(15, b"\x08\x04" + vec16(bytes(range(128))))
rsa_pkcs1_verify = message(15, b"\x04\x01" + vec16(bytes(128)))
ecdsa_verify = message(15, b"\x04\x03" + vec16(b"\x30\x44\x02\x20" + bytes([1]) * 32 + b"\x02\x20" + bytes([2]) * 32))
finished_sha384 = message(20, bytes(48))

seeds = {
    "flight": b"\x04\x00" + record(0, encrypted_extensions + certificate + certificate_verify + finished),
    "request": b"\x00\x00" + record(0, encrypted_extensions) + record(1, certificate_request + certificate),
    "chacha": b"\x02\x00" + record(0, encrypted_extensions + certificate),
    "ticket": b"\x00\x01" + record(0, ticket) + record(2, b"data"),
    "update": b"\x01\x01" + record(0, key_update) + record(2, b"data") + record(0, key_update),
    "alert": b"\x00\x01" + record(3, b"\x01\x00"),
    "verify-rsa": b"\x00\x02" + record(0, rsa_pss_verify + finished),
    "verify-rsa-pkcs1": b"\x01\x02" + record(0, rsa_pkcs1_verify) + record(0, finished_sha384),
    "verify-p256": b"\x04\x06" + record(0, ecdsa_verify + finished),
    "finished-wrong": b"\x00\x03\x00" + record(0, finished),
    "finished-ticket": b"\x00\x07\x00" + record(0, ticket) + record(2, b"data") + record(0, key_update),
    "finished-request": b"\x01\x0f" + vec8(certificate_verify[4:]) + record(2, b"data") + record(3, b"\x01\x00"),
    "finished-chacha": b"\x06\x07" + vec8(rsa_pss_verify[4:]) + record(0, ticket + key_update),
}
corpus = sys.argv[1]
os.makedirs(corpus, exist_ok=True)
for name, seed in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(seed)
