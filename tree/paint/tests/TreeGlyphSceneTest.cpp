// The renderer's glyphs against SVG drawings of the same shapes.

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>

#include "platform/widgets/Widgets.Palette.h"
#include "tree/paint/Ramulet.Rendering.h"
#include "tree/paint/tests/GlyphScenes.h"

namespace quenvail::tree {
namespace {

using html::TGlimmetCairoCanvas;
using painttest::GreyFill;
using painttest::GreyStroke;
using painttest::TBoundCanvas;
using painttest::TSvgScenes;

// Fills the hot triangles and the badge arrows. The same blue is written out again as a stroke in
// ButtonsSvg and MarksSvg, so a change of accent has to be made in all three places.
const char* const kAccentFill = "fill=\"rgb(0,120,215)\"";

// Grey levels of the check glyphs by variant: normal, hot, pressed, disabled.
struct TCheckLook {
    // Each array is indexed by the variant that CheckSvg works out. The mark level is read only
    // for glyphs that carry a dot, tick or bar.
    std::array<int, 4> fill, frame, mark;
};
constexpr TCheckLook kLight{{255, 255, 240, 224}, {192, 160, 150, 192}, {44, 0, 44, 160}};
// On a dark background the fills are still light greys, 190 to 230, and the marks are still darker
// than the fill they sit on.
constexpr TCheckLook kDark{{220, 230, 200, 190}, {160, 180, 170, 150}, {44, 0, 44, 120}};

// One check glyph of index in a 32 x 32 cell at (x, y).
std::string CheckSvg(int index, int x, int y, const TCheckLook& look) {
    // An empty string adds nothing to the sheet, which is how indexes 0 and 25 come to expect a
    // blank cell.
    if (index < 1 || index > 24) return {};
    // Each group holds four consecutive indexes starting at 1, so the remainder gives the variant:
    // index 13 gives 12 % 4 = 0, normal, and index 16 gives 15 % 4 = 3, disabled.
    const int v = (index - 1) % 4;
    // Disabled glyphs are about half opaque. The opacity goes on each fill and stroke separately,
    // not on the group, so the inner half of the frame's stroke blends with the fill beneath it.
    const int alpha = v == 3 ? 128 : 255;
    std::ostringstream s;
    s << "<g transform=\"translate(" << x << "," << y << ")\">";
    // Boxes start at index 9. Strokes straddle their outline, so the box with its 2-wide frame
    // covers 3 to 29 of the 32-unit cell, and the circle, 16 plus or minus 14, covers 2 to 30.
    if (index > 8)
        s << "<rect x=\"4\" y=\"4\" width=\"24\" height=\"24\" rx=\"6.4\" " << GreyFill(look.fill[v], alpha) << " "
          << GreyStroke(look.frame[v], 2, alpha) << "/>";
    else
        s << "<circle cx=\"16\" cy=\"16\" r=\"13\" " << GreyFill(look.fill[v], alpha) << " "
          << GreyStroke(look.frame[v], 2, alpha) << "/>";
    // SVG paints in document order, so the marks have to follow the frame and fill. At most one of
    // the three ranges below matches an index.
    if (index >= 5 && index <= 8) s << "<circle cx=\"16\" cy=\"16\" r=\"8\" " << GreyFill(look.mark[v], alpha) << "/>";
    if (index >= 13 && index <= 16)
        s << "<polyline points=\"9.6,15.68 14.4,20.48 22.08,11.84\" fill=\"none\" stroke-linecap=\"round\" "
             "stroke-linejoin=\"round\" "
          << GreyStroke(look.mark[v], 32.0 / 9, alpha) << "/>";
    // Indexes 21 to 24 match none of the mark ranges and stay plain boxes, like 9 to 12.
    if (index >= 17 && index <= 20)
        s << "<line x1=\"8.96\" y1=\"16\" x2=\"23.04\" y2=\"16\" " << GreyStroke(look.mark[v], 3.2, alpha) << "/>";
    s << "</g>\n";
    return s.str();
}

// Indexes 0 to 25, nine to a row of 32 x 32 cells: 0 and 25 leave their cells empty.
void ExpectCheckSheet(const char* name, bool dark, const TCheckLook& look) {
    TSvgScenes scenes;
    scenes.Expect(
        {name, 288, 96, 8, 40},
        [&](double) {
            std::string body;
            // The cell arithmetic has to match the drawing loop below. Index 25 lands in column 25
            // % 9 = 7 of row 25 / 9 = 2, the third row, hence a sheet of 9 * 32 = 288 by 3 * 32 =
            // 96.
            for (int i = 0; i <= 25; ++i) body += CheckSvg(i, (i % 9) * 32, (i / 9) * 32, look);
            return body;
        },
        [dark](TGlimmetCairoCanvas& canvas) {
            TBoundCanvas bound(canvas);
            TTreeRenderer renderer;
            // The variant is set by hand, so the sheet does not depend on the palette in force.
            renderer.DarkBackground = dark;
            for (int32_t i = 0; i <= 25; ++i) {
                const int32_t x = (i % 9) * 32, y = (i / 9) * 32;
                renderer.DrawCheckGlyph(bound.drawing, {x, y, x + 32, y + 32}, i);
            }
        });
}

TEST(TreeGlyphScene, CheckGlyphsLight) { ExpectCheckSheet("tree-checks-light", false, kLight); }
TEST(TreeGlyphScene, CheckGlyphsDark) { ExpectCheckSheet("tree-checks-dark", true, kDark); }

// Buttons in 32 x 32 cells: rectangle collapsed, expanded, hot collapsed, hot expanded,
// then the same four as triangles.
std::string ButtonsSvg(bool dark) {
    std::ostringstream s;
    // Strokes, insets and sign widths are all one thirteenth of the cell, about 2.46 units here.
    const double unit = 32.0 / 13;
    for (int hot = 0; hot < 2; ++hot) {
        for (int expanded = 0; expanded < 2; ++expanded) {
            // The hot bit counts double: hot and collapsed is cell 2 at x = 64, hot and expanded
            // is cell 3 at x = 96. DrawButtons places its rectangles by the same formula.
            const int x = (hot * 2 + expanded) * 32;
            const int fill = dark ? (hot ? 60 : 45) : (hot ? 255 : 240);
            const int sign = dark ? (hot ? 255 : 200) : 0;
            const std::string frame = hot ? "stroke=\"rgb(0,120,215)\" stroke-width=\"" + std::to_string(unit) + "\""
                                          : GreyStroke(dark ? 100 : 173, unit);
            // The outline is inset by one unit on every side, leaving a square of about 27.08. The
            // horizontal stroke spans the middle third of the cell, 10.67 to 21.33, and is the
            // whole minus sign.
            s << "<g transform=\"translate(" << x << ",0)\"><rect x=\"" << unit << "\" y=\"" << unit << "\" width=\""
              << 32 - 2 * unit << "\" height=\"" << 32 - 2 * unit << "\" rx=\"" << 32 / 6.5 << "\" "
              << GreyFill(fill) << " " << frame << "/>"
              << "<line x1=\"" << 32.0 / 3 << "\" y1=\"16\" x2=\"" << 64.0 / 3 << "\" y2=\"16\" "
              << GreyStroke(sign, unit) << "/>";
            // The vertical stroke turns the minus into a plus, so only collapsed buttons get it.
            if (!expanded)
                s << "<line x1=\"16\" y1=\"" << 32.0 / 3 << "\" x2=\"16\" y2=\"" << 64.0 / 3 << "\" "
                  << GreyStroke(sign, unit) << "/>";
            s << "</g>\n";
            // Triangles repeat the four states 128 units further right, after the four rectangle
            // cells.
            const int tx = x + 128;
            const std::string triangleFill = hot ? std::string(kAccentFill) : GreyFill(dark ? 200 : 64);
            s << "<g transform=\"translate(" << tx << ",0)\"><polygon points=\""
              << (expanded ? "4,4 28,4 16,28" : "4,4 4,28 28,16") << "\" " << triangleFill << "/></g>\n";
        }
    }
    return s.str();
}

void DrawButtons(TGlimmetCairoCanvas& canvas, bool dark) {
    TBoundCanvas bound(canvas);
    TTreeRenderer renderer;
    renderer.DarkBackground = dark;
    // One renderer draws both styles, since ButtonStyle is read when a button is drawn. The base
    // offset of 128 matches the shift that ButtonsSvg gives its triangles.
    for (const TRTButtonStyle style : {TRTButtonStyle::bsRectangle, TRTButtonStyle::bsTriangle}) {
        renderer.ButtonStyle = style;
        const int32_t base = style == TRTButtonStyle::bsTriangle ? 128 : 0;
        for (int hot = 0; hot < 2; ++hot)
            for (int expanded = 0; expanded < 2; ++expanded) {
                const int32_t x = base + (hot * 2 + expanded) * 32;
                renderer.DrawButton(bound.drawing, {x, 0, x + 32, 32}, expanded != 0, hot != 0);
            }
    }
}

TEST(TreeGlyphScene, ButtonsLightAndDark) {
    TSvgScenes scenes;
    scenes.Expect({"tree-buttons-light", 256, 32, 8, 24}, [](double) { return ButtonsSvg(false); },
                  [](TGlimmetCairoCanvas& canvas) { DrawButtons(canvas, false); });
    scenes.Expect({"tree-buttons-dark", 256, 32, 8, 24}, [](double) { return ButtonsSvg(true); },
                  [](TGlimmetCairoCanvas& canvas) { DrawButtons(canvas, true); });
}

// A 13 x 9 rectangle gets a 9 x 9 button two pixels in from the left; its frame stays one
// device pixel wide at scale 1 and thins to the glyph's unit at scale 2.
TEST(TreeGlyphScene, ButtonCentredInWideRectangle) {
    TSvgScenes scenes;
    scenes.Expect(
        {"tree-button-13x9", 13, 9, 8, 4, {1, 2}},
        [](double scale) {
            // At scale 1 the width is max(0.69, 1) = 1, and at scale 2 it is max(0.69, 0.5) =
            // 0.69. Only the stroke width has this floor; the inset and the square's size keep
            // using the unit.
            const double unit = 9.0 / 13, width = std::max(unit, 1 / scale);
            std::ostringstream s;
            // The square's left edge is (13 - 9) / 2 = 2, so the sign is centred on 2 + 4.5 = 6.5
            // and its middle third runs from 2 + 3 = 5 to 8.
            s << "<rect x=\"" << 2 + unit << "\" y=\"" << unit << "\" width=\"" << 9 - 2 * unit << "\" height=\""
              << 9 - 2 * unit << "\" rx=\"" << 9 / 6.5 << "\" " << GreyFill(240) << " " << GreyStroke(173, width)
              << "/><line x1=\"5\" y1=\"4.5\" x2=\"8\" y2=\"4.5\" " << GreyStroke(0, width)
              << "/><line x1=\"6.5\" y1=\"3\" x2=\"6.5\" y2=\"6\" " << GreyStroke(0, width) << "/>\n";
            return s.str();
        },
        [](TGlimmetCairoCanvas& canvas) {
            TBoundCanvas bound(canvas);
            TTreeRenderer().DrawButton(bound.drawing, {0, 0, 13, 9}, false, false);
        });
}

// Drop marks above and below, sort glyphs up and down, and the drop badge pointing left and
// right, each in a 32-pixel cell.
std::string MarksSvg(bool dark) {
    std::ostringstream s;
    // Both drop marks share the first cell: a bar 2 units thick whose ends deepen to 6, once from
    // the top edge of the upper half and once mirrored from the bottom edge of the lower half.
    s << "<polygon points=\"0,0 32,0 32,6 26,2 6,2 0,6\" fill=\"rgb(255,0,0)\"/>\n"
      << "<polygon points=\"0,32 32,32 32,26 26,30 6,30 0,26\" fill=\"rgb(255,0,0)\"/>\n";
    const int sortGrey = dark ? 180 : 128;
    // Half the height and half the base of the sort triangle. Around the centre (48, 16) the apex
    // lies at y = 6.86, the base at y = 25.14, and the base runs from x = 33.45 to 62.55.
    const double h = 32 / 3.5, hw = 32 / 2.2;
    s << "<polygon points=\"" << 48 << "," << 16 - h << " " << 48 - hw << "," << 16 + h << " " << 48 + hw << ","
      << 16 + h << "\" " << GreyFill(sortGrey) << "/>\n";
    // Descending is the same triangle upside down, centred in the next cell at x = 80.
    s << "<polygon points=\"" << 80 << "," << 16 + h << " " << 80 - hw << "," << 16 - h << " " << 80 + hw << ","
      << 16 - h << "\" " << GreyFill(sortGrey) << "/>\n";
    // The arrow's measure comes from the 24-unit badge, not from the 32-unit cell: about 6.86,
    // used whole for half the arrow's height and halved for its reach either side of the centre.
    const double m = 24 / 3.5;
    for (int right = 0; right < 2; ++right) {
        // The sign of dir mirrors the arrow. Pointing left, cx is 112, with the tip at 108.57 and
        // the base at 115.43; pointing right, cx is 144 and the tip moves to 147.43.
        const double left = 100 + 32 * right, cx = left + 12, dir = right ? -1 : 1;
        s << "<rect x=\"" << left + 2 << "\" y=\"6\" width=\"20\" height=\"20\" rx=\"4\" "
          << GreyFill(dark ? 45 : 240, 220) << " stroke=\"rgb(0,120,215)\" stroke-width=\"2\"/>"
          << "<polygon points=\"" << cx - dir * m / 2 << ",16 " << cx + dir * m / 2 << "," << 16 - m << " "
          << cx + dir * m / 2 << "," << 16 + m << "\" " << kAccentFill << "/>\n";
    }
    return s.str();
}

void DrawMarks(TGlimmetCairoCanvas& canvas, bool dark) {
    TBoundCanvas bound(canvas);
    TTreeRenderer renderer;
    renderer.DarkBackground = dark;
    // The caller supplies the drop mark's colour, so the marks are expected in the same red on
    // both the light and the dark sheet.
    const html::TGlimmetWebColor red = html::MakeWebColor(255, 0, 0);
    renderer.DrawDropMark(bound.drawing, {0, 0, 32, 16}, true, red);
    renderer.DrawDropMark(bound.drawing, {0, 16, 32, 32}, false, red);
    renderer.DrawSortGlyph(bound.drawing, {32, 0, 64, 32}, false);
    renderer.DrawSortGlyph(bound.drawing, {64, 0, 96, 32}, true);
    // A 24-pixel badge sits 4 pixels inside its 32-pixel cell, which gives the left edges 100 and
    // 132 used in MarksSvg.
    renderer.DrawDropArrowBadge(bound.drawing, {100, 4, 124, 28}, true);
    renderer.DrawDropArrowBadge(bound.drawing, {132, 4, 156, 28}, false);
}

TEST(TreeGlyphScene, DropMarksSortGlyphsAndBadges) {
    TSvgScenes scenes;
    scenes.Expect({"tree-marks-light", 160, 32, 8, 24}, [](double) { return MarksSvg(false); },
                  [](TGlimmetCairoCanvas& canvas) { DrawMarks(canvas, false); });
    scenes.Expect({"tree-marks-dark", 160, 32, 8, 24}, [](double) { return MarksSvg(true); },
                  [](TGlimmetCairoCanvas& canvas) { DrawMarks(canvas, true); });
}

// A glyph clips to its rectangle and gives back pen, brush and clip: a fill after it covers
// the whole scene; a rectangle below one pixel draws nothing.
TEST(TreeGlyphScene, GlyphsRestoreCanvasAndSkipTinyRectangles) {
    TSvgScenes scenes;
    scenes.Expect(
        {"tree-glyph-state", 32, 32, 2, 0},
        [](double) {
            return std::string("<rect width=\"16\" height=\"32\" fill=\"white\"/>"
                               "<rect x=\"16\" width=\"16\" height=\"32\" fill=\"rgb(0,0,255)\"/>\n");
        },
        [](TGlimmetCairoCanvas& canvas) {
            TBoundCanvas bound(canvas);
            html::TGlimmetDrawingCanvas& dc = bound.drawing;
            // A blue brush and a pen of width 3 are set before any glyph is drawn, and the copies
            // below are what the canvas is compared with afterwards.
            dc.SetSolidBrush(html::MakeWebColor(0, 0, 255));
            dc.Pen.Width = 3;
            const html::TGlimmetPen pen = dc.Pen;
            const html::TGlimmetBrush brush = dc.Brush;
            TTreeRenderer renderer;
            // Three rectangles without area come first: no width, no height, and no width away
            // from the origin. The two 8 x 8 glyphs after them do draw, and both lie within the
            // left half that is painted white later.
            renderer.DrawCheckGlyph(dc, {0, 0, 0, 32}, 13);
            renderer.DrawButton(dc, {0, 0, 32, 0}, true, false);
            renderer.DrawSortGlyph(dc, {5, 5, 5, 20}, false);
            renderer.DrawCheckGlyph(dc, {0, 0, 8, 8}, 13);
            renderer.DrawDropArrowBadge(dc, {0, 8, 8, 16}, true);
            EXPECT_EQ(dc.Pen.Width, pen.Width);
            EXPECT_EQ(dc.Pen.Style, pen.Style);
            EXPECT_EQ(dc.Brush.Color, brush.Color);
            EXPECT_EQ(dc.Brush.Style, brush.Style);
            // White over what the two glyphs drew, then the kept brush outside their clips.
            canvas.FillRect(html::MakeWebColor(255, 255, 255), 0, 0, 16, 32);
            // This fill names no colour, so the right half turns blue only if the brush set at the
            // start is back and no glyph's clip is still in force.
            dc.FillRect(16, 0, 16, 32);
        });
}

TEST(TreeRenderer, DarkBackgroundFollowsThePalette) {
    widgets::SetDarkPalette(true);
    // The dark answer is kept in a local so that the palette is light again before anything is
    // checked. The last expectation then reads the light state afresh.
    const bool dark = TTreeRenderer::IsDarkBackground();
    widgets::SetDarkPalette(false);
    EXPECT_TRUE(dark);
    EXPECT_FALSE(TTreeRenderer::IsDarkBackground());
}

}  // namespace
}  // namespace quenvail::tree
