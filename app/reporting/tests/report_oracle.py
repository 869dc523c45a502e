#!/usr/bin/python3
"""Reads a report table back from the files of the five writers with python's own readers
(json, csv, xml.etree, html.parser) and compares it with the table that was written.

usage: report_oracle.py FOLDER

FOLDER/table.hex holds the table, one line per row of hexadecimal UTF-8 fields separated by
spaces: the caption; the CSV separator; the headings; the element and member names; then
one line per record. FOLDER holds report.csv (with that separator), report.semicolon.csv
(with ";"), report.html, report.xml and report.json, and report.txt of the same table with
every CR and LF in a cell made a space (the plain-text layout has no room for line breaks
in a cell).
Prints one line per difference; exits 1 when there is any.
"""

import csv
import io
import json
import sys
import xml.etree.ElementTree as ET
from html.parser import HTMLParser

problems = []


def check(what, got, expected):
    if got != expected:
        problems.append(f"{what}: got {got!r:.300} expected {expected!r:.300}")


def read_table(path):
    with open(path, encoding="ascii") as f:
        lines = f.read().split("\n")[:-1]
    return [[bytes.fromhex(field).decode("utf-8") for field in line.split(" ")] for line in lines]


def check_csv(path, caption, separator, headings, rows):
    with open(path, "rb") as f:
        data = f.read()
    what = f"csv {separator!r}"
    check(f"{what} byte-order mark", data[:3], b"\xef\xbb\xbf")
    text = data[3:].decode("utf-8")
    first, rest = text.split("\r\n", 1)
    check(f"{what} caption", first, caption)
    records = list(csv.reader(io.StringIO(rest, newline=""), delimiter=separator))
    check(f"{what} headings", records[0] if records else None, headings)
    check(f"{what} records", records[1:1 + len(rows)], rows)
    check(f"{what} end: one empty line", records[1 + len(rows):], [[]])
    check(f"{what} last line", rest.endswith("\r\n\r\n"), True)


class CellCollector(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.cells = {"title": [], "caption": [], "th": [], "td": []}
        self.open = None
        self.tr_cells = []
        self.rows = []

    def handle_starttag(self, tag, attrs):
        if tag in self.cells:
            self.open = tag
            self.cells[tag].append("")
        if tag == "tr":
            self.tr_cells = []

    def handle_endtag(self, tag):
        if tag == self.open:
            if tag in ("th", "td"):
                self.tr_cells.append(self.cells[tag][-1])
            self.open = None
        if tag == "tr":
            self.rows.append(self.tr_cells)

    def handle_data(self, data):
        if self.open:
            self.cells[self.open][-1] += data


def check_html(path, caption, headings, rows):
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    parser = CellCollector()
    parser.feed(text)
    parser.close()
    check("html title", parser.cells["title"], [caption])
    check("html caption", parser.cells["caption"], [caption])
    check("html rows", parser.rows, [headings] + rows)


def check_xml(path, caption, names, rows):
    root = ET.parse(path).getroot()
    check("xml root", root.tag, "root")
    table = root.find("table")
    check("xml id", table.get("id"), "export")
    check("xml caption", table.findtext("caption"), caption)
    got = [[(value.tag, value.text or "") for value in record] for record in table.find("records")]
    check("xml records", got, [list(zip(names, row)) for row in rows])


def check_json(path, caption, names, rows):
    with open(path, "rb") as f:
        data = f.read()
    check("json ends with }", data[-1:], b"}")
    document = json.loads(data.decode("utf-8"), object_pairs_hook=lambda pairs: pairs)
    check("json root", [name for name, _ in document], ["tables"])
    tables = document[0][1]
    check("json table count", len(tables), 1)
    table = dict(tables[0])
    check("json id", table.get("id"), "export")
    check("json caption", table.get("caption"), caption)

    def text(value):
        return str(value) if isinstance(value, int) else value

    got = [[(name, text(value)) for name, value in record] for record in table["records"]]
    check("json records", got, [list(zip(names, row)) for row in rows])


def flat(text):
    return text.replace("\r", " ").replace("\n", " ")


def check_txt(path, caption, headings, rows):
    """Columns as wide as their widest text in characters, cells right-aligned, one space
    between columns, the rule of "=" under the headings."""
    with open(path, "rb") as f:
        data = f.read()
    check("txt byte-order mark", data[:3], b"\xef\xbb\xbf")
    lines = data[3:].decode("utf-8").split("\r\n")
    check("txt caption", lines[0], flat(caption))
    check("txt ends with a line break", lines[-1], "")
    table = [headings] + [[flat(cell) for cell in row] for row in rows]
    widths = [max(len(row[c]) for row in table) for c in range(len(headings))]
    expected = [" ".join(cell.rjust(width) for cell, width in zip(row, widths)) for row in table]
    expected.insert(1, " ".join("=" * width for width in widths))
    check("txt table", lines[1:-1], expected)


def main():
    folder = sys.argv[1]
    table = read_table(folder + "/table.hex")
    caption, separator, headings, names = table[0][0], table[1][0], table[2], table[3]
    rows = table[4:]
    check_csv(folder + "/report.csv", caption, separator, headings, rows)
    check_csv(folder + "/report.semicolon.csv", caption, ";", headings, rows)
    check_html(folder + "/report.html", caption, headings, rows)
    check_xml(folder + "/report.xml", caption, names, rows)
    check_json(folder + "/report.json", caption, names, rows)
    check_txt(folder + "/report.txt", caption, headings, rows)
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


main()
