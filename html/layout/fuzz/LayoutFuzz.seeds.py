# Writes the starting corpus of the layout fuzz target: two bytes of viewport width, a
# page of the layout harness, a NUL byte and a style sheet; nested boxes of each kind that
# measures its content; and positioned boxes of every kind with z-indexes.
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'dom', 'fuzz'))
from seed_support import write_seeds  # noqa: E402

SHEETS = [
    b"",
    b"div { float: left; padding: 1px }",
    b"div { width: fit-content; max-width: 90% }",
    b"div { position: absolute; margin: 0 auto; min-width: 5px }",
    b"div { overflow: hidden; clear: both; box-sizing: border-box; padding: 3% }",
    b"div { position: absolute; left: 10%; right: 5px; top: 0; bottom: 0; margin: auto; max-height: 50% }",
    b"div:nth-child(odd) { position: relative; z-index: 3 } div:nth-child(even) { position: fixed; z-index: -2;"
    b" right: 0; width: 40% }",
    b"div { position: sticky; top: 0; left: 0; bottom: 10px } img { position: absolute; inset: 0; margin: auto }",
]


def main():
    pages_folder = os.path.join(HERE, '..', 'tests', 'pages')
    pages = []
    for name in sorted(os.listdir(pages_folder)):
        if name.endswith('.html'):
            with open(os.path.join(pages_folder, name), 'rb') as f:
                pages.append(f.read())
    pages.append(b"<div>" * 40 + b"<div style='width: 20px; height: 5px'></div>")
    pages.append(b"<ol start=3><li>a<li>b</ol><div>x<p>y</p><span>z<div>w</div>v</span></div>")
    pages.append(b"<div style='position: absolute; z-index: 1'>" * 30 + b"<div style='height: 5px'></div>")
    pages.append(b"".join(b"<div style='position: relative; z-index: %d'><div style='position: absolute;"
                          b" z-index: %d; right: 0; bottom: 0; height: 10px'></div></div>" % (i % 5 - 2, -i)
                          for i in range(20)))
    pages.append(b"<div style='position: relative; height: 100px'><span><div style='position: absolute;"
                 b" top: 0; bottom: 0; width: 50%'>a</div></span><img style='position: fixed; bottom: 0;"
                 b" width: 20px; aspect-ratio: 2'></div>")
    seeds = []
    for width in (500, 37, 1200):
        for page in pages:
            for sheet in SHEETS:
                seeds.append(struct.pack('<H', width) + page + b"\0" + sheet)
    write_seeds(sys.argv[1], seeds)


if __name__ == "__main__":
    main()
