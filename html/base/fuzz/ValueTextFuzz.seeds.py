# Writes the starting corpus of the value-text fuzz target: URLs and references of every
# shape the resolver distinguishes, data: URIs of both encodings, colours and token lists.
import base64
import os
import sys

SEEDS = [
    b'ab://h:8080/a/b?q=1#f',
    b'http://a/b/c/d;p?q',
    b'../../g?y#s',
    b'./g/.',
    b'//host/a/./b/../c',
    b'/a/b/../../../c/',
    b'c:\\dir\\file.png',
    b'localhost:8080/x',
    b'p#x?y',
    b'a b:c',
    b'ab://h/d/p?x../../z#y',
    b'http://h/dir/page.html?x#y#top',
    b'data:,a%20b+c%2',
    b'data:text/plain;charset=utf-8,%E2%82%AC%zz',
    b'data:image/png;base64,' + base64.b64encode(bytes(range(256))),
    b'data:;base64,SGVs\r\nbG8=!!QUJD',
    b'data:;base64,SGVsbG8',
    b'#0a0b0c',
    b'abc',
    b'  a0b1c2 ',
    b'currentColor',
    b'rgba(1, 2, 3, 0.5)',
    b'LightGoldenRodYellow',
    b'"a b" c\t"d',
    b'f(a, (b, c)), [x, y], {z}',
    b'\x00\x01binary\x1f',
]

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for i, seed in enumerate(SEEDS):
    with open(os.path.join(out, 'seed%d' % i), 'wb') as f:
        f.write(seed)
