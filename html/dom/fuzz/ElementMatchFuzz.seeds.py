# Writes the starting corpus of the element matching fuzz target: a set-up byte, attribute
# lines for elements of the fixed tree, an empty line, then a selector list.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from seed_support import write_seeds  # noqa: E402

ATTRIBUTES = [
    b"",
    b"\x03class=a b  c\n\x05id=Main\n",
    b"\x07lang=en-US\n\x08disabled=\n\x02CLASS=B a\n",
    b"\x0ctitle=Hello World\n\x0drel=next prev\n",
]

SELECTORS = [
    b"li:nth-child(2n+1), li:nth-last-child(-n+2 of .a), ul > li + li ~ li",
    b"[title|=hello i], [rel~=next], [class^=a s], [id$=n], [title*=lo]",
    b":is(td, li):not(:empty), :where(.b) :first-of-type, :only-child",
    b":disabled, :enabled, fieldset legend:first-of-type input, :lang(en), :root",
    b"body :hover > *, p::after, ::before, .a .a .a .a .a .a .a .a li",
]


def main():
    seeds = []
    for setup in (0, 1, 6, 41):
        for attributes in ATTRIBUTES:
            for selector in SELECTORS:
                seeds.append(bytes([setup]) + attributes + b"\n" + selector)
    write_seeds(sys.argv[1], seeds)


if __name__ == "__main__":
    main()
