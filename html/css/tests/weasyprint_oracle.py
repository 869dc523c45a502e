#!/usr/bin/python3
"""WeasyPrint's declaration validation as the oracle of the declared style's dispatcher.

  weasyprint_oracle.py declarations SEED PER_FORM

generates declarations of the longhands, the four-side shorthands and the border, side,
outline, border-radius, flex, flex-flow, text-decoration, font, list-style and background
shorthands that both the engine
and WeasyPrint support, PER_FORM of each value form of each property, validates each with
weasyprint.css.validation.preprocess_declarations over python3-tinycss2's declarations, all
in this one process, and writes one line per declaration:

  declaration TAB property TAB form TAB compared names TAB answer

The answer is "refused" or the stored longhands, "name=value" separated by blanks in name
order, with values normalised the way StyleWeasyPrintTest normalises the engine's: a
keyword's name; a length in px for absolute units ("0" for zero), else its number and unit;
a percentage; a plain number; a colour as "rgba(r,g,b,a)" bytes or "currentcolor"; numbers
rounded to three decimals without trailing zeros.
"""

import random
import sys

try:
    import tinycss2
    from weasyprint.css import validation
except ImportError as error:  # the test skips with this line
    print("unavailable: %s (Debian weasyprint, python3-tinycss2)" % error)
    raise SystemExit(3)

ABSOLUTE_PX = {"px": 1.0, "in": 96.0, "cm": 96.0 / 2.54, "mm": 96.0 / 25.4, "pt": 96.0 / 72.0, "pc": 16.0,
               "q": 96.0 / 101.6}

# display tuples of WeasyPrint back to the engine's keyword names.
DISPLAY = {
    ("none",): "none", ("block", "flow"): "block", ("inline", "flow"): "inline",
    ("inline", "flow-root"): "inline-block", ("inline", "table"): "inline-table",
    ("block", "flow", "list-item"): "list-item", ("block", "table"): "table",
    ("table-caption",): "table-caption", ("table-cell",): "table-cell", ("table-column",): "table-column",
    ("table-column-group",): "table-column-group", ("table-footer-group",): "table-footer-group",
    ("table-header-group",): "table-header-group", ("table-row",): "table-row",
    ("table-row-group",): "table-row-group", ("block", "flex"): "flex", ("inline", "flex"): "inline-flex",
    ("block", "grid"): "grid", ("inline", "grid"): "inline-grid", ("block", "flow-root"): "flow-root",
}

# WeasyPrint's names of the compared longhands.
RENAMED = {"text-align-all": "text-align", "font-variant-caps": "font-variant"}


def number_text(value):
    text = "%.3f" % round(float(value), 3)
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


BORDER_WIDTHS = {"thin": "1px", "medium": "3px", "thick": "5px"}


# What "initial" stands for in the longhands a shorthand leaves out (by the name's last word
# for borders and outline).
SHORTHAND_INITIALS = {"width": "3px", "color": "currentcolor", "style": "none", "flex-grow": "0",
                      "flex-shrink": "1", "flex-basis": "auto", "flex-direction": "row", "flex-wrap": "nowrap",
                      "text-decoration-color": "currentcolor", "text-decoration-style": "solid",
                      "font-style": "normal", "font-variant": "normal", "font-weight": "normal",
                      "font-size": "medium", "line-height": "normal", "list-style-type": "disc",
                      "list-style-position": "outside", "list-style-image": ""}


DECORATION_BITS = {"underline": 1, "overline": 2, "line-through": 4}


def family_text(families):
    """The engine's family list text, blanks written as "_" to keep the answer one word."""
    def quoted(family):
        if "," in family or '"' in family:
            return '"' + family.replace('"', '""') + '"'
        return family
    return ",".join(quoted(f) for f in families).replace(" ", "_")


REPEATS = {("repeat", "repeat"): "repeat", ("repeat", "no-repeat"): "repeat-x", ("no-repeat", "repeat"): "repeat-y",
           ("no-repeat", "no-repeat"): "no-repeat"}


def background_layers(name, value):
    """A layered background longhand as the engine's layers joined by ","."""
    def item(v):
        if name == "background-image":
            return "url(%s)" % v[1] if v[0] == "url" else v[0]
        if name == "background-repeat":
            return REPEATS.get(tuple(v), repr(v))
        if name == "background-size":
            return "%s/%s" % (v, v) if isinstance(v, str) else "/".join(normalise(name, d) for d in v)
        return normalise(name, v)
    return ",".join(item(v) for v in value)


