// The text selection: an anchor and a focus, each a text element with a byte offset into its
// shown text, and the set of text elements between them in list order that take part.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "html/css/Glimmet.CssKeywords.h"
#include "html/dom/Glimmet.Document.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

namespace {

// Offsets into shown text count bytes, not characters, so the value returned is the offset just
// past the last byte.
int32_t ByteLength(const TGlimmetElement* element) {
    return static_cast<int32_t>(element->GetDisplayText().size());
}

}  // namespace

TGlimmetElement* TGlimmetDocument::TextElementAt(float x, float y, float clientX, float clientY) {
    (void)clientX;
    (void)clientY;  // the text look-ups place fixed boxes by their document position
    TGlimmetElement* hit = renderRoot_->GetTextAtPoint(x, y);
    // A point outside any text falls back to the nearest text, so a drag through a margin still
    // finds an end to extend to.
    if (!hit) hit = renderRoot_->GetNearestText(x, y);
    // Only elements in the document's own list pass. The selection works with list indexes, and a
    // hit without a slot could not be ordered against the others.
    return hit && IndexOf(hit) != SIZE_MAX ? hit : nullptr;
}

// Drops the former selection and puts the anchor under the point. The selected set stays empty
// until ExtendSelection supplies a focus, so a plain press shows nothing as selected.
int32_t TGlimmetDocument::StartSelection(float x, float y, float clientX, float clientY) {
    if (!root_ || !renderRoot_) return 0;
    SelectionAnchor = TextElementAt(x, y, clientX, clientY);
    SelectionFocus = nullptr;
    AnchorOffset = FocusOffset = 0;
    SelectedSet.clear();
    // Set even when no text was found; ExtendSelection tests the anchor as well and then does
    // nothing.
    Selecting = true;
    if (SelectionAnchor) AnchorOffset = TextOffsetAt(SelectionAnchor, x);
    return AnchorOffset;
}

bool TGlimmetDocument::ExtendSelection(float x, float y, float clientX, float clientY) {
    if (!Selecting || !SelectionAnchor || !root_ || !renderRoot_) return false;
    TGlimmetElement* element = TextElementAt(x, y, clientX, clientY);
    if (!element) return false;
    const int32_t offset = TextOffsetAt(element, x);
    // The same element and offset would give the same set, so the caller hears that no repaint is
    // due.
    if (element == SelectionFocus && offset == FocusOffset) return false;
    SelectionFocus = element;
    FocusOffset = offset;
    UpdateSelectedSet();
    return true;
}

bool TGlimmetDocument::SelectWordAt(float x, float y) {
    if (!root_ || !renderRoot_) return false;
    TGlimmetElement* element = TextElementAt(x, y, x, y);
    // Text is cut into word and white-space runs, so a run that is not white space is a word.
    if (!element || element->IsWhiteSpace()) return false;
    // Clears first because ClearSelection also resets WordOrigin, the offsets and Selecting, which
    // are all set below.
    ClearSelection();
    SelectionAnchor = SelectionFocus = WordOrigin = element;
    AnchorOffset = 0;
    FocusOffset = ByteLength(element);
    Selecting = true;
    // Both indexes are set here because this path fills the set with its single element and does
    // not go through UpdateSelectedSet.
    AnchorIndex = FocusIndex = ListIndexOf(element);
    SelectedSet.insert(element);
    return true;
}

bool TGlimmetDocument::ExtendWordSelection(float x, float y, float clientX, float clientY) {
    if (!Selecting || !WordOrigin || !root_ || !renderRoot_) return false;
    TGlimmetElement* element = TextElementAt(x, y, clientX, clientY);
    if (!element) return false;
    const int32_t origin = ListIndexOf(WordOrigin), at = ListIndexOf(element);
    if (origin < 0 || at < 0) return false;
    // The origin word stays whole in both directions by trading roles. With the origin at index 8
    // and the pointer at 5, element 5 becomes the anchor and the origin the focus; at index 11 the
    // origin is the anchor again. The anchor therefore never follows the focus, and the offsets
    // can run from 0 to the focus's full length.
    SelectionAnchor = at < origin ? element : WordOrigin;
    SelectionFocus = at > origin ? element : WordOrigin;
    AnchorOffset = 0;
    FocusOffset = ByteLength(SelectionFocus);
    UpdateSelectedSet();
    return true;
}

