# Writes the starting corpus of the JSON parse fuzz target: the accepted, rejected and
# either-way texts of the JSON conformance suite when it is on the system (found as the
# project's tests find it), and a few texts of the program's own.
import os
import sys

SEEDS = [
    b'{"mac":"020000000001","vendor":"Caf\xc3\xa9 \xf0\x9f\x98\x80","names":["a","b"],"n":-0.50e+3}',
    b'\xef\xbb\xbf[true,false,null,{"":{}},[[]]]',
    b'"\\u00e9\\ud83d\\ude00\\n\\t\\"\\\\\\/"',
    b'[1,\r\n2 3]',
    b'{"a":1,"a":2}',
    b'[' * 300 + b']' * 300,
]

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for i, seed in enumerate(SEEDS):
    with open(os.path.join(out, 'seed%d' % i), 'wb') as f:
        f.write(seed)

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
data = os.environ.get('QUENVAIL_TESTDATA', os.path.join(root, '..', 'shared', 'testdata'))
suite = os.path.join(data, 'JSONTestSuite', 'test_parsing')
if os.path.isdir(suite):
    for name in sorted(os.listdir(suite)):
        with open(os.path.join(suite, name), 'rb') as f:
            text = f.read()
        if len(text) <= 65536:
            with open(os.path.join(out, 'suite-' + name), 'wb') as f:
                f.write(text)
