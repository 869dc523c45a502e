#!/usr/bin/python3
# The animated WebP files the decoder tests read, made by the WebP tools, and the reference
# decoding (python's imaging library) they are compared with.
#
#   webp_animations.py make FOLDER [bench]   (see animation_reference.py)
#
# img2webp writes lossy, lossless and mixed animations (it crops frames to what changed and
# chooses blending itself), gif2webp converts a GIF, and webpmux joins still WebP frames
# with explicit offsets, dispose and blend choices. The frame_*.webp stills are also the
# material of the tests' own chunk writer.

import os
import random
import subprocess

from PIL import Image

from animation_reference import main, write_files

W, H = 40, 30


def frame(seed, alpha):
    """A W x H picture: a gradient with a moving block, partly transparent when alpha."""
    rnd = random.Random(seed)
    im = Image.new('RGBA', (W, H))
    bx, by = rnd.randint(0, W - 12), rnd.randint(0, H - 10)
    for y in range(H):
        for x in range(W):
            inside = bx <= x < bx + 12 and by <= y < by + 10
            a = 255 if not alpha else (255 if inside else (x * 6 + y * 3) % 256)
            im.putpixel((x, y), ((x * 6 + seed * 40) % 256, (y * 8) % 256, 200 if inside else seed * 30, a))
    return im


def run(argv):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_bench(folder):
    """bench_320x240x60.webp: 60 lossy frames of a moving gradient and block, 40 ms each."""
    frames = []
    for i in range(60):
        im = Image.new('RGB', (320, 240))
        px = im.load()
        for y in range(240):
            for x in range(320):
                inside = (i * 4) % 280 <= x < (i * 4) % 280 + 40 and 100 <= y < 140
                px[x, y] = (200, 30, 30) if inside else ((x + i * 3) % 256, (y * 2 + i) % 256, (x ^ y) % 256)
        frames.append(im)
    frames[0].save(os.path.join(folder, 'bench_320x240x60.webp'), save_all=True, append_images=frames[1:],
                   duration=40, loop=0, quality=80)
    return ['bench_320x240x60.webp']


def make(folder, bench):
    if bench:
        return make_bench(folder)
    names = []
    path = lambda name: os.path.join(folder, name)
    sources = []
    for i in range(4):
        name = f'src{i}.png'
        frame(i, alpha=i % 2 == 1).save(path(name))
        sources.append(path(name))
    run(['img2webp', '-loop', '3', '-lossless', '-d', '70', *sources, '-o', path('img2webp_lossless.webp')])
    run(['img2webp', '-lossy', '-q', '70', '-d', '10', *sources, '-o', path('img2webp_lossy.webp')])
    run(['img2webp', '-d', '40', '-lossless', sources[0], '-lossy', sources[1], '-lossless', sources[2], '-lossy',
         sources[3], '-o', path('img2webp_mixed.webp')])
    names += ['img2webp_lossless.webp', 'img2webp_lossy.webp', 'img2webp_mixed.webp']
    # A GIF with a transparent index and a moving patch.
    gif = [frame(i, alpha=False).convert('RGB').quantize(32) for i in range(3)]
    gif[0].save(path('anim.gif'), save_all=True, append_images=gif[1:], duration=[50, 60, 70], loop=2,
                transparency=3, disposal=2)
    run(['gif2webp', '-q', '80', path('anim.gif'), '-o', path('gif2webp.webp')])
    run(['gif2webp', '-lossy', '-q', '60', path('anim.gif'), '-o', path('gif2webp_lossy.webp')])
    names += ['gif2webp.webp', 'gif2webp_lossy.webp']
    # Stills for webpmux and for the tests' chunk writer: opaque and half-transparent.
    stills = {'frame_red.webp': ((8, 6), (220, 30, 20, 255)), 'frame_half.webp': ((8, 6), (20, 40, 250, 128)),
              'frame_square.webp': ((4, 4), (10, 200, 10, 255))}
    for name, (size, colour) in stills.items():
        png = path(name + '.png')
        im = Image.new('RGBA', size, colour)
        im.putpixel((1, 1), (colour[0], 255, colour[2], colour[3]))
        im.save(png)
        run(['cwebp', '-quiet', '-lossless', '-exact', png, '-o', path(name)])
        names.append(name)
    big = path('frame_big.webp')
    frame(7, alpha=True).save(path('frame_big.png'))
    run(['cwebp', '-quiet', '-q', '75', '-alpha_q', '100', '-exact', path('frame_big.png'), '-o', big])
    # webpmux: offsets (even), dispose 1 and no-blend on chosen frames, a lossy frame with alpha.
    run(['webpmux', '-frame', big, '+100+0+0+0+b',
         '-frame', path('frame_half.webp'), '+50+6+4+0+b',
         '-frame', path('frame_red.webp'), '+60+10+8+1+b',
         '-frame', path('frame_half.webp'), '+70+10+8+0-b',
         '-frame', path('frame_square.webp'), '+80+30+20+1-b',
         '-loop', '5', '-bgcolor', '255,255,255,255', '-o', path('webpmux_ops.webp')])
    names.append('webpmux_ops.webp')
    return write_files(folder, names, {}, '')


if __name__ == '__main__':
    # No peer tool decodes these: the imaging library's decodings are the only reference.
    main(make, None)
