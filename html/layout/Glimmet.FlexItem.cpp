// What row and column flex items share: the flex factors, the hypothetical main size and
// the cross alignment in a line.

#include "html/css/Glimmet.CssKeywords.h"
#include "html/layout/Glimmet.FlexItem.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

// Turns an item's CSS into the numbers a flex line works with, and later settles the item at its
// place in that line. Init must come first: it resolves the box model and hands over to the row or
// column class for base size and limits. Place then applies auto margins and positions, with
// AlignInLine choosing the cross position unless auto cross margins have already taken the room.
// The measuring and clamping helpers serve both axes.
int32_t FlexFactorThousandths(float factor, int32_t negativeAs) {
    // NaN fails every comparison below, so without this test it would reach the integer cast,
    // which is undefined for it.
    if (std::isnan(factor)) return 0;
    if (factor < 0) return negativeAs;
    // nearbyint rounds halves to even in the default rounding mode.
    const double scaled = std::nearbyint(static_cast<double>(factor) * 1000.0);
    // Compared as a double before the cast, so huge factors and infinity saturate instead of
    // overflowing. In range, 1.5 gives 1500 and 0.0625 gives 62.5, rounded to 62.
    constexpr double kLargest = std::numeric_limits<int32_t>::max();
    return scaled >= kLargest ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(scaled);
}

TGlimmetFlexItem::TGlimmetFlexItem(TGlimmetRenderItem* item) : Item(item) {}

namespace {
// A render item without an element counts as sizing its content box.
bool SizesBorderBox(const TGlimmetRenderItem& item) {
    return item.Element() && item.Element()->Css().boxSizing == kBoxSizingBorderBox;
}
}  // namespace

bool IsScrollContainer(const TGlimmetCssProperties& css) {
    const auto clips = [](TGlimmetOverflow overflow) {
        return overflow == TGlimmetOverflow::Hidden || overflow == TGlimmetOverflow::Scroll ||
               overflow == TGlimmetOverflow::Auto;
    };
    return clips(css.overflow) || clips(css.overflowX);
}

float HorizontalExtrasOf(const TGlimmetRenderItem& item) {
    // With margins of 5, borders of 1 and paddings of 10 on each side, a width of 100 gains 32 as
    // a content box but only 10 as a border box, which already holds the rest.
    return item.Margins.Width() + (SizesBorderBox(item) ? 0.0f : item.Paddings.Width() + item.Borders.Width());
}

float VerticalExtrasOf(const TGlimmetRenderItem& item) {
    return item.Margins.Height() + (SizesBorderBox(item) ? 0.0f : item.Paddings.Height() + item.Borders.Height());
}

float TGlimmetFlexItem::HorizontalExtras() const { return HorizontalExtrasOf(*Item); }
float TGlimmetFlexItem::VerticalExtras() const { return VerticalExtrasOf(*Item); }

namespace {
float ClampToLimits(float value, const TGlimmetCssLength& minimum, const TGlimmetCssLength& maximum, float base,
                    bool baseKnown) {
    // Keywords set no limit, and a percentage of an unknown base is skipped rather than resolved
    // against a meaningless number.
    const auto counts = [baseKnown](const TGlimmetCssLength& length) {
        return !length.IsPredefined() && (baseKnown || !length.UsesPercent());
    };
    // The maximum goes first so that the minimum wins a conflict: 50 with a maximum of 40 and a
    // minimum of 60 ends at 60.
    if (counts(maximum)) value = std::min(value, TGlimmetCssLength::CalcPercent(maximum, base));
    if (counts(minimum)) value = std::max(value, TGlimmetCssLength::CalcPercent(minimum, base));
    return value;
}
}  // namespace

float TGlimmetFlexItem::ClampWidth(float width, float base) const {
    const TGlimmetCssProperties& css = Item->Element()->Css();
    return ClampToLimits(width, css.minWidth, css.maxWidth, base, true);
}

float TGlimmetFlexItem::ClampHeight(float height, float base, bool baseKnown) const {
    const TGlimmetCssProperties& css = Item->Element()->Css();
    return ClampToLimits(height, css.minHeight, css.maxHeight, base, baseKnown);
}

TGlimmetContainingSize TGlimmetFlexItem::ItemSize(const TGlimmetContainingSize& size) {
    TGlimmetContainingSize result = size;
    result.width.kind = kSizeValueAbsolute;
    if (result.height.kind == kSizeValuePercent) result.height.kind = kSizeValueAbsolute;
    // Left in place, an unused value would make two equal measures look different to the layout
    // memo.
    if (result.height.kind == kSizeValueAuto && (result.sizeMode & 2u) == 0) result.height.value = 0;
    return result;
}

float TGlimmetFlexItem::RenderAt(const TGlimmetContainingSize& size, TGlimmetFormattingContext* fc, float x, float y) {
    const float result = Item->Render(ItemSize(size), fc, false, x, y);
    // The left margin edge is taken with the measured offsets and reapplied with the restored
    // ones. A left padding of 10% is 0 in the measure and 20 against a base of 200, so Pos.x goes
    // from 0 to 20 while the edge stays at 0.
    if (size.sizeMode & 4u) {
        const float left = Item->Pos.x - Item->LeftOffset();
        Item->CalcBoxModel(boxBase_);
        Item->Pos.x = left + Item->LeftOffset();
    }
    return result;
}

