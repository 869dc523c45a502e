# Writes the starting corpus of the layout fuzz target: two bytes of viewport width, a
# page of the layout harness, a NUL byte and a style sheet; and nested boxes of each kind
# that measures its content; sheets with positioning, z-index, opacity, transforms and
# overflow for the painting and hit tests.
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
    b"div { position: relative; z-index: -1; opacity: 0.5; top: 3px }",
    b"div:nth-child(odd) { position: absolute; z-index: 2 } div { transform: rotate(10deg) scale(0.5) }",
    b"div { overflow: auto; height: 10px; border-radius: 4px } p { overflow-x: hidden }",
    b"div { transform: scale(0); position: sticky; top: 0 } span { position: fixed; left: 1px }",
]


def main():
    pages = []
    for folder in ('pages', 'paint-pages'):
        pages_folder = os.path.join(HERE, '..', 'tests', folder)
        for name in sorted(os.listdir(pages_folder)):
            if name.endswith('.html'):
                with open(os.path.join(pages_folder, name), 'rb') as f:
                    pages.append(f.read())
    pages.append(b"<div>" * 40 + b"<div style='width: 20px; height: 5px'></div>")
    pages.append(b"<ol start=3><li>a<li>b</ol><div>x<p>y</p><span>z<div>w</div>v</span></div>")
    seeds = []
    for width in (500, 37, 1200):
        for page in pages:
            for sheet in SHEETS:
                seeds.append(struct.pack('<H', width) + page + b"\0" + sheet)
    write_seeds(sys.argv[1], seeds)


if __name__ == "__main__":
    main()
