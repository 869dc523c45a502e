#!/usr/bin/python3
"""The layout harness's reference: WeasyPrint's boxes of each page, in the harness's JSON.

weasyprint_boxes.py WIDTH HEIGHT PAGE...
weasyprint_boxes.py diff OURS.json WIDTH HEIGHT PAGE...

One process for all pages. Each page is rendered on a page of WIDTH x HEIGHT CSS pixels
with margin 0; per page (by file name) it writes the document height (the html box's
margin box) and, for every element with an id, the border box of its first box and the
border boxes of its inline fragments, as the harness does:
  {"page.html": {"height": H, "boxes": {"id": [x, y, w, h]}, "fragments": {"id": [...]}}}
Inline boxes are split into one fragment per line, as the harness writes them. The diff
form compares the harness's JSON with them and prints one line per difference beyond the
page's tolerance: "PAGE height", "PAGE ID" for a border box, "PAGE ID fragments". The
tolerance is 0.01 px, 0.5 px for pages whose name begins with "dejavu-": their text is
shaped from outlines whose advances both sides may round differently, where the box fonts'
advances are exact; and 1 px for pages whose name begins with "table-": the harness puts
column and row edges on whole pixels where WeasyPrint keeps fractions.
"""
import json
import os
import sys

from weasyprint import CSS, HTML
from weasyprint.formatting_structure import boxes as box_types


def walk(box):
    pending = [box]
    while pending:
        current = pending.pop()
        yield current
        children = getattr(current, "children", None)
        if children:
            pending.extend(reversed(children))


def border_box(box):
    return [box.border_box_x(), box.border_box_y(), box.border_width(), box.border_height()]


def page_boxes(path, page_css):
    document = HTML(filename=path).render(stylesheets=[page_css])
    result = {"height": 0, "boxes": {}, "fragments": {}}
    if not document.pages:
        return result
    for box in walk(document.pages[0]._page_box):
        element = getattr(box, "element", None)
        if element is None:
            continue
        if getattr(box, "element_tag", None) == "html" and not isinstance(box, box_types.PageBox):
            if result["height"] == 0:
                result["height"] = box.margin_height()
        identifier = element.get("id")
        if not identifier or getattr(box, "style", None) is None:
            continue
        # Text and the boxes of pseudo-elements (an inside marker is an inline box of its
        # list item) are not the element's own.
        if isinstance(box, box_types.TextBox) or "::" in (getattr(box, "element_tag", None) or ""):
            continue
        if identifier not in result["boxes"]:
            result["boxes"][identifier] = border_box(box)
            result["fragments"][identifier] = []
        if isinstance(box, box_types.InlineBox):
            result["fragments"][identifier].append(border_box(box))
    return result


def tolerance(page):
    if page.startswith("table-"):
        return 1.0
    return 0.5 if page.startswith("dejavu-") else 0.01


def differs(ours, theirs, limit):
    if ours is None or theirs is None or len(ours) != len(theirs):
        return True
    return any(abs(a - b) > limit for a, b in zip(ours, theirs))


def differences(ours, theirs):
    lines = []
    for page in sorted(theirs):
        mine = ours.get(page)
        if mine is None:
            lines.append("%s missing" % page)
            continue
        limit = tolerance(page)
        if abs(mine["height"] - theirs[page]["height"]) > limit:
            lines.append("%s height" % page)
        for ident in sorted(set(mine["boxes"]) | set(theirs[page]["boxes"])):
            if differs(mine["boxes"].get(ident), theirs[page]["boxes"].get(ident), limit):
                lines.append("%s %s" % (page, ident))
            fragments = (mine["fragments"].get(ident, []), theirs[page]["fragments"].get(ident, []))
            if len(fragments[0]) != len(fragments[1]) or any(
                    differs(a, b, limit) for a, b in zip(*fragments)):
                lines.append("%s %s fragments" % (page, ident))
    return lines


def main(argv):
    compare = len(argv) > 1 and argv[1] == "diff"
    args = argv[3:] if compare else argv[1:]
    if len(args) < 3:
        sys.stderr.write(__doc__)
        return 2
    width, height = float(args[0]), float(args[1])
    page_css = CSS(string="@page { size: %gpx %gpx; margin: 0 }" % (width, height))
    theirs = {os.path.basename(path): page_boxes(path, page_css) for path in args[2:]}
    if compare:
        with open(argv[2], encoding="utf-8") as source:
            ours = json.load(source)
        for line in differences(ours, theirs):
            print(line)
        return 0
    json.dump(theirs, sys.stdout, indent=1, sort_keys=True)
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
