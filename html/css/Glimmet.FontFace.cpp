// "font-face" rules: the family, sources, weight and style descriptors.

#include "html/css/Glimmet.FontFace.h"

#include <cmath>

#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.CssParser.h"

namespace quenvail::html {

namespace {

// Expects a value with at least one token. A quoted name is complete in its first token, so the
// rest is ignored. Otherwise idents are gathered up to the first token that is neither ident nor
// blank: Open, two blanks, Sans, comma, Arial gives "Open Sans".
std::string ReadFamily(TGlimmetCssTokenSpan value) {
    const TGlimmetCssToken& first = *value[0];
    std::string family = UnquoteCss(first.Text);
    if (first.TokenType != kCssIdent) return family;
    // Unquoted names are idents joined by one blank each.
    for (size_t i = 1; i < value.size(); ++i) {
        if (value[i]->TokenType == kCssWhitespace) continue;
        if (value[i]->TokenType != kCssIdent) break;
        family += ' ';
        family += value[i]->Text;
    }
    return family;
}

// Each pass consumes at least one token, so the walk ends on malformed lists too. A source is
// stored once its url is known, with or without a format hint.
void ReadSources(TGlimmetCssTokenSpan value, std::vector<TGlimmetFontFaceSrc>& sources) {
    size_t index = 0;
    while (index < value.size()) {
        const TGlimmetCssToken& item = *value[index++];
        TGlimmetFontFaceSrc source;
        if (item.TokenType == kCssUrl) {
            source.Url = item.Text;
        } else if (item.TokenType == kCssFunction && SameTextAscii(item.Text, "url") && !item.Children.empty()) {
            source.Url = UnquoteCss(item.Children[0]->Text);
        } else {
            // Only this one token is passed over, commas and blanks included, so a url that
            // follows a local() is still found.
            continue;  // local() and anything else
        }
        while (index < value.size() && value[index]->TokenType == kCssWhitespace) ++index;
        if (index < value.size()) {
            const TGlimmetCssToken& format = *value[index];
            if (format.TokenType == kCssFunction && SameTextAscii(format.Text, "format") && !format.Children.empty()) {
                source.Format = LowerCaseAscii(UnquoteCss(format.Children[0]->Text));
                ++index;
            }
        }
        sources.push_back(std::move(source));
        while (index < value.size() && value[index]->TokenType != ',') ++index;
        // Steps over the comma. After the last source this leaves index one past the size, which
        // the loop test accepts.
        ++index;
    }
}

// Leaves weight untouched when nothing fits, so the default of 400 or an earlier valid declaration
// stays in force.
void ReadWeight(const TGlimmetCssToken& first, int32_t& weight) {
    const std::string text = LowerCaseAscii(first.Text);
    if (text == "normal") {
        weight = 400;
        return;
    }
    if (text == "bold") {
        weight = 700;
        return;
    }
    int64_t candidate = 0;
    // Fewer than 10 digits and nothing but digits means stoll cannot throw.
    if (!text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string::npos)
        candidate = std::stoll(text);
    // The range is tested before rounding, so 1000.4 is refused rather than rounded to 1000.
    if (first.TokenType == kCssNumber && first.Number >= 1 && first.Number <= 1000)
        candidate = static_cast<int64_t>(std::nearbyint(first.Number));  // ties to even
    if (candidate >= 1 && candidate <= 1000) weight = static_cast<int32_t>(candidate);
}

}  // namespace

// A lone quote character is both first and last, so the length test keeps it as it is; it also
// guards front() and back() against empty text.
std::string UnquoteCss(std::string_view text) {
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        return std::string(text.substr(1, text.size() - 2));
    return std::string(text);
}

std::unique_ptr<TGlimmetFontFaceEntry> ParseFontFace(TGlimmetCssTokenSpan block, std::string_view baseUrl) {
    TGlimmetCssRawDeclarationList declarations;
    TGlimmetCssRawRuleList nestedRules;  // not used by font faces
    ParseCssDeclarationList(block, declarations, nestedRules);
    auto entry = std::make_unique<TGlimmetFontFaceEntry>();
    entry->BaseUrl = baseUrl;
    for (const TGlimmetCssRawDeclaration& declaration : declarations) {
        const TGlimmetCssTokenSpan value(declaration.Value);
        // The readers below take value[0] without a check of their own.
        if (value.empty()) continue;
        if (declaration.Name == "font-family") {
            entry->Family = ReadFamily(value);
        } else if (declaration.Name == "src") {
            ReadSources(value, entry->Sources);
        } else if (declaration.Name == "font-weight") {
            ReadWeight(*value[0], entry->Weight);
        } else if (declaration.Name == "font-style") {
            // Only the first token counts, and any word but these two gives Normal.
            const std::string style = LowerCaseAscii(value[0]->Text);
            entry->FontStyle = style == "italic" || style == "oblique" ? TGlimmetFontFaceStyle::Italic
                                                                       : TGlimmetFontFaceStyle::Normal;
        }
    }
    if (entry->Family.empty() || entry->Sources.empty()) return nullptr;
    return entry;
}

}  // namespace quenvail::html
