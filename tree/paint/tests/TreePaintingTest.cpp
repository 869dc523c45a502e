// The painting functions: colours, fonts, text formats, rectangles.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/canvas/tests/RecordingCanvas.h"
#include "platform/widgets/Widgets.Palette.h"
#include "tree/paint/Ramulet.Painting.h"

namespace quenvail::tree {
namespace {

using html::MakeWebColor;
using html::TGlimmetDrawingCanvas;
using html::TGlimmetWebColor;
using html::canvastest::TRecordingCanvas;

TEST(TreePainting, ColoursResolveThroughThePaletteInForce) {
    const widgets::TColor windowText = widgets::LightSysColors()[8];
    const widgets::TColor darkWindowText = widgets::DarkSysColors()[8];
    struct TCase {
        widgets::TColor color;
        uint8_t alpha;
        TGlimmetWebColor expected;
    };
    const TCase cases[] = {
        {widgets::RGBToColor(1, 2, 3), 255, MakeWebColor(1, 2, 3, 255)},
        // Only the low 24 bits of a plain colour count.
        {static_cast<widgets::TColor>(0x0A332211), 77, MakeWebColor(0x11, 0x22, 0x33, 77)},
        {widgets::clWindowText, 200,
         MakeWebColor(widgets::Red(windowText), widgets::Green(windowText), widgets::Blue(windowText), 200)},
        {widgets::clDefault, 255, MakeWebColor(0, 0, 0, 255)},
        {widgets::clNone, 255, MakeWebColor(255, 255, 255, 255)},
    };
    for (const TCase& c : cases) {
        const TGlimmetWebColor got = GlimmetColorOf(c.color, c.alpha);
        EXPECT_EQ(got, c.expected) << std::hex << c.color;
        EXPECT_EQ(got.alpha, c.expected.alpha) << std::hex << c.color;
        EXPECT_FALSE(got.isCurrentColor);
    }
    widgets::SetDarkPalette(true);
    const TGlimmetWebColor dark = GlimmetColorOf(widgets::clWindowText, 255);
    widgets::SetDarkPalette(false);
    EXPECT_EQ(dark, MakeWebColor(widgets::Red(darkWindowText), widgets::Green(darkWindowText),
                                 widgets::Blue(darkWindowText)));
}

TEST(TreePainting, CanvasFontTakesTheDesktopFontForDefault) {
    const TDesktopUiFont saved = DesktopUiFont();
    SetDesktopUiFont({"Desktop Sans", 14.5f});
    struct TCase {
        std::string family;
        float size;
        std::string expectedFamily;
        float expectedSize;
    };
    const TCase cases[] = {
        {"Default", 12, "Desktop Sans", 12},
        {"DEFAULT", 12, "Desktop Sans", 12},
        {"default gui FONT", -11, "Desktop Sans", 11},
        {"", 0, "Desktop Sans", 14.5f},
        {"Defaults", 9, "Defaults", 9},
        {"DejaVu Serif", 0, "DejaVu Serif", 14.5f},
    };
    for (const TCase& c : cases) {
        TGlimmetDrawingCanvas canvas;
        canvas.Font.Style = html::kFontItalic;
        html::TGlimmetDrawingFont font;
        font.Family = c.family;
        font.Size = c.size;
        font.Style = html::kFontBold | html::kFontUnderline | html::kFontStrikeOut;
        font.Color = MakeWebColor(10, 20, 30, 40);
        AssignCanvasFont(canvas, font);
        EXPECT_EQ(canvas.Font.Family, c.expectedFamily) << '"' << c.family << '"';
        EXPECT_EQ(canvas.Font.Size, c.expectedSize) << '"' << c.family << '"';
        EXPECT_EQ(canvas.Font.Style, font.Style);
        EXPECT_EQ(canvas.Font.Color, font.Color);
    }
    SetDesktopUiFont(saved);

    // And back: whole pixels and an opaque colour.
    TGlimmetDrawingCanvas canvas;
    canvas.Font.Family = "Liberation Sans";
    canvas.Font.Size = 12.6f;
    canvas.Font.Style = html::kFontItalic;
    canvas.Font.Color = MakeWebColor(1, 2, 3, 4);
    html::TGlimmetDrawingFont font;
    AssignLclFont(font, canvas);
    EXPECT_EQ(font.Family, "Liberation Sans");
    EXPECT_EQ(font.Size, 13);
    EXPECT_EQ(font.Style, html::kFontItalic);
    EXPECT_EQ(font.Color, MakeWebColor(1, 2, 3, 255));
    EXPECT_EQ(font.Color.alpha, 255);
}

TEST(TreePainting, TextFormatsCentreVerticallyWithEllipsis) {
    struct TCase {
        TAlignment alignment;
        TBiDiMode biDi;
        bool multiline;
        uint8_t horz, rtl, wrap;
    };
    const TCase cases[] = {
        {TAlignment::taLeftJustify, TBiDiMode::bdLeftToRight, false, html::kHorzAlignLeft, 0, 0},
        {TAlignment::taRightJustify, TBiDiMode::bdLeftToRight, true, html::kHorzAlignRight, 0, 1},
        {TAlignment::taCenter, TBiDiMode::bdRightToLeft, false, html::kHorzAlignCenter, 1, 0},
        {TAlignment::taLeftJustify, TBiDiMode::bdRightToLeftNoAlign, false, html::kHorzAlignLeft, 1, 0},
        {TAlignment::taLeftJustify, TBiDiMode::bdRightToLeftReadingOnly, true, html::kHorzAlignLeft, 1, 1},
    };
    for (const TCase& c : cases) {
        const html::TGlimmetTextFormat f = TextFormatFor(c.alignment, c.biDi, c.multiline);
        EXPECT_EQ(f.HorzAlign, c.horz);
        EXPECT_EQ(f.RightToLeft, c.rtl);
        EXPECT_EQ(f.WordWrap, c.wrap);
        EXPECT_EQ(f.VertAlign, html::kVertAlignCenter);
        EXPECT_EQ(f.EndEllipsis, 1);
        EXPECT_EQ(f.Clip, 1);
    }
}

TEST(TreePainting, RectanglesFillAndFrameOnPixelCentres) {
    TRecordingCanvas engine;
    TGlimmetDrawingCanvas canvas;
    canvas.SetTarget(&engine);
    canvas.SetSolidBrush(MakeWebColor(9, 9, 9));
    canvas.Brush.Style = html::TGlimmetBrushStyle::bsClear;  // the fill takes the colour regardless
    FillRectWithBrush(canvas, {2, 3, 12, 8});
    ASSERT_EQ(engine.Named("FillRect").size(), 1u);
    EXPECT_EQ(engine.Named("FillRect")[0].args, (std::vector<float>{2, 3, 10, 5}));

    canvas.Pen.Width = 4;
    canvas.Pen.Style = html::TGlimmetPenStyle::psDash;
    const html::TGlimmetPen pen = canvas.Pen;
    FrameRectangle(canvas, {2, 3, 12, 8}, MakeWebColor(1, 1, 1), false);
    ASSERT_EQ(engine.Named("DrawRectangle").size(), 1u);
    EXPECT_EQ(engine.Named("DrawRectangle")[0].args, (std::vector<float>{2.5f, 3.5f, 9, 4, 1}));
    EXPECT_EQ(engine.Count("FillRect"), 1u) << "a frame fills nothing";
    // Dotted: four dotted lines; an empty rectangle shrinks to nothing, not below.
    FrameRectangle(canvas, {5, 5, 5, 5}, MakeWebColor(1, 1, 1), true);
    const auto lines = engine.Named("DrawLine");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].args, (std::vector<float>{2, 5.5f, 5.5f, 5.5f, 5.5f, 1}));
    EXPECT_EQ(canvas.Pen.Width, pen.Width);
    EXPECT_EQ(canvas.Pen.Style, pen.Style);
    EXPECT_EQ(canvas.Brush.Style, html::TGlimmetBrushStyle::bsClear);

    TGlimmetDrawingCanvas unbound;
    FillRectWithBrush(unbound, {0, 0, 5, 5});  // no target: nothing, no crash
}

}  // namespace
}  // namespace quenvail::tree
