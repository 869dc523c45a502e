// The focusable engine control.

#include "html/controls/Glimmet.CustomControl.h"

namespace quenvail::html {

using widgets::TCursor;

// Makes the control a tab stop, overriding the base constructor's false, and maps engine cursor
// kinds to widget cursors.
TGlimmetCustomControl::TGlimmetCustomControl() { drawn_->SetTabStop(true); }

void TGlimmetCustomControl::SetCursorKind(int32_t kind) {
    static constexpr TCursor kCursors[] = {TCursor::crDefault, TCursor::crHandPoint, TCursor::crIBeam,
                                           TCursor::crCross, TCursor::crSizeAll};
    // Kinds such as -1 or 5 fall outside the table and get crDefault.
    drawn_->SetCursor(kind >= 0 && kind < 5 ? kCursors[kind] : TCursor::crDefault);
}

}  // namespace quenvail::html
