// Text of the drawing canvas: single lines, shortening with "…", word wrap and the
// line-oriented layout that MeasureText and DrawText share.

#include <algorithm>
#include <cmath>

#include "html/base/Glimmet.CssLength.h"
#include "html/base/Glimmet.Utf8.h"
#include "html/canvas/Glimmet.DrawingCanvas.h"

namespace quenvail::html {

namespace {

// Breaks text into lines that fit a box, measures them and draws them with underline and
// strike-out. LayoutText splits the text into paragraphs and collects the lines in lines_, which
// DrawText then reads for alignment and output. A paragraph too wide for the box first takes the
// target's own line breaks and falls back to a greedy word wrap. Widths are measured in font_, so
// SelectFont has to succeed first; the wrap helpers rely on LayoutText having called it. Positions
// in the wrapping code are 1-based byte positions, and an end position is the first byte after the
// piece.
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
// Widths within this of the box still fit: float measuring noise.
constexpr float kFitTolerance = 0.01f;

bool IsSpaceOrTab(int32_t c) { return c == ' ' || c == '\t'; }

// Without trailing bytes below 33 (spaces and control characters; no UTF-8 sequence has one).
std::string_view TrimControls(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && static_cast<unsigned char>(text[n - 1]) < 33) --n;
    return text.substr(0, n);
}

// Unlike TrimControls this keeps trailing control characters, so a stored line loses only its
// spaces and tabs.
std::string_view TrimSpaces(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && IsSpaceOrTab(text[n - 1])) --n;
    return text.substr(0, n);
}

// Bytes from..to - 1 of a text, positions 1-based.
std::string_view Piece(std::string_view text, int64_t from, int64_t to) {
    return text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from));
}

}  // namespace

// Returns where the next word starts, or length + 1. Spaces belong to the word before them: in "ab
// cd" the break from 1 is 5, and from 5 it is 7. Each cluster is judged by its first code point,
// and the first cluster never breaks, so a call within the text moves on by at least one.
int64_t NextWordBreak(std::string_view text, int64_t pos) {
    const auto length = static_cast<int64_t>(text.size());
    pos = std::max<int64_t>(pos, 1);
    int32_t previous = 0;
    for (int32_t clusters = 0; pos <= length; ++clusters) {
        int64_t at = pos;
        const int32_t current = DecodeUtf8(text, at);
        if (clusters > 0) {
            const bool previousSpace = IsSpaceOrTab(previous), currentSpace = IsSpaceOrTab(current);
            if (previousSpace && !currentSpace) return pos;
            // Text without spaces can still break on either side of a class 1 character, but not
            // between such a character and a space after it.
            if (!previousSpace && !currentSpace && (LineBreakClass(previous) == 1 || LineBreakClass(current) == 1))
                return pos;
            // Caps a run that offers no break, so one call stays short and the wrap gets a piece
            // it can measure.
            if (clusters >= TGlimmetDrawingCanvas::kMaxWordClusters) return pos;
        }
        previous = current;
        pos = NextGraphemeBoundary(text, pos);
    }
    return length + 1;
}

// y is the top of the line, not the baseline. With ascent 12 and xHeight 7 the underline lies at y
// + 14 and the strike-out at y + 8.5.
void TGlimmetDrawingCanvas::DrawDecorations(float x, float y, float width) {
    if (!(width > 0)) return;
    if ((Font.Style & kFontUnderline) != 0) {
        const float lineY = y + metrics_.ascent + 2;
        Target->DrawLine(Font.Color, 0, x, lineY, x + width, lineY, 1.0f);
    }
    if ((Font.Style & kFontStrikeOut) != 0) {
        const float lineY = y + metrics_.ascent - metrics_.xHeight / 2;
        Target->DrawLine(Font.Color, 0, x, lineY, x + width, lineY, 1.0f);
    }
}

void TGlimmetDrawingCanvas::TextOut(std::string_view text, float x, float y) {
    if (!SelectFont()) return;
    Target->DrawTextUnbounded(text, font_, Font.Color, x, y);
    DrawDecorations(x, y, Target->TextWidth(text, font_));
}

float TGlimmetDrawingCanvas::TextWidth(std::string_view text) {
    return SelectFont() ? Target->TextWidth(text, font_) : 0;
}

