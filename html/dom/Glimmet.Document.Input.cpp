// Pointer input: the hovered and pressed elements with their :hover and :active states,
// clicks on press or on release, and the wheel scrolling the nearest box that can move.

#include <cstdint>
#include <vector>

#include "html/base/Glimmet.Container.h"
#include "html/base/Glimmet.StringIds.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

namespace {

// The element itself or one of its ancestors.
bool InChainOf(const TGlimmetElement* element, const TGlimmetElement* chainStart) {
    return chainStart && (element == chainStart || chainStart->IsAncestor(element));
}

// One wheel notch (a delta of 120) moves 40 pixels; a positive delta moves up.
constexpr float kNotchDelta = 120;
constexpr float kNotchPixels = 40;

}  // namespace

TGlimmetElement* TGlimmetDocument::ElementAt(float x, float y, float clientX, float clientY) {
    TGlimmetElement* element = renderRoot_->GetElementByPoint({}, x, y, clientX, clientY);
    while (element && IndexOf(element) == SIZE_MAX) element = element->Parent();
    return element;
}

void TGlimmetDocument::RefreshDynamic(std::vector<TGlimmetPosition>& redraw) {
    if (root_) root_->RefreshDynamicStyles(redraw);
}

bool TGlimmetDocument::OnMouseOver(std::vector<TGlimmetPosition>& redraw, float x, float y, float clientX,
                                   float clientY) {
    if (!root_ || !renderRoot_) return false;
    TGlimmetElement* element = ElementAt(x, y, clientX, clientY);
    bool changed = false;
    if (element != HoveredElement) {
        TGlimmetElement* old = HoveredElement;
        if (old) {
            // The common ancestors stay hovered.
            for (TGlimmetElement* e = old; e; e = e->Parent()) {
                if (InChainOf(e, element)) continue;
                if (e->SetPseudoClass(psid_hover, false)) changed = true;
                if (e->SetPseudoClass(psid_active, false)) changed = true;
            }
            if (container_) container_->ElementHover(old, true);
        }
        if (element) {
            for (TGlimmetElement* e = element; e; e = e->Parent())
                if (!InChainOf(e, old) && e->SetPseudoClass(psid_hover, true)) changed = true;
            if (container_) container_->ElementHover(element, false);
        }
        HoveredElement = element;
    }
    if (container_) container_->SetCursor(element ? element->GetCursor(x, y) : std::string("auto"));
    if (changed) RefreshDynamic(redraw);
    return changed;
}

void TGlimmetDocument::ReleasePointerChains(TGlimmetElement* removed) {
    // A removed element taken out of its parent first has lost its ancestors: no element
    // keeps the state, and the next move or press sets it afresh.
    const auto clearEverywhere = [this](int32_t pseudoClass) {
        ForEachElement([pseudoClass](TGlimmetElement* e) { e->SetPseudoClass(pseudoClass, false); });
    };
    // No release can reach a pressed element that is gone: its chain loses :active now.
    if (TGlimmetElement* pressed = PressedElement; InChainOf(removed, pressed)) {
        for (TGlimmetElement* e = pressed; e; e = e->Parent()) e->SetPseudoClass(psid_active, false);
        if (!removed->Parent()) clearEverywhere(psid_active);
        PressedElement = nullptr;
    }
    // The hover moves to the removed element's parent: its chain stays hovered, so the next
    // move keeps the common ancestors hovered and clears the rest. The elements between the
    // old hovered one and the removed one lose their states (some outlive the removal).
    if (TGlimmetElement* hovered = HoveredElement; InChainOf(removed, hovered)) {
        for (TGlimmetElement* e = hovered;; e = e->Parent()) {
            e->SetPseudoClass(psid_hover, false);
            e->SetPseudoClass(psid_active, false);
            if (e == removed) break;
        }
        HoveredElement = removed->Parent();
        if (!HoveredElement) clearEverywhere(psid_hover);
    }
    // A focused element that goes takes the focus with it: its ancestors lose focus-within.
    if (TGlimmetElement* focused = FocusedElement; InChainOf(removed, focused)) {
        focused->SetPseudoClass(psid_focus, false);
        if (!removed->Parent()) clearEverywhere(psid_focus_within);
        FocusedElement = nullptr;
    }
}

