/*
 * Reads legacy attributes and writes them as style hints for the element classes. Constant hints
 * take a short way: AddFixedHint fetches values parsed earlier from FixedHintValues and merges
 * them, if HintMergesAsStored allows it, and otherwise parses the text into the style. Values
 * written by the page go through AddColorHint or ParseSignedInteger, which reject what they cannot
 * read.
 */
#include "html/dom/Glimmet.ElHints.h"

#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.Style.h"
#include "html/dom/Glimmet.HtmlTag.h"

namespace quenvail::html {

namespace {

// The values of (propertyId, text) as AddProperty stores them into an empty style, parsed
// once per thread; they stay alive and unchanged until the thread ends.
const TGlimmetStyle& FixedHintValues(int32_t propertyId, std::string_view text) {
    struct TParsed {
        int32_t id;
        std::string text;
        std::unique_ptr<TGlimmetStyle> style;
    };
    // Each new pair adds an entry that stays, and the search is linear, so this suits a small set
    // of constant texts. The styles sit behind unique_ptr because a growing vector moves its
    // entries, while references returned earlier must stay valid.
    thread_local std::vector<TParsed> parsed;
    for (const TParsed& entry : parsed)
        if (entry.id == propertyId && entry.text == text) return *entry.style;
    auto fresh = std::make_unique<TGlimmetStyle>();
    fresh->AddProperty(propertyId, text, "", false);
    parsed.push_back({propertyId, std::string(text), std::move(fresh)});
    return *parsed.back().style;
}

}  // namespace

bool HintMergesAsStored(const TGlimmetStyle& style) { return style.FixedOrder == 0 && !CalcMetricsSlot(); }

void AddFixedHint(TGlimmetStyle& style, int32_t propertyId, std::string_view text) {
    if (HintMergesAsStored(style))
        style.CombineMerged(FixedHintValues(propertyId, text));
    else
        style.AddProperty(propertyId, text, "", false);
}

void AddFixedHint(TGlimmetHtmlTag& element, int32_t propertyId, std::string_view text) {
    if (HintMergesAsStored(element.Style()))
        element.AddLastingStyle(FixedHintValues(propertyId, text), true);
    else
        element.WritableStyle().AddProperty(propertyId, text, "", false);
}

bool HasAttribute(const TGlimmetHtmlTag& element, std::string_view name) {
    // Comparing with the marker rather than the empty text makes a bare attribute count as
    // present.
    return element.GetAttribute(name, kNoAttribute) != kNoAttribute;
}

bool AddColorHint(TGlimmetHtmlTag& element, std::string_view attribute, int32_t propertyId) {
    const std::string_view value = element.AttributeValue(attribute);
    if (value.empty()) return false;
    const std::string color = NormalizeHexColor(value);
    if (color.empty()) return false;
    element.AddTextHint(propertyId, color);
    return true;
}

void AddAlignAttributeHint(TGlimmetHtmlTag& element) {
    const std::string_view align = element.AttributeValue("align");
    if (!align.empty()) element.SetAlignHint(align);
}

bool ParseSignedInteger(std::string_view text, int32_t& n) {
    // from_chars takes a minus sign but no plus sign; one sign at most.
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    // Without the second test "+-5" would pass, since from_chars accepts the "-5" left after the
    // plus.
    if (text.empty() || (plus && text.front() == '-')) return false;
    int32_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12px" stops at the p, short of the end, and fails. n is written only on success, so callers
    // keep their default.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
    n = value;
    return true;
}

}  // namespace quenvail::html
