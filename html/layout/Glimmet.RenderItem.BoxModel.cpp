// The box model of a render item: margins, paddings and borders resolved against the
// containing width, and the containing size an item hands to its own content.

#include <algorithm>

#include "html/css/Glimmet.CssKeywords.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

namespace {

using D = TGlimmetDisplay;


// Table-internal boxes never have margins.
bool HasNoMargins(D display) {
    switch (display) {
    case D::TableCell: case D::TableColumn: case D::TableColumnGroup: case D::TableFooterGroup:
    case D::TableHeaderGroup: case D::TableRow: case D::TableRowGroup:
        return true;
    default:
        return false;
    }
}

// A null item or one without an element counts as no flex container, so parent_ can be passed
// unchecked.
bool IsFlexContainer(const TGlimmetRenderItem* item) {
    if (!item || !item->Element()) return false;
    const D display = item->Element()->Css().display;
    return display == D::Flex || display == D::InlineFlex;
}

// flex-basis as a length of at least 0 (the flex item's main size then comes from it).
bool HasLengthBasis(const TGlimmetCssProperties& css) {
    return !css.flexBasis.IsPredefined() && css.flexBasis.Value() >= 0;
}

bool IsAuto(const TGlimmetSizeValue& value) { return value.kind == kSizeValueAuto; }
bool IsNone(const TGlimmetSizeValue& value) { return value.kind == kSizeValueNone; }

}  // namespace

// No containing width is known yet, so percentages resolve against 0 here. CalcBoxModel later
// replaces all these values except the top and bottom borders, which keep what is set here.
TGlimmetRenderItem::TGlimmetRenderItem(TGlimmetElement* element) : element_(element) {
    if (!element_) return;
    const TGlimmetCssProperties& css = element_->Css();
    Margins = {LengthPx(css.margins.left, 0), LengthPx(css.margins.right, 0), LengthPx(css.margins.top, 0),
               LengthPx(css.margins.bottom, 0)};
    Paddings = {LengthPx(css.paddings.left, 0), LengthPx(css.paddings.right, 0), LengthPx(css.paddings.top, 0),
                LengthPx(css.paddings.bottom, 0)};
    Borders = {LengthPx(css.borders.left.width, 0), LengthPx(css.borders.right.width, 0),
               LengthPx(css.borders.top.width, 0), LengthPx(css.borders.bottom.width, 0)};
    if (HasNoMargins(css.display)) Margins = {};
}

// Font-relative and similar units need the document and the element's font metrics. Without a
// document only the plain conversion against base is left.
float TGlimmetRenderItem::OtherLengthPx(const TGlimmetCssLength& length, float base) const {
    const TGlimmetDocument* document = element_ ? element_->Document() : nullptr;
    if (document) return SanitizeLength(document->ToPixels(length, element_->Css().fontMetrics, base));
    return TGlimmetCssLength::CalcPercent(length, base);
}

// Must run before anything reads the offsets or the box-sizing parts, as these come from the
// fields set here. The base is the containing width for the vertical sides too: with a base of
// 400, a top padding of 10% is 40, whatever the height.
void TGlimmetRenderItem::CalcBoxModel(float base) {
    if (!element_) return;
    const TGlimmetCssProperties& css = element_->Css();
    const auto px = [base](const TGlimmetCssLength& length) { return TGlimmetCssLength::CalcPercent(length, base); };
    Paddings.left = px(css.paddings.left);
    Paddings.right = px(css.paddings.right);
    Borders.left = px(css.borders.left.width);
    Borders.right = px(css.borders.right.width);
    if (HasNoMargins(css.display))
        Margins = {};
    else
        Margins = {px(css.margins.left), px(css.margins.right), px(css.margins.top), px(css.margins.bottom)};
    Paddings.top = px(css.paddings.top);
    Paddings.bottom = px(css.paddings.bottom);
}

// A keyword such as auto or none answers false and leaves value untouched, so the default the
// caller put there stays in force. The callers here rely on this and ignore the answer.
bool TGlimmetRenderItem::ResolveSizeValue(const TGlimmetCssLength& length, TGlimmetSizeValue& value,
                                          float base) const {
    if (length.IsPredefined()) return false;
    // A calculated length with a percentage anywhere in it counts as a percentage, even when it
    // also has a fixed part.
    if (length.IsCalc() || length.IsMath()) {
        value = MakeSizeValue(length.UsesPercent() ? kSizeValuePercent : kSizeValueAbsolute,
                              TGlimmetCssLength::CalcPercent(length, base));
    } else if (length.Units() == TGlimmetCssUnits::cssUnitsPercentage) {
        value = MakeSizeValue(kSizeValuePercent, TGlimmetCssLength::CalcPercent(length, base));
    } else {
        value = MakeSizeValue(kSizeValueAbsolute, LengthPx(length, base));
    }
    return true;
}

