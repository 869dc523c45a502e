# Writes the starting corpus of the declared-style fuzz target: declaration texts of every
# property family, var() chains, cycles and fallbacks spread over the three elements (cut
# at byte 0x1E), and deferred math, each behind the metrics prefix that StyleFuzz.cpp reads
# (the first byte, then six metric bytes or six raw singles).
import os
import sys

SMALL_METRICS = bytes([0, 16, 16, 8, 8, 200, 100])

TEXTS = [
    "display: block; visibility: initial; float: left; overflow: hidden scroll; overflow-y: auto",
    "width: calc(2em + 10px); height: min(10px, 5%, 1vw); margin: 1px auto 3%; padding: 1px 2px",
    "color: rgb(1 2 3 / 50%); background-color: hsl(120deg 100% 50%); border-color: red #abc",
    "--a: 1px; --b: var(--a) var(--a)\x1e--c: var(--b); width: var(--c, 3px)\x1ewidth: var(--c); top: calc(var(--a) * 2 + 1em)",
    "--a: var(--b); --b: var(--a)\x1e\x1ewidth: var(--a); height: var(--nothing, var(--also-nothing, 2px))",
    "--u: url(x.png)\x1e\x1elist-style-image: var(--u); content: var(--u) 'x'",
    "border-top-left-radius: 2px 10%; border-radius-x: 1px 2px 3px 4px; border-spacing: 2px 3px",
    "font-weight: 450; font-size: larger; line-height: 1.5; opacity: 50%; aspect-ratio: 16 / 9; order: -3",
    "text-decoration-line: underline line-through; text-emphasis-position: over right; z-index: auto",
    "word-wrap: break-word; grid-gap: 1px 2px; font-variant-caps: small-caps; -webkit-user-select: none",
    "border: inherit !important; margin-left: 2px; margin: 1px",
    "--x:; width: var(--x) 10px; height: clamp(1px, 50%, 1rem); left: max(1vmin, 2vmax)",
    "background: url(a.png) no-repeat center / cover, linear-gradient(red, blue) fixed content-box padding-box, blue",
    "background-position: right 10px, top; background-size: auto 20px, contain; background-repeat: repeat-x, no-repeat",
    "list-style: none url(x.png); list-style: square inside; background-image: url(a.png), none",
    "font: italic small-caps bold 14px/1.5 \"Segoe UI\", sans-serif; font-family: \"A,B\", Times New Roman; font: caption",
    "text-decoration: underline overline dotted 2px red; text-decoration: none; text-emphasis: filled circle red",
    "border: 1px solid red; border-left: thick double; outline: dotted; border-radius: 10px 20px / 5px",
    "flex: 2 10px; flex: none; flex-flow: column wrap; align-items: first baseline; justify-self: unsafe flex-end",
    "grid-template-columns: repeat(3, 1fr minmax(10px, auto)) 100px; grid-template-rows: repeat(2000, 10px)",
    "grid-column: span 3 / -1; grid-row: 2; grid-column-start: auto; grid-row-end: span 2",
    "content: '\\2192 x' \"caf\u00e9 \\\"q\\\"\" 'a\\\nb' 'x\ty'; font-family: \"\u65e5\u672c\", serif",
]


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for index, text in enumerate(TEXTS):
        with open(os.path.join(folder, "seed-%02d" % index), "wb") as f:
            f.write(SMALL_METRICS + text.encode())
    # Raw singles: zero, not-a-number and infinity among the metrics.
    import struct
    raw = bytes([1]) + struct.pack("<6f", 16.0, float("nan"), float("inf"), 0.0, -5.0, 1e30)
    with open(os.path.join(folder, "seed-raw"), "wb") as f:
        f.write(raw + TEXTS[1].encode())


if __name__ == "__main__":
    main()
