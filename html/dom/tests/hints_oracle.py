#!/usr/bin/python3
"""WeasyPrint's presentational hints as the oracle of the legacy attribute hints.

  hints_oracle.py documents SEED COUNT

generates COUNT small documents whose body, font, hr, ol, ul, div, p, table, tr, td and th
elements carry legacy presentation attributes drawn from fixed pools (valid and broken
values alike); every element but the table sections has an id "e<n>". Each document's
computed styles come from weasyprint.css.get_all_computed_styles with presentational hints
on, all in this one process. Output, per document:

  doc TAB markup
  el TAB id TAB name=value ... (the compared properties, in a fixed order)

Values are normalised the way HintsWeasyPrintTest normalises the engine's: colours as
"r,g,b,a" bytes; lengths as a number of px, "N%" or "auto"; border spacing as two numbers;
font families joined by commas; keywords by name; numbers rounded to three decimals without
trailing zeros.
"""

import os
import random
import sys

# The normalised forms the computed-style oracle writes.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "css", "tests"))

try:
    import weasyprint
    from weasyprint.css import get_all_computed_styles
except ImportError as error:  # the test skips with this line
    print("unavailable: %s (Debian weasyprint)" % error)
    raise SystemExit(3)

from computed_oracle import length_text  # noqa: E402

COLORS = ["red", "#00ff00", "0000ff", "#abc", "123456", "Navy", " #102030 ", "zz", ""]
ALIGNS = ["left", "right", "center", "CENTER", "justify", "middle", ""]
LENGTHS = ["0", "10", "25%", "12.5", " 40", "3px", "-5", "x", ""]
INTEGERS = ["0", "1", "2", "4", "7", " 3", "x", "-1", ""]

ATTRIBUTES = {
    "body": {"bgcolor": COLORS, "text": COLORS},
    "font": {"color": COLORS, "face": ["Arial", "Liberation Sans, serif", "monospace", ""],
             "size": ["1", "2", "3", "5", "7", "9", "+1", "+2", "+5", "-1", "-2", "-5", "abc", "0", ""]},
    "hr": {"size": ["1", "2", "3", "5", "10", "0", "x", ""], "color": COLORS, "width": LENGTHS, "noshade": [""]},
    "ol": {"type": ["1", "a", "A", "i", "I", "disc", "x"], "align": ALIGNS},
    "ul": {"type": ["disc", "circle", "square", "SQUARE", "a", "none"], "align": ALIGNS},
    "div": {"align": ALIGNS},
    "p": {"align": ALIGNS},
    "table": {"border": INTEGERS + ["yes"], "cellpadding": INTEGERS, "cellspacing": INTEGERS, "width": LENGTHS,
              "height": LENGTHS, "bgcolor": COLORS, "align": ["center", "Center", "left", "right", ""],
              "frame": ["void", "box", "border", "hsides", "vsides", "above", "below", "lhs", "HSIDES"],
              "rules": ["all", "rows", "cols", "groups", "none", "ROWS"]},
    "tr": {"align": ALIGNS, "valign": ["top", "middle", "bottom", "baseline"], "bgcolor": COLORS,
           "height": LENGTHS},
    "td": {"align": ALIGNS, "valign": ["top", "middle", "bottom", "baseline"], "bgcolor": COLORS,
           "width": LENGTHS, "height": LENGTHS},
}
ATTRIBUTES["th"] = ATTRIBUTES["td"]

COMPARED = ["color", "background_color", "font_size", "font_family", "border_top_width", "border_left_width",
            "border_top_style", "border_left_style", "padding_top", "border_spacing", "margin_left", "width",
            "height", "text_align_all", "vertical_align", "list_style_type", "border_collapse"]


def attributes(rnd, tag, counter):
    text = ' id="e%d"' % counter[0]
    counter[0] += 1
    pool = ATTRIBUTES[tag]
    for name in rnd.sample(sorted(pool), rnd.randrange(len(pool) + 1)):
        value = rnd.choice(pool[name])
        text += ' %s="%s"' % (name, value) if value or rnd.random() < 0.5 else " " + name
    return text


def table(rnd, counter, depth):
    rows = ""
    for _ in range(rnd.randrange(1, 3)):
        cells = ""
        for _ in range(rnd.randrange(1, 3)):
            tag = rnd.choice(["td", "th"])
            inner = table(rnd, counter, depth + 1) if depth < 2 and rnd.random() < 0.2 else "x"
            cells += "<%s%s>%s</%s>" % (tag, attributes(rnd, tag, counter), inner, tag)
        rows += "<tr%s>%s</tr>" % (attributes(rnd, "tr", counter), cells)
    return "<table%s><tbody>%s</tbody></table>" % (attributes(rnd, "table", counter), rows)


def block(rnd, counter):
    kind = rnd.choice(["font", "hr", "ol", "ul", "div", "p", "table", "table"])
    if kind == "table":
        return table(rnd, counter, 1)
    if kind == "hr":
        return "<hr%s>" % attributes(rnd, "hr", counter)
    if kind in ("ol", "ul"):
        return "<%s%s><li>i</li></%s>" % (kind, attributes(rnd, kind, counter), kind)
    if kind == "font":
        return "<p><font%s>f</font></p>" % attributes(rnd, "font", counter)
    return "<%s%s>t</%s>" % (kind, attributes(rnd, kind, counter), kind)


def document(rnd):
    counter = [0]
    body_attributes = attributes(rnd, "body", counter)
    return "<!DOCTYPE html><html><body%s>%s</body></html>" % (
        body_attributes, "".join(block(rnd, counter) for _ in range(rnd.randrange(1, 5))))


def normalise(name, value):
    if name in ("color", "background_color"):
        return ",".join(str(int(round(c * 255))) for c in value)
    if name == "font_family":
        return ",".join(value)
    if name == "border_spacing":
        return "%s %s" % (length_text(value[0]), length_text(value[1]))
    if name in ("font_size", "border_top_width", "border_left_width", "padding_top", "margin_left", "width",
                "height"):
        return length_text(value)
    return str(value)


def main():
    if len(sys.argv) != 4 or sys.argv[1] != "documents":
        raise SystemExit("usage: hints_oracle.py documents SEED COUNT")
    rnd = random.Random(int(sys.argv[2]))
    for _ in range(int(sys.argv[3])):
        markup = document(rnd)
        html = weasyprint.HTML(string=markup)
        style_for = get_all_computed_styles(html, presentational_hints=True)
        print("doc\t%s" % markup)
        for node in html.etree_element.iter():
            ident = node.get("id")
            if not ident:
                continue
            style = style_for(node)
            print("el\t%s\t%s" % (ident, " ".join(
                "%s=%s" % (name, normalise(name, style[name]).replace(" ", "_")) for name in COMPARED)))


if __name__ == "__main__":
    main()
