// The text fields' pointer: a press places the caret (or grabs the scroll bar's thumb), a
// double click selects a word, drags extend the selection by characters or whole words, the
// wheel scrolls a text area by three lines.

#include <algorithm>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElTextField.h"

namespace quenvail::html {

// The handlers share WordDrag, ThumbDrag and the selection offsets. A press resets both flags,
// then leaves either a thumb grab or a bare anchor; a double click stores the word's range, and
// later moves act on whichever flag is set. Points go through ToLocal before they are compared
// with the bar or the text. CaretMoved is only raised here; Draw does the scrolling it asks for.
bool TGlimmetElTextBase::OnLButtonDown() {
    const bool result = TGlimmetHtmlTag::OnLButtonDown();
    if (IsDisabled()) return result;
    WordDrag = false;
    ThumbDrag = false;
    if (Document()) Document()->SetFocus(this);
    float x = Document() ? Document()->PressX : 0, y = Document() ? Document()->PressY : 0;
    ToLocal(x, y);
    float width = 0, height = 0;
    const std::optional<TGlimmetFieldScrollbar> bar =
        ContentSize(width, height) ? ScrollbarGeometry(width, height) : std::nullopt;
    if (bar && x >= bar->barX) {
        ThumbDrag = true;
        const bool onThumb = y >= bar->thumbY && y < bar->thumbY + bar->thumbHeight;
        // A press beside the thumb grabs it by its middle, so it jumps there: with a thumb of 40
        // and y at 100, the top goes to 80.
        ThumbGrab = onThumb ? y - bar->thumbY : bar->thumbHeight / 2;
        ScrollToThumb(y - ThumbGrab);
        return true;
    }
    CaretPos = PosFromPoint(x, y);
    CaretMoved = true;
    ClearSelection();
    // Set after ClearSelection, which resets both ends. SelEnd stays -1, so nothing counts as
    // selected until a move sets it.
    SelAnchor = CaretPos;
    return true;
}

bool TGlimmetElTextBase::OnDblClick() {
    if (IsDisabled()) return false;
    SelectWordAtCaret();
    if (HasSelection()) {
        WordDrag = true;
        WordStart = SelAnchor;
        WordEnd = SelEnd;
    }
    return HasSelection();
}

bool TGlimmetElTextBase::OnMouseMove(float x, float y) {
    if (IsDisabled()) return false;
    ToLocal(x, y);
    if (ThumbDrag) {
        ScrollToThumb(y - ThumbGrab);
        return true;
    }
    const int32_t p = PosFromPoint(x, y);
    int32_t position = p;
    if (WordDrag) {
        const bool after = p >= WordStart;
        // The anchor switches sides so that the first word stays selected: for a word at 4 to 9,
        // dragging left of 4 anchors at 9.
        SelAnchor = after ? WordStart : WordEnd;
        if (const std::optional<TGlimmetWordRange> word = WordAt(p)) position = after ? word->end : word->start;
    } else if (p == CaretPos) {
        return false;
    }
    SelEnd = CaretPos = position;
    CaretMoved = true;
    return true;
}

std::string TGlimmetElTextBase::GetCursor(float x, float y) const {
    float width = 0, height = 0;
    if (ToLocal(x, y) && ContentSize(width, height))
        if (const std::optional<TGlimmetFieldScrollbar> bar = ScrollbarGeometry(width, height); bar && x >= bar->barX)
            return "default";
    return Css().cursor;
}

bool TGlimmetElTextArea::OnMouseWheel(int32_t delta) {
    float width = 0, height = 0;
    if (!ContentSize(width, height)) return false;
    const std::optional<TGlimmetFieldScrollbar> bar = ScrollbarGeometry(width, height);
    if (!bar) return false;
    const float step = static_cast<float>(kWheelLines) * LineHeightOf();
    // A delta of zero or less scrolls down.
    ScrollY = std::clamp(delta <= 0 ? ScrollY + step : ScrollY - step, 0.0f, bar->maxScroll);
    return true;
}

}  // namespace quenvail::html
