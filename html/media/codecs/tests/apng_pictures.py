#!/usr/bin/python3
# The animated PNG files the decoder tests read, and the reference decoding they are
# compared with.
#
#   apng_pictures.py make FOLDER [tools | bench]   (see animation_reference.py)
#
# Files named pil_* are written by python's imaging library (save_all with disposal and
# blend lists, the default image inside and outside the animation); files named cw_* by the
# chunk writer below, which writes raw samples of every colour type and bit depth through
# all five filters, with tRNS, into acTL, fcTL, IDAT and fdAT chunks, and can write what
# encoders never do (regions off the canvas, damaged data, interlaced files), and wraps the
# image data of pypng's pictures of every colour type and bit depth (pp_*); files named
# asm_* by apngasm from still frames the library writes (it picks regions, dispose and
# blend operations itself).
#
# Beside the library's decoding, "tools" has apngdis's composed frames of every file it
# reads written (FILE.tool.ref).

import concurrent.futures
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

import png
from PIL import Image

from animation_reference import main, write_files

CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filtered(rows, bpp, first_filter=0):
    """Each row behind a filter byte, the filters taken in turn from first_filter on."""
    out = bytearray()
    previous = bytes(len(rows[0]))
    for index, row in enumerate(rows):
        kind = (first_filter + index) % 5
        line = bytearray()
        for i, x in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            predictor = [0, a, b, (a + b) >> 1, paeth(a, b, c)][kind]
            line.append((x - predictor) & 0xFF)
        out += bytes([kind]) + line
        previous = row
    return bytes(out)


