# Writes the starting corpus of the canvas image fuzz target: the six-byte header (kind and
# scale, drawn size, tile size, place; see CanvasImageFuzz.cpp) before small SVG documents
# and pictures of each format the loader knows, made by PIL.
import io
import os
import sys

from PIL import Image


def header(svg, scale=0, size=(80, 40), tile=(24, 16), place=0x21):
    return bytes([(1 if svg else 0) | (scale << 1), size[0], size[1], tile[0], tile[1], place])


SVGS = [
    b'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 10"><rect width="20" height="10" fill="#2080c0"/>'
    b'<circle cx="10" cy="5" r="4" fill="red"/></svg>',
    b'<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><path d="M1 1 L15 8 L1 15z" '
    b'stroke="#000" stroke-width="2" fill="none"/></svg>',
    b'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 0 10"/>',
]


def pictures():
    im = Image.new('RGBA', (7, 5))
    for x in range(7):
        for y in range(5):
            im.putpixel((x, y), (x * 36, y * 50, 200, 40 + x * 30))
    for fmt, mode in (('PNG', 'RGBA'), ('PNG', 'P'), ('GIF', 'P'), ('BMP', 'RGB'), ('JPEG', 'RGB'), ('WEBP', 'RGBA')):
        out = io.BytesIO()
        try:
            im.convert(mode).save(out, fmt)
        except (KeyError, OSError):
            continue
        yield fmt.lower() + mode, out.getvalue()


def main(folder):
    os.makedirs(folder, exist_ok=True)
    n = 0
    for i, svg in enumerate(SVGS):
        for scale in (0, 3):
            with open(os.path.join(folder, 'svg%d-%d' % (i, scale)), 'wb') as f:
                f.write(header(True, scale) + svg)
    for name, data in pictures():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(header(False, 1, size=(250, 28), tile=(4, 4), place=0x9F) + data)
        n += 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
