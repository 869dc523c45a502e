// Fonts and text of the cairo canvas under a private font set: metrics and widths against
// python3-fonttools' reading of the same font files, line breaks against python3-icu,
// memory fonts, small caps and where text lands on the pixels.

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/canvas/tests/TextTestFonts.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "html/canvas/tests/SceneHarness.h"

namespace quenvail::html {
namespace {

using scenetest::kBlack;

using texttest::ParseNumberLines;
using texttest::ReadFileMetrics;
using texttest::RunTextFonts;
using texttest::TTextFonts;

// Creates fonts on a canvas and compares what it measures, breaks and paints with figures from
// outside it: numbers the texttest helpers read from the font files, ICU's break positions, or
// alpha read back from cairo image surfaces. The fixtures build on one another: the base one
// fetches the font set and skips the test without it, one adds a memory font's bytes and a private
// runtime folder, and one adds painting. Each test gets a fresh fixture and so a fresh canvas;
// tests about sharing or isolation between canvases create further ones of their own.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
constexpr const char* kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr const char* kLiberationMono = "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";
constexpr const char* kNotoSans = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";


// Base of the fixtures here. Fonts made through Font() belong to canvas_, so a handle is of use
// only with that canvas; tests with a second canvas call its CreateFont themselves.
class CairoText : public ::testing::Test {
protected:
    // GoogleTest does not run the test body after a skip in SetUp, so the bodies may use fonts_
    // without checking it for null.
    void SetUp() override {
        fonts_ = TTextFonts::Get(whyNot_);
        if (fonts_ == nullptr) GTEST_SKIP() << whyNot_;
    }

    // Fills a description and creates the font on canvas_. CreateFont insists on a place for the
    // metrics, so a local one takes them when the caller passes none. The defaults are weight 400,
    // style 0 (upright) and variant 0; the tests below use style 2 for oblique and variant 1 for
    // small caps.
    TGlimmetFont Font(const std::string& family, float size, TGlimmetFontMetrics* metrics = nullptr,
                      int32_t weight = 400, uint8_t style = 0, uint8_t variant = 0) {
        TGlimmetFontDescription description;
        description.family = family;
        description.size = size;
        description.weight = weight;
        description.style = style;
        description.variant = variant;
        TGlimmetFontMetrics ignored;
        return canvas_.CreateFont(description, metrics != nullptr ? *metrics : ignored);
    }

    std::string BoxFile() const { return fonts_->BoxFontFile(); }

