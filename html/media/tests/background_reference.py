# A reference for CSS background geometry and gradient colours, written from the CSS
# Backgrounds 3 and CSS Images 3/4 texts, independent of the engine's code:
#   - background-origin boxes, background-size (auto with the picture's size and ratio,
#     lengths, cover, contain), background-position (a percentage p puts point p of the tile
#     on point p of the box);
#   - the linear gradient line: through the box's centre at the gradient angle, long enough
#     that the perpendiculars at its ends meet the box's far corners
#     (|W sin a| + |H cos a|); the corner form ("to top right") takes the angle whose line
#     stands perpendicular to the diagonal joining the two other corners;
#   - radial ending shapes from the size keywords (closest/farthest side or corner; the
#     ellipse through a corner keeps the aspect ratio of the matching side form) or explicit
#     sizes; the conic centre;
#   - colour-stop fix-up (missing ends at 0 and 100%, positions clamped to the largest
#     before, missing runs spread evenly), premultiplied interpolation, repetition by the
#     period between the first and last stop.
#
# Usage: background_reference.py cases SEED COUNT  -> one case per line, tab-separated:
#   kind, css, content box (x y w h), paddings (l r t b), borders (l r t b), origin code,
#   size (two words), position (two words), picture size (w h), expected tile (x y w h),
#   expected geometry (numbers by kind), expected premultiplied colours at 17 samples
#   (r g b a each, 0..255; t = (k + 0.37) / 17 along the gradient, or of the turn).
# Usage: background_reference.py scenes FOLDER -> the pixel scenes: each background as SVG
#   (linear and radial as gradient elements in user space, a repeating form as one period
#   with spreadMethod="repeat") or, for conic gradients, as the reference's own pixels at
#   scales 1 and 2 (NAME@SCALE.png); one line per scene on standard output.
import math
import random
import struct
import sys

NAMED = {"red": (255, 0, 0, 255), "lime": (0, 255, 0, 255), "blue": (0, 0, 255, 255),
         "yellow": (255, 255, 0, 255), "black": (0, 0, 0, 255), "white": (255, 255, 255, 255),
         "transparent": (0, 0, 0, 0), "teal": (0, 128, 128, 255), "orange": (255, 165, 0, 255)}


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def fmt(v):
    return repr(float(v))


# ---- CSS text of a gradient, and its parts as the reference reads them

def random_color(rng):
    pick = rng.random()
    if pick < 0.3:
        return rng.choice(list(NAMED))
    r, g, b = (rng.randrange(256) for _ in range(3))
    a = rng.choice([255, 255, 0, rng.randrange(256)])
    return "rgba(%d,%d,%d,%s)" % (r, g, b, fmt(a / 255.0)), (r, g, b, a)


def color_value(spec):
    if isinstance(spec, tuple):
        return spec[1]
    return NAMED[spec]


def color_text(spec):
    return spec[0] if isinstance(spec, tuple) else spec


def random_stops(rng, unit, conic):
    count = rng.randrange(2, 6)
    stops = []
    for _ in range(count):
        color = random_color(rng)
        position = None
        if rng.random() < 0.6:
            if conic:
                position = ("deg", rng.uniform(-30, 400)) if rng.random() < 0.5 else ("%", rng.uniform(-10, 110))
            else:
                position = ("%", rng.uniform(-20, 120)) if rng.random() < 0.5 else ("px", rng.uniform(-20, unit * 1.2))
        stops.append((color, position))
    return stops


def stops_text(stops):
    parts = []
    for color, position in stops:
        text = color_text(color)
        if position is not None:
            text += " %s%s" % (fmt(position[1]), position[0])
        parts.append(text)
    return ", ".join(parts)


