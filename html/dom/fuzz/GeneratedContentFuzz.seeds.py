# Writes the starting corpus of the generated-content fuzz target: content values cut at
# NUL bytes, as the target reads them.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from seed_support import write_seeds  # noqa: E402

VALUES = [
    b"'a b'", b'"\\201C"', b'"\\25B8 "', b"'x' counter(item) 'y'", b"counter(item, upper-roman)",
    b"counters(item, '.', lower-alpha)", b"attr(title)", b"attr(data-x) ' ' attr(TITLE)", b"url('a.png')",
    b"url()", b"url(b.png) 'after'", b"open-quote 'q' close-quote", b"none", b"normal",
    b"'\\0\\D800\\110000\\FFFFFF\\41 B'", b"'line\\\nbreak\\\r\nend'", b"'unterminated \\", b"attr(title",
    b"'\\1F600\\\xc3\xa9'", b"counter()", b"image-set('x') 'y'", b"'tab\there'",
]


def main():
    seeds = list(VALUES)
    seeds.append(b"\0".join(VALUES[:8]))
    seeds.append(b"\0".join(VALUES[8:]))
    seeds.append(b"attr(title)\0'same'\0'same'\0'sa' 'me'\0url(a.png)\0url(a.png)")
    write_seeds(sys.argv[1], seeds)


if __name__ == "__main__":
    main()
