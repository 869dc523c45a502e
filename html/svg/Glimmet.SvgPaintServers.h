#pragma once
// What a gradient or pattern definition says, as the painter reads it: a gradient with its
// stops and the flags that tell which values it gave itself (the rest come from the gradients
// its href names), and a pattern's tile, content and image as one plain record.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "html/base/Glimmet.Matrix.h"
#include "html/base/Glimmet.WebColor.h"
#include "html/svg/Glimmet.SimpleXml.h"

namespace quenvail::html {

// The colour with its alpha scaled by the opacity, rounded half to even.
inline TGlimmetWebColor SvgColorWithOpacity(TGlimmetWebColor colour, float opacity) {
    const float alpha = std::nearbyint(float(colour.alpha) * opacity);
    colour.alpha = static_cast<uint8_t>(std::clamp(alpha, 0.0f, 255.0f));
    return colour;
}

enum class TGlimmetSvgSpread : uint8_t { Pad = 0, Repeat = 1, Reflect = 2 };

struct TGlimmetSvgGradientStop {
    float Offset = 0;        // 0..1
    TGlimmetWebColor Color;  // alpha already multiplied by the stop opacity
};

struct TGlimmetSvgGradient {
    std::string Id;
    bool IsRadial = false;
    float X1 = 0, Y1 = 0, X2 = 1, Y2 = 0;
    float Cx = 0.5f, Cy = 0.5f, R = 0.5f;
    float Fx = -1, Fy = -1;  // -1 when not given
    std::vector<TGlimmetSvgGradientStop> Stops;  // document order, offsets as clamped
    bool UserSpaceUnits = false;
    std::string HrefId;         // without the "#"
    std::string TransformText;  // gradientTransform as written
    bool HasUnits = false;
    bool HasGeometry = false;  // any of the linear or radial geometry values was given
    bool HasTransform = false;
    TGlimmetSvgSpread Spread = TGlimmetSvgSpread::Pad;
    bool HasSpread = false;
    bool Merged = false;  // the href chain is merged in (once, on the first resolution)
};

struct TGlimmetSvgPatternInfo {
    std::string ImageHref;
    float TileX = 0, TileY = 0, TileWidth = 0, TileHeight = 0;
    bool HasViewBox = false;
    float ViewBox[4] = {0, 0, 0, 0};  // min-x, min-y, width, height
    float ImageX = 0, ImageY = 0, ImageWidth = 0, ImageHeight = 0;
    bool UserSpaceUnits = false;
    bool BoxContentUnits = false;
    const TGlimmetXmlElement* ContentElement = nullptr;  // not owned
    bool HasContent = false;
    bool HasTransform = false;
    TGlimmetMatrix Transform;
};

}  // namespace quenvail::html