def fix_up(stops, length, conic):
    """Stop positions as fractions after the CSS fix-up."""
    # Stop positions are held as 32-bit floats, as the engine's values are: a repeating
    # gradient multiplies their rounding by its number of periods.
    positions = []
    for _, position in stops:
        if position is None:
            positions.append(None)
        elif position[0] == "%":
            turns = f32(f32(position[1]) * f32(3.6)) / 360 if conic else f32(position[1]) / 100
            positions.append(f32(turns))
        elif position[0] == "deg":
            positions.append(f32(f32(position[1]) / 360))
        else:
            positions.append(f32(f32(position[1]) / f32(length)))
    if positions[0] is None:
        positions[0] = 0.0
    if positions[-1] is None:
        positions[-1] = 1.0
    largest = positions[0]
    for i in range(1, len(positions)):
        if positions[i] is not None:
            largest = max(largest, positions[i])
            positions[i] = largest
    i = 0
    while i < len(positions):
        if positions[i] is None:
            j = i
            while positions[j] is None:
                j += 1
            before, after = positions[i - 1], positions[j]
            for k in range(i, j):
                positions[k] = before + (after - before) * (k - i + 1) / (j - i + 1)
            i = j
        i += 1
    return [(p, premultiplied(color_value(c))) for p, (c, _) in zip(positions, stops)]


def premultiplied(rgba):
    r, g, b, a = rgba
    return (r * a / 255.0, g * a / 255.0, b * a / 255.0, float(a))


def color_at(points, t, repeating):
    first, last = points[0][0], points[-1][0]
    if repeating:
        period = last - first
        t = first + math.fmod(t - first, period)
        if t < first:
            t += period
    if t <= first:
        return points[0][1]
    if t >= last:
        return points[-1][1]
    for (p0, c0), (p1, c1) in zip(points, points[1:]):
        if p0 <= t < p1:
            f = (t - p0) / (p1 - p0)
            return tuple(a + (b - a) * f for a, b in zip(c0, c1))
    return points[-1][1]


SAMPLES = [(k + 0.37) / 17 for k in range(17)]


# ---- Geometry

def linear_line(angle, box):
    x, y, w, h = box
    a = math.radians(angle)
    length = abs(w * math.sin(a)) + abs(h * math.cos(a))
    dx, dy = math.sin(a) * length / 2, -math.cos(a) * length / 2
    cx, cy = x + w / 2, y + h / 2
    return (cx - dx, cy - dy, cx + dx, cy + dy), length


def corner_angle(horizontal, vertical, w, h):
    # Direction perpendicular to the diagonal through the two other corners, pointing into
    # the named quadrant (y down).
    sx = 1 if horizontal == "right" else -1
    sy = -1 if vertical == "top" else 1
    return math.degrees(math.atan2(sx * h, -sy * w))


def position_value(word, base):
    if word.endswith("%"):
        return float(word[:-1]) / 100 * base
    return float(word[:-2])


def radial_shape(shape, size, center, box):
    x, y, w, h = box
    cx, cy = center
    sides_x = (abs(cx - x), abs(x + w - cx))
    sides_y = (abs(cy - y), abs(y + h - cy))
    corners = [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]
    distances = [math.hypot(px - cx, py - cy) for px, py in corners]
    if size in ("closest-side", "farthest-side"):
        pick = min if size == "closest-side" else max
        if shape == "circle":
            r = pick(min(sides_x), min(sides_y)) if size == "closest-side" else max(max(sides_x), max(sides_y))
            return r, r
        return pick(sides_x), pick(sides_y)
    if size in ("closest-corner", "farthest-corner"):
        index = distances.index(min(distances) if size == "closest-corner" else max(distances))
        if shape == "circle":
            return distances[index], distances[index]
        side_x = min(sides_x) if size == "closest-corner" else max(sides_x)
        side_y = min(sides_y) if size == "closest-corner" else max(sides_y)
        if side_x < 2 or side_y < 2:
            # A centre on or next to an edge: no side ratio, or one that multiplies the
            # rounding of the 32-bit centre past the comparison's 1e-3 px.
            return 0, 0
        ratio = side_x / side_y
        dx, dy = corners[index][0] - cx, corners[index][1] - cy
        # (dx / rx)^2 + (dy / ry)^2 = 1 with rx = ratio * ry
        ry = math.sqrt((dx / ratio) ** 2 + dy ** 2)
        return ratio * ry, ry
    words = size.split()
    rx = position_value(words[0], w)
    ry = position_value(words[1], h) if len(words) > 1 else rx
    return rx, ry