    // Null only when SetUp skipped the test; whyNot_ then holds the reason.
    TTextFonts* fonts_ = nullptr;
    std::string whyNot_;
    TGlimmetCairoCanvas canvas_;
};

// ---- Metrics and widths against the font files.

TEST_F(CairoText, MetricsAreTheFaceMetricsOfTheFontFile) {
    struct Case {
        std::string family;
        std::string file;  // empty: the box font
        float size;
    };
    // Each path must be the file that the font set resolves the family to, since the expected
    // numbers are read from it. The quoted name and the lists check that the canvas parses a
    // family list, and the missing families that the metrics follow the face that stands in.
    const std::vector<Case> cases = {
        {"DejaVu Sans", kDejaVuSans, 16},
        {"'DejaVu Sans Mono'", kDejaVuMono, 11},
        {"Liberation Sans", kLiberationSans, 13.5f},
        {"Noto Sans", kNotoSans, 20},
        {"Canvas Box Test", "", 17},
        // Generic families, old names and fallbacks get the metrics of the face drawn.
        {"NoSuchFamily, monospace", kDejaVuMono, 12},
        {"serif", kDejaVuSerif, 15},
        {"Courier New", kLiberationMono, 14},
        {"NoSuchFamily", kDejaVuSans, 10},
    };
    std::vector<std::string> files;
    // One entry per case, repeats included, because the results are matched to the cases by index.
    for (const Case& c : cases) files.push_back(c.file.empty() ? BoxFile() : c.file);
    std::string error;
    const auto fileMetrics = ReadFileMetrics(files, error);
    ASSERT_EQ(fileMetrics.size(), cases.size()) << error;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const texttest::TFileMetrics& expected = fileMetrics[i];
        SCOPED_TRACE(c.family);
        // Turns font units into pixels: at size 16 with 2048 units per em k is 1/128, so an ascent
        // of 1901 units becomes 14.85 pixels.
        const double k = c.size / expected.upem;
        TGlimmetFontMetrics m;
        ASSERT_NE(Font(c.family, c.size, &m), 0u);
        EXPECT_NEAR(m.ascent, expected.ascent * k, 0.01);
        EXPECT_NEAR(m.descent, expected.descent * k, 0.01);
        EXPECT_NEAR(m.lineHeight, (expected.ascent + expected.descent + expected.lineGap) * k, 0.01);
        // A font file may give no x-height. The exact comparison is then left out, but the canvas
        // still has to come up with a positive value.
        if (expected.xHeight > 0) {
            EXPECT_NEAR(m.xHeight, expected.xHeight * k, 0.01);
        }
        EXPECT_GT(m.xHeight, 0);
        EXPECT_FLOAT_EQ(m.fontSize, c.size);
        // These three do not come from the font file. The ch width is a fixed share of the size,
        // 9.6 at 16 pixels, and the shifts are shares of the ascent, so an ascent of 14.85 gives
        // 3.71 down and 5.20 up.
        EXPECT_FLOAT_EQ(m.chWidth, 0.6f * c.size);
        EXPECT_FLOAT_EQ(m.subShift, 0.25f * m.ascent);
        EXPECT_FLOAT_EQ(m.superShift, 0.35f * m.ascent);
        EXPECT_TRUE(m.filled);
    }
}

TEST_F(CairoText, SizesOutOfRangeGiveUsableFonts) {
    struct Case {
        float size;
        float expectedSize;
    };
    // Zero, negative, NaN and infinite sizes all become 0, while a finite size that is too large
    // is cut to 2000. Infinity therefore does not end at the cap. A tiny positive size is kept as
    // it is.
    for (const Case c : {Case{0, 0}, Case{-3, 0}, Case{NAN, 0}, Case{INFINITY, 0}, Case{1e9f, 2000}, Case{0.01f, 0.01f}}) {
        SCOPED_TRACE(c.size);
        TGlimmetFontMetrics m;
        const TGlimmetFont font = Font("DejaVu Sans", c.size, &m);
        ASSERT_NE(font, 0u);
        EXPECT_FLOAT_EQ(m.fontSize, c.expectedSize);
        // DejaVu Sans: ascent 1901 and descent 483 of 2048.
        EXPECT_NEAR(m.ascent, c.expectedSize * 1901 / 2048, c.expectedSize * 1e-5);
        // 2384 is 1901 + 483, so this face adds no line gap. The tolerance grows with the size:
        // 0.02 at 2000 pixels, and exactly nothing at size 0.
        EXPECT_NEAR(m.lineHeight, c.expectedSize * 2384 / 2048, c.expectedSize * 1e-5);
        const float width = canvas_.MeasureText("abc", font);
        EXPECT_TRUE(std::isfinite(width));
        // A font of size 0 still has a valid handle; its text just takes no room.
        if (c.expectedSize == 0) {
            EXPECT_EQ(width, 0);
        }
    }
}

// FreeType refuses faces of more than 65535 pixels per em, and cairo then keeps the face in
// error for every size: text far beyond that under a matrix or a device scale draws
// nothing, and the same face still draws at an ordinary size on the next context. Glyphs
// stretched far along one axis are drawn without putting the context in error.
TEST_F(CairoText, TextTooLargeForTheDeviceLeavesTheFaceUsable) {
    struct Case {
        const char* what;
        float size;
        float scaleX, scaleY;
        double deviceScale;
        bool inks;
    };
    // What counts is size times matrix times device scale. The first three cases all reach 80000
    // pixels per em (2000 * 40, 16 * 5000, 2000 * 20 * 2), above FreeType's limit. The stretched
    // ones stay far below it, at most 2304 along the longer axis, but with axes that differ 16 or
    // 24 times.
    const Case cases[] = {
        {"2000 px under a matrix of 40", 2000, 40, 40, 1, false},
        {"16 px under a matrix of 5000", 16, 5000, 5000, 1, false},
        {"2000 px under a matrix of 20 at device scale 2", 2000, 20, 20, 2, false},
        {"16 px stretched 24 times along x", 16, 144, 6, 1, true},
        {"16 px stretched 16 times along x", 16, 128, 8, 1, true},
        {"48 px stretched 24 times along x at device scale 2", 48, 24, 1, 2, true},
        {"48 px stretched 16 times along y", 48, 3, 48, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TGlimmetCairoCanvas canvas;  // a face put in error would stay so for this canvas
        TGlimmetFontDescription description;
        description.family = "DejaVu Sans";
        TGlimmetFontMetrics metrics;
        description.size = 16;
        // Both fonts are of the same family, so an error that the large one leaves in the shared
        // face would show when the small one is drawn afterwards.
        const TGlimmetFont small = canvas.CreateFont(description, metrics);
        description.size = c.size;
        const TGlimmetFont large = canvas.CreateFont(description, metrics);
        ASSERT_NE(small, 0u);
        ASSERT_NE(large, 0u);

        // Paints on a new 64 by 32 pixel image and answers how many of its pixels have any alpha.
        // The new context for each call matters: a cairo context keeps its first error, so only a
        // fresh one can show whether the face itself is still usable.
        const auto paint = [&](double deviceScale, const std::function<void()>& draw) {
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 32);
            cairo_surface_set_device_scale(surface, deviceScale, deviceScale);
            cairo_t* cr = cairo_create(surface);
            canvas.SetSize(64, 32);
            canvas.BeginPaint(cr);
            draw();
            canvas.EndPaint();
            // Read before the context is destroyed, but checked only after the cleanup. An error
            // raised by any call inside draw() is still there, as a context's error never clears.
            const cairo_status_t status = cairo_status(cr);
            cairo_destroy(cr);
            // cairo may hold back drawing until a flush, so the flush has to come before the pixel
            // memory is read.
            cairo_surface_flush(surface);
            int ink = 0;
            const uint8_t* data = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            const int rows = cairo_image_surface_get_height(surface);
            // Four bytes a pixel, with alpha in the fourth on a little-endian machine.
            for (int i = 0; i < stride * rows; i += 4) ink += data[i + 3] != 0;
            cairo_surface_destroy(surface);
            EXPECT_EQ(status, CAIRO_STATUS_SUCCESS) << cairo_status_to_string(status);
            return ink;
        };
        // The text mixes Latin, Hebrew and Devanagari letters, so runs in both directions and in
        // several scripts go through every drawing call under the stretched matrix. The result is
        // used only for the cases that must leave ink; for the others the status check inside
        // paint() is what matters.
        const int stretchedInk = paint(c.deviceScale, [&] {
            canvas.SetMatrix(c.scaleX, 0, 0, c.scaleY, 0, 0);
            const TGlimmetFont font = c.size > 16 ? large : small;
            const std::string text = "Ab \xD7\x9C a\xE0\xA4\x95W";
            canvas.DrawText(text, font, kBlack, 0, 0, 100, 100);
            canvas.DrawTextSimple(text, font, kBlack, false, 0, 0);
            canvas.DrawTextSimple(text, font, kBlack, true, 0, 0);
            canvas.DrawTextBaseline(text, font, metrics, kBlack, 0, 0);
            canvas.StrokeText(text, font, metrics, kBlack, 2, 0, 0);
        });
        if (c.inks) {
            EXPECT_GT(stretchedInk, 100);
        }
        // Both glyph drawing and outline drawing are tried at the ordinary size, since either
        // could fail on a face in error while the context status stays clean at first.
        EXPECT_GT(paint(1, [&] { canvas.DrawText("Ab", small, kBlack, 2, 2, 100, 100); }), 20);
        EXPECT_GT(paint(1, [&] { canvas.StrokeText("Ab", small, metrics, kBlack, 1, 2, 20); }), 20);
    }
}

TEST_F(CairoText, KerningFreeWidthsAreTheSumOfTheAdvances) {
    struct Case {
        std::string family;
        std::string file;
        float size;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"Canvas Box Test", "", 17, "Hello, box!"},
        {"Canvas Box Test", "", 13.3f, "trailing   "},
        {"DejaVu Sans", kDejaVuSans, 16, "0123456789"},
        {"DejaVu Sans Mono", kDejaVuMono, 12.5f, "wide monospace"},
        {"Liberation Sans", kLiberationSans, 14, "minimum"},
        {"Noto Sans", kNotoSans, 18, "Hill 42"},
    };
    // The helper takes a mode word followed by a file and a text for each case, and prints one
    // line per case in the same order: units per em, the sum of the advances, and the kerning.
    std::vector<std::string> arguments{"advances"};
    for (const Case& c : cases) {
        arguments.push_back(c.file.empty() ? BoxFile() : c.file);
        arguments.push_back(c.text);
    }
    const auto result = RunTextFonts(arguments);
    ASSERT_TRUE(result.Ok()) << result.Describe();
    const auto lines = ParseNumberLines(result.out);
    ASSERT_GE(lines.size(), cases.size()) << result.out;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.family + ": " + c.text);
        ASSERT_EQ(lines[i].size(), 3u);
        const double upem = lines[i][0], advance = lines[i][1], kerned = lines[i][2];
        // With kerning between two letters the shaped width would differ from the plain sum of the
        // advances, and the comparison would blame the canvas for a badly chosen text.
        ASSERT_EQ(kerned, 0) << "the case must be free of kerning pairs";
        const TGlimmetFont font = Font(c.family, c.size);
        // Font units to pixels again: a sum of 4096 units at size 16 in a face of 2048 units per
        // em is 32 pixels.
        EXPECT_NEAR(canvas_.MeasureText(c.text, font), advance * c.size / upem, 0.01);
    }
}