// What to take off a specified width to get the content width: with border-box, paddings of 10 and
// borders of 1 on both sides it is 22, so a width of 200 leaves 178 for content. For content-box
// it is 0, as the width already means the content.
float TGlimmetRenderItem::BoxSizingWidthPart() const {
    if (!element_ || element_->Css().boxSizing != kBoxSizingBorderBox) return 0;
    return Paddings.left + Paddings.right + Borders.left + Borders.right;
}

float TGlimmetRenderItem::BoxSizingHeightPart() const {
    if (!element_ || element_->Css().boxSizing != kBoxSizingBorderBox) return 0;
    return Paddings.top + Paddings.bottom + Borders.top + Borders.bottom;
}

bool TGlimmetRenderItem::InNormalFlow() const { return !element_ || element_->InNormalFlow(); }

// Works in stages that must keep their order: the room offered, the item's own width and height,
// the aspect ratio, the table and root correction, the limits, and last the change from border-box
// to content sizes. Bits 1 and 2 of the incoming mode impose the offered width and height; of the
// mode only bit 4 is handed on.
TGlimmetContainingSize TGlimmetRenderItem::CalcChildContainingSize(const TGlimmetContainingSize& cs) const {
    TGlimmetContainingSize s;
    s.Init();
    s.contextIndex = cs.contextIndex + 1;
    s.sizeMode = cs.sizeMode & 4u;
    // The room left inside the item's own offsets: 400 offered with offsets of 20 on both sides
    // gives 360. A keyword width leaves this number in place, so an item of auto width still knows
    // how much it can fill.
    s.width.value = SanitizeLength(cs.width.value - (LeftOffset() + RightOffset()));
    s.maxWidth.value = s.width.value;
    // A box without an element has no style to consult: it passes on the remaining room and has no
    // limits of its own to resolve.
    if (!element_) {
        s.height.value = SanitizeLength(cs.height.value - (TopOffset() + BottomOffset()));
        s.renderWidth = s.width;
        return s;
    }
    const TGlimmetCssProperties& css = element_->Css();
    const bool outOfFlow =
        css.position == TGlimmetPositionKind::Absolute || css.position == TGlimmetPositionKind::Fixed;
    // An absolute or fixed box does not take over the remaining height of its container; its
    // height value comes from the style or the mode below.
    if (!outOfFlow) s.height.value = SanitizeLength(cs.height.value - (TopOffset() + BottomOffset()));

    // The css width of a cell is not read here: the cell keeps the offered width less its offsets.
    // A percentage height is passed over too, so only other lengths set the height.
    if (css.display == D::TableCell) {
        if (!css.height.IsPredefined() && css.height.Units() != TGlimmetCssUnits::cssUnitsPercentage)
            ResolveSizeValue(css.height, s.height, cs.height.value);
        const TGlimmetDocument* document = element_->Document();
        // In quirks mode the height of a content-box cell is taken to include its offsets: a
        // height of 50 with 4 above and 4 below leaves 42.
        if (!IsAuto(s.height) && css.boxSizing != kBoxSizingBorderBox && document && document->QuirksMode() == 1)
            s.height.value -= TopOffset() + BottomOffset();
    } else {
        // 255 stands for an item outside a flex container. It lies above the row directions and
        // equals neither column direction, so all the flex cases below fail for it.
        const uint8_t direction = IsFlexContainer(parent_) ? parent_->Element()->Css().flexDirection : 255;
        // The first match wins: a width imposed by the container beats everything, then a flex
        // basis or content sizing along a row sets the css width aside, and only then does the css
        // width count.
        if (cs.sizeMode & 1u)
            s.width = MakeSizeValue(kSizeValueAbsolute, cs.width.value);
        else if (direction <= kFlexDirectionRowReverse && HasLengthBasis(css))
            s.width = MakeSizeValue(kSizeValueAuto, 0);
        else if (direction <= kFlexDirectionRowReverse && (cs.sizeMode & kSizeModeContentSize))
            s.width.kind = kSizeValueAuto;  // the item's own width left aside: its content fills the offered width
        else
            ResolveSizeValue(css.width, s.width, cs.width.value);

        // The same order for the height, with the column directions as main axis. A percentage
        // height in a container of auto height resolves to nothing and stays as it was, because
        // there is no number to take the percentage of.
        if (cs.sizeMode & 2u)
            s.height = MakeSizeValue(kSizeValueAbsolute, cs.height.value);
        else if ((direction == kFlexDirectionColumn || direction == kFlexDirectionColumnReverse) &&
                 (HasLengthBasis(css) || (cs.sizeMode & kSizeModeContentSize)))
            s.height = MakeSizeValue(kSizeValueAuto, 0);
        else if (css.height.IsPredefined() || !css.height.UsesPercent() || !IsAuto(cs.height))
            ResolveSizeValue(css.height, s.height, cs.height.value);

        // A known width gives the missing height: 300 at a ratio of 1.5 makes 200. In the opposite
        // case the css width must itself be a keyword, so that a declared width set aside for flex
        // sizing is not replaced by one from the ratio.
        if (css.aspectRatio > 0 && IsAuto(s.height) && !IsAuto(s.width) && s.width.value > 0)
            s.height = MakeSizeValue(kSizeValueAbsolute, SanitizeLength(s.width.value / css.aspectRatio));
        // An auto width follows a known height through the ratio.
        else if (css.aspectRatio > 0 && IsAuto(s.width) && !IsAuto(s.height) && s.height.value > 0 &&
                 css.width.IsPredefined())
            s.width = MakeSizeValue(kSizeValueAbsolute, SanitizeLength(s.height.value * css.aspectRatio));

        // For tables and the root the size counts from the outside, so the offsets come off: a
        // table of width 500 with offsets of 10 on both sides keeps 480. This follows the ratio
        // step, which works on the sizes before that reduction.
        if (!IsAuto(s.width) && (css.display == D::Table || element_->IsRoot())) {
            s.width.value -= LeftOffset() + RightOffset();
            if (!IsAuto(s.height)) s.height.value -= TopOffset() + BottomOffset();
        }
    }
    // From here on width and renderWidth part: width keeps the size as specified, and renderWidth
    // becomes the width of the content.
    s.renderWidth = s.width;

    // An imposed size is final, so the item's own minimum and maximum on that axis are not looked
    // up.
    if (!(cs.sizeMode & 1u)) {
        ResolveSizeValue(css.minWidth, s.minWidth, cs.width.value);
        ResolveSizeValue(css.maxWidth, s.maxWidth, cs.width.value);
    }
    if (!(cs.sizeMode & 2u)) {
        // Percentage limits are ignored when the container's height is auto, for the same reason
        // as percentage heights.
        const bool percentInAuto = IsAuto(cs.height);
        if (!(css.minHeight.UsesPercent() && percentInAuto))
            ResolveSizeValue(css.minHeight, s.minHeight, cs.height.value);
        if (!(css.maxHeight.UsesPercent() && percentInAuto))
            ResolveSizeValue(css.maxHeight, s.maxHeight, cs.height.value);
    }

    // An auto width is already the room inside the offsets, so taking the box-sizing part off
    // again would count paddings and borders twice. The limits are reduced to stay comparable with
    // renderWidth. The height keeps its box-sizing part, which the user of the result subtracts,
    // as the form control's layout does.
    if (!IsAuto(s.width)) s.renderWidth.value = s.width.value - BoxSizingWidthPart();
    if (!IsNone(s.minWidth)) s.minWidth.value -= BoxSizingWidthPart();
    if (!IsNone(s.maxWidth)) s.maxWidth.value -= BoxSizingWidthPart();
    if (!IsNone(s.minHeight)) s.minHeight.value -= BoxSizingHeightPart();
    if (!IsNone(s.maxHeight)) s.maxHeight.value -= BoxSizingHeightPart();
    return s;
}

