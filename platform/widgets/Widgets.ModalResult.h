#pragma once
// The result a modal window ends with. Buttons carry one: pressing such a button sets the
// result of the window it sits in, which ends the window's modal loop. Values above the
// named ones are free for callers (custom buttons of a message box).

#include <gtk/gtk.h>

namespace quenvail::widgets {

using TModalResult = int;

inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrAll = 8;
inline constexpr TModalResult mrNoToAll = 9;
inline constexpr TModalResult mrYesToAll = 10;
inline constexpr TModalResult mrClose = 11;

// Sets the modal result of the form whose window holds widget (a button calls this when
// clicked). Returns false when the widget is in no form's window.
bool SetModalResultOf(GtkWidget* widget, TModalResult result);

}  // namespace quenvail::widgets
