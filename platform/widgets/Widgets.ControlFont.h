#pragma once
// The font a control draws its text with, as the desktop theme gives it: the face name and
// the height in logical pixels at the screen's resolution, negative as a character height
// (a theme font given in points is converted with the screen's pixels per inch).

#include <string>

namespace quenvail::widgets {

class TControl;

struct TControlFont {
    std::string FaceName;  // empty when the theme names none
    int Height = 0;        // minus the character height in pixels; 0 when unknown
};

// Main thread, after GTK started.
TControlFont ControlFont(const TControl& control);

}  // namespace quenvail::widgets