def normalise(name, value):
    if name.startswith("background-") and name != "background-color" and isinstance(value, list):
        return background_layers(name, value)
    if name == "font-family" and isinstance(value, tuple):
        return family_text(value)
    if name == "list-style-image" and isinstance(value, tuple):
        return value[1] if value[0] == "url" else ""
    if name == "text-decoration-line" and isinstance(value, (set, frozenset)):
        return str(sum(DECORATION_BITS.get(line, 0) for line in value))
    if name == "text-decoration-line" and value in ("none", "initial"):
        return "0"
    if value == "initial" and name in SHORTHAND_INITIALS:
        return SHORTHAND_INITIALS[name]
    if (name.startswith("border-") or name.startswith("outline-")) and value == "initial":
        return SHORTHAND_INITIALS.get(name.rsplit("-", 1)[1], value)
    if (name.startswith("border-") or name == "outline-width") and name.endswith("-width") and value in BORDER_WIDTHS:
        return BORDER_WIDTHS[value]  # as WeasyPrint computes them
    if name == "display" and isinstance(value, tuple):
        return DISPLAY.get(value, "display" + repr(value))
    if isinstance(value, str):
        return "currentcolor" if value.lower() == "currentcolor" else value.lower()
    if isinstance(value, bool):
        return str(value)
    if isinstance(value, (int, float)):
        return number_text(value)
    kind = type(value).__name__
    if kind == "Dimension":
        unit = value.unit
        if value.value == float("inf"):
            return "none"
        if value.value == 0 and unit in (None, "px", "in", "cm", "mm", "pt", "pc", "q"):
            return "0"
        if unit is None:
            return number_text(value.value)
        if unit in ABSOLUTE_PX:
            return number_text(value.value * ABSOLUTE_PX[unit]) + "px"
        return number_text(value.value) + unit
    if kind == "RGBA":
        return "rgba(%d,%d,%d,%d)" % tuple(min(255, max(0, round(c * 255))) for c in value)
    return kind + repr(value)


# ---- the declarations ----


def num(rnd, lo=0, hi=100):
    choice = rnd.random()
    if choice < 0.3:
        return str(rnd.randint(lo, hi))
    if choice < 0.6:
        return "%.1f" % rnd.uniform(lo, hi)
    return "%.2f" % rnd.uniform(lo, hi)


def length(rnd, units):
    return num(rnd, 0, 300) + rnd.choice(units)


ABS_UNITS = ["px", "px", "in", "cm", "mm", "pt", "pc"]
FONT_UNITS = ["em", "rem", "ex", "ch"]
VIEWPORT_UNITS = ["vw", "vh", "vmin", "vmax"]
NAMES = ["red", "blue", "transparent", "rebeccapurple", "Teal", "lightgoldenrodyellow", "currentcolor", "grey"]


def color(rnd, form):
    if form == "color-hex":
        digits = rnd.choice([3, 4, 6, 8, 5])
        return "#" + "".join(rnd.choice("0123456789abcdefABCDEF") for _ in range(digits))
    if form == "color-name":
        return rnd.choice(NAMES + ["notacolor"])
    if form == "color-rgb-comma":
        return "rgb(%d, %d, %d)" % (rnd.randint(-20, 280), rnd.randint(0, 255), rnd.randint(0, 255))
    if form == "color-rgba":
        return "rgba(%d, %d, %d, %s)" % (rnd.randint(0, 255), rnd.randint(0, 255), rnd.randint(0, 255),
                                         rnd.choice(["0", "1", "0.5", "0.25", "0.3", "1.5", "-1"]))
    if form == "color-rgb-percent":
        return "rgb(%d%%, %d%%, %d%%)" % (rnd.randint(0, 100), rnd.randint(0, 100), rnd.randint(0, 120))
    if form == "color-rgb-space":
        return "rgb(%d %d %d / %d%%)" % (rnd.randint(0, 255), rnd.randint(0, 255), rnd.randint(0, 255),
                                         rnd.randint(0, 100))
    if form == "color-hsl":
        return "hsl(%d, %d%%, %d%%)" % (rnd.choice([0, 60, 120, 180, 240, 300, 360, -120, 480]),
                                        rnd.choice([0, 50, 100]), rnd.choice([0, 25, 50, 75, 100]))
    raise ValueError(form)


