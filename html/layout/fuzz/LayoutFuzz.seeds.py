# Writes the starting corpus of the layout fuzz target: two bytes of viewport width, a
# page of the layout harness, a NUL byte and a style sheet; and nested boxes of each kind
# that measures its content; positioned boxes of every kind with z-indexes; sheets with
# positioning, z-index, opacity, transforms and overflow for the painting and hit tests; and
# for the lines of text, the text pages, nested inline boxes, inline blocks, pictures and
# floats among words, with sheets setting the white-space modes, vertical-align values, text
# alignment and line heights; and tables: the table pages, spans of every size, captions on
# both sides, column and column-group elements, collapsed borders and nested tables, with
# sheets setting the table layout, border model, spacing, heights and parts' displays; and
# flex containers: the flex pages and trees nested four deep, wide wrapping lines, line
# breaks and white space among items, with sheets setting every direction, wrapping mode,
# flex factor (fractional and negative), basis kind, alignment value, gap and order; and grid
# containers: nested grids, many auto-placed items, text and breaks among items, with sheets
# setting templates of every track kind (up to 1000 tracks), line numbers and spans at and
# past their clamps from either end, gaps, justify-content and item alignment.
#
# The seeds that LayoutFuzz.seeds.redundant names add no edge coverage to the others nor to
# the committed seeds of LayoutFuzz.seeds/, and are left out: every page keeps at least one
# seed, and the starting run stays short. After changes to the layout code or to these seeds,
# list them again from the fuzz target of the test tree:
#   /usr/bin/python3 LayoutFuzz.seeds.py --list-redundant build/test/html/fuzz_LayoutFuzz
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'dom', 'fuzz'))
from seed_support import read_hashes, write_redundant, write_seeds  # noqa: E402

SHEETS = [
    b"",
    b"div { float: left; padding: 1px }",
    b"div { width: fit-content; max-width: 90% }",
    b"div { position: absolute; margin: 0 auto; min-width: 5px }",
    b"div { overflow: hidden; clear: both; box-sizing: border-box; padding: 3% }",
    b"div { position: relative; z-index: -1; opacity: 0.5; top: 3px }",
    b"div:nth-child(odd) { position: absolute; z-index: 2 } div { transform: rotate(10deg) scale(0.5) }",
    b"div { overflow: auto; height: 10px; border-radius: 4px } p { overflow-x: hidden }",
    b"div { transform: scale(0); position: sticky; top: 0 } span { position: fixed; left: 1px }",
    b"div { position: absolute; left: 10%; right: 5px; top: 0; bottom: 0; margin: auto; max-height: 50% }",
    b"div:nth-child(odd) { position: relative; z-index: 3 } div:nth-child(even) { position: fixed; z-index: -2;"
    b" right: 0; width: 40% }",
    b"div { position: sticky; top: 0; left: 0; bottom: 10px } img { position: absolute; inset: 0; margin: auto }",
]

INLINE_SHEETS = [
    b"",
    b"div { white-space: pre } span { white-space: nowrap }",
    b"div { white-space: pre-wrap; text-align: justify } p { white-space: pre-line }",
    b"span { vertical-align: top; line-height: 3 } b { vertical-align: bottom } i { vertical-align: -20% }",
    b"span { vertical-align: text-top } b { vertical-align: middle } i { vertical-align: super; font-size: 3em }",
    b"span { display: inline-block; vertical-align: sub } div { text-indent: -40px; text-align: right }",
    b"span { float: right; width: 30% } img { max-width: 7px; vertical-align: text-bottom }",
    b"li { list-style-position: inside; text-indent: 1em } span { padding: 0 9px; border-left: 3px solid }",
]

FLEX_SHEETS = [
    b"",
    b"div { display: flex }",
    b"div { display: flex; flex-direction: column; flex-wrap: wrap; row-gap: 3px; column-gap: 5% } p { flex: 1 1 0 }",
    b"div { display: inline-flex; flex-flow: row-reverse wrap-reverse; justify-content: space-evenly;"
    b" align-content: space-between } span { order: -1; flex-grow: 1.5; flex-shrink: -1 }",
    b"div { display: flex; flex-direction: column-reverse; align-items: baseline; justify-content: right }"
    b" div > * { flex-basis: content; min-height: 0; max-height: 5px }",
    b"div { display: flex; flex-wrap: wrap; align-content: stretch; align-items: self-end }"
    b" div > * { flex-basis: max-content; margin: auto; align-self: center }",
    b"div { display: flex; justify-content: space-around; gap: 1px 2px } div > :nth-child(odd) { order: 3;"
    b" flex: 0 0 10.5px; position: absolute } div > * { flex-basis: min-content; min-width: 50px; max-width: 20px }",
    b"div { display: flex; flex-direction: column; height: 100px; flex-wrap: wrap; align-content: center }"
    b" * { flex-basis: 30%; min-height: auto; height: 40%; flex-grow: 1e9; flex-shrink: 1e-9 }",
    b"div { display: flex; flex-wrap: nowrap; justify-content: end; align-items: flex-end; box-sizing: border-box;"
    b" padding: 2px; border: 1px solid } div > * { flex: 3 0 -5px; order: 2147483647; align-self: start }",
]

