# Writes the starting corpus of the simple XML fuzz target: a small SVG with prefixes,
# references, CDATA, comments and a DOCTYPE, malformed tags, and nesting past the depth limit.
import os
import sys

SEEDS = [
    b'<?xml version="1.0"?>\n<!DOCTYPE svg [<!ENTITY e "x">]>\n<svg:SVG xmlns:svg="u" xlink:href="#a">'
    b'<text x=1 y="2"> a &lt;&#65;&#x1F600;&nbsp; <tspan>&amp</tspan></text><![CDATA[<c>]]><!-- c --></svg:SVG>',
    b'<a b="\r\n\t" c=\'&#xD800;&#99999999999;\' / d>< e/></b><?pi',
    b'<g>' * 300 + b'<x a=">"/>' + b'</g>' * 300,
    b'\xef\xbb\xbf<r v="\xff\xc3">\xe2\x82</r>',
]

os.makedirs(sys.argv[1], exist_ok=True)
for i, seed in enumerate(SEEDS):
    with open(os.path.join(sys.argv[1], f'seed{i:02d}'), 'wb') as f:
        f.write(seed)
