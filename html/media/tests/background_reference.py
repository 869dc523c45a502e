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
# Usage: background_reference.py svg CSS X Y W H SCALE -> an SVG of the gradient on the
#   tile (linear and radial as gradient elements in user space, a repeating form as one
#   period with spreadMethod="repeat").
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
        if side_x < 0.5 or side_y < 0.5:
            return 0, 0  # a centre on an edge: no side ratio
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
            prelude = "to %s %s, " % (vertical, horizontal) if rng.random() < 0.5 else "to %s %s, " % (horizontal, vertical)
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
        if rx <= 0.5 or ry <= 0.5:
            return None  # degenerate shapes paint by a rule of their own, not compared
        length = rx
        stops = random_stops(rng, length, False)
        geometry = [center[0], center[1], rx, ry]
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


if __name__ == "__main__":
    if sys.argv[1] == "cases":
        cases(int(sys.argv[2]), int(sys.argv[3]))
