// The pointer in the view: presses, moves, releases and leaving. A press goes to the scroll
// bar when it lies on it, else to the document (which records the pressed element and may
// click on the press), and then starts a selection on text, or a word selection on a double
// click; a press inside a focused text field stays with that field. Moves carry the hover,
// the cursor and the selection drag; a release ends the drag and delivers the click unless
// the drag selected text.

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/view/Glimmet.HtmlView.Core.h"
#include "html/view/Glimmet.HtmlView.Input.h"
#include "html/view/Glimmet.NativeContainer.h"

namespace quenvail::html {

namespace {

// A view point in device pixels as whole CSS pixels.
struct TViewPoint {
    int32_t x;
    int32_t y;
};

TViewPoint ToView(const TGlimmetHtmlViewCore& core, float x, float y) {
    const double scale = core.Scale();
    return {static_cast<int32_t>(std::lround(x / scale)), static_cast<int32_t>(std::lround(y / scale))};
}

TGlimmetViewCursorKind CursorKindOf(std::string_view cursor) {
    if (cursor == "pointer") return TGlimmetViewCursorKind::vcHand;
    if (cursor == "text") return TGlimmetViewCursorKind::vcTextBeam;
    if (cursor == "crosshair") return TGlimmetViewCursorKind::vcCross;
    if (cursor == "move") return TGlimmetViewCursorKind::vcMove;
    return TGlimmetViewCursorKind::vcDefault;
}

}  // namespace

void TGlimmetHtmlViewCore::MouseDown(bool leftButton, bool doubleClick, float x, float y) {
    TNestingScope nesting(*this);
    if (Host.SetFocus) Host.SetFocus();
    if (!leftButton || !Document) return;
    const TViewPoint p = ToView(*this, x, y);
    if (PressScrollbar(*this, p.x, p.y)) return;
    const auto px = static_cast<float>(p.x);
    const auto py = static_cast<float>(p.y);
    const float documentY = py + ScrollTop;

    RedrawList.clear();
    SelectionPending = false;
    TGlimmetDocument* pressed = Document.get();
    if (pressed->OnLButtonDown(RedrawList, doubleClick, px, documentY, px, py)) Invalidate();
    // A handler that loaded another page has ended this press.
    if (Document.get() != pressed) return;

    if (FocusedTakesCaret()) {
        if (doubleClick) Document->OnDblClickFocused();
        Selecting = true;
        ShowCaret();
        if (Host.UpdateImePosition) Host.UpdateImePosition();
        Invalidate();
        return;
    }
    if (Document->HasSelection()) {
        Document->ClearSelection();
        Invalidate();
    }
    // A click made on the press, or a press on a picture, starts no selection.
    const TGlimmetElement* element = Document->PressedElement;
    if (Container->ClickTrigger == TGlimmetClickTrigger::pctMouseDown || (element && element->IsReplaced())) return;
    SelectionPending = true;
    if (doubleClick && Document->SelectWordAt(px, documentY)) {
        WordSelection = true;
        Selecting = true;
        Invalidate();
        return;
    }
    WordSelection = false;
    Document->StartSelection(px, documentY, px, py);
    Selecting = true;
}

void TGlimmetHtmlViewCore::MouseMove(float x, float y) {
    TNestingScope nesting(*this);
    if (ThumbDragging) {
        DragThumb(*this, y);
        return;
    }
    if (!Document) return;
    const TViewPoint p = ToView(*this, x, y);
    if (ScrollbarSettings->Mode == TGlimmetScrollbarMode::smAutoHide) TrackScrollbarHover(*this, p.x);

    const auto px = static_cast<float>(p.x);
    const auto py = static_cast<float>(p.y);
    RedrawList.clear();
    if (Document->OnMouseOver(RedrawList, px, py + ScrollTop, px, py)) Invalidate();
    if (Host.SetCursorKind) Host.SetCursorKind(CursorKindOf(Container->Cursor));

    if (!Selecting || !Document) return;
    const int32_t sideways = std::abs(p.x - LastPointerX);
    LastPointerX = p.x;
    LastPointerY = p.y;
    AutoscrollCheck(p.y, ViewHeight(), sideways);
    if (ExtendSelectionTo(*this, p.x, p.y)) Invalidate();
}

void TGlimmetHtmlViewCore::MouseUp(bool leftButton, float x, float y) {
    TNestingScope nesting(*this);
    if (leftButton && ThumbDragging) {
        ThumbDragging = false;
        if (ScrollbarSettings->Mode == TGlimmetScrollbarMode::smAutoHide) StartFade();
        return;
    }
    if (!leftButton || !Document) return;
    const TViewPoint p = ToView(*this, x, y);
    StopAutoscroll();
    Selecting = false;
    WordSelection = false;
    Document->EndSelection();
    // A drag that selected text makes no click.
    if (SelectionPending && Document->HasSelection()) {
        Invalidate();
        return;
    }
    const auto px = static_cast<float>(p.x);
    const auto py = static_cast<float>(p.y);
    RedrawList.clear();
    if (Document->OnLButtonUp(RedrawList, px, py + ScrollTop, px, py)) Invalidate();
}

void TGlimmetHtmlViewCore::MouseLeave() {
    TNestingScope nesting(*this);
    StopAutoscroll();
    if (ScrollbarHover) {
        ScrollbarHover = false;
        if (ScrollbarSettings->Mode == TGlimmetScrollbarMode::smAutoHide) StartFade();
    }
    if (Document) {
        RedrawList.clear();
        if (Document->OnMouseLeave(RedrawList)) Invalidate();
    }
    if (Host.SetCursorKind) Host.SetCursorKind(TGlimmetViewCursorKind::vcDefault);
}

}  // namespace quenvail::html
