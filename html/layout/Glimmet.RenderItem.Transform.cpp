// 2D transforms of render items: the matrix about the element's transform origin, the test
// that hides a box whose matrix cannot be drawn or inverted safely, and the inverse mapping
// hit tests use.

#include <cmath>

#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

namespace {

// The element's transform list is folded into one matrix, rebuilt from the current box and style
// at each call, so the results hold only once the item has been laid out. The validity test and
// the point mapping both build it with a zero offset, in the coordinates Pos uses.
constexpr double kMaxMatrixEntry = 10000000;
constexpr double kSingularRatio = 1e-9;
// Where a point goes when the matrix has no inverse: beyond every box.
constexpr float kNowhere = -1e20f;

}  // namespace

bool TGlimmetRenderItem::GetTransformMatrix(float ox, float oy, TGlimmetMatrix& m) const {
    if (!element_) return false;
    const TGlimmetCssProperties& css = element_->Css();
    if (css.transformOps.empty()) return false;
    const float bw = Pos.width + Paddings.Width() + Borders.Width();
    const float bh = Pos.height + Paddings.Height() + Borders.Height();
    // Pos is the content box, so padding and border are taken off to reach the border box. With
    // Pos.x 30, left padding 10 and left border 2, the edge is at 18.
    const float originX = ox + Pos.x - Paddings.left - Borders.left + LengthPx(css.transformOriginX, bw);
    const float originY = oy + Pos.y - Paddings.top - Borders.top + LengthPx(css.transformOriginY, bh);
    m = MatrixIdentity();
    for (const TGlimmetTransformOp& op : css.transformOps) {
        switch (op.kind) {
        case TGlimmetTransformKind::translate:
            // Each operation multiplies on the right, so the last one listed acts on a point
            // first; swapping the operands would change the result.
            m = MatrixMultiply(m, MatrixTranslate(LengthPx(op.translateX, bw), LengthPx(op.translateY, bh)));
            break;
        case TGlimmetTransformKind::scale: m = MatrixMultiply(m, MatrixScale(op.a, op.b)); break;
        case TGlimmetTransformKind::rotate: m = MatrixMultiply(m, MatrixRotate(op.a)); break;
        case TGlimmetTransformKind::skew: m = MatrixMultiply(m, MatrixSkew(op.a, op.b)); break;
        case TGlimmetTransformKind::matrix:
            m = MatrixMultiply(m, TGlimmetMatrix{op.a, op.b, op.c, op.d, op.e, op.f});
            break;
        }
    }
    // Keeps the origin fixed: with originX 50 and a scale of 2, x 50 stays 50 and x 60 becomes 70.
    m = MatrixMultiply(MatrixMultiply(MatrixTranslate(originX, originY), m), MatrixTranslate(-originX, -originY));
    return true;
}

bool TGlimmetRenderItem::IsTransformInvalid(const TGlimmetMatrix& m) {
    const double entries[] = {m.a, m.b, m.c, m.d, m.e, m.f};
    for (const double entry : entries)
        if (!std::isfinite(entry) || std::fabs(entry) > kMaxMatrixEntry) return true;
    const double a = m.a, b = m.b, c = m.c, d = m.d;
    // The determinant is compared with the squared size of the entries, so a uniform scale of
    // 0.001 passes (1e-6 against 2e-15), while scale(1, 0) fails. The <= also catches an all-zero
    // matrix.
    return std::fabs(a * d - b * c) <= kSingularRatio * (a * a + b * b + c * c + d * d);
}

bool TGlimmetRenderItem::HasInvalidTransform() const {
    TGlimmetMatrix m;
    return GetTransformMatrix(0, 0, m) && IsTransformInvalid(m);
}

void TGlimmetRenderItem::MapPointThroughTransform(float& x, float& y) const {
    TGlimmetMatrix m, inverse;
    // Without a transform the point is left as it came.
    if (!GetTransformMatrix(0, 0, m)) return;
    if (!MatrixInvert(m, inverse)) {
        x = y = kNowhere;
        return;
    }
    MatrixTransformPoint(inverse, x, y, x, y);
}

}  // namespace quenvail::html
