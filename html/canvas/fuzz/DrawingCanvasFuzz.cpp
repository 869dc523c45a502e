// Feeds any bytes, text formats and box sizes to the drawing canvas's text layout over the
// cairo canvas: MeasureText, DrawText (on an image surface) and ShortenTextEx. Checks what
// the answers must satisfy: at most 10,000 lines, finite widths, every line a piece of its
// paragraph that starts on a grapheme boundary (without an ellipsis in play), a shortened
// text either the text itself or ending in "…", and a paint that leaves the context clean.
//
// Input: a six-byte header, then the text (at most kMaxTextBytes of it).
//   0  format: bit 0 word wrap, bit 1 right to left, bits 2..3 horizontal alignment,
//      bit 4 end ellipsis, bit 5 clip, bits 6..7 vertical alignment (3, 5, 6 or 9)
//   1  box width, 2 box height: FuzzSize codes, times 4 below the special values
//   3  font: bits 0..1 family, bit 2 bold, bit 3 italic, bit 4 underline, bit 5 strike-out
//   4  font size in quarter pixels (FuzzSize code)
//   5  the width ShortenTextEx gets (FuzzSize code), bit 7 of byte 3 forces its ellipsis

#include <cairo.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.Utf8.h"
#include "html/canvas/fuzz/CanvasFuzzSupport.h"
#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/canvas/Glimmet.DrawingCanvas.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;
using canvasfuzz::FuzzSize;
using canvasfuzz::Require;

namespace DrawingCanvasFuzz {

constexpr size_t kHeaderBytes = 6;
constexpr size_t kMaxTextBytes = 2048;
constexpr int kSurfaceSide = 64;
const std::string kEllipsis = "\xE2\x80\xA6";
constexpr std::array<const char*, 4> kFamilies{"sans-serif", "DejaVu Serif", "no such family", ""};
constexpr std::array<uint8_t, 4> kVertAligns{3, 5, 6, 9};

struct TFixture {
    TGlimmetCairoCanvas canvas;
    TGlimmetDrawingCanvas drawing;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSurfaceSide, kSurfaceSide);
    cairo_t* cr = cairo_create(surface);
};

TFixture& Fixture() {
    static TFixture* fixture = new TFixture;
    return *fixture;
}

float BoxSize(uint8_t code) { return code < 240 ? FuzzSize(code) * 4 : FuzzSize(code); }

// The paragraphs of the text as the layout splits them: at CR, LF or CR LF.
std::vector<std::string_view> Paragraphs(std::string_view text) {
    std::vector<std::string_view> out;
    for (size_t start = 0;;) {
        const size_t stop = std::min(text.find_first_of("\r\n", start), text.size());
        out.push_back(text.substr(start, stop - start));
        if (stop >= text.size()) break;
        size_t next = stop + 1;
        if (text[stop] == '\r' && next < text.size() && text[next] == '\n') ++next;
        if (next >= text.size()) break;
        start = next;
    }
    return out;
}

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// Each non-empty line lies in order in its paragraph and starts on one of its grapheme
// boundaries. Lines are trimmed only of spaces and tabs, and only spaces and tabs lie between
// them, so a search from the last line's end finds each (a start found inside a run of spaces
// is ambiguous for the search and let through).
void CheckCuts(std::string_view text, const TGlimmetTextLayoutLines& lines) {
    const std::vector<std::string_view> paragraphs = Paragraphs(text);
    size_t paragraph = 0, cursor = 0;
    std::vector<bool> boundary;
    const auto startParagraph = [&](size_t index) {
        const std::string_view p = paragraphs[index];
        boundary.assign(p.size() + 1, false);
        for (int64_t pos = 1; pos <= static_cast<int64_t>(p.size());) {
            boundary[static_cast<size_t>(pos - 1)] = true;
            pos = NextGraphemeBoundary(p, pos);
        }
        boundary[p.size()] = true;
        cursor = 0;
    };
    startParagraph(0);
    for (const TGlimmetTextLayoutLine& line : lines) {
        if (line.Text.empty()) continue;
        size_t at = paragraphs[paragraph].find(line.Text, cursor);
        while (at == std::string_view::npos) {
            Require(paragraph + 1 < paragraphs.size(), "a line is a piece of its paragraph");
            startParagraph(++paragraph);
            at = paragraphs[paragraph].find(line.Text);
        }
        const std::string_view p = paragraphs[paragraph];
        Require(boundary[at] || IsSpaceOrTab(p[at]) || (at > 0 && IsSpaceOrTab(p[at - 1])),
                "a line starts on a grapheme boundary");
        cursor = at + line.Text.size();
    }
}

}  // namespace DrawingCanvasFuzz

QUENVAIL_FUZZ_TARGET(DrawingCanvasFuzz) {
    if (size < kHeaderBytes) return 0;
    TFixture& fixture = Fixture();
    TGlimmetDrawingCanvas& drawing = fixture.drawing;
    const std::string_view text(reinterpret_cast<const char*>(data + kHeaderBytes),
                                std::min(size - kHeaderBytes, kMaxTextBytes));
    TGlimmetTextFormat format;
    format.WordWrap = data[0] & 1;
    format.RightToLeft = (data[0] >> 1) & 1;
    format.HorzAlign = (data[0] >> 2) & 3;
    format.EndEllipsis = (data[0] >> 4) & 1;
    format.Clip = (data[0] >> 5) & 1;
    format.VertAlign = kVertAligns[data[0] >> 6];
    const float boxWidth = BoxSize(data[1]), boxHeight = BoxSize(data[2]);
    drawing.SetFont(kFamilies[data[3] & 3], FuzzSize(data[4]), {0x20, 0x40, 0x80, 0xFF}, (data[3] & 4) != 0);
    drawing.Font.Style |= (data[3] >> 2) & (kFontItalic | kFontUnderline | kFontStrikeOut);

    drawing.SetTarget(&fixture.canvas);
    const TGlimmetTextLayoutResult measured = drawing.MeasureText(text, format, boxWidth, boxHeight);
    Require(measured.LineCount >= 0 && measured.LineCount <= TGlimmetDrawingCanvas::kMaxLines, "line limit");
    Require(static_cast<size_t>(measured.LineCount) == drawing.Lines().size(), "line count");
    Require(std::isfinite(measured.Width) && measured.Width >= 0, "finite width");
    if (format.EndEllipsis == 0 && measured.LineCount > 0) CheckCuts(text, drawing.Lines());

    fixture.canvas.BeginPaint(fixture.cr);
    const TGlimmetTextLayoutResult drawn = drawing.DrawText(text, format, 2, 2, boxWidth, boxHeight);
    fixture.canvas.EndPaint();
    Require(drawn.LineCount == measured.LineCount, "drawing lays out as measuring");
    Require(cairo_status(fixture.cr) == CAIRO_STATUS_SUCCESS, "the context has no error");

    const bool force = (data[3] & 0x80) != 0;
    const std::string shortened = drawing.ShortenTextEx(text, force, FuzzSize(data[5]));
    const bool endsInEllipsis =
        shortened.size() >= kEllipsis.size() && shortened.compare(shortened.size() - 3, 3, kEllipsis) == 0;
    Require(endsInEllipsis || (!force && shortened == text) || drawing.TextHeight() == 0, "shortened or whole");
    drawing.ClearTarget();
    return 0;
}
