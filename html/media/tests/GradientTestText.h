/*
 * Lets a test compare a whole parsed gradient with one short literal. StopsText walks the stops in
 * order and joins the pieces made by ColorText and LengthText, with numbers going through
 * NumberText. No state is kept between calls.
 */
#pragma once
// Gradient values for the tests: CSS text into component values, and stops and lengths
// written short ("FF0000@10%", "h50%", "0000FF@a90", "cur") for table comparisons.

#include <charconv>
#include <string>

#include "html/css/Glimmet.CssParser.h"
#include "html/media/Glimmet.Gradient.h"

namespace quenvail::html {

inline TGlimmetCssTokenList ParseGradientText(std::string_view text) {
    return ParseCssComponentValues(text, kCssBuildComponentValues | kCssRemoveWhitespace);
}

// Six significant digits hide float noise: 57.29578 becomes "57.2958" and 180 stays "180". The
// longest such text fits easily in 32 bytes.
inline std::string NumberText(float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

inline std::string LengthText(const TGlimmetCssLength& length) {
    if (length.IsPredefined()) return "kw" + std::to_string(length.PredefinedIndex());
    static const char* const kUnits[] = {"", "%", "in", "cm", "mm", "em", "ex", "pt", "pc", "px"};
    // Used as an index, so kUnits must keep the order of the unit enum; a value past its end
    // prints "?".
    const auto units = static_cast<size_t>(length.Units());
    return NumberText(length.Value()) + (units < std::size(kUnits) ? kUnits[units] : "?");
}

// "RRGGBB" for an opaque colour, else "RRGGBBAA".
inline std::string ColorText(const TGlimmetWebColor& color) {
    std::string text = TGlimmetWebColor::ToHex(color);
    if (color.alpha == 255) text.resize(6);
    else if (color.alpha == 0) text += "00";
    return text;
}

inline std::string StopsText(const TGlimmetGradient& gradient) {
    std::string text;
    for (const TGlimmetGradientColorStop& stop : gradient.colorStops) {
        if (!text.empty()) text += ' ';
        if (stop.isHint) text += 'h';
        else if (stop.color.isCurrentColor) text += "cur";
        else text += ColorText(stop.color);
        // A hint has no colour before its position and so needs no "@": "h10%" against
        // "FF0000@10%".
        if (stop.hasLength) text += (stop.isHint ? "" : "@") + LengthText(stop.length);
        if (stop.hasAngle) text += (stop.isHint ? "a" : "@a") + NumberText(stop.angle);
    }
    return text;
}

}  // namespace quenvail::html