GRID_SHEETS = [
    b"div { display: grid; grid-template-columns: 100px 1fr 2fr; gap: 3px 5% }",
    b"div { display: inline-grid; grid-template-columns: repeat(1000, 1px);"
    b" grid-template-rows: repeat(3, minmax(10px, 1fr)) }",
    b"div { display: grid; grid-template-columns: auto min-content max-content minmax(100px, 1fr) 0.5fr 20%;"
    b" justify-content: space-evenly; justify-items: center; align-items: end }",
    b"div { display: grid; grid-template-rows: 50% auto 2fr } p:nth-child(3n) { grid-column: span 1000 / -1001;"
    b" grid-row: 1001 } p:nth-child(3n+1) { grid-column: -1 / span 3; margin: auto }",
    b"div { display: grid; grid-template-columns: repeat(2, minmax(min-content, 50%)) 1fr } * { grid-row: span 5;"
    b" justify-self: start; align-self: baseline } p { position: absolute; grid-column: 2 / 1 }",
    b"div { display: grid; height: 40px; max-height: 10px; min-height: 60px; box-sizing: border-box; padding: 3px;"
    b" justify-content: space-between } p { grid-row-start: 99999; grid-column-end: span 99999; height: 50% }",
    b"div { display: grid; grid-template-columns: repeat(1000, 1fr) } p { grid-row: span 1000;"
    b" grid-column: span 1000 } p:first-child { grid-row: -1001 / 1001 }",
]

# Grids nested twelve deep, many auto-placed items, text runs and breaks among items, an
# item spanning everything and a positioned child.
GRID_PAGES = [
    b"<div style='display: grid; grid-template-columns: auto 1fr'>" * 12 + b"<span>x</span> y",
    b"<div>" + b"<p style='margin: 0; height: 2px'></p>" * 200 + b"</div>",
    b"<div>text <br> more<br><span>a</span>  <b>b</b>\n  <br><p>c</p></div>",
    b"<div><p style='grid-column: 1 / -1'>wide words here</p><i style='position: absolute'>a</i>"
    b"<img src=x width=20><table><tr><td>c</table><p style='float: left'>f</p></div>",
]

# Flex containers nested four deep, a wide wrapping line, line breaks, text runs and white
# space among items, an absolutely positioned child.
FLEX_PAGES = [
    b"<div style='display: flex'>" * 4 + b"<span>x</span><div style='flex: 1'>y</div>",
    b"<div style='display: flex; flex-wrap: wrap'>" + b"<p style='width: 7px; height: 3px; margin: 0'></p>" * 120
    + b"</div>",
    b"<div style='display: flex'>text <br> more<br><span>a</span>  <b>b</b>\n  <br></div>",
    b"<div style='display: flex; align-items: baseline'>   \n  </div><div style='display: inline-flex'></div>",
    b"<div style='display: flex; position: relative'><i style='position: absolute; left: 1px'>a</i>"
    b"<img src=x width=20 style='flex: 1'><table><tr><td>c</table></div>",
]

# Words among nested inline boxes, inline blocks, pictures (a missing file keeps the alt
# text), floats and breaks.
INLINE_PAGES = [
    b"<div>aa <span>bb <b>cc <i>dd ee</i> ff</b> gg</span> hh<br>ii<wbr>jj</div>",
    b"<p>" + b"<span>x" * 60 + b"y</p>",
    b"<div>one <span style='display:inline-block;width:40px'>two three</span> four "
    b"<img src=a.png width=30 height=20 alt='five six'> seven <span style='float:left'>eight</span> nine</div>",
    b"<pre>a\tb\n  c  <span>d\n e</span>\n</pre><div style='white-space:pre-wrap'>  f   g  \n h</div>",
    b"<div>" + b"word " * 200 + b"<br>" + b"w" * 300 + b"</div>",
    b"<ul><li>aa <img src=x style='height:10px'> bb<li><span>cc<div>dd</div>ee</span></ul>",
]

TABLE_SHEETS = [
    b"",
    b"table { table-layout: fixed; width: 50% } td { width: 30px; padding: 2px }",
    b"table { border-collapse: collapse; border: 3px solid } td { border: 1px solid } tr { border: 5px solid }",
    b"table { border-spacing: 5px 2px; height: 300px } tr:nth-child(2) { height: 40% } td { height: 20px }",
    b"caption { caption-side: bottom } col { width: 20% } td { vertical-align: bottom; box-sizing: border-box }",
    b"td { display: block } tr:nth-child(odd) { display: table-cell } table { display: inline-table }",
    b"tbody { display: table-footer-group } col { display: table-row } td { position: relative; top: 3px }",
]

