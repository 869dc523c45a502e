#pragma once
// Small readers shared by the element classes that turn legacy attributes into hints on
// their own style.

#include <cstdint>
#include <string_view>

namespace quenvail::html {

class TGlimmetHtmlTag;
class TGlimmetStyle;

// Whether the attribute exists, with any value (the empty one too).
bool HasAttribute(const TGlimmetHtmlTag& element, std::string_view name);
// The attribute's colour, legacy hexadecimal forms completed, as the property's hint when
// it is not empty after that; answers whether a hint was added.
bool AddColorHint(TGlimmetHtmlTag& element, std::string_view attribute, int32_t propertyId);
// A non-empty align attribute as the element's text alignment.
void AddAlignAttributeHint(TGlimmetHtmlTag& element);
// Whether merging a hint's values parsed alone into style stores what parsing them into it
// stores: unless every value takes one fixed order or math waits for metrics.
bool HintMergesAsStored(const TGlimmetStyle& style);
// A hint whose value text is one of the element class's constants: stores what
// style.AddProperty(propertyId, text, "", false) stores, but parses each (property, text)
// once per thread (a table's cells would otherwise parse the same text once each).
void AddFixedHint(TGlimmetStyle& style, int32_t propertyId, std::string_view text);
// The same on an element's declared style, through AddLastingStyle: elements given the same
// constant hints after the same rules go on sharing one declared style.
void AddFixedHint(TGlimmetHtmlTag& element, int32_t propertyId, std::string_view text);
// The whole text as a decimal integer with an optional sign; false for anything else,
// the empty text, or a value beyond 32 bits.
[[nodiscard]] bool ParseSignedInteger(std::string_view text, int32_t& n);

}  // namespace quenvail::html