def tile_of(size, picture, box, is_picture):
    bw, bh = box[2], box[3]
    pw, ph = picture
    has_picture = pw > 0 and ph > 0
    width_word, height_word = size
    if is_picture and not has_picture:
        # Departure: a picture whose size is not known yet takes the whole box, whatever
        # the size says (CSS would apply given lengths).
        return bw, bh
    if width_word in ("cover", "contain"):
        if not has_picture:
            return bw, bh
        scale = (max if width_word == "cover" else min)(bw / pw, bh / ph)
        return pw * scale, ph * scale
    w = None if width_word == "auto" else position_value(width_word, bw)
    h = None if height_word == "auto" else position_value(height_word, bh)
    if not has_picture:
        return (bw if w is None else w), (bh if h is None else h)
    if w is None and h is None:
        return pw, ph
    if w is None:
        return h * pw / ph, h
    if h is None:
        return w, w * ph / pw
    return w, h


# ---- Random cases

def random_length_word(rng, percent_range, px_range):
    if rng.random() < 0.5:
        return "%s%%" % fmt(rng.uniform(*percent_range))
    return "%spx" % fmt(rng.uniform(*px_range))


def case(rng):
    kind = rng.choice(["linear", "linear", "radial", "radial", "conic", "url"])
    content = [rng.uniform(-50, 50), rng.uniform(-50, 50), rng.uniform(1, 400), rng.uniform(1, 300)]
    paddings = [rng.choice([0, rng.uniform(0, 20)]) for _ in range(4)]
    borders = [rng.choice([0, rng.uniform(0, 10)]) for _ in range(4)]
    origin = rng.randrange(3)
    padding_box = [content[0] - paddings[0], content[1] - paddings[2], content[2] + paddings[0] + paddings[1],
                   content[3] + paddings[2] + paddings[3]]
    border_box = [padding_box[0] - borders[0], padding_box[1] - borders[2], padding_box[2] + borders[0] + borders[1],
                  padding_box[3] + borders[2] + borders[3]]
    box = [border_box, padding_box, content][origin]
    picture = (0, 0)
    if kind == "url":
        picture = rng.choice([(0, 0), (rng.uniform(40, 300), rng.uniform(40, 300))])
        size = rng.choice([("auto", "auto"), ("cover", "auto"), ("contain", "auto"),
                           (random_length_word(rng, (1, 150), (1, 300)), "auto"),
                           ("auto", random_length_word(rng, (1, 150), (1, 300))),
                           (random_length_word(rng, (1, 150), (1, 300)), random_length_word(rng, (1, 150), (1, 300)))])
    else:
        size = rng.choice([("auto", "auto"),
                           (random_length_word(rng, (1, 150), (1, 300)), random_length_word(rng, (1, 150), (1, 300)))])
    position = (random_length_word(rng, (-50, 150), (-100, 100)), random_length_word(rng, (-50, 150), (-100, 100)))
    tw, th = tile_of(size, picture, box, kind == "url")
    tile = (box[0] + position_value(position[0], box[2] - tw), box[1] + position_value(position[1], box[3] - th),
            tw, th)

    repeating = kind != "url" and rng.random() < 0.3
    prefix = "repeating-" if repeating else ""
    geometry = []
    samples = []
    if kind == "url":
        css = "url(picture.png)"
    elif kind == "linear":
        form = rng.randrange(3)
        if form == 0:
            angle = rng.uniform(-400, 400)
            prelude = "%sdeg, " % fmt(angle)
        elif form == 1:
            side = rng.choice(["top", "right", "bottom", "left"])
            angle = {"top": 0, "right": 90, "bottom": 180, "left": 270}[side]
            prelude = "to %s, " % side
        else:
            horizontal, vertical = rng.choice(["left", "right"]), rng.choice(["top", "bottom"])
            angle = corner_angle(horizontal, vertical, tile[2], tile[3])
            words = (vertical, horizontal) if rng.random() < 0.5 else (horizontal, vertical)
            prelude = "to %s %s, " % words
        line, length = linear_line(angle, tile)
        stops = random_stops(rng, length, False)
        geometry = list(line)
        css = "%slinear-gradient(%s%s)" % (prefix, prelude, stops_text(stops))
    elif kind == "radial":
        shape = rng.choice(["circle", "ellipse"])
        size_word = rng.choice(["closest-side", "farthest-side", "closest-corner", "farthest-corner", "explicit"])
        if size_word == "explicit":
            if shape == "circle":
                size_word = "%spx" % fmt(rng.uniform(1, 200))
            else:
                size_word = "%s %s" % (random_length_word(rng, (1, 100), (1, 200)),
                                       random_length_word(rng, (1, 100), (1, 200)))
        at = (random_length_word(rng, (-20, 120), (-50, 250)), random_length_word(rng, (-20, 120), (-50, 250)))
        center = (tile[0] + position_value(at[0], tile[2]), tile[1] + position_value(at[1], tile[3]))
        rx, ry = radial_shape(shape, size_word, center, tile)
        if rx < 2 or ry < 2:
            # Degenerate shapes paint by a rule of their own; a radius this small would also
            # multiply the rounding of a 32-bit radius by the shape's growth to the corners.
            return None
        length = rx
        stops = random_stops(rng, length, False)
        # How far past the ending shape the tile's farthest corner lies: the engine grows the
        # shape to it and scales the offsets to match.
        reach = max([1.0] + [math.hypot((px - center[0]) / rx, (py - center[1]) / ry) for px, py in
                             [(tile[0], tile[1]), (tile[0] + tile[2], tile[1]), (tile[0], tile[1] + tile[3]),
                              (tile[0] + tile[2], tile[1] + tile[3])]])
        geometry = [center[0], center[1], rx, ry, reach]
        css = "%sradial-gradient(%s %s at %s %s, %s)" % (prefix, shape, size_word, at[0], at[1], stops_text(stops))
    else:
        at = (random_length_word(rng, (-20, 120), (-50, 250)), random_length_word(rng, (-20, 120), (-50, 250)))
        center = (tile[0] + position_value(at[0], tile[2]), tile[1] + position_value(at[1], tile[3]))
        start = rng.uniform(-360, 360)
        corners = [(tile[0], tile[1]), (tile[0] + tile[2], tile[1]), (tile[0] + tile[2], tile[1] + tile[3]),
                   (tile[0], tile[1] + tile[3])]
        radius = max(math.hypot(px - center[0], py - center[1]) for px, py in corners)
        stops = random_stops(rng, 1, True)
        length = 1
        geometry = [center[0], center[1], start, radius]
        css = "%sconic-gradient(from %sdeg at %s %s, %s)" % (prefix, fmt(start), at[0], at[1], stops_text(stops))
    if kind != "url":
        points = fix_up(stops, length, kind == "conic")
        # Periods below a pixel paint as one colour by a rule of their own, not compared.
        if repeating and (points[-1][0] - points[0][0]) * (length if kind != "conic" else 360) < 1:
            return None
        for t in SAMPLES:
            samples.extend(color_at(points, t, repeating))
    fields = [kind, css, " ".join(map(fmt, content)), " ".join(map(fmt, paddings)), " ".join(map(fmt, borders)),
              str(origin), " ".join(size), " ".join(position), " ".join(map(fmt, picture)),
              " ".join(map(fmt, tile)), " ".join(map(fmt, geometry)), " ".join(map(fmt, samples))]
    return "\t".join(fields)