float TGlimmetDrawingCanvas::TextHeight() { return SelectFont() ? metrics_.lineHeight : 0; }

// Finds the longest run of whole graphemes from start that fits maxWidth together with the suffix,
// and returns the position after it. The result is start when not even one fits or no font can be
// selected. The binary search takes widths to grow with the prefix.
int64_t TGlimmetDrawingCanvas::FitPrefix(std::string_view text, int64_t start, int64_t end, std::string_view suffix,
                                         float maxWidth) {
    if (!SelectFont()) return start;
    end = std::min<int64_t>(end, static_cast<int64_t>(text.size()) + 1);
    // The byte count bounds the number of graphemes, and an end at or before start gives a limit
    // that skips the loop. In very long text only the first kMaxPrefixBoundaries graphemes are
    // candidates.
    const int64_t limit = std::min<int64_t>(end - start, kMaxPrefixBoundaries);
    std::vector<int64_t> boundaries;
    for (int64_t pos = start; static_cast<int64_t>(boundaries.size()) < limit;) {
        pos = NextGraphemeBoundary(text, pos);
        // A grapheme that reaches past end is left out rather than split.
        if (pos > end || pos <= start) break;
        boundaries.push_back(pos);
        if (pos == end) break;
    }
    size_t lo = 0, hi = boundaries.size();
    std::string candidate;
    while (lo < hi) {
        // Rounding up keeps mid at 1 or more, so the index below is valid, and lets lo = mid make
        // progress. With 5 boundaries of which 3 fit, mid is 3, then 4, and lo ends at 3.
        const size_t mid = (lo + hi + 1) / 2;
        candidate.assign(Piece(text, start, boundaries[mid - 1]));
        candidate.append(suffix);
        if (Target->TextWidth(candidate, font_) <= maxWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo == 0 ? start : boundaries[lo - 1];
}

// Text that fits comes back unchanged unless forceEllipsis is set, which marks text left out after
// it. When no grapheme fits beside the ellipsis, the ellipsis alone is returned, even if it is
// wider than maxWidth.
std::string TGlimmetDrawingCanvas::ShortenTextEx(std::string_view text, bool forceEllipsis, float maxWidth) {
    if (!SelectFont()) return {};
    std::string candidate(forceEllipsis ? TrimControls(text) : text);
    if (forceEllipsis) candidate.append(kEllipsis);
    if (Target->TextWidth(candidate, font_) <= maxWidth) return candidate;
    const int64_t fit = FitPrefix(text, 1, static_cast<int64_t>(text.size()) + 1, kEllipsis, maxWidth);
    // Trimming again after the cut avoids a gap before the ellipsis: a cut after "ab " gives
    // "ab…".
    std::string shortened(TrimControls(text.substr(0, static_cast<size_t>(fit - 1))));
    shortened.append(kEllipsis);
    return shortened;
}

// Trailing spaces do not count against the box, so a word is not pushed to the next line by the
// space after it.
float TGlimmetDrawingCanvas::TrimmedWidth(std::string_view piece) {
    return Target->TextWidth(TrimControls(piece), font_);
}

// An empty piece still adds a line, which is how blank paragraphs keep their height.
void TGlimmetDrawingCanvas::AddLayoutLine(std::string_view piece) {
    const std::string_view text = TrimSpaces(piece);
    lines_.push_back({std::string(text), Target->TextWidth(text, font_)});
}

// Fills each line with as many words as fit. With room for 5 equal characters, "aa bb cc" tries
// ends 4, 7 and 9; the last is too wide, so the line is "aa bb" and the next starts at 7.
void TGlimmetDrawingCanvas::WrapWords(std::string_view paragraph, int32_t maxLines, float maxWidth) {
    const auto length = static_cast<int64_t>(paragraph.size());
    int64_t pos = 1;
    while (true) {
        int64_t end = pos;
        while (end <= length) {
            const int64_t next = NextWordBreak(paragraph, end);
            if (TrimmedWidth(Piece(paragraph, pos, next)) > maxWidth) break;
            end = next;
        }
        if (end == pos) {
            // Not even one word fits: cut it at the last grapheme that does, and take at least
            // one grapheme so that the wrap always moves on.
            end = FitPrefix(paragraph, pos, NextWordBreak(paragraph, pos), {}, maxWidth);
            if (end == pos) end = NextGraphemeBoundary(paragraph, pos);
        }
        AddLayoutLine(Piece(paragraph, pos, end));
        pos = end;
        while (pos <= length && IsSpaceOrTab(paragraph[static_cast<size_t>(pos - 1)])) ++pos;
        // Stops only once lines_ holds one line more than maxLines; LayoutText recognises cut text
        // by that extra line. The count includes lines of earlier paragraphs.
        if (pos > length || static_cast<int64_t>(lines_.size()) > maxLines) return;
    }
}

void TGlimmetDrawingCanvas::WrapParagraph(std::string_view paragraph, bool rightToLeft, int32_t maxLines,
                                          float maxWidth) {
    if (TrimmedWidth(paragraph) <= maxWidth) {
        AddLayoutLine(paragraph);
        return;
    }
    const auto length = static_cast<int64_t>(paragraph.size());
    TGlimmetTextEnds ends;
    // Breaks that stop short of the paragraph's end would lose text, so they are rejected as a
    // whole.
    if (!Target->BreakTextLines(paragraph, font_, rightToLeft, ends, maxWidth) || ends.empty() ||
        ends.back() < length) {
        WrapWords(paragraph, maxLines, maxWidth);
        return;
    }
    // The engine's lines, taken only where they fit; cuts move to the next grapheme boundary.
    int64_t start = 1, pos = 1;
    for (const int32_t end : ends) {
        if (static_cast<int64_t>(lines_.size()) > maxLines) return;
        // An end offset counts the bytes before it, which makes it the 1-based position of the
        // line's last byte: an end of 3 moves pos from 1 to 4. An end inside a grapheme puts all
        // of it on this line.
        const int64_t last = std::min<int64_t>(end, length);
        while (pos <= last) pos = NextGraphemeBoundary(paragraph, pos);
        // A repeated end, or one already passed by the move to a boundary, adds no line.
        if (pos == start) continue;
        const std::string_view piece = Piece(paragraph, start, pos);
        if (TrimmedWidth(piece) > maxWidth + kFitTolerance) {
            // Lines already accepted stay; only the text from this line on is wrapped again.
            WrapWords(paragraph.substr(static_cast<size_t>(start - 1)), maxLines, maxWidth);
            return;
        }
        AddLayoutLine(piece);
        start = pos;
    }
}

// Empty text still reports line height and ascent, but has no lines. A box side of 0 or less
// counts as unbounded.
TGlimmetTextLayoutResult TGlimmetDrawingCanvas::LayoutText(std::string_view text, const TGlimmetTextFormat& format,
                                                           float boxWidth, float boxHeight) {
    TGlimmetTextLayoutResult result;
    lines_.clear();
    if (!SelectFont()) return result;
    result.LineHeight = metrics_.lineHeight;
    result.Ascent = metrics_.ascent;
    if (text.empty()) return result;
    const float width = SanitizeLength(boxWidth), height = SanitizeLength(boxHeight);
    const bool widthBounded = width > 0;

    int32_t maxLines = kMaxLines;
    if (height > 0 && result.LineHeight > 0) {
        // A box 50 high with lines of 20 takes 2 lines, and one 10 high still takes 1. The
        // quotient is compared with kMaxLines as a double, because converting a huge value to
        // int32_t first would be undefined.
        const double fitting = std::trunc((static_cast<double>(height) + kFitTolerance) / result.LineHeight);
        maxLines = fitting >= kMaxLines ? kMaxLines : fitting >= 1 ? static_cast<int32_t>(fitting) : 1;
    }

    // Paragraphs end at CR, LF or CR LF; a break at the very end starts none.
    for (size_t start = 0;;) {
        const size_t stop = std::min(text.find_first_of("\r\n", start), text.size());
        const std::string_view paragraph = text.substr(start, stop - start);
        if (format.WordWrap != 0 && widthBounded && !paragraph.empty())
            WrapParagraph(paragraph, format.RightToLeft == 1, maxLines, width);
        else
            AddLayoutLine(paragraph);
        if (stop >= text.size()) break;
        size_t next = stop + 1;
        // CR LF is one break, while LF CR is two and leaves an empty line between.
        if (text[stop] == '\r' && next < text.size() && text[next] == '\n') ++next;
        if (next >= text.size() || static_cast<int64_t>(lines_.size()) > maxLines) break;
        start = next;
    }

    const bool cut = static_cast<int64_t>(lines_.size()) > maxLines;
    if (cut) {
        lines_.resize(static_cast<size_t>(maxLines));
        result.Truncated = true;
    }
    for (size_t i = 0; i < lines_.size(); ++i) {
        TGlimmetTextLayoutLine& line = lines_[i];
        // The last kept line gets an ellipsis even when it fits, since text after it was dropped.
        // Other lines get one only when they are too wide and wrapping is off.
        const bool cutLine = cut && i + 1 == lines_.size();
        const bool tooWide = widthBounded && format.WordWrap == 0 && line.Width > width + kFitTolerance;
        if (format.EndEllipsis != 0 && (cutLine || tooWide)) {
            if (widthBounded)
                line.Text = ShortenTextEx(line.Text, cutLine, width);
            else
                line.Text.append(kEllipsis);
            line.Width = Target->TextWidth(line.Text, font_);
            result.Truncated = true;
        }
        result.Width = std::max(result.Width, line.Width);
    }
    result.LineCount = static_cast<int32_t>(lines_.size());
    result.Height = static_cast<float>(result.LineCount) * result.LineHeight;
    // Judged after cutting and shortening: three lines of 20 in a box 50 high become two, 40 high,
    // which sets Truncated but does not overflow in height. An unbounded side counts as overflow.
    result.Overflow = !(width > 0) || !(height > 0) || result.Width > width + kFitTolerance ||
                      result.Height > height + kFitTolerance;
    return result;
}

TGlimmetTextLayoutResult TGlimmetDrawingCanvas::MeasureText(std::string_view text, const TGlimmetTextFormat& format,
                                                            float boxWidth, float boxHeight) {
    return LayoutText(text, format, boxWidth, boxHeight);
}

// Lays the text out afresh, so no MeasureText call is needed before it and the lines match what
// that would report.
TGlimmetTextLayoutResult TGlimmetDrawingCanvas::DrawText(std::string_view text, const TGlimmetTextFormat& format,
                                                         float x, float y, float boxWidth, float boxHeight) {
    const TGlimmetTextLayoutResult result = LayoutText(text, format, boxWidth, boxHeight);
    if (result.LineCount == 0) return result;
    const float width = std::max(SanitizeLength(boxWidth), 0.0f);
    const float height = std::max(SanitizeLength(boxHeight), 0.0f);
    const bool clip = format.Clip != 0;
    if (clip) {
        // Leaves before SaveState, so no saved state is left without its restore.
        if (width == 0 || height == 0) return result;
        Target->SaveState();
        // The clip is set before y is shifted by the alignment, so it covers the box itself and
        // not the moved text.
        ClipRect(x, y, width, height);
    }
    // Text taller than the box moves up: centred text 30 high in a box of 20 starts 5 above it,
    // and bottom-aligned text 10 above.
    if (height > 0) {
        if (format.VertAlign == kVertAlignCenter)
            y += (height - result.Height) / 2;
        else if (format.VertAlign == kVertAlignBottom)
            y += height - result.Height;
    }
    const bool rightToLeft = format.RightToLeft == 1;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const TGlimmetTextLayoutLine& line = lines_[i];
        float lineX = x;
        // With an unbounded width, which is 0 here, lines start at x whatever the alignment. A
        // right-to-left line of 130 in a box of 100 starts at x - 30.
        if (line.Width > width) {
            // An over-wide line keeps its start visible, or its end when it reads right to left.
            if (rightToLeft && width > 0) lineX = x + width - line.Width;
        } else if (format.HorzAlign == kHorzAlignRight) {
            lineX = x + width - line.Width;
        } else if (format.HorzAlign == kHorzAlignCenter) {
            lineX = x + (width - line.Width) / 2;
        }
        const float lineY = y + static_cast<float>(i) * result.LineHeight;
        Target->DrawTextSimple(line.Text, font_, Font.Color, rightToLeft, lineX, lineY);
        DrawDecorations(lineX, lineY, line.Width);
    }
    if (clip) Target->RestoreState();
    return result;
}

}  // namespace quenvail::html
