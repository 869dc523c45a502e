# Writes the starting corpus of the selector fuzz target: selector texts of every form the
# parser reads, each behind a set-up byte (flags in bits 0 and 1, quirks mode in bits 2 and 3).
import os
import sys

TEXTS = [
    "a, b > c + d ~ e f",
    "DIV.Foo#Bar[TYPE=Text][data-x='y' i][a|=b][c^=d s]:hover::before:focus",
    ":is(a, 1b):where(#a, .b):not(:focus, p)",
    ":nth-child(2n+1 of .a, p):nth-last-of-type(-n + 3):nth-of-type(odd):lang(en-US)",
    "ns|a|b *|* |p [ns|x] [*|y=z]",
    "::after, :first-line, a >, #1a, . x, [a=1], :nth-child(foo)",
    ":is(:is(:is(:not(a:hover) b) c) d)",
]


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for index, text in enumerate(TEXTS):
        for setup in (0, 1, 2, 3, 4, 7):
            with open(os.path.join(folder, "seed-%02d-%d" % (index, setup)), "wb") as f:
                f.write(bytes([setup]) + text.encode())


if __name__ == "__main__":
    main()