bool TGlimmetFlexItem::Stretches() const {
    using A = TGlimmetFlexAlign;
    // Listing the alignments that keep their size lets any other value stretch, in step with the
    // default branch of AlignInLine.
    switch (Align) {
        case A::Baseline:
        case A::Center:
        case A::Start:
        case A::End:
        case A::SelfStart:
        case A::SelfEnd:
        case A::FlexStart:
        case A::FlexEnd: return false;
        default: return true;
    }
}

bool TGlimmetFlexItem::IsLaidOutWhenPlaced() const { return false; }

void TGlimmetFlexItem::FitCrossSize(const TGlimmetFlexLine&, const TGlimmetContainingSize&,
                                    TGlimmetFormattingContext*) {}

void TGlimmetFlexItem::Init(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc,
                            uint8_t containerAlignItems) {
    const TGlimmetCssProperties& css = Item->Element()->Css();
    Grow = FlexFactorThousandths(css.flexGrow, 0);
    Shrink = FlexFactorThousandths(css.flexShrink, 1000);
    // A container narrower than its own paddings offers no room rather than less than none.
    boxBase_ = std::max(0.0f, cs.renderWidth.value);
    // Must precede InitDirection, which reads the resolved margins, paddings and borders; the row
    // class also needs Shrink by then for its scaled shrink factor.
    Item->CalcBoxModel(boxBase_);
    Order = css.order;
    InitDirection(cs, fc);
    Align = static_cast<TGlimmetFlexAlign>(css.alignSelf != kAlignSelfAuto ? css.alignSelf : containerAlignItems);
    // The maximum is consulted only when the base is not below the minimum, so a base of 50 with a
    // minimum of 80 and a maximum of 60 gives 80.
    if (BaseSize < MinSize) {
        MainSize = MinSize;
    } else {
        MainSize = BaseSize;
        MaxSize.LimitMax(MainSize);
    }
    Frozen = false;
}

void TGlimmetFlexItem::Place(float p, const TGlimmetFlexLine& line, const TGlimmetContainingSize& cs,
                             TGlimmetFormattingContext* fc) {
    // Margins go in before the position, because the row class adds the left offset, margin
    // included, to p.
    ApplyMainAutoMargins();
    SetMainPosition(p);
    // Auto margins on the cross axis override align-self altogether.
    if (!ApplyCrossAutoMargins(line.CrossStart, line.CrossSize)) AlignInLine(line, cs, fc);
    // A relatively positioned item moves from where the line put it; every position above
    // was set afresh, so the offset is added once.
    float dx, dy;
    Item->GetRelativeOffset(cs, dx, dy);
    Item->Pos.x += dx;
    Item->Pos.y += dy;
    Item->RelativeApplied = true;
    Item->SanitizePos();
}

void TGlimmetFlexItem::AlignInLine(const TGlimmetFlexLine& line, const TGlimmetContainingSize& cs,
                                   TGlimmetFormattingContext* fc) {
    const float s = line.CrossStart, c = line.CrossSize;
    using A = TGlimmetFlexAlign;
    // May change the item's cross size, so it has to run before outer is read.
    if (!Stretches()) FitCrossSize(line, cs, fc);
    const float outer = GetCrossOuterSize();
    switch (Align) {
    case A::Baseline: AlignBaseline(line, cs, fc); break;
    // An item larger than the line overflows both sides equally: with a start of 10, a line of 100
    // and an outer size of 120, it sits at 0 and ends at 120.
    case A::Center: SetCrossPosition(s + c * 0.5f - outer * 0.5f); break;
    // Boxes take the container's direction, so self-start and self-end are start and end.
    case A::Start:
    case A::SelfStart: SetCrossPosition(s); break;
    case A::End:
    case A::SelfEnd: SetCrossPosition(s + c - outer); break;
    case A::FlexStart: SetCrossPosition(line.WrapReverse ? s + c - outer : s); break;
    case A::FlexEnd: SetCrossPosition(line.WrapReverse ? s : s + c - outer); break;
    default:
        AlignStretch(line, cs, fc);
        // An item with a cross size of its own does not stretch: it sits as flex-start
        // puts it, which is the line's cross end under wrap-reverse.
        if (HasCrossSize() && line.WrapReverse) SetCrossPosition(s + c - GetCrossOuterSize());
        break;
    }
}

// Falling back to SourceIndex keeps items of equal order in document order even under an unstable
// sort. Comparing instead of subtracting avoids overflow with extreme order values.
int CompareFlexItems(const TGlimmetFlexItem& a, const TGlimmetFlexItem& b) {
    if (a.Order != b.Order) return a.Order < b.Order ? -1 : 1;
    if (a.SourceIndex != b.SourceIndex) return a.SourceIndex < b.SourceIndex ? -1 : 1;
    return 0;
}

}  // namespace quenvail::html