class Picture:
    """Samples of one frame region: rows of raw bytes for the colour type and depth."""

    def __init__(self, rnd, width, height, ctype, depth, values=None, binary_alpha=False):
        """binary_alpha: alpha samples only 0 or all ones, for frames blended over the canvas
        (the reference library blends partial alpha by its paste formula, not source-over)."""
        self.width, self.height = width, height
        bits = CHANNELS[ctype] * depth
        self.bpp = max(1, (bits + 7) // 8)
        row_length = (width * bits + 7) // 8
        if values is None:
            self.rows = [bytearray(rnd.randrange(256) for _ in range(row_length)) for _ in range(height)]
            if binary_alpha and ctype in (4, 6):
                size = depth // 8
                for row in self.rows:
                    for at in range(self.bpp - size, row_length, self.bpp):
                        row[at:at + size] = bytes([rnd.choice([0, 255])]) * size
            self.rows = [bytes(row) for row in self.rows]
        else:
            self.rows = values

    def data(self, first_filter=0, level=6):
        return zlib.compress(filtered(self.rows, self.bpp, first_filter), level)


def fctl(seq, width, height, x=0, y=0, num=10, den=100, dispose=0, blend=0):
    return chunk(b'fcTL', struct.pack('>IIIIIHHBB', seq, width, height, x, y, num, den, dispose, blend))


def apng(width, height, ctype, depth, frames, default='first', extra=b'', num_frames=None, plays=0,
         interlace=0, default_picture=None):
    """frames: (picture, fcTL options); default 'first' makes the first frame's data the
    IDAT, 'outside' writes default_picture as IDAT before the first fcTL."""
    out = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, depth, ctype, 0, 0, interlace))
    out += extra
    out += chunk(b'acTL', struct.pack('>II', len(frames) if num_frames is None else num_frames, plays))
    seq = 0
    if default == 'outside':
        out += chunk(b'IDAT', default_picture.data())
    for index, (picture, options) in enumerate(frames):
        out += fctl(seq, picture.width, picture.height, **options)
        seq += 1
        data = picture.data(first_filter=index)
        if index == 0 and default == 'first':
            # Split over two IDAT chunks, as encoders do for large pictures.
            out += chunk(b'IDAT', data[:len(data) // 2]) + chunk(b'IDAT', data[len(data) // 2:])
        else:
            out += chunk(b'fdAT', struct.pack('>I', seq) + data)
            seq += 1
    return out + chunk(b'IEND', b'')


def palette_chunks(rnd, count, alphas=0):
    plte = chunk(b'PLTE', bytes(rnd.randrange(256) for _ in range(count * 3)))
    if alphas:
        # Only clear and opaque entries: frames drawn with these are blended over the canvas.
        plte += chunk(b'tRNS', bytes(rnd.choice([0, 255]) for _ in range(alphas)))
    return plte


def key_chunk(picture, ctype, depth):
    """A tRNS key equal to the first sample of the picture, so that some pixels match."""
    row = picture.rows[0]
    if ctype == 0:
        if depth < 8:
            value = row[0] >> (8 - depth)
        elif depth == 8:
            value = row[0]
        else:
            value = row[0] << 8 | row[1]
        return chunk(b'tRNS', struct.pack('>H', value))
    size = depth // 8
    values = [int.from_bytes(row[i * size:(i + 1) * size], 'big') for i in range(3)]
    return chunk(b'tRNS', struct.pack('>HHH', *values))


def writer_files(rnd):
    files = {}
    kinds = [(0, 1), (0, 2), (0, 4), (0, 8), (0, 16), (2, 8), (2, 16), (3, 1), (3, 2), (3, 4), (3, 8),
             (4, 8), (4, 16), (6, 8), (6, 16)]
    for ctype, depth in kinds:
        w, h = 13, 11
        first = Picture(rnd, w, h, ctype, depth)
        # The reference clears a region of a picture without an alpha channel to opaque
        # black, not to transparent: dispose 1 only where the samples have alpha.
        clears = 1 if ctype in (4, 6) else 0
        frames = [(first, {'num': 1, 'den': 10, 'dispose': 0, 'blend': 0}),
                  (Picture(rnd, 5, 4, ctype, depth, binary_alpha=True),
                   {'x': 3, 'y': 2, 'dispose': clears, 'blend': 1}),
                  (Picture(rnd, 7, 6, ctype, depth, binary_alpha=True), {'x': 6, 'y': 5, 'dispose': 2, 'blend': 1}),
                  (Picture(rnd, 4, 4, ctype, depth), {'x': 0, 'y': 7, 'dispose': 0, 'blend': 0})]
        extra = b''
        if ctype == 3:
            extra = palette_chunks(rnd, 1 << depth, alphas=(1 << depth) // 2)
        elif ctype in (0, 2) and depth == 8:
            # The reference applies keys of 8-bit samples only; the others are checked on
            # their own (cw_graykey*, cw_rgbkey16).
            extra = key_chunk(first, ctype, depth)
        files[f'cw_type{ctype}_depth{depth}'] = apng(w, h, ctype, depth, frames, extra=extra, plays=2)

    # 16-bit twins of 8-bit files: the high bytes are the 8-bit samples, the low bytes noise.
    for ctype in (0, 2, 4, 6):
        narrow = Picture(rnd, 9, 7, ctype, 8)
        wide_rows = [bytes(v for b in row for v in (b, rnd.randrange(256))) for row in narrow.rows]
        wide = Picture(rnd, 9, 7, ctype, 16, wide_rows)
        files[f'cw_twin{ctype}_8'] = apng(9, 7, ctype, 8, [(narrow, {})])
        files[f'cw_twin{ctype}_16'] = apng(9, 7, ctype, 16, [(wide, {})])

    # 1-bit grey with a key of 1: white samples transparent, black opaque.
    grey = Picture(rnd, 8, 2, 0, 1, [bytes([0b10110000]), bytes([0b01001111])])
    files['cw_graykey'] = apng(8, 2, 0, 1, [(grey, {})], extra=chunk(b'tRNS', struct.pack('>H', 1)))
    # 16-bit keys match the whole sample: of two pixels with the same high bytes only the one
    # equal to the key is clear.
    grey16 = Picture(rnd, 2, 1, 0, 16, [bytes([0x12, 0x34, 0x12, 0x99])])
    files['cw_graykey16'] = apng(2, 1, 0, 16, [(grey16, {})], extra=chunk(b'tRNS', struct.pack('>H', 0x1234)))
    rgb16 = Picture(rnd, 2, 1, 2, 16, [bytes([0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBD])])
    files['cw_rgbkey16'] = apng(2, 1, 2, 16, [(rgb16, {})],
                                extra=chunk(b'tRNS', struct.pack('>HHH', 0x1234, 0x5678, 0x9ABC)))
    # A default image outside the animation, delays 1/0 and 1/3, and three frames of which
    # acTL announces two.
    rgba = [Picture(rnd, 6, 5, 6, 8) for _ in range(4)]
    files['cw_outside'] = apng(6, 5, 6, 8, [(rgba[1], {'num': 1, 'den': 0}), (rgba[2], {'num': 1, 'den': 3}),
                                            (rgba[3], {})], default='outside', default_picture=rgba[0],
                               num_frames=2)
    # Dispose 2 on the first frame clears its region; blend 0 copies transparent pixels over
    # what is there.
    hole = Picture(rnd, 2, 2, 6, 8, [bytes([9, 9, 9, 0, 50, 60, 70, 255])] * 2)
    solid = Picture(rnd, 6, 5, 6, 8, [bytes([200, 100, 50, 255] * 6)] * 5)
    files['cw_ops'] = apng(6, 5, 6, 8, [(solid, {'dispose': 2}), (solid, {}), (hole, {'x': 1, 'y': 1}),
                                        (hole, {'x': 3, 'y': 2, 'blend': 1})])
    # What fails the whole file.
    files['cw_adam7'] = apng(6, 5, 6, 8, [(rgba[0], {})], interlace=1)
    files['cw_beyond'] = apng(6, 5, 6, 8, [(rgba[0], {}), (rgba[1], {'x': 1})])
    files['cw_noframes'] = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 6, 5, 8, 6, 0, 0, 0)) + \
        chunk(b'acTL', struct.pack('>II', 1, 0)) + chunk(b'IDAT', rgba[0].data()) + chunk(b'IEND', b'')
    damaged = bytearray(apng(6, 5, 6, 8, [(rgba[0], {}), (rgba[1], {})]))
    at = damaged.rfind(b'fdAT') + 4 + 4 + 2  # into the second frame's deflate data
    damaged[at:at + 6] = b'\xff' * 6
    files['cw_badzlib'] = bytes(damaged)
    # Not animated: a plain PNG, and one whose acTL comes after the IDAT.
    plain = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 6, 5, 8, 6, 0, 0, 0)) + \
        chunk(b'IDAT', rgba[0].data()) + chunk(b'IEND', b'')
    files['cw_plain'] = plain
    files['cw_late_actl'] = plain[:-12] + chunk(b'acTL', struct.pack('>II', 1, 0)) + plain[-12:]
    return files


