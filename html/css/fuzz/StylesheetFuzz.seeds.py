# Writes the starting corpus of the style sheet fuzz target: sheets with nested media,
# supports and layer blocks, markers, ignored at-rules and rules with bad selectors, each
# behind set-up bytes (quirks mode, top-level flag, adopted media context).
import os
import sys

TEXTS = [
    "a, b { color: red } #x.y div > p:hover::before { margin: 1px } * {}",
    "@media print { a {} } @media (max-width: 400px) { @media (prefers-color-scheme: dark) { b {} } }",
    "@supports (display: grid) and (color: red) { a {} } @supports not (foo: bar) { b {} } "
    "@supports (a: b) and (c: d) or (e: f) { c {} } @supports selector(a > b) { d {} }",
    "@layer base { a {} } @layer x; <!-- b {} --> @charset \"x\"; @import url(a.css); @font-face { x: y }",
    "a, b:foo { color: red } .C#D[TYPE=Text] {} :is(a, 1b) {} :nth-child(2n+1 of .a) {}",
    "@media screen { @supports ((color: red) or (x: y)) { @layer { .a .b ~ .c {} } } }",
    "a { content: '\\2192' } b:nth-child( -n + 3 ) { content: \"\u2192 more\" } "
    ":is(.a, b > c):not(d, .e) { top: 1px } :where(p):nth-last-of-type(odd) {}",
]


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for index, text in enumerate(TEXTS):
        for setup in (4, 5, 12, 0):
            with open(os.path.join(folder, "seed-%02d-%d" % (index, setup)), "wb") as f:
                f.write(bytes([setup]) + text.encode())


if __name__ == "__main__":
    main()
