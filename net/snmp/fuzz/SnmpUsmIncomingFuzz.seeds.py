#!/usr/bin/env python3
"""Seeds for the incoming SNMPv3 check: well-formed messages whose authentication
parameters are right for the fuzz target's fixed keys (0x5a bytes of the digest size),
each file led by the byte that picks that key set. Responses and Reports at every
authentication type, without and with the privacy flag (the ciphertext is noise, so the
check gets past the digest to the decryption), and one unauthenticated message."""
import hashlib
import hmac
import os
import sys

# The order of the key sets in the fuzz target: no keys first, then every authentication
# type with every privacy type.
AUTHS = [("md5", 16, 12), ("sha1", 20, 12), ("sha224", 28, 16), ("sha256", 32, 24), ("sha384", 48, 32),
         ("sha512", 64, 48)]
PRIVS = 8
AES128 = 3


def tlv(tag, content):
    n = len(content)
    if n < 0x80:
        head = bytes([n])
    else:
        raw = n.to_bytes((n.bit_length() + 7) // 8, "big")
        head = bytes([0x80 | len(raw)]) + raw
    return bytes([tag]) + head + content


def integer(v):
    size = max(1, (v.bit_length() + 8) // 8)
    return tlv(0x02, v.to_bytes(size, "big", signed=True))


def octets(b):
    return tlv(0x04, b)


def seq(*parts):
    return tlv(0x30, b"".join(parts))


SYS_NAME = bytes([0x2B, 6, 1, 2, 1, 1, 5, 0])


def message(flags, engine, user, auth_len, pdu_tag, encrypted):
    pdu = tlv(pdu_tag, integer(77) + integer(0) + integer(0) +
              seq(seq(tlv(0x06, SYS_NAME), octets(b"printer-2"))))
    body = octets(encrypted) if encrypted else seq(octets(engine), octets(b""), pdu)
    usm = seq(octets(engine), integer(3), integer(123456), octets(user), octets(bytes(auth_len)), octets(
        bytes(8) if encrypted else b""))
    return seq(integer(3), seq(integer(4242), integer(65507), octets(bytes([flags])), integer(3)), octets(usm), body)


corpus = sys.argv[1]
os.makedirs(corpus, exist_ok=True)
engine = bytes([0x80, 0, 0x1F, 0x88, 0x04]) + b"lab"
seeds = [bytes([0]) + message(0, engine, b"monitor", 0, 0xA2, b"")]
for index, (name, key_len, auth_len) in enumerate(AUTHS):
    key = bytes([0x5A]) * key_len
    for priv, tag, encrypted in ((0, 0xA2, b""), (0, 0xA8, b""), (AES128, 0xA2, os.urandom(40))):
        flags = 1 | (2 if encrypted else 0)
        whole = bytearray(message(flags, engine, b"monitor", auth_len, tag, encrypted))
        at = bytes(whole).find(bytes([0x04, auth_len]) + bytes(auth_len)) + 2
        whole[at:at + auth_len] = hmac.new(key, bytes(whole), getattr(hashlib, name)).digest()[:auth_len]
        seeds.append(bytes([1 + index * PRIVS + priv]) + bytes(whole))
for number, seed in enumerate(seeds):
    with open(os.path.join(corpus, "seed-%02d" % number), "wb") as out:
        out.write(seed)
