/*
 * Reads the font that the GTK style context gives a control's widget in its normal state and turns
 * it into a face name and a negative pixel height; without a font, the empty name and 0 of a fresh
 * TControlFont come back.
 */
#include "platform/widgets/Widgets.ControlFont.h"

#include <gtk/gtk.h>

#include <cmath>

#include "platform/widgets/Widgets.Controls.h"
#include "platform/widgets/Widgets.MainThread.h"
#include "platform/widgets/Widgets.Screen.h"

namespace quenvail::widgets {

TControlFont ControlFont(const TControl& control) {
    AssertMainThread("ControlFont");
    TControlFont font;
    PangoFontDescription* description = nullptr;
    gtk_style_context_get(gtk_widget_get_style_context(control.Widget()), GTK_STATE_FLAG_NORMAL, "font",
                          &description, nullptr);
    if (!description) return font;
    if (const char* family = pango_font_description_get_family(description)) font.FaceName = family;
    const double size = static_cast<double>(pango_font_description_get_size(description)) / PANGO_SCALE;
    // An absolute size is in pixels already. Points are scaled by the resolution: 10 points at 96
    // per inch give 10 * 96 / 72 = 13.33, so Height becomes -13.
    const double pixels = pango_font_description_get_size_is_absolute(description)
                              ? size
                              : size * Screen().PixelsPerInch() / 72.0;
    font.Height = -static_cast<int>(std::lround(pixels));
    pango_font_description_free(description);
    return font;
}

}  // namespace quenvail::widgets
