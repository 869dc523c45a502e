# Writes the starting corpus of the XML read fuzz target: a catalog file, references,
# comments, and the refused shapes (a document type, nesting, a wrong end tag).
import os
import sys

SEEDS = [
    b'<?xml version="1.0" encoding="UTF-8"?>\n<CONFIG><Cache Count="1"><Item0 Known="True" '
    b'HWAddr="001A2B3C4D5E" Comment="a &amp; b &#233;&#x1F600;" FirstSeen="2025-01-05T10:00:00.000Z" '
    b'LastSeen="2025-01-13T14:00:00.000Z"/></Cache></CONFIG>\n',
    b'\xef\xbb\xbf<!-- c --><a b=\'1\'>t<![CDATA[<x>]]><?pi x?></a>',
    b'<!DOCTYPE a [<!ENTITY x "y">]><a>&x;</a>',
    b'<a>' * 20 + b'</a>' * 20,
    b'<a></b>',
]

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for i, seed in enumerate(SEEDS):
    with open(os.path.join(out, 'seed%d' % i), 'wb') as f:
        f.write(seed)
