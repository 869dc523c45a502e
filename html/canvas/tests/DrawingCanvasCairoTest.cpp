// The drawing canvas over the cairo canvas: the layout with real fonts and the canvas's own
// line breaking, line ends of a multilingual corpus against python3-icu's break
// opportunities, clipping on pixels, and shapes against rsvg-convert.

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "html/base/Glimmet.Utf8.h"
#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/canvas/Glimmet.DrawingCanvas.h"
#include "html/canvas/tests/SceneHarness.h"
#include "html/canvas/tests/TextTestFonts.h"

namespace quenvail::html {
namespace {

using scenetest::kBlack;

using texttest::TTextFonts;

// Text is laid out and drawn through TGlimmetDrawingCanvas on a TGlimmetCairoCanvas, and the
// results are checked as lines, widths or pixels. The fixture fetches the fonts first and skips
// its tests when there are none. MeasureText leaves its lines in the drawing canvas, so a test
// reads Lines() before it measures again. The corpus test gets the break offsets of all texts in
// one call and then compares them with the byte offsets where the lines start. The shape test
// draws no text and so does without the fixture.
const std::string kEllipsisChar = "\xE2\x80\xA6";

class DrawingCanvasCairo : public ::testing::Test {
protected:
    void SetUp() override {
        // A null answer comes with its reason in whyNot_, which becomes the skip message.
        fonts_ = TTextFonts::Get(whyNot_);
        // GTEST_SKIP returns from SetUp, so the lines below it can count on the fonts, and the
        // test body does not run.
        if (fonts_ == nullptr) GTEST_SKIP() << whyNot_;
        drawing_.SetTarget(&canvas_);
        drawing_.SetFont("DejaVu Sans", 14, kBlack, false);
    }

