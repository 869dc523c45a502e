#!/usr/bin/python3
"""The paint harness's reference: WeasyPrint's raster of each page beside the harness's PNG.

weasyprint_paint.py WORK_DIR WIDTH HEIGHT SCALE,... PAGE...

One process for all pages and scales. Each page is rendered by WeasyPrint on a page of
WIDTH x HEIGHT CSS pixels with margin 0 and rasterised by poppler's pdftoppm at 96 x SCALE
dots per inch for each scale. The harness's paint form wrote, for each scale, its JSON to
WORK_DIR/SCALE/ours.json and its pictures to WORK_DIR/SCALE/PAGE.png. Three checks, one
line per failure on standard output, each starting "PAGE@SCALE":

- Depth: the paint left the canvas's layer depth where it found it.
- Pixels: a pixel of the harness's PNG differs when one channel is more
  than CHANNEL_TOLERANCE away from the reference's. A differing pixel is allowed only where
  antialiasing decides the colour: when the reference's 3 x 3 neighbourhood around it is not
  one colour. "PAGE pixels N" reports N differing pixels elsewhere.
- Hits: every element with an id paints a colour of its own (its background). At each
  point of the harness's hit grid whose 3 x 3 neighbourhood in the harness's PNG is one
  colour, that colour names the element the paint shows there (white: none with an id;
  another colour, such as a blend, is skipped); "PAGE hit X,Y ours=ID paint=ID" reports a
  hit test that answers another element.
"""
import json
import os
import subprocess
import sys

import numpy
from PIL import Image
from weasyprint import CSS, HTML

CHANNEL_TOLERANCE = 24
WHITE = (255, 255, 255)


def rounded_corners(document):
    """The corner squares of every box with rounded corners: the paint leaves them out, the
    hit test (which takes the border box) does not."""
    corners = []
    pending = [document.pages[0]._page_box]
    while pending:
        box = pending.pop()
        pending.extend(getattr(box, "children", None) or [])
        style = getattr(box, "style", None)
        if style is None or not hasattr(box, "border_box_x"):
            continue
        radius = max(style[side][0].value for side in ("border_top_left_radius", "border_top_right_radius",
                                                       "border_bottom_left_radius", "border_bottom_right_radius"))
        if radius > 0:
            x, y, w, h = box.border_box_x(), box.border_box_y(), box.border_width(), box.border_height()
            for cx, cy in ((x, y), (x + w - radius, y), (x, y + h - radius), (x + w - radius, y + h - radius)):
                corners.append((cx, cy, radius))
    return corners


def in_corner(corners, x, y):
    return any(cx <= x < cx + r and cy <= y < cy + r for cx, cy, r in corners)


def element_colours(document):
    """The background colour of every element with an id, as 8-bit RGB."""
    colours = {}
    pending = [document.pages[0]._page_box]
    while pending:
        box = pending.pop()
        pending.extend(getattr(box, "children", None) or [])
        element = getattr(box, "element", None)
        style = getattr(box, "style", None)
        if element is None or style is None or not element.get("id"):
            continue
        colour = style["background_color"]
        if colour.alpha == 1:
            colours[tuple(round(c * 255) for c in colour[:3])] = element.get("id")
    return colours


def uniform(image, x, y):
    width, height = image.size
    first = image.getpixel((x, y))
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            px, py = min(max(x + dx, 0), width - 1), min(max(y + dy, 0), height - 1)
            if image.getpixel((px, py)) != first:
                return False
    return True


def uniform_mask(pixels):
    """Where the 3 x 3 neighbourhood (clamped at the edges) is one colour."""
    padded = numpy.pad(pixels, ((1, 1), (1, 1), (0, 0)), mode="edge")
    height, width = pixels.shape[:2]
    mask = numpy.ones((height, width), dtype=bool)
    for dy in (0, 1, 2):
        for dx in (0, 1, 2):
            mask &= (padded[dy:dy + height, dx:dx + width] == pixels).all(axis=2)
    return mask


def compare_pixels(name, ours, theirs):
    if ours.size != theirs.size:
        return ["%s size %dx%d reference %dx%d" % ((name,) + ours.size + theirs.size)]
    a = numpy.asarray(ours, dtype=numpy.int16)
    b = numpy.asarray(theirs, dtype=numpy.int16)
    differs = (numpy.abs(a - b) > CHANNEL_TOLERANCE).any(axis=2)
    bad = int((differs & uniform_mask(b)).sum())
    return ["%s pixels %d" % (name, bad)] if bad else []


def compare_hits(name, hits, ours, colours, corners, scale):
    lines = []
    for x, y, ident in hits:
        px, py = int(x * scale), int(y * scale)
        if not uniform(ours, px, py) or in_corner(corners, x, y):
            continue
        colour = ours.getpixel((px, py))
        if colour == WHITE:
            painted = None
        elif colour in colours:
            painted = colours[colour]
        else:
            continue
        answered = ident if ident else None
        if answered != painted:
            lines.append("%s hit %g,%g ours=%s paint=%s" % (name, x, y, answered, painted))
    return lines


def main(argv):
    if len(argv) < 6:
        sys.stderr.write(__doc__)
        return 2
    work, width, height = argv[1], float(argv[2]), float(argv[3])
    scales = argv[4].split(",")
    harness = {}
    for scale in scales:
        with open(os.path.join(work, scale, "ours.json"), encoding="utf-8") as source:
            harness[scale] = json.load(source)
    page_css = CSS(string="@page { size: %gpx %gpx; margin: 0 }" % (width, height))
    for path in argv[5:]:
        name = os.path.basename(path)
        document = HTML(filename=path).render(stylesheets=[page_css])
        pdf = os.path.join(work, name + ".pdf")
        document.write_pdf(pdf)
        colours, corners = element_colours(document), rounded_corners(document)
        for scale in scales:
            label = "%s@%s" % (name, scale)
            stem = os.path.join(work, scale, name + ".ref")
            subprocess.run(["pdftoppm", "-r", "%g" % (96 * float(scale)), "-png", "-singlefile", pdf, stem],
                           check=True)
            theirs = Image.open(stem + ".png").convert("RGB")
            ours = Image.open(os.path.join(work, scale, name + ".png")).convert("RGB")
            result = harness[scale][name]
            if result["depth"] != 0:
                print("%s depth %d" % (label, result["depth"]))
            for line in compare_pixels(label, ours, theirs):
                print(line)
            for line in compare_hits(label, result["hits"], ours, colours, corners, float(scale)):
                print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
