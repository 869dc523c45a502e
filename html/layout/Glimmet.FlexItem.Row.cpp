// A flex item of a row container: the main axis is horizontal, percentages resolve against
// the container's content width.

#include <algorithm>

#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.FlexItem.h"
#include "html/layout/Glimmet.RenderBlock.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

void TGlimmetFlexItemRow::InitDirection(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc) {
    const TGlimmetCssProperties& css = Item->Element()->Css();
    if (css.margins.left.IsPredefined()) AutoMarginMainStart.Assign(0);
    if (css.margins.right.IsPredefined()) AutoMarginMainEnd.Assign(0);
    AutoMarginCrossStart = css.margins.top.IsPredefined();
    AutoMarginCrossEnd = css.margins.bottom.IsPredefined();
    const float base = boxBase_;
    const float extras = HorizontalExtras();
    // The item laid out with no room for its content, shrinking to fit: its narrowest width.
    const auto measureNarrowest = [&] {
        return RenderAt(TGlimmetContainingSize::WithWidth(cs, 4, Item->LeftOffset() + Item->RightOffset()), fc, 0, 0);
    };

    int32_t kind = css.flexBasis.IsPredefined() ? css.flexBasis.PredefinedIndex() : kBasisLength;
    if (kind == kBasisLength && css.flexBasis.Value() < 0) kind = kBasisAuto;
    // A content basis of an item with a width of its own measures the content alone.
    const bool contentOfSized = kind == kBasisContent && !css.width.IsPredefined();
    // content sizes the item by its content, as an auto basis of an auto width does; so does
    // fit-content, which the shrink-to-fit measure in the container's width gives.
    if ((kind == kBasisAuto && css.width.IsPredefined()) || kind == kBasisContent || kind == kBasisFitContent)
        kind = kBasisMaxContent;

    // The content's max-content width, whatever the container's width: text wider than the
    // container keeps its whole width as its base and shrinks in proportion to it (CSS
    // Flexbox 9.2 step 3E). A container measured for its narrowest (offered no width) sizes
    // its items under that constraint, by their narrowest (CSS Flexbox 9.9.1). A box measured
    // at the widest width answers the narrower measures its content fits, so nested
    // containers measure their items once rather than once per width each level around them
    // offers. It comes before the narrowest layout, which offers the boxes inside narrower
    // widths: measured there first, every level inside would be measured again at each
    // wider width around it.
    const bool underMinContent = (cs.sizeMode & 4u) != 0 && base <= 0;
    const float contentWidth = underMinContent ? 0.0f : kMaxContentWidth;
    float widest = 0;
    if (contentOfSized) {
        widest = RenderAt(TGlimmetContainingSize::WithWidth(cs, 4 | kSizeModeContentSize, contentWidth), fc, 0, 0);
    } else if (kind == kBasisMaxContent) {
        const TGlimmetShrinkMeasure measure =
            MeasureShrinkToFit(*Item, ItemSize(TGlimmetContainingSize::WithWidth(cs, 0, contentWidth)), fc, 0, 0);
        Item->CalcBoxModel(base);
        widest = measure.need + Item->LeftOffset() + Item->RightOffset();
    }

    float narrowest = 0;
    bool measured = false;
    if (css.minWidth.IsPredefined() && css.minWidth.PredefinedIndex() == kMinAuto) {
        MinSize = AutomaticMinimum(cs, fc);
    } else if (css.minWidth.IsPredefined()) {
        narrowest = measureNarrowest();
        measured = true;
        MinSize = Item->LeftOffset() + Item->RightOffset() + Item->GetPreferredWidth();
    } else {
        MinSize = TGlimmetCssLength::CalcPercent(css.minWidth, base) + extras;
    }
    if (!css.maxWidth.IsPredefined()) MaxSize.Assign(TGlimmetCssLength::CalcPercent(css.maxWidth, base) + extras);
    if (css.minWidth.IsPredefined() && css.minWidth.PredefinedIndex() == 0) MaxSize.LimitMax(MinSize);

    switch (kind) {
    case kBasisAuto:
        BaseSize = TGlimmetCssLength::CalcPercent(css.width, base) + extras;
        break;
    case kBasisMinContent:
        BaseSize = measured ? narrowest : measureNarrowest();
        break;
    case kBasisMaxContent:
        BaseSize = widest;
        break;
    case kBasisLength:
        BaseSize = TGlimmetCssLength::CalcPercent(css.flexBasis, base) + extras;
        break;
    default:
        BaseSize = 0;
        break;
    }
    ScaledShrink = (BaseSize - extras) * static_cast<float>(Shrink);
}

