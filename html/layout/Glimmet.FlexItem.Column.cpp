// A flex item of a column container: the main axis is vertical, percentages of the main
// axis resolve against the container's height and count only when it is known.

#include <algorithm>
#include <cmath>

#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.FlexItem.h"
#include "html/layout/Glimmet.LayoutMemo.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

namespace {

// The height a layout in the line gives the item: its main size less what surrounds the box.
float MainContentHeight(const TGlimmetFlexItem& item) {
    const TGlimmetRenderItem& r = *item.Item;
    return std::max(0.0f, item.MainSize - (r.TopOffset() + r.BottomOffset())) + r.BoxSizingHeightPart();
}

}  // namespace

void TGlimmetFlexItemColumn::InitDirection(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc) {
    const TGlimmetCssProperties& css = Item->Element()->Css();
    if (css.margins.top.IsPredefined()) AutoMarginMainStart.Assign(0);
    if (css.margins.bottom.IsPredefined()) AutoMarginMainEnd.Assign(0);
    AutoMarginCrossStart = css.margins.left.IsPredefined();
    AutoMarginCrossEnd = css.margins.right.IsPredefined();
    const bool heightAuto = cs.height.kind == kSizeValueAuto;
    const float base = heightAuto ? 0.0f : cs.height.value;
    const float extras = VerticalExtras();
    // The item's height when it lays out in the container's width.
    const auto measureHeight = [&] {
        RenderAt(TGlimmetContainingSize::WithWidth(cs, 4, CrossRoom()), fc, 0, 0);
        return Item->OuterHeight();
    };

    if (css.minHeight.IsPredefined() && css.minHeight.PredefinedIndex() == kMinAuto)
        MinSize = AutomaticMinimum(cs, fc);
    else if (css.minHeight.IsPredefined())
        MinSize = measureHeight();
    else
        MinSize = TGlimmetCssLength::CalcPercent(css.minHeight, base) + extras;
    if (!css.maxHeight.IsPredefined() && !(css.maxHeight.UsesPercent() && heightAuto))
        MaxSize.Assign(TGlimmetCssLength::CalcPercent(css.maxHeight, base) + extras);
    if (css.minHeight.IsPredefined() && css.minHeight.PredefinedIndex() == 0) MaxSize.LimitMax(MinSize);

    const TGlimmetCssLength& basis = css.flexBasis;
    int32_t kind = basis.IsPredefined() ? basis.PredefinedIndex() : kBasisLength;
    if (kind == kBasisLength && basis.Value() < 0) kind = kBasisAuto;
    if (kind == kBasisLength && heightAuto && (basis.UsesPercent() || (!basis.IsCalc() && basis.Value() == 0)))
        kind = kBasisFitContent;
    if (kind == kBasisAuto && (css.height.IsPredefined() || (css.height.UsesPercent() && heightAuto)))
        kind = kBasisFitContent;

    switch (kind) {
    case kBasisAuto:
        BaseSize = TGlimmetCssLength::CalcPercent(css.height, base) + extras;
        break;
    case kBasisContent:
    case kBasisFitContent:
    case kBasisMaxContent:
        BaseSize = measureHeight();
        break;
    case kBasisMinContent:
        BaseSize = MinSize;
        break;
    case kBasisLength:
        // A fixed basis counts in whole pixels here, halves to even.
        BaseSize = (basis.UsesPercent() ? TGlimmetCssLength::CalcPercent(basis, base)
                                        : std::nearbyint(TGlimmetCssLength::CalcPercent(basis, base))) +
                   extras;
        break;
    default:
        BaseSize = 0;
        break;
    }
    ScaledShrink = (BaseSize - extras) * static_cast<float>(Shrink);
}

float TGlimmetFlexItemColumn::AutomaticMinimum(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc) {
    const TGlimmetCssProperties& css = Item->Element()->Css();
    const float offsets = Item->TopOffset() + Item->BottomOffset();
    if (IsScrollContainer(css)) return offsets;
    // The content's height in the container's width, the item's own height left aside.
    const bool heightAuto = cs.height.kind == kSizeValueAuto;
    const bool specified = !css.height.IsPredefined() && !(css.height.UsesPercent() && heightAuto);
    TGlimmetContainingSize content = TGlimmetContainingSize::WithWidth(cs, 4, CrossRoom());
    if (specified) content.sizeMode |= kSizeModeContentSize;
    RenderAt(content, fc, 0, 0);
    float minimum = Item->OuterHeight();
    const float base = heightAuto ? 0.0f : cs.height.value;
    if (specified) minimum = std::min(minimum, TGlimmetCssLength::CalcPercent(css.height, base) + VerticalExtras());
    if (!css.maxHeight.IsPredefined() && !(css.maxHeight.UsesPercent() && heightAuto))
        minimum = std::min(minimum, TGlimmetCssLength::CalcPercent(css.maxHeight, base) + VerticalExtras());
    return minimum;
}

