# Font family oracle with python's fonttools.
#   make FOLDER   writes small fonts whose family names are CJK and supplementary-plane
#                 texts in several languages, one .ttf file each
#   names FILE... writes for each file the UTF-8 bytes, in hex, of the first family record
#                 (name id 1) of platform 3, encoding 1, decoded; "-" when there is none
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

FAMILIES = [
    "思源黑体 Test",            # Chinese
    "ヒラギノ角ゴ",              # Japanese
    "나눔고딕",                  # Korean
    "Шрифт Тест",              # Russian
    "خط تجريبي",               # Arabic
    "𝐁𝐨𝐥𝐝 Math",              # mathematical letters beyond the BMP
    "𠀀𠀁 Ext B",               # CJK extension B
    "Emoji 😀 Face",
    "Café Crème",              # Latin-1 reads as before
]


def make(folder):
    os.makedirs(folder, exist_ok=True)
    for index, family in enumerate(FAMILIES):
        builder = FontBuilder(1000, isTTF=True)
        builder.setupGlyphOrder([".notdef"])
        builder.setupCharacterMap({})
        builder.setupGlyf({".notdef": TTGlyphPen(None).glyph()})
        builder.setupHorizontalMetrics({".notdef": (500, 0)})
        builder.setupHorizontalHeader(ascent=800, descent=-200)
        builder.setupNameTable({"familyName": family, "styleName": "Regular"})
        builder.setupOS2()
        builder.setupPost()
        builder.save(os.path.join(folder, "family-%02d.ttf" % index))


def names(files):
    for path in files:
        font = TTFont(path, lazy=True)
        found = "-"
        for record in font["name"].names:
            if record.nameID == 1 and record.platformID == 3 and record.platEncID == 1:
                found = record.toUnicode().encode("utf-8", "surrogatepass").hex()
                break
        print(found)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        names(sys.argv[2:])