def chunks_of(data):
    """The type and data of each chunk of a PNG file."""
    at = 8
    while at + 8 <= len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        yield kind, data[at + 8:at + 8 + length]
        at += 12 + length


def still_frames(data):
    """Each frame of an animated PNG as a still PNG of the frame's size holding the frame's own
    compressed data: the same filters and the same deflate stream, read by a still reader."""
    header = None
    palette = b''
    stills = []
    current = None
    for kind, body in chunks_of(data):
        if kind == b'IHDR':
            header = body
        elif kind in (b'PLTE', b'tRNS'):
            palette += chunk(kind, body)
        elif kind == b'fcTL':
            current = [struct.unpack('>II', body[4:12]), b'']
            stills.append(current)
        elif kind == b'IDAT' and current is not None:
            current[1] += body
        elif kind == b'fdAT':
            current[1] += body[4:]
    return [b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>II', *size) + header[8:]) + palette +
            chunk(b'IDAT', compressed) + chunk(b'IEND', b'') for size, compressed in stills]


def pil_frames(rnd, mode, count, size=(30, 20), partial=False):
    """partial: alpha between 0 and 255 too; only for frames copied, not blended over."""
    def alpha(value):
        return value if partial else (255 if value >= 128 else 0)

    frames = []
    for i in range(count):
        im = Image.new('RGBA', size, (30 * i, 100, 200 - 30 * i, 255 if i % 2 == 0 else alpha(90)))
        px = im.load()
        for y in range(size[1] // 4, size[1] // 2):
            for x in range(2 * i, min(size[0], 2 * i + size[0] // 3)):
                px[x, y] = (255, 10 * i, 0, 0 if (x + y) % 3 == 0 else alpha(160 + i))
        for _ in range(size[0]):
            px[rnd.randrange(size[0]), rnd.randrange(size[1])] = \
                tuple(rnd.randrange(256) for _ in range(3)) + (alpha(rnd.randrange(256)),)
        frames.append(im.convert(mode) if mode != 'P' else im.convert('RGB').quantize(32))
    return frames


def pil_files(folder, rnd):
    names = []

    def save(name, frames, **options):
        path = os.path.join(folder, name + '.png')
        frames[0].save(path, save_all=True, append_images=frames[1:], **options)
        names.append(name + '.png')

    save('pil_rgba_ops', pil_frames(rnd, 'RGBA', 5), duration=[70, 100, 40, 250, 30], disposal=[0, 1, 2, 0, 1],
         blend=[0, 1, 1, 0, 1], loop=0)
    save('pil_rgba_over', pil_frames(rnd, 'RGBA', 4), duration=50, disposal=0, blend=1, loop=3)
    save('pil_rgba_source', pil_frames(rnd, 'RGBA', 4, partial=True), duration=[33, 66, 99, 20], disposal=[0, 2, 1, 0],
         blend=0, loop=7)
    save('pil_rgb', pil_frames(rnd, 'RGB', 3), duration=[20, 30, 40], disposal=1, loop=1)
    save('pil_palette', pil_frames(rnd, 'P', 3), duration=60, loop=0)
    save('pil_default_outside', pil_frames(rnd, 'RGBA', 4), duration=80, default_image=True, loop=0)
    return names


# --- Files made by apngasm, and apngdis's decoding ---------------------------------------

def apngasm_files(folder, rnd):
    """Animations that apngasm assembles from still frames the imaging library writes; it
    picks each frame's region and its dispose and blend operations itself. Per-frame delays
    come from the frame's .txt file beside it."""
    if shutil.which('apngasm') is None:
        sys.exit('apngasm is missing: install the Debian package apngasm')
    sets = {
        # name: (imaging library mode, frame count, apngasm options)
        'asm_rgba': ('RGBA', 5, ['-l3']),
        'asm_rgba_first_skipped': ('RGBA', 4, ['-f']),
        'asm_rgba_partial': ('RGBA-partial', 5, ['-z0']),
        'asm_rgb': ('RGB', 4, ['-kc', '-z0']),
        'asm_palette': ('P', 4, ['-kp', '-kc']),
        'asm_gray': ('L', 3, ['-kc', '-z0', '-l1']),
        'asm_gray_alpha': ('LA', 3, ['-kc', '-z0']),
        'asm_chosen_type': ('RGBA', 3, ['-z0']),
    }
    names = []
    for name, (mode, count, options) in sets.items():
        parts = os.path.join(folder, 'apngasm-parts', name)
        os.makedirs(parts)
        partial = mode == 'RGBA-partial'
        frames = pil_frames(rnd, 'RGBA' if partial else mode, count, size=(26, 19), partial=partial)
        for index, frame in enumerate(frames):
            frame.save(os.path.join(parts, 'frame%03d.png' % (index + 1)))
            with open(os.path.join(parts, 'frame%03d.txt' % (index + 1)), 'w') as f:
                f.write('delay=%d/%d\n' % ((1, 3), (7, 100), (25, 1000), (2, 0), (50, 100))[index % 5])
        path = os.path.join(folder, name + '.png')
        subprocess.run(['apngasm', path, os.path.join(parts, 'frame001.png')] + options, check=True,
                       capture_output=True)
        names.append(name + '.png')
    return names


def default_outside(data):
    """Whether an IDAT comes before the first fcTL."""
    for kind, _ in chunks_of(data):
        if kind in (b'IDAT', b'fcTL'):
            return kind == b'IDAT'
    return False


class PypngPicture:
    """A frame region whose image data python's pypng writes: its own sample packing, filters
    and compression, taken out of the still picture it makes."""

    def __init__(self, width, height, rows, **writer_options):
        self.width, self.height = width, height
        still = io.BytesIO()
        png.Writer(width, height, **writer_options).write(still, rows)
        chunks = list(chunks_of(still.getvalue()))
        self.compressed = b''.join(body for kind, body in chunks if kind == b'IDAT')
        # The palette and transparency chunks, for the animation's header.
        self.extra = b''.join(chunk(kind, body) for kind, body in chunks if kind in (b'PLTE', b'tRNS'))

    def data(self, first_filter=0):
        return self.compressed


def pypng_files(rnd):
    """pypng's image data of every colour type and bit depth, with tRNS keys and palette
    alphas, wrapped into acTL, fcTL, IDAT and fdAT chunks: a full first frame, then two
    regions blended over it (alpha there only clear or opaque, so that blending is exact)."""
    files = {}
    kinds = [(0, 1), (0, 2), (0, 4), (0, 8), (0, 16), (2, 8), (2, 16), (3, 1), (3, 2), (3, 4), (3, 8),
             (4, 8), (4, 16), (6, 8), (6, 16)]
    for ctype, depth in kinds:
        top = (1 << depth) - 1
        options = {'greyscale': ctype in (0, 4), 'alpha': ctype in (4, 6), 'bitdepth': depth}
        if ctype == 3:
            options['palette'] = [(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256), rnd.choice([0, 255]))
                                  for _ in range(1 << depth)]
        elif ctype == 0:
            options['transparent'] = rnd.randrange(top + 1)
        elif ctype == 2:
            options['transparent'] = tuple(rnd.randrange(top + 1) for _ in range(3))

        def rows(width, height, blended):
            channels = CHANNELS[ctype]
            out = []
            for _ in range(height):
                row = [rnd.randrange(top + 1) for _ in range(width * channels)]
                if ctype in (4, 6) and blended:
                    for at in range(channels - 1, len(row), channels):
                        row[at] = rnd.choice([0, top])
                out.append(row)
            return out

        def picture(width, height, blended=False):
            return PypngPicture(width, height, rows(width, height, blended), **options)

        first = picture(10, 8)
        frames = [(first, {}), (picture(6, 5, True), {'x': 3, 'y': 2, 'blend': 1, 'dispose': 1}),
                  (picture(4, 7, True), {'x': 6, 'y': 1, 'blend': 1, 'dispose': 2})]
        files[f'pp_type{ctype}_depth{depth}'] = apng(10, 8, ctype, depth, frames, extra=first.extra)
    return files


def blended_partial_files(folder, rnd):
    """Partial alpha blended over partial alpha, where blending rounds: compared with apngdis
    only (the imaging library pastes such frames by its own formula)."""
    path = os.path.join(folder, 'pil_rgba_over_partial.png')
    frames = pil_frames(rnd, 'RGBA', 4, partial=True)
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=40, disposal=0, blend=1, loop=0)
    pictures = [Picture(rnd, 11, 9, 6, 8)] + [Picture(rnd, w, h, 6, 8) for w, h in ((6, 5), (11, 4), (4, 9))]
    files = {'cw_blend_partial': apng(11, 9, 6, 8, [
        (pictures[0], {}), (pictures[1], {'x': 2, 'y': 3, 'blend': 1}),
        (pictures[2], {'y': 5, 'blend': 1, 'dispose': 2}), (pictures[3], {'x': 7, 'blend': 1})])}
    return ['pil_rgba_over_partial.png'], files


def apngdis_references(paths):
    """FILE.tool.ref: apngdis's composed frames, read back through the imaging library, with
    the delays it writes beside them; files it refuses get none."""
    if shutil.which('apngdis') is None:
        sys.exit('apngdis is missing: install the Debian package apngdis')

    def disassemble(path):
        # apngdis writes beside its input: each file gets a folder of its own.
        work = tempfile.mkdtemp(dir=os.path.dirname(path), prefix='apngdis-')
        shutil.copy(path, os.path.join(work, 'in.png'))
        if subprocess.run(['apngdis', os.path.join(work, 'in.png'), 'frame'], capture_output=True).returncode != 0:
            return
        # frame1.png, frame2.png, ... (numbers may be padded), each with its delay in a .txt
        frames = sorted((int(n[5:-4]), n[:-4]) for n in os.listdir(work)
                        if n.startswith('frame') and n.endswith('.png'))
        if not frames:
            return
        chunks = []
        size = None
        for _, stem in frames:
            with Image.open(os.path.join(work, stem + '.png')) as im:
                size = size or im.size
                pixels = im.convert('RGBA').tobytes()
            with open(os.path.join(work, stem + '.txt')) as f:
                num, den = f.read().strip().split('=')[1].split('/')
            chunks.append(b'%d\n' % (int(num) * 1000 // (int(den) or 100)) + pixels)
        with open(path, 'rb') as f:
            if default_outside(f.read()):
                # apngdis shows a default image outside the animation as its first frame.
                chunks = chunks[1:]
        with open(path + '.tool.ref', 'wb') as f:
            f.write(b'%d %d -1 %d\n' % (size[0], size[1], len(chunks)) + b''.join(chunks))

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        list(pool.map(disassemble, paths))


def make(folder, bench):
    rnd = random.Random(122)
    if bench:
        frames = pil_frames(rnd, 'RGBA', 100, size=(320, 240))
        path = os.path.join(folder, 'bench_320x240x100.png')
        frames[0].save(path, save_all=True, append_images=frames[1:], duration=40, loop=0)
        names = ['bench_320x240x100.png']
        with open(path, 'rb') as f:
            stills = still_frames(f.read())
        for index, still in enumerate(stills):
            names.append('bench_still_%03d.png' % index)
            with open(os.path.join(folder, names[-1]), 'wb') as f:
                f.write(still)
        return names
    names = pil_files(folder, rnd)
    files = writer_files(rnd)
    # The later sets draw from a generator of their own, so that the files above stay as
    # they were.
    later = random.Random(1220)
    names += apngasm_files(folder, later)
    partial_names, partial_files = blended_partial_files(folder, later)
    files.update(partial_files)
    files.update(pypng_files(later))
    return write_files(folder, names + partial_names, files, '.png')


if __name__ == '__main__':
    main(make, apngdis_references)
