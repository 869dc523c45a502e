# Writes the starting corpus of the view fuzz target: each page of the layout harness (read
# from the source tree) loaded into a view and then driven by one script of steps: hovering,
# a click, a selecting drag into the bottom edge with ticks, a double click, the wheel with
# and without Control (also a zero delta), the scrolling keys, Tab, copying, a resize, a new
# scale, a zoom, the bar's modes, anchor jumps, paints and a click that loads another page.
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
HARNESS = os.path.join(HERE, '..', '..', 'layout', 'tests')
FOLDERS = ['pages', 'paint-pages', 'flex-pages', 'table-pages', 'table-paint-pages', 'text-pages']
MAX_PAGE = 8192


def step(operation, a=0, b=0, c=0):
    return bytes([operation, a, b, c])


def load(page):
    return step(0, len(page) & 0xFF, len(page) >> 8) + page


def at(x, y):
    # The target's coordinates are byte * 4 - 64 device pixels.
    return (x + 64) // 4, (y + 64) // 4


PAINT = step(12)
SCRIPT = b''.join([
    step(8, 100, 75), PAINT,                                  # 400 x 300
    step(2, *at(40, 20)), step(2, *at(100, 60)),              # hover
    step(1, *at(20, 12)), step(3, *at(20, 12)),               # a click
    step(1, *at(20, 12)), step(2, *at(80, 150)), step(2, *at(83, 295)), step(2, *at(86, 295)),
    step(11, 40), step(3, *at(86, 295)),                      # a drag into the edge, ticks
    step(1, *at(30, 40), 2), step(3, *at(30, 40)),           # a double click
    step(6, 14, 0, 1),                                        # Ctrl+C
    step(5, 0xFF, 41, 0), step(5, 0x01, 41, 0),                # wheel down, up
    step(5, 0, 41, 0), step(5, 0, 41, 1),                       # zero deltas
    step(5, 0xFF, 41, 1), step(5, 0xFF, 41, 1),                 # Ctrl+wheel
    step(6, 5), step(6, 6), step(6, 1), step(6, 2), step(6, 3), step(6, 4), step(6, 0), step(6, 0, 1),
    step(6, 12, 0, 1), step(6, 13, 0, 1),                     # Ctrl+0, Ctrl+A
    step(7, 0x41), step(7, 0x41, 0, 1),
    step(13, 0), step(1, *at(396, 40)), step(2, *at(396, 250)), step(3, *at(396, 250)),  # the thumb
    step(1, *at(396, 290)), step(3, *at(396, 290)),           # paging
    step(13, 2), step(2, *at(390, 100)), step(11, 30), step(4), step(11, 30),
    step(9, 0, 0, 2), PAINT, step(10, 48), PAINT, step(14, 0), step(14, 2), step(5, 0xFF, 41, 0),
    step(13, 2, 1, 1), step(1, *at(20, 12)), step(3, *at(20, 12)),  # clicks on the press reload
    step(15, 0, 0, 0), step(15, 0, 0, 1), step(15, 0, 0, 2), step(11, 200), PAINT,
    step(8, 5, 5), PAINT, step(2, *at(10, 10)), step(8, 0, 0), PAINT,
])


def pages():
    for folder in FOLDERS:
        path = os.path.join(HARNESS, folder)
        for name in sorted(os.listdir(path)):
            if name.endswith('.html'):
                with open(os.path.join(path, name), 'rb') as f:
                    page = f.read()
                if len(page) <= MAX_PAGE:
                    yield page


def main(out):
    os.makedirs(out, exist_ok=True)
    for i, page in enumerate(pages()):
        with open(os.path.join(out, 'seed%d' % i), 'wb') as f:
            f.write(load(page) + SCRIPT)
    # Two loads in one stream, binary text, and a standalone SVG.
    extra = [
        load(b'<p><a href="#t">to t</a></p><div style="height:900px"></div><p id=t>t</p>') + SCRIPT +
        load(b'<p>second</p>') + SCRIPT,
        load(b'\x01\x02binary') + SCRIPT,
        load(b'\xef\xbb\xbf<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20"><rect width="5" '
             b'height="5"><animate attributeName="x" from="0" to="10" dur="1s" repeatCount="indefinite"/>'
             b'</rect></svg>') + SCRIPT,
    ]
    for i, seed in enumerate(extra):
        with open(os.path.join(out, 'extra%d' % i), 'wb') as f:
            f.write(seed)


if __name__ == '__main__':
    main(sys.argv[1])
