#!/usr/bin/python3
# Writes the pictures the picture decoder tests and benchmarks encode at run time, as PAM
# files (and, for the video encoder, YUV4MPEG2 sequences) into the folder given first, and
# prints the names of the files written, one a line. Every picture comes from a fixed seed,
# so a run writes the same bytes every time.
#
#   make_test_pictures.py FOLDER [SET...]
#
# Sets: "small"   every kind at 1x1, 17x1, 1x17, 31x33 and 257x129 (RGB)
#       "bench"   photo-like and drawing-like pictures of 1 and 4 megapixels (RGB)
#       "alpha"   pictures with a varying alpha channel at the small sizes (RGBA)
#       "benchalpha" the "bench" pictures with a varying alpha channel (RGBA)
#       "palette" pictures of 2, 3, 4, 16 and 256 colours at the small sizes (RGB and RGBA)
#       "video"   one YUV4MPEG2 sequence per odd size, one frame of each kind
# Without a set: small, alpha, palette and video.
#
# File names: <kind>_<width>x<height>.pam, alpha_<kind>_<w>x<h>.pam, pal<N>_<kind>_<w>x<h>.pam,
# video_<w>x<h>.y4m.

import os
import sys
import zlib

import numpy as np

SMALL_SIZES = [(1, 1), (17, 1), (1, 17), (31, 33), (257, 129)]
BENCH_SIZES = [(1000, 1000), (2000, 2000)]
VIDEO_SIZES = [(17, 1), (1, 17), (31, 33), (257, 129), (95, 67)]
PALETTE_COUNTS = [2, 3, 4, 16, 256]


def rng_for(name, width, height):
    # One generator per picture, seeded from its name and size, so that adding a picture
    # leaves the others unchanged.
    return np.random.default_rng(zlib.crc32(f'{name}_{width}x{height}'.encode()))


def coords(width, height):
    y, x = np.mgrid[0:height, 0:width].astype(np.float64)
    return x / max(width - 1, 1), y / max(height - 1, 1)


def to_bytes(channels):
    return np.clip(np.rint(channels), 0, 255).astype(np.uint8)


def gradient(width, height, rng):
    x, y = coords(width, height)
    return np.stack([255 * x, 255 * y, 255 * (1 - x) * (0.5 + 0.5 * y)], axis=-1)


def noise(width, height, rng):
    return rng.integers(0, 256, size=(height, width, 3)).astype(np.float64)