float TGlimmetFlexItemColumn::CrossRoom() const {
    // The width an auto-width item fills, as its min-width and max-width hold it: the content
    // is measured in the width it will have.
    const float extras = HorizontalExtras();
    const float width = boxBase_ - extras;
    const float clamped = ClampWidth(width, boxBase_);
    // Unclamped, the container's own width, not one rounded through the extras.
    return clamped == width ? boxBase_ : clamped + extras;
}

void TGlimmetFlexItemColumn::ApplyMainAutoMargins() {
    if (!AutoMarginMainStart.IsUnset()) {
        Item->Pos.y += AutoMarginMainStart.Value() - Item->Margins.top;
        Item->Margins.top = AutoMarginMainStart.Value();
    }
    if (!AutoMarginMainEnd.IsUnset()) Item->Margins.bottom = AutoMarginMainEnd.Value();
}

bool TGlimmetFlexItemColumn::ApplyCrossAutoMargins(float crossStart, float crossSize) {
    if (!HasAutoCrossMargin()) return false;
    const int autoCount = (AutoMarginCrossStart ? 1 : 0) + (AutoMarginCrossEnd ? 1 : 0);
    const float share = std::max(0.0f, (crossSize - Item->OuterWidth()) / static_cast<float>(autoCount));
    if (AutoMarginCrossStart) Item->Margins.left = share;
    if (AutoMarginCrossEnd) Item->Margins.right = share;
    Item->Pos.x = crossStart + Item->LeftOffset();
    return true;
}

void TGlimmetFlexItemColumn::SetMainPosition(float p) { Item->Pos.y = p + Item->TopOffset(); }
void TGlimmetFlexItemColumn::SetCrossPosition(float p) { Item->Pos.x = p + Item->LeftOffset(); }
float TGlimmetFlexItemColumn::GetMainOuterSize() const { return Item->OuterHeight(); }
float TGlimmetFlexItemColumn::GetCrossOuterSize() const { return Item->OuterWidth(); }
bool TGlimmetFlexItemColumn::HasCrossSize() const { return !Item->Element()->Css().width.IsPredefined(); }

bool TGlimmetFlexItemColumn::IsLaidOutWhenPlaced() const {
    if (HasAutoCrossMargin()) return false;
    return Stretches() || Item->Element()->Css().width.IsPredefined();
}

void TGlimmetFlexItemColumn::AlignStretch(const TGlimmetFlexLine& line, const TGlimmetContainingSize& cs,
                                          TGlimmetFormattingContext* fc) {
    // A stretched width stays within min-width and max-width.
    const float width = ClampWidth(
        std::max(0.0f, line.CrossSize - (Item->LeftOffset() + Item->RightOffset())) + Item->BoxSizingWidthPart(),
        boxBase_);
    uint32_t mode = Item->Element()->Css().width.IsPredefined() ? 3 : 2;
    // Inside a measure the container reads only the stretched box (which the width and the
    // main size fix, unless its own lengths leave it open). The boxes inside it are read only
    // for baselines (the container's go through its first item), and only by baseline
    // alignment in a row or a line above; reading one lays the deferred content out then.
    // Without the memo, boxes are always laid out whole, so that the tests can compare the two.
    if ((cs.sizeMode & 4u) && LayoutMemoEnabled()) mode |= kSizeModeBoxOnly;
    RenderAt(TGlimmetContainingSize::WithSize(cs, mode, width, MainContentHeight(*this)), fc, line.CrossStart,
             Item->Pos.y - Item->TopOffset());
    ApplyMainAutoMargins();
}

void TGlimmetFlexItemColumn::AlignBaseline(const TGlimmetFlexLine& line, const TGlimmetContainingSize&,
                                           TGlimmetFormattingContext*) {
    const float s = line.CrossStart;
    SetCrossPosition(line.WrapReverse ? s + line.CrossSize - GetCrossOuterSize() : s);
}

void TGlimmetFlexItemColumn::FitCrossSize(const TGlimmetFlexLine& line, const TGlimmetContainingSize& cs,
                                          TGlimmetFormattingContext* fc) {
    if (!Item->Element()->Css().width.IsPredefined()) return;
    // The item keeps the width it needs, narrowed to the line when the line is narrower.
    const float room = std::max(0.0f, line.CrossSize - (Item->LeftOffset() + Item->RightOffset()));
    const float width = std::min(Item->Pos.width, room) + Item->BoxSizingWidthPart();
    RenderAt(TGlimmetContainingSize::WithSize(cs, 3, width, MainContentHeight(*this)), fc,
             Item->Pos.x - Item->LeftOffset(), Item->Pos.y - Item->TopOffset());
}

}  // namespace quenvail::html