void TGlimmetDocument::SelectAll() {
    TGlimmetElement* first = nullptr;
    TGlimmetElement* last = nullptr;
    ForEachElement([&](TGlimmetElement* element) {
        if (!element->IsText()) return;
        if (!first) first = element;
        last = element;
    });
    // A document without text keeps the selection it had.
    if (!first) return;
    SelectionAnchor = first;
    SelectionFocus = last;
    AnchorOffset = 0;
    FocusOffset = ByteLength(last);
    UpdateSelectedSet();
}

void TGlimmetDocument::ClearSelection() {
    SelectedSet.clear();
    SelectionAnchor = SelectionFocus = WordOrigin = nullptr;
    AnchorOffset = FocusOffset = 0;
    AnchorIndex = FocusIndex = -1;
    Selecting = false;
}

// Rebuilds the set from nothing on each change, so elements that a shrinking drag leaves behind
// drop out. If an end is missing or has no list index, the set stays empty and the stored indexes
// keep their old values.
void TGlimmetDocument::UpdateSelectedSet() {
    SelectedSet.clear();
    if (!SelectionAnchor || !SelectionFocus) return;
    const int32_t anchor = ListIndexOf(SelectionAnchor), focus = ListIndexOf(SelectionFocus);
    if (anchor < 0 || focus < 0) return;
    AnchorIndex = anchor;
    FocusIndex = focus;
    // The ends may come in either order: anchor 7 and focus 3 visit slots 3 to 7, both included.
    // The negative test above must come before the casts to size_t.
    for (size_t i = static_cast<size_t>(std::min(anchor, focus)); i <= static_cast<size_t>(std::max(anchor, focus));
         ++i) {
        TGlimmetElement* element = elements_[i].get();
        // Slots emptied by removals stay in the list until it is compacted, so null entries are
        // normal here.
        if (!element || !element->IsText()) continue;
        const TGlimmetElement* parent = element->Parent();
        // user-select is read from the text element itself, visibility from its parent. Text that
        // fails a test is left out, but the range goes on past it.
        if (!parent || element->Css().userSelect == kUserSelectNone || parent->Css().visibility != kVisibilityVisible ||
            UnderDisplayNone(parent))
            continue;
        SelectedSet.insert(element);
    }
}

// Turns the two ends into the slice of one element, using the indexes that UpdateSelectedSet
// stored. Say the anchor is at index 5, offset 3, and the focus at index 2, offset 4, in texts of
// 10 bytes: the focus element gives [4, 10), those between give [0, 10) and the anchor element
// gives [0, 3).
bool TGlimmetDocument::GetSelectionRange(const TGlimmetElement* element, int32_t& start, int32_t& end) const {
    start = end = 0;
    if (!SelectionAnchor || !SelectionFocus || !SelectedSet.contains(const_cast<TGlimmetElement*>(element)))
        return false;
    const auto length = static_cast<int32_t>(element->GetDisplayText().size());
    if (SelectionAnchor == SelectionFocus) {
        if (element != SelectionAnchor) {
            end = length;
            return length > 0;
        }
        start = AnchorOffset;
        end = FocusOffset;
        // A drag to the left within one element leaves the focus offset below the anchor offset;
        // callers get the lower one first.
        if (end < start) std::swap(start, end);
        return start != end;
    }
    // The end with the lower list index comes first in the document.
    const bool anchorFirst = FocusIndex >= AnchorIndex;
    const TGlimmetElement* first = anchorFirst ? SelectionAnchor : SelectionFocus;
    const TGlimmetElement* last = anchorFirst ? SelectionFocus : SelectionAnchor;
    if (element == first) {
        start = anchorFirst ? AnchorOffset : FocusOffset;
        end = length;
    } else if (element == last) {
        end = anchorFirst ? FocusOffset : AnchorOffset;
    } else {
        end = length;
    }
    // An end that touches no byte, such as a last element with offset 0, counts as not selected.
    return start < end;
}

}  // namespace quenvail::html
