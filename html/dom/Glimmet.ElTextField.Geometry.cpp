// The text fields' geometry: line height, intrinsic sizes, the pixel of a byte offset and
// back, keeping the caret in view, and the text area's scroll bar. Local coordinates are
// pixels from the top-left corner of the content box (the first render item's placement).

#include <algorithm>
#include <cmath>

#include "html/base/Glimmet.Container.h"
#include "html/canvas/Glimmet.Canvas.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.ElTextField.h"
#include "html/dom/Glimmet.FieldText.h"
#include "html/dom/Glimmet.FormControl.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {
namespace {

// Rows and row groups do not move the cells inside them on their own (the cell's position
// already counts from the table's rows).
bool SkipsPlacement(const TGlimmetRenderItem& item) {
    // An item without an element has no display value to test, so its placement counts.
    const TGlimmetElement* element = item.Element();
    if (!element) return false;
    switch (element->Css().display) {
        case TGlimmetDisplay::TableRow:
        case TGlimmetDisplay::TableRowGroup:
        case TGlimmetDisplay::TableHeaderGroup:
        case TGlimmetDisplay::TableFooterGroup: return true;
        default: return false;
    }
}

// The sum of the placements of the item and its ancestors, rows and row groups skipped.
void PlacementOrigin(const TGlimmetRenderItem* item, float& x, float& y) {
    // For a field at 5,3 in a cell at 100,20, in a row at 0,20, in a table at 10,50, the sum is
    // 115,73: the row's 20 is left out because the cell's 20 already holds it.
    x = y = 0;
    for (; item; item = item->Parent()) {
        if (SkipsPlacement(*item)) continue;
        x += item->Pos.x;
        y += item->Pos.y;
    }
}

// Three bytes in UTF-8. The password code converts between bullets and bytes with this size, so it
// must remain a single character.
constexpr std::string_view kBullet = "\xE2\x80\xA2";  // U+2022

}  // namespace

TGlimmetCanvas* TGlimmetElTextBase::FieldCanvas() const { return ControlCanvas(*this); }

bool TGlimmetElTextBase::CaretPhaseOn() const {
    const TGlimmetContainer* container = Container();
    return container && container->CaretShown();
}

// Without a render item the result is false and both outputs keep their old values.
bool TGlimmetElTextBase::ContentSize(float& width, float& height) const {
    const TGlimmetRenderItem* item = FirstRenderItem();
    if (!item) return false;
    width = item->Pos.width;
    height = item->Pos.height;
    return true;
}

float TGlimmetElTextBase::TextWidthOf(std::string_view text) const {
    TGlimmetCanvas* canvas = FieldCanvas();
    return canvas && !text.empty() ? canvas->TextWidth(text, Css().font) : 0;
}

// The count must not be negative, since it sizes a string. Without a canvas the font's stored
// digit width stands in for measuring.
float TGlimmetElTextBase::ZerosWidth(int32_t count) const {
    if (TGlimmetCanvas* canvas = FieldCanvas()) return canvas->TextWidth(std::string(count, '0'), Css().font);
    return static_cast<float>(count) * Css().fontMetrics.chWidth;
}

// A computed line height of 0 or less counts as unset and gives way to the font's own.
float TGlimmetElTextBase::LineHeightOf() const {
    return Css().lineHeightPx > 0 ? Css().lineHeightPx : Css().fontMetrics.lineHeight;
}

// One bullet for each character, not for each byte: a password of two characters shows as 6 bytes
// whatever its own length in bytes. Offsets into the result therefore differ from offsets into
// FieldValue.
std::string TGlimmetElTextBase::DisplayValue() const {
    if (!Password) return FieldValue;
    std::string bullets;
    const int32_t count = CharCount(FieldValue);
    bullets.reserve(static_cast<size_t>(count) * kBullet.size());
    for (int32_t i = 0; i < count; ++i) bullets.append(kBullet);
    return bullets;
}

void TGlimmetElTextInput::GetContentSize(TGlimmetSize& size, float) {
    size.width = ZerosWidth(ParsePositiveInt(GetAttribute("size", "20"), 20));
    size.height = Css().GetLineHeight();
}

void TGlimmetElTextArea::GetContentSize(TGlimmetSize& size, float) {
    size.width = ZerosWidth(Cols);
    size.height = static_cast<float>(Rows) * LineHeightOf();
}

