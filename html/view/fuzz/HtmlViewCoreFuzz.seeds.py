# Writes the starting corpus of the view core fuzz target: step streams that load each
# built-in page, lay it out, scroll, zoom, resize, follow links, press, drag, wheel, type
# and let the clock run, and one that loads its own bytes as a page.
import os
import struct
import sys


def short(value):
    return struct.pack('<h', value)


PAINT = b'\x06\x00'
SEEDS = [
    b'\x00\x00' + PAINT + b'\x05' + short(300) + PAINT + b'\x08\x00' + PAINT + b'\x08\x01\x08\x06' + PAINT,
    b'\x00\x00' + PAINT + b'\x04\x50' + PAINT + b'\x04\xc8' + PAINT + b'\x03\x02' + PAINT,
    b'\x02' + short(800) + short(600) + b'\x00\x00' + PAINT + b'\x02' + short(801) + short(601) + PAINT,
    b'\x00\x02' + PAINT + b'\x00\x03' + PAINT + b'\x07\x40\x07\xff\x10\x00\x07\x40\x10\x01\x07\x40',
    b'\x00\x05' + PAINT + b'\x12\x02' + PAINT + b'\x12\x01' + PAINT,
    b'\x00\x00' + PAINT + b'\x09\x01\x10\x10\x0a\x40\x40\x0b\x01\x40\x40\x09\x03\x10\x10\x0c',
    b'\x00\x00' + PAINT + b'\x0d\xfd\x00\x10\x10\x0d\x03\x01\x10\x10\x0e\x23\x00\x0e\x24\x00\x0e\x41\x04'
    b'\x0e\x43\x04\x0e\x09\x00\x0f\x02ab\x11\x11',
    b'\x13\x00\x00\x00' + PAINT + b'\x05' + short(2000) + PAINT + b'\x13\x02\x07\x80',
    b'\x01\x08<p id=a>page</p><a href="#a">a</a>' + PAINT + b'\x08\x00',
]

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for i, seed in enumerate(SEEDS):
    with open(os.path.join(out, 'seed%d' % i), 'wb') as f:
        f.write(seed)
