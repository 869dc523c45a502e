#pragma once
// CSS image values: "none", a URL, or one of the six gradient functions with their
// directions, shapes and extents, positions, colour stops and hints, and interpolation
// method. Lengths, percentages and angles stay unresolved; the background code works out
// the geometry and the colour points against the box it paints.
//
// The parsers read component values with the white space removed (as the declared style
// keeps them). None raises: a value that does not parse gives nullptr or false.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "html/base/Glimmet.CssLength.h"
#include "html/base/Glimmet.WebColor.h"
#include "html/css/Glimmet.CssTokenizer.h"

namespace quenvail::html {

// Gradient flags: sides and the source of each centre coordinate.
inline constexpr uint32_t kGradientLeft = 0x01;
inline constexpr uint32_t kGradientRight = 0x02;
inline constexpr uint32_t kGradientTop = 0x04;
inline constexpr uint32_t kGradientBottom = 0x08;
inline constexpr uint32_t kGradientCenterX = 0x10;
inline constexpr uint32_t kGradientCenterY = 0x20;
inline constexpr uint32_t kGradientPositionX = 0x40;
inline constexpr uint32_t kGradientPositionY = 0x80;

enum class TGlimmetGradientShape : uint8_t { None = 0, Circle = 1, Ellipse = 2 };
enum class TGlimmetGradientExtent : uint8_t {
    Explicit = 0, ClosestCorner = 1, ClosestSide = 2, FarthestCorner = 3, FarthestSide = 4,
};

// The interpolation colour spaces (1-based) and hue methods (1-based), in code order.
inline constexpr std::string_view kGradientColorSpaces =
    "srgb;srgb-linear;display-p3;a98-rgb;prophoto-rgb;rec2020;lab;oklab;xyz;xyz-d50;xyz-d65;hsl;hwb;lch;oklch";
inline constexpr std::string_view kGradientHueMethods = "shorter;longer;increasing;decreasing";
inline constexpr uint8_t kGradientDefaultColorSpace = 8;  // oklab
inline constexpr uint8_t kGradientFirstPolarSpace = 12;   // hsl
inline constexpr uint8_t kGradientDefaultHueMethod = 1;   // shorter

// One colour stop, or a colour hint (a position without a colour).
struct TGlimmetGradientColorStop {
    bool isHint = false;
    TGlimmetWebColor color;  // may carry the current-colour flag
    TGlimmetCssLength length;
    bool hasLength = false;
    float angle = 0;  // degrees, conic stops and hints
    bool hasAngle = false;

    static TGlimmetGradientColorStop CreateColor(const TGlimmetWebColor& color);
    static TGlimmetGradientColorStop CreateColorLength(const TGlimmetWebColor& color, const TGlimmetCssLength& length);
    static TGlimmetGradientColorStop CreateColorAngle(const TGlimmetWebColor& color, float angle);
    static TGlimmetGradientColorStop CreateHintLength(const TGlimmetCssLength& length);
    static TGlimmetGradientColorStop CreateHintAngle(float angle);
};

class TGlimmetGradient {
public:
    // kind: the interned id of the lower-cased function name; 0 for a scratch object.
    explicit TGlimmetGradient(int32_t kind);

    int32_t kind;
    uint32_t flags = 0;
    float angle = 180;  // degrees; the corner form keeps 180
    std::vector<TGlimmetGradientColorStop> colorStops;  // stops and hints in source order
    TGlimmetCssLength positionX;  // given when not predefined
    TGlimmetCssLength positionY;
    TGlimmetGradientShape shape = TGlimmetGradientShape::Ellipse;
    TGlimmetGradientExtent extent = TGlimmetGradientExtent::FarthestCorner;
    TGlimmetCssLength radiusX;
    TGlimmetCssLength radiusY;
    float fromAngle = 0;
    uint8_t colorSpace = kGradientDefaultColorSpace;
    uint8_t hueMethod = kGradientDefaultHueMethod;

    bool IsEmpty() const { return kind == 0 || colorStops.empty(); }
    // The repeating forms included.
    bool IsLinear() const;
    bool IsRadial() const;
    bool IsConic() const;
};

// True for the ids of the six gradient functions; repeating tells the repeating forms.
bool IsGradientKind(int32_t kind);
bool IsRepeatingGradientKind(int32_t kind);

enum class TGlimmetImageKind : uint8_t { None = 0, Url = 1, Gradient = 2 };

class TGlimmetImage {
public:
    TGlimmetImageKind kind = TGlimmetImageKind::None;
    std::string url;
    std::unique_ptr<TGlimmetGradient> gradient;

    bool IsEmpty() const;
};

// nullptr for anything but "none", a URL or a gradient function.
[[nodiscard]] std::unique_ptr<TGlimmetImage> ParseCssImage(const TGlimmetCssToken* value);
// nullptr unless the value is a gradient function that parses.
[[nodiscard]] std::unique_ptr<TGlimmetGradient> ParseGradientFunction(const TGlimmetCssToken* value);

// The prelude and stop parsers, each over one comma-separated argument; index advances
// past what they consume.
[[nodiscard]] bool ParseLinearPrelude(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument);
[[nodiscard]] bool ParseRadialPrelude(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument);
[[nodiscard]] bool ParseConicPrelude(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument);
[[nodiscard]] bool ParseLinearDirection(TGlimmetCssTokenSpan argument, int64_t& index, float& angle,
                                        uint32_t& flags);
[[nodiscard]] bool ParseColorInterpolation(TGlimmetCssTokenSpan argument, int64_t& index, uint8_t& colorSpace,
                                           uint8_t& hueMethod);
[[nodiscard]] bool ParseRadialShapeAndSize(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument,
                                           int64_t& index);
[[nodiscard]] bool ParseRadialShape(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument, int64_t& index);
[[nodiscard]] bool ParseRadialSize(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument, int64_t& index);
[[nodiscard]] bool ParseAtPosition(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument, int64_t& index);
[[nodiscard]] bool ParseGradientPosition(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument,
                                         int64_t& index);
[[nodiscard]] bool ParseConicFromAt(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument, int64_t& index);

[[nodiscard]] bool ParseColorStop(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument);
[[nodiscard]] bool ParseLengthHint(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument);
[[nodiscard]] bool ParseAngularColorStop(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument);
[[nodiscard]] bool ParseAngularHint(TGlimmetGradient& gradient, TGlimmetCssTokenSpan argument);
[[nodiscard]] bool ParseColorStopList(TGlimmetGradient& gradient, const std::vector<TGlimmetCssTokenSpan>& arguments);
[[nodiscard]] bool ParseAngularColorStopList(TGlimmetGradient& gradient,
                                             const std::vector<TGlimmetCssTokenSpan>& arguments);

}  // namespace quenvail::html
