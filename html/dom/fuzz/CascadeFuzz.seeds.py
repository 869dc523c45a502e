# Writes the starting corpus of the cascade fuzz target: a set-up byte (the element to
# hover; bit 7 for an unindexed sheet), then an author sheet.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from seed_support import write_seeds  # noqa: E402

SHEETS = [
    b"li { color: red; counter-increment: c } ul { counter-reset: c 5 d } li::before { content: 'x' }",
    b"li.a::after { content: none } ::before { color: blue } a:hover { color: green; font-size: 2em }",
    b"p { font-size: x-large; line-height: 1.5 } span { font-size: 20000px; border: 0.5px solid }",
    b"@media (min-width: 5000px) { * { display: none } } div { display: flex } div > * { display: inline-grid }",
    b"html { font-size: 10px } * { width: 2rem; margin: 1em auto; border: 2.7px dashed; aspect-ratio: 0.0001 }",
    b"#s { --w: 30px; width: var(--w); font-weight: bolder } #s * { font-weight: lighter; z-index: 1e12 }",
    b"td { float: left; display: table-cell; text-decoration: underline } b { font-family: monospace }",
    b"section { display: grid; grid-template-columns: 1fr 2em 10px; font-size: 10cqw } i { line-height: 150% }",
    b":hover > * { counter-reset: x; outline: 3px solid } li:hover { counter-increment: x 2 } ul:hover { order: 3 }",
]


def main():
    seeds = []
    for setup in (0, 3, 7, 12, 0x85):
        for sheet in SHEETS:
            seeds.append(bytes([setup]) + sheet)
    write_seeds(sys.argv[1], seeds)


if __name__ == "__main__":
    main()
