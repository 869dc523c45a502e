# Writes the starting corpus of the SNMP message fuzz target: a few well-formed messages of
# each version, built here byte by byte.
import os
import sys


def tlv(tag, content):
    n = len(content)
    if n < 128:
        head = bytes([tag, n])
    else:
        head = bytes([tag, 0x82, n >> 8, n & 0xFF])
    return head + content


def integer(v):
    return tlv(2, v.to_bytes(max(1, (v.bit_length() + 8) // 8), 'big', signed=True))


def octets(b):
    return tlv(4, b)


OID = bytes.fromhex('06082b06010201010500')
BIND_NULL = tlv(0x30, OID + bytes.fromhex('0500'))
BIND_TEXT = tlv(0x30, OID + octets(b'router-1'))
BIND_COUNTER = tlv(0x30, OID + tlv(65, bytes.fromhex('00ffffffff')))


def pdu(tag, binds):
    return tlv(tag, integer(1234) + integer(0) + integer(0) + tlv(0x30, b''.join(binds)))


def community(version, p):
    return tlv(0x30, integer(version) + octets(b'public') + p)


def v3(flags, rest):
    glob = tlv(0x30, integer(42) + integer(65507) + octets(bytes([flags])) + integer(3))
    usm = tlv(0x30, octets(bytes.fromhex('80001f8880e9630000d61ff449')) + integer(7) + integer(12345) +
              octets(b'monitor') + octets(bytes(12)) + octets(bytes(8)))
    return tlv(0x30, integer(3) + glob + octets(usm) + rest)


trap = tlv(0xA4, tlv(6, bytes.fromhex('2b0601040182370c')) + tlv(64, bytes([10, 0, 0, 1])) + integer(6) +
           integer(3) + tlv(67, bytes.fromhex('0100')) + tlv(0x30, BIND_TEXT))
scoped = tlv(0x30, octets(bytes.fromhex('80001f8880e9630000d61ff449')) + octets(b'') +
             pdu(0xA2, [BIND_TEXT, BIND_COUNTER]))
seeds = [
    community(0, pdu(0xA0, [BIND_NULL])),
    community(1, pdu(0xA2, [BIND_TEXT, BIND_COUNTER, BIND_NULL])),
    community(1, pdu(0xA5, [BIND_NULL, BIND_NULL])),
    community(0, trap),
    v3(4, scoped),
    v3(7, octets(bytes(range(48)))),
]
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for i, s in enumerate(seeds):
    with open(os.path.join(out, 'seed%d' % i), 'wb') as f:
        f.write(s)
