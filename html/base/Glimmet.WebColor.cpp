/*
 * Turns CSS colour texts into RGBA values and calculates with them. ParseWebColor is the widest
 * entry: it trims the text, then tries currentcolor, the hexadecimal forms and the named colours,
 * stopping at the first that fits. The name table is itself written in hexadecimal and goes
 * through ParseHexColor once, on the first lookup that needs it, into a map that later lookups
 * share. Ordinary results are built by MakeWebColor, which clears the currentcolor flag; the
 * marker itself comes from the CurrentColor constant. HslToRgb stands apart and yields float
 * fractions, not bytes.
 */
#include "html/base/Glimmet.WebColor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>

#include "html/base/Glimmet.Utils.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::html {

namespace {

// A row of the constant table. Both views refer to string literals, so they stay valid for the
// whole run and can serve as map keys.
struct TNamedColorRow {
    // Must be lower case: the lookup lower-cases what it is asked for and then compares exactly,
    // so a capital here would make the row unreachable.
    std::string_view name;
    std::string_view hex;  // RRGGBB, or RRGGBBAA
};

// transparent, then the named colours of CSS Color 4 in alphabetical order.
constexpr std::array<TNamedColorRow, 149> kNamedColorRows{{
    {"transparent", "00000000"},
    {"aliceblue", "F0F8FF"},
    {"antiquewhite", "FAEBD7"},
    {"aqua", "00FFFF"},
    {"aquamarine", "7FFFD4"},
    {"azure", "F0FFFF"},
    {"beige", "F5F5DC"},
    {"bisque", "FFE4C4"},
    {"black", "000000"},
    {"blanchedalmond", "FFEBCD"},
    {"blue", "0000FF"},
    {"blueviolet", "8A2BE2"},
    {"brown", "A52A2A"},
    {"burlywood", "DEB887"},
    {"cadetblue", "5F9EA0"},
    {"chartreuse", "7FFF00"},
    {"chocolate", "D2691E"},
    {"coral", "FF7F50"},
    {"cornflowerblue", "6495ED"},
    {"cornsilk", "FFF8DC"},
    {"crimson", "DC143C"},
    {"cyan", "00FFFF"},
    {"darkblue", "00008B"},
    {"darkcyan", "008B8B"},
    {"darkgoldenrod", "B8860B"},
    {"darkgray", "A9A9A9"},
    {"darkgreen", "006400"},
    {"darkgrey", "A9A9A9"},
    {"darkkhaki", "BDB76B"},
    {"darkmagenta", "8B008B"},
    {"darkolivegreen", "556B2F"},
    {"darkorange", "FF8C00"},
    {"darkorchid", "9932CC"},
    {"darkred", "8B0000"},
    {"darksalmon", "E9967A"},
    {"darkseagreen", "8FBC8F"},
    {"darkslateblue", "483D8B"},
    {"darkslategray", "2F4F4F"},
    {"darkslategrey", "2F4F4F"},
    {"darkturquoise", "00CED1"},
    {"darkviolet", "9400D3"},
    {"deeppink", "FF1493"},
    {"deepskyblue", "00BFFF"},
    {"dimgray", "696969"},
    {"dimgrey", "696969"},
    {"dodgerblue", "1E90FF"},
    {"firebrick", "B22222"},
    {"floralwhite", "FFFAF0"},
    {"forestgreen", "228B22"},
    {"fuchsia", "FF00FF"},
    {"gainsboro", "DCDCDC"},
    {"ghostwhite", "F8F8FF"},
    {"gold", "FFD700"},
    {"goldenrod", "DAA520"},
    {"gray", "808080"},
    {"green", "008000"},
    {"greenyellow", "ADFF2F"},
    {"grey", "808080"},
    {"honeydew", "F0FFF0"},
    {"hotpink", "FF69B4"},
    {"indianred", "CD5C5C"},
    {"indigo", "4B0082"},
    {"ivory", "FFFFF0"},
    {"khaki", "F0E68C"},
    {"lavender", "E6E6FA"},
    {"lavenderblush", "FFF0F5"},
    {"lawngreen", "7CFC00"},
    {"lemonchiffon", "FFFACD"},
    {"lightblue", "ADD8E6"},
    {"lightcoral", "F08080"},
    {"lightcyan", "E0FFFF"},
    {"lightgoldenrodyellow", "FAFAD2"},
    {"lightgray", "D3D3D3"},
    {"lightgreen", "90EE90"},
    {"lightgrey", "D3D3D3"},
    {"lightpink", "FFB6C1"},
    {"lightsalmon", "FFA07A"},
    {"lightseagreen", "20B2AA"},
    {"lightskyblue", "87CEFA"},
    {"lightslategray", "778899"},
    {"lightslategrey", "778899"},
    {"lightsteelblue", "B0C4DE"},
    {"lightyellow", "FFFFE0"},
    {"lime", "00FF00"},
    {"limegreen", "32CD32"},
    {"linen", "FAF0E6"},
    {"magenta", "FF00FF"},
    {"maroon", "800000"},
    {"mediumaquamarine", "66CDAA"},
    {"mediumblue", "0000CD"},
    {"mediumorchid", "BA55D3"},
    {"mediumpurple", "9370DB"},
    {"mediumseagreen", "3CB371"},
    {"mediumslateblue", "7B68EE"},
    {"mediumspringgreen", "00FA9A"},
    {"mediumturquoise", "48D1CC"},
    {"mediumvioletred", "C71585"},
    {"midnightblue", "191970"},
    {"mintcream", "F5FFFA"},
    {"mistyrose", "FFE4E1"},
    {"moccasin", "FFE4B5"},
    {"navajowhite", "FFDEAD"},
    {"navy", "000080"},
    {"oldlace", "FDF5E6"},
    {"olive", "808000"},
    {"olivedrab", "6B8E23"},
    {"orange", "FFA500"},
    {"orangered", "FF4500"},
    {"orchid", "DA70D6"},
    {"palegoldenrod", "EEE8AA"},
    {"palegreen", "98FB98"},
    {"paleturquoise", "AFEEEE"},
    {"palevioletred", "DB7093"},
    {"papayawhip", "FFEFD5"},
    {"peachpuff", "FFDAB9"},
    {"peru", "CD853F"},
    {"pink", "FFC0CB"},
    {"plum", "DDA0DD"},
    {"powderblue", "B0E0E6"},
    {"purple", "800080"},
    {"rebeccapurple", "663399"},
    {"red", "FF0000"},
    {"rosybrown", "BC8F8F"},
    {"royalblue", "4169E1"},
    {"saddlebrown", "8B4513"},
    {"salmon", "FA8072"},
    {"sandybrown", "F4A460"},
    {"seagreen", "2E8B57"},
    {"seashell", "FFF5EE"},
    {"sienna", "A0522D"},
    {"silver", "C0C0C0"},
    {"skyblue", "87CEEB"},
    {"slateblue", "6A5ACD"},
    {"slategray", "708090"},
    {"slategrey", "708090"},
    {"snow", "FFFAFA"},
    {"springgreen", "00FF7F"},
    {"steelblue", "4682B4"},
    {"tan", "D2B48C"},
    {"teal", "008080"},
    {"thistle", "D8BFD8"},
    {"tomato", "FF6347"},
    {"turquoise", "40E0D0"},
    {"violet", "EE82EE"},
    {"wheat", "F5DEB3"},
    {"white", "FFFFFF"},
    {"whitesmoke", "F5F5F5"},
    {"yellow", "FFFF00"},
    {"yellowgreen", "9ACD32"},
}};

// Names longer than this are in no row, so a lookup can lower-case into a stack buffer.
constexpr size_t kLongestColorName = std::max_element(kNamedColorRows.begin(), kNamedColorRows.end(),
                                                      [](const TNamedColorRow& a, const TNamedColorRow& b) {
                                                          return a.name.size() < b.name.size();
                                                      })->name.size();

using TNamedColorMap = std::unordered_map<std::string_view, TGlimmetWebColor>;

// Built on first use and only read afterwards; the keys point into the constant table.
const TNamedColorMap& NamedColors() {
    // The language runs this initialiser once, even when several threads arrive together. If it
    // throws, the map stays unbuilt and the next call tries again.
    static const TNamedColorMap map = [] {
        TNamedColorMap built;
        built.reserve(kNamedColorRows.size());
        for (const TNamedColorRow& row : kNamedColorRows) {
            TGlimmetWebColor colour;
            // A mistyped row shows up as an exception from the first lookup that reaches the map,
            // not at compile time. Six digits give an opaque colour; the eight zeros of
            // transparent give alpha 0.
            if (!ParseHexColor(row.hex, colour)) throw rtl::Exception("Bad named colour row");
            built.emplace(row.name, colour);  // an earlier row of the same name wins
        }
        return built;
    }();
    return map;
}

uint8_t ClampedRoundToByte(float v) {
    // Round to nearest, halves to even, as the default floating-point rounding mode does.
    const float rounded = std::nearbyint(v);
    // The clamp has to come before the cast, since converting a float outside the byte range is
    // undefined. It does not catch NaN, so v must be a number; MixColors sees to that by replacing
    // a NaN t.
    return static_cast<uint8_t>(std::clamp(rounded, 0.0f, 255.0f));
}

// x reduced to 0 <= x < period by the floor rule; rounding may leave it at -0 or a tiny
// negative, which one more period lifts.
float ReduceModulo(float x, float period) {
    // Unlike std::fmod, floor brings negative values up into the period: for -30 and 360 the floor
    // is -1, giving -30 + 360 = 330.
    float reduced = x - period * std::floor(x / period);
    if (reduced < 0) reduced += period;
    return reduced;
}

float FractionOfPercent(float percent) {
    // Tested first because std::clamp would hand a NaN through. It counts as 100 percent here,
    // while numbers outside 0 to 100 go to the nearer end.
    if (std::isnan(percent)) return 1.0f;
    return std::clamp(percent / 100.0f, 0.0f, 1.0f);
}

}  // namespace

