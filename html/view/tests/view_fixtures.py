#!/usr/bin/python3
"""Files for the native container tests, written into the folder given:
pic.png, pic.jpg, pic.bmp, still.gif (one frame), anim.gif (two frames), pic.webp,
pic.svg, pic.xml (an XML prolog before SVG), doc.xml (XML, no picture) and web.ttf, a TrueType font of the family
"Wêb Fönt Ü" whose letters 'a' to 'z' advance 600 of 1000 units (python3-fonttools).
"""
import os
import sys

from PIL import Image


def pictures(folder):
    im = Image.new('RGB', (6, 4), (200, 40, 10))
    im.save(os.path.join(folder, 'pic.png'))
    im.save(os.path.join(folder, 'pic.jpg'))
    im.save(os.path.join(folder, 'pic.bmp'))
    im.save(os.path.join(folder, 'pic.webp'), lossless=True)
    im.convert('P').save(os.path.join(folder, 'still.gif'))
    second = Image.new('RGB', (6, 4), (10, 40, 200))
    im.convert('P').save(os.path.join(folder, 'anim.gif'), save_all=True,
                         append_images=[second.convert('P')], duration=100, loop=0)
    svg = '<svg xmlns="http://www.w3.org/2000/svg" width="6" height="4"><rect width="6" height="4"/></svg>\n'
    with open(os.path.join(folder, 'pic.svg'), 'w') as f:
        f.write(svg)
    with open(os.path.join(folder, 'pic.xml'), 'w') as f:
        f.write('<?xml version="1.0"?>\n' + svg)
    with open(os.path.join(folder, 'doc.xml'), 'w') as f:
        f.write('<?xml version="1.0"?>\n<list><item>one</item></list>\n')


def font(path, family):
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen

    letters = [chr(c) for c in range(ord('a'), ord('z') + 1)]
    names = ['.notdef', 'space'] + letters
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({32: 'space', **{ord(c): c for c in letters}})
    glyphs = {}
    for name in names:
        pen = TTGlyphPen(None)
        if name not in ('.notdef', 'space'):
            pen.moveTo((50, 0))
            pen.lineTo((50, 700))
            pen.lineTo((550, 700))
            pen.lineTo((550, 0))
            pen.closePath()
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (600, 50) for name in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': family, 'styleName': 'Regular'})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.save(path)


def main():
    folder = sys.argv[1]
    pictures(folder)
    font(os.path.join(folder, 'web.ttf'), 'W\u00eab F\u00f6nt \u00dc')


if __name__ == '__main__':
    main()
