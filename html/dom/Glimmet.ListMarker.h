#pragma once
// What an element hands its container to draw a list-item marker.

#include <cstdint>
#include <string>

#include "html/base/Glimmet.CanvasHandles.h"
#include "html/base/Glimmet.Types.h"
#include "html/base/Glimmet.WebColor.h"

namespace quenvail::html {

struct TGlimmetListMarker {
    std::string ImageUrl;
    std::string BaseUrl;
    uint8_t MarkerType = 0;  // the list-style-type index: 1 circle, 2 disc, 3 square
    TGlimmetWebColor Color;
    TGlimmetPosition Pos;
    int32_t Index = 0;
    TGlimmetFont Font = 0;
};

}  // namespace quenvail::html
