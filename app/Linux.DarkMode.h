#pragma once
// Dark mode for the whole process: the palette's dark system colours for everything the
// program paints, and the toolkit's widgets (windows, buttons, entries, lists and headers,
// menus, status bars) in the same colours. The main window creates one when it is created
// and enables it when the DarkMode setting is on. Switching on is one-way: a change of the
// setting takes effect after a restart.

#include "platform/widgets/Widgets.Palette.h"

namespace quenvail::app {

class TDarkMode {
public:
    // The DarkMode setting's default: the desktop's light or dark preference.
    static bool DefaultSetting();

    // True when the desktop theme has a dark variant; the main window offers its dark-mode
    // action only then. Main thread.
    bool IsSupported() const;
    // Switches dark mode on: false when it is not supported; true when it is on, also when
    // it was on already (nothing is done again). Main thread, after the toolkit started
    // and before the first window.
    bool Enable();
    bool Active() const { return active_; }

    // The dark palette's window background and window text, as plain colours.
    static widgets::TColor WindowColor();
    static widgets::TColor WindowTextColor();

private:
    bool active_ = false;
};

}  // namespace quenvail::app