TGlimmetWebColor TGlimmetWebColor::MakeCurrentColor() { return CurrentColor; }

// As the flag is left out, the currentcolor marker equals opaque black; code that must tell them
// apart has to read isCurrentColor.
bool TGlimmetWebColor::Equals(const TGlimmetWebColor& a, const TGlimmetWebColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// The result is an ordinary colour even when c is the currentcolor marker, because MakeWebColor
// clears the flag; the marker's black bytes are what remains.
TGlimmetWebColor TGlimmetWebColor::WithAlpha(const TGlimmetWebColor& c, uint8_t alpha) {
    return MakeWebColor(c.red, c.green, c.blue, alpha);
}

std::string TGlimmetWebColor::ToHex(const TGlimmetWebColor& c) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(8);
    const auto append = [&](uint8_t byte) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    };
    append(c.red);
    append(c.green);
    append(c.blue);
    // Opaque colours keep their alpha digits, so opaque red gives "FF0000FF". No '#' is written.
    if (c.alpha != 0) append(c.alpha);
    return text;
}

TGlimmetWebColor MakeWebColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    return TGlimmetWebColor{red, green, blue, alpha, false};
}

bool ParseHexColor(std::string_view text, TGlimmetWebColor& colour) {
    // Only one '#' is taken off; a second one fails the digit test below.
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    const size_t count = text.size();
    // Also keeps the writes to digits within its eight places.
    if (count != 3 && count != 4 && count != 6 && count != 8) return false;
    std::array<uint8_t, 8> digits{};
    for (size_t i = 0; i < count; ++i) {
        const int d = rtl::HexDigitValue(text[i]);
        if (d < 0) return false;
        digits[i] = static_cast<uint8_t>(d);
    }
    // Alpha starts at 255 and is overwritten only by the forms with 4 or 8 digits.
    std::array<uint8_t, 4> channels{0, 0, 0, 255};
    if (count <= 4) {
        // Times 17 doubles the digit: A is 10, and 10 * 17 = 170 = AA. So "#0AF8" gives 0, 170,
        // 255 and alpha 136.
        for (size_t i = 0; i < count; ++i) channels[i] = static_cast<uint8_t>(digits[i] * 17);
    } else {
        for (size_t i = 0; i < count / 2; ++i)
            channels[i] = static_cast<uint8_t>(digits[2 * i] * 16 + digits[2 * i + 1]);
    }
    colour = MakeWebColor(channels[0], channels[1], channels[2], channels[3]);
    return true;
}

