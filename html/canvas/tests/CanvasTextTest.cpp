// The canvas's text services over the recording canvas: the per-font width cache, the
// shared fonts and the text-drawing defaults.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "html/canvas/tests/RecordingCanvas.h"

namespace quenvail::html {
namespace {

using canvastest::TRecordingCanvas;

// The third call passes its text from a different buffer, so a hit has to depend on the characters
// and the font, not on the address of the string. measureCount stays at 1 through all three calls.
TEST(CanvasTextWidth, HitsAreServedFromTheCacheWithoutMeasuring) {
    TRecordingCanvas canvas;
    EXPECT_FLOAT_EQ(canvas.TextWidth("abcd", 1), 6.0f);
    EXPECT_FLOAT_EQ(canvas.TextWidth("abcd", 1), 6.0f);
    EXPECT_FLOAT_EQ(canvas.TextWidth(std::string("abcd"), 1), 6.0f);
    EXPECT_EQ(canvas.measureCount, 1);
    // The same text in another font is measured for that font.
    EXPECT_FLOAT_EQ(canvas.TextWidth("abcd", 2), 6.0f);
    EXPECT_EQ(canvas.measureCount, 2);
}

TEST(CanvasTextWidth, AFontsCacheHolds4096TextsAndEmptiesBeforeThe4097th) {
    TRecordingCanvas canvas;
    // One width for font 2 goes in before font 1 is filled, so the end of the test can show that
    // emptying font 1's cache leaves it alone. It also makes the count after the loop 1 + 4096 =
    // 4097.
    canvas.TextWidth("other font", 2);
    for (int i = 0; i < 4096; ++i) canvas.TextWidth("t" + std::to_string(i), 1);
    ASSERT_EQ(canvas.measureCount, 4097);
    // The 4096th distinct text (and the first) are still cached.
    canvas.TextWidth("t4095", 1);
    canvas.TextWidth("t0", 1);
    EXPECT_EQ(canvas.measureCount, 4097);

    // The 4097th empties the font's cache, then is stored itself.
    canvas.TextWidth("t4096", 1);
    EXPECT_EQ(canvas.measureCount, 4098);
    canvas.TextWidth("t4096", 1);
    EXPECT_EQ(canvas.measureCount, 4098);
    // "t0" was a hit before "t4096" came in. Measuring it again, 4098 to 4099, shows that it did
    // not survive the emptying.
    canvas.TextWidth("t0", 1);
    EXPECT_EQ(canvas.measureCount, 4099);
    // Another font's cache is its own.
    canvas.TextWidth("other font", 2);
    EXPECT_EQ(canvas.measureCount, 4099);
}

// Widths are keyed by font handle, so any that outlived FreeFont would be served to a later font
// with the same handle. The two first calls measure, font 7 measures again after it is freed, and
// font 8 still hits: 3 in all.
TEST(CanvasTextWidth, FreeFontDropsTheCacheAndDeletesTheFont) {
    TRecordingCanvas canvas;
    canvas.TextWidth("x", 7);
    canvas.TextWidth("x", 8);
    canvas.FreeFont(7);
    ASSERT_EQ(canvas.Count("DeleteFont"), 1u);
    EXPECT_EQ(canvas.Named("DeleteFont")[0].handle, 7u);
    canvas.TextWidth("x", 7);
    canvas.TextWidth("x", 8);
    EXPECT_EQ(canvas.measureCount, 3);
}

// Sets only the family and the size and leaves the other fields at their defaults, so the keys in
// these tests differ in those two alone.
TGlimmetFontDescription TextFontDescription(const std::string& family, float size) {
    TGlimmetFontDescription d;
    d.family = family;
    d.size = size;
    return d;
}

// Each call builds a new description, so sharing rests on equal contents. A repeated request
// creates no font, yet must still fill the metrics its caller passed in.
TEST(CanvasSharedFont, OneFontPerKeyWithItsMetrics) {
    TRecordingCanvas canvas;
    TGlimmetFontMetrics first, again, other;
    const TGlimmetFont a = canvas.GetSharedFont(TextFontDescription("Serif", 16), first);
    const TGlimmetFont b = canvas.GetSharedFont(TextFontDescription("Serif", 16), again);
    const TGlimmetFont c = canvas.GetSharedFont(TextFontDescription("Serif", 20), other);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(canvas.Count("CreateFont"), 2u);
    EXPECT_TRUE(again.filled);
    EXPECT_FLOAT_EQ(again.ascent, first.ascent);
    EXPECT_FLOAT_EQ(other.fontSize, 20);
}

TEST(CanvasSharedFont, AFontThatCannotBeMadeIsNotKeptAndIsTriedAgain) {
    TRecordingCanvas canvas;
    canvas.fontsFail = true;
    TGlimmetFontMetrics metrics;
    // Set beforehand so that the check below proves a failed request clears the flag.
    metrics.filled = true;
    EXPECT_EQ(canvas.GetSharedFont(TextFontDescription("Serif", 16), metrics), 0u);
    EXPECT_FALSE(metrics.filled);
    EXPECT_EQ(canvas.GetSharedFont(TextFontDescription("Serif", 16), metrics), 0u);
    EXPECT_EQ(canvas.Count("CreateFont"), 2u);
    canvas.fontsFail = false;
    EXPECT_NE(canvas.GetSharedFont(TextFontDescription("Serif", 16), metrics), 0u);
    EXPECT_EQ(canvas.Count("CreateFont"), 3u);
}

TEST(CanvasSharedFont, SharedFontsAreReleasedWhenTheCanvasGoes) {
    // Declared outside the inner scope because the canvas reports its deletions here while it is
    // being destroyed, when its own call record can no longer be read.
    std::vector<TGlimmetFont> deleted;
    TGlimmetFont a = 0, b = 0, own = 0;
    {
        TRecordingCanvas canvas;
        canvas.deletedFonts = &deleted;
        TGlimmetFontMetrics metrics;
        a = canvas.GetSharedFont(TextFontDescription("Serif", 16), metrics);
        b = canvas.GetSharedFont(TextFontDescription("Sans", 16), metrics);
        own = canvas.CreateFont(TextFontDescription("Mono", 12), metrics);  // the caller's to free
        EXPECT_TRUE(deleted.empty());
    }
    // Sorting makes the check independent of the release order. The expected list relies on a
    // being the smaller handle, as the font made first.
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (std::vector<TGlimmetFont>{a, b}));
    EXPECT_NE(own, a);
    EXPECT_NE(own, b);
}

TEST(CanvasTextDefaults, SimpleBaselineAndUnboundedTextGoThroughDrawText) {
    TRecordingCanvas canvas;
    TGlimmetFontMetrics metrics;
    metrics.ascent = 12;
    metrics.lineHeight = 18;
    canvas.DrawTextSimple("rtl", 3, BlackColor, true, 5, 6);
    // The baseline form turns y into the top of the text box by taking off the ascent, 40 - 12 =
    // 28, and uses the line height, 18, as the box height.
    canvas.DrawTextBaseline("base", 4, metrics, BlackColor, 10, 40);
    canvas.DrawTextUnbounded("free", 5, BlackColor, -1, -2);
    const auto draws = canvas.Named("DrawText");
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].text, "rtl");
    EXPECT_EQ(draws[0].handle, 3u);
    EXPECT_EQ(draws[0].args, (std::vector<float>{5, 6, 1000000, 1000000}));
    EXPECT_EQ(draws[1].text, "base");
    EXPECT_EQ(draws[1].args, (std::vector<float>{10, 28, 1000000, 18}));  // baseline at y
    EXPECT_EQ(draws[2].args, (std::vector<float>{-1, -2, 1000000, 1000000}));
}

TEST(CanvasTextDefaults, LineBreakingAndStrokedTextAreLeftToImplementations) {
    TRecordingCanvas canvas;
    // The ends and the font handle below start out non-empty and non-zero, so the checks show that
    // the defaults reset their outputs as well as returning false.
    TGlimmetTextEnds ends{1, 2, 3};
    EXPECT_FALSE(canvas.BreakTextLines("aaa bbb", 1, false, ends, 20));
    EXPECT_TRUE(ends.empty());
    canvas.StrokeText("x", 1, TGlimmetFontMetrics{}, BlackColor, 2, 0, 0);
    TGlimmetMemoryFont handle = 9;
    const uint8_t data[4] = {0, 1, 0, 0};
    EXPECT_FALSE(canvas.AddMemoryFont(data, handle));
    EXPECT_EQ(handle, 0u);
    // No recorded call at all means that the default StrokeText does not fall back to drawing
    // filled text.
    EXPECT_TRUE(canvas.calls.empty());
}

}  // namespace
}  // namespace quenvail::html
