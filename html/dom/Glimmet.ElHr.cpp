/*
 * Turns the attributes of an hr into border, colour, height and width hints on its own style.
 */
#include "html/dom/Glimmet.ElHr.h"

#include <cstdint>
#include <string>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/dom/Glimmet.ElHints.h"

namespace quenvail::html {

void TGlimmetElHr::ApplyAttributes() {
    const std::string color = NormalizeHexColor(GetAttribute("color", ""));
    const std::string size = GetAttribute("size", "");
    const std::string width = GetAttribute("width", "");
    const bool noshade = HasAttribute(*this, "noshade");
    TGlimmetStyle& style = WritableStyle();
    if (noshade || !color.empty()) style.AddProperty(psid_border_style, "solid", "", false);
    if (!color.empty()) {
        style.AddProperty(psid_border_color, color, "", false);
        style.AddProperty(psid_background_color, color, "", false);
    }
    if (!size.empty()) {
        // Unreadable text ends as -1 and, like zero or a negative size, adds no height. Size 10
        // gives a height of 8 plus the two borders; size 2 gives 0, leaving just the borders.
        int32_t n = -1;
        if (!ParseSignedInteger(size, n)) n = -1;
        if (n > 0) {
            // The two border pixels count towards the size.
            SetIntegerPxHint(psid_height, n >= 3 ? std::to_string(n - 2) : "0");
            // At size 1 even two borders are too many, so the bottom one goes and a single line
            // remains.
            if (n == 1 && (noshade || !color.empty())) SetIntegerPxHint(psid_border_bottom_width, "0");
        }
    }
    if (!width.empty()) SetLengthHint(psid_width, width);
    TGlimmetHtmlTag::ApplyAttributes();
}

}  // namespace quenvail::html