bool LookupNamedColor(std::string_view name, TGlimmetWebColor& colour) {
    // Guards the stack buffer below, which has exactly this many places.
    if (name.size() > kLongestColorName) return false;
    std::array<char, kLongestColorName> lower{};
    // The step through uint8_t keeps bytes from 80 up non-negative; they come out unchanged and
    // match no name.
    for (size_t i = 0; i < name.size(); ++i) lower[i] = static_cast<char>(LowerAsciiChar(static_cast<uint8_t>(name[i])));
    const TNamedColorMap& map = NamedColors();
    const auto found = map.find(std::string_view(lower.data(), name.size()));
    if (found == map.end()) return false;
    colour = found->second;
    return true;
}

bool ParseWebColor(std::string_view text, TGlimmetWebColor& colour) {
    const std::string trimmed = TrimChars(text, kCssWhitespaceChars);
    if (trimmed.empty()) return false;
    if (SameTextAscii(trimmed, "currentcolor")) {
        colour = CurrentColor;
        return true;
    }
    // A failed ParseHexColor leaves colour untouched, so the name lookup starts clean, and if both
    // fail the caller's value is preserved.
    return ParseHexColor(trimmed, colour) || LookupNamedColor(trimmed, colour);
}

void HslToRgb(float hue, float saturation, float lightness, float& red, float& green, float& blue) {
    // An infinite hue is caught here too; it would turn into NaN in the reduction and spread to
    // all three channels.
    if (std::isnan(hue) || std::fabs(hue) > 1e9f) hue = 0;
    hue = ReduceModulo(hue, 360.0f);
    const float s = FractionOfPercent(saturation);
    const float l = FractionOfPercent(lightness);
    // The farthest a channel can move from the lightness. It is 0 at black and white, so hue has
    // no effect there.
    const float a = s * std::min(l, 1.0f - l);
    // One curve serves all three channels, read at offsets a third of the 12-step circle apart.
    // For hue 120, saturation 100 and lightness 50, l and a are 0.5; red has k = 4 and blue k = 8,
    // both giving 0.5 - 0.5 = 0, while green has k = 0, where the limit of -1 gives 0.5 + 0.5 = 1.
    const auto channel = [&](float n) {
        const float k = ReduceModulo(n + hue / 30.0f, 12.0f);
        return l - a * std::max(-1.0f, std::min({k - 3.0f, 9.0f - k, 1.0f}));
    };
    red = channel(0);
    green = channel(8);
    blue = channel(4);
}

TGlimmetWebColor MixColors(const TGlimmetWebColor& a, const TGlimmetWebColor& b, float t) {
    // A t that is not a number stays at a, like any t below 0.
    t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
    // Works in float so that a falling channel can have a negative difference. From 0 to 255 at t
    // = 0.5 the value is 127.5, which rounds to the even 128.
    const auto mix = [t](uint8_t from, uint8_t to) {
        const float start = from;
        return ClampedRoundToByte(start + (static_cast<float>(to) - start) * t);
    };
    // Alpha is mixed like the colours, which are not weighted by it. The flags of a and b are
    // ignored, so a currentcolor marker counts as opaque black.
    return MakeWebColor(mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue), mix(a.alpha, b.alpha));
}

}  // namespace quenvail::html
