# Writes the pictures of the canvas's picture-loading tests into a folder and prints, for
# each, its name, width, height and the straight R, G, B, A bytes python's imaging library
# reads from it (hexadecimal): PNG at 8 and 16 bits, palette with transparency, grey with
# alpha, JPEG, GIF, BMP and a lossless WebP made by cwebp. Then the hostile files: 11 bytes,
# a PNG cut in half and a PNG whose header claims 70,000 x 70,000 pixels.
import io
import os
import struct
import subprocess
import sys
import zlib

import png
from PIL import Image

W, H = 13, 7


def rgba_picture():
    im = Image.new('RGBA', (W, H))
    for y in range(H):
        for x in range(W):
            alpha = 255 if x < 4 else (0 if x == 4 else 20 * x)
            im.putpixel((x, y), ((x * 19 + y * 7) % 256, (y * 37) % 256, (x * y * 11) % 256, alpha))
    return im


def save(folder, name, im, **options):
    path = os.path.join(folder, name)
    im.save(path, **options)
    return path


def sixteen_bit(folder, name):
    # RGBA at 16 bits per sample; each sample's low byte differs from its high byte.
    rows = []
    for y in range(H):
        row = []
        for x in range(W):
            row += [(x * 5000 + 123) % 65536, (y * 9000 + 77) % 65536, 40000, 65535 if x % 3 else 30000 + x]
        rows.append(row)
    path = os.path.join(folder, name)
    with open(path, 'wb') as f:
        png.Writer(W, H, greyscale=False, alpha=True, bitdepth=16).write(f, rows)
    return path


def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    im = rgba_picture()
    made = [
        save(folder, 'rgba8.png', im),
        sixteen_bit(folder, 'rgba16.png'),
        save(folder, 'palette.png', im.convert('RGB').quantize(16), transparency=3),
        save(folder, 'greyalpha.png', im.convert('LA')),
        save(folder, 'photo.jpg', im.convert('RGB'), quality=90),
        save(folder, 'still.gif', im.convert('RGB').quantize(32), transparency=5),
        save(folder, 'plain.bmp', im.convert('RGB')),
    ]
    webp = os.path.join(folder, 'lossless.webp')
    subprocess.run(['cwebp', '-quiet', '-lossless', '-exact', made[0], '-o', webp], check=True)
    made.append(webp)
    for path in made:
        # The WebP holds the PNG's pixels exactly (lossless, -exact).
        rgba = Image.open(made[0] if path == webp else path).convert('RGBA')
        print(os.path.basename(path), rgba.size[0], rgba.size[1], rgba.tobytes().hex())

    whole = open(made[0], 'rb').read()
    with open(os.path.join(folder, 'eleven.png'), 'wb') as f:
        f.write(whole[:11])
    with open(os.path.join(folder, 'cut.png'), 'wb') as f:
        f.write(whole[:len(whole) // 2])
    huge = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 70000, 70000, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(b'\x00' * 1000)) + chunk(b'IEND', b''))
    with open(os.path.join(folder, 'huge.png'), 'wb') as f:
        f.write(huge)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
