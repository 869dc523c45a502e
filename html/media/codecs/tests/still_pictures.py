# The still pictures of the picture loading tests, made at test time, and their reference
# decodings. The command line and the .ref layout are animation_reference.py's: one frame,
# loop -1, red, green, blue, alpha straight (not premultiplied).
#
#   still_pictures.py make FOLDER   writes the files and, beside each file its reference
#                                   reads, FILE.ref; prints the files' names one a line
#
# The reference decoder follows the name: .png through netpbm's pngtopam -alphapam, .jpg
# through djpeg (cmyk_*.jpg through ImageMagick's own conversion to sRGB, and PAM, which the
# library does not read, through ImageMagick too), .webp through dwebp -pam, and every
# other file (also a PNG's copy named *.png.pil) through python's imaging library. Two
# files go to another reference: pngtopam -alphapam leaves the pixels of an RGB key opaque,
# so png_rgbkey*.png go to the library, and the library's RLE4 reading loses the rows after
# an odd absolute run, so bmp_rle4.bmp goes to ImageMagick. A file its reference refuses
# gets no .ref.

import concurrent.futures
import io
import os
import random
import shutil
import subprocess
import sys

import png
from PIL import Image

W, H = 13, 11  # odd sizes reach every Adam7 pass and partial bytes of packed rows


