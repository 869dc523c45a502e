#!/usr/bin/python3
"""WeasyPrint's computed styles as the oracle of the cascade and the computed-value step.

  computed_oracle.py documents SEED COUNT

generates COUNT small documents of div, span and section elements, each with an id "e<n>",
classes and sometimes a style attribute, and an author sheet whose rules exercise
specificity, source order, !important, inheritance, var() with fallbacks and cycles, em,
rem and %, line-height forms, bolder and lighter, blockification and currentcolor. Each
document's computed styles come from weasyprint.css.get_all_computed_styles in this one
process, the sheet inside a style element of the document. Output, per document:

  doc TAB author sheet TAB body markup
  el TAB id TAB name=value ... (the compared properties, in a fixed order)

Values are normalised the way ComputedWeasyPrintTest normalises the engine's: colours as
"r,g,b,a" bytes; lengths as a number of px, "N%" or "auto"; a unitless line height as
"xN"; keywords by name; numbers rounded to three decimals without trailing zeros.
"""

import random
import sys

try:
    import weasyprint
    from weasyprint.css import get_all_computed_styles
except ImportError as error:  # the test skips with this line
    print("unavailable: %s (Debian weasyprint)" % error)
    raise SystemExit(3)

from weasyprint_oracle import DISPLAY, number_text

TAGS = ["div", "span", "section"]
CLASSES = ["a", "b", "c", "d"]

DECLARATIONS = {
    "color": ["red", "blue", "#123456", "rgb(10, 20, 30)", "currentcolor", "inherit", "green"],
    "font-size": ["12px", "1.5em", "120%", "2rem", "small", "large", "x-large", "medium", "smaller", "larger",
                  "20px", "0.8em", "inherit"],
    "font-weight": ["bold", "bolder", "lighter", "300", "700", "normal", "500", "600"],
    "line-height": ["1.5", "150%", "20px", "normal", "2em", "1.2"],
    "width": ["100px", "50%", "10em", "auto", "3rem", "calc(50% + 1em)", "inherit"],
    "margin-left": ["1em", "5px", "auto", "10%", "0.5rem"],
    "padding-top": ["2em", "3px", "5%", "1rem"],
    "border-top": ["1px solid", "0.5px solid red", "2.7px dashed", "3px none", "thin solid", "1em solid",
                   "medium double"],
    "display": ["block", "inline", "inline-block", "none", "list-item", "flex", "inline-flex", "table",
                "inline-table", "flow-root", "table-cell", "inline-grid"],
    "float": ["left", "right", "none"],
    "position": ["absolute", "relative", "static", "fixed"],
    "text-align": ["center", "right", "left", "justify"],
    "visibility": ["hidden", "visible"],
    "white-space": ["pre", "nowrap", "normal", "pre-wrap"],
    "font-style": ["italic", "normal"],
    "opacity": ["0.5", "0.25", "1"],
    "z-index": ["3", "-2", "auto"],
    "order": ["2", "-1"],
}

VARIABLE_DECLARATIONS = [
    "--s: 14px", "--w: 40px", "--c: blue", "font-size: var(--s)", "width: var(--w, 30px)",
    "width: var(--nothing, 25px)", "color: var(--c, red)", "--p: var(--q); --q: var(--p); width: var(--p, 7px)",
    "padding-top: var(--w)", "line-height: var(--lh, 1.25)",
]

COMPARED = ["color", "font_size", "font_weight", "line_height", "width", "margin_left", "padding_top",
            "border_top_width", "display", "float", "position", "text_align_all", "visibility", "white_space",
            "font_style", "opacity", "z_index", "order"]


def declaration(rnd):
    if rnd.random() < 0.15:
        return rnd.choice(VARIABLE_DECLARATIONS)
    name = rnd.choice(sorted(DECLARATIONS))
    text = "%s: %s" % (name, rnd.choice(DECLARATIONS[name]))
    if rnd.random() < 0.1:
        text += " !important"
    return text


def selector(rnd, count):
    kind = rnd.randrange(8)
    if kind == 0:
        return rnd.choice(TAGS)
    if kind == 1:
        return "." + rnd.choice(CLASSES)
    if kind == 2:
        return "#e%d" % rnd.randrange(count)
    if kind == 3:
        return rnd.choice(TAGS) + "." + rnd.choice(CLASSES)
    if kind == 4:
        return "%s %s" % (rnd.choice(TAGS), rnd.choice(TAGS))
    if kind == 5:
        return "%s > .%s" % (rnd.choice(TAGS), rnd.choice(CLASSES))
    if kind == 6:
        return "*"
    return ".%s.%s" % (rnd.choice(CLASSES), rnd.choice(CLASSES))


def element(rnd, counter, depth):
    number = counter[0]
    counter[0] += 1
    tag = rnd.choice(TAGS)
    attributes = ' id="e%d"' % number
    classes = rnd.sample(CLASSES, rnd.randrange(3))
    if classes:
        attributes += ' class="%s"' % " ".join(classes)
    if rnd.random() < 0.2:
        attributes += ' style="%s"' % "; ".join(declaration(rnd).replace(" !important", "")
                                                for _ in range(rnd.randrange(1, 3)))
    children = ""
    if depth < 4:
        for _ in range(rnd.randrange(0 if depth > 1 else 1, 4)):
            children += element(rnd, counter, depth + 1)
    return "<%s%s>t%s</%s>" % (tag, attributes, children, tag)


def document(rnd):
    counter = [0]
    body = "".join(element(rnd, counter, 1) for _ in range(rnd.randrange(1, 3)))
    rules = []
    for _ in range(rnd.randrange(4, 12)):
        block = "; ".join(declaration(rnd) for _ in range(rnd.randrange(1, 4)))
        rules.append("%s { %s }" % (selector(rnd, counter[0]), block))
    return " ".join(rules), body


def length_text(value):
    if value == "auto":
        return "auto"
    if getattr(value, "unit", None) == "%":
        return number_text(value.value) + "%"
    if hasattr(value, "value"):
        return number_text(value.value)
    return number_text(value)


def normalise(name, value):
    if name == "color":
        return ",".join(str(int(round(c * 255))) for c in value)
    if name == "line_height":
        if value == "normal":
            return "normal"
        kind, number = value
        return ("x" if kind == "NUMBER" else "") + number_text(number)
    if name in ("width", "margin_left", "padding_top"):
        return length_text(value)
    if name == "display":
        return DISPLAY.get(tuple(value), "-".join(value))
    if name in ("font_size", "border_top_width", "opacity"):
        return number_text(value)
    if name == "z_index":
        return "auto" if value == "auto" else str(value)
    return str(value)


def main():
    if len(sys.argv) != 4 or sys.argv[1] != "documents":
        raise SystemExit("usage: computed_oracle.py documents SEED COUNT")
    rnd = random.Random(int(sys.argv[2]))
    for _ in range(int(sys.argv[3])):
        sheet, body = document(rnd)
        html = weasyprint.HTML(string="<html><head><style>%s</style></head><body>%s</body></html>" % (sheet, body))
        style_for = get_all_computed_styles(html)
        print("doc\t%s\t%s" % (sheet, body))
        for node in html.etree_element.iter():
            ident = node.get("id")
            if not ident:
                continue
            style = style_for(node)
            print("el\t%s\t%s" % (ident, " ".join(
                "%s=%s" % (name, normalise(name, style[name])) for name in COMPARED)))


if __name__ == "__main__":
    main()