TEST_F(CairoText, MeasuringCountsTrailingSpacesAndNilFontsMeasureNothing) {
    const TGlimmetFont font = Font("DejaVu Sans", 16);
    const float space = canvas_.MeasureText(" ", font);
    EXPECT_GT(space, 0);
    EXPECT_NEAR(canvas_.MeasureText("ab  ", font), canvas_.MeasureText("ab", font) + 2 * space, 0.01);
    EXPECT_EQ(canvas_.MeasureText("anything", 0), 0);
    // A handle that was never given out is treated like 0: the width is 0 and nothing fails. The
    // same holds below for a handle whose font has been deleted.
    EXPECT_EQ(canvas_.MeasureText("anything", font + 1000), 0);
    EXPECT_EQ(canvas_.MeasureText("", font), 0);
    canvas_.DeleteFont(font);
    EXPECT_EQ(canvas_.MeasureText("ab", font), 0);
}

TEST_F(CairoText, BadBytesAreMeasuredAsReplacementCharacters) {
    const TGlimmetFont font = Font("DejaVu Sans", 16);
    // EF BF BD is U+FFFD in UTF-8. The literals here are split before the b because a hex escape
    // takes every hex digit that follows, and b is one.
    const float replaced = canvas_.MeasureText("a\xEF\xBF\xBD" "b", font);
    // Each text must give exactly one replacement character: a byte that is never valid, a NUL,
    // and sequences cut off after two of three and three of four bytes. The text with the NUL
    // needs its length of 3, or the string would end at the NUL.
    for (const std::string& text : {std::string("a\xFF" "b"), std::string("a\0b", 3), std::string("a\xE2\x82" "b"),
                                   std::string("a\xF0\x9F\x98" "b")}) {
        EXPECT_NEAR(canvas_.MeasureText(text, font), replaced, 0.01);
    }
    // A surrogate's bytes are two ill-formed pieces.
    EXPECT_NEAR(canvas_.MeasureText("a\xED\xA0" "b", font), canvas_.MeasureText("a\xEF\xBF\xBD\xEF\xBF\xBD" "b", font),
                0.01);
}

// The equalities at both ends of the weight range would also hold if the weight were ignored, so
// the comparison of 1000 with 400 has to show that it does change the face.
TEST_F(CairoText, WeightsAreClampedAndObliqueIsUpright) {
    // DejaVu Sans has an extra-light face (200), a book face and a bold one.
    const auto width = [&](int32_t weight, uint8_t style) {
        return canvas_.MeasureText("Wide weights", Font("DejaVu Sans", 16, nullptr, weight, style));
    };
    EXPECT_FLOAT_EQ(width(0, 0), width(1, 0));
    EXPECT_FLOAT_EQ(width(1000, 0), width(950, 0));
    EXPECT_NE(width(1000, 0), width(400, 0));
    EXPECT_FLOAT_EQ(width(400, 2), width(400, 0));
}

TEST_F(CairoText, FontHandlesAreNeverReused) {
    // Deleting each font before the next is created gives the canvas every chance to hand out the
    // same number again. If it did, a stale handle would quietly pick another font; as it is, it
    // finds nothing.
    std::set<TGlimmetFont> seen;
    for (int i = 0; i < 20; ++i) {
        const TGlimmetFont font = Font("DejaVu Sans", 10 + i);
        ASSERT_NE(font, 0u);
        EXPECT_TRUE(seen.insert(font).second);
        canvas_.DeleteFont(font);
    }
}

// Stricter than creating a font, which accepts all these names and falls back. A generic name, the
// first word of a family, a family outside the font set, an empty name and a memory font not yet
// added all count as not installed.
TEST_F(CairoText, FamiliesAreInstalledOnlyUnderTheirExactName) {
    EXPECT_TRUE(canvas_.IsFontInstalled("DejaVu Sans"));
    EXPECT_TRUE(canvas_.IsFontInstalled(TTextFonts::kBoxFamily));
    EXPECT_FALSE(canvas_.IsFontInstalled("sans-serif"));
    EXPECT_FALSE(canvas_.IsFontInstalled("DejaVu"));
    EXPECT_FALSE(canvas_.IsFontInstalled("Arial"));
    EXPECT_FALSE(canvas_.IsFontInstalled(""));
    EXPECT_FALSE(canvas_.IsFontInstalled(TTextFonts::kMemoryFamily));
}

// ---- Small caps.

TEST_F(CairoText, SmallCapsDrawChangedLettersUpperCaseAtTheSmallerSize) {
    const TGlimmetFont smallCaps = Font("DejaVu Sans", 20, nullptr, 400, 0, 1);
    const TGlimmetFont full = Font("DejaVu Sans", 20);
    // The smaller size is 0.8 of the full one: 0.8 * 20 = 16.
    const TGlimmetFont reduced = Font("DejaVu Sans", 16);
    EXPECT_NEAR(canvas_.MeasureText("Hello", smallCaps),
                canvas_.MeasureText("H", full) + canvas_.MeasureText("ELLO", reduced), 0.01);
    // The digit has no upper case and keeps the full size, so the text splits into three runs of
    // 16, 20 and 16 pixels whose widths add up.
    EXPECT_NEAR(canvas_.MeasureText("a1b", smallCaps),
                canvas_.MeasureText("A", reduced) + canvas_.MeasureText("1", full) + canvas_.MeasureText("B", reduced),
                0.01);
    EXPECT_FLOAT_EQ(canvas_.MeasureText("123 ABC", smallCaps), canvas_.MeasureText("123 ABC", full));
    // Filled beforehand, so that the check for an empty list proves that the refusal clears it.
    // Breaking is refused for small caps fonts; callers have to handle the false.
    TGlimmetTextEnds ends{1, 2};
    EXPECT_FALSE(canvas_.BreakTextLines("Hello world", smallCaps, false, ends, 30));
    EXPECT_TRUE(ends.empty());
}