// Both results are set to 0 first, so they are valid for boxes that are not relative. Left wins
// over right and top over bottom: left 10 with right 5 moves the box by 10, while right 5 alone
// moves it by -5.
void TGlimmetRenderItem::GetRelativeOffset(const TGlimmetContainingSize& cs, float& dx, float& dy) const {
    dx = 0;
    dy = 0;
    if (!element_ || element_->Css().position != TGlimmetPositionKind::Relative) return;
    const TGlimmetCssOffsets& offsets = element_->Css().offsets;
    if (!offsets.left.IsPredefined())
        dx = LengthPx(offsets.left, cs.width.value);
    else if (!offsets.right.IsPredefined())
        dx = -LengthPx(offsets.right, cs.width.value);
    // A percentage of a containing block whose height depends on its content is auto.
    const bool heightAuto = cs.height.kind == kSizeValueAuto;
    const auto vertical = [heightAuto](const TGlimmetCssLength& offset) {
        return !offset.IsPredefined() && !(heightAuto && offset.UsesPercent());
    };
    if (vertical(offsets.top))
        dy = LengthPx(offsets.top, cs.height.value);
    else if (vertical(offsets.bottom))
        dy = -LengthPx(offsets.bottom, cs.height.value);
}

// The flag keeps a repeated call from shifting the box twice, since the offset is added to Pos and
// not kept apart from it.
void TGlimmetRenderItem::ApplyRelativeOffset(const TGlimmetContainingSize& cs) {
    if (RelativeApplied) return;
    float dx, dy;
    GetRelativeOffset(cs, dx, dy);
    Pos.x += dx;
    Pos.y += dy;
    RelativeApplied = true;
}

}  // namespace quenvail::html
