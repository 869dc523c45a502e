# Writes the starting corpus of the rendering fuzz target: the program's own icons and
# pictures, and a few documents that reach the structure elements.
import glob
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..', '..'))

SEEDS = [
    b'<svg viewBox="0 0 10 10" overflow="hidden"><defs><g id="g"><rect width="4" height="4" rx="1"/></g>'
    b'<symbol id="s" viewBox="0 0 2 2"><circle r="1" cx="1" cy="1"/></symbol></defs>'
    b'<use href="#g" x="1"/><use href="#s" width="4" height="8"/><switch><path d="M0 0 a5 5 0 0 1 10 0z"'
    b' systemLanguage="en"/></switch><svg x="2" width="5" height="5" viewBox="0 0 1 1"><ellipse rx=".5" ry=".2"/>'
    b'</svg><g opacity=".5" transform="rotate(30 5 5) scale(0)"><line x2="9" stroke="red"/></g>'
    b'<polyline points="0,0 5,5 9" stroke="blue" fill="none" stroke-dasharray="1 2"/></svg>',
    b'<svg><g id="a"><use href="#b"/></g><g id="b"><use href="#a"/></g></svg>',
]

os.makedirs(sys.argv[1], exist_ok=True)
for i, seed in enumerate(SEEDS):
    with open(os.path.join(sys.argv[1], f'seed{i:02d}'), 'wb') as f:
        f.write(seed)
for path in sorted(glob.glob(os.path.join(ROOT, 'resources', 'icons', '*.svg')) +
                   glob.glob(os.path.join(ROOT, 'resources', 'pictures', '*.svg'))):
    shutil.copy(path, os.path.join(sys.argv[1], 'res-' + os.path.basename(path)))
