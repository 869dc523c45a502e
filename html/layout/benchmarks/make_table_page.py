#!/usr/bin/python3
"""Writes the table benchmark's page to the given path: a device list as the program's HTML
reports show it, a header row and 1,000 rows of 8 text columns in a table with collapsed
borders and padded cells, its columns sized by their content (automatic layout)."""
import sys

HEADER = ("Address", "Name", "MAC address", "Vendor", "Type", "First seen", "Last seen", "Comment")
VENDORS = ("Acme Networks", "Globex", "Initech Systems", "Umbrella Devices", "Hooli")
TYPES = ("Printer", "Router", "Phone", "Laptop", "Camera", "Television")


def row(i):
    cells = (
        "192.168.%d.%d" % (i // 250, i % 250 + 1),
        "host-%04d.lan" % i,
        ":".join("%02x" % ((i * k * 37) % 256) for k in range(1, 7)),
        VENDORS[i % len(VENDORS)],
        TYPES[i % len(TYPES)],
        "2026-%02d-%02d 10:%02d" % (i % 12 + 1, i % 28 + 1, i % 60),
        "2026-12-%02d 09:%02d" % (i % 28 + 1, i % 60),
        "seen %d times" % (i * 7 % 500) if i % 3 else "",
    )
    return "<tr>" + "".join("<td>%s</td>" % cell for cell in cells) + "</tr>"


def page(rows):
    return ('<!DOCTYPE html>\n<html><head><style>\n'
            'body { margin: 8px; font: 13px sans-serif }\n'
            'table { border-collapse: collapse; width: 100% }\n'
            'th, td { border: 1px solid #c0c0c0; padding: 2px 4px; text-align: left }\n'
            'th { background: #e8e8e8 }\n'
            '</style></head><body>\n<table>\n<thead><tr>'
            + "".join("<th>%s</th>" % name for name in HEADER) + "</tr></thead>\n<tbody>\n"
            + "\n".join(row(i) for i in range(rows)) + "\n</tbody>\n</table>\n</body></html>\n")


if __name__ == "__main__":
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        out.write(page(1000))
