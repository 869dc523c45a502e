# Writes more of the starting corpus of the lossless decoder's fuzz target (the committed
# LosslessDecodeFuzz.seeds/ folder holds a few of the same kind): small pictures made here
# and coded by cwebp, lossless at several efforts (a "VP8L" payload behind the byte 0),
# lossy with a lossless alpha plane (an "ALPH" payload behind the byte 1 and the frame size)
# and each whole file (behind the byte 2).
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile


def chunk(data, fourcc):
    at = 12
    while at + 8 <= len(data):
        size = struct.unpack_from('<I', data, at + 4)[0]
        if data[at:at + 4] == fourcc:
            return data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    return None


def picture(width, height, colours, seed):
    rnd = random.Random(seed)
    palette = [bytes(rnd.randrange(256) for _ in range(4)) for _ in range(colours)]
    rows = []
    for y in range(height):
        for x in range(width):
            if colours:
                rows.append(palette[(x // 3 + y // 2 + (rnd.randrange(4) == 0)) % colours])
            else:
                rows.append(bytes([x * 255 // max(1, width - 1), y * 255 // max(1, height - 1),
                                   (x + y) * 3 & 255, (x * y) % 256]))
    header = 'P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n' % (width, height)
    return header.encode() + b''.join(rows)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    if shutil.which('cwebp') is None:
        return
    work = tempfile.mkdtemp()
    try:
        n = 0
        for width, height, colours in [(1, 1, 0), (7, 5, 0), (16, 9, 3), (33, 17, 0), (24, 24, 16), (40, 3, 200)]:
            src = os.path.join(work, 'p.pam')
            with open(src, 'wb') as f:
                f.write(picture(width, height, colours, n))
            for options, name, prefix in [(['-lossless', '-z', '0'], b'VP8L', None),
                                          (['-lossless', '-z', '9'], b'VP8L', None),
                                          (['-q', '60', '-alpha_method', '1', '-alpha_filter', 'none'], b'ALPH',
                                           bytes([1, width - 1, height - 1]))]:
                dst = os.path.join(work, 'p.webp')
                subprocess.run(['cwebp', '-quiet'] + options + [src, '-o', dst], check=True)
                with open(dst, 'rb') as f:
                    whole = f.read()
                payload = chunk(whole, name)
                with open(os.path.join(out, 'file%02d' % n), 'wb') as f:
                    f.write(b'\x02' + whole)
                if payload is None or (prefix is not None and (width > 256 or height > 256)):
                    continue
                with open(os.path.join(out, 'seed%02d' % n), 'wb') as f:
                    f.write((prefix or b'\0') + payload)
                n += 1
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
