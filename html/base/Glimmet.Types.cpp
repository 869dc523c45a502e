/*
 * Implements the arithmetic and resets of the layout's small value records. The geometry methods
 * turn edges into sizes and back, so a box stays described by its left, top, width and height.
 * Resets restore the default member values, and the containing size then sets its kinds on top.
 * Baselines and the float line cache hold state that later calls read according to a kind or flag.
 */
#include "html/base/Glimmet.Types.h"

#include <cmath>

namespace quenvail::html {

namespace {

// Round to nearest with halves to even: the default rounding mode, unlike std::round.
float RoundHalfEven(float v) { return std::nearbyint(v); }

}  // namespace

bool TGlimmetPosition::Intersects(const TGlimmetPosition& a, const TGlimmetPosition& b) {
    return a.x <= b.Right() && a.Right() >= b.x && a.Bottom() >= b.y && a.y <= b.Bottom();
}

bool TGlimmetPosition::ContainsPoint(float px, float py) const {
    return x <= px && px < Right() && y <= py && py < Bottom();
}

void TGlimmetPosition::MoveTo(float newX, float newY) {
    x = newX;
    y = newY;
}

void TGlimmetPosition::Clear() { *this = {}; }

void TGlimmetPosition::Round() {
    const float left = RoundHalfEven(x);
    const float top = RoundHalfEven(y);
    // The size comes from the rounded far edge, so x and y must still be unrounded here and are
    // overwritten last. With x 0.4 and width 1.4, left is 0 and the right edge 1.8 becomes 2,
    // giving width 2; rounding the width alone would give 1.
    width = RoundHalfEven(x + width) - left;
    height = RoundHalfEven(y + height) - top;
    x = left;
    y = top;
}

void TGlimmetPosition::Grow(const TGlimmetMargins& m) {
    x -= m.left;
    y -= m.top;
    width += m.left + m.right;
    height += m.top + m.bottom;
}

void TGlimmetPosition::Shrink(const TGlimmetMargins& m) {
    x += m.left;
    y += m.top;
    width -= m.left + m.right;
    height -= m.top + m.bottom;
}

void TGlimmetMargins::Clear() { *this = {}; }

TGlimmetPoint MakePoint(float x, float y) { return {x, y}; }

TGlimmetSize MakeSize(float width, float height) { return {width, height}; }

TGlimmetPosition MakePosition(float x, float y, float width, float height) { return {x, y, width, height}; }

void TGlimmetFontMetrics::CalcScriptShifts() {
    subShift = 0.25f * ascent;
    superShift = 0.35f * ascent;
}

void TGlimmetMediaFeatures::Clear() { *this = {}; }

TGlimmetSizeValue MakeSizeValue(uint8_t kind, float value) { return {value, kind}; }

void TGlimmetContainingSize::Init() {
    *this = {};
    // The defaults have kind 0, which is absolute, so auto and none must be set after the reset.
    width.kind = renderWidth.kind = height.kind = kSizeValueAuto;
    minWidth.kind = maxWidth.kind = minHeight.kind = maxHeight.kind = kSizeValueNone;
}

TGlimmetContainingSize TGlimmetContainingSize::WithWidth(const TGlimmetContainingSize& size, uint32_t mode, float w) {
    TGlimmetContainingSize result = size;
    result.width.value = w;
    // Reads the old width from size, because result.width is already replaced. Width 100, render
    // width 80 and w 60 give 60 - (100 - 80) = 40.
    result.renderWidth.value = w - (size.width.value - size.renderWidth.value);
    result.sizeMode = mode | (size.sizeMode & 4u);
    return result;
}

TGlimmetContainingSize TGlimmetContainingSize::WithSize(const TGlimmetContainingSize& size, uint32_t mode, float w,
                                                        float h) {
    TGlimmetContainingSize result = WithWidth(size, mode, w);
    result.height.value = h;
    return result;
}

void TGlimmetFloatLineCache::Init() { *this = {}; }

void TGlimmetFloatLineCache::Invalidate() {
    valid = false;
    isDefault = false;
}

void TGlimmetFloatLineCache::Store(float newY, float newEdge) {
    y = newY;
    edge = newEdge;
    valid = true;
}

void TGlimmetBaseline::Init() { *this = {}; }

void TGlimmetBaseline::Assign(int32_t newKind, float newOffset) {
    kind = newKind;
    offset = newOffset;
}

void TGlimmetBaseline::SetFromTop(float newOffset) { Assign(1, newOffset); }

// Kind 2 counts from the bottom: height 20 and offset 5 give 15. Kind 0 takes the same branch.
float TGlimmetBaseline::FromTop(float height) const { return kind == 1 ? offset : height - offset; }

// Replaces the offset instead of adding to it; a baseline of kind 0 stays as it is.
void TGlimmetBaseline::Adjust(float topExtent, float bottomExtent) {
    if (kind == 1)
        offset = -topExtent;
    else if (kind == 2)
        offset = bottomExtent;
}

void TGlimmetOptionalFloat::Assign(float v) {
    value = v;
    unset = false;
}

void TGlimmetOptionalFloat::LimitMax(float& x) const {
    if (!unset && x > value) x = value;
}

}  // namespace quenvail::html
