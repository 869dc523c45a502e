// The painting functions: colours, fonts, text formats, rectangles.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "html/canvas/Glimmet.Bitmap.h"
#include "html/canvas/tests/RecordingCanvas.h"
#include "platform/widgets/Widgets.Palette.h"
#include "tree/paint/Ramulet.Painting.h"

namespace quenvail::tree {
namespace {

using html::MakeWebColor;
using html::TGlimmetDrawingCanvas;
using html::TGlimmetWebColor;
using html::canvastest::TRecordingCanvas;

// Checks the painting helpers at three depths. Colours, fonts and text formats are compared value
// by value from small case tables; rectangles are checked through the calls a recording canvas
// receives, and solid frames once more through the pixels of a real bitmap. The palette and the
// desktop font are state shared beyond a single test, so the tests that change them put them back
// before they end.
TEST(TreePainting, ColoursResolveThroughThePaletteInForce) {
    // Both expected colours are read straight from their own tables, so neither depends on the
    // palette in force. The case loop below needs the light palette to be the current one when the
    // test starts.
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
        // Alpha is compared by itself so that the check holds whether or not the colour's equality
        // looks at alpha.
        EXPECT_EQ(got.alpha, c.expected.alpha) << std::hex << c.color;
        EXPECT_FALSE(got.isCurrentColor);
    }
    // The colour is resolved while the dark palette is in force and compared only after the light
    // one is back. That works because the result holds plain channel values, and it leaves the
    // light palette for later tests even when the comparison fails.
    widgets::SetDarkPalette(true);
    const TGlimmetWebColor dark = GlimmetColorOf(widgets::clWindowText, 255);
    widgets::SetDarkPalette(false);
    EXPECT_EQ(dark, MakeWebColor(widgets::Red(darkWindowText), widgets::Green(darkWindowText),
                                 widgets::Blue(darkWindowText)));
}

TEST(TreePainting, CanvasFontTakesTheDesktopFontForDefault) {
    // The desktop font is shared state. The loop uses EXPECT, which carries on after a failure, so
    // the restore below it is still reached.
    const TDesktopUiFont saved = DesktopUiFont();
    SetDesktopUiFont({"Desktop Sans", 14.5f});
    struct TCase {
        std::string family;
        float size;
        std::string expectedFamily;
        float expectedSize;
    };
    // The default names match in any letter case but only as a whole: "Defaults" stays a family of
    // its own. An empty name also gives the desktop family. Size and family are settled
    // separately: size 0 takes the desktop's 14.5 even for "DejaVu Serif", and -11 becomes 11.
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
        // Italic is set beforehand and is missing from the assigned style, so the style check
        // fails if the assignment merges styles instead of replacing them.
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
    // 12.6 becomes 13, where cutting off the fraction would give 12.
    EXPECT_EQ(font.Size, 13);
    EXPECT_EQ(font.Style, html::kFontItalic);
    EXPECT_EQ(font.Color, MakeWebColor(1, 2, 3, 255));
    // The canvas colour had alpha 4; the way back drops it and yields full opacity.
    EXPECT_EQ(font.Color.alpha, 255);
}

TEST(TreePainting, TextFormatsCentreVerticallyWithEllipsis) {
    struct TCase {
        TAlignment alignment;
        TBiDiMode biDi;
        bool multiline;
        uint8_t horz, rtl, wrap;
    };
    // The horizontal alignment is passed on unmirrored: left stays left in the right-to-left modes
    // too. All three right-to-left modes set the reading direction flag, and wrapping follows the
    // multiline argument alone.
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
        // These three hold for all the cases, wrapped or not.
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
    // The rectangle is given by its edges but recorded as position and size: 12 - 2 = 10 wide and
    // 8 - 3 = 5 high.
    EXPECT_EQ(engine.Named("FillRect")[0].args, (std::vector<float>{2, 3, 10, 5}));

    // An unusual width and style, so that the comparison with the saved pen at the end shows
    // whether the frame calls put the pen back.
    canvas.Pen.Width = 4;
    canvas.Pen.Style = html::TGlimmetPenStyle::psDash;
    const html::TGlimmetPen pen = canvas.Pen;
    FrameRectangle(canvas, {2, 3, 12, 8}, MakeWebColor(1, 1, 1), false);
    EXPECT_EQ(engine.Count("DrawRectangle"), 0u) << "a solid frame is filled strips, never a stroke";
    const auto strips = engine.Named("FillRect");
    // The recorder keeps earlier calls: entry 0 is the fill from above, entries 1 to 4 are the
    // frame.
    ASSERT_EQ(strips.size(), 5u);
    // Top and bottom strips take the full width of 10, the bottom one at 8 - 1 = 7. The side
    // strips start at 4 and are 5 - 2 = 3 high, so no corner pixel is painted twice, which would
    // show with a translucent colour.
    EXPECT_EQ(strips[1].args, (std::vector<float>{2, 3, 10, 1}));
    EXPECT_EQ(strips[2].args, (std::vector<float>{2, 7, 10, 1}));
    EXPECT_EQ(strips[3].args, (std::vector<float>{2, 4, 1, 3}));
    EXPECT_EQ(strips[4].args, (std::vector<float>{11, 4, 1, 3}));
    // Dotted: four dotted lines; an empty rectangle shrinks to nothing, not below.
    FrameRectangle(canvas, {5, 5, 5, 5}, MakeWebColor(1, 1, 1), true);
    const auto lines = engine.Named("DrawLine");
    ASSERT_EQ(lines.size(), 4u);
    // Lines run through pixel centres, so the near edge 5 gives 5.5. The far edge less half a
    // pixel would be 4.5, behind the start; the line is expected to end at 5.5 with no length
    // instead of running backwards.
    EXPECT_EQ(lines[0].args, (std::vector<float>{2, 5.5f, 5.5f, 5.5f, 5.5f, 1}));
    EXPECT_EQ(canvas.Pen.Width, pen.Width);
    EXPECT_EQ(canvas.Pen.Style, pen.Style);
    // The solid strips were painted in between, so the clear style seen here shows that the brush
    // is left as it was found.
    EXPECT_EQ(canvas.Brush.Style, html::TGlimmetBrushStyle::bsClear);

    TGlimmetDrawingCanvas unbound;
    FillRectWithBrush(unbound, {0, 0, 5, 5});  // no target: nothing, no crash
}

// On a real bitmap a solid frame covers whole device pixels at every scale: each pixel is
// either fully the frame's colour or untouched, on the strips the rectangle's sides snap to.
TEST(TreePainting, SolidFrameIsCrispAtEveryScale) {
    const TGlimmetWebColor green = MakeWebColor(0, 255, 0), red = MakeWebColor(255, 0, 0);
    const TTreeRect frame{3, 4, 15, 12};
    struct TCase {
        float scale;
        int32_t size;  // device pixels of the 20 x 20 bitmap
    };
    // Each size is 20 times the scale, so the logical bitmap stays 20 x 20 and the frame fits in
    // all three cases.
    for (const TCase c : {TCase{1, 20}, TCase{1.5f, 30}, TCase{2, 40}}) {
        SCOPED_TRACE(c.scale);
        html::TGlimmetBitmap bitmap;
        bitmap.Scale = c.scale;
        bitmap.SetSize(c.size, c.size);
        TGlimmetDrawingCanvas* canvas = bitmap.BeginDrawClear(green);
        ASSERT_NE(canvas, nullptr);
        FrameRectangle(*canvas, frame, red, false);
        bitmap.EndDraw();
        // Logical edges land on device pixel boundaries, halves rounded to even.
        const auto edge = [&](int32_t v) { return static_cast<int32_t>(std::nearbyint(v * c.scale)); };
        // Half-open like the rectangles themselves: the right and bottom edges are the first
        // pixels outside.
        const auto within = [](int32_t p, int32_t from, int32_t to) { return p >= from && p < to; };
        int32_t framePixels = 0;
        for (int32_t y = 0; y < c.size; ++y) {
            for (int32_t x = 0; x < c.size; ++x) {
                // At scale 1.5 the left side runs from 3 to 4, so 4.5 rounds to 4 and 6 stays:
                // device columns 4 and 5. The right side runs from 14 to 15, so 21 stays and 22.5
                // rounds to 22: column 21 alone. Sides may thus differ in thickness by a pixel,
                // yet none is blended.
                const bool outer = within(x, edge(frame.Left), edge(frame.Right)) &&
                                   within(y, edge(frame.Top), edge(frame.Bottom));
                const bool inner = within(x, edge(frame.Left + 1), edge(frame.Right - 1)) &&
                                   within(y, edge(frame.Top + 1), edge(frame.Bottom - 1));
                const uint8_t* p = bitmap.Bits() + y * bitmap.Stride() + x * 4;
                // A pixel lies in memory as blue, green, red, alpha, hence the swapped indexes.
                // Rows are found by the stride, which need not equal the width times four.
                const TGlimmetWebColor got{p[2], p[1], p[0], p[3]};
                const bool onFrame = outer && !inner;
                framePixels += onFrame ? 1 : 0;
                EXPECT_EQ(got, onFrame ? red : green) << "device pixel " << x << ", " << y;
            }
        }
        // Guards the test itself: if the edges collapsed and no pixel counted as frame, an
        // all-green bitmap would pass the loop.
        EXPECT_GT(framePixels, 0);
    }
}

}  // namespace
}  // namespace quenvail::tree
