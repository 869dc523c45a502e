#include "html/dom/Glimmet.ElHints.h"

#include <charconv>
#include <string>

#include "html/base/Glimmet.Utils.h"
#include "html/dom/Glimmet.HtmlTag.h"

namespace quenvail::html {

bool HasAttribute(const TGlimmetHtmlTag& element, std::string_view name) {
    return element.GetAttribute(name, kNoAttribute) != kNoAttribute;
}

bool AddColorHint(TGlimmetHtmlTag& element, std::string_view attribute, int32_t propertyId) {
    const std::string value = element.GetAttribute(attribute, "");
    if (value.empty()) return false;
    const std::string color = NormalizeHexColor(value);
    if (color.empty()) return false;
    element.Style().AddProperty(propertyId, color, "", false);
    return true;
}

void AddAlignAttributeHint(TGlimmetHtmlTag& element) {
    const std::string align = element.GetAttribute("align", "");
    if (!align.empty()) element.SetAlignHint(align);
}

bool ParseSignedInteger(std::string_view text, int32_t& n) {
    // from_chars takes a minus sign but no plus sign; one sign at most.
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    if (text.empty() || (plus && text.front() == '-')) return false;
    int32_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
    n = value;
    return true;
}

}  // namespace quenvail::html
