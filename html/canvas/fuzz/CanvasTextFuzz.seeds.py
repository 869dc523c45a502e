# Writes the starting corpus of the canvas text fuzz target: each seed is the eight-byte header
# (font, width, stroke width, position, scale, matrix; see CanvasTextFuzz.cpp) and a text: a paragraph that
# wraps, mixed scripts, right-to-left runs, marks and joiners, line and paragraph
# separators, ill-formed bytes and NUL, letters whose upper case is longer, and a long word.
import os
import struct
import sys


def header(font, width_px=None, special=None, rtl=False, stroke=8, position=0x21, scale=0, matrix=0):
    if special is not None:
        kind, raw = 240 + special, 0
    else:
        kind, raw = 0, min(int(width_px * 16), 0xFFFF)
    return bytes([(font & 0x7F) | (0x80 if rtl else 0), kind]) + struct.pack('<H', raw) + bytes([stroke, position, scale, matrix])


PARAGRAPH = ('The quick brown fox jumps over the lazy dog; a router at 192.168.1.1 answers '
             'as "living-room-printer.local" and nobody knows why.').encode()
MIXED = 'caf\u00e9 \u4e2d\u6587\u5b57 \u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22 \u65e5\u672c\u8a9e\u306e\u6587 \U0001F600 end'.encode()
RTL = '\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd abc \u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 123'.encode()
MARKS = 'e\u0301a\u0308 \U0001F468\u200d\U0001F469\u200d\U0001F467 \U0001F1E9\U0001F1EA \u0915\u094d\u0937'.encode()
BREAKS = 'one\ntwo\r\nthree\rfour\u2028five\u2029six\u0085seven\t\teight   '.encode()
ILL = b'ab\xc3(\xe2\x82 \xf0\x9f\x98 \xed\xa0\x80 \xc0\x80\x00 \xff\xfe end\x00'
CASES = '\u00df stra\u00dfe \u0149 \u0131 i \u1e9e \ufb01 \u0390 small Caps MIX'.encode()
LONG = b'x' * 300 + b' ' + 'w\u00e9'.encode() * 100

SEEDS = [
    header(0, 120) + PARAGRAPH,
    header(0, 30.5, rtl=True, scale=2) + PARAGRAPH,
    header(1, 50) + MIXED,
    header(6, 200, scale=3) + MIXED,
    header(0, 80, rtl=True) + RTL,
    header(6, 64, rtl=True) + RTL,
    header(0, 40) + MARKS,
    header(4, 25) + BREAKS,
    header(0, 60) + ILL,
    header(3, 90, scale=1) + CASES,
    header(5, 10) + CASES,
    header(2, 1000, scale=3) + PARAGRAPH,
    header(7, 100) + MIXED,
    header(0, 50) + LONG,
    header(0, special=0) + PARAGRAPH,
    header(0, special=3) + MARKS,
    header(0, special=5, rtl=True) + RTL,
    header(0, special=11) + LONG,
    header(0, special=13) + BREAKS,
    header(0, 10) + b'',
    header(0, 10) + b'   ',
    header(0, 120, matrix=0x08) + PARAGRAPH,
    header(6, 64, rtl=True, matrix=0x35) + RTL,
    header(2, 1000, scale=3, matrix=0x17) + MIXED,
    header(3, 90, matrix=0x29) + CASES,
    header(0, 50, matrix=0x4A) + MARKS,
    header(1, 30, matrix=0x0E) + BREAKS,
    header(0, 0.25, rtl=True, scale=2, matrix=0x16) + RTL + MARKS,
    header(6, 100, scale=2, matrix=0x25) + RTL + MARKS,
]

os.makedirs(sys.argv[1], exist_ok=True)
for i, seed in enumerate(SEEDS):
    with open(os.path.join(sys.argv[1], f'seed{i:02d}'), 'wb') as f:
        f.write(seed)
