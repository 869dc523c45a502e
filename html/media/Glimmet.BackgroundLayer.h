#pragma once
// The geometry of one background layer as the container paints it.

#include <cstdint>

#include "html/base/Glimmet.Borders.h"
#include "html/base/Glimmet.Types.h"

namespace quenvail::html {

struct TGlimmetBackgroundLayer {
    TGlimmetPosition BorderBox;        // the element's border box
    TGlimmetBorderRadii BorderRadii;   // resolved against the border box
    TGlimmetPosition ClipBox;          // the painting area (background-clip)
    TGlimmetPosition OriginBox;        // background-origin
    TGlimmetPosition ImageRect;        // one image or gradient tile; the first when it repeats
    uint8_t Attachment = 0;            // 0 scroll, 1 fixed
    uint8_t Repeat = 0;                // 0 repeat, 1 repeat-x, 2 repeat-y, 3 no-repeat
    bool IsRoot = false;

    // Boxes and radii 0, the bytes 0.
    void Init() { *this = TGlimmetBackgroundLayer(); }
};

}  // namespace quenvail::html
