// Writing an inline svg subtree back to markup.

#include "html/dom/Glimmet.SvgWriteBack.h"

#include <array>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utf8.h"
#include "html/css/Glimmet.Style.h"
#include "html/dom/Glimmet.HtmlTag.h"

namespace quenvail::html {

namespace {

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";

// The properties that style sheets hand to the SVG through attributes.
constexpr std::array<int32_t, 6> kPresentationProperties = {psid_fill,         psid_stroke,         psid_stroke_width,
                                                            psid_fill_opacity, psid_stroke_opacity, psid_fill_rule};

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }

// Names the HTML parser takes but XML does not (a blank, a quote, a control character, a
// leading digit) would make the whole markup fail to load; only ASCII names are written.
bool IsXmlName(std::string_view name) {
    if (name.empty() || !IsNameStart(name[0])) return false;
    for (const char c : name.substr(1))
        if (!IsNameStart(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
    return true;
}

// Characters XML allows: tab, line feed, carriage return and U+0020 up, less U+FFFE and U+FFFF.
bool IsXmlChar(int32_t c) { return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF); }

void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += EscapeSvgText(value);
    out += '"';
}

void Write(const TGlimmetElement& element, std::string& out) {
    const auto* tag = dynamic_cast<const TGlimmetHtmlTag*>(&element);
    if (!tag) {
        out += EscapeSvgText(element.GetDisplayText());
        return;
    }
    // A style element's rules are the document's, not the picture's.
    const std::string name = tag->GetTagName();
    if (!IsXmlName(name) || tag->GetTag() == psid_style) return;
    out += '<';
    out += name;
    for (const auto& attribute : tag->Attributes()) {
        if (IsXmlName(attribute.first))
            AppendAttribute(out, attribute.first, SubstituteCssVariables(attribute.second, tag));
    }
    for (const int32_t property : kPresentationProperties) {
        const std::string propertyName = StringIdName(property);
        if (tag->Attributes().contains(propertyName)) continue;
        const TGlimmetPropertyValue& value = tag->Style().GetProperty(property);
        if (value.Kind == TGlimmetValueKind::Text) AppendAttribute(out, propertyName, value.Text);
    }
    if (tag->Children().empty()) {
        out += "/>";
        return;
    }
    out += '>';
    for (const TGlimmetElement* child : tag->Children()) Write(*child, out);
    out += "</";
    out += name;
    out += '>';
}

}  // namespace

std::string EscapeSvgText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto length = static_cast<int64_t>(text.size());
    for (int64_t pos = 1; pos <= length;) {
        const int32_t c = DecodeUtf8(text, pos);
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default:
            if (IsXmlChar(c)) AppendUtf8(out, c);
        }
    }
    return out;
}

std::string WriteSvgMarkup(const TGlimmetElement& element) {
    std::string out;
    Write(element, out);
    return out;
}

void InsertSvgNamespace(std::string& markup) {
    if (markup.empty() || markup.find("xmlns") != std::string::npos) return;
    for (size_t at = markup.find("<svg"); at != std::string::npos; at = markup.find("<svg", at + 1)) {
        const size_t end = at + 4;
        const char next = end < markup.size() ? markup[end] : '\0';
        if (next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\n' || next == '\r' ||
            next == '\f') {
            markup.insert(end, " xmlns=\"" + std::string(kSvgNamespace) + "\"");
            return;
        }
    }
}

}  // namespace quenvail::html
