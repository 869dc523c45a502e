#!/usr/bin/python3
"""Fonts and oracles for the canvas text tests (python3-fonttools, python3-icu).

setup DIR            box fonts in DIR and DIR/fonts.conf naming the system font folders and
                     DIR/installed (the installed box fonts); DIR/memory.ttf is not installed;
                     DIR/fonts-nodejavu.conf has Liberation alone
metrics FILE...      a line per file: upem, ascent, descent, line gap and x-height as
                     HarfBuzz reads them
advances (FILE TEXT)...  a line per pair: upem, the sum of the advances of TEXT's glyphs in
                     font units, and 1 when a kerning pair of the font applies between two
                     of them
breaks               ICU line-break opportunities of each line of standard input, as UTF-8
                     byte offsets
"""
import os
import sys

SYSTEM_FONT_DIRS = [
    "/usr/share/fonts/truetype/dejavu",
    "/usr/share/fonts/truetype/liberation2",
    "/usr/share/fonts/truetype/noto",
]


def box_font(path, family, upem, ascent, descent, line_gap, x_height, advance_of, extra=(), cap_height=None):
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen

    letters = [chr(c) for c in range(0x21, 0x7F)] + list(extra)
    cap_height = cap_height if cap_height is not None else ascent * 7 // 10
    names = [".notdef", "space"] + ["g%02X" % ord(c) for c in letters]
    fb = FontBuilder(upem, isTTF=True)
    fb.setupGlyphOrder(names)
    cmap = {0x20: "space"}
    cmap.update({ord(c): "g%02X" % ord(c) for c in letters})
    fb.setupCharacterMap(cmap)
    glyphs, metrics = {}, {}
    for name in names:
        pen = TTGlyphPen(None)
        code = 0x20 if name == "space" else (int(name[1:], 16) if name != ".notdef" else 0x20)
        width = advance_of(code)
        if name != "space":
            # A box a little inside the advance, as tall as the x-height or the ascent.
            top = x_height if chr(code).islower() else cap_height
            pen.moveTo((upem // 20, 0))
            pen.lineTo((upem // 20, top))
            pen.lineTo((width - upem // 20, top))
            pen.lineTo((width - upem // 20, 0))
            pen.closePath()
        glyphs[name] = pen.glyph()
        metrics[name] = (width, upem // 20 if name != "space" else 0)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ascent, descent=-descent, lineGap=line_gap)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=-descent, sTypoLineGap=line_gap, usWinAscent=ascent,
                usWinDescent=descent, sxHeight=x_height, sCapHeight=cap_height, version=4)
    fb.setupPost()
    fb.save(path)


def setup(folder):
    installed = os.path.join(folder, "installed")
    os.makedirs(installed, exist_ok=True)
    # Advances that no rounding hides: every glyph a different odd number of units.
    box_font(os.path.join(installed, "box.ttf"), "Canvas Box Test", 2048, 1638, 410, 67, 1100,
             lambda c: 600 + 7 * (c - 0x20) + 1)
    box_font(os.path.join(folder, "memory.ttf"), "Canvas Memory Box", 1000, 800, 200, 0, 500,
             lambda c: 500)
    # For the scenes: every advance half an em or a whole one, so that at 16 and 40 pixels
    # and every drawing scale glyphs start on whole device pixels (cairo places glyphs on
    # whole pixels, rsvg-convert fills their outlines exactly). Hebrew letters for the
    # right-to-left scene.
    box_font(os.path.join(installed, "grid.ttf"), "Canvas Grid Test", 1024, 768, 256, 0, 384,
             lambda c: 512 * (1 + c % 2) if c != 0x20 else 512,
             extra=[chr(c) for c in range(0x5D0, 0x5D5)], cap_height=640)
    dirs = "".join("  <dir>%s</dir>\n" % d for d in SYSTEM_FONT_DIRS + [installed])
    with open(os.path.join(folder, "fonts.conf"), "w") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>\n'
                + dirs + "  <cachedir>%s</cachedir>\n" % os.path.join(folder, "cache")
                + "  <cachedir>/var/cache/fontconfig</cachedir>\n"
                + "  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>\n"
                + "  <alias><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>\n"
                + "  <alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>\n"
                + "</fontconfig>\n")


    # A set without DejaVu, whose sans-serif is Liberation Sans.
    with open(os.path.join(folder, "fonts-nodejavu.conf"), "w") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>\n'
                + "  <dir>/usr/share/fonts/truetype/liberation2</dir>\n"
                + "  <cachedir>%s</cachedir>\n" % os.path.join(folder, "cache")
                + "  <cachedir>/var/cache/fontconfig</cachedir>\n"
                + "  <alias><family>sans-serif</family><prefer><family>Liberation Sans</family></prefer></alias>\n"
                + "</fontconfig>\n")


def vertical(font):
    hhea, os2 = font["hhea"], font["OS/2"] if "OS/2" in font else None
    if os2 is not None and os2.fsSelection & (1 << 7) and os2.sTypoAscender:
        return os2.sTypoAscender, -os2.sTypoDescender, os2.sTypoLineGap
    return hhea.ascent, -hhea.descent, hhea.lineGap


def metrics(path):
    from fontTools.ttLib import TTFont
    font = TTFont(path)
    ascent, descent, gap = vertical(font)
    os2 = font["OS/2"] if "OS/2" in font else None
    x_height = os2.sxHeight if os2 is not None and os2.version >= 2 else 0
    print("%d %d %d %d %d" % (font["head"].unitsPerEm, ascent, descent, gap, x_height))


def advances(path, text):
    from fontTools.ttLib import TTFont
    font = TTFont(path)
    cmap = font.getBestCmap()
    hmtx = font["hmtx"]
    names = [cmap.get(ord(c), ".notdef") for c in text]
    total = sum(hmtx[n][0] for n in names)
    kerned = False
    if "GPOS" in font:
        table = font["GPOS"].table
        for lookup in table.LookupList.Lookup if table.LookupList else []:
            subtables = lookup.SubTable
            if lookup.LookupType == 9:
                subtables = [s.ExtSubTable for s in subtables]
            elif lookup.LookupType != 2:
                continue
            for sub in subtables:
                if getattr(sub, "LookupType", 2) != 2:
                    continue
                coverage = set(sub.Coverage.glyphs)
                for a, b in zip(names, names[1:]):
                    if a not in coverage:
                        continue
                    if sub.Format == 1:
                        pairset = sub.PairSet[sub.Coverage.glyphs.index(a)]
                        if any(r.SecondGlyph == b and getattr(r.Value1, "XAdvance", 0)
                               for r in pairset.PairValueRecord):
                            kerned = True
                    else:
                        c1 = sub.ClassDef1.classDefs.get(a, 0)
                        c2 = sub.ClassDef2.classDefs.get(b, 0)
                        value = sub.Class1Record[c1].Class2Record[c2].Value1
                        if value is not None and getattr(value, "XAdvance", 0):
                            kerned = True
    print("%d %d %d" % (font["head"].unitsPerEm, total, int(kerned)))


def breaks():
    import icu
    for line in sys.stdin.read().split("\n"):
        if not line:
            continue
        text = bytes.fromhex(line).decode("utf-8")
        iterator = icu.BreakIterator.createLineInstance(icu.Locale.getRoot())
        iterator.setText(text)
        # ICU counts UTF-16 units; the canvas counts UTF-8 bytes.
        utf8_at, units, offset = {0: 0}, 0, 0
        for c in text:
            units += 2 if ord(c) > 0xFFFF else 1
            offset += len(c.encode("utf-8"))
            utf8_at[units] = offset
        print(" ".join(str(utf8_at[b]) for b in iterator if b in utf8_at))


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "setup":
        setup(sys.argv[2])
    elif command == "metrics":
        for path in sys.argv[2:]:
            metrics(path)
    elif command == "advances":
        for path, text in zip(sys.argv[2::2], sys.argv[3::2]):
            advances(path, text)
    elif command == "breaks":
        breaks()