bool TGlimmetDocument::OnMouseLeave(std::vector<TGlimmetPosition>& redraw) {
    bool changed = false;
    if (TGlimmetElement* hovered = HoveredElement) {
        changed = hovered->OnMouseLeave();
        if (container_) container_->ElementHover(hovered, true);
        HoveredElement = nullptr;
    }
    if (TGlimmetElement* pressed = PressedElement) {
        PressedElement = nullptr;
        if (pressed->OnLButtonUp(false)) changed = true;
    }
    if (container_) container_->SetCursor("auto");
    if (changed) RefreshDynamic(redraw);
    return changed;
}

bool TGlimmetDocument::OnLButtonDown(std::vector<TGlimmetPosition>& redraw, bool isDoubleClick, float x, float y,
                                     float clientX, float clientY) {
    if (!root_ || !renderRoot_) return false;
    TGlimmetElement* element = ElementAt(x, y, clientX, clientY);
    PressX = x;
    PressY = y;
    // A focusable control takes the focus in its own press handler.
    if (!element || !element->IsFocusable()) SetFocus(nullptr);
    // The handlers below may remove elements; a forgotten element clears these references.
    PressedElement = element;
    bool changed = element && element->OnLButtonDown();
    if (PressedElement && container_ && container_->ClickTrigger == TGlimmetClickTrigger::pctMouseDown &&
        !isDoubleClick)
        PressedElement->OnClick();
    if (changed) RefreshDynamic(redraw);
    return changed;
}

bool TGlimmetDocument::OnLButtonUp(std::vector<TGlimmetPosition>& redraw, float x, float y, float clientX,
                                   float clientY) {
    if (!root_ || !renderRoot_) return false;
    TGlimmetElement* element = ElementAt(x, y, clientX, clientY);
    const TGlimmetElement* pressed = PressedElement;
    const bool onPress = container_ && container_->ClickTrigger == TGlimmetClickTrigger::pctMouseDown;
    const bool isClick = !onPress && element && pressed &&
                         (element == pressed || pressed->IsAncestor(element) || element->IsAncestor(pressed));
    bool changed = element && element->OnLButtonUp(isClick);
    // Read again: a click handler that removed the pressed element has cleared the reference.
    TGlimmetElement* stillPressed = PressedElement;
    PressedElement = nullptr;
    if (stillPressed && stillPressed != element && stillPressed->OnLButtonUp(false)) changed = true;
    if (changed) RefreshDynamic(redraw);
    return changed;
}

bool TGlimmetDocument::OnMouseWheel(int32_t delta, float x, float y) {
    if (!root_ || !renderRoot_) return false;
    TGlimmetElement* element = renderRoot_->GetElementByPoint({}, x, y, x, y);
    if (!element) return false;
    if (element->OnMouseWheel(delta)) return true;
    const float d = static_cast<float>(delta) / kNotchDelta * -kNotchPixels;
    for (TGlimmetRenderItem* item = element->FirstRenderItem(); item; item = item->Parent()) {
        TGlimmetScrollView* view = item->ScrollView.get();
        if (!view) continue;
        if (view->CanScrollY(d)) {
            view->ScrollByY(d);
            return true;
        }
        // At this box's edge in the wheel's direction: the notch goes on to the next box.
        if (view->CanScrollY(-d)) continue;
        if (view->CanScrollX(d)) {
            view->ScrollByX(d);
            return true;
        }
    }
    return false;
}

bool TGlimmetDocument::OnDblClickFocused() { return FocusedElement && FocusedElement->OnDblClick(); }

bool TGlimmetDocument::OnMouseMoveFocused(float x, float y) {
    return FocusedElement && FocusedElement->OnMouseMove(x, y);
}

}  // namespace quenvail::html
