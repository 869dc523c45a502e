# Writes the starting corpus of the replaced element paint target: a set-up byte, then
# pieces separated by NUL bytes, each opening the element its first byte chooses (0 img,
# 1 video, 2 svg, 3 an svg rect, 4 a closing svg tag and a paragraph).
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from seed_support import write_seeds  # noqa: E402

PIECES = [
    b"\x00src=a.png width=50% height=-5 hspace=4.5 vspace=4px align=AbsMiddle>",
    b"\x00alt='a long alternative text that wraps' style='max-width: 100px'>",
    b"\x00src=b.png width=x hspace=-4 align='justify  middle'>",
    b"\x01poster=a.png src=t.svg width=30>",
    b"\x01poster=b.png>",
    b"\x02width=40 height=20 viewBox='0 0 4 2' style='--c: teal'>",
    b"\x02>",
    b"\x03width=5 height=5 fill='var(--c)' title='a \"q\" <b>'>",
    b"\x03style='fill: red'>1 &lt; 2 &amp; x</rect><style>rect { fill: blue }</style><text>t</text>",
    b"\x04class=p>after",
]


def main():
    seeds = []
    for setup in (0, 1, 2, 3):
        for piece in PIECES:
            seeds.append(bytes([setup]) + piece)
        seeds.append(bytes([setup]) + b"\0".join(PIECES))
        seeds.append(bytes([setup]) + b"\0".join(PIECES[5:9]))
    write_seeds(sys.argv[1], seeds)


if __name__ == "__main__":
    main()