float TGlimmetFlexItemRow::AutomaticMinimum(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc) {
    const TGlimmetCssProperties& css = Item->Element()->Css();
    const float offsets = Item->LeftOffset() + Item->RightOffset();
    // A scroll container's content never sets its minimum.
    if (IsScrollContainer(css)) return offsets;
    // The narrowest the content can be laid out, the item's own width left aside.
    const TGlimmetContainingSize narrowest = TGlimmetContainingSize::WithWidth(cs, 4, offsets);
    TGlimmetContainingSize content = narrowest;
    if (!css.width.IsPredefined()) content.sizeMode |= kSizeModeContentSize;
    RenderAt(content, fc, 0, 0);
    float minimum = offsets + Item->GetPreferredWidth();
    // A specified width caps it: the item need not be wider than its own width.
    if (!css.width.IsPredefined())
        minimum = std::min(minimum, TGlimmetCssLength::CalcPercent(css.width, boxBase_) + HorizontalExtras());
    if (!css.maxWidth.IsPredefined())
        minimum = std::min(minimum, TGlimmetCssLength::CalcPercent(css.maxWidth, boxBase_) + HorizontalExtras());
    return minimum;
}

void TGlimmetFlexItemRow::ApplyMainAutoMargins() {
    if (!AutoMarginMainStart.IsUnset()) {
        Item->Pos.x += AutoMarginMainStart.Value() - Item->Margins.left;
        Item->Margins.left = AutoMarginMainStart.Value();
    }
    if (!AutoMarginMainEnd.IsUnset()) Item->Margins.right = AutoMarginMainEnd.Value();
}

bool TGlimmetFlexItemRow::ApplyCrossAutoMargins(float crossStart, float crossSize) {
    if (!HasAutoCrossMargin()) return false;
    const int autoCount = (AutoMarginCrossStart ? 1 : 0) + (AutoMarginCrossEnd ? 1 : 0);
    const float share = std::max(0.0f, (crossSize - Item->OuterHeight()) / static_cast<float>(autoCount));
    if (AutoMarginCrossStart) Item->Margins.top = share;
    if (AutoMarginCrossEnd) Item->Margins.bottom = share;
    Item->Pos.y = crossStart + Item->TopOffset();
    return true;
}

void TGlimmetFlexItemRow::SetMainPosition(float p) { Item->Pos.x = p + Item->LeftOffset(); }
void TGlimmetFlexItemRow::SetCrossPosition(float p) { Item->Pos.y = p + Item->TopOffset(); }
float TGlimmetFlexItemRow::GetMainOuterSize() const { return Item->OuterWidth(); }
float TGlimmetFlexItemRow::GetCrossOuterSize() const { return Item->OuterHeight(); }
bool TGlimmetFlexItemRow::HasCrossSize() const { return !Item->Element()->Css().height.IsPredefined(); }

bool TGlimmetFlexItemRow::IsLaidOutWhenPlaced() const {
    return Stretches() && !HasAutoCrossMargin() && Item->Element()->Css().height.IsPredefined() &&
           Item->SubtreeUsesPercentHeights();
}

void TGlimmetFlexItemRow::AlignStretch(const TGlimmetFlexLine& line, const TGlimmetContainingSize& cs,
                                       TGlimmetFormattingContext* fc) {
    SetCrossPosition(line.CrossStart);
    if (!Item->Element()->Css().height.IsPredefined()) return;
    const float width = Item->Pos.width + Item->BoxSizingWidthPart();
    // A stretched height stays within min-height and max-height.
    const float heightPart = Item->BoxSizingHeightPart();
    float stretched = std::max(0.0f, line.CrossSize - (Item->TopOffset() + Item->BottomOffset()));
    const float clamped = ClampHeight(stretched + heightPart, cs.height.value, cs.height.kind != kSizeValueAuto);
    if (clamped != stretched + heightPart) stretched = clamped - heightPart;
    // The same height again lays the same boxes out: laying every level of nested stretched
    // items out twice would double the work at each level.
    if (stretched == Item->Pos.height && !IsLaidOutWhenPlaced()) return;
    const float height = stretched + heightPart;
    RenderAt(TGlimmetContainingSize::WithSize(cs, 3, width, height), fc, Item->Pos.x - Item->LeftOffset(),
             Item->Pos.y - Item->TopOffset());
    ApplyMainAutoMargins();
}

void TGlimmetFlexItemRow::AlignBaseline(const TGlimmetFlexLine& line, const TGlimmetContainingSize&,
                                        TGlimmetFormattingContext*) {
    SetCrossPosition(line.CrossStart + line.FirstBaseline.FromTop(line.CrossSize) - Item->GetFirstBaseline());
}

}  // namespace quenvail::html
