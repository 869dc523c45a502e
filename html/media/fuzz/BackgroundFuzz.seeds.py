# Writes the starting corpus of the background fuzz target: four bytes of box size (width,
# height, little-endian, in eighths of a pixel), then a background-image list.
import os
import struct
import sys

BOXES = [(200, 100), (0, 50), (1, 1), (4000, 3)]
IMAGES = [
    "linear-gradient(to top right, red, 10%, blue 30px 40%, transparent)",
    "repeating-linear-gradient(45deg, red 0px, blue 0.001px)",
    "repeating-linear-gradient(in hsl longer hue, red -1e30px, blue 1e30px), url(x.png)",
    "radial-gradient(closest-corner circle at 10% calc(5px + 20%), red, green, blue)",
    "repeating-radial-gradient(ellipse 0px 20% at right bottom, currentcolor 1px, transparent 2px)",
    "conic-gradient(from 1turn at top, red 10%, 20%, blue 0.5rad 1grad)",
    "repeating-conic-gradient(red 0deg, blue 0.0001deg), none, linear-gradient(red)",
    "linear-gradient(red min(10px, 50%), blue max(1px, 2%), green clamp(1px, 5%, 9px))",
]


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for index, text in enumerate(IMAGES):
        width, height = BOXES[index % len(BOXES)]
        with open(os.path.join(folder, "background-%02d" % index), "wb") as f:
            f.write(struct.pack("<HH", width * 8, height * 8) + text.encode())


if __name__ == "__main__":
    main()