// ---- Line breaking.

// Widths far below one cluster, with joined emoji, marks, stray bytes and both directions:
// every cluster gets a line of its own, in order, and the breaking never aborts (such text
// once stopped the process inside the shaping library's wrapping).
TEST_F(CairoText, BreakingFarNarrowerThanAClusterGivesEachClusterALine) {
    const TGlimmetFont font = Font("DejaVu Sans", 16);
    // The first text has its length spelled out because it starts with two NULs. It and the second
    // hold emoji joined by U+200D, combining marks and flag pairs, where one cluster spans several
    // code points.
    const std::string texts[] = {
        std::string("\0\0\xd7\x81" "a\x9f\xa8\x88\xcc\x91\xf0 \xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xd8\xb1", 27),
        "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7! \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa e\xcc\x81",
        "The quick brown fox",
    };
    for (const std::string& text : texts) {
        // NaN has to act like a very narrow line: a plain comparison with NaN is always false and
        // could otherwise let everything, or nothing, fit.
        for (const float width : {0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN()}) {
            for (const bool rightToLeft : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "width " << width << (rightToLeft ? " right to left" : ""));
                TGlimmetTextEnds ends;
                ASSERT_TRUE(canvas_.BreakTextLines(text, font, rightToLeft, ends, width));
                ASSERT_FALSE(ends.empty());
                EXPECT_TRUE(std::is_sorted(ends.begin(), ends.end()));
                // The last end is the byte length of the text as passed in, so no byte is lost
                // even where the text is ill-formed.
                EXPECT_EQ(ends.back(), static_cast<int32_t>(text.size()));
                EXPECT_GT(ends.size(), 3u);
            }
        }
    }
}

