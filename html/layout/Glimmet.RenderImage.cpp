/*
 * Sizes a replaced element's box and places it at the given position. Layout starts from the
 * element's natural size, lets the computed width and height replace it, caps the result by the
 * maximum sizes and then raises it to the minimum ones. Which sides are auto decides whether a
 * change on one side is carried to the other by the natural ratio. The minimums come last, so they
 * win over the maximums.
 */
#include "html/layout/Glimmet.RenderImage.h"

#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"

namespace quenvail::html {

namespace {

// The other side of a box of ratio a : b from one side; the fallback when b is 0.
float Scaled(float side, float a, float b, float fallback) { return b != 0 ? side * a / b : fallback; }

bool IsAuto(const TGlimmetSizeValue& value) { return value.kind == kSizeValueAuto; }

}  // namespace

std::unique_ptr<TGlimmetRenderItem> TGlimmetRenderImage::Clone() const {
    return std::make_unique<TGlimmetRenderImage>(Element());
}

float TGlimmetRenderImage::Layout(const TGlimmetContainingSize& cs, TGlimmetFormattingContext*, bool, float x,
                                  float y) {
    const float containing = cs.width.value;
    CalcBoxModel(containing);
    const TGlimmetContainingSize self = CalcChildContainingSize(cs);
    TGlimmetSize natural;
    TGlimmetElement* element = Element();
    if (element) element->GetContentSize(natural, containing);
    const float w0 = natural.width, h0 = natural.height;
    float width = w0, height = h0;

    // Without a document lengths cannot be turned into pixels, so the natural size stands with no
    // limits applied.
    const TGlimmetDocument* document = element ? element->Document() : nullptr;
    if (document) {
        const TGlimmetCssProperties& css = element->Css();
        const auto px = [&](const TGlimmetCssLength& length, float base) {
            return document->ToPixels(length, css.fontMetrics, base);
        };
        const bool maxWidthSet = !css.maxWidth.IsPredefined();
        const bool maxHeightSet = !css.maxHeight.IsPredefined();
        const float maxWidth = maxWidthSet ? px(css.maxWidth, containing) : 0;
        // A containing height of 0 gives no base, so the natural height serves instead.
        const float maxHeight = maxHeightSet ? px(css.maxHeight, cs.height.value != 0 ? cs.height.value : h0) : 0;
        const auto limitWidth = [&] {
            if (maxWidthSet && width > maxWidth) width = maxWidth;
        };
        const auto limitHeight = [&] {
            if (maxHeightSet && height > maxHeight) height = maxHeight;
        };
        const bool widthAuto = css.width.IsPredefined();
        const bool heightAuto = css.height.IsPredefined();
        const bool givenHeight = !IsAuto(self.height) && self.height.value > 0;
        if (widthAuto && heightAuto) {
            if (maxWidthSet && width > maxWidth) {
                width = maxWidth;
                // The sides are scaled in turn: a natural 400 by 200 under a max-width of 100
                // becomes 100 by 50, and a max-height of 25 then makes it 50 by 25.
                height = Scaled(width, h0, w0, h0);
            }
            if (maxHeightSet && height > maxHeight) {
                height = maxHeight;
                width = Scaled(height, w0, h0, w0);
            }
        } else if (widthAuto) {
            if (givenHeight) height = self.height.value;
            limitHeight();
            width = Scaled(height, w0, h0, w0);
            limitWidth();
        } else if (heightAuto) {
            width = px(css.width, containing);
            limitWidth();
            // The width is capped first, so a height taken from the ratio follows the capped
            // width.
            height = givenHeight ? self.height.value : Scaled(width, h0, w0, h0);
            // A percentage maximum has nothing to resolve against in an auto-height container.
            if (!(css.maxHeight.Units() == TGlimmetCssUnits::cssUnitsPercentage && IsAuto(cs.height))) limitHeight();
        } else if (css.height.Units() == TGlimmetCssUnits::cssUnitsPercentage && IsAuto(cs.height)) {
            width = px(css.width, containing);
            limitWidth();
            // A percentage height has no base in an auto-height container, so the ratio gives the
            // height.
            height = Scaled(width, h0, w0, h0);
        } else {
            width = px(css.width, containing);
            // With both sides set the ratio is not used, and each limit changes its own side only.
            height = givenHeight ? self.height.value : 0;
            limitHeight();
            limitWidth();
        }
        if (self.minWidth.kind != kSizeValueNone && width < self.minWidth.value) {
            // The height is scaled while the old width is still there to divide by: 50 by 25 with
            // a min-width of 100 becomes 100 by 50.
            if (heightAuto && width > 0) height = height * self.minWidth.value / width;
            width = self.minWidth.value;
        }
        if (self.minHeight.kind != kSizeValueNone && height < self.minHeight.value) {
            if (widthAuto && height > 0) width = width * self.minHeight.value / height;
            height = self.minHeight.value;
        }
    }
    Pos = MakePosition(x + LeftOffset(), y + TopOffset(), width, height);
    return width + LeftOffset() + RightOffset();
}

}  // namespace quenvail::html
