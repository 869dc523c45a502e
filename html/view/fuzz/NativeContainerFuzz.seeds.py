# Writes the starting corpus of the native container fuzz target: URL and base pairs of
# every kind of base, small pictures of each sniffed kind, data: URIs, sheets and names
# that try to leave the resource folder.
import base64
import os
import sys

GIF = (b'GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00'
       b',\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;')
SEEDS = [
    b'\x00c.png\x00http://dev.lan/a/b.html',
    b'\x00../c.png\x00https://dev.lan/d/e/',
    b'\x00my%20pic.png\x00/srv/pages',
    b'\x00//cdn/x\x00/srv',
    b'\x00100%zz%4\x00',
    b'\x00#logo\x00x',
    b'\x01' + GIF,
    b'\x01<svg xmlns="http://www.w3.org/2000/svg" width="2" height="2"/>',
    b'\x01RIFF\x00\x00\x00\x00WEBPVP8L',
    b'\x01\x89PNG\r\n\x1a\n',
    b'\x02image/gif;base64,' + base64.b64encode(GIF),
    b'\x02,%3Csvg%3E',
    b'\x03a{}\r\nb{}\nc{}',
    b'\x04../outside/secret',
    b'\x04%2e%2e/outside/secret',
    b'\x04link',
    b'\x04away/secret',
    b'\x04ok.css',
]

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for i, seed in enumerate(SEEDS):
    with open(os.path.join(out, 'seed%d' % i), 'wb') as f:
        f.write(seed)
