#pragma once
// The text-decoration lines of an element across one horizontal stretch of its content.

#include "html/base/Glimmet.CanvasHandles.h"

namespace quenvail::html {

class TGlimmetContainer;
class TGlimmetCssProperties;

// Underline, overline and line-through as the style enables them, 1 px wide, from left to
// right, placed against the content top; in the decoration colour, else the element's.
void DrawDecorationLines(TGlimmetPaintTarget target, TGlimmetContainer& container, const TGlimmetCssProperties& css,
                         float left, float right, float top);

}  // namespace quenvail::html
