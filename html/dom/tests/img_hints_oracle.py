#!/usr/bin/python3
"""WeasyPrint's presentational hints of every img element of a page.

img_hints_oracle.py PAGE

One process for the whole page. For each img (in document order) it prints one line per
property the img hints can set: the element's id, the CSS property name and the computed
value, separated by tabs. Lengths are written as the number (shortest form) and its unit
("12px", "50%"); keywords as they are ("auto", "left", "middle").
"""
import sys

from weasyprint import HTML
from weasyprint.css import get_all_computed_styles

PROPERTIES = [
    ("width", "width"),
    ("height", "height"),
    ("margin-left", "margin_left"),
    ("margin-right", "margin_right"),
    ("margin-top", "margin_top"),
    ("margin-bottom", "margin_bottom"),
    ("float", "float"),
    ("vertical-align", "vertical_align"),
]


def text(value):
    if isinstance(value, str):
        return value
    number, unit = value
    return f"{number:g}{unit}"


def main():
    html = HTML(filename=sys.argv[1])
    styles = get_all_computed_styles(html, presentational_hints=True)
    for element in html.etree_element.iter():
        if element.tag != "img":
            continue
        style = styles(element)
        for name, key in PROPERTIES:
            print(element.get("id"), name, text(style[key]), sep="\t")


if __name__ == "__main__":
    main()
