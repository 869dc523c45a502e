#!/usr/bin/python3
"""Reads a file the program saved with python's own readers, for the end-to-end tests, and
prints its table one line a row: "row =C =C ...", each cell as "=" and the hex of its UTF-8
bytes (the headings first where the format has them). A file a reader refuses ends the
script with the reader's complaint and exit 1.

  e2e_files.py list-json FILE    the list's JSON: every record's values (numbers as text)
  e2e_files.py list-csv FILE     the list's CSV (byte-order mark, caption line, headings)
  e2e_files.py list-html FILE    the list's HTML page: the cells of every table row
  e2e_files.py list-xml FILE     the list's XML: the values of every record
  e2e_files.py list-txt FILE     the list's plain text: its lines after the caption
  e2e_files.py catalog-xml FILE  the catalog's XML: Known, HWAddr, Comment, FirstSeen,
                                 LastSeen of every cache item, in their order
  e2e_files.py catalog-csv FILE  the catalog's CSV: the headings, then every entry
"""
import csv
import io
import json
import sys
import xml.etree.ElementTree as ET
from html.parser import HTMLParser


def hx(text):
    return "=" + text.encode("utf-8").hex()


def without_bom(data):
    if not data.startswith(b"\xef\xbb\xbf"):
        raise SystemExit("no byte-order mark")
    return data[3:]


def list_json(data):
    document = json.loads(data.decode("utf-8"))
    return [[str(value) for value in record.values()] for record in document["tables"][0]["records"]]


def list_csv(data):
    caption, rest = without_bom(data).decode("utf-8").split("\r\n", 1)
    return [record for record in csv.reader(io.StringIO(rest, newline="")) if record]


class Rows(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows = []
        self.cell = None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th") and self.rows:
            self.cell = ""

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def list_html(data):
    parser = Rows()
    parser.feed(data.decode("utf-8"))
    parser.close()
    return parser.rows


def list_xml(data):
    records = ET.fromstring(data).find("table").find("records")
    return [[value.text or "" for value in record] for record in records]


def list_txt(data):
    return [[line] for line in without_bom(data).decode("utf-8").split("\r\n")[1:]]


def catalog_xml(data):
    cache = ET.fromstring(data).find("Cache")
    names = ("Known", "HWAddr", "Comment", "FirstSeen", "LastSeen")
    return [[item.get(name, "") for name in names] for item in cache]


def catalog_csv(data):
    return list(csv.reader(io.StringIO(data.decode("utf-8"), newline="")))


READERS = {"list-json": list_json, "list-csv": list_csv, "list-html": list_html, "list-xml": list_xml,
           "list-txt": list_txt, "catalog-xml": catalog_xml, "catalog-csv": catalog_csv}


def main(argv):
    with open(argv[2], "rb") as f:
        data = f.read()
    try:
        rows = READERS[argv[1]](data)
    except (ValueError, KeyError, AttributeError, TypeError, ET.ParseError, csv.Error) as failure:
        raise SystemExit(f"{argv[1]}: {argv[2]}: {failure!r}")
    for row in rows:
        print(" ".join(["row"] + [hx(cell) for cell in row]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
