// The drawing canvas over the recording canvas: its own word wrap (the recording canvas
// cannot break lines), the layout's line limits and ellipses, where lines are drawn, the
// shapes by pen and brush style, and the font cache.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "html/canvas/Glimmet.DrawingCanvas.h"
#include "html/canvas/tests/RecordingCanvas.h"

namespace quenvail::html {
namespace {

using canvastest::TRecordedCall;
using canvastest::TRecordingCanvas;

// The recording canvas measures 1.5 pixels per byte; a 13 px font's lines are 15.6 high.
constexpr float kByte = 1.5f;
constexpr float kLine = 13 * 1.2f;
// Three bytes, so the recording canvas measures it as 4.5 wide, as much as three letters. The
// cases that shorten text depend on this.
const std::string kEllipsis = "\xE2\x80\xA6";

// Records the path operations that the recording canvas leaves to the base class.
class TPathCanvas : public TRecordingCanvas {
public:
    // Each call goes in under its method's name, so path steps and the base recorder's calls form
    // one sequence for Names(). The last two fields of the record stay 0 and empty.
    void Push(std::string name, std::vector<float> args = {}) { calls.push_back({std::move(name), std::move(args), 0, {}}); }
    void MoveTo(float x, float y) override { Push("MoveTo", {x, y}); }
    void LineTo(float x, float y) override { Push("LineTo", {x, y}); }
    void CurveTo(float x1, float y1, float x2, float y2, float x, float y) override {
        Push("CurveTo", {x1, y1, x2, y2, x, y});
    }
    void ClosePath() override { Push("ClosePath"); }
    // The paint calls keep widths and the fill rule, the latter as 0 or 1, and drop the colours.
    void StrokePath(const TGlimmetWebColor&, float width) override { Push("StrokePath", {width}); }
    void FillPath(const TGlimmetWebColor&, bool evenOdd) override { Push("FillPath", {float(evenOdd)}); }
    void FillAndStrokePath(const TGlimmetWebColor&, const TGlimmetWebColor&, bool evenOdd, float width) override {
        Push("FillAndStrokePath", {float(evenOdd), width});
    }
};

// Starts with the drawing canvas's default font, 13 high, on which kLine and the expected ascents
// rest. canvas_ comes before drawing_ so that it outlives the object pointing to it.
class DrawingCanvas : public ::testing::Test {
protected:
    DrawingCanvas() { drawing_.SetTarget(&canvas_); }

    // Reads the lines of the latest layout, so it has to be called before the next measuring or
    // drawing of text.
    std::vector<std::string> LineTexts() const {
        std::vector<std::string> out;
        for (const TGlimmetTextLayoutLine& line : drawing_.Lines()) out.push_back(line.Text);
        return out;
    }
    // The texts drawn, with their x and y.
    std::vector<TRecordedCall> DrawnTexts() const { return canvas_.Named("DrawText"); }