# Spans at and past their limits, rows of differing lengths, captions, columns given widths
# and spans, groups without rows, stray parts the document wraps, and nested tables.
TABLE_PAGES = [
    b"<table><tr><td colspan=2>a<td rowspan=3>b<tr><td>c<tr><td>d<td>e<td>f<td>g</table>",
    b"<table><tr><td colspan=1000 rowspan=65534>a<tr><td>b<tr><td colspan=0 rowspan=-1>c"
    b"<td colspan=x rowspan=2.5>d<td colspan=99999>e</table>",
    b"<table><caption>top</caption><caption style='caption-side: bottom'>bottom</caption>"
    b"<colgroup span=2 width=40><col span=3 width='25%'><col width=' 7.5 '></colgroup><col width=abc>"
    b"<thead><tr><th>h</th></tr></thead><tbody></tbody><tfoot><tr><td>f</td></tr></tfoot>"
    b"<tbody><tr><td>b</td></tr></tbody></table>",
    b"<table style='border-collapse: collapse; border: 4px double'><tr><td style='border: 9px solid'>a"
    b"<td style='border-left: 2px solid'>b<tr><td colspan=2 style='border: 1px dotted'>c</table>",
    b"<table><tr><td>" * 12 + b"x" + b"</td></tr></table>" * 12,
    b"<div style='display: table'><span style='display: table-cell'>a</span><i>b</i>"
    b"<div style='display: table-row'>c</div><p style='display: table-column'></p></div>",
    b"<table style='width: 200px'><tr><td style='width: 80%'>a<td style='width: 70%'>b<td>" + b"w " * 50 +
    b"</table>",
    b"<table>" + b"<tr><td>a<td colspan=3>b</tr>" * 40 + b"</table>",
]


def read_pages(folder):
    pages = []
    pages_folder = os.path.join(HERE, '..', 'tests', folder)
    for name in sorted(os.listdir(pages_folder)):
        if name.endswith('.html'):
            with open(os.path.join(pages_folder, name), 'rb') as f:
                pages.append(f.read())
    return pages


REDUNDANT = os.path.join(HERE, 'LayoutFuzz.seeds.redundant')
REDUNDANT_HEADER = ("# The layout fuzz target's seeds (SHA-1 of each) that add no edge coverage to the others:\n"
                    "# written by LayoutFuzz.seeds.py --list-redundant, left out by its corpus.\n")


def make_seeds():
    pages = read_pages('pages') + read_pages('paint-pages')
    pages.append(b"<div>" * 40 + b"<div style='width: 20px; height: 5px'></div>")
    pages.append(b"<ol start=3><li>a<li>b</ol><div>x<p>y</p><span>z<div>w</div>v</span></div>")
    pages.append(b"<div style='position: absolute; z-index: 1'>" * 30 + b"<div style='height: 5px'></div>")
    pages.append(b"".join(b"<div style='position: relative; z-index: %d'><div style='position: absolute;"
                          b" z-index: %d; right: 0; bottom: 0; height: 10px'></div></div>" % (i % 5 - 2, -i)
                          for i in range(20)))
    pages.append(b"<div style='position: relative; height: 100px'><span><div style='position: absolute;"
                 b" top: 0; bottom: 0; width: 50%'>a</div></span><img style='position: fixed; bottom: 0;"
                 b" width: 20px; aspect-ratio: 2'></div>")
    text_pages = read_pages('text-pages') + INLINE_PAGES
    table_pages = read_pages('table-pages') + read_pages('table-paint-pages') + TABLE_PAGES
    flex_pages = read_pages('flex-pages') + FLEX_PAGES
    seeds = []
    for width in (500, 37, 1200):
        # The table sheets at one width only: every table seed lays out many cells.
        table_sheets = TABLE_SHEETS if width == 500 else TABLE_SHEETS[:1]
        for page_list, sheets in ((pages, SHEETS), (text_pages, INLINE_SHEETS), (table_pages, table_sheets)):
            for page in page_list:
                for sheet in sheets:
                    seeds.append(struct.pack('<H', width) + page + b"\0" + sheet)
        # Each flex page with three of the flex sheets in turn, which keeps the starting run short.
        for i, page in enumerate(flex_pages):
            for k in range(3):
                sheet = FLEX_SHEETS[(i + k + width) % len(FLEX_SHEETS)]
                seeds.append(struct.pack('<H', width) + page + b"\0" + sheet)
        # Each grid page with three of the grid sheets in turn.
        for i, page in enumerate(GRID_PAGES):
            for k in range(3):
                sheet = GRID_SHEETS[(i + k + width) % len(GRID_SHEETS)]
                seeds.append(struct.pack('<H', width) + page + b"\0" + sheet)
    return seeds


def page_of(seed):
    return seed[2:].split(b"\0", 1)[0]


def main():
    if len(sys.argv) == 3 and sys.argv[1] == '--list-redundant':
        committed = os.path.join(HERE, 'LayoutFuzz.seeds')
        count = write_redundant(REDUNDANT, sys.argv[2], make_seeds(), [committed], page_of, REDUNDANT_HEADER)
        print('%d redundant seeds listed in %s' % (count, REDUNDANT))
        return
    write_seeds(sys.argv[1], make_seeds(), read_hashes(REDUNDANT))


if __name__ == "__main__":
    main()