TEST_F(CairoText, BreakingKeepsTrailingSpacesOnTheLine) {
    const TGlimmetFont font = Font("DejaVu Sans", 16);
    // One word's width: the wider of the two.
    const float word = std::max(canvas_.MeasureText("aaa", font), canvas_.MeasureText("bbb", font));
    struct Case {
        std::string text;
        float width;
        TGlimmetTextEnds ends;
    };
    // An end is the byte offset after the line, including its trailing spaces and its line break.
    // In "aaa bbb" the space at byte 3 goes with the first line, giving 4 and 7; CR LF counts as
    // one break of two bytes, giving 5. An empty text has one empty line ending at 0. At width 0
    // each letter stands alone, but the third a keeps the space: 1, 2, 4. Spaces at the start of a
    // paragraph stay there, so "  b" ends at 8.
    const std::vector<Case> cases = {
        {"aaa bbb", word, {4, 7}},
        {"aaa bbb", 1000, {7}},
        {"aaa   bbb  ", word, {6, 11}},
        {"aaa\nbbb", 1000, {4, 7}},
        {"aaa\r\nbbb", 1000, {5, 8}},
        {"", 100, {0}},
        {"aaa bbb", 0, {1, 2, 4, 5, 6, 7}},
        {"a  \n\n  b", 1000, {4, 5, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TGlimmetTextEnds ends;
        ASSERT_TRUE(canvas_.BreakTextLines(c.text, font, false, ends, c.width));
        EXPECT_EQ(ends, c.ends);
        // The ends are in byte order, not in the order seen on screen, so the base direction must
        // not change them.
        ASSERT_TRUE(canvas_.BreakTextLines(c.text, font, true, ends, c.width));
        EXPECT_EQ(ends, c.ends) << "right to left";
    }
    // The old content shows that a call refused for its font also empties the list.
    TGlimmetTextEnds ends{9};
    EXPECT_FALSE(canvas_.BreakTextLines("aaa", 0, false, ends, 10));
    EXPECT_TRUE(ends.empty());
}

TEST_F(CairoText, OverLongWordsAreBrokenInside) {
    const TGlimmetFont font = Font("DejaVu Sans", 16);
    const std::string word = "abcdefghijklmnopqrstuvwxyz";
    // Eight letters fit for certain; the half pixel absorbs rounding between measuring a piece
    // alone and measuring it within the word.
    const float width = canvas_.MeasureText("abcdefgh", font) + 0.5f;
    TGlimmetTextEnds ends;
    ASSERT_TRUE(canvas_.BreakTextLines(word, font, false, ends, width));
    ASSERT_GE(ends.size(), 3u);
    EXPECT_EQ(ends.back(), static_cast<int32_t>(word.size()));
    int32_t start = 0;
    for (size_t i = 0; i < ends.size(); ++i) {
        const std::string line = word.substr(start, ends[i] - start);
        EXPECT_LE(canvas_.MeasureText(line, font), width) << line;
        if (i + 1 < ends.size()) {
            // One more letter would not have fitted, so each line is filled as far as it goes.
            // Adding 1 to the length adds a whole letter only because the word is plain ASCII.
            EXPECT_GT(canvas_.MeasureText(word.substr(start, ends[i] - start + 1), font), width);
        }
        start = ends[i];
    }
}

TEST_F(CairoText, BreakEndsCountTheCallersBytes) {
    // The ends must be mapped back to the bytes of this text. Its lines are "a?a " with 4 bytes,
    // "bb? " with 4 and "ccc" with 3, giving 4, 8 and 11; with each bad byte widened to three the
    // same lines would end at 6, 12 and 15.
    const TGlimmetFont font = Font("DejaVu Sans", 16);
    // One bad byte and one NUL, each drawn as U+FFFD (three bytes in the text Pango gets).
    const std::string text = std::string("a\xFF" "a bb\0 ccc", 11);
    float word = 0;
    for (const char* each : {"a\xEF\xBF\xBD" "a", "bb\xEF\xBF\xBD", "ccc"})
        word = std::max(word, canvas_.MeasureText(each, font) + 0.5f);
    TGlimmetTextEnds ends;
    ASSERT_TRUE(canvas_.BreakTextLines(text, font, false, ends, word));
    EXPECT_EQ(ends, (TGlimmetTextEnds{4, 8, 11}));
}

TEST_F(CairoText, ArbitraryBytesGiveOrderedEndsOnCodePointBoundaries) {
    const TGlimmetFont font = Font("DejaVu Sans", 12);
    // The seed is fixed and the standard defines the generator's output, so a failing round comes
    // back on every run.
    std::mt19937 random(29);
    // Whole characters of one to four bytes are mixed with a stray byte, a cut sequence, a NUL and
    // a newline. No piece starts with a continuation byte, so a cut sequence is never completed by
    // its neighbour. The NUL is built by count, as a literal would give an empty string.
    const std::string pieces[] = {"a", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF", "\xE2\x82",
                                  std::string(1, '\0'), "\n", "\xD7\xA9", "\xD8\xB3", "-"};
    for (int round = 0; round < 200; ++round) {
        std::string text;
        // The count may be 0, so the empty text is tried too; it still has to give one end.
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
        const float width = static_cast<float>(random() % 80);
        TGlimmetTextEnds ends;
        ASSERT_TRUE(canvas_.BreakTextLines(text, font, random() % 2 == 0, ends, width));
        ASSERT_FALSE(ends.empty());
        EXPECT_EQ(ends.back(), static_cast<int32_t>(text.size()));
        for (size_t i = 0; i < ends.size(); ++i) {
            if (i > 0) {
                EXPECT_LE(ends[i - 1], ends[i]);
            }
            // Never inside a well-formed multi-byte sequence.
            if (ends[i] < static_cast<int32_t>(text.size())) {
                // Continuation bytes have the form 10xxxxxx. In E2 82 AC an end in front of 82 or
                // AC would split the character, and the caller would then draw two broken pieces.
                EXPECT_NE(static_cast<unsigned char>(text[ends[i]]) & 0xC0, 0x80u)
                    << "end " << ends[i] << " of round " << round;
            }
        }
        EXPECT_GE(canvas_.MeasureText(text, font), 0);
    }
}

// Every line end of the corpus is a break opportunity by ICU's line breaker, or falls inside
// a word longer than the line; every line fits, and the next word would not have. Thai has
// no spaces between words: ICU's dictionary and Pango's split some words differently, so a
// Thai line may end before an ICU word that would have fitted (listed, not failed).
TEST_F(CairoText, MultilingualLineEndsAreBreakOpportunities) {
    // The flag sends only the finding that a line ended too early to the printed list; a line that
    // is too wide, or a break inside a word that would fit, fails for these texts as well.
    struct Case {
        std::string family;
        std::string text;
        bool dictionaryWords = false;
    };
    const std::vector<Case> corpus = {
        {"DejaVu Sans", "The quick brown fox jumps over the lazy dog, then naps - briefly - in the sun."},
        {"DejaVu Sans", "Über den Wolken muss die Freiheit wohl grenzenlos sein; Donaudampfschifffahrt."},
        {"Liberation Serif", "« Le cœur a ses raisons que la raison ne connaît point. » — Pascal, 1670"},
        {"DejaVu Sans", "Съешь же ещё этих мягких французских булок, да выпей чаю."},
        {"DejaVu Sans", "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία, 192.168.1.1/24 και example.net/path?q=1"},
        {"Noto Sans Hebrew", "שלום עולם, זהו טקסט ארוך מספיק כדי להישבר לכמה שורות."},
        {"Noto Sans Arabic", "مرحبا بالعالم، هذا نص طويل بما يكفي لينقسم إلى عدة أسطر."},
        {"Noto Sans Devanagari", "नमस्ते दुनिया, यह पाठ कई पंक्तियों में टूटने के लिए पर्याप्त लंबा है।"},
        {"DejaVu Sans", "日本語の文章は単語の間に空白がありませんが、行は文字の間で折り返されます。"},
        {"Noto Sans Thai", "ภาษาไทยไม่มีช่องว่างระหว่างคำ แต่ตัดบรรทัดได้ระหว่างคำ", true},
        {"DejaVu Sans", "한국어 문장은 띄어쓰기로 단어를 나눕니다, 그리고 줄을 바꿉니다."},
        {"DejaVu Sans", "Mixed: 日本 and English (with brackets) [and 123,456.78 numbers] 😀 emoji."},
    };
    // One text at one width. The item leads back to the family, the flag and the break set, which
    // is computed once per text and shared by its three widths.
    struct Piece {
        size_t item;
        std::string text;
        float width;
    };
    std::vector<Piece> pieces;
    std::vector<std::string> texts;
    for (size_t i = 0; i < corpus.size(); ++i) {
        for (const float width : {60.0f, 95.0f, 150.0f}) pieces.push_back({i, corpus[i].text, width});
        texts.push_back(corpus[i].text);
    }
    std::string error;
    const std::vector<std::set<int32_t>> opportunities = texttest::IcuBreakOpportunities(texts, error);
    // Both lists are used with the same index below, so a helper that failed or answered short has
    // to stop the test here.
    ASSERT_EQ(opportunities.size(), corpus.size()) << error;

    std::vector<std::string> deviations;
    std::vector<std::string> dictionaryDeviations;
    for (const Piece& piece : pieces) {
        const TGlimmetFont font = Font(corpus[piece.item].family, 14);
        const std::set<int32_t>& breaks = opportunities[piece.item];
        const std::string& text = piece.text;
        TGlimmetTextEnds ends;
        ASSERT_TRUE(canvas_.BreakTextLines(text, font, false, ends, piece.width));
        ASSERT_EQ(ends.back(), static_cast<int32_t>(text.size()));
        int32_t start = 0;
        for (size_t i = 0; i < ends.size(); ++i) {
            const int32_t end = ends[i];
            std::string line = text.substr(start, end - start);
            // Trailing spaces may hang over the line's edge, so they do not count towards its
            // width. For a line of spaces only, npos + 1 wraps to 0 and leaves an empty text.
            const std::string trimmed = line.substr(0, line.find_last_not_of(' ') + 1);
            const std::string where = "item " + std::to_string(piece.item) + " at " +
                                      std::to_string(static_cast<int>(piece.width)) + ": [" + line + "]";
            EXPECT_LE(canvas_.MeasureText(trimmed, font), piece.width + 0.01f) << where;
            // The last line ends where the text ends, which is no choice of the breaker.
            if (i + 1 < ends.size()) {
                const auto next = breaks.upper_bound(end);
                // The nearest ICU breaks around the end: with breaks 0, 4 and 10 and an end of 7,
                // previous is 4 and next is 10, so the word in question is bytes 4 to 10.
                // std::prev needs a break below the end, such as one at 0.
                const auto previous = std::prev(breaks.upper_bound(end - 1));
                if (!breaks.contains(end)) {
                    // Only inside a word that does not fit a line of its own.
                    const std::string word = text.substr(*previous, *next - *previous);
                    const std::string wordTrimmed = word.substr(0, word.find_last_not_of(' ') + 1);
                    // A word that fits a line of its own should have moved to the next line whole
                    // instead of being split.
                    if (canvas_.MeasureText(wordTrimmed, font) <= piece.width) deviations.push_back(where);
                } else if (next != breaks.end()) {
                    // The next word would not have fitted on the line.
                    std::string longer = text.substr(start, *next - start);
                    longer = longer.substr(0, longer.find_last_not_of(' ') + 1);
                    // The line together with the next word, without its trailing spaces, still
                    // fits, so the line ended too early.
                    if (*next > end && canvas_.MeasureText(longer, font) <= piece.width)
                        (corpus[piece.item].dictionaryWords ? dictionaryDeviations : deviations)
                            .push_back(where + " (the next ICU word fitted)");
                }
            }
            start = end;
        }
    }
    // Findings are collected and reported at the end, so one run shows all of them instead of
    // stopping at the first.
    for (const std::string& deviation : deviations) ADD_FAILURE() << "deviation: " << deviation;
    for (const std::string& deviation : dictionaryDeviations) std::cout << "dictionary word split: " << deviation << "\n";
}

// ---- Memory fonts.

class CairoMemoryFont : public CairoText {
protected:
    // The skip macro returns only from the base class's SetUp. Without the check for a skip this
    // one would carry on and use fonts_ while it is null.
    void SetUp() override {
        CairoText::SetUp();
        if (IsSkipped()) return;
        std::ifstream in(fonts_->MemoryFontFile(), std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes_.empty());
    }

    // A view into bytes_, valid as long as the fixture lives and bytes_ is left unchanged.
    std::span<const uint8_t> Bytes() const { return {reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size()}; }

    // Declared before the variable that carries its path, since members are built in order.
    // canvas_ belongs to the base class and exists before either, so these tests rely on the
    // canvas reading XDG_RUNTIME_DIR only when it adds a memory font.
    testsupport::TempFolder runtime_{"qv-canvas-runtime"};
    testsupport::ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_.Path()};
    std::string bytes_;
};

TEST_F(CairoMemoryFont, ResolvesWhileAddedAndLeavesNothingBehind) {
    TGlimmetFontMetrics before;
    // The family is unknown at this point. The font still gets a face, and its ascent is kept to
    // compare with the one after removal.
    Font(TTextFonts::kMemoryFamily, 20, &before);
    EXPECT_NE(before.ascent, 16);  // another face stands in

    TGlimmetMemoryFont handle = 0;
    ASSERT_TRUE(canvas_.AddMemoryFont(Bytes(), handle));
    EXPECT_NE(handle, 0u);
    EXPECT_TRUE(canvas_.IsFontInstalled(TTextFonts::kMemoryFamily));
    TGlimmetFontMetrics metrics;
    const TGlimmetFont font = Font(TTextFonts::kMemoryFamily, 20, &metrics);
    // In this font the ascent is 0.8 of the size, the descent 0.2 and each letter half an em wide,
    // so at 20 pixels it gives 16, 4 and 10. These round numbers tell it apart from the face that
    // stands in.
    EXPECT_NEAR(metrics.ascent, 16, 0.01);
    EXPECT_NEAR(metrics.descent, 4, 0.01);
    EXPECT_NEAR(canvas_.MeasureText("abcd", font), 4 * 10, 0.01);

    // The file is the user's alone, in a private folder of the runtime folder.
    const auto folders = runtime_.Names();
    ASSERT_EQ(folders.size(), 1u);
    const std::string folder = runtime_ / folders[0];
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask keeps the set-id and sticky bits as well as the permissions, so an unexpected
    // special bit fails the check too.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(::stat(files[0].c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // Another canvas never sees this canvas's memory fonts.
    TGlimmetCairoCanvas other;
    // The other canvas is created while the font is still added, so it would see the family if
    // memory fonts were shared.
    EXPECT_FALSE(other.IsFontInstalled(TTextFonts::kMemoryFamily));

    canvas_.RemoveMemoryFont(handle);
    EXPECT_FALSE(canvas_.IsFontInstalled(TTextFonts::kMemoryFamily));
    TGlimmetFontMetrics after;
    Font(TTextFonts::kMemoryFamily, 20, &after);
    EXPECT_FLOAT_EQ(after.ascent, before.ascent);
    // Removing the font deletes its file but leaves the folder, which stays until the canvas
    // itself is destroyed.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    canvas_.RemoveMemoryFont(handle);  // twice: nothing
}

TEST_F(CairoMemoryFont, RemovingOneKeepsTheOthers) {
    TGlimmetMemoryFont first = 0, second = 0;
    ASSERT_TRUE(canvas_.AddMemoryFont(Bytes(), first));
    // The same bytes are added twice under one family name. Each addition has its own handle, and
    // the family stays known until the last one is removed.
    ASSERT_TRUE(canvas_.AddMemoryFont(Bytes(), second));
    EXPECT_NE(first, second);
    canvas_.RemoveMemoryFont(first);
    EXPECT_TRUE(canvas_.IsFontInstalled(TTextFonts::kMemoryFamily));
    canvas_.RemoveMemoryFont(second);
    EXPECT_FALSE(canvas_.IsFontInstalled(TTextFonts::kMemoryFamily));
}

TEST_F(CairoMemoryFont, BytesThatAreNoFontAreRefusedWithoutTrace) {
    const std::string garbage = "this is not a font file at all";
    // A value other than 0, so that the check below proves that a refusal resets the handle.
    TGlimmetMemoryFont handle = 7;
    EXPECT_FALSE(canvas_.AddMemoryFont({reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size()}, handle));
    EXPECT_EQ(handle, 0u);
    EXPECT_FALSE(canvas_.AddMemoryFont({}, handle));
    // Not even the private folder may be left behind when nothing was added.
    EXPECT_TRUE(runtime_.Names().empty());
}

TEST_F(CairoMemoryFont, TheFolderGoesWithTheCanvas) {
    {
        // The font is never removed by a call, so it is the canvas's destructor that has to delete
        // both the file and the folder.
        TGlimmetCairoCanvas canvas;
        TGlimmetMemoryFont handle = 0;
        ASSERT_TRUE(canvas.AddMemoryFont(Bytes(), handle));
        EXPECT_EQ(runtime_.Names().size(), 1u);
    }
    EXPECT_TRUE(runtime_.Names().empty());
}

// The canvases of a thread share its fonts; one that adds a memory font takes its own set
// and fonts along and leaves the others' as they were, also after it has gone.
TEST_F(CairoMemoryFont, ACanvasWithMemoryFontsLeavesTheThreadsFontsAlone) {
    TGlimmetFontMetrics before;
    const TGlimmetFont early = Font("sans-serif", 16, &before);
    // Measured before the second canvas exists. The early font must give this width again after
    // that canvas has gone, and a font created later must agree with it.
    const float width = canvas_.MeasureText("Quenvail", early);
    {
        TGlimmetCairoCanvas canvas;
        TGlimmetFontDescription description;
        description.family = TTextFonts::kMemoryFamily;
        description.size = 20;
        TGlimmetFontMetrics metrics;
        canvas.FreeFont(canvas.CreateFont(description, metrics));  // through the thread's fonts
        TGlimmetMemoryFont handle = 0;
        ASSERT_TRUE(canvas.AddMemoryFont(Bytes(), handle));
        const TGlimmetFont memory = canvas.CreateFont(description, metrics);
        EXPECT_NEAR(metrics.ascent, 16, 0.01);
        EXPECT_NEAR(canvas.MeasureText("abcd", memory), 4 * 10, 0.01);
        // Checked while the memory font is in use on the other canvas, when a shared font set
        // would give it away.
        EXPECT_FALSE(canvas_.IsFontInstalled(TTextFonts::kMemoryFamily));
        canvas.FreeFont(memory);
    }
    TGlimmetFontMetrics after;
    const TGlimmetFont late = Font("sans-serif", 16, &after);
    EXPECT_FLOAT_EQ(after.ascent, before.ascent);
    EXPECT_FLOAT_EQ(canvas_.MeasureText("Quenvail", early), width);
    EXPECT_FLOAT_EQ(canvas_.MeasureText("Quenvail", late), width);
    TGlimmetFontMetrics stand;
    Font(TTextFonts::kMemoryFamily, 20, &stand);
    EXPECT_NE(stand.ascent, 16);  // another face stands in
}

TEST_F(CairoMemoryFont, WithoutARuntimeFolderTheTemporaryFolderIsUsed) {
    // Hides the variable set by the fixture for the length of this test. TMPDIR then points to the
    // same folder, so the fixture's listing shows where the font went.
    testsupport::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    testsupport::ScopedEnv temp("TMPDIR", runtime_.Path());
    TGlimmetMemoryFont handle = 0;
    ASSERT_TRUE(canvas_.AddMemoryFont(Bytes(), handle));
    EXPECT_EQ(runtime_.Names().size(), 1u);
}

TEST_F(CairoMemoryFont, TheLastFallbackGetsTheMetricsOfTheFaceDrawnForIt) {
    // A canvas whose own font set (read at its first memory font) has no DejaVu: the family
    // list ends at "sans-serif", which fontconfig gives to Liberation Sans.
    testsupport::ScopedEnv config("FONTCONFIG_FILE", fonts_->File("fonts-nodejavu.conf"));
    // Created after the variable is set. The canvas must also add a memory font before its own set
    // is read; without that it would use the thread's fonts, which do have DejaVu.
    TGlimmetCairoCanvas canvas;
    TGlimmetMemoryFont handle = 0;
    ASSERT_TRUE(canvas.AddMemoryFont(Bytes(), handle));
    // Makes sure the other font set is really in use; otherwise the metrics below would be
    // compared with the wrong face.
    ASSERT_FALSE(canvas.IsFontInstalled("DejaVu Sans"));
    std::string error;
    const auto fileMetrics = ReadFileMetrics({kLiberationSans}, error);
    ASSERT_EQ(fileMetrics.size(), 1u) << error;
    const texttest::TFileMetrics& expected = fileMetrics[0];
    const double k = 20 / expected.upem;
    TGlimmetFontDescription description;
    description.family = "NoSuchFamily, AlsoMissing";
    description.size = 20;
    TGlimmetFontMetrics m;
    ASSERT_NE(canvas.CreateFont(description, m), 0u);
    EXPECT_NEAR(m.ascent, expected.ascent * k, 0.01);
    EXPECT_NEAR(m.descent, expected.descent * k, 0.01);
    EXPECT_NEAR(m.lineHeight, (expected.ascent + expected.descent + expected.lineGap) * k, 0.01);
}

// ---- Where text lands.

class CairoTextPixels : public CairoText {
protected:
    // Paints on a fresh transparent surface at scale 1 and answers the alpha of each pixel.
    std::vector<uint8_t> Paint(int width, int height, const std::function<void()>& draw) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        canvas_.SetSize(width, height);
        canvas_.BeginPaint(cr);
        draw();
        canvas_.EndPaint();
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        std::vector<uint8_t> alpha(static_cast<size_t>(width * height));
        const uint8_t* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) alpha[y * width + x] = data[y * stride + 4 * x + 3];
        cairo_surface_destroy(surface);
        width_ = width;
        return alpha;
    }
    // The alpha of a column, top to bottom.
    std::vector<int> Column(const std::vector<uint8_t>& alpha, int x) const {
        // Relies on the width of the latest Paint(), so alpha has to come from that call or from
        // one of the same width.
        std::vector<int> column;
        for (size_t y = 0; y * width_ < alpha.size(); ++y) column.push_back(alpha[y * width_ + x]);
        return column;
    }
    int width_ = 0;
};

