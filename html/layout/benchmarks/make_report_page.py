#!/usr/bin/python3
"""Writes the layout benchmark's report page to the given path: 500 rows of nested blocks,
left and right floats and lists, every box sized by CSS in style attributes, no text."""
import sys

ROW = (
    '<div class="row" style="margin: 4px 0; padding: 5px; border: 1px solid">'
    '<div style="float: left; width: 40px; height: 40px; margin-right: 10px"></div>'
    '<div style="float: right; width: 15%; height: 20px"></div>'
    '<div style="overflow: hidden; padding-left: 5px">'
    '<div style="height: 15px; margin-bottom: 5px; max-width: 400px"></div>'
    '<div style="height: 10px; width: 60%; margin: 0 auto"></div>'
    '</div>'
    '<ul style="margin: 5px 0 0 0; padding-left: 20px; clear: both">'
    '<li style="height: 8px"></li><li style="height: 8px; margin-top: 2px"></li>'
    '</ul>'
    '</div>'
)


def page(rows):
    return ('<!DOCTYPE html>\n<html><body style="margin: 8px">\n<div style="padding: 10px">\n'
            + "\n".join(ROW for _ in range(rows)) + "\n</div>\n</body></html>\n")


if __name__ == "__main__":
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        out.write(page(500))