def smooth_noise(width, height, rng, octaves=5, base_cell=64):
    # Sum of bilinearly enlarged random grids: smooth at large scale, detailed at small.
    total = np.zeros((height, width, 3))
    amplitude, cell, weight = 1.0, base_cell, 0.0
    for _ in range(octaves):
        gh, gw = height // cell + 2, width // cell + 2
        grid = rng.random((gh, gw, 3))
        ys = np.arange(height) / cell
        xs = np.arange(width) / cell
        y0, x0 = ys.astype(int), xs.astype(int)
        fy, fx = (ys - y0)[:, None, None], (xs - x0)[None, :, None]
        top = grid[y0][:, x0] * (1 - fx) + grid[y0][:, x0 + 1] * fx
        bottom = grid[y0 + 1][:, x0] * (1 - fx) + grid[y0 + 1][:, x0 + 1] * fx
        total += amplitude * (top * (1 - fy) + bottom * fy)
        weight += amplitude
        amplitude *= 0.55
        cell = max(cell // 2, 1)
    return 255 * total / weight


def photo(width, height, rng):
    # Smooth colour fields with a little grain, like a photograph of soft subjects.
    base = smooth_noise(width, height, rng)
    x, y = coords(width, height)
    shade = (0.75 + 0.25 * np.sin(6 * x + 3 * y))[..., None]
    grain = rng.normal(0, 4, size=(height, width, 3))
    return base * shade + grain


def edges(width, height, rng):
    # Hard vertical, horizontal and diagonal edges between saturated colours.
    y, x = np.mgrid[0:height, 0:width]
    colours = rng.integers(0, 256, size=(8, 3))
    index = ((x // 5) + 3 * (y // 7) + ((x + y) // 11)) % 8
    return colours[index].astype(np.float64)


def flat(width, height, rng):
    colour = rng.integers(0, 256, size=3)
    return np.broadcast_to(colour, (height, width, 3)).astype(np.float64)


def drawing(width, height, rng):
    # Flat shapes on a light background and rows of short dark strokes like text.
    picture = np.empty((height, width, 3))
    picture[:] = (245, 243, 238)
    y, x = np.mgrid[0:height, 0:width]
    scale = max(width, height)
    for _ in range(12):
        colour = rng.integers(0, 256, size=3)
        cx, cy = rng.random() * width, rng.random() * height
        r = (0.04 + 0.15 * rng.random()) * scale
        if rng.random() < 0.5:
            mask = (x - cx) ** 2 + (y - cy) ** 2 <= r * r
        else:
            mask = (abs(x - cx) <= r) & (abs(y - cy) <= 0.6 * r)
        picture[mask] = colour
    line_height = max(scale // 60, 4)
    glyph = max(line_height * 3 // 5, 2)
    for top in range(line_height, height - line_height, 2 * line_height):
        row_start = top
        left = line_height
        while left < width - glyph:
            shape = rng.integers(0, 4)
            block = picture[row_start:row_start + glyph, left:left + glyph]
            if shape == 0:
                block[:, :max(glyph // 4, 1)] = (20, 20, 30)
            elif shape == 1:
                block[:max(glyph // 4, 1), :] = (20, 20, 30)
                block[:, -max(glyph // 4, 1):] = (20, 20, 30)
            elif shape == 2:
                np.fill_diagonal(block[..., 0], 20)
                np.fill_diagonal(block[..., 1], 20)
                np.fill_diagonal(block[..., 2], 30)
            left += glyph + max(glyph // 3, 1) + (glyph if rng.random() < 0.15 else 0)
    return picture


KINDS = {
    'gradient': gradient,
    'noise': noise,
    'edges': edges,
    'flat': flat,
    'photo': photo,
    'drawing': drawing,
}


def make(kind, width, height):
    return to_bytes(KINDS[kind](width, height, rng_for(kind, width, height)))


def alpha_of(kind, width, height):
    x, y = coords(width, height)
    rng = rng_for('alpha_' + kind, width, height)
    ramp = 255 * (0.5 * x + 0.5 * y)
    holes = rng.random((height, width)) < 0.1
    ramp[holes] = 0
    ramp[rng.random((height, width)) < 0.1] = 255
    return to_bytes(ramp)[..., None]


def with_palette(rgb, count, rng):
    palette = rng.integers(0, 256, size=(count, 3)).astype(np.uint8)
    # Nearest palette entry by a cheap distance, so that the picture keeps its structure.
    flat_rgb = rgb.reshape(-1, 3).astype(np.int32)
    best = np.zeros(len(flat_rgb), dtype=np.int64)
    best_distance = np.full(len(flat_rgb), 1 << 30)
    for i, colour in enumerate(palette.astype(np.int32)):
        distance = ((flat_rgb - colour) ** 2).sum(axis=1)
        closer = distance < best_distance
        best[closer] = i
        best_distance[closer] = distance[closer]
    return palette[best].reshape(rgb.shape)


def write_pam(path, pixels):
    height, width, depth = pixels.shape
    tupltype = 'RGB_ALPHA' if depth == 4 else 'RGB'
    header = (f'P7\nWIDTH {width}\nHEIGHT {height}\nDEPTH {depth}\nMAXVAL 255\n'
              f'TUPLTYPE {tupltype}\nENDHDR\n').encode()
    with open(path, 'wb') as f:
        f.write(header)
        f.write(np.ascontiguousarray(pixels, dtype=np.uint8).tobytes())


def rgb_to_i420(rgb):
    # BT.601 limited range; chroma averaged over each 2x2 block (edge pixels repeated).
    height, width, _ = rgb.shape
    c = rgb.astype(np.float64)
    r, g, b = c[..., 0], c[..., 1], c[..., 2]
    y = 16 + 0.257 * r + 0.504 * g + 0.098 * b
    u = 128 - 0.148 * r - 0.291 * g + 0.439 * b
    v = 128 + 0.439 * r - 0.368 * g - 0.071 * b
    ch, cw = (height + 1) // 2, (width + 1) // 2
    padded = lambda p: np.pad(p, ((0, 2 * ch - height), (0, 2 * cw - width)), mode='edge')
    half = lambda p: padded(p).reshape(ch, 2, cw, 2).mean(axis=(1, 3))
    return [to_bytes(y), to_bytes(half(u)), to_bytes(half(v))]


def write_y4m(path, frames):
    height, width, _ = frames[0].shape
    with open(path, 'wb') as f:
        f.write(f'YUV4MPEG2 W{width} H{height} F30:1 Ip A1:1 C420jpeg\n'.encode())
        for rgb in frames:
            f.write(b'FRAME\n')
            for plane in rgb_to_i420(rgb):
                f.write(plane.tobytes())


def main():
    folder = sys.argv[1]
    sets = sys.argv[2:] or ['small', 'alpha', 'palette', 'video']
    os.makedirs(folder, exist_ok=True)
    written = []

    def save(name, pixels):
        write_pam(os.path.join(folder, name), pixels)
        written.append(name)

    if 'small' in sets:
        for width, height in SMALL_SIZES:
            for kind in KINDS:
                save(f'{kind}_{width}x{height}.pam', make(kind, width, height))
    if 'bench' in sets:
        for width, height in BENCH_SIZES:
            for kind in ('photo', 'drawing'):
                save(f'{kind}_{width}x{height}.pam', make(kind, width, height))
    if 'benchalpha' in sets:
        for width, height in BENCH_SIZES:
            for kind in ('photo', 'drawing'):
                rgba = np.concatenate([make(kind, width, height), alpha_of(kind, width, height)], axis=-1)
                save(f'alpha_{kind}_{width}x{height}.pam', rgba)
    if 'alpha' in sets:
        for width, height in SMALL_SIZES:
            for kind in ('gradient', 'photo', 'drawing'):
                rgba = np.concatenate([make(kind, width, height), alpha_of(kind, width, height)], axis=-1)
                save(f'alpha_{kind}_{width}x{height}.pam', rgba)
    if 'palette' in sets:
        for width, height in SMALL_SIZES:
            for count in PALETTE_COUNTS:
                for kind in ('photo', 'drawing'):
                    rgb = with_palette(make(kind, width, height), count, rng_for(f'pal{count}', width, height))
                    save(f'pal{count}_{kind}_{width}x{height}.pam', rgb)
                # The same few colours with alpha.
                rgb = with_palette(make('edges', width, height), count, rng_for(f'pal{count}a', width, height))
                rgba = np.concatenate([rgb, alpha_of('edges', width, height)], axis=-1)
                save(f'pal{count}_alpha_{width}x{height}.pam', rgba)
    if 'video' in sets:
        for width, height in VIDEO_SIZES:
            frames = [make(kind, width, height) for kind in ('photo', 'edges', 'gradient', 'noise', 'drawing')]
            name = f'video_{width}x{height}.y4m'
            write_y4m(os.path.join(folder, name), frames)
            written.append(name)

    print('\n'.join(written))


if __name__ == '__main__':
    main()
