# Writes the starting corpus of the document input fuzz target: a page, a NUL byte and steps
# of four bytes (operation, x / 4, y / 4, argument) that hover, press, click, scroll, type,
# move the focus, select and rebuild over pages with links, fields, scroll boxes, breaks,
# preformatted text and hidden or unselectable runs.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from seed_support import write_seeds  # noqa: E402

PAGES = [
    b"<p>one two three</p><p><a href=u>link <b>bold</b></a> tail</p><field>f</field>",
    b"<div class=s><p>1</p><p>2</p><p>3</p><p>4</p></div><div style='width:40px;overflow:auto;height:20px;"
    b"white-space:nowrap'>aaaaaaaaaaaaaaaaaaa</div>",
    b"<p>a<br><br>b <span>none</span> <i>hidden</i> c</p><pre>x  y\nz</pre>"
    b"<p style='white-space:pre-line'>l  m\nn</p>",
    b"<div><field>1</field><div style='display:none'><field>2</field></div><field>3</field></div>",
    b"<table><tr><td>cell <b>b</b><td>two</table><ul><li>item<li>item</ul>",
]


def step(operation, x, y, argument):
    return bytes([operation, x, y, argument])


# Hover and press along the page, a click, a double click, the wheel both ways, keys and a
# character, focus moves, a drag selection, a word selection, select-all with the text, a
# restyle, a fragment, a removal, and the same events again.
SCRIPT = b"".join([
    step(0, 4, 2, 0), step(0, 4, 7, 0), step(1, 4, 7, 0), step(2, 4, 7, 0), step(1, 4, 7, 1), step(2, 4, 7, 0),
    step(4, 4, 5, 0x80), step(4, 4, 5, 0x7F), step(5, 9, 0, 9), step(6, 0, 0, 65), step(6, 0, 0, 200),
    step(7, 0, 0, 3), step(7, 0, 0, 2), step(13, 1, 1, 5), step(8, 1, 2, 0), step(9, 20, 12, 0),
    step(12, 0, 0, 2), step(14, 3, 0, 0), step(10, 2, 2, 0), step(11, 30, 12, 0), step(12, 0, 0, 0),
    step(15, 0, 0, 0), step(0, 4, 7, 0), step(16, 3, 0, 4), step(0, 4, 2, 0), step(17, 4, 2, 7),
    step(1, 4, 2, 0), step(3, 0, 0, 0), step(12, 0, 0, 0), step(14, 10, 0, 0),
])

if __name__ == '__main__':
    write_seeds(sys.argv[1], [page + b"\0" + SCRIPT for page in PAGES] + [page + b"\0" for page in PAGES])
