// The keyboard focus: one focused element or none, moved by presses, by the host and along
// the element list, with keys and characters passed to the focused element.

#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/dom/Glimmet.ElTextField.h"

namespace quenvail::html {

// Walks from the element itself up through its parents, since a focusable element inside a
// display:none ancestor is hidden as well. Null gives false.
bool TGlimmetDocument::UnderDisplayNone(const TGlimmetElement* element) {
    for (const TGlimmetElement* e = element; e; e = e->Parent())
        if (e->Css().display == TGlimmetDisplay::None) return true;
    return false;
}

bool TGlimmetDocument::CanTakeFocus(const TGlimmetElement* element) {
    return element->IsFocusable() && !UnderDisplayNone(element);
}

void TGlimmetDocument::SetFocus(TGlimmetElement* element) {
    // Focusing the element that already has the focus returns here, so its blur and focus handlers
    // don't run again.
    if (element == FocusedElement) return;
    if (TGlimmetElement* old = FocusedElement) {
        old->SetPseudoClass(psid_focus, false);
        old->OnBlur();
    }
    // Switched between the two handlers: OnBlur still finds the old element in FocusedElement, and
    // OnFocus finds the new one.
    FocusedElement = element;
    if (element) {
        element->SetPseudoClass(psid_focus, true);
        element->OnFocus();
    }
    std::vector<TGlimmetPosition> redraw;
    RefreshDynamic(redraw);
}

// Turns the SIZE_MAX of a failed lookup into -1, which FocusNext's + 1 makes a start at slot 0.
int32_t TGlimmetDocument::ListIndexOf(const TGlimmetElement* element) {
    if (!element) return -1;
    const size_t index = IndexOf(element);
    return index == SIZE_MAX ? -1 : static_cast<int32_t>(index);
}

bool TGlimmetDocument::FocusNext(bool wrap) {
    const auto count = static_cast<int32_t>(elements_.size());
    if (ElementCount() == 0) return false;
    const int32_t start = FocusedElement ? ListIndexOf(FocusedElement) + 1 : 0;
    auto tryRange = [&](int32_t from, int32_t to) {
        for (int32_t i = from; i < to; ++i)
            if (TGlimmetElement* element = elements_[i].get(); element && CanTakeFocus(element)) {
                SetFocus(element);
                return true;
            }
        return false;
    };
    // With five slots and the focus at 2, slots 3 and 4 are tried, then with wrap 0, 1 and 2. The
    // focused element comes last, so if it is the sole candidate it keeps the focus and the result
    // is true. Without a focus, start is 0 and the wrapped range is empty.
    return tryRange(start, count) || (wrap && tryRange(0, start));
}

bool TGlimmetDocument::FocusPrevious(bool wrap) {
    const auto count = static_cast<int32_t>(elements_.size());
    if (ElementCount() == 0) return false;
    const int32_t start = FocusedElement ? ListIndexOf(FocusedElement) - 1 : count - 1;
    auto tryRange = [&](int32_t from, int32_t downTo) {
        for (int32_t i = from; i >= downTo; --i)
            if (TGlimmetElement* element = elements_[i].get(); element && CanTakeFocus(element)) {
                SetFocus(element);
                return true;
            }
        return false;
    };
    // The mirror of FocusNext: from 2 of five slots it tries 1 and 0, then with wrap 4, 3 and 2.
    return tryRange(start, 0) || (wrap && tryRange(count - 1, start + 1));
}

bool TGlimmetDocument::OnKeyDown(uint16_t key, uint32_t shiftState) {
    return FocusedElement && FocusedElement->OnKeyDown(key, shiftState);
}

bool TGlimmetDocument::OnKeyPress(std::string_view character) {
    return FocusedElement && FocusedElement->OnChar(character);
}

bool TGlimmetDocument::GetCaretRect(float& x, float& y, float& height) const {
    // Zeroed first, so the outputs are defined even when no text field has the focus; the cast
    // gives null for a null FocusedElement too.
    x = y = height = 0;
    const auto* field = dynamic_cast<const TGlimmetElTextBase*>(FocusedElement);
    return field && field->CaretScreenRect(x, y, height);
}

}  // namespace quenvail::html
