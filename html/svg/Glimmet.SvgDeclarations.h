#pragma once
// The pieces of declaration handling shared by the rules store, the element declarations and
// the resolver: cutting a declaration text into name and value pairs, the names resolution
// reads, and the rounding of property numbers to integers.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "html/svg/Glimmet.SvgProperties.h"

namespace quenvail::html {

// Calls visit(name, value) for every piece of the text cut at ";" that holds a ":", in text
// order: the name lower-cased without trailing blanks, the value without leading blanks (the
// piece itself trimmed). Quotes and parentheses do not protect a ";".
template <typename Visit>
void ForEachSvgDeclaration(std::string_view text, Visit&& visit);

// Stores the value under the name, replacing an earlier one.
void StoreSvgProperty(TGlimmetSvgProperties& properties, std::string_view name, std::string_view value);

// Every name ResolveElementStyle looks up in the declarations, in its reading order.
inline constexpr std::array<std::string_view, 29> kSvgResolvedPropertyNames{
    "color",          "fill",           "stroke",          "stroke-width",      "visibility",
    "stroke-linecap", "stroke-linejoin", "stroke-dasharray", "stroke-dashoffset", "opacity",
    "fill-opacity",   "stroke-opacity", "font",            "font-family",       "font-size",
    "font-weight",    "font-style",     "letter-spacing",  "baseline-shift",    "dominant-baseline",
    "text-anchor",    "text-decoration", "fill-rule",      "paint-order",       "marker",
    "marker-start",   "marker-mid",     "marker-end",      "mix-blend-mode",
};

// True for the names of kSvgResolvedPropertyNames.
[[nodiscard]] bool IsResolvedSvgProperty(std::string_view name);
// The position of the name in kSvgResolvedPropertyNames, or -1.
[[nodiscard]] int ResolvedSvgPropertyIndex(std::string_view name);
// The same for a name written in the code, checked when compiling.
consteval size_t ResolvedSvgPropertySlot(std::string_view name) {
    for (size_t i = 0; i < kSvgResolvedPropertyNames.size(); ++i)
        if (kSvgResolvedPropertyNames[i] == name) return i;
    throw "not a resolved property";
}

// The declared values of one element by their position in kSvgResolvedPropertyNames; empty
// where nothing declares the property.
using TGlimmetSvgDeclaredValues = std::array<std::string_view, kSvgResolvedPropertyNames.size()>;

// The nearest integer (ties to even) after clamping to the int32 range, so that 1e15 stays
// defined.
[[nodiscard]] int32_t RoundSvgInt32(double value);

// ---- implementation ----

namespace svgdecl {
std::string_view TrimBlanks(std::string_view text);
std::string_view TrimTrailingBlanks(std::string_view text);
std::string_view TrimLeadingBlanks(std::string_view text);
void LowerInto(std::string_view text, std::string& out);
}  // namespace svgdecl

template <typename Visit>
void ForEachSvgDeclaration(std::string_view text, Visit&& visit) {
    std::string name;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = svgdecl::TrimBlanks(text.substr(start, end - start));
        const size_t colon = piece.find(':');
        if (colon != std::string_view::npos) {
            svgdecl::LowerInto(svgdecl::TrimTrailingBlanks(piece.substr(0, colon)), name);
            visit(std::string_view(name), svgdecl::TrimLeadingBlanks(piece.substr(colon + 1)));
        }
        start = end + 1;
    }
}

}  // namespace quenvail::html
