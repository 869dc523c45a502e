#include "html/layout/Glimmet.RenderBlock.h"

#include <algorithm>

#include "html/base/Glimmet.Container.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.FormattingContext.h"

namespace quenvail::html {

namespace {

constexpr int32_t kFitContent = 1;  // width keyword index

}  // namespace

std::unique_ptr<TGlimmetRenderItem> TGlimmetRenderBlock::Clone() const {
    return std::make_unique<TGlimmetRenderBlock>(Element());
}

float TGlimmetRenderBlock::LayoutContent(bool, const TGlimmetContainingSize&, TGlimmetFormattingContext*, float,
                                         float) {
    return 0;
}

void TGlimmetRenderBlock::FixLineWidth(TGlimmetElementFloat, const TGlimmetContainingSize&,
                                       TGlimmetFormattingContext*) {}

float TGlimmetRenderBlock::Layout(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc, bool secondPass,
                                  float x, float y) {
    TGlimmetElement* element = Element();
    if (!element) return 0;
    const TGlimmetCssProperties& css = element->Css();
    const TGlimmetContainingSize selfSize = CalcChildContainingSize(cs);
    const bool measuring = (cs.sizeMode & 4u) != 0;
    const bool fitContent = css.width.IsPredefined() && css.width.PredefinedIndex() == kFitContent;
    // A width that min-width or max-width clamps is known before the content is laid out:
    // the content is laid out once, in the clamped width, instead of once more after a
    // first layout in the unclamped width, which would double the work at every level of
    // nested clamped boxes.
    const float sizingPart = selfSize.width.value - selfSize.renderWidth.value;
    TGlimmetContainingSize contentSize = selfSize;
    bool clampedBefore = false;
    if (!measuring && !fitContent && Parent()) {
        float width = selfSize.renderWidth.value;
        if (HasSizeValue(selfSize.maxWidth)) width = std::min(width, selfSize.maxWidth.value);
        if (HasSizeValue(selfSize.minWidth)) width = std::max(width, selfSize.minWidth.value);
        if (width != selfSize.renderWidth.value) {
            contentSize = TGlimmetContainingSize::WithWidth(selfSize, 0, width + sizingPart);
            clampedBefore = true;
        }
    }
    // fit-content needs the content's width first: it is measured in content mode, where
    // nested boxes lay out once each, and the content is then laid out for good below.
    const bool measureFirst = fitContent && !measuring && !secondPass && Parent();
    if (measureFirst) contentSize = TGlimmetContainingSize::WithWidth(selfSize, 4, selfSize.width.value);
    // A measure whose caller reads only the box, of a box in a context of its own whose width
    // and height are both known: nothing below depends on the content, which is laid out
    // only if a baseline reads it. A column flex item stretched inside a measured container
    // is one; laying its content out there would measure every level inside it again at each
    // height the levels around it offer.
    const bool boxOnly = measuring && (cs.sizeMode & kSizeModeBoxOnly) != 0 && element->CreatesBlockContext() &&
                         selfSize.width.kind == kSizeValueAbsolute && selfSize.height.kind == kSizeValueAbsolute;
    if (boxOnly) DeferContent(cs, x, y);
    float ret = boxOnly ? 0.0f : LayoutContent(secondPass, contentSize, fc, x, y);
    if (css.display == TGlimmetDisplay::ListItem && Pos.height == 0) Pos.height = css.lineHeightPx;

    const bool absoluteWidth = selfSize.width.kind == kSizeValueAbsolute;
    if (!measuring) {
        Pos.width = selfSize.renderWidth.value;
        if (absoluteWidth) ret = selfSize.renderWidth.value;
    } else if (absoluteWidth) {
        Pos.width = ret = selfSize.renderWidth.value;
    } else {
        Pos.width = ret;
    }

    bool clamped = false;
    if (!measuring && fitContent && ret < Pos.width) {
        Pos.width = ret;
        clamped = true;
    }
    if (HasSizeValue(selfSize.maxWidth)) {
        if (Pos.width > selfSize.maxWidth.value) {
            Pos.width = selfSize.maxWidth.value;
            clamped = true;
        }
        if (!css.maxWidth.UsesPercent() && ret > selfSize.maxWidth.value) ret = selfSize.maxWidth.value;
    }
    if (HasSizeValue(selfSize.minWidth)) {
        if (Pos.width < selfSize.minWidth.value) {
            Pos.width = selfSize.minWidth.value;
            clamped = true;
        }
        if (!css.minWidth.UsesPercent() && ret < selfSize.minWidth.value) ret = selfSize.minWidth.value;
    } else if (Pos.width < 0) {
        Pos.width = 0;
    }

    // A measuring pass keeps its one layout: its geometry is always laid out again by a final
    // pass, and a second layout at every clamped level of nested measures doubles the work.
    if ((clamped && !clampedBefore && !secondPass && !measuring && Parent()) || measureFirst) {
        if (element->CreatesBlockContext())
            fc->RemoveFloatsFromContext(-1);
        else
            fc->RemoveFloatsOf(this);
        // The content is laid out again in the clamped width: the render width becomes it.
        LayoutContent(true, TGlimmetContainingSize::WithWidth(selfSize, 0, Pos.width + sizingPart), fc, x, y);
    }

    const float heightPart = BoxSizingHeightPart();
    if (selfSize.height.kind == kSizeValueAuto || measuring) {
        if (element->CreatesBlockContext())
            Pos.height = std::max(Pos.height, fc->GetFloatsHeight(TGlimmetElementFloat::efNone));
    } else if (css.display == TGlimmetDisplay::TableCell) {
        Pos.height = std::max(Pos.height, selfSize.height.value - heightPart);
    } else {
        if (!(selfSize.height.kind == kSizeValuePercent && selfSize.height.value <= 0))
            Pos.height = selfSize.height.value;
        Pos.height -= heightPart;
    }
    if (measuring && selfSize.height.kind == kSizeValueAbsolute) Pos.height = selfSize.height.value;
    if (Pos.height < 0) Pos.height = 0;
    if (css.aspectRatio > 0 && css.height.IsPredefined() && Pos.width > 0)
        Pos.height = SanitizeLength(Pos.width / css.aspectRatio);
    if (HasSizeValue(selfSize.maxHeight)) Pos.height = std::min(Pos.height, selfSize.maxHeight.value);
    if (HasSizeValue(selfSize.minHeight)) Pos.height = std::max(Pos.height, selfSize.minHeight.value);

    Pos.x = x + LeftOffset();
    Pos.y = y + TopOffset();
    if (css.display == TGlimmetDisplay::ListItem && !css.listStyleImage.empty() && element->Document() &&
        element->Document()->Container()) {
        TGlimmetSize image;
        element->Document()->Container()->GetImageSize(css.listStyleImage, css.listStyleImageBaseUrl, image);
        Pos.height = std::max(Pos.height, image.height);
    }
    return ret + LeftOffset() + RightOffset();
}

TGlimmetShrinkMeasure MeasureShrinkToFit(TGlimmetRenderItem& child, const TGlimmetContainingSize& cs,
                                         TGlimmetFormattingContext* fc, float x, float y) {
    const float offered = cs.width.value;
    const TGlimmetContainingSize measuring = TGlimmetContainingSize::WithWidth(cs, 4, offered);
    TGlimmetShrinkMeasure measure;
    child.CalcBoxModel(offered);
    measure.filled = offered - (child.LeftOffset() + child.RightOffset());
    // A box measured at a wider width whose content fitted this one breaks its lines at the
    // same places: measuring it again at every width that boxes around it offer would
    // repeat the measures of all the boxes inside it once per level around it.
    if (!child.FindShrinkNeed(measuring, measure.filled, measure.need)) {
        const float measured = child.Render(measuring, fc, false, x, y);
        measure.need = measured - (child.LeftOffset() + child.RightOffset());
        child.KeepShrinkNeed(measuring, measure.need);
        child.CalcBoxModel(offered);
    }
    const float sizingPart = child.BoxSizingWidthPart();
    if (!child.Element()) return measure;
    const TGlimmetCssProperties& css = child.Element()->Css();
    TGlimmetSizeValue limit;
    if (child.ResolveSizeValue(css.maxWidth, limit, offered)) measure.filled = std::min(measure.filled, limit.value - sizingPart);
    if (child.ResolveSizeValue(css.minWidth, limit, offered)) measure.filled = std::max(measure.filled, limit.value - sizingPart);
    return measure;
}

float RenderShrinkToFit(TGlimmetRenderItem& child, const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc,
                        float x, float y, float available) {
    const TGlimmetShrinkMeasure measure =
        MeasureShrinkToFit(child, TGlimmetContainingSize::WithWidth(cs, 0, available), fc, x, y);
    const float need = measure.need;
    const float rendered = need + child.LeftOffset() + child.RightOffset();
    if (need >= measure.filled || !child.Element()) {
        child.Render(TGlimmetContainingSize::WithWidth(cs, 0, available), fc, false, x, y);
        return rendered;
    }
    const TGlimmetCssProperties& css = child.Element()->Css();
    const float lineRight = cs.renderWidth.value;
    const float sizingPart = child.BoxSizingWidthPart();
    float w = need;
    if (!css.maxWidth.IsPredefined()) w = std::min(w, TGlimmetCssLength::CalcPercent(css.maxWidth, lineRight) - sizingPart);
    if (!css.minWidth.IsPredefined()) w = std::max(w, TGlimmetCssLength::CalcPercent(css.minWidth, lineRight) - sizingPart);
    w = std::max(w, 0.0f);
    child.Render(TGlimmetContainingSize::WithWidth(cs, 1, w + sizingPart), fc, false, x, y);
    return rendered;
}

float TGlimmetRenderBlock::PlaceFloat(TGlimmetRenderItem* child, const TGlimmetContainingSize& cs,
                                      TGlimmetFormattingContext* fc, float lineTop) {
    const TGlimmetElement* element = child->Element();
    if (!element || !element->IsFloated()) return 0;
    const TGlimmetCssProperties& css = element->Css();
    const auto clear = static_cast<TGlimmetElementClear>(std::min<uint8_t>(css.clear, 3));
    const TGlimmetElementFloat side = css.cssFloat;
    const float lineRight = cs.renderWidth.value;
    lineTop = fc->GetClearedTop(clear, side, lineTop);
    float left, right;
    fc->GetLineLeftRight(left, right, lineTop, lineRight);
    const bool autoWidth = css.width.IsPredefined() && css.width.PredefinedIndex() == 0;
    // Shrink-to-fit: a float inside a float is measured once per width rather than once per
    // layout of each ancestor.
    const float rendered =
        autoWidth ? RenderShrinkToFit(*child, cs, fc, left, lineTop, right)
                  : child->Render(TGlimmetContainingSize::WithWidth(cs, 0, right), fc, false, left, lineTop);

    TGlimmetFloatedBox box;
    box.floatSide = side;
    box.clearSide = clear;
    box.item = child;
    box.contextIndex = cs.contextIndex;
    box.minWidth = rendered;
    const auto marginBox = [child] {
        return MakePosition(child->Pos.x - child->LeftOffset(), child->Pos.y - child->TopOffset(),
                            child->OuterWidth(), child->OuterHeight());
    };
    float result;
    if (side == TGlimmetElementFloat::efLeft) {
        if (child->Pos.x - child->LeftOffset() + child->OuterWidth() > right) {
            const float newTop = fc->FindNextLineTop(child->Pos.y - child->TopOffset(), child->OuterWidth(), lineRight);
            child->Pos.x = fc->GetLineLeft(newTop) + child->LeftOffset();
            child->Pos.y = newTop + child->TopOffset();
        }
        box.pos = marginBox();
        fc->AddFloat(box);
        FixLineWidth(side, cs, fc);
        result = fc->FindMinLeft(cs.contextIndex, lineTop);
    } else {
        if (left + child->OuterWidth() > right) {
            const float newTop = fc->FindNextLineTop(child->Pos.y - child->TopOffset(), child->OuterWidth(), lineRight);
            child->Pos.x = fc->GetLineRight(newTop, lineRight) - child->OuterWidth() + child->LeftOffset();
            child->Pos.y = newTop + child->TopOffset();
        } else {
            child->Pos.x = right - child->OuterWidth() + child->LeftOffset();
        }
        box.pos = marginBox();
        fc->AddFloat(box);
        FixLineWidth(side, cs, fc);
        result = lineRight - fc->FindMinRight(cs.contextIndex, lineTop, lineRight);
    }
    if (css.position == TGlimmetPositionKind::Relative) child->ApplyRelativeOffset(cs);
    child->SanitizePos();
    return result;
}

}  // namespace quenvail::html