float TGlimmetElTextBase::TextAlignOffset(std::string_view lineText) const {
    // The keyword list: left;right;center;justify;-webkit-center;-webkit-left;-webkit-right.
    const uint8_t align = Css().textAlign;
    // The numbers are places in the list above, counted from 0. Justify is neither right nor
    // centre and so starts at the left edge.
    const bool right = align == 1 || align == 6;
    const bool centre = align == 2 || align == 4;
    if ((!right && !centre) || !FieldCanvas() || !FirstRenderItem()) return 0;
    const float free = FirstRenderItem()->Pos.width - TextWidthOf(lineText);
    // A text as wide as the box or wider starts at the left. With a box of 100 and a text of 60,
    // the offset is 40 for right and 20 for centre.
    if (free <= 0) return 0;
    return right ? free : free / 2;
}

// Finds the character boundary nearest to x by halving the range between two boundaries and
// measuring the prefix up to the middle one. A point left of the text gives 0 and one beyond its
// end gives the full length. The result is a byte offset into the text passed in, which for a
// password means the bullets.
int32_t TGlimmetElTextBase::HitTestText(std::string_view text, float x) const {
    // Without a canvas nothing is measured: the caret cannot be placed by pixels.
    if (text.empty() || x <= 0 || !FieldCanvas()) return 0;
    int32_t lo = 0, hi = static_cast<int32_t>(text.size());
    float loWidth = 0, hiWidth = TextWidthOf(text);
    for (;;) {
        // The middle byte may lie inside a character, so it is moved back to a character start. If
        // that lands on lo, the next start after lo is tried instead, and the search ends when
        // that one reaches hi.
        int32_t mid = PrevCharPos(text, (lo + hi) / 2 + 1);
        if (mid <= lo) mid = NextCharPos(text, lo);
        if (mid >= hi) break;
        const float width = TextWidthOf(text.substr(0, mid));
        if (width <= x) {
            lo = mid;
            loWidth = width;
        } else {
            hi = mid;
            hiWidth = width;
        }
    }
    // With boundaries at 10 and 18, an x of 15 gives the right one; at 14 the distances are equal
    // and the left one is kept.
    return std::fabs(x - hiWidth) < std::fabs(x - loWidth) ? hi : lo;
}

bool TGlimmetElTextBase::ToLocal(float& x, float& y) const {
    const TGlimmetRenderItem* item = FirstRenderItem();
    if (!item) return false;
    float ox = 0, oy = 0;
    PlacementOrigin(item, ox, oy);
    x -= ox;
    y -= oy;
    return true;
}

int32_t TGlimmetElTextBase::PosFromPoint(float x, float y) const {
    // Owns the text that line views in the single-line case, so it must live until the hit test is
    // done.
    std::string shown;
    std::string_view line;
    int32_t start = 0;
    if (MultiLine) {
        const float lineHeight = LineHeightOf();
        // With a line height of 20, a y of 25 and a scroll of 30, 55 / 20 rounds down to row 2.
        // The clamp below sends a point above or below the text to the first or last line.
        const float row = lineHeight > 0 ? std::floor((y + ScrollY) / lineHeight) : 0;
        const float last = static_cast<float>(LineCount(FieldValue) - 1);
        const auto index = static_cast<int32_t>(std::clamp<float>(row, 0, last));
        line = LineText(FieldValue, index);
        start = LineStart(FieldValue, index);
    } else {
        shown = DisplayValue();
        line = shown;
    }
    // Turns the box coordinate into one that starts at the line's first character: scrolling is
    // added and the alignment offset taken off.
    const int32_t g = HitTestText(line, x + ScrollX - TextAlignOffset(line));
    // Here g counts bytes of bullets: 6 / 3 gives character 2, which CharOffset turns into a byte
    // offset in the real value.
    if (Password && !MultiLine) return CharOffset(FieldValue, g / static_cast<int32_t>(kBullet.size()));
    return start + g;
}

TGlimmetLineCol TGlimmetElTextBase::CaretLine() const {
    return MultiLine ? CaretLineCol(FieldValue, CaretPos) : TGlimmetLineCol{0, CaretPos};
}

bool TGlimmetElTextBase::CaretPixel(float& x, float& y) const { return CaretPixelOf(CaretLine(), x, y); }

