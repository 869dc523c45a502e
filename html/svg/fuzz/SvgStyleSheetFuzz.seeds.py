# Writes the starting corpus of the style sheet fuzz target: two bytes choosing where the
# sheet ends, the sheet, then the style attribute given to the document's elements.
import os
import sys

SEEDS = [
    (b'rect{fill:red !important} .a{stroke:blue;stroke-width:2} .A.b{fill:lime} g .icon, #r{opacity:.5}'
     b' text.b{font:italic bold 12px/1.5 "Times New Roman", serif} #R{mix-blend-mode:multiply}',
     b'fill:url(#grad) blue; font-size:2em; baseline-shift:super; paint-order:stroke fill'),
    (b'@media screen{rect{fill:red}} /* c */ @import "x"; tspan{text-decoration:underline overline}'
     b' circle{stroke-dasharray:5 10 15;marker:url(#m);marker-end:none}',
     b'font-weight:1e400;letter-spacing:normal;dominant-baseline:TEXT-TOP;color:rgb(1,2,3)'),
    (b'rect{fill:red} circle{fill:blue', b'fill:currentColor;stroke:context-stroke;visibility:collapse'),
    (b'a"x,rect"{fill:red} svg>rect{fill:red} *{fill:red} rect:hover{} [x]{}', b';;:;fill:;font:120% a'),
]

os.makedirs(sys.argv[1], exist_ok=True)
for i, (sheet, style) in enumerate(SEEDS):
    with open(os.path.join(sys.argv[1], f'seed{i:02d}'), 'wb') as f:
        f.write(len(sheet).to_bytes(2, 'little') + sheet + style)
