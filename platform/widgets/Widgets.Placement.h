#pragma once
// What windows built in code need beyond their controls' own settings: margins side by
// side, a minimum size, a control kept to the end of its row, the sizes the toolkit would
// give a control or a form, the usable form in front, and the keys of a window's own copy
// command.

#include <vector>

#include "platform/widgets/Widgets.Controls.Edits.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/Widgets.Screen.h"

namespace quenvail::widgets {

// The empty space around the control on each side, in logical pixels.
void SetMargins(TControl& control, int left, int top, int right, int bottom);
// The control takes at least this size (a side of -1 leaves that side alone).
void SetMinSize(TControl& control, int width, int height);
// In a vertical container the control keeps its natural width at the right end.
void AlignToEnd(TControl& control);

// The toolkit's natural width and height of the control, its margins included.
int PreferredWidth(const TControl& control);
int PreferredHeight(const TControl& control);
// The natural size of the form's window.
TPoint PreferredFormSize(const TForm& form);

// The order in which Tab visits the container's children (those left out are skipped).
void SetFocusOrder(TContainer& container, const std::vector<TControl*>& order);

// Whether the window's frame offers a close box.
void SetCloseBox(TForm& form, bool shown);

// The work area of the monitor showing the form; without a shown form, of the monitor under
// the pointer; without one, of the primary monitor.
TScreenRect WorkAreaOf(const TForm* form);

// Visible, not minimised and still registered.
bool FormUsable(const TForm* form);
// The usable form whose window is active; else the first usable form in creation order
// (the main window is made first); else nullptr.
TForm* ActiveOrMainForm();

// Ctrl+C or Meta+C without Alt.
bool IsCopyKey(const TKeyEvent& key);
// The entry has the keyboard focus and a non-empty selection.
bool EditHasSelection(const TEdit& edit);

}  // namespace quenvail::widgets
