#pragma once
// Whether the desktop asks applications for a dark appearance. The sources, in order; the
// first that gives a definite answer wins:
//   1. the settings portal's org.freedesktop.appearance color-scheme (1 dark, 2 light,
//      0 no preference), read over the session bus with gdbus;
//   2. gsettings org.gnome.desktop.interface color-scheme ('prefer-dark', 'prefer-light',
//      'default' meaning no preference);
//   3. the GTK theme name: $GTK_THEME ("Name" or "Name:variant"), else gsettings
//      org.gnome.desktop.interface gtk-theme; dark when the name ends in "-dark" or the
//      variant is "dark".
// The helper programs are started through an injectable runner so that tests can answer
// for them.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quenvail::os {

// Runs a helper program by argument vector with a short time-out and gives its standard
// output when it exited with 0; nothing otherwise.
using TCommandRunner = std::function<std::optional<std::string>(const std::vector<std::string>& argv)>;

struct TAppearanceSources {
    TCommandRunner Run;
    // Without a session bus the portal is not asked (gdbus would try to launch a bus) and
    // neither is gsettings, which has no desktop settings to read then.
    bool HasSessionBus = false;
    std::string GtkThemeVariable;   // $GTK_THEME, empty when unset
};

bool PrefersDarkAppearance(const TAppearanceSources& sources);

// The portal's answer from gdbus output such as "(<<uint32 1>>,)"; nothing when unreadable.
[[nodiscard]] std::optional<unsigned> ParsePortalColorScheme(const std::string& gdbusOutput);
// A gsettings string value without its quotes and line end ("'prefer-dark'\n" -> prefer-dark).
[[nodiscard]] std::optional<std::string> ParseGSettingsString(const std::string& gsettingsOutput);
// True for "Adwaita-dark", "Adwaita:dark", "Yaru-Dark"; false for "Adwaita", "Darkly".
bool IsDarkThemeName(const std::string& name);

}  // namespace quenvail::os