    TPathCanvas canvas_;
    TGlimmetDrawingCanvas drawing_;
};

// The other tests start from this format and change single fields, so a new default would shift
// their results too. Among the vertical codes 3 is the top, while 5 is the centre and 6 the
// bottom.
TEST_F(DrawingCanvas, InitTextFormatWrapsLeftTopAndClips) {
    const TGlimmetTextFormat f = InitTextFormat();
    EXPECT_EQ(f.WordWrap, 1);
    EXPECT_EQ(f.RightToLeft, 0);
    EXPECT_EQ(f.HorzAlign, 0);
    EXPECT_EQ(f.VertAlign, 3);
    EXPECT_EQ(f.EndEllipsis, 0);
    EXPECT_EQ(f.Clip, 1);
}

TEST_F(DrawingCanvas, LayoutLinesTable) {
    // Widths are given in bytes of text and heights in lines, and 0 means no limit for either.
    struct Case {
        const char* name;
        std::string text;
        float width, height;
        bool wrap, ellipsis;
        std::vector<std::string> lines;
        bool truncated;
    };
    const std::string cjk = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // three ideographs, 3 bytes each
    const std::string accented = "e\xCC\x81" "e\xCC\x81";            // two e + combining acute
    // Four bytes of width leave one for "a" beside the three-byte ellipsis; 3.5 leave half a byte,
    // so the ellipsis stands alone. "aaa bbb" is exactly 7 bytes and still fits. A width below one
    // letter gives one cluster a line, or the layout could not move on. The accented clusters are
    // 3 bytes, so 3.5 must not pull the next "e" away from its accent. A break at the end opens no
    // further line, but a break alone gives one empty line.
    const std::vector<Case> cases = {
        {"text then a break", "a\n", 100, 0, true, false, {"a"}, false},
        {"a break alone", "\n", 100, 0, true, false, {""}, false},
        {"CR LF twice", "a\r\n\r\nb", 100, 0, true, false, {"a", "", "b"}, false},
        {"CR and LF each break", "a\rb\nc", 100, 0, true, false, {"a", "b", "c"}, false},
        {"greedy words", "aaa bbb ccc", 7 * kByte, 0, true, false, {"aaa bbb", "ccc"}, false},
        {"trailing spaces leave the line", "aaa    bbb", 4 * kByte, 0, true, false, {"aaa", "bbb"}, false},
        {"2.5 line heights give 2 lines", "a\nb\nc\nd", 2.5f * kLine, 2.5f * kLine, true, false, {"a", "b"}, true},
        {"below one line height still 1", "a\nb", 100, 5, true, false, {"a"}, true},
        {"cut line ends in an ellipsis", "aaa\x01\t \nbbb", 100, kLine, true, true, {"aaa" + kEllipsis}, true},
        {"no wrap shortens to fit", "abcdefgh", 4 * kByte, 0, false, true, {"a" + kEllipsis}, true},
        {"no grapheme fits the ellipsis", "abcdefgh", 3.5f * kByte, 0, false, true, {kEllipsis}, true},
        {"no wrap, no ellipsis keeps the line", "abcdefgh", 4 * kByte, 0, false, false, {"abcdefgh"}, false},
        {"unbounded width appends", "a\nb", 0, kLine, true, true, {"a" + kEllipsis}, true},
        {"word wider than the box", "abcdefgh", 4 * kByte, 0, true, false, {"abcd", "efgh"}, false},
        {"not even one grapheme", "abc", 0.5f, 0, true, false, {"a", "b", "c"}, false},
        {"CJK wraps between ideographs", cjk, 6.5f * kByte, 0, true, false,
         {cjk.substr(0, 6), cjk.substr(6)}, false},
        {"cuts keep clusters", accented, 3.5f * kByte, 0, true, false, {"e\xCC\x81", "e\xCC\x81"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGlimmetTextFormat format = InitTextFormat();
        format.WordWrap = c.wrap;
        format.EndEllipsis = c.ellipsis;
        const TGlimmetTextLayoutResult r = drawing_.MeasureText(c.text, format, c.width, c.height);
        EXPECT_EQ(LineTexts(), c.lines);
        EXPECT_EQ(r.LineCount, static_cast<int32_t>(c.lines.size()));
        // Truncated tells of lost text, whether whole lines or the end of one. An over-wide line
        // that is kept in full does not count.
        EXPECT_EQ(r.Truncated, c.truncated);
        // The size is that of the laid-out text and not of the box: the lines times their height
        // here, and the widest line below.
        EXPECT_FLOAT_EQ(r.Height, r.LineCount * kLine);
        float widest = 0;
        for (const auto& line : drawing_.Lines()) widest = std::max(widest, line.Width);
        EXPECT_FLOAT_EQ(r.Width, widest);
    }
    EXPECT_TRUE(canvas_.Named("DrawText").empty()) << "measuring draws nothing";
}

TEST_F(DrawingCanvas, EmptyTextAndLineLimit) {
    // No text gives no lines, unlike a single break, but the font's line height and ascent are
    // answered all the same.
    TGlimmetTextLayoutResult r = drawing_.MeasureText("", InitTextFormat(), 100, 100);
    EXPECT_EQ(r.LineCount, 0);
    EXPECT_EQ(r.Width, 0);
    EXPECT_EQ(r.Height, 0);
    EXPECT_FLOAT_EQ(r.LineHeight, kLine);
    EXPECT_FLOAT_EQ(r.Ascent, 13 * 0.8f);
    EXPECT_FALSE(r.Overflow);

    std::string many;
    // Without a height bound nothing but kMaxLines can end this layout, and reaching it is
    // reported as truncation.
    for (int i = 0; i < 12000; ++i) many += "a\n";
    r = drawing_.MeasureText(many, InitTextFormat(), 100, 0);
    EXPECT_EQ(r.LineCount, TGlimmetDrawingCanvas::kMaxLines);
    EXPECT_TRUE(r.Truncated);
    EXPECT_TRUE(r.Overflow) << "no height bound counts as overflow";

    r = drawing_.MeasureText("ab", InitTextFormat(), 100, 100);
    EXPECT_FALSE(r.Overflow);
    // Six letters are 9 wide and the box is 6, so they take two lines and stay inside it.
    r = drawing_.MeasureText("abcdef", InitTextFormat(), 4 * kByte, 100);
    EXPECT_FALSE(r.Overflow) << "wrapped to fit";
    // A NaN width must not stop the layout or spoil its answer. A line limit worked out from 1e30
    // / 15.6 lies far beyond int32_t, and the one line must still come back.
    r = drawing_.MeasureText(std::string(1, 'a'), InitTextFormat(), std::numeric_limits<float>::quiet_NaN(), 1e30f);
    EXPECT_EQ(r.LineCount, 1);
    EXPECT_TRUE(r.Overflow);
}

// The literals carry explicit lengths because a NUL inside would end the string early; the lengths
// also take in the closing NUL. Some literals are split after a hex escape, which would otherwise
// swallow letters such as "ab" as further digits.
TEST_F(DrawingCanvas, OutsideBytesNeverShiftACut) {
    // Bad UTF-8, NUL and control characters: every line is a run of whole clusters of the
    // text, in order, and nothing is lost but the spaces at the cuts.
    const std::string texts[] = {
        std::string("\xFF\xFE" "ab\0cd \x01\x02 e\xCC\x81\xF0\x9F\x98", 18),
        std::string("\xC3\xE6\x97 \x80\x80\x80\xF4\x90\x80\x80 zz", 15),
    };
    for (const std::string& text : texts) {
        // At 1.5 per byte, 0.1 holds nothing and forces one cluster a line, while 5.0 holds three
        // bytes and 9.0 six. The cuts thus fall in different places among the broken sequences.
        for (const float width : {0.1f, 2.0f, 5.0f, 9.0f}) {
            SCOPED_TRACE(width);
            drawing_.MeasureText(text, InitTextFormat(), width, 0);
            std::string joined;
            size_t cursor = 0;
            for (const std::string& line : LineTexts()) {
                const size_t at = text.find(line, cursor);
                ASSERT_NE(at, std::string::npos) << "line not a piece of the text";
                // Whatever lies between two lines was dropped at the cut, and that may be nothing
                // but blanks.
                for (size_t i = cursor; i < at; ++i) EXPECT_TRUE(text[i] == ' ' || text[i] == '\t');
                cursor = at + line.size();
                // An empty line would be found at any offset, so the search above could not catch
                // it, and it would mean that the layout had not moved on.
                ASSERT_FALSE(line.empty());
            }
        }
    }
}

TEST_F(DrawingCanvas, LinePlacementTable) {
    struct Case {
        const char* name;
        std::string text;
        uint8_t horz, vert, rtl;
        float x;  // of the first line, box at 10, 20, 30 x 40
        float y;
    };
    const float w = 30, h = 40;
    drawing_.TextHeight();  // the font is made before the first case
    // "ab" is 3 wide in a box of 30, so right alignment puts it at 10 + 30 - 3 = 37 and centring
    // at 23.5. Thirty letters are 45 wide: from left to right they start at 10 even when aligned
    // right, while from right to left they end at 40 and so start at -5. One line of 15.6 in a
    // height of 40 starts at 32.2 when centred and at 44.4 at the bottom.
    const std::vector<Case> cases = {
        {"left top", "ab", 0, 3, 0, 10, 20},
        {"right", "ab", 1, 3, 0, 10 + w - 2 * kByte, 20},
        {"centre", "ab", 2, 3, 0, 10 + (w - 2 * kByte) / 2, 20},
        {"unknown codes are left top", "ab", 9, 9, 0, 10, 20},
        {"vertical centre", "ab", 0, 5, 0, 10, 20 + (h - kLine) / 2},
        {"bottom", "ab", 0, 6, 0, 10, 20 + h - kLine},
        {"over-wide line stays at x", std::string(30, 'a'), 1, 3, 0, 10, 20},
        {"over-wide right-to-left ends at the edge", std::string(30, 'a'), 0, 3, 1, 10 + w - 45, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas_.calls.clear();
        TGlimmetTextFormat format = InitTextFormat();
        // The thirty letters would otherwise be broken into lines that fit, and the over-wide
        // cases would be lost.
        format.WordWrap = 0;
        format.HorzAlign = c.horz;
        format.VertAlign = c.vert;
        format.RightToLeft = c.rtl;
        drawing_.DrawText(c.text, format, 10, 20, w, h);
        const auto drawn = DrawnTexts();
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_FLOAT_EQ(drawn[0].args[0], c.x);
        EXPECT_FLOAT_EQ(drawn[0].args[1], c.y);
        // The clip is set between saving and restoring, so it does not outlast the call.
        EXPECT_EQ(canvas_.Names().front(), "SaveState");
        EXPECT_EQ(canvas_.Names().back(), "RestoreState");
        // The clip is the whole box, wherever alignment puts the text inside it.
        EXPECT_EQ(canvas_.Named("PushClip")[0].args, (std::vector<float>{10, 20, w, h}));
    }
    // Lines follow each other by the line height.
    canvas_.calls.clear();
    drawing_.DrawText("a\nb\nc", InitTextFormat(), 0, 0, 30, 100);
    const auto drawn = DrawnTexts();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_FLOAT_EQ(drawn[2].args[1], 2 * kLine);
}

TEST_F(DrawingCanvas, ZeroSizeClipDrawsNothingButAnswers) {
    // A negative size counts as an empty box, like zero.
    const std::vector<std::pair<float, float>> boxes = {{0, 50}, {50, 0}, {-3, 50}};
    for (const auto& [w, h] : boxes) {
        canvas_.calls.clear();
        const TGlimmetTextLayoutResult r = drawing_.DrawText("abc", InitTextFormat(), 0, 0, w, h);
        EXPECT_EQ(r.LineCount, 1);
        // The font is made at its first use, so the first box may leave a record of that. What
        // matters is that no text is drawn.
        EXPECT_TRUE(canvas_.calls.empty() || canvas_.Count("DrawText") == 0);
        EXPECT_EQ(canvas_.Count("PushClip"), 0u);
    }
    // Without clipping the text is drawn anyway.
    TGlimmetTextFormat format = InitTextFormat();
    // Now the zero sizes mean no limit instead of an empty box, and the text is drawn once.
    format.Clip = 0;
    canvas_.calls.clear();
    drawing_.DrawText("abc", format, 0, 0, 0, 0);
    EXPECT_EQ(canvas_.Count("DrawText"), 1u);
}

TEST_F(DrawingCanvas, DecorationsFollowEachLine) {
    drawing_.Font.Style = kFontUnderline | kFontStrikeOut;
    canvas_.calls.clear();
    // The recording font's ascent is 13 * 0.8 = 10.4, so the baseline lies at 17.4. The underline
    // runs 2 below it, and both lines go from 5 to 5 + 6 = 11.
    drawing_.TextOut("abcd", 5, 7);
    const auto lines = canvas_.Named("DrawLine");
    ASSERT_EQ(lines.size(), 2u);
    // style 0, from x to x + width, under the ascent; the recording font has no x-height.
    EXPECT_EQ(lines[0].args, (std::vector<float>{0, 5, 7 + 13 * 0.8f + 2, 5 + 4 * kByte, 7 + 13 * 0.8f + 2, 1}));
    // Without an x-height there is nothing to raise the strike-out by, so it falls on the
    // baseline.
    EXPECT_EQ(lines[1].args, (std::vector<float>{0, 5, 7 + 13 * 0.8f, 5 + 4 * kByte, 7 + 13 * 0.8f, 1}));
    canvas_.calls.clear();
    drawing_.DrawText("ab\ncd", InitTextFormat(), 0, 0, 100, 100);
    // Two lines of text with two decorations each.
    EXPECT_EQ(canvas_.Count("DrawLine"), 4u);
}

TEST_F(DrawingCanvas, RectangleOutlinesByPenStyle) {
    struct Case {
        TGlimmetPenStyle style;
        std::vector<std::string> calls;
        float dash;
    };
    // A solid outline is one DrawRectangle, while the other visible styles are put together from
    // four single lines. The dash value is the first argument of DrawLine. An unknown style still
    // draws, with a dash of 0, and psNone leaves the fill alone.
    const std::vector<Case> cases = {
        {TGlimmetPenStyle::psSolid, {"FillRect", "DrawRectangle"}, 0},
        {TGlimmetPenStyle::psDash, {"FillRect", "DrawLine", "DrawLine", "DrawLine", "DrawLine"}, 3},
        {TGlimmetPenStyle::psDot, {"FillRect", "DrawLine", "DrawLine", "DrawLine", "DrawLine"}, 2},
        {static_cast<TGlimmetPenStyle>(7), {"FillRect", "DrawLine", "DrawLine", "DrawLine", "DrawLine"}, 0},
        {TGlimmetPenStyle::psNone, {"FillRect"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        drawing_.Pen.Style = c.style;
        // A rounded rectangle of radius 0 is the same rectangle.
        for (const bool round : {false, true}) {
            canvas_.calls.clear();
            if (round)
                drawing_.RoundRect(1, 2, 10, 20, 0);
            else
                drawing_.Rectangle(1, 2, 10, 20);
            EXPECT_EQ(canvas_.Names(), c.calls);
            const auto lines = canvas_.Named("DrawLine");
            if (!lines.empty()) {
                // The edges run clockwise: the top from 1 to 1 + 10 = 11 comes first, and the left
                // side from 2 + 20 = 22 back up to the start comes last.
                EXPECT_EQ(lines[0].args, (std::vector<float>{c.dash, 1, 2, 11, 2, 1}));
                EXPECT_EQ(lines[3].args, (std::vector<float>{c.dash, 1, 22, 1, 2, 1}));
            }
        }
    }
    // With neither brush nor pen there is nothing to paint, and the canvas is not called at all.
    drawing_.Brush.Style = TGlimmetBrushStyle::bsClear;
    drawing_.Pen.Style = TGlimmetPenStyle::psNone;
    canvas_.calls.clear();
    drawing_.Rectangle(1, 2, 10, 20);
    drawing_.Ellipse(1, 2, 10, 20);
    EXPECT_TRUE(canvas_.calls.empty());
}

TEST_F(DrawingCanvas, RoundRectPathClampAndCorners) {
    drawing_.Pen.Style = TGlimmetPenStyle::psDash;  // rounded outlines are solid whatever the pen
    drawing_.Pen.Width = 2;
    canvas_.calls.clear();
    // The radius of 50 is cut to half the shorter side, 20 / 2 = 10.
    drawing_.RoundRectEx(2 | 8, 0, 0, 100, 20, 50);  // top-right and bottom-left, clamped to 10
    const auto fill = canvas_.Named("FillRoundRect");
    ASSERT_EQ(fill.size(), 1u);
    // After the rectangle come two radii for each corner, clockwise from the top left, so a square
    // corner shows as a pair of zeros.
    EXPECT_EQ(fill[0].args, (std::vector<float>{0, 0, 100, 20, 0, 0, 10, 10, 0, 0, 10, 10}));
    // A quarter circle drawn as one cubic curve has its control points about 0.5523 of the radius
    // from the ends of the arc. Measured from the corner that leaves 0.4477, here about 4.48.
    const float k = 0.44771525f * 10;
    std::vector<std::string> names = canvas_.Names();
    // The fill comes before the outline, which would otherwise be partly covered. The two square
    // corners add no curve: their lines simply meet.
    EXPECT_EQ(names, (std::vector<std::string>{"FillRoundRect", "BeginPath", "MoveTo", "LineTo", "CurveTo", "LineTo",
                                               "LineTo", "CurveTo", "LineTo", "ClosePath", "StrokePath"}));
    const auto curves = canvas_.Named("CurveTo");
    // The curve begins at (90, 0), where the top edge stops, and ends at (100, 10). The
    // bottom-left one below mirrors it, from (10, 20) to (0, 10).
    EXPECT_EQ(curves[0].args, (std::vector<float>{100 - k, 0, 100, k, 100, 10}));
    EXPECT_EQ(curves[1].args, (std::vector<float>{k, 20, 0, 20 - k, 0, 10}));
    EXPECT_EQ(canvas_.Named("StrokePath")[0].args, (std::vector<float>{2}));
    EXPECT_EQ(canvas_.Count("DrawLine"), 0u);

    canvas_.calls.clear();
    drawing_.RoundRectEx(0, 0, 0, 100, 20, 5);  // no corner: a rectangle
    EXPECT_EQ(canvas_.Count("FillRoundRect"), 0u);
    // Without rounded corners the outline takes the rectangle's way again, so the dashed pen
    // counts and gives four lines.
    EXPECT_EQ(canvas_.Count("DrawLine"), 4u);
}

TEST_F(DrawingCanvas, PolygonsAndPolylines) {
    const std::vector<TGlimmetPoint> points = {{0, 0}, {10, 0}, {10, 10}};
    canvas_.calls.clear();
    drawing_.Polygon(points);
    EXPECT_EQ(canvas_.Names(),
              (std::vector<std::string>{"BeginPath", "MoveTo", "LineTo", "LineTo", "ClosePath", "FillAndStrokePath"}));
    // One call fills and strokes the same path, with the pen's width of 1 as its last argument.
    EXPECT_EQ(canvas_.Named("FillAndStrokePath")[0].args, (std::vector<float>{0, 1}));  // non-zero
    // Choosing a solid brush also turns the pen off, so the same polygon is now filled only.
    drawing_.SetSolidBrush({1, 2, 3, 255});
    canvas_.calls.clear();
    drawing_.Polygon(points);
    EXPECT_EQ(canvas_.Names().back(), "FillPath");
    // The opposite switch: an outline pen clears the brush and leaves the stroke.
    drawing_.SetOutlinePen({1, 2, 3, 255}, TGlimmetPenStyle::psSolid, 3);
    canvas_.calls.clear();
    drawing_.Polygon(points);
    EXPECT_EQ(canvas_.Names().back(), "StrokePath");
    canvas_.calls.clear();
    // One point makes neither an area nor a line, so not even a path is begun.
    drawing_.Polygon(std::span(points).first(1));
    drawing_.Polyline(std::span(points).first(1));
    EXPECT_TRUE(canvas_.calls.empty());

    drawing_.Polyline(points);
    EXPECT_EQ(canvas_.Names(), std::vector<std::string>{"DrawPolyline"});
    // The points come first, flattened to x and y, and the pen width of 3 last.
    EXPECT_EQ(canvas_.Named("DrawPolyline")[0].args, (std::vector<float>{0, 0, 10, 0, 10, 10, 3}));
    drawing_.Pen.Style = TGlimmetPenStyle::psDot;
    canvas_.calls.clear();
    drawing_.Polyline(points);
    const auto lines = canvas_.Named("DrawLine");
    // A dotted pen draws each segment by itself, and three points have two. No line leads back to
    // the first point, as a polyline stays open.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].args, (std::vector<float>{2, 10, 0, 10, 10, 3}));
}

TEST_F(DrawingCanvas, SetFontWithAnEmptyFamily) {
    drawing_.Font.Style = kFontItalic | kFontUnderline | kFontStrikeOut;
    drawing_.SetFont("", 20, {1, 2, 3, 255}, false);
    EXPECT_EQ(drawing_.Font.Family, "sans-serif");
    EXPECT_EQ(drawing_.Font.Style, 0);
    drawing_.SetFont("Serif", 20, {1, 2, 3, 255}, true);
    // Bold is the one bit SetFont can set, and it replaces the whole style instead of adding to
    // it.
    EXPECT_EQ(drawing_.Font.Style, kFontBold);
    canvas_.calls.clear();
    // The list was cleared after SetFont, so the CreateFont seen here comes from measuring: the
    // font is made when it is first needed.
    drawing_.TextWidth("x");
    const auto created = canvas_.Named("CreateFont");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].text, "Serif");
}

TEST_F(DrawingCanvas, SwitchingCanvasesEmptiesTheFontCache) {
    TRecordingCanvas other;
    TGlimmetFontMetrics ignored;
    TGlimmetFontDescription description;
    description.size = 1;
    other.CreateFont(description, ignored);  // the other canvas's fonts start at handle 2
    // Going back and forth matters, as a cache left from the other canvas would show from the
    // first return onwards.
    for (int round = 0; round < 3; ++round) {
        drawing_.SetTarget(&canvas_);
        drawing_.TextOut("a", 0, 0);
        drawing_.SetTarget(&other);
        drawing_.TextOut("a", 0, 0);
    }
    // The same font is number 1 here and 2 on the other canvas. A handle carried over a switch
    // would turn up as the wrong number in one of these lists.
    for (const TRecordedCall& c : canvas_.Named("DrawText")) EXPECT_EQ(c.handle, 1u);
    for (const TRecordedCall& c : other.Named("DrawText")) EXPECT_EQ(c.handle, 2u);
    EXPECT_EQ(canvas_.Count("CreateFont"), 1u) << "the canvas's own font table keeps the font";
}

TEST_F(DrawingCanvas, NoTargetOrNoFontDoesNothing) {
    // Without a target every measure is zero and ShortenText gives an empty text instead of a lone
    // ellipsis. The canvas attached before must not receive anything either.
    drawing_.ClearTarget();
    EXPECT_EQ(drawing_.TextWidth("abc"), 0);
    EXPECT_EQ(drawing_.TextHeight(), 0);
    EXPECT_EQ(drawing_.ShortenText("abc", 1), "");
    EXPECT_EQ(drawing_.DrawText("abc", InitTextFormat(), 0, 0, 10, 10).LineHeight, 0);
    drawing_.Rectangle(0, 0, 5, 5);
    drawing_.TextOut("abc", 0, 0);
    EXPECT_TRUE(canvas_.calls.empty());

    canvas_.fontsFail = true;
    drawing_.SetTarget(&canvas_);
    EXPECT_EQ(drawing_.TextWidth("abc"), 0);
    // With a target but no font the layout gives up without lines, though the text is not empty.
    EXPECT_EQ(drawing_.MeasureText("abc", InitTextFormat(), 10, 10).LineCount, 0);
    // The failure must not be remembered: neither the target nor the font is set again before the
    // next call.
    canvas_.fontsFail = false;
    EXPECT_FLOAT_EQ(drawing_.TextWidth("abc"), 3 * kByte) << "the next call tries again";
}

TEST_F(DrawingCanvas, ShortenText) {
    // The text is exactly as wide as the limit, and that still counts as fitting.
    EXPECT_EQ(drawing_.ShortenText("abcd", 4 * kByte), "abcd");
    // The flag adds the ellipsis although the text fits, after the space and the control character
    // at the end are removed.
    EXPECT_EQ(drawing_.ShortenTextEx("abcd \x01", true, 100), "abcd" + kEllipsis);
    // Six bytes less three for the ellipsis leave room for "ab" and the space, which is then
    // dropped.
    EXPECT_EQ(drawing_.ShortenText("ab cdefgh", 6 * kByte), "ab" + kEllipsis) << "the space before it goes";
    // A width of 0 really is no room here, unlike in MeasureText, and the ellipsis comes back even
    // though it does not fit.
    EXPECT_EQ(drawing_.ShortenText("abcdefgh", 0), kEllipsis);
    // Positions count from 1, and the answer is the one after the last byte that fits: "bc" fills
    // the two bytes of width from position 2, which gives 4. When nothing fits, the start itself
    // comes back, as the next line shows.
    EXPECT_EQ(drawing_.FitPrefix("abcdef", 2, 5, "", 2 * kByte), 4);
    EXPECT_EQ(drawing_.FitPrefix("abcdef", 2, 5, "", 0), 2);
    // The break lies after both spaces, at the "c". Without a further word the answer is one past
    // the end, 3 for "ab".
    EXPECT_EQ(NextWordBreak("ab  cd", 1), 5);
    EXPECT_EQ(NextWordBreak("ab", 1), 3);
}

}  // namespace
}  // namespace quenvail::html
