#!/usr/bin/env python3
"""Writes the starting corpus of the DHCP request parser's fuzz target into the folder
argv[1]: a request, a renewal, a discover, one whose options go on in the file and sname
fields, and datagrams whose options are cut short, so
that the fuzzer starts past the fixed header and the magic cookie."""
import os
import struct
import sys


def datagram(options, ciaddr=b"\0\0\0\0", hlen=6, op=1):
    chaddr = bytes([0x02, 0x77, 0, 0, 0xCC, 0x01]).ljust(16, b"\0")
    fixed = struct.pack("!BBBBIHH", op, 1, hlen, 0, 0x1234ABCD, 0, 0x8000)
    fixed += ciaddr + b"\0" * 12 + chaddr + b"\0" * 192
    return fixed + bytes([99, 130, 83, 99]) + options


seeds = {
    "request": datagram(bytes([53, 1, 3, 50, 4, 192, 168, 1, 20, 12, 3]) + b"pc1" + bytes([255])),
    "renewal": datagram(bytes([53, 1, 3, 0, 0, 255]), ciaddr=bytes([192, 168, 1, 30])),
    "discover": datagram(bytes([53, 1, 1, 50, 4, 10, 0, 0, 9, 255])),
    "cut": datagram(bytes([53, 1, 3, 61, 7, 1, 2])),
    "long_hlen": datagram(bytes([50, 4, 10, 0, 0, 9]), hlen=16),
}
# Options carried on in the file and sname fields (option 52, value 3).
overloaded = bytearray(datagram(bytes([53, 1, 3, 52, 1, 3, 255])))
overloaded[108:115] = bytes([50, 4, 10, 0, 0, 7, 255])
overloaded[44:49] = bytes([12, 2]) + b"pc" + bytes([255])
seeds["overload"] = bytes(overloaded)
os.makedirs(sys.argv[1], exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(sys.argv[1], name), "wb") as f:
        f.write(data)
