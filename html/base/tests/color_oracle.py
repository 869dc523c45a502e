#!/usr/bin/env python3
"""Expected values for the colour tests, one case a line, numbers only.

  cases FILE SCALE  colour parsing cases of a css-parsing-tests file: the input as
                    hexadecimal UTF-8 bytes ("-" when empty), then "null", "current", or the
                    red, green, blue and alpha bytes; SCALE is 255 when the file gives the
                    channels as 0..1 and 1 when it gives bytes (alpha is always 0..1)
  hsl FILE          hue, saturation, lightness and the expected red, green, blue fractions
                    of every hsl()/hsla() case of color3_hsl.json
  grid              colorsys.hls_to_rgb's red, green and blue over hue -720..720 step 7,
                    then saturation 0..100 step 5, then lightness 0..100 step 5
  names             every CSS named colour PIL knows, with its red, green and blue bytes
"""
import colorsys
import json
import re
import sys


def pairs(path):
    with open(path, encoding="utf-8") as f:
        items = json.load(f)
    return zip(items[::2], items[1::2])


def cases(path, scale):
    for text, expected in pairs(path):
        key = text.encode("utf-8").hex() or "-"
        if expected is None:
            print(key, "null")
        elif expected == "currentColor":
            print(key, "current")
        else:
            r, g, b, a = expected
            channels = [round(v * scale) for v in (r, g, b)] + [round(a * 255)]
            print(key, *channels)


HSL = re.compile(r"hsla?\(\s*([-0-9.]+)\s*,\s*([-0-9.]+)%\s*,\s*([-0-9.]+)%\s*(?:,\s*[-0-9.]+\s*)?\)")


def hsl(path):
    for text, expected in pairs(path):
        m = HSL.fullmatch(text)
        if not m or expected is None:
            sys.exit("unexpected case: %r" % text)
        print(*m.groups(), *(repr(float(v)) for v in expected[:3]))


def grid():
    lines = []
    for hue in range(-720, 721, 7):
        for s in range(0, 101, 5):
            for l in range(0, 101, 5):
                lines.append("%r %r %r" % colorsys.hls_to_rgb((hue / 360) % 1.0, l / 100, s / 100))
    print("\n".join(lines))


def names():
    from PIL import ImageColor

    for name, value in sorted(ImageColor.colormap.items()):
        print(name, *ImageColor.getrgb(value)[:3])


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "cases":
        cases(sys.argv[2], int(sys.argv[3]))
    elif mode == "hsl":
        hsl(sys.argv[2])
    elif mode == "grid":
        grid()
    elif mode == "names":
        names()
    else:
        sys.exit("unknown mode " + mode)
