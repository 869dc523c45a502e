// Which bytes of a text element the document's selection covers, for painting.

#include <string>
#include <utility>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"

namespace quenvail::html {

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
    return start < end;
}

}  // namespace quenvail::html