def cases(seed, count):
    rng = random.Random(seed)
    written = 0
    while written < count:
        line = case(rng)
        if line is not None:
            print(line)
            written += 1




# ---- Pixel scenes: backgrounds written as SVG for rsvg-convert (linear and radial), or as
# the reference's own pixels (conic)

SCENE_WIDTH, SCENE_HEIGHT = 60, 44
# Content box, paddings and borders of every scene: padding box (7, 5, 46, 34), border box
# (5, 3, 50, 38).
SCENE_CONTENT = (10, 8, 40, 28)
SCENE_PADDING, SCENE_BORDER = 3, 2

# name, image, origin, clip, size, position, corner radius, colour (None: no colour layer)
SCENES = [
    ("linear-plain", "linear-gradient(red, blue)", 1, 0, "auto auto", "0% 0%", 0, None),
    ("linear-sides", "linear-gradient(to right, red, lime, blue)", 1, 0, "auto auto", "0% 0%", 0, None),
    ("linear-angle", "linear-gradient(45deg, red, blue)", 0, 0, "auto auto", "0% 0%", 0, None),
    ("linear-corner", "linear-gradient(to top right, yellow, blue)", 1, 0, "auto auto", "0% 0%", 0, None),
    ("linear-corner-stops", "linear-gradient(to bottom left, red 20%, blue 80%)", 1, 0, "auto auto", "0% 0%", 0, None),
    ("linear-transparent", "linear-gradient(200deg, red, transparent, blue)", 1, 0, "auto auto", "0% 0%", 0, "white"),
    ("linear-fade", "linear-gradient(to right, transparent, blue)", 1, 0, "auto auto", "0% 0%", 0, None),
    ("linear-hard", "linear-gradient(red 30%, lime 30%, lime 60%, blue 60%)", 1, 0, "auto auto", "0% 0%", 0, None),
    ("linear-outside", "linear-gradient(-30deg, teal 10px, orange 150%)", 1, 0, "auto auto", "0% 0%", 0, None),
    ("linear-many", "linear-gradient(to left, red, yellow, lime, teal, blue)", 2, 2, "auto auto", "0% 0%", 0, None),
    ("linear-rounded", "linear-gradient(red, blue)", 0, 0, "auto auto", "0% 0%", 8, None),
    ("linear-rounded-padding", "linear-gradient(to right, lime, blue)", 1, 1, "auto auto", "0% 0%", 10, "yellow"),
    ("linear-tile", "linear-gradient(to right, red, blue)", 1, 0, "50% 50%", "100% 100%", 0, "teal"),
    ("linear-tile-px", "linear-gradient(yellow, red)", 0, 0, "20px 10px", "40% 50%", 6, "blue"),
    ("repeating-linear", "repeating-linear-gradient(red 0px, blue 10px)", 1, 0, "auto auto", "0% 0%", 0, None),
    ("repeating-linear-angle", "repeating-linear-gradient(45deg, red 5px, yellow 10px, blue 20px)", 1, 0,
     "auto auto", "0% 0%", 0, None),
    ("repeating-linear-transparent", "repeating-linear-gradient(to right, transparent 0px, teal 8px)", 1, 0,
     "auto auto", "0% 0%", 0, "orange"),
    ("repeating-linear-percent", "repeating-linear-gradient(100deg, red 20%, blue 45%)", 0, 0, "auto auto",
     "0% 0%", 7, None),
    ("radial-plain", "radial-gradient(red, blue)", 1, 0, "auto auto", "0% 0%", 0, None),
    ("radial-circle", "radial-gradient(circle, red, blue)", 1, 0, "auto auto", "0% 0%", 0, None),
    ("radial-closest-side", "radial-gradient(closest-side, red, yellow, blue)", 1, 0, "auto auto", "0% 0%", 0, "lime"),
    ("radial-farthest-side", "radial-gradient(circle farthest-side at 30% 40%, red, blue)", 1, 0, "auto auto",
     "0% 0%", 0, None),
    ("radial-closest-corner", "radial-gradient(ellipse closest-corner at 10px 5px, yellow, blue)", 1, 0,
     "auto auto", "0% 0%", 0, None),
    ("radial-explicit", "radial-gradient(20px 10px at right bottom, red, transparent)", 1, 0, "auto auto",
     "0% 0%", 0, "white"),
    ("radial-circle-outside", "radial-gradient(circle 15px at left top, lime, blue 150%)", 1, 0, "auto auto",
     "0% 0%", 0, None),
    ("radial-corner-stops", "radial-gradient(farthest-corner at 70% 20%, red, lime 40%, blue)", 0, 0, "auto auto",
     "0% 0%", 9, None),
    ("radial-tile", "radial-gradient(circle, yellow, red)", 1, 2, "50% 100%", "0% 0%", 0, "blue"),
    ("repeating-radial", "repeating-radial-gradient(red 0px, blue 8px)", 1, 0, "auto auto", "0% 0%", 0, None),
    ("repeating-radial-circle", "repeating-radial-gradient(circle at 25% 75%, yellow 0px, teal 6px, yellow 12px)",
     1, 0, "auto auto", "0% 0%", 0, None),
    ("repeating-radial-transparent", "repeating-radial-gradient(closest-side, red 0%, transparent 30%)", 1, 0,
     "auto auto", "0% 0%", 5, "lime"),
    ("conic-plain", "conic-gradient(red, blue)", 1, 0, "auto auto", "0% 0%", 0, None),
    ("conic-from", "conic-gradient(from 45deg, red, yellow, lime, blue, red)", 1, 0, "auto auto", "0% 0%", 0, None),
    ("conic-at", "conic-gradient(at 25% 30%, teal, orange)", 0, 0, "auto auto", "0% 0%", 0, None),
    ("conic-repeating", "repeating-conic-gradient(red 0deg, blue 30deg, red 60deg)", 1, 0, "auto auto", "0% 0%", 0,
     None),
    ("conic-corner", "conic-gradient(from -90deg at right bottom, lime 10%, blue 60%)", 1, 2, "auto auto", "0% 0%",
     0, "white"),
    ("conic-tile", "conic-gradient(red, lime, blue, red)", 1, 0, "20px 16px", "50% 50%", 0, "yellow"),
    ("color-only", None, 1, 1, "auto auto", "0% 0%", 6, "teal"),
    ("color-content-clip", None, 1, 2, "auto auto", "0% 0%", 0, "orange"),
]