    TTextFonts* fonts_ = nullptr;
    std::string whyNot_;
    // Declared before drawing_, which is given its address: members are destroyed in reverse
    // order, so the drawing canvas goes first.
    TGlimmetCairoCanvas canvas_;
    TGlimmetDrawingCanvas drawing_;
};

TEST_F(DrawingCanvasCairo, LayoutTable) {
    const float lineHeight = drawing_.TextHeight();
    // The table's heights are multiples of this value. At zero they would turn into 0, which sets
    // no height limit, and the two-line cases would test something else.
    ASSERT_GT(lineHeight, 0);
    const std::string paragraph = "The quick brown fox jumps over the lazy dog and keeps running far away";
    struct Case {
        const char* name;
        std::string text;
        float width, height;
        bool wrap, ellipsis;
        int32_t lines;  // -1: more than one, not fixed
        bool truncated;
        bool lastEndsInEllipsis;
    };
    // A height of 0 sets no limit. At 2.5 line heights only whole lines count, which gives 2. In
    // the third case "short" fits its 200 pixels easily, but "next" is dropped, and the ellipsis
    // marks that loss. A word wider than its box is spread over several lines and does not count
    // as truncated.
    const std::vector<Case> cases = {
        {"2.5 line heights give 2 lines", paragraph, 120, 2.5f * lineHeight, true, false, 2, true, false},
        {"cut line ends in an ellipsis", paragraph, 120, 2.5f * lineHeight, true, true, 2, true, true},
        {"fitting cut line still ends in one", "short\nnext", 200, lineHeight, true, true, 1, true, true},
        {"no wrap shortens", paragraph, 120, 0, false, true, 1, true, true},
        {"word wider than the box", "Donaudampfschifffahrtsgesellschaft", 60, 0, true, false, -1, false, false},
        {"CJK", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\xE3\x81\xA7\xE3\x81\x99",
         40, 0, true, false, -1, false, false},
        {"over-wide line without wrap", paragraph, 50, 0, false, false, 1, false, false},
        {"CR LF twice", "a\r\n\r\nb", 200, 0, true, false, 3, false, false},
        {"a break alone", "\n", 200, 0, true, false, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGlimmetTextFormat format = InitTextFormat();
        format.WordWrap = c.wrap;
        format.EndEllipsis = c.ellipsis;
        const TGlimmetTextLayoutResult r = drawing_.MeasureText(c.text, format, c.width, c.height);
        const auto& lines = drawing_.Lines();
        if (c.lines >= 0) {
            EXPECT_EQ(r.LineCount, c.lines);
        } else {
            EXPECT_GT(r.LineCount, 1);
        }
        EXPECT_EQ(r.Truncated, c.truncated);
        // Has to stop the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(lines.empty());
        const std::string& last = lines.back().Text;
        // The length is checked first: for a shorter text, size() - 3 would wrap round and compare
        // would throw.
        EXPECT_EQ(last.size() >= 3 && last.compare(last.size() - 3, 3, kEllipsisChar) == 0, c.lastEndsInEllipsis) << last;
        // With neither wrapping nor an ellipsis a line may run past the box, as the over-wide case
        // does. The 0.01 absorbs float rounding.
        if (c.wrap || c.ellipsis) {
            for (const auto& line : lines) EXPECT_LE(line.Width, c.width + 0.01f) << line.Text;
        }
        if (c.lastEndsInEllipsis) {
            // Were the ellipsis the first character that is not a space, its offset would be
            // size() - 3 and the whole text would have been lost.
            EXPECT_NE(last.find_first_not_of(' '), last.size() - 3) << "text kept before it";
        }
    }
}

// Every line end of the corpus is a break opportunity by ICU's line breaker, or a grapheme
// boundary inside a word wider than the line; every line fits. Thai has no spaces between
// words and ICU's dictionary splits some words otherwise than Pango's: such ends are listed.
TEST_F(DrawingCanvasCairo, MultilingualLineEndsAreBreakOpportunities) {
    struct Case {
        std::string family;
        std::string text;
        bool dictionaryWords = false;
    };
    const std::vector<Case> corpus = {
        {"DejaVu Sans", "The quick brown fox jumps over the lazy dog; Donaudampfschifffahrtsgesellschaftskapit\xC3\xA4n."},
        {"DejaVu Sans", "Cafe\xCC\x81 na\xCC\x88ive co\xCC\x82te\xCC\x81 re\xCC\x81sume\xCC\x81 with combining marks all along."},
        {"DejaVu Sans", "日本語の文章は単語の間に空白がありませんが、行は文字の間で折り返されます。"},
        {"DejaVu Sans", "한국어 문장은 띄어쓰기로 단어를 나눕니다, 그리고 줄을 바꿉니다."},
        {"Noto Sans Thai", "ภาษาไทยไม่มีช่องว่างระหว่างคำ แต่ตัดบรรทัดได้ระหว่างคำ", true},
        {"DejaVu Sans", "Emoji 😀 family 👩‍👩‍👧 flags 🇩🇪🇫🇷 and 👍🏽 thumbs between words."},
    };
    std::vector<std::string> texts;
    for (const Case& c : corpus) texts.push_back(c.text);
    std::string error;
    const std::vector<std::set<int32_t>> opportunities = texttest::IcuBreakOpportunities(texts, error);
    // The loop below indexes both lists with the same number, so their sizes must agree.
    ASSERT_EQ(opportunities.size(), corpus.size()) << error;

    std::vector<std::string> dictionarySplits;
    for (size_t item = 0; item < corpus.size(); ++item) {
        const std::string& text = corpus[item].text;
        const std::set<int32_t>& breaks = opportunities[item];
        std::set<int32_t> graphemes{0};
        // NextGraphemeBoundary counts bytes from 1, hence pos - 1 for the offset from 0. The last
        // boundary lies just past the text and ends the loop.
        for (int64_t pos = 1; pos <= static_cast<int64_t>(text.size());) {
            pos = NextGraphemeBoundary(text, pos);
            graphemes.insert(static_cast<int32_t>(pos - 1));
        }
        drawing_.SetFont(corpus[item].family, 14, kBlack, false);
        for (const float width : {60.0f, 95.0f, 150.0f}) {
            drawing_.MeasureText(text, InitTextFormat(), width, 0);
            size_t cursor = 0;
            for (size_t i = 0; i < drawing_.Lines().size(); ++i) {
                const TGlimmetTextLayoutLine& line = drawing_.Lines()[i];
                const std::string where = "item " + std::to_string(item) + " at " + std::to_string(int(width)) +
                                          ": [" + line.Text + "]";
                EXPECT_LE(line.Width, width + 0.01f) << where;
                // Spaces at a cut belong to no line, so a line can start beyond the end of the one
                // before. Searching from cursor keeps an earlier copy of the same words from being
                // found.
                const size_t start = text.find(line.Text, cursor);
                ASSERT_NE(start, std::string::npos) << where;
                cursor = start + line.Text.size();
                // The first line starts where the text does, which is not a cut.
                if (i == 0) continue;
                const auto at = static_cast<int32_t>(start);
                // A break offset lies after the spaces, so it is compared with the start of the
                // new line and not with the end of the old one.
                if (breaks.contains(at)) continue;
                EXPECT_TRUE(graphemes.contains(at)) << "cut inside a cluster: " << where;
                // The last break at or before the cut starts the word that was cut, and the first
                // one after it ends the word. Stepping back needs such a break in the set, for
                // which offset 0 is enough.
                const int32_t wordStart = *std::prev(breaks.upper_bound(at));
                const auto next = breaks.upper_bound(at);
                const int32_t wordEnd = next == breaks.end() ? static_cast<int32_t>(text.size()) : *next;
                std::string word = text.substr(static_cast<size_t>(wordStart), static_cast<size_t>(wordEnd - wordStart));
                // Trailing spaces would make the word look wider than what has to fit on the line.
                word = word.substr(0, word.find_last_not_of(' ') + 1);
                // A word that fits a line by itself should have moved down whole. A wider one may
                // be cut at any grapheme, which was checked above.
                if (drawing_.TextWidth(word) <= width) {
                    if (corpus[item].dictionaryWords)
                        dictionarySplits.push_back(where);
                    else
                        ADD_FAILURE() << "cut inside a word that fits a line: " << where;
                }
            }
        }
    }
    for (const std::string& split : dictionarySplits) std::cout << "dictionary word split: " << split << "\n";
}

TEST_F(DrawingCanvasCairo, EmptyFamilyIsSansSerifAndEachCanvasGetsItsOwnFont) {
    drawing_.SetFont("sans-serif", 14, kBlack, false);
    const float sans = drawing_.TextWidth("Hello, world");
    ASSERT_GT(sans, 0);
    // Set by hand so that the next SetFont has bits to clear: bold off leaves neither italic nor
    // underline behind.
    drawing_.Font.Style = kFontItalic | kFontUnderline;
    drawing_.SetFont("", 14, kBlack, false);
    EXPECT_EQ(drawing_.Font.Style, 0);
    EXPECT_FLOAT_EQ(drawing_.TextWidth("Hello, world"), sans);

    // Font handles belong to their canvas: after each switch the drawing canvas asks the new
    // one, whose handles for the same font differ, and measures the same.
    TGlimmetCairoCanvas other;
    TGlimmetFontDescription unrelated;
    unrelated.family = "DejaVu Serif";
    unrelated.size = 9;
    TGlimmetFontMetrics ignored;
    // Without this extra font both canvases could give the same number to the same font, and a
    // handle kept from the wrong canvas would go unnoticed.
    const TGlimmetFont taken = other.CreateFont(unrelated, ignored);  // the other canvas's handles move on
    for (int round = 0; round < 3; ++round) {
        drawing_.SetTarget(&other);
        EXPECT_FLOAT_EQ(drawing_.TextWidth("Hello, world"), sans) << round;
        // The last switch of each round also leaves drawing_ on the fixture's canvas before the
        // local one is destroyed.
        drawing_.SetTarget(&canvas_);
        EXPECT_FLOAT_EQ(drawing_.TextWidth("Hello, world"), sans) << round;
    }
    other.FreeFont(taken);
}

TEST_F(DrawingCanvasCairo, ClippedTextStaysInItsBoxAndZeroBoxesDrawNothing) {
    // Counts the pixels that are not fully transparent, and apart from that those at or right of
    // boxRight. The loops cover the whole 120 x 40 surface.
    const auto inkOutside = [](cairo_surface_t* surface, int boxRight) {
        int ink = 0, outside = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x)
                if (scenetest::PixelAt(surface, x, y).alpha != 0) {
                    ++ink;
                    if (x >= boxRight) ++outside;
                }
        return std::pair{ink, outside};
    };
    for (const float boxWidth : {0.0f, 30.0f}) {
        SCOPED_TRACE(boxWidth);
        const auto surface = scenetest::DrawCanvasScene(
            [&](TGlimmetCairoCanvas& canvas) {
                TGlimmetDrawingCanvas drawing;
                drawing.SetTarget(&canvas);
                drawing.SetFont("DejaVu Sans", 14, kBlack, false);
                TGlimmetTextFormat format = InitTextFormat();
                // Wrapping would keep the text inside 30 pixels without any clipping. On one line
                // it has to run over the edge.
                format.WordWrap = 0;
                const auto r = drawing.DrawText("Wide text, clipped", format, 0, 0, boxWidth, 40);
                // The layout is answered for the zero-width box too, though nothing is drawn.
                EXPECT_EQ(r.LineCount, 1);
            },
            120, 40, 1);
        // The edge stays at 30 in both runs. With no ink at all the outside count is 0 anyway, so
        // the lower bound of 20 below keeps an empty picture from passing as a clipped one.
        const auto [ink, outside] = inkOutside(surface.get(), 30);
        if (boxWidth == 0)
            EXPECT_EQ(ink, 0);
        else
            EXPECT_GT(ink, 20);
        EXPECT_EQ(outside, 0);
    }
}

TEST(DrawingCanvasScene, ShapesByPenAndBrush) {
    scenetest::ExpectScene({"drawing-shapes", 64, 40, 2, 8}, [](TGlimmetCairoCanvas& canvas) {
        TGlimmetDrawingCanvas drawing;
        drawing.SetTarget(&canvas);
        drawing.Brush.Color = {0x30, 0x60, 0xC0, 255};
        drawing.Pen.Width = 2;
        // The bits 1 and 4 round the top-left and bottom-right corners; the other two stay square.
        drawing.RoundRectEx(1 | 4, 4, 4, 24, 16, 6);
        // Also turns the pen off, so the star is filled without an outline, and the pen style has
        // to be set again before the ellipse.
        drawing.SetSolidBrush({0xC0, 0x30, 0x30, 255});
        // The outline crosses itself. Polygon fills by the non-zero rule, so the middle of the
        // star is filled as well.
        const TGlimmetPoint star[] = {{40, 4}, {46, 20}, {32, 10}, {48, 10}, {34, 20}};
        drawing.Polygon(star);
        drawing.Brush.Color = {0x30, 0xA0, 0x30, 255};
        drawing.Pen.Style = TGlimmetPenStyle::psSolid;
        drawing.Pen.Width = 1;
        drawing.Ellipse(4, 24, 24, 12);
        drawing.SetOutlinePen({0x80, 0x40, 0x00, 255}, TGlimmetPenStyle::psSolid, 3);
        const TGlimmetPoint line[] = {{34, 26}, {44, 36}, {54, 26}, {60, 36}};
        drawing.Polyline(line);
    });
}

}  // namespace
}  // namespace quenvail::html