// The line and column passed in must belong to the present CaretPos, because the start of the line
// is found by subtracting the column from it. The result has scrolling already taken off, so it
// can be negative or beyond the box.
bool TGlimmetElTextBase::CaretPixelOf(const TGlimmetLineCol& caret, float& x, float& y) const {
    if (!FieldCanvas()) return false;
    if (MultiLine) {
        // The caret's line up to the caret.
        x = TextWidthOf(std::string_view(FieldValue).substr(CaretPos - caret.column, caret.column)) - ScrollX;
        y = static_cast<float>(caret.line) * LineHeightOf() - ScrollY;
    } else {
        const std::string_view value = FieldValue;
        const std::string shown = DisplayValue();
        // The caret's byte offset fits the real value, not the bullets: after two characters the
        // prefix is 6 bytes of bullets, however long those characters are.
        const size_t prefix = Password ? static_cast<size_t>(CharCount(value.substr(0, CaretPos))) * kBullet.size()
                                       : static_cast<size_t>(CaretPos);
        x = TextWidthOf(std::string_view(shown).substr(0, prefix)) - ScrollX;
        y = 0;
    }
    return true;
}

bool TGlimmetElTextBase::CaretScreenRect(float& x, float& y, float& height) const {
    const TGlimmetRenderItem* item = FirstRenderItem();
    if (!item || !CaretPixel(x, y)) return false;
    float ox = 0, oy = 0;
    PlacementOrigin(item, ox, oy);
    x += ox;
    y += oy;
    // The height of the font's line, not the CSS line height that spaces the rows.
    height = Css().fontMetrics.lineHeight;
    return true;
}

void TGlimmetElTextBase::EnsureCaretVisible(float width, float height) {
    float cx = 0, cy = 0;
    const TGlimmetLineCol caret = CaretLine();
    if (!CaretPixelOf(caret, cx, cy)) return;
    // The pixel already has the scroll taken off, so the excess is added to ScrollX as a
    // correction. A caret at 130 in a box of 100 scrolls by 30 plus the margin.
    if (cx > width - kCaretMargin) ScrollX += cx - width + kCaretMargin;
    if (cx < kCaretMargin) ScrollX += cx - kCaretMargin;
    ScrollX = std::max(ScrollX, 0.0f);
    if (!MultiLine) return;
    const float lineHeight = LineHeightOf();
    if (cy < 0) ScrollY += cy;
    // With a box of 60 and lines of 20, a caret at 50 ends at 70, so the text scrolls by 10 and
    // the whole line shows.
    if (cy + lineHeight > height) ScrollY += cy + lineHeight - height;
    // Typing runs this at every key: the lines before the caret are counted already.
    const int32_t lines = caret.line + LineCount(std::string_view(FieldValue).substr(CaretPos));
    // The caret's own line is counted in the second part only: with five lines and the caret on
    // the third, 2 + 3 gives 5.
    const float most = static_cast<float>(lines) * lineHeight - height;
    // The upper bound also pulls the scroll back when the text has become shorter.
    ScrollY = std::clamp(ScrollY, 0.0f, std::max(most, 0.0f));
}

// No bar for a single-line field or a text that fits. A returned bar therefore has a maxScroll
// above 0, which its users may divide by.
std::optional<TGlimmetFieldScrollbar> TGlimmetElTextBase::ScrollbarGeometry(float width, float height) const {
    if (!MultiLine) return std::nullopt;
    const float total = static_cast<float>(LineCount(FieldValue)) * LineHeightOf();
    TGlimmetFieldScrollbar bar;
    bar.maxScroll = total - height;
    if (bar.maxScroll <= 0) return std::nullopt;
    bar.barX = width - kScrollbarWidth;
    bar.height = height;
    // The thumb takes the share of the bar that the box shows of the text, but at least
    // kSmallestThumb and at most the bar. With a height of 100 and a text of 400 the share is 25;
    // if that stands, the track is 75, and a scroll of 150 out of 300 puts the thumb at 37.5.
    bar.thumbHeight = std::min(std::max(height * height / total, kSmallestThumb), height);
    const float track = height - bar.thumbHeight;
    bar.thumbY = track > 0 ? track * ScrollY / bar.maxScroll : 0;
    return bar;
}

// The inverse of thumbY in ScrollbarGeometry: on a track of 75 with a maxScroll of 300, a thumb
// top of 37.5 gives a scroll of 150. The clamp holds the ends when the thumb is dragged past them.
void TGlimmetElTextBase::ScrollToThumb(float thumbTop) {
    float width = 0, height = 0;
    if (!ContentSize(width, height)) return;
    const std::optional<TGlimmetFieldScrollbar> bar = ScrollbarGeometry(width, height);
    if (!bar) return;
    const float track = height - bar->thumbHeight;
    const float target = track > 0 ? thumbTop / track * bar->maxScroll : 0;
    ScrollY = std::clamp(target, 0.0f, bar->maxScroll);
}

}  // namespace quenvail::html