COLOR_FORMS = ["color-hex", "color-name", "color-rgb-comma", "color-rgba", "color-rgb-percent", "color-rgb-space",
               "color-hsl"]


def value_for(rnd, form, keywords):
    if form == "keyword":
        return rnd.choice(keywords)
    if form == "keyword-case":
        return rnd.choice(keywords).upper()
    if form == "junk":
        return rnd.choice(["foo", "\"text\"", "10px 20px", "-", "1/2", "none auto", "unset", "1px!"])
    if form == "inherit":
        return rnd.choice(["inherit", "INHERIT"])
    if form == "initial":
        return "initial"
    if form == "px":
        return length(rnd, ["px"])
    if form == "abs":
        return length(rnd, ABS_UNITS)
    if form == "font-rel":
        return length(rnd, FONT_UNITS)
    if form == "viewport":
        return length(rnd, VIEWPORT_UNITS)
    if form == "neg":
        return "-" + length(rnd, ["px", "em"])
    if form == "pct":
        return num(rnd, 0, 150) + "%"
    if form == "neg-pct":
        return "-" + num(rnd, 1, 50) + "%"
    if form == "zero":
        return rnd.choice(["0", "0px", "0.0", "-0"])
    if form == "number":
        return num(rnd, 0, 10)
    if form == "neg-number":
        return "-" + num(rnd, 1, 10)
    if form == "integer":
        return str(rnd.randint(-50, 50))
    if form == "q-unit":
        return num(rnd, 1, 40) + "q"
    if form == "calc":
        return "calc(%spx + %spx)" % (num(rnd, 0, 50), num(rnd, 0, 50))
    if form == "calc-mixed":
        return "calc(%s%% - %spx)" % (num(rnd, 0, 100), num(rnd, 0, 50))
    if form == "weight-number":
        return str(rnd.choice([100, 200, 300, 400, 450, 500, 600, 700, 800, 900, 1000, 1, 0, 1001, 950]))
    if form in COLOR_FORMS:
        return color(rnd, form)
    if form.startswith("multi-"):
        count = int(form[6:])
        return " ".join(rnd.choice([length(rnd, ["px"]), num(rnd, 0, 50) + "%", "auto", "0"]) for _ in range(count))
    if form.startswith("multi-width-"):
        raise ValueError(form)
    if form == "outline-hidden":
        return rnd.choice(["hidden", "hidden thin", "red hidden"])
    if form.startswith("border-parts-") or form.startswith("outline-parts-"):
        # Outline styles are the border styles but hidden, which has a form of its own.
        styles = BORDER_STYLES if form.startswith("border") else [x for x in BORDER_STYLES if x != "hidden"]
        parts = [lambda: rnd.choice([length(rnd, ["px"]), "thin", "medium", "thick", "0"]),
                 lambda: rnd.choice(styles),
                 lambda: rnd.choice(["red", "Teal", "#abc", "transparent", "currentcolor", "rgb(1, 2, 3)"])]
        count = int(form.rsplit("-", 1)[1])
        if count <= 3:
            chosen = rnd.sample(parts, count)
        else:  # a part given twice
            chosen = rnd.sample(parts, 2) + [rnd.choice(parts)]
        return " ".join(part() for part in chosen)
    if form.startswith("radius-"):
        def radii():
            return " ".join(rnd.choice([length(rnd, ["px", "em"]), num(rnd, 0, 60) + "%", "0"])
                            for _ in range(rnd.randint(1, 4)))
        return radii() + (" / " + radii() if form == "radius-slash" else "")
    if form == "background":
        layers = []
        count = rnd.randint(1, 2)
        for index in range(count):
            parts = []
            if rnd.random() < 0.5:
                parts.append(rnd.choice(["url(http://h/a.png)", "none"]))
            if rnd.random() < 0.5:
                position = rnd.choice(["center", "left top", "right 10px", "25% 75%", "bottom", "10px"])
                if rnd.random() < 0.4:
                    position += " / " + rnd.choice(["cover", "contain", "50%", "auto 20px", "10px 5px"])
                parts.append(position)
            if rnd.random() < 0.4:
                parts.append(rnd.choice(["repeat", "repeat-x", "repeat-y", "no-repeat"]))
            if rnd.random() < 0.3:
                parts.append(rnd.choice(["scroll", "fixed"]))
            if rnd.random() < 0.3:  # origin and clip side by side; apart they have a form of their own
                parts.append(" ".join(rnd.sample(["border-box", "padding-box", "content-box"], rnd.randint(1, 2))))
            if index == count - 1 and (rnd.random() < 0.5 or not parts):
                parts.append(rnd.choice(["red", "#abc", "transparent", "rgb(1, 2, 3)"]))
            rnd.shuffle(parts)
            layers.append(" ".join(parts) if parts else "none")
        return ", ".join(layers)
    if form == "background-boxes-apart":
        boxes = rnd.sample(["border-box", "padding-box", "content-box"], 2)
        return "%s %s %s" % (boxes[0], rnd.choice(["no-repeat", "fixed", "url(http://h/a.png)", "red"]), boxes[1])
    if form == "font":
        prefix = rnd.sample(["italic", "normal", "bold", "600", "small-caps", "lighter"], rnd.randint(0, 3))
        size = rnd.choice([length(rnd, ["px", "em", "%"]), "large", "x-small", "smaller"])
        height = rnd.choice(["", "/" + num(rnd, 1, 3), "/" + length(rnd, ["px", "%"]), "/normal"])
        family = rnd.choice(["serif", "Times New Roman, serif", '"DejaVu Sans", sans-serif', "x", '"A,B"'])
        return " ".join(prefix + [size + height, family])
    if form == "font-oblique":
        return "oblique %spx serif" % rnd.randint(5, 30)
    if form == "font-system":
        return rnd.choice(["caption", "icon", "menu", "message-box", "small-caption", "status-bar"])
    if form == "list-style":
        parts = rnd.sample([rnd.choice(["square", "decimal", "lower-roman", "none"]), rnd.choice(["inside", "outside"]),
                            rnd.choice(["url(http://h/x.png)", "none"])], rnd.randint(1, 3))
        return " ".join(parts)
    if form in ("decoration-line", "decoration-noline"):
        parts = []
        if form == "decoration-line":
            parts += rnd.sample(["underline", "overline", "line-through"], rnd.randint(1, 3))
        elif rnd.random() < 0.5:
            parts.append("none")
        if rnd.random() < 0.6:
            parts.append(rnd.choice(["red", "#abc", "currentcolor", "rgb(1, 2, 3)"]))
        if rnd.random() < 0.6 or not parts:
            parts.append(rnd.choice(["solid", "double", "dotted", "dashed", "wavy"]))
        rnd.shuffle(parts)
        return " ".join(parts)
    if form == "flex-flow":
        words = ["row", "row-reverse", "column", "column-reverse", "nowrap", "wrap", "wrap-reverse"]
        return " ".join(rnd.choice(words) for _ in range(rnd.randint(1, 2)))
    if form.startswith("flex-"):
        pieces = [lambda: num(rnd, 0, 5), lambda: length(rnd, ["px", "em", "%"]), lambda: "auto", lambda: "0"]
        return " ".join(rnd.choice(pieces)() for _ in range(int(form[5:])))
    raise ValueError(form)


