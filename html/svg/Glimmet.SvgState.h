#pragma once
// The computed style of one SVG element: what a shape, a text run or a group is drawn with.
// A plain value: copying a state copies its texts and dash list, and no state refers to
// another. Also the table of property initial values that animation base values fall back to.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "html/base/Glimmet.WebColor.h"
#include "html/svg/Glimmet.SvgSharedValue.h"
#include "html/svg/Glimmet.SvgValues.h"

namespace quenvail::html {

enum class TGlimmetSvgLineCap : uint8_t { Butt = 0, Round = 1, Square = 2 };
enum class TGlimmetSvgLineJoin : uint8_t { Miter = 0, Round = 1, Bevel = 2 };
enum class TGlimmetSvgTextAnchor : uint8_t { Start = 0, End = 1, Middle = 2 };

enum class TGlimmetSvgBlendMode : uint8_t {
    Normal = 0,
    Multiply = 1,
    Screen = 2,
    Overlay = 3,
    Darken = 4,
    Lighten = 5,
    ColorDodge = 6,
    ColorBurn = 7,
    HardLight = 8,
    SoftLight = 9,
    Difference = 10,
    Exclusion = 11,
    Hue = 12,
    Saturation = 13,
    Color = 14,
    Luminosity = 15,
};

// Auto also stands for every keyword that is not recognised.
enum class TGlimmetSvgDominantBaseline : uint8_t {
    Auto = 0,
    Hanging = 1,
    Middle = 2,
    Central = 3,
    Mathematical = 4,
    Ideographic = 5,
    TextBeforeEdge = 6,  // also text-top
    TextAfterEdge = 7,   // also text-bottom
};

// Bits of TGlimmetSvgState::TextDecoration.
inline constexpr uint32_t kSvgTextUnderline = 1;
inline constexpr uint32_t kSvgTextOverline = 2;
inline constexpr uint32_t kSvgTextLineThrough = 4;

// Fields marked "reset" take their initial value at every element before its own sources are
// read; all others keep the parent's value unless the element sets them. The list and the
// texts that a document can make long share their storage between copies.
struct TGlimmetSvgState {
    TGlimmetWebColor FillColor = BlackColor;
    TGlimmetWebColor StrokeColor = BlackColor;
    TGlimmetWebColor CurrentColor = BlackColor;  // the color property: what currentColor means
    float StrokeWidth = 1;
    TGlimmetSvgLineCap LineCap = TGlimmetSvgLineCap::Butt;
    TGlimmetSvgLineJoin LineJoin = TGlimmetSvgLineJoin::Miter;
    TGlimmetSvgSharedValue<TGlimmetSingleArray> DashArray;  // even count; empty draws a solid line
    float DashOffset = 0;
    float Opacity = 1;  // reset: the group's own opacity, carried by its layer
    bool Hidden = false;
    float FillOpacity = 1;
    float StrokeOpacity = 1;
    bool HasFill = true;
    bool HasStroke = false;
    bool EvenOddFill = false;
    TGlimmetSvgSharedValue<std::string> FontFamily = std::string("sans-serif");  // one family, no quotes
    float FontSize = 16;
    int32_t FontWeight = 400;
    bool Italic = false;
    float LetterSpacing = 0;
    TGlimmetSvgTextAnchor TextAnchor = TGlimmetSvgTextAnchor::Start;
    uint32_t TextDecoration = 0;
    std::string FillServerId;  // gradient or pattern id; empty paints FillColor
    std::string StrokeServerId;
    TGlimmetSvgBlendMode BlendMode = TGlimmetSvgBlendMode::Normal;  // reset
    bool PreserveSpace = false;
    bool StrokeFirst = false;
    float BaselineShift = 0;  // downward, user units
    TGlimmetSvgDominantBaseline DominantBaseline = TGlimmetSvgDominantBaseline::Auto;
    TGlimmetSvgSharedValue<std::string> MarkerStart;  // as written, e.g. url(#m); empty for none
    TGlimmetSvgSharedValue<std::string> MarkerMid;
    TGlimmetSvgSharedValue<std::string> MarkerEnd;
};

struct TGlimmetSvgPropertyDefault {
    std::string_view Name;
    bool Inherited;
    std::string_view InitialValue;
};

// The properties whose value without animation an animation may need, with their initial texts.
inline constexpr std::array<TGlimmetSvgPropertyDefault, 16> SvgPropertyDefaults{{
    {"fill", true, "black"},
    {"stroke", true, "none"},
    {"color", true, ""},
    {"fill-opacity", true, "1"},
    {"stroke-opacity", true, "1"},
    {"stroke-width", true, "1"},
    {"stroke-dashoffset", true, "0"},
    {"stroke-miterlimit", true, "4"},
    {"font-size", true, "16"},
    {"visibility", true, "visible"},
    {"opacity", false, "1"},
    {"stop-opacity", false, "1"},
    {"stop-color", false, "black"},
    {"flood-opacity", false, "1"},
    {"flood-color", false, "black"},
    {"display", false, "inline"},
}};

// The row of that exact name, or null.
const TGlimmetSvgPropertyDefault* FindSvgPropertyDefault(std::string_view name);

}  // namespace quenvail::html
