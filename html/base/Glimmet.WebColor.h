#pragma once
// The one colour value of the engine and of the tree control: RGBA bytes and a flag that
// marks the CSS keyword currentcolor. Parsing of hexadecimal forms, the named colours and
// currentcolor; HSL to RGB for the CSS parser's hsl(); the linear mix of SVG animation.

#include <cstdint>
#include <string>
#include <string_view>

namespace quenvail::html {

struct TGlimmetWebColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;
    bool isCurrentColor = false;  // only in the marker that stands for currentcolor

    static TGlimmetWebColor MakeCurrentColor();
    // Red, green, blue and alpha; the flag is not compared.
    static bool Equals(const TGlimmetWebColor& a, const TGlimmetWebColor& b);
    static bool NotEquals(const TGlimmetWebColor& a, const TGlimmetWebColor& b) { return !Equals(a, b); }
    static TGlimmetWebColor WithAlpha(const TGlimmetWebColor& c, uint8_t alpha);
    // Upper-case "RRGGBBAA"; "RRGGBB" when alpha is 0.
    static std::string ToHex(const TGlimmetWebColor& c);

    friend bool operator==(const TGlimmetWebColor& a, const TGlimmetWebColor& b) { return Equals(a, b); }
};

TGlimmetWebColor MakeWebColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255);
inline constexpr TGlimmetWebColor TransparentColor{0, 0, 0, 0, false};
inline constexpr TGlimmetWebColor BlackColor{0, 0, 0, 255, false};
inline constexpr TGlimmetWebColor WhiteColor{255, 255, 255, 255, false};
inline constexpr TGlimmetWebColor CurrentColor{0, 0, 0, 255, true};

// '#' optional; 3, 4, 6 or 8 hexadecimal digits. On false, colour is not written.
[[nodiscard]] bool ParseHexColor(std::string_view text, TGlimmetWebColor& colour);
// The name, ASCII lower-cased, among "transparent" and the 148 CSS named colours.
[[nodiscard]] bool LookupNamedColor(std::string_view name, TGlimmetWebColor& colour);
// Trimmed; currentcolor, then the hexadecimal forms, then the names.
[[nodiscard]] bool ParseWebColor(std::string_view text, TGlimmetWebColor& colour);
// Hue in degrees, saturation and lightness in percent; fractions 0..1 out.
void HslToRgb(float hue, float saturation, float lightness, float& red, float& green, float& blue);
// t clamped to 0..1; each channel rounded to nearest, halves to even.
TGlimmetWebColor MixColors(const TGlimmetWebColor& a, const TGlimmetWebColor& b, float t);

}  // namespace quenvail::html