def scene_boxes(origin, clip):
    x, y, w, h = SCENE_CONTENT
    p, b = SCENE_PADDING, SCENE_BORDER
    content = (x, y, w, h)
    padding = (x - p, y - p, w + 2 * p, h + 2 * p)
    border = (x - p - b, y - p - b, w + 2 * (p + b), h + 2 * (p + b))
    boxes = [border, padding, content]
    return border, boxes[origin], boxes[clip]


def parse_gradient(css):
    """(kind, repeating, prelude words, stops) of the scenes' gradient texts."""
    name, inner = css.split("(", 1)
    inner = inner[:-1]
    repeating = name.startswith("repeating-")
    kind = name.replace("repeating-", "").replace("-gradient", "")
    parts = [part.strip() for part in inner.split(",")]
    first_word = parts[0].split()[0]
    prelude = []
    if first_word not in NAMED:
        prelude = parts[0].split()
        parts = parts[1:]
    stops = []
    for part in parts:
        words = part.split()
        position = None
        if len(words) > 1:
            text = words[1]
            for unit in ("deg", "px", "%"):
                if text.endswith(unit):
                    position = (unit, float(text[:-len(unit)]))
            if position is None:
                position = ("px", float(text))
        stops.append((words[0], position))
    return kind, repeating, prelude, stops


