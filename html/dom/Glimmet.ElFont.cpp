/*
 * Turns the attributes of a font element into declarations on its own style, then lets the base
 * class apply its hints.
 */
#include "html/dom/Glimmet.ElFont.h"

#include <array>
#include <cstdint>
#include <string>

#include "html/base/Glimmet.StringIds.h"
#include "html/dom/Glimmet.ElHints.h"

namespace quenvail::html {

std::string_view FontSizeKeyword(std::string_view size) {
    static constexpr std::array<std::string_view, 6> kKeywords = {"x-small", "small",   "medium",
                                                                  "large",   "x-large", "xx-large"};
    // Starts at 3, so unreadable text means "medium". "+2" gives 5 and "x-large", "-1" gives 2 and
    // "small"; results below 1 or above 6 take the first or last keyword. 64 bits keep 3 plus the
    // largest 32-bit value from overflowing.
    int64_t n = 3;
    int32_t value = 0;
    const bool relative = !size.empty() && (size.front() == '+' || size.front() == '-');
    if (ParseSignedInteger(size, value)) n = relative ? 3 + int64_t{value} : value;
    if (n <= 1) return kKeywords.front();
    if (n >= 6) return kKeywords.back();
    return kKeywords[static_cast<size_t>(n - 1)];
}

void TGlimmetElFont::ApplyAttributes() {
    AddColorHint(*this, "color", psid_color);
    const std::string face = GetAttribute("face", "");
    if (!face.empty()) WritableStyle().AddProperty(psid_font_family, face, "", false);
    const std::string size = GetAttribute("size", "");
    if (!size.empty()) WritableStyle().AddProperty(psid_font_size, FontSizeKeyword(size), "", false);
    TGlimmetHtmlTag::ApplyAttributes();
}

}  // namespace quenvail::html
