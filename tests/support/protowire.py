"""Protobuf wire pieces for test scripts that build messages by hand: a varint, a field key,
a length-delimited field. Written apart from the program's own encoder, which they check.

A script in a topic folder imports it with
    sys.path.insert(0, os.path.join(<repository root>, "tests", "support"))
    from protowire import varint, key, ldelim
"""


def varint(v):
    out = bytearray()
    while v >= 0x80:
        out.append(v & 0x7F | 0x80)
        v >>= 7
    out.append(v)
    return bytes(out)


def key(field, wire):
    return varint((field << 3 | wire) & 0xFFFFFFFF)


def ldelim(field, body):
    return key(field, 2) + varint(len(body)) + body