def at_position(prelude, tile):
    x, y, w, h = tile
    if "at" not in prelude:
        return x + w / 2, y + h / 2
    words = prelude[prelude.index("at") + 1:]
    keyword_x = {"left": 0, "center": 50, "right": 100}
    keyword_y = {"top": 0, "center": 50, "bottom": 100}
    if words[0] in keyword_y and words[0] not in keyword_x:
        words = [words[1] if len(words) > 1 else "center", words[0]]
    if len(words) == 1:
        words.append("center")
    px = x + (keyword_x[words[0]] / 100 * w if words[0] in keyword_x else position_value(words[0], w))
    py = y + (keyword_y[words[1]] / 100 * h if words[1] in keyword_y else position_value(words[1], h))
    return px, py


def linear_angle(prelude, tile):
    if not prelude:
        return 180
    if prelude[0] != "to":
        return float(prelude[0][:-3])
    sides = prelude[1:]
    if len(sides) == 1:
        return {"top": 0, "right": 90, "bottom": 180, "left": 270}[sides[0]]
    horizontal = sides[0] if sides[0] in ("left", "right") else sides[1]
    vertical = sides[1] if horizontal == sides[0] else sides[0]
    return corner_angle(horizontal, vertical, tile[2], tile[3])


def split_transparent(points):
    """Fully transparent stops as their neighbours' transparent forms: what premultiplied
    interpolation paints, written for a renderer that interpolates straight colours."""
    out = []
    for i, (p, c) in enumerate(points):
        if c[3] != 0:
            out.append((p, c))
            continue
        before = points[i - 1][1] if i > 0 else None
        after = points[i + 1][1] if i + 1 < len(points) else None
        if before is not None:
            out.append((p, (before[0], before[1], before[2], 0)))
        if after is not None:
            out.append((p, (after[0], after[1], after[2], 0)))
        if before is None and after is None:
            out.append((p, c))
    return out


