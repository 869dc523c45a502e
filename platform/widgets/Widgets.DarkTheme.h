#pragma once
// The dark look of the toolkit's own widgets: the theme's dark variant asked for, and a
// style sheet that colours windows, buttons, entries, lists and their headers, menus and
// status bars from the dark palette, so that what the toolkit draws matches what the
// program paints through the palette.

#include <string>

namespace quenvail::widgets {

// The name of the theme in force: the name part of GTK_THEME when that is set (it wins over
// the settings), else the settings' theme name.
std::string ThemeName();
// True when the theme in force has a dark variant: a built-in one, or a "gtk-dark.css"
// beside the theme's style sheet in one of the theme folders. Main thread.
bool ThemeHasDarkVariant();
// The style sheet, with the colours of the palette in force.
std::string DarkThemeCss();
// Asks the toolkit for the theme's dark variant and installs DarkThemeCss for the whole
// screen, over the theme. Main thread, after the toolkit started; once is enough, a second
// call changes nothing.
void InstallDarkTheme();

}  // namespace quenvail::widgets
