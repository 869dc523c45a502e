// Presentational attributes: the readers of integer and length attribute values and the
// hints they become, declared on the element's own style before any style sheet.

#include <charconv>
#include <cstring>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.CssTokenizer.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElHints.h"
#include "html/dom/Glimmet.HtmlTag.h"

namespace quenvail::html {

// Text with no digits, or a number beyond 32 bits such as 2147483648, returns false and leaves n
// untouched, because from_chars writes to a local first.
bool TGlimmetHtmlTag::ParseIntegerAttribute(std::string_view text, int32_t& n) {
    const std::string digits = LeadingDigits(TrimChars(text, kCssWhitespaceChars));
    if (digits.empty()) return false;
    int32_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec != std::errc()) return false;
    n = value;
    return true;
}

// isPercent is written even when the result is false, while value changes only on success. "50%"
// gives 50 with isPercent set; the sign is removed first, so that only the number is left to read.
bool TGlimmetHtmlTag::ParseLengthAttribute(std::string_view text, float& value, bool& isPercent) {
    std::string trimmed = TrimChars(text, kCssWhitespaceChars);
    isPercent = false;
    if (trimmed.empty()) return false;
    if (trimmed.back() == '%') {
        isPercent = true;
        trimmed.pop_back();
    }
    const std::string number = LeadingNumber(trimmed);
    if (number.empty()) return false;
    float parsed = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), parsed);
    // The number has to be consumed to its end, and anything below zero is refused, so callers
    // never see a negative length.
    if (result.ec != std::errc() || result.ptr != number.data() + number.size() || parsed < 0) return false;
    value = parsed;
    return true;
}

// The order of the test matters: value is looked at only after a successful parse. For "0" the
// result is false although value and isPercent have been written.
bool TGlimmetHtmlTag::ParsePositiveLengthAttribute(std::string_view text, float& value, bool& isPercent) {
    return ParseLengthAttribute(text, value, isPercent) && value != 0;
}

void TGlimmetHtmlTag::AddLengthToken(int32_t propertyId, float value, bool isPercent, bool isInteger) {
    const auto store = [&](TGlimmetStyle& style) {
        TGlimmetCssTokenList tokens;
        tokens.push_back(TGlimmetCssToken::CreateNumeric(isPercent ? kCssPercentage : kCssDimension, value,
                                                         isInteger ? 0 : 1, isPercent ? "" : "px"));
        style.AddParsedProperty(propertyId, tokens, "", false);
    };
    // The key: the value's bits and the two flags.
    char key[sizeof value + 2];
    // The token depends on value, isPercent and isInteger, so all three go into the key; leaving
    // one out would give 10px and 10% the same key.
    std::memcpy(key, &value, sizeof value);
    key[sizeof value] = isPercent ? '%' : 'p';
    key[sizeof value + 1] = isInteger ? 'i' : 'f';
    // The key may hold zero bytes, so its length is passed explicitly instead of being measured as
    // a C string.
    AddHint(propertyId, std::string_view(key, sizeof key), store);
}

void TGlimmetHtmlTag::AddHint(int32_t propertyId, std::string_view key,
                              const std::function<void(TGlimmetStyle&)>& store) {
    TGlimmetDocument* document = Document();
    // The lasting style is used only while the element has no style of its own, the document is in
    // a pass and HintMergesAsStored agrees; otherwise store writes straight into the element's own
    // style. The key must therefore tell apart whatever store would write differently for the same
    // property.
    if (!ownStyle_ && document && document->DeclaredStyles().InPass() && HintMergesAsStored(Style()))
        AddLastingStyle(document->DeclaredStyles().HintValues(propertyId, key, store), true);
    else
        store(WritableStyle());
}

void TGlimmetHtmlTag::AddTextHint(int32_t propertyId, std::string_view text) {
    // The text alone decides what is stored, so it serves as its own key.
    AddHint(propertyId, text, [&](TGlimmetStyle& style) { style.AddProperty(propertyId, text, "", false); });
}

bool TGlimmetHtmlTag::SetIntegerPxHint(int32_t propertyId, std::string_view text) {
    int32_t n = 0;
    if (!ParseIntegerAttribute(text, n)) return false;
    AddLengthToken(propertyId, static_cast<float>(n), false, true);
    return true;
}

void TGlimmetHtmlTag::SetIntegerPxHintOr(int32_t propertyId, std::string_view text, int32_t defaultValue) {
    int32_t n = defaultValue;
    // Unlike SetIntegerPxHint, a failed parse still declares a hint, made from the default.
    if (!ParseIntegerAttribute(text, n)) n = defaultValue;
    AddLengthToken(propertyId, static_cast<float>(n), false, true);
}

bool TGlimmetHtmlTag::SetLengthHint(int32_t propertyId, std::string_view text) {
    float value = 0;
    bool isPercent = false;
    if (!ParseLengthAttribute(text, value, isPercent)) return false;
    AddLengthToken(propertyId, value, isPercent, false);
    return true;
}

bool TGlimmetHtmlTag::SetNonZeroLengthHint(int32_t propertyId, std::string_view text) {
    float value = 0;
    bool isPercent = false;
    // "0" and "0%" declare nothing here, whereas SetLengthHint accepts both.
    if (!ParsePositiveLengthAttribute(text, value, isPercent)) return false;
    AddLengthToken(propertyId, value, isPercent, false);
    return true;
}

void TGlimmetHtmlTag::SetAlignHint(std::string_view value) {
    std::string text(value);
    // "Center" becomes "-webkit-center"; a value outside these three, such as "justify", is passed
    // on as written.
    if (SameTextAscii(value, "center") || SameTextAscii(value, "left") || SameTextAscii(value, "right"))
        text = "-webkit-" + LowerCaseAscii(value);
    AddTextHint(psid_text_align, text);
}

}  // namespace quenvail::html