LENGTH_FORMS = ["px", "abs", "font-rel", "viewport", "neg", "pct", "neg-pct", "zero", "number", "q-unit", "calc", "calc-mixed", "junk",
                "inherit"]
SIDES = ["top", "right", "bottom", "left"]
BORDER_STYLES = ["none", "hidden", "dotted", "dashed", "solid", "double", "groove", "ridge", "inset", "outset"]


def properties():
    """(property, compared longhands, keyword candidates, forms)."""
    table = []

    def keywords(name, words, extra_forms=()):
        table.append((name, [name], words, ["keyword", "keyword-case", "junk", "inherit", "initial", *extra_forms]))

    keywords("display", ["none", "block", "inline", "inline-block", "inline-table", "list-item", "table",
                         "table-caption", "table-cell", "table-column", "table-column-group", "table-footer-group",
                         "table-header-group", "table-row", "table-row-group", "flex", "inline-flex", "grid",
                         "inline-grid", "flow-root", "contents", "run-in"])
    keywords("position", ["static", "relative", "absolute", "fixed", "sticky"])
    keywords("float", ["none", "left", "right", "footnote"])
    keywords("clear", ["none", "left", "right", "both"])
    keywords("visibility", ["visible", "hidden", "collapse"])
    keywords("white-space", ["normal", "nowrap", "pre", "pre-line", "pre-wrap", "break-spaces"])
    keywords("overflow", ["visible", "hidden", "scroll", "auto", "clip"])
    keywords("text-align", ["left", "right", "center", "justify", "start", "end"])
    keywords("text-transform", ["none", "capitalize", "uppercase", "lowercase", "full-width"])
    keywords("list-style-type", ["none", "circle", "disc", "square", "decimal", "decimal-leading-zero",
                                 "lower-roman", "upper-roman", "lower-alpha", "upper-latin", "lower-greek",
                                 "armenian", "georgian", "hebrew", "hiragana", "katakana"])
    keywords("list-style-position", ["inside", "outside"])
    keywords("box-sizing", ["content-box", "border-box", "padding-box"])
    keywords("table-layout", ["auto", "fixed"])
    keywords("border-collapse", ["collapse", "separate"])
    keywords("caption-side", ["top", "bottom"])
    keywords("font-style", ["normal", "italic", "oblique"])
    keywords("font-variant", ["normal", "small-caps", "all-small-caps", "petite-caps", "unicase", "titling-caps"])
    keywords("flex-direction", ["row", "row-reverse", "column", "column-reverse"])
    keywords("flex-wrap", ["nowrap", "wrap", "wrap-reverse"])
    keywords("overflow-wrap", ["normal", "break-word", "anywhere"])
    keywords("vertical-align", ["baseline", "sub", "super", "top", "text-top", "middle", "bottom", "text-bottom"],
             ["px", "pct"])
    for side in SIDES:
        keywords("border-%s-style" % side, BORDER_STYLES)
        table.append(("border-%s-width" % side, ["border-%s-width" % side], ["thin", "medium", "thick"],
                      ["keyword", "px", "abs", "font-rel", "viewport", "neg", "pct", "zero", "number", "junk", "inherit"]))
        table.append(("border-%s-color" % side, ["border-%s-color" % side], [], COLOR_FORMS + ["junk", "inherit"]))
        table.append(("margin-%s" % side, ["margin-%s" % side], ["auto"], ["keyword"] + LENGTH_FORMS))
        table.append(("padding-%s" % side, ["padding-%s" % side], [], LENGTH_FORMS))
        table.append((side, [side], ["auto"], ["keyword"] + LENGTH_FORMS))
    for name in ["width", "height", "min-width", "min-height"]:
        table.append((name, [name], ["auto", "min-content", "max-content"], ["keyword"] + LENGTH_FORMS))
    for name in ["max-width", "max-height"]:
        table.append((name, [name], ["none", "min-content", "max-content"], ["keyword"] + LENGTH_FORMS))
    table.append(("line-height", ["line-height"], ["normal"], ["keyword"] + LENGTH_FORMS))
    table.append(("font-size", ["font-size"], ["xx-small", "x-small", "small", "medium", "large", "x-large",
                                               "xx-large", "smaller", "larger", "xxx-large"],
                  ["keyword"] + LENGTH_FORMS))
    table.append(("text-indent", ["text-indent"], [], LENGTH_FORMS))
    table.append(("font-weight", ["font-weight"], ["normal", "bold", "bolder", "lighter"],
                  ["keyword", "weight-number", "junk", "inherit"]))
    table.append(("opacity", ["opacity"], [], ["number", "neg-number", "pct", "zero", "junk", "inherit"]))
    table.append(("z-index", ["z-index"], ["auto"], ["keyword", "integer", "number", "zero", "px", "junk", "inherit"]))
    table.append(("order", ["order"], [], ["integer", "number", "zero", "junk"]))
    table.append(("flex-grow", ["flex-grow"], [], ["number", "neg-number", "zero", "integer", "junk"]))
    table.append(("flex-shrink", ["flex-shrink"], [], ["number", "neg-number", "zero", "integer", "junk"]))
    table.append(("color", ["color"], [], COLOR_FORMS + ["junk", "inherit"]))
    table.append(("background-color", ["background-color"], [], COLOR_FORMS + ["junk", "inherit"]))
    border_forms = ["border-parts-1", "border-parts-2", "border-parts-3", "border-parts-4", "junk", "inherit"]
    table.append(("border", ["border-%s-%s" % (side, part) for side in SIDES for part in ("width", "style", "color")],
                  [], border_forms))
    for side in SIDES:
        table.append(("border-" + side, ["border-%s-%s" % (side, part) for part in ("width", "style", "color")], [],
                      border_forms))
    table.append(("outline", ["outline-width", "outline-style", "outline-color"], [],
                  [f.replace("border", "outline") for f in border_forms] + ["outline-hidden"]))
    table.append(("flex", ["flex-grow", "flex-shrink", "flex-basis"], ["auto", "none", "initial"],
                  ["keyword", "flex-1", "flex-2", "flex-3", "junk", "inherit"]))
    table.append(("flex-flow", ["flex-direction", "flex-wrap"], [], ["flex-flow", "junk", "inherit"]))
    table.append(("text-decoration", ["text-decoration-line", "text-decoration-color", "text-decoration-style"], [],
                  ["decoration-line", "decoration-noline", "junk"]))
    table.append(("background", ["background-color", "background-image", "background-position-x",
                                 "background-position-y", "background-size", "background-repeat",
                                 "background-attachment", "background-origin", "background-clip"], [],
                  ["background", "background-boxes-apart", "junk", "inherit"]))
    table.append(("font", ["font-style", "font-variant", "font-weight", "font-size", "line-height", "font-family"],
                  [], ["font", "font-oblique", "font-system", "junk", "inherit"]))
    table.append(("list-style", ["list-style-type", "list-style-position", "list-style-image"], [],
                  ["list-style", "junk", "inherit"]))
    table.append(("border-radius", ["border-%s-radius-%s" % (corner, axis)
                                    for corner in ("top-left", "top-right", "bottom-right", "bottom-left")
                                    for axis in ("x", "y")], [], ["radius-plain", "radius-slash", "junk"]))
    for name in ["margin", "padding"]:
        table.append((name, ["%s-%s" % (name, s) for s in SIDES], [],
                      ["multi-1", "multi-2", "multi-3", "multi-4", "multi-5", "inherit"]))
    return table