TEST_F(CairoTextPixels, BaselineTextSitsOnTheBaselineAndBoxTextHangsFromTheTop) {
    // The box font's capitals are boxes from the baseline up to 0.7 of the ascent.
    TGlimmetFontMetrics metrics;
    const TGlimmetFont font = Font(TTextFonts::kBoxFamily, 20.48f, &metrics);  // ascent 16.38
    const auto baseline = Paint(40, 60, [&] { canvas_.DrawTextBaseline("H", font, metrics, kBlack, 4, 40); });
    const auto column = Column(baseline, 10);
    // Row 39 is the last one above the baseline at 40 and row 40 the first below it. The capital's
    // top is at 28.53, so row 29 is full, row 28 is partly covered and not checked, and row 27 is
    // empty.
    EXPECT_EQ(column[39], 255);
    EXPECT_EQ(column[40], 0);
    EXPECT_EQ(column[29], 255);  // the top at 40 - 11.46
    EXPECT_EQ(column[27], 0);

    // Text in a box has its baseline one ascent below the box's top.
    for (const float top : {40 - metrics.ascent, 10.0f, 10.7f}) {
        const auto boxed = Paint(40, 60, [&] { canvas_.DrawText("H", font, kBlack, 4, top, 100, 100); });
        const auto onBaseline =
            Paint(40, 60, [&] { canvas_.DrawTextBaseline("H", font, metrics, kBlack, 4, top + metrics.ascent); });
        for (size_t i = 0; i < boxed.size(); ++i) ASSERT_NEAR(boxed[i], onBaseline[i], 1) << "top " << top << " at " << i;
    }
}