def straight_points(stops, length, conic):
    fixed = fix_up(stops, length, conic)
    return [(p, color_value(c)) for (p, _), (c, _) in zip(fixed, stops)]


def svg_stops(points, t0, t1):
    rows = []
    for p, (r, g, b, a) in split_transparent(points):
        rows.append('<stop offset="%s" stop-color="rgb(%d,%d,%d)" stop-opacity="%s"/>' %
                    (fmt((p - t0) / (t1 - t0)), r, g, b, fmt(a / 255.0)))
    return "".join(rows)


def scene_gradient(css, tile):
    """The gradient element for the tile; None for a conic gradient."""
    kind, repeating, prelude, stops = parse_gradient(css)
    if kind == "linear":
        (x1, y1, x2, y2), length = linear_line(linear_angle(prelude, tile), tile)
        points = straight_points(stops, length, False)
        first, last = points[0][0], points[-1][0]
        t0, t1 = (first, last) if repeating else (min(0.0, first), max(1.0, last))
        ax, ay = x1 + (x2 - x1) * t0, y1 + (y2 - y1) * t0
        bx, by = x1 + (x2 - x1) * t1, y1 + (y2 - y1) * t1
        return ('<linearGradient id="g" gradientUnits="userSpaceOnUse" x1="%s" y1="%s" x2="%s" y2="%s"%s>%s'
                '</linearGradient>' % (fmt(ax), fmt(ay), fmt(bx), fmt(by),
                                       ' spreadMethod="repeat"' if repeating else "", svg_stops(points, t0, t1)))
    if kind == "radial":
        shape = "circle" if "circle" in prelude else "ellipse"
        size_words = [w for w in prelude[:prelude.index("at")] if w not in ("circle", "ellipse")] \
            if "at" in prelude else [w for w in prelude if w not in ("circle", "ellipse")]
        if not size_words:
            size = "farthest-corner"
        elif size_words[0] in ("closest-side", "farthest-side", "closest-corner", "farthest-corner"):
            size = size_words[0]
        else:
            size = " ".join(size_words)
            if len(size_words) == 1:
                shape = "circle"
        cx, cy = at_position(prelude, tile)
        rx, ry = radial_shape(shape, size, (cx, cy), tile)
        points = straight_points(stops, rx, False)
        first, last = points[0][0], points[-1][0]
        # The scenes' repeating radial gradients start at the centre (offset 0).
        t0, t1 = (0.0, last) if repeating else (0.0, max(1.0, last))
        return ('<radialGradient id="g" gradientUnits="userSpaceOnUse" cx="%s" cy="%s" r="%s" '
                'gradientTransform="matrix(1 0 0 %s 0 %s)"%s>%s</radialGradient>' %
                (fmt(cx), fmt(cy), fmt(rx * t1), fmt(ry / rx), fmt(cy * (1 - ry / rx)),
                 ' spreadMethod="repeat"' if repeating else "", svg_stops(points, t0, t1)))
    return None


def scene_tile(size, position, box):
    tw, th = tile_of(size.split(), (0, 0), box, False)
    px, py = position.split()
    return (box[0] + position_value(px, box[2] - tw), box[1] + position_value(py, box[3] - th), tw, th)


def rgb_of(name):
    r, g, b, a = NAMED[name]
    return "rgb(%d,%d,%d)" % (r, g, b)