def weasy_answer(text, compared):
    declarations = tinycss2.parse_declaration_list(text, skip_whitespace=True, skip_comments=True)
    stored = {}
    for name, value, _important in validation.preprocess_declarations("", declarations):
        name = name.replace("_", "-")
        name = RENAMED.get(name, name)
        if name == "background-position" and "background-position-x" in compared and not isinstance(value, list):
            stored["background-position-x"] = stored["background-position-y"] = normalise(name, value)
        elif name == "background-position" and "background-position-x" in compared:
            # Layers of (left, x, top, y): the engine's two lists.
            stored["background-position-x"] = ",".join(normalise(name, v[1]) for v in value)
            stored["background-position-y"] = ",".join(normalise(name, v[3]) for v in value)
        elif name.endswith("-radius") and isinstance(value, tuple) and name + "-x" in compared:
            # A corner's pair, compared as the engine's "-x" and "-y" longhands.
            stored[name + "-x"] = normalise(name, value[0])
            stored[name + "-y"] = normalise(name, value[1])
        elif name in compared:
            stored[name] = normalise(name, value)
    if not stored:
        return "refused"
    return " ".join("%s=%s" % (n, stored[n]) for n in sorted(stored))


SHORTHANDS = {"background", "border", "border-top", "border-right", "border-bottom", "border-left", "outline", "border-radius",
              "flex", "flex-flow", "text-decoration", "font", "list-style"}
SHORTHAND_SAMPLES = 8


def main():
    if len(sys.argv) != 4 or sys.argv[1] != "declarations":
        raise SystemExit("usage: weasyprint_oracle.py declarations SEED PER_FORM")
    rnd = random.Random(int(sys.argv[2]))
    per_form = int(sys.argv[3])
    import logging
    logging.getLogger("weasyprint").setLevel(logging.CRITICAL)
    out = []
    for name, compared, words, forms in properties():
        # Shorthands combine their parts, so they get more samples of each form.
        samples = per_form * (SHORTHAND_SAMPLES if name in SHORTHANDS else 1)
        for form in forms:
            seen = set()
            for _ in range(samples):
                value = value_for(rnd, form, words)
                if value in seen:
                    continue
                seen.add(value)
                text = "%s: %s" % (name, value)
                out.append("\t".join([text, name, form, ",".join(compared), weasy_answer(text, compared)]))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
