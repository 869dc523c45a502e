# Writes the starting corpus of the animated WebP decoder's fuzz target: small animations
# made by python's imaging library, lossless and lossy, with partly transparent frames that
# the encoder crops and blends, and a loop count.
import io
import os
import sys

from PIL import Image


def main(folder):
    frames = []
    for i in range(3):
        im = Image.new('RGBA', (9, 7), (0, 0, 0, 0))
        for y in range(2, 6):
            for x in range(i, i + 4):
                im.putpixel((x, y), (200, 40 * i, 90, 255 if i != 1 else 128))
        frames.append(im)
    for name, options in (('lossless.webp', {'lossless': True}), ('lossy.webp', {'quality': 40}),
                          ('looped.webp', {'lossless': True, 'loop': 3, 'minimize_size': True})):
        buf = io.BytesIO()
        frames[0].save(buf, 'WEBP', save_all=True, append_images=frames[1:], duration=[30, 0, 50], **options)
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(buf.getvalue())


if __name__ == '__main__':
    main(sys.argv[1])