// Lines drawn right after breaking their text may be shown from the broken layout; they must
// land on exactly the pixels of the same lines drawn by a canvas that never broke the text.
TEST_F(CairoTextPixels, LinesDrawnAfterBreakingAreTheLinesDrawnAlone) {
    // The text brings in what could make a shared layout differ from a line shaped alone: brackets
    // and digits next to right-to-left words, a tab, a conjunct, CJK characters, a word wider than
    // the narrowest line, both kinds of line break and trailing spaces.
    const std::string paragraph =
        "The scan found 27 devices on 192.168.1.0/24: a printer, (two) phones and \"TV-7\".\n"
        "K\xC3\xBC" "chen-Drucker \xE5\xAE\xA2\xE5\xBB\xB3\xE7\x9A\x84 (\xE9\x9B\xBB\xE8\xA6\x96) "
        "\xD7\x9E\xD7\x93\xD7\xA4\xD7\xA1\xD7\xAA abc, tab\there "
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D, \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D! "
        "\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A \xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7 "
        "supercalifragilisticexpialidocious-and-then-some\r\nend   ";
    for (const float scale : {1.0f, 1.5f}) {
        for (const float width : {40.0f, 150.0f, 310.0f}) {
            SCOPED_TRACE(::testing::Message() << "scale " << scale << ", width " << width);
            // Never breaks any text, so it has no broken layout to draw from and serves as the
            // reference.
            TGlimmetCairoCanvas alone;
            TGlimmetFontDescription description;
            description.family = "DejaVu Sans";
            description.size = 13;
            TGlimmetFontMetrics metrics;
            const TGlimmetFont aloneFont = alone.CreateFont(description, metrics);
            const TGlimmetFont font = Font("DejaVu Sans", 13);
            TGlimmetTextEnds ends;
            ASSERT_TRUE(canvas_.BreakTextLines(paragraph, font, false, ends, width));
            ASSERT_GT(ends.size(), 3u);

            // Cuts the paragraph at the ends found by canvas_ for both canvases, so only the way
            // of drawing can differ. Each line is drawn by both box calls, at origins with
            // fractions, where a shift below one pixel still changes the anti-aliasing.
            const auto drawLines = [&](TGlimmetCairoCanvas& canvas, TGlimmetFont lineFont) {
                cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 480, 400);
                cairo_t* cr = cairo_create(surface);
                canvas.SetSize(480, 400);
                canvas.SetScale(scale);
                canvas.BeginPaint(cr);
                size_t start = 0;
                float y = 1.3f;
                for (const int32_t end : ends) {
                    const std::string line = paragraph.substr(start, static_cast<size_t>(end) - start);
                    canvas.DrawText(line, lineFont, kBlack, 2.4f, y, width, metrics.lineHeight);
                    canvas.DrawTextSimple(line, lineFont, kBlack, false, 160.2f, y);
                    start = static_cast<size_t>(end);
                    y += metrics.lineHeight;
                }
                canvas.EndPaint();
                cairo_destroy(cr);
                cairo_surface_flush(surface);
                const uint8_t* data = cairo_image_surface_get_data(surface);
                // Copied before the surface is destroyed, as the data belongs to it.
                std::vector<uint8_t> pixels(data, data + cairo_image_surface_get_stride(surface) * 400);
                cairo_surface_destroy(surface);
                return pixels;
            };
            // Drawn straight after the breaking, while the broken layout can still be used.
            const std::vector<uint8_t> broken = drawLines(canvas_, font);
            const std::vector<uint8_t> reference = drawLines(alone, aloneFont);
            // Two blank images would also be equal, so the reference must show that text was
            // drawn.
            EXPECT_GT(std::count_if(reference.begin(), reference.end(), [](uint8_t v) { return v != 0; }), 1000);
            ASSERT_EQ(broken.size(), reference.size());
            size_t differing = 0;
            for (size_t i = 0; i < broken.size(); ++i) differing += broken[i] != reference[i];
            EXPECT_EQ(differing, 0u);
        }
    }
}

