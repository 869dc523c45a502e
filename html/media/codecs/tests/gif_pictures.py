#!/usr/bin/python3
# The GIF files the decoder tests read, and the reference decoding they are compared with.
#
#   gif_pictures.py make FOLDER [tools | bench]   (see animation_reference.py)
#
# Files named pil_* are written by python's imaging library (save_all with disposal,
# duration, loop and transparency lists); files named gw_* by the small writer below, which
# sets every field itself and can write what encoders never do (no global table, odd code
# sizes, empty images, data without an end code, a dictionary left full without a clear
# code); files named gs_* by gifsicle from single frames the library writes (disposal
# methods, positions beyond the screen, interlacing, transparent colours, loop counts,
# delays, its optimiser's partial frames).
#
# Beside the library's decoding, "tools" has the peer tools' account of every file written:
# ImageMagick's convert -coalesce frames (FILE.tool.ref) and gifsicle --info's loop count
# and delays (FILE.timing).

import concurrent.futures
import os
import random
import shutil
import struct
import subprocess
import sys

from PIL import Image

from animation_reference import main, write_files


# --- The writer -------------------------------------------------------------------------

def lzw_encode(indices, min_code_size, clear_when_full=True, end_code=True):
    """Codes the indices; the width follows the decoder's rule (it grows when the decoder's
    next free code reaches 2^width), so the encoder tracks the decoder's dictionary size."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    acc = 0
    nbits = 0

    def emit(code, width):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    def reset():
        return {bytes([i]): i for i in range(clear)}, clear + 2, min_code_size + 1, clear + 2, False

    table, next_code, width, dec_next, dec_prev = reset()
    emit(clear, width)
    current = b''
    for value in indices:
        c = bytes([value])
        if current + c in table:
            current += c
            continue
        emit(table[current], width)
        # What the decoder does after reading that code.
        if dec_prev and dec_next < 4096:
            dec_next += 1
            if dec_next == (1 << width) and width < 12:
                width += 1
        dec_prev = True
        if next_code < 4096:
            table[current + c] = next_code
            next_code += 1
        elif clear_when_full:
            emit(clear, width)
            table, next_code, width, dec_next, dec_prev = reset()
        current = c
    if current:
        emit(table[current], width)
        if dec_prev and dec_next < 4096:
            dec_next += 1
            if dec_next == (1 << width) and width < 12:
                width += 1
    if end_code:
        emit(end, width)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for at in range(0, len(data), 255):
        piece = data[at:at + 255]
        out += bytes([len(piece)]) + piece
    return bytes(out) + b'\0'


def table_bits(palette):
    """The size field of a table of len(palette) entries (padded to a power of two)."""
    bits = 0
    while (2 << bits) < len(palette):
        bits += 1
    return bits


def table_bytes(palette):
    entries = list(palette) + [(0, 0, 0)] * ((2 << table_bits(palette)) - len(palette))
    return b''.join(bytes(e) for e in entries)


def control(disposal=0, delay=0, transparent=None):
    packed = (disposal << 2) | (1 if transparent is not None else 0)
    return b'!\xf9\x04' + struct.pack('<BHB', packed, delay, transparent or 0) + b'\0'


def looping(count):
    return b'!\xff\x0bNETSCAPE2.0\x03\x01' + struct.pack('<H', count) + b'\0'


def image(left, top, width, height, indices, min_code_size=8, palette=None, interlace=False,
          code_size_byte=None, data=None):
    packed = 0x40 if interlace else 0
    local = b''
    if palette is not None:
        packed |= 0x80 | table_bits(palette)
        local = table_bytes(palette)
    if interlace:
        rows = [indices[r * width:(r + 1) * width] for r in range(height)]
        order = list(range(0, height, 8)) + list(range(4, height, 8)) + list(range(2, height, 4)) + \
            list(range(1, height, 2))
        indices = [v for r in order for v in rows[r]]
    if data is None:
        data = lzw_encode(indices, min_code_size)
    size_byte = min_code_size if code_size_byte is None else code_size_byte
    return b',' + struct.pack('<HHHHB', left, top, width, height, packed) + local + \
        bytes([size_byte]) + sub_blocks(data)


def gif(width, height, blocks, palette=None):
    packed = 0
    table = b''
    if palette is not None:
        packed = 0x80 | table_bits(palette)
        table = table_bytes(palette)
    return b'GIF89a' + struct.pack('<HHBBB', width, height, packed, 0, 0) + table + b''.join(blocks) + b';'


PALETTE = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255), (255, 0, 255),
           (128, 64, 32), (10, 20, 30)]


def noise(rnd, count, colours):
    return [rnd.randrange(colours) for _ in range(count)]


def writer_files(rnd):
    files = {}
    # Two images with local tables only, the second partly over the first.
    files['gw_noglobal'] = gif(12, 10, [
        image(0, 0, 12, 10, noise(rnd, 120, 4), 2, palette=PALETTE[:4]),
        image(3, 2, 5, 5, noise(rnd, 25, 8), 3, palette=PALETTE[4:] + PALETTE[:4])])
    # Images beyond the screen's right and bottom edges, and one wholly outside.
    files['gw_position'] = gif(10, 8, [
        control(1, 5), image(6, 5, 8, 6, noise(rnd, 48, 8), 3),
        control(1, 5), image(20, 20, 4, 4, noise(rnd, 16, 8), 3),
        control(1, 5), image(0, 7, 10, 3, noise(rnd, 30, 8), 3)], PALETTE)
    # A 10-row interlaced image of one colour per row.
    rows = [r % 8 for r in range(10)]
    files['gw_interlace10'] = gif(3, 10, [image(0, 0, 3, 10, [rows[r] for r in range(10) for _ in range(3)], 3,
                                                interlace=True)], PALETTE)
    # Disposal 2 clears the previous image's rectangle only, disposal 3 restores the canvas.
    files['gw_disposal'] = gif(9, 9, [
        control(1, 10), image(0, 0, 9, 9, noise(rnd, 81, 8), 3),
        control(2, 10), image(2, 2, 3, 3, [1] * 9, 3),
        control(3, 10), image(4, 4, 5, 5, [2] * 25, 3),
        control(0, 10, transparent=0), image(0, 0, 9, 9, noise(rnd, 81, 2), 2)], PALETTE)
    # Code sizes outside 2 to 8 end the decoding after the first image.
    for size in (1, 9):
        files[f'gw_codesize{size}'] = gif(4, 4, [
            image(0, 0, 4, 4, noise(rnd, 16, 4), 2),
            image(0, 0, 4, 4, [0] * 16, 2, code_size_byte=size)], PALETTE)
    # Every valid code size over a picture that fills the dictionary.
    for size in range(2, 9):
        colours = min(1 << size, 8) if size < 8 else 8
        files[f'gw_minsize{size}'] = gif(40, 30, [image(0, 0, 40, 30, noise(rnd, 1200, colours), size)], PALETTE)
    # Random bytes fill the dictionary a third of the way through: once with a clear code
    # then, once left full at 12 bits for the rest of the data.
    big = [(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(256)]
    full = [rnd.randrange(256) for _ in range(128 * 128)]
    files['gw_clearfull'] = gif(128, 128, [image(0, 0, 128, 128, full, 8)], big)
    files['gw_deferred'] = gif(128, 128, [image(0, 0, 128, 128, full, 8,
                                                data=lzw_encode(full, 8, clear_when_full=False))], big)
    # An empty image (width 0) takes the pending control block with it.
    files['gw_zerowidth'] = gif(4, 4, [
        looping(5), control(0, 50, transparent=0), image(0, 0, 0, 4, [], 2),
        image(0, 0, 4, 4, [0] * 8 + [1] * 8, 2)], PALETTE)
    # A control block applies to the next image only.
    files['gw_nextonly'] = gif(4, 4, [
        control(1, 7, transparent=1), image(0, 0, 4, 4, [0] * 8 + [1] * 8, 2),
        image(0, 0, 4, 4, [1] * 8 + [2] * 8, 2)], PALETTE)
    # Data without an end code that fills every pixel; data that stops short.
    pixels = noise(rnd, 64, 4)
    files['gw_noend'] = gif(8, 8, [image(0, 0, 8, 8, pixels, 2, data=lzw_encode(pixels, 2, end_code=False)),
                                   image(0, 0, 2, 2, [3] * 4, 2)], PALETTE)
    cut = lzw_encode(pixels, 2, end_code=False)
    files['gw_shortdata'] = gif(8, 8, [image(0, 0, 8, 8, pixels, 2),
                                       image(0, 0, 8, 8, pixels, 2, data=cut[:len(cut) // 2])], PALETTE)
    # Extensions to skip: a comment, another application, a control block of size 5, and a
    # looping block read after them.
    files['gw_extensions'] = gif(4, 4, [
        b'!\xfe\x05hello\0', b'!\xff\x0bEXAMPLEA1.0\x02ab\0', b'!\xf9\x05\x00\x09\x00\x00\x00\0',
        looping(0), image(0, 0, 4, 4, noise(rnd, 16, 4), 2)], PALETTE)
    # No colour table anywhere: nothing decodes.
    files['gw_notable'] = gif(4, 4, [image(0, 0, 4, 4, [0] * 16, 2)])
    return files


# --- Pictures for the imaging library's writer -------------------------------------------

def frames_for(rnd, width, height, count, mode='P'):
    frames = []
    for i in range(count):
        im = Image.new('RGB', (width, height), (20 * i, 40, 200 - 20 * i))
        px = im.load()
        # A moving block and some noise, so that frames differ in part only.
        for y in range(height // 3, height // 3 + height // 4):
            for x in range(i * 3, min(width, i * 3 + width // 3)):
                px[x, y] = (255, 255 - 30 * i, 0)
        for _ in range(width):
            px[rnd.randrange(width), rnd.randrange(height)] = (rnd.randrange(256), 0, rnd.randrange(256))
        frames.append(im.convert(mode, palette=Image.Palette.ADAPTIVE, colors=64) if mode == 'P' else im)
    return frames


def pil_files(folder, rnd):
    names = []

    def save(name, frames, **options):
        path = os.path.join(folder, name + '.gif')
        frames[0].save(path, save_all=True, append_images=frames[1:], **options)
        names.append(name + '.gif')

    for disposal in range(4):
        save(f'pil_disposal{disposal}', frames_for(rnd, 32, 24, 4), duration=[70, 100, 40, 250],
             disposal=disposal, loop=0)
    save('pil_mixed', frames_for(rnd, 40, 20, 5), duration=[100, 20, 500, 60, 30], disposal=[0, 1, 2, 3, 2])
    for count in (1, 5):
        save(f'pil_loop{count}', frames_for(rnd, 16, 16, 3), duration=50, loop=count)
    save('pil_noloop', frames_for(rnd, 16, 16, 2), duration=[10, 990])
    save('pil_still', frames_for(rnd, 33, 17, 1))
    save('pil_interlace', frames_for(rnd, 30, 40, 3), duration=80, interlace=True, loop=0)

    # Transparency: frames with holes of the transparent index, composed over each other.
    trans = []
    for i in range(4):
        im = Image.new('P', (24, 24), 0)
        im.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255] + [0] * (256 * 3 - 15))
        px = im.load()
        for y in range(24):
            for x in range(24):
                if (x + y + i) % 5 != 0:
                    px[x, y] = 1 + (x * 3 + y + i) % 4
        trans.append(im)
    for disposal in (1, 2):
        save(f'pil_transparent{disposal}', trans, transparency=0, duration=60, disposal=disposal, loop=0)
    return names


# --- Files made by gifsicle --------------------------------------------------------------

def gifsicle_files(folder, rnd):
    """Animations that gifsicle assembles from single-frame GIFs written by the imaging
    library: disposal methods, positions, interlacing, transparent colours, loop counts,
    delays and its optimiser's partial frames over transparency."""
    if shutil.which('gifsicle') is None:
        sys.exit('gifsicle is missing: install the Debian package gifsicle')
    parts = os.path.join(folder, 'gifsicle-parts')
    os.makedirs(parts, exist_ok=True)

    def part(name, width, height, seed_colour, magenta=False):
        """One frame of blocks and noise; magenta marks what --transparent makes clear."""
        im = Image.new('RGB', (width, height), seed_colour)
        px = im.load()
        for y in range(height):
            for x in range(width):
                if (x // 3 + y // 2) % 3 == 0:
                    px[x, y] = (seed_colour[2], 255 - seed_colour[1], seed_colour[0])
                if magenta and (x + 2 * y) % 5 == 0:
                    px[x, y] = (255, 0, 255)
        for _ in range(width * height // 6):
            px[rnd.randrange(width), rnd.randrange(height)] = (rnd.randrange(256), rnd.randrange(256), 90)
        path = os.path.join(parts, name + '.gif')
        im.convert('P', palette=Image.Palette.ADAPTIVE, colors=32).save(path, interlace=False)
        return path

    full = [part(f'full{i}', 24, 18, (40 * i, 90 + 20 * i, 200 - 30 * i)) for i in range(5)]
    small = [part(f'small{i}', w, h, (200 - 50 * i, 30 * i, 120)) for i, (w, h) in
             enumerate([(8, 6), (10, 4), (5, 9), (12, 3)])]
    holes = [part(f'holes{i}', 24, 18, (30 * i, 200, 60 + 40 * i), magenta=True) for i in range(4)]
    tall = {h: part(f'tall{h}', 7, h, (20 * h % 256, 60, 140)) for h in (1, 2, 3, 5, 9, 17)}

    def over_full(positions):
        """A full frame, then the small frames at their positions."""
        args = [full[0]]
        for path, (x, y) in zip(small, positions):
            args += ['-p', f'{x},{y}', path]
        return args

    spread = [(3, 2), (14, 11), (0, 9), (12, 0)]
    jobs = {}
    for number, disposal in enumerate(['none', 'asis', 'background', 'previous']):
        jobs[f'gs_disposal{number}'] = ['--loopcount=0', '-d', '6', f'--disposal={disposal}'] + over_full(spread)
    jobs['gs_disposal_mixed'] = ['-d', '4', '--disposal=background', full[1], '--disposal=previous', '-p', '2,3',
                                 small[0], '--disposal=background', '-p', '10,8', small[1], '--disposal=none',
                                 '-p', '1,1', small[2], '--disposal=previous', '-p', '6,12', small[3],
                                 '--disposal=asis', '-p', '0,0', full[2]]
    for count in (0, 1, 5):
        jobs[f'gs_loop{count}'] = [f'--loopcount={count}', '-d', '10'] + full[:3]
    jobs['gs_noloop'] = ['-d', '10'] + full[1:4]
    jobs['gs_delays'] = ['--loopcount=0', '-d', '0', full[0], '-d', '1', full[1], '-d', '7', full[2], '-d', '100',
                         full[3], '-d', '65535', full[4]]
    jobs['gs_interlace_frames'] = ['--interlace', '-d', '5'] + over_full(spread)
    jobs['gs_interlace_heights'] = ['--interlace', '--disposal=background'] + [
        a for h, path in tall.items() for a in ('-p', f'{h % 11},{h // 2}', path)]
    jobs['gs_interlace_still'] = ['--interlace', tall[17]]
    for disposal in ('none', 'background', 'previous'):
        jobs[f'gs_transparent_{disposal}'] = ['--transparent', '#FF00FF', f'--disposal={disposal}', '-d', '3',
                                              full[0]] + holes
    jobs['gs_optimize1'] = ['-O1', '--loopcount=2', '-d', '8'] + holes
    jobs['gs_optimize2'] = ['-O2', '-d', '8'] + full + holes
    jobs['gs_optimize3'] = ['-O3', '--loopcount=0'] + holes + full
    jobs['gs_unoptimize'] = ['--unoptimize', '-O2', '-d', '2'] + over_full(spread)
    jobs['gs_colors4'] = ['--colors', '4', '-d', '9'] + full[:3]
    jobs['gs_crop'] = ['--crop', '3,2+15x11', '-d', '5'] + full[1:4]
    jobs['gs_still'] = [full[4]]
    jobs['gs_colors2'] = ['--colors', '2', '--dither', '-d', '4'] + full[2:5]
    jobs['gs_careful'] = ['--careful', '-O2', '--loopcount=0'] + holes[:2] + full[:2]
    jobs['gs_lossy'] = ['--lossy=80', '-O3', '-d', '3'] + full + holes
    jobs['gs_crop_transparency'] = ['--transparent', '#FF00FF', '--crop-transparency', '--disposal=previous'] + holes
    # Blocks for the decoder to skip: comments, an application extension of another name and
    # an unknown extension, between the frames of a looping animation.
    jobs['gs_extensions'] = ['--loopcount=3', '-c', 'first frame', full[0], '--app-extension', 'QUENVAIL1.0',
                             'some data', '--extension', '0x7E', 'unknown block', full[1], '-c', 'last', full[2]]
    # Frames beyond the screen: gifsicle grows the screen to hold every frame, so the
    # screen of these is made smaller afterwards in the screen descriptor.
    beyond = {'gs_position_right': ([(18, 2), (20, 7), (30, 1), (4, 4)], 22, 18),
              'gs_position_bottom': ([(2, 15), (9, 16), (1, 40), (12, 17)], 24, 17),
              'gs_position_corner': ([(20, 14), (17, 16), (21, 12), (50, 50)], 23, 17)}
    for name, (positions, _, _) in beyond.items():
        jobs[name] = ['-d', '5', '--disposal=background'] + over_full(positions)

    names = []
    for name, args in jobs.items():
        path = os.path.join(folder, name + '.gif')
        subprocess.run(['gifsicle', '--no-warnings'] + args + ['-o', path], check=True)
        if name in beyond:
            with open(path, 'r+b') as f:
                f.seek(6)
                f.write(struct.pack('<HH', beyond[name][1], beyond[name][2]))
        names.append(name + '.gif')
    return names


# --- The tools' decoding ----------------------------------------------------------------

CONVERT = '/usr/bin/convert'


def centiseconds(text):
    """gifsicle's "0.07s" or "655.35s" as whole hundredths."""
    whole, _, fraction = text.partition('.')
    return int(whole) * 100 + int((fraction + '00')[:2])


def gifsicle_info(paths):
    """gifsicle --info over every file at once: per file its loop count (-1 without a looping
    block, 0 for "forever") and per image its delay in milliseconds and its size."""
    listing = subprocess.run(['gifsicle', '--info'] + paths, capture_output=True, text=True).stdout
    infos = {}
    current = None
    for line in listing.splitlines():
        line = line.strip()
        if line.startswith('* '):
            current = {'loop': -1, 'images': []}
            infos[line[2:].rsplit(' ', 2)[0]] = current
        elif current is None:
            continue
        elif line.startswith('loop forever'):
            current['loop'] = 0
        elif line.startswith('loop count '):
            current['loop'] = int(line.split()[2])
        elif line.startswith('+ image #'):
            width, height = line.split()[3].split('x')
            current['images'].append([0, int(width), int(height)])
        elif 'delay ' in line and current['images']:
            current['images'][-1][0] = 10 * centiseconds(line.split('delay ')[1].split('s')[0])
    return infos


def coalesce_references(paths):
    """FILE.timing: gifsicle's loop count, then one line "delay width height" per image;
    FILE.tool.ref: ImageMagick's coalesced frames in the .ref layout (delays are
    ImageMagick's). gifsicle runs once over all the files, convert once per file."""
    for tool, package in (('gifsicle', 'gifsicle'), (CONVERT, 'imagemagick')):
        if shutil.which(tool) is None:
            sys.exit(f'{tool} is missing: install the Debian package {package}')
    for path, info in gifsicle_info(paths).items():
        with open(path + '.timing', 'w') as f:
            f.write('%d\n' % info['loop'] + ''.join('%d %d %d\n' % tuple(image) for image in info['images']))
    # One convert per file (a file it refuses spoils the others of a shared command line),
    # a few at a time: frames and their sizes.
    def coalesce(path):
        subprocess.run([CONVERT, path, '-coalesce', '-depth', '8', '-format', '%w %h %T\n', '-write',
                        f'info:{path}.frames', f'rgba:{path}.rgba'], capture_output=True)

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        list(pool.map(coalesce, paths))
    for path in paths:
        try:
            with open(path + '.frames') as f:
                frames = [line.split() for line in f if line.strip()]
            with open(path + '.rgba', 'rb') as f:
                pixels = f.read()
        except OSError:
            continue
        width, height = int(frames[0][0]), int(frames[0][1])
        size = width * height * 4
        if any(int(w) != width or int(h) != height for w, h, _ in frames) or len(pixels) != size * len(frames):
            continue
        with open(path + '.tool.ref', 'wb') as f:
            f.write(b'%d %d -1 %d\n' % (width, height, len(frames)))
            for index, (_, _, delay) in enumerate(frames):
                f.write(b'%d\n' % (int(delay) * 10) + pixels[index * size:(index + 1) * size])


def make(folder, bench):
    rnd = random.Random(57)
    if bench:
        frames = frames_for(rnd, 320, 240, 100)
        frames[0].save(os.path.join(folder, 'bench_320x240x100.gif'), save_all=True, append_images=frames[1:],
                       duration=40, loop=0)
        return ['bench_320x240x100.gif']
    names = pil_files(folder, rnd)
    files = writer_files(rnd)
    # gifsicle's frames draw from a generator of their own, so that the files above stay as
    # they were.
    names += gifsicle_files(folder, random.Random(570))
    return write_files(folder, names, files, '.gif')


if __name__ == '__main__':
    main(make, coalesce_references)
