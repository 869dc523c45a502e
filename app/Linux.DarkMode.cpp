/*
 * Turns dark mode on at most once per object, palette first and toolkit theme second, and reads
 * the two colours straight from the dark table, whether or not the mode is on.
 */
#include "app/Linux.DarkMode.h"

#include "platform/os/OSUtil.h"
#include "platform/widgets/Widgets.DarkTheme.h"

namespace quenvail::app {

bool TDarkMode::DefaultSetting() { return os::GetOSUtil().IsDarkModePreferred(); }

bool TDarkMode::IsSupported() const { return widgets::ThemeHasDarkVariant(); }

bool TDarkMode::Enable() {
    if (active_) return true;
    // Leaves before anything is changed, so a later call tests again.
    if (!IsSupported()) return false;
    widgets::SetDarkPalette(true);
    widgets::InstallDarkTheme();
    active_ = true;
    return true;
}

widgets::TColor TDarkMode::WindowColor() { return widgets::DarkSysColors()[widgets::SysColorIndex(widgets::clWindow)]; }

widgets::TColor TDarkMode::WindowTextColor() {
    return widgets::DarkSysColors()[widgets::SysColorIndex(widgets::clWindowText)];
}

}  // namespace quenvail::app
