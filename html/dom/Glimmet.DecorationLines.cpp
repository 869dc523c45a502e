// Decoration lines through the container.

#include "html/dom/Glimmet.DecorationLines.h"

#include "html/base/Glimmet.Container.h"
#include "html/css/Glimmet.CssProperties.h"

namespace quenvail::html {

namespace {

// The text-decoration-line bits.
constexpr int32_t kUnderline = 1;
constexpr int32_t kOverline = 2;
constexpr int32_t kLineThrough = 4;

}  // namespace

void DrawDecorationLines(TGlimmetPaintTarget target, TGlimmetContainer& container, const TGlimmetCssProperties& css,
                         float left, float right, float top) {
    const TGlimmetWebColor color = css.textDecorationColor.isCurrentColor ? css.color : css.textDecorationColor;
    const float ascent = css.fontMetrics.ascent;
    // The style's list puts dotted and dashed at the container's dash codes.
    const auto line = [&](float y) { container.DrawLine(target, left, y, right, y, color, 1.0f, css.textDecorationStyle); };
    if (css.textDecorationLine & kUnderline) line(top + ascent + 2);
    if (css.textDecorationLine & kOverline) line(top);
    if (css.textDecorationLine & kLineThrough) line(top + ascent - css.fontMetrics.xHeight / 2);
}

}  // namespace quenvail::html
