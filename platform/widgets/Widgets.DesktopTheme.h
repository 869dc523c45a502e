#pragma once
// What the operating-system services ask of the desktop's look: the theme's window
// background colour and the small-icon size. GTK answers them on the main thread only, so
// the answers are read once at start-up and again whenever the theme changes, and TOSUtil
// (which any thread may ask) gets the kept values.

#include "platform/os/OSUtil.h"

namespace quenvail::widgets {

// The theme's window background (a top-level window's "background" style), asked now.
// Main thread, after GTK started.
os::TRGBColor ThemeWindowColor();
// The menu icon size of the theme (GTK's small icon size), asked now. Main thread.
os::TIconSize ThemeSmallIconSize();

// Installs TOSUtil's WindowColorSource and SmallIconSizeSource and follows theme changes.
// Main thread, after GTK started; once.
void InstallDesktopTheme();

}  // namespace quenvail::widgets