def samples(channels, maxval, seed):
    """H rows of W x channels samples: ramps with a seeded scatter."""
    rnd = random.Random(seed)
    rows = []
    for y in range(H):
        row = []
        for x in range(W):
            for c in range(channels):
                if rnd.random() < 0.3:
                    row.append(rnd.randint(0, maxval))
                else:
                    row.append(((x * 7 + y * 5 + c * 3) * maxval) // (W * 7 + H * 5 + 9))
        rows.append(row)
    return rows


def write_png(folder, name, rows, **kw):
    buf = io.BytesIO()
    png.Writer(W, H, **kw).write(buf, rows)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(buf.getvalue())
    return name


def make_png(folder):
    names = []
    kinds = [('grey', 1, False, [1, 2, 4, 8, 16]), ('rgb', 3, False, [8, 16]),
             ('greyalpha', 2, True, [8, 16]), ('rgba', 4, True, [8, 16])]
    for interlace in (False, True):
        tag = 'adam7' if interlace else 'plain'
        for kind, channels, alpha, depths in kinds:
            for depth in depths:
                rows = samples(channels, (1 << depth) - 1, depth * 10 + channels)
                names.append(write_png(folder, f'png_{kind}{depth}_{tag}.png', rows, greyscale=channels <= 2,
                                       alpha=alpha, bitdepth=depth, interlace=interlace))
        for depth in (1, 2, 4, 8):
            count = 1 << depth
            rnd = random.Random(depth)
            palette = [(rnd.randint(0, 255), rnd.randint(0, 255), rnd.randint(0, 255), rnd.randint(0, 255))
                       for _ in range(count)]
            rows = samples(1, count - 1, depth)
            names.append(write_png(folder, f'png_palette{depth}_{tag}.png', rows, palette=palette,
                                   bitdepth=depth, interlace=interlace))
    # Transparent keys: grey at 1 to 16 bits and RGB at 8 and 16, each key present in the picture.
    for depth in (1, 2, 4, 8, 16):
        rows = samples(1, (1 << depth) - 1, depth + 50)
        names.append(write_png(folder, f'png_greykey{depth}.png', rows, greyscale=True, bitdepth=depth,
                               transparent=rows[2][3]))
    for depth in (8, 16):
        rows = samples(3, (1 << depth) - 1, depth + 60)
        names.append(write_png(folder, f'png_rgbkey{depth}.png', rows, greyscale=False, bitdepth=depth,
                               transparent=tuple(rows[4][6:9])))
    # Palette with fewer alphas than entries: the rest stay opaque.
    palette = [(i * 16, 255 - i * 16, i * 5, 255) for i in range(16)]
    palette[:5] = [(r, g, b, a) for (r, g, b, _), a in zip(palette[:5], (0, 60, 128, 200, 254))]
    names.append(write_png(folder, 'png_palettealpha.png', samples(1, 15, 77), palette=palette, bitdepth=4))
    # Every filter: pngcrush refilters an 8-bit and a 16-bit RGBA picture (5 is adaptive).
    for source in ('png_rgba8_plain.png', 'png_rgba16_plain.png'):
        for f in range(6):
            name = source.replace('_plain.png', f'_filter{f}.png')
            subprocess.run(['pngcrush', '-q', '-force', '-f', str(f), os.path.join(folder, source),
                            os.path.join(folder, name)], check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            names.append(name)
    # The library's reading of every PNG too.
    for name in list(names):
        shutil.copyfile(os.path.join(folder, name), os.path.join(folder, name + '.pil'))
        names.append(name + '.pil')
    return names


def in_parallel(job, items):
    """Runs job over items, four at a time (they mostly wait for a tool); raises the first failure."""
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        list(pool.map(job, items))


def picture(mode, seed):
    """A W x H picture of the mode with ramps and a seeded scatter, through the library."""
    channels = len(Image.new(mode, (1, 1)).getbands())
    data = bytes(v for row in samples(channels, 255, seed) for v in row)
    return Image.frombytes(mode, (W, H), data)


def make_jpeg(folder):
    names = []
    ppm = os.path.join(folder, 'jpeg_source.ppm')
    picture('RGB', 5).resize((W * 4, H * 4)).save(ppm)
    pgm = os.path.join(folder, 'jpeg_source.pgm')
    picture('L', 6).resize((W * 4, H * 4)).save(pgm)
    for name, source, options in [('jpeg_baseline.jpg', ppm, []),
                                  ('jpeg_progressive.jpg', ppm, ['-progressive']),
                                  ('jpeg_grey.jpg', pgm, []),
                                  ('jpeg_420.jpg', ppm, ['-sample', '2x2']),
                                  ('jpeg_444.jpg', ppm, ['-sample', '1x1']),
                                  ('jpeg_restart.jpg', ppm, ['-restart', '1', '-optimize'])]:
        subprocess.run(['cjpeg', '-quality', '85', *options, '-outfile', os.path.join(folder, name), source],
                       check=True)
        names.append(name)
    subprocess.run(['/usr/bin/convert', ppm, '-colorspace', 'CMYK', os.path.join(folder, 'cmyk_adobe.jpg')],
                   check=True)
    names.append('cmyk_adobe.jpg')  # ImageMagick writes YCCK (Adobe transform 2)
    picture('RGB', 7).resize((W * 4, H * 4)).convert('CMYK').save(os.path.join(folder, 'cmyk_plain.jpg'))
    names.append('cmyk_plain.jpg')  # the library writes CMYK (Adobe transform 0)
    return names


def make_webp(folder):
    names = []
    rgba = os.path.join(folder, 'webp_source.png')
    im = picture('RGBA', 9).resize((W * 3, H * 3))
    # The pixel the premultiplication rounds: red 1 at alpha 200.
    im.putpixel((0, 0), (1, 0, 0, 200))
    im.save(rgba)
    names.append('webp_source.png')
    pair = os.path.join(folder, 'webp_pair.png')
    im = Image.new('RGBA', (2, 1))
    im.putpixel((0, 0), (255, 0, 0, 128))
    im.putpixel((1, 0), (255, 0, 0, 0))
    im.save(pair)
    subprocess.run(['cwebp', '-quiet', '-lossless', '-exact', pair, '-o', os.path.join(folder, 'webp_pair.webp')],
                   check=True)
    names.append('webp_pair.webp')
    for name, options in [('webp_lossy.webp', ['-q', '80', '-noalpha']), ('webp_lossless.webp', ['-lossless']),
                          ('webp_alpha.webp', ['-q', '80', '-alpha_q', '100', '-exact']),
                          ('webp_lossless_alpha.webp', ['-lossless', '-exact'])]:
        subprocess.run(['cwebp', '-quiet', *options, rgba, '-o', os.path.join(folder, name)], check=True)
        names.append(name)
    return names


def bmp_file(width, height, bits, compression, palette, data):
    """A BMP with a 40-byte header; height negative for top-down rows."""
    import struct
    colours = b''.join(bytes((b, g, r, 0)) for r, g, b in palette)
    offset = 14 + 40 + len(colours)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, compression, len(data), 2835, 2835,
                       len(palette), 0)
    return b'BM' + struct.pack('<IHHI', offset + len(data), 0, 0, offset) + info + colours + data


def rle4_bmp():
    """RLE4 rows (bottom-up) with runs, an absolute block of odd length, a delta and an early end."""
    palette = [(i * 17, 255 - i * 17, (i * 40) % 256) for i in range(16)]
    data = bytearray()
    for y in range(H):
        if y == 3:
            data += bytes((0, 2, 4, 1))  # delta: 4 right, 1 up; the skipped pixels keep entry 0
            continue
        if y == 4:
            data += bytes((5, 0x3A, 0, 0))
            continue
        data += bytes((6, 0x12))  # run of six: 1, 2, 1, 2, 1, 2
        data += bytes((0, 5, 0x34, 0x56, 0x70, 0))  # absolute: 3, 4, 5, 6, 7 (padded to a word)
        data += bytes((2, (y % 16) * 17, 0, 0))
    data += bytes((0, 1))
    return bmp_file(W, H, 4, 2, palette, bytes(data))


def core_bmp():
    """The OS/2 core header (12 bytes): 8-bit indices, palette entries of three bytes."""
    import struct
    palette = b''.join(bytes((i, 255 - i, (i * 7) % 256)) for i in range(256))
    stride = (W + 3) // 4 * 4
    data = b''.join(bytes((x * 17 + y * 9) % 256 for x in range(W)) + bytes(stride - W) for y in range(H))
    offset = 14 + 12 + len(palette)
    return (b'BM' + struct.pack('<IHHI', offset + len(data), 0, 0, offset) + struct.pack('<IHHHH', 12, W, H, 1, 8)
            + palette + data)


def rgb555_bmp():
    """16 bits without bit fields: the default 5-5-5, the top bit unused."""
    stride = (W * 2 + 3) // 4 * 4
    rows = b''
    for y in range(H):
        row = b''.join((((x * 3) % 32) << 10 | ((y * 5) % 32) << 5 | (x + y) % 32 | (x % 2) << 15).to_bytes(2, 'little')
                       for x in range(W))
        rows += row + bytes(stride - len(row))
    return bmp_file(W, H, 16, 0, [], rows)


def top_down_bmp(im):
    """24-bit rows stored top-down (negative height)."""
    rows = b''
    raw = im.tobytes()
    stride = (W * 3 + 3) // 4 * 4
    for y in range(H - 1, -1, -1):  # im is flipped: its last row is the picture's first
        row = raw[y * W * 3:(y + 1) * W * 3]
        row = b''.join(bytes((row[i + 2], row[i + 1], row[i])) for i in range(0, len(row), 3))
        rows += row + bytes(stride - len(row))
    return bmp_file(W, -H, 24, 0, [], rows)


def make_library(folder):
    """BMP, the Netpbm formats, TIFF and still GIF through the library and ImageMagick."""
    names = []

    def save(im, name, **kw):
        im.save(os.path.join(folder, name), **kw)
        names.append(name)

    conversions = []  # ImageMagick's runs, all from files the library writes first

    def magick(source, name, *options, prefix=''):
        conversions.append(['/usr/bin/convert', os.path.join(folder, source), *options,
                            prefix + os.path.join(folder, name)])
        names.append(name)

    rgb, rgba, grey = picture('RGB', 1), picture('RGBA', 2), picture('L', 3)
    save(rgb, 'bmp_24.bmp')
    save(rgba, 'bmp_32.bmp')
    save(grey, 'bmp_8grey.bmp')
    save(rgb.quantize(16), 'bmp_4.bmp')
    save(rgb.quantize(256), 'bmp_8.bmp')
    save(grey.convert('1'), 'bmp_1.bmp')
    save(rgb, 'png_for_magick.png')
    names.pop()
    magick('png_for_magick.png', 'bmp_rle8.bmp', '-colors', '200', '-compress', 'RLE', prefix='BMP3:')
    with open(os.path.join(folder, 'bmp_rle4.bmp'), 'wb') as f:
        f.write(rle4_bmp())
    names.append('bmp_rle4.bmp')
    bottom_up = rgb.transpose(Image.Transpose.FLIP_TOP_BOTTOM)
    with open(os.path.join(folder, 'bmp_topdown.bmp'), 'wb') as f:
        f.write(top_down_bmp(bottom_up))
    names.append('bmp_topdown.bmp')
    for name, data in (('bmp_core.bmp', core_bmp()), ('bmp_16_default.bmp', rgb555_bmp())):
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
        names.append(name)
    magick('png_for_magick.png', 'bmp_565.bmp', '-define', 'bmp:subtype=RGB565')
    magick('png_for_magick.png', 'bmp_555.bmp', '-define', 'bmp:subtype=RGB555')
    save(rgba, 'png_alpha_for_magick.png')
    names.pop()
    magick('png_alpha_for_magick.png', 'bmp_v5_alpha.bmp', '-define', 'bmp:format=bmp4')
    magick('png_for_magick.png', 'bmp_v3.bmp', '-define', 'bmp:format=bmp3', '-type', 'TrueColor')
    # Netpbm: the library's binary forms, text forms and PAM by ImageMagick.
    save(grey.convert('1'), 'pnm_p4.pbm')
    save(grey, 'pnm_p5.pgm')
    save(rgb, 'pnm_p6.ppm')
    magick('pnm_p6.ppm', 'pnm_p3.ppm', '-compress', 'none')
    magick('pnm_p5.pgm', 'pnm_p2.pgm', '-compress', 'none')
    magick('pnm_p4.pbm', 'pnm_p1.pbm', '-compress', 'none')
    magick('pnm_p6.ppm', 'pnm_p6_16.ppm', '-depth', '16')
    # Maxvals other than 255 and 65535, binary and text, written here.
    for name, head, maxval, wide in (('pnm_p6_100.ppm', b'P6', 100, False), ('pnm_p6_1000.ppm', b'P6', 1000, True),
                                     ('pnm_p3_7.ppm', b'P3', 7, False)):
        values = [v for row in samples(3, maxval, maxval) for v in row]
        if head == b'P3':
            body = b' '.join(b'%d' % v for v in values) + b'\n'
        else:
            body = b''.join(v.to_bytes(2 if wide else 1, 'big') for v in values)
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(b'%s\n# a comment\n%d %d\n%d\n' % (head, W, H, maxval) + body)
        names.append(name)
    magick('png_alpha_for_magick.png', 'pnm_rgba.pam')
    magick('pnm_p5.pgm', 'pnm_grey.pam')
    # TIFF: uncompressed, LZW, deflate, packbits; RGBA with unassociated alpha; grey; palette.
    for compression in ('raw', 'tiff_lzw', 'tiff_adobe_deflate', 'packbits'):
        save(rgb, f'tiff_rgb_{compression}.tif', compression=compression)
    save(grey, 'tiff_grey.tif')
    save(rgb.quantize(64), 'tiff_palette.tif')
    save(rgba, 'tiff_rgba.tif', compression='tiff_lzw')
    save(grey.convert('1'), 'tiff_bilevel.tif', compression='group4')
    # Still GIF, with a transparent index.
    save(rgb.quantize(64), 'gif_still.gif')
    save(rgb.quantize(64), 'gif_transparent.gif', transparency=5)
    in_parallel(lambda argv: subprocess.run(argv, check=True), conversions)
    return names


def make(folder):
    names = make_png(folder) + make_jpeg(folder) + make_webp(folder) + make_library(folder)
    for name in names:
        print(name)
    return names


def parse_pnm(data):
    """The pixels of a P5, P6 or P7 file as RGBA at 8 bits, and the size."""
    fields, pos = [], 2
    magic = data[:2]
    header = {}
    if magic == b'P7':
        while True:
            end = data.index(b'\n', pos)
            line = data[pos:end].split()
            pos = end + 1
            if not line or line[0].startswith(b'#'):
                continue
            if line[0] == b'ENDHDR':
                break
            header[line[0]] = line[1] if len(line) > 1 else b''
        width, height = int(header[b'WIDTH']), int(header[b'HEIGHT'])
        depth, maxval = int(header[b'DEPTH']), int(header[b'MAXVAL'])
    else:
        while len(fields) < 3:
            while data[pos:pos + 1].isspace():
                pos += 1
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(int(data[pos:end]))
            pos = end
        pos += 1
        width, height, maxval = fields
        depth = 1 if magic == b'P5' else 3
    size = 2 if maxval > 255 else 1
    out = bytearray()
    for i in range(width * height):
        values = []
        for c in range(depth):
            at = pos + (i * depth + c) * size
            v = int.from_bytes(data[at:at + size], 'big')
            values.append(v >> 8 if maxval == 65535 else v * 255 // maxval)
        if depth <= 2:
            values = [values[0]] * 3 + values[1:]
        if len(values) == 3:
            values.append(255)
        out += bytes(values)
    return width, height, bytes(out)


def write_ref(path, width, height, rgba):
    with open(path + '.ref', 'wb') as f:
        f.write(b'%d %d -1 1\n0\n' % (width, height))
        f.write(rgba)


def tool(argv):
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return result.stdout if result.returncode == 0 else None


def reference_tool(name):
    """The reference program's command line for a file, without the file; None for the library."""
    if name.endswith('.png') and not name.startswith('png_rgbkey'):
        return ['pngtopam', '-alphapam']
    if name.startswith('cmyk_') or name.endswith('.pam') or name == 'bmp_rle4.bmp':
        return ['/usr/bin/convert', '-colorspace', 'sRGB', '-depth', '8']
    if name.endswith('.jpg'):
        return ['djpeg', '-pnm']
    if name.endswith('.webp'):
        return ['dwebp', '-quiet', '-nodither', '-pam', '-o', '-']
    return None


def decode(path):
    name = os.path.basename(path)
    argv = reference_tool(name)
    if argv and argv[0] == '/usr/bin/convert':
        out = tool(argv[:1] + [path] + argv[1:] + ['pam:-'])
    elif argv:
        out = tool(argv + [path])
    else:
        try:
            im = Image.open(path)
            im.load()
            if im.mode == 'I;16B' or im.mode == 'I;16':
                im = im.point(lambda v: v / 256, 'L')
            write_ref(path, im.size[0], im.size[1], im.convert('RGBA').tobytes())
        except Exception:
            pass
        return
    if out:
        write_ref(path, *parse_pnm(out))


if __name__ == '__main__':
    if len(sys.argv) < 3 or sys.argv[1] != 'make':
        sys.exit('usage: still_pictures.py make FOLDER')
    folder = sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    paths = [os.path.join(folder, name) for name in make(folder)]
    # The tools run four at a time; the library reads in this thread alone (its format
    # registry is not made for threads).
    by_tool = [p for p in paths if reference_tool(os.path.basename(p))]
    in_parallel(decode, by_tool)
    for p in paths:
        if p not in by_tool:
            decode(p)
