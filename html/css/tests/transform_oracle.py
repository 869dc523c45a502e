#!/usr/bin/python3
"""WeasyPrint's transform and transform-origin validation as the oracle of the engine's parsers.

  transform_oracle.py transform SEED COUNT
  transform_oracle.py origin SEED COUNT

generates COUNT values of 2-D forms that WeasyPrint accepts (translate, scale, rotate, skew
and matrix with deg, rad, grad and turn angles, px, em, % and zero lengths, plain numbers;
one- to three-word origins of keywords and lengths; units in lower case, as WeasyPrint
requires them), validates each with
weasyprint.css.validation.preprocess_declarations in this one process, and writes one line
per value:

  value TAB answer

The answer is "refused" or the operations joined by "; ": "t X UNIT Y UNIT", "s A B",
"r DEGREES", "k A B", "m A B C D E F"; an origin is "X UNIT Y UNIT". A zero without unit is
px; numbers are written with repr, so the test compares them with a tolerance.
"""

import math
import random
import sys

try:
    import tinycss2
    from weasyprint.css import validation
except ImportError as error:  # the test skips with this line
    print("unavailable: %s (Debian weasyprint, python3-tinycss2)" % error)
    raise SystemExit(3)


def number(rng):
    forms = [lambda: str(rng.randint(-200, 200)), lambda: "%.2f" % rng.uniform(-50, 50),
             lambda: ".%d" % rng.randint(1, 9), lambda: "-.%d" % rng.randint(1, 9),
             lambda: "%de%d" % (rng.randint(1, 9), rng.randint(-2, 2))]
    return rng.choice(forms)()


def length(rng):
    if rng.random() < 0.1:
        return "0"
    return number(rng) + rng.choice(["px", "em", "%"])


def angle(rng):
    return number(rng) + rng.choice(["deg", "rad", "grad", "turn"])


def function(rng):
    sep = rng.choice([",", ", ", " , "])
    kind = rng.randrange(14)
    if kind == 0: return "translate(%s)" % length(rng)
    if kind == 1: return "translate(%s%s%s)" % (length(rng), sep, length(rng))
    if kind == 2: return "translateX(%s)" % length(rng)
    if kind == 3: return "translateY(%s)" % length(rng)
    if kind == 4: return "scale(%s)" % number(rng)
    if kind == 5: return "scale(%s%s%s)" % (number(rng), sep, number(rng))
    if kind == 6: return "scaleX(%s)" % number(rng)
    if kind == 7: return "scaleY(%s)" % number(rng)
    if kind == 8: return "rotate(%s)" % angle(rng)
    if kind == 9: return "skew(%s)" % angle(rng)
    if kind == 10: return "skew(%s%s%s)" % (angle(rng), sep, angle(rng))
    if kind == 11: return "skewX(%s)" % angle(rng)
    if kind == 12: return "skewY(%s)" % angle(rng)
    return "matrix(%s)" % sep.join(number(rng) for _ in range(6))


def origin_value(rng):
    horizontal = ["left", "center", "right"]
    vertical = ["top", "center", "bottom"]
    form = rng.randrange(7)
    if form == 0: return rng.choice(horizontal + vertical)
    if form == 1: return length(rng)
    if form == 2: return "%s %s" % (length(rng), length(rng))
    if form == 3: return "%s %s" % (length(rng), rng.choice(vertical))
    if form == 4: return "%s %s" % (rng.choice(horizontal), length(rng))
    if form == 5: return "%s %s" % (rng.choice(horizontal), rng.choice(vertical))
    return "%s %s %s" % (rng.choice(["top", "bottom"]), rng.choice(["left", "right"]), length(rng))


def length_text(dimension):
    value, unit = dimension
    return "%r %s" % (float(value), unit or "px")


def op_text(name, args):
    if name == "translate":
        return "t %s %s" % (length_text(args[0]), length_text(args[1]))
    if name == "scale":
        return "s %r %r" % (float(args[0]), float(args[1]))
    if name == "rotate":
        return "r %r" % math.degrees(args)
    if name == "skew":
        return "k %r %r" % (math.degrees(args[0]), math.degrees(args[1]))
    return "m " + " ".join("%r" % float(a) for a in args)


def answer(prop, value):
    declarations = tinycss2.parse_declaration_list("%s: %s" % (prop, value), skip_whitespace=True,
                                                   skip_comments=True)
    for name, parsed, _important in validation.preprocess_declarations("", declarations):
        if name.replace("_", "-") != prop:
            continue
        if prop == "transform":
            return "; ".join(op_text(n, a) for n, a in parsed)
        return "%s %s" % (length_text(parsed[0]), length_text(parsed[1]))
    return "refused"


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("transform", "origin"):
        raise SystemExit("usage: transform_oracle.py transform|origin SEED COUNT")
    mode, rng, count = sys.argv[1], random.Random(int(sys.argv[2])), int(sys.argv[3])
    lines = []
    for _ in range(count):
        if mode == "transform":
            value = rng.choice([" ", "  "]).join(function(rng) for _ in range(rng.randint(1, 4)))
            prop = "transform"
        else:
            value = origin_value(rng)
            prop = "transform-origin"
        lines.append("%s\t%s" % (value, answer(prop, value)))
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
