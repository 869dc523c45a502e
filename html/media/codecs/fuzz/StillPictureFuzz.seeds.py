# Writes the starting corpus of the still-picture loader's fuzz target: one small picture of
# every format the loader reads, made by python's imaging library (PNG plain and Adam7,
# JPEG baseline and progressive, GIF, BMP plain and RLE-free, PPM, PGM, TIFF and WebP).
import io
import os
import sys

from PIL import Image


def main(folder):
    im = Image.new('RGBA', (7, 5))
    for y in range(5):
        for x in range(7):
            im.putpixel((x, y), (x * 36, y * 50, 120, 40 + x * 30))
    rgb = im.convert('RGB')
    pictures = {
        'still.png': (im, 'PNG', {}),
        'adam7.png': (im, 'PNG', {'interlace': 1}),
        'palette.png': (rgb.quantize(8), 'PNG', {}),
        'baseline.jpg': (rgb, 'JPEG', {}),
        'progressive.jpg': (rgb, 'JPEG', {'progressive': True}),
        'grey.jpg': (rgb.convert('L'), 'JPEG', {}),
        'still.gif': (rgb.quantize(16), 'GIF', {}),
        'rgb.bmp': (rgb, 'BMP', {}),
        'palette.bmp': (rgb.quantize(16), 'BMP', {}),
        'rgb.ppm': (rgb, 'PPM', {}),
        'grey.pgm': (rgb.convert('L'), 'PPM', {}),
        'rgba.tif': (im, 'TIFF', {'compression': 'tiff_lzw'}),
        'lossless.webp': (im, 'WEBP', {'lossless': True}),
        'lossy.webp': (im, 'WEBP', {'quality': 50}),
    }
    for name, (picture, kind, options) in pictures.items():
        buf = io.BytesIO()
        picture.save(buf, kind, **options)
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(buf.getvalue())
    with open(os.path.join(folder, 'p3.ppm'), 'wb') as f:
        f.write(b'P3\n2 2\n15\n0 1 2 3 4 5\n6 7 8 9 10 15\n')
    with open(os.path.join(folder, 'rgba.pam'), 'wb') as f:
        f.write(b'P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n' + bytes(range(8)))


if __name__ == '__main__':
    main(sys.argv[1])
