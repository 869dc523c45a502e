# Writes the starting corpus of the canvas border fuzz target: border records (see
# CanvasBorderFuzz.cpp) of every style alike, mixed styles and colours, rounded corners and
# widths wider than the box.
import os
import sys


def record(flags, box, sides, radii, alpha=255):
    out = bytes([flags]) + bytes(box)
    for width, style, colour in sides:
        out += bytes([width, style]) + bytes(colour)
    return out + bytes(radii) + bytes([alpha])


def main(folder):
    os.makedirs(folder, exist_ok=True)
    box = (8, 8, 160, 120)
    seeds = []
    for style in range(10):
        seeds.append(record(0, box, [(24, style, (51, 102, 204))] * 4, [0] * 8))
        seeds.append(record(1, box, [(36, style, (51, 102, 204))] * 4, [40] * 8, alpha=128))
    mixed = [(8, 4, (255, 0, 0)), (80, 3, (0, 129, 0)), (16, 2, (0, 0, 255)), (4, 6, (255, 165, 1))]
    seeds.append(record(2, box, mixed, [60, 20, 0, 0, 200, 200, 8, 30]))
    seeds.append(record(12, box, mixed, [20] * 8))
    seeds.append(record(3, (8, 8, 20, 12), [(200, 5, (9, 9, 9))] * 4, [100] * 8))
    for i, seed in enumerate(seeds):
        with open(os.path.join(folder, 'seed%02d' % i), 'wb') as f:
            f.write(seed)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