TEST_F(CairoTextPixels, RightToLeftTextStartsAtX) {
    const TGlimmetFont font = Font(TTextFonts::kBoxFamily, 20);
    // Answers the leftmost column with any ink, going through the columns from left to right, or
    // -1 when nothing was drawn.
    const auto firstInk = [&](bool rightToLeft) {
        const auto alpha = Paint(200, 30, [&] { canvas_.DrawTextSimple("AB CD", font, kBlack, rightToLeft, 30.004f, 2); });
        for (int x = 0; x < 200; ++x)
            for (int y = 0; y < 30; ++y)
                if (alpha[y * 200 + x] != 0) return x;
        return -1;
    };
    // The flag sets the base direction only; x stays the left edge of the text and does not become
    // its right end.
    EXPECT_EQ(firstInk(true), firstInk(false));
    // One twentieth of 20 pixels is 1, so the box starts at 31.004. The 0.004 keeps a small
    // rounding error from putting faint ink in column 30.
    EXPECT_EQ(firstInk(false), 31);  // the box starts 1/20 em into its advance
}

TEST_F(CairoTextPixels, StrokedTextOutlinesTheGlyphsOnTheBaseline) {
    TGlimmetFontMetrics metrics;
    const TGlimmetFont font = Font(TTextFonts::kBoxFamily, 40.96f, &metrics);  // box edges at whole pixels
    // "H": a box from x + 2.04 (x = 12) to 25.54, 22.92 high.
    const auto alpha = Paint(80, 60, [&] { canvas_.StrokeText("H", font, metrics, kBlack, 2, 9.96f, 50); });
    const auto column = Column(alpha, 20);
    // A stroke of width 2 covers one pixel on each side of the outline, so the bottom edge at y =
    // 50 fills rows 49 and 50.
    EXPECT_EQ(column[49], 255);  // the bottom edge, one pixel either side of y = 50
    EXPECT_EQ(column[50], 255);
    EXPECT_EQ(column[45], 0);  // inside the box: not filled
    EXPECT_EQ(column[52], 0);
    // The left edge is at 9.96 + 2.048 = 12.008, so the stroke runs from 11.008 to 13.008. Column
    // 11 is covered to 99 percent, about 253, hence 250 here and not 255. Column 13 may hold a
    // trace, so column 14 is the one that must be empty.
    EXPECT_GE(alpha[40 * 80 + 11], 250);  // the left edge at x = 12
    EXPECT_GE(alpha[40 * 80 + 12], 250);
    EXPECT_EQ(alpha[40 * 80 + 14], 0);

    // A stroke width that is zero, negative or not a number draws nothing at all; it does not fall
    // back to a thin line.
    for (const float width : {0.0f, -1.0f, NAN}) {
        const auto nothing = Paint(80, 60, [&] { canvas_.StrokeText("H", font, metrics, kBlack, width, 10, 50); });
        EXPECT_EQ(std::count(nothing.begin(), nothing.end(), 0), static_cast<long>(nothing.size()));
    }
}

}  // namespace
}  // namespace quenvail::html
