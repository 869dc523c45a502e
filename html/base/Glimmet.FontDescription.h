#pragma once
// Which font an element, an SVG text or a tree drawing wants, the key text under which
// fonts are cached, and the choice of one installed family from a CSS family list.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "html/base/Glimmet.CssLength.h"
#include "html/base/Glimmet.WebColor.h"

namespace quenvail::html {

struct TGlimmetFontDescription {
    std::string family;   // the CSS font-family list as written
    float size = 0;       // pixels
    uint8_t style = 0;    // 0 normal, 1 italic, 2 oblique
    uint8_t variant = 0;  // 1 small-caps
    int32_t weight = 400;
    int32_t decorationLine = 0;
    TGlimmetCssLength decorationThickness;
    uint8_t decorationStyle = 0;
    TGlimmetWebColor decorationColor = CurrentColor;
    std::string emphasisStyle;
    TGlimmetWebColor emphasisColor = CurrentColor;
    int32_t emphasisPosition = 0;

    // Sets every field but the decoration thickness to its initial value.
    static void Init(TGlimmetFontDescription& description);
    // The cache key: family, size and the fields that change the glyphs; the decoration
    // fields are drawn by the caller and are not part of it. Numbers are written without
    // the locale (16, not 16.0).
    static std::string Key(const TGlimmetFontDescription& description);
};

// Whether a font family of that name is installed.
using TFontFamilyExists = std::function<bool(const std::string&)>;

// Generic CSS families to the families this system has; others unchanged.
std::string MapGenericFontFamily(std::string_view name);
// Old names to their present equivalents; empty for any other name.
std::string MapLegacyFontFamily(std::string_view name);
// The installed family to create for a CSS family list. uiFamily, when not empty, is the
// desktop's interface family, the last fallback before "DejaVu Sans" and "sans-serif".
std::string ResolveFontFamily(std::string_view familyList, const TFontFamilyExists& exists,
                              std::string_view uiFamily = {});
bool IsMonospaceFamily(std::string_view familyList);

}  // namespace quenvail::html
