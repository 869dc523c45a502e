# Writes the starting corpus of the rendering fuzz target: the program's own icons and
# pictures, and a few documents that reach the structure elements.
import glob
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..', '..'))

SEEDS = [
    b'<svg viewBox="0 0 10 10" overflow="hidden"><defs><g id="g"><rect width="4" height="4" rx="1"/></g>'
    b'<symbol id="s" viewBox="0 0 2 2"><circle r="1" cx="1" cy="1"/></symbol></defs>'
    b'<use href="#g" x="1"/><use href="#s" width="4" height="8"/><switch><path d="M0 0 a5 5 0 0 1 10 0z"'
    b' systemLanguage="en"/></switch><svg x="2" width="5" height="5" viewBox="0 0 1 1"><ellipse rx=".5" ry=".2"/>'
    b'</svg><g opacity=".5" transform="rotate(30 5 5) scale(0)"><line x2="9" stroke="red"/></g>'
    b'<polyline points="0,0 5,5 9" stroke="blue" fill="none" stroke-dasharray="1 2"/></svg>',
    b'<svg><g id="a"><use href="#b"/></g><g id="b"><use href="#a"/></g></svg>',
    # Gradients: stops out of order, href chains (one to itself), spread, transforms, units.
    b'<svg viewBox="0 0 20 20"><defs><linearGradient id="a" x2="0.1" spreadMethod="reflect">'
    b'<stop offset="0.8" stop-color="red"/><stop offset="0.2" style="stop-color:blue;stop-opacity:.5"/>'
    b'</linearGradient><linearGradient id="b" href="#a" gradientUnits="userSpaceOnUse" spreadMethod="repeat"/>'
    b'<radialGradient id="c" href="#b" fx="0" gradientTransform="rotate(30) scale(2 .5)"/>'
    b'<linearGradient id="d" href="#d"/></defs><rect width="20" height="5" fill="url(#a)" stroke="url(#c)"/>'
    b'<path d="M0 8 H20" stroke="url(#a)"/><circle cx="10" cy="14" r="5" fill="url(#c)"/>'
    b'<text x="1" y="19" fill="url(#b)" letter-spacing="2" text-decoration="underline">Ab</text>'
    b'<rect y="15" width="9" height="5" fill="url(#d)"/></svg>',
    # Patterns: nested in their own content, a viewBox, a transform, an image through use.
    b'<svg viewBox="0 0 40 40"><pattern id="p" width="0.25" height="0.25" viewBox="0 0 2 2"'
    b' patternTransform="rotate(20)"><circle r="1" cx="1" cy="1" fill="url(#p)"/></pattern>'
    b'<pattern id="q" href="#p" patternUnits="userSpaceOnUse" width="3" height="3"/>'
    b'<pattern id="r" width="1e-30" height="1e-30" patternUnits="userSpaceOnUse"><use href="#i"/></pattern>'
    b'<defs><image id="i" width="1" height="1" href="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAAB'
    b'ytg0kAAAAEklEQVR4nGP4z8DwH4QZoPR/AEPOB/n6gUr9AAAAAElFTkSuQmCC"/></defs>'
    b'<rect width="40" height="20" fill="url(#p)" fill-opacity=".5"/><rect y="20" width="20" height="20"'
    b' fill="url(#q)"/><rect x="20" y="20" width="20" height="20" fill="url(#r)"/></svg>',
    # Patterns and a mask image placed absurdly far away.
    b'<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><pattern id="p" width="5" height=".2"'
    b' y="1e32"/><rect width="10" height="10" fill="url(#p)"/></svg>',
    b'<svg width="20" height="10"><pattern id="p" width="5" height=".2" y="1e32"><rect width="1" height="1"/>'
    b'</pattern><pattern id="q" width=".2" height=".2" patternTransform="translate(-1e32 1e5)">'
    b'<rect width="1" height="1"/></pattern><rect width="10" height="10" fill="url(#p)"/>'
    b'<rect x="10" width="10" height="10" fill="url(#q)"/></svg>',
    b'<svg width="20" height="10"><mask id="m"><image href="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAAB'
    b'ytg0kAAAAEklEQVR4nGP4z8DwH4QZoPR/AEPOB/n6gUr9AAAAAElFTkSuQmCC" x="1e5" y="-1e32" width="2" height="2"/>'
    b'</mask><rect width="10" height="10" mask="url(#m)"/></svg>',
    # Images: data: URIs of PNG and SVG (one drawing the other), and hrefs that name files.
    b'<svg viewBox="0 0 10 10"><image width="5" height="5" href="data:image/svg+xml,%3Csvg viewBox=\'0 0 1 1\'%3E'
    b'%3Crect width=\'1\' height=\'1\' fill=\'red\'/%3E%3C/svg%3E"/><image x="5" width="5" height="5"'
    b' href="data:image/svg+xml;base64,PHN2Zz48aW1hZ2Ugd2lkdGg9IjEiIGhlaWdodD0iMSIgaHJlZj0iL2V0Yy9wYXNzd2QiLz48L3N2Zz4="/>'
    b'<image y="5" width="5" height="5" href="file:///etc/passwd"/><image width="1" height="1" href="/etc/hosts"/>'
    b'</svg>',
    # Clip paths and masks: transformed, grouped and use content, a use of its own group, an
    # image mask through use, shape masks, a mask in the style attribute.
    b'<svg viewBox="0 0 20 20"><defs><path id="t" d="M0 0h5v5z"/><clipPath id="c"><rect width="9" height="9"'
    b' rx="2" ry="0" transform="rotate(45)"/><g transform="scale(2)"><use href="#t"/><circle r="2"/></g>'
    b'<polyline points="0 0 4 4 0 4"/><text>x</text></clipPath><clipPath id="d"><g id="g"><rect width="1"'
    b' height="1"/><use href="#g"/><use href="#g"/><use href="#g"/></g></clipPath>'
    b'<image id="i" width="4" height="4" href="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAAB'
    b'ytg0kAAAAEklEQVR4nGP4z8DwH4QZoPR/AEPOB/n6gUr9AAAAAElFTkSuQmCC"/>'
    b'<mask id="m"><rect width="5" height="5"/><use href="#i"/></mask><mask id="n"><rect width="8" height="8"/>'
    b'<rect x="2" y="2" width="4" height="4"/><path d="M9 9 l3 0 0 3z"/></mask><mask id="e"/></defs>'
    b'<rect width="20" height="20" fill="red" clip-path="url(#c)" mask="url(#m)"/>'
    b'<g clip-path="url(#d)" style="mask:url(#n)"><circle cx="5" cy="5" r="5"/></g>'
    b'<rect width="3" height="3" mask="url(#e)" clip-path="url(#missing)"/></svg>',
    # Markers: orients, units, viewBoxes, context paint, a marker drawing itself at its ends.
    b'<svg viewBox="0 0 20 20"><marker id="a" viewBox="0 0 10 10" refX="5" markerWidth="4" markerHeight="0"'
    b' orient="auto-start-reverse"><path d="M0 0L10 5L0 10z" fill="context-stroke" marker-end="url(#a)"/>'
    b'</marker><marker id="b" orient="45" markerUnits="userSpaceOnUse" viewBox="0 0 0 1"><circle r="1"'
    b' fill="context-fill"/><path d="M0 0L1 1" marker="url(#b)"/></marker>'
    b'<path d="m1 1 2 0 q1 1 2 2 s1 1 2 0 a3 3 0 0 1 2 2 t1 1 z" stroke="red" stroke-width="2"'
    b' marker-start="url(#a)" marker-mid="url(#b)" marker-end="url(#b)"/><line x2="9" stroke="blue"'
    b' marker-start="url(#a)"/><polyline points="0 0 5 5 9" marker="url(#b)" fill="url(#a)"/>'
    b'<path d="M5 5" marker-start="url(#b)"/><path d="Z" marker-end="url(#a)"/></svg>',
    # Text: anchors, tspans with x lists, y lists, dx and dy, baseline shifts, hidden runs,
    # xml:space, white space across tspans, ill-formed UTF-8 in positioned characters.
    b'<svg viewBox="0 0 60 40" font-size="8"><text x="30" y="10" text-anchor="middle" dx="1em" dy="50%">'
    b'  a <tspan> b\t<tspan x="5" baseline-shift="super">c </tspan> </tspan> <tspan x="1 2 3" y="4 5"'
    b' dx="1" dy="-1">d\xc3\xa9\xff\x80ghij<tspan>k</tspan></tspan><tspan visibility="hidden" dy="3">'
    b'hidden</tspan>e</text><text x="10 20" y="30" xml:space="preserve" text-anchor="end"> p\n  q\r'
    b'<tspan x="" y="1e30">r</tspan></text><text>  \n </text><text><tspan x="0 1"></tspan></text></svg>',
]

os.makedirs(sys.argv[1], exist_ok=True)
for i, seed in enumerate(SEEDS):
    with open(os.path.join(sys.argv[1], f'seed{i:02d}'), 'wb') as f:
        f.write(seed)
for path in sorted(glob.glob(os.path.join(ROOT, 'resources', 'icons', '*.svg')) +
                   glob.glob(os.path.join(ROOT, 'resources', 'pictures', '*.svg'))):
    shutil.copy(path, os.path.join(sys.argv[1], 'res-' + os.path.basename(path)))