def write_svg(path, scene):
    name, css, origin, clip, size, position, radius, color = scene
    border, origin_box, clip_box = scene_boxes(origin, clip)
    rows = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">' %
            (SCENE_WIDTH, SCENE_HEIGHT, SCENE_WIDTH, SCENE_HEIGHT), "<defs>"]
    tile = scene_tile(size, position, origin_box)
    gradient = scene_gradient(css, tile) if css else None
    if gradient:
        rows.append(gradient)
    rows.append('<clipPath id="clip"><rect x="%d" y="%d" width="%d" height="%d" rx="%d" ry="%d"/></clipPath>' %
                (clip_box + (radius, radius)))
    rows.append('<clipPath id="plain"><rect x="%d" y="%d" width="%d" height="%d"/></clipPath>' % clip_box)
    rows.append("</defs>")
    if color:
        rows.append('<rect x="%d" y="%d" width="%d" height="%d" rx="%d" ry="%d" fill="%s" clip-path="url(#plain)"/>' %
                    (border + (radius, radius, rgb_of(color))))
    if gradient:
        rows.append('<g clip-path="url(#clip)"><rect x="%s" y="%s" width="%s" height="%s" fill="url(#g)"/></g>' %
                    tuple(map(fmt, tile)))
    rows.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(rows))


def write_png(path, width, height, pixels):
    """pixels: rows of straight (r, g, b, a) tuples."""
    import zlib
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def write_conic_png(path, scene, scale):
    name, css, origin, clip, size, position, radius, color = scene
    border, origin_box, clip_box = scene_boxes(origin, clip)
    tile = scene_tile(size, position, origin_box)
    kind, repeating, prelude, stops = parse_gradient(css)
    start = float(prelude[prelude.index("from") + 1][:-3]) if "from" in prelude else 0.0
    cx, cy = at_position(prelude, tile)
    points = fix_up(stops, 1, True)
    width, height = SCENE_WIDTH * scale, SCENE_HEIGHT * scale
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            x, y = (px + 0.5) / scale, (py + 0.5) / scale
            pixel = (0.0, 0.0, 0.0, 0.0)
            if color and inside(border, x, y) and inside(clip_box, x, y):
                r, g, b, a = NAMED[color]
                pixel = (float(r), float(g), float(b), 255.0)
            if inside(tile, x, y) and inside(clip_box, x, y):
                angle = math.degrees(math.atan2(x - cx, -(y - cy)))
                t = ((angle - start) % 360) / 360
                pr, pg, pb, pa = color_at(points, t, repeating)
                k = 1 - pa / 255
                pixel = (pr + pixel[0] * pixel[3] / 255 * k, pg + pixel[1] * pixel[3] / 255 * k,
                         pb + pixel[2] * pixel[3] / 255 * k, pa + pixel[3] * k)
                pixel = tuple(v * 255 / pixel[3] if pixel[3] > 0 else 0 for v in pixel[:3]) + (pixel[3],)
            row.append(tuple(max(0, min(255, int(round(v)))) for v in pixel))
        rows.append(row)
    write_png(path, width, height, rows)


def inside(box, x, y):
    return box[0] <= x < box[0] + box[2] and box[1] <= y < box[1] + box[3]


def scenes(folder):
    """Writes each scene's picture and prints one line per scene for the test: name, file
    kind (svg or png), image, content box, padding, border, origin, clip, size, position,
    radius, colour."""
    for scene in SCENES:
        name, css, origin, clip, size, position, radius, color = scene
        conic = css is not None and "conic" in css
        if conic:
            for scale in (1, 2):
                write_conic_png("%s/%s@%d.png" % (folder, name, scale), scene, scale)
        else:
            write_svg("%s/%s.svg" % (folder, name), scene)
        print("\t".join([name, "png" if conic else "svg", css or "none", " ".join(map(str, SCENE_CONTENT)),
                         str(SCENE_PADDING), str(SCENE_BORDER), str(origin), str(clip), size, position, str(radius),
                         color or "-"]))


if __name__ == "__main__":
    if sys.argv[1] == "cases":
        cases(int(sys.argv[2]), int(sys.argv[3]))
    elif sys.argv[1] == "scenes":
        scenes(sys.argv[2])
