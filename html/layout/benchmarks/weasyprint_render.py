#!/usr/bin/python3
"""The layout benchmark's peer: the median seconds of WeasyPrint's HTML(...).render() of a
page file at a page of WIDTH CSS pixels, over RUNS runs (the first run, which loads fonts
and caches, is left out).

weasyprint_render.py PAGE WIDTH RUNS"""
import statistics
import sys
import time

from weasyprint import CSS, HTML


def main(argv):
    path, width, runs = argv[1], float(argv[2]), int(argv[3])
    with open(path, encoding="utf-8") as source:
        text = source.read()
    page_css = CSS(string="@page { size: %gpx 100000px; margin: 0 }" % width)
    HTML(string=text).render(stylesheets=[page_css])
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        HTML(string=text).render(stylesheets=[page_css])
        times.append(time.perf_counter() - start)
    print("%.9f" % statistics.median(times))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
