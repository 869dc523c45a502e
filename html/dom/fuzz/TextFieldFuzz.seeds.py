# Writes the starting corpus of the text field fuzz target: an options byte (text area,
# password, read-only, maxlength, starting value), then steps that type, paste, press, drag,
# double-click, scroll, paint and move the focus.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from seed_support import write_seeds  # noqa: E402


def key(code_index, shift=0):
    return bytes([0, code_index, shift])


def char(text):
    data = text.encode('utf-8')
    return bytes([1, len(data)]) + data


def paste(data):
    # Fill the clipboard, then Ctrl+V (index 11 of the key table).
    return bytes([2, len(data)]) + data + key(11, 4)


SCRIPT = b"".join([
    bytes([8, 0]), char('a'), char('\u00e9'), char('\u4e00'), paste(b'x\r\ny\rz\n'), paste(b'\xff\xc3(\xe4\xb8'),
    key(4, 4), key(6, 5), key(0), key(13, 4), bytes([3, 40, 25]), bytes([4, 70, 25]), bytes([5]),
    bytes([4, 30, 45]), key(10, 4), key(12, 4), key(9, 4), char('q'), key(5), key(7, 1), key(1),
    bytes([6, 0x88]), bytes([6, 0x78]), bytes([7 + 0x10]), bytes([3, 78, 30]), bytes([4, 78, 90]),
])

seeds = []
for options in range(256):
    if options % 7 == 0 or options < 16:
        seeds.append(bytes([options]) + SCRIPT)
write_seeds(sys.argv[1], seeds)
