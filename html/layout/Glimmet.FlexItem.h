#pragma once
// One in-flow child of a flex container for the length of one layout, and the lines the
// container breaks its children into. An item holds its margin-box base size, its main-size
// limits, its flex factors in thousandths and its auto margins; the row and column classes
// measure and place the render item along their axes. A line owns its items, resolves
// their flexible lengths and places them along the main axis.
//
// Every layout that only measures an item runs in content mode, so that the layout memo
// answers repeated measures of the same box at the same size.

#include <cstdint>
#include <memory>
#include <vector>

#include "html/base/Glimmet.Types.h"

namespace quenvail::html {

// flex-basis keyword indexes, and the kind of a basis given as a length.
inline constexpr int32_t kBasisAuto = 0, kBasisContent = 1, kBasisFitContent = 2, kBasisMinContent = 3,
                         kBasisMaxContent = 4;
inline constexpr int32_t kBasisLength = -1;
// The index of auto among the min-width and min-height keywords.
inline constexpr int32_t kMinAuto = 0;

class TGlimmetFormattingContext;
class TGlimmetFlexLine;
class TGlimmetRenderItem;

// align-items and align-self, in the order of their keyword list.
enum class TGlimmetFlexAlign : int32_t {
    Auto = 0,
    Normal = 1,
    Stretch = 2,
    Baseline = 3,
    Center = 4,
    Start = 5,
    End = 6,
    SelfStart = 7,
    SelfEnd = 8,
    FlexStart = 9,
    FlexEnd = 10,
};

// justify-content, in the order of its keyword list.
enum class TGlimmetFlexJustify : int32_t {
    Normal = 0,
    FlexStart = 1,
    FlexEnd = 2,
    Center = 3,
    SpaceBetween = 4,
    SpaceAround = 5,
    Start = 6,
    End = 7,
    Left = 8,
    Right = 9,
    SpaceEvenly = 10,
    Stretch = 11,
};

// Why the flexible-length loop froze an item (or last clamped it).
enum class TGlimmetFlexClamp : uint8_t { None = 0, Inflexible = 1, Min = 2, Max = 3 };

// A flex factor (flex-grow or flex-shrink) in thousandths, rounded half to even; a negative
// factor gives negativeAs.
int32_t FlexFactorThousandths(float factor, int32_t negativeAs);

class TGlimmetCssProperties;
// overflow hidden, scroll or auto on either axis: the box clips or scrolls its content.
bool IsScrollContainer(const TGlimmetCssProperties& css);

// Margins on both sides of an axis, and paddings and borders unless the box sizes its
// border box: what turns a CSS length into a margin-box size. Flex and grid items share it.
float HorizontalExtrasOf(const TGlimmetRenderItem& item);
float VerticalExtrasOf(const TGlimmetRenderItem& item);

class TGlimmetFlexItem {
public:
    explicit TGlimmetFlexItem(TGlimmetRenderItem* item);
    virtual ~TGlimmetFlexItem() = default;
    TGlimmetFlexItem(const TGlimmetFlexItem&) = delete;
    TGlimmetFlexItem& operator=(const TGlimmetFlexItem&) = delete;

    // Factors, box model, limits, base size and hypothetical main size; cs is the
    // containing size the container offers its children.
    void Init(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc, uint8_t containerAlignItems);
    // Places the margin box at main position p and aligns it in the line.
    void Place(float p, const TGlimmetFlexLine& line, const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc);
    // The cross position (and a stretched cross size) by align-self.
    void AlignInLine(const TGlimmetFlexLine& line, const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc);
    // Whether the item's own CSS gives its cross size (height in a row, width in a column).
    virtual bool HasCrossSize() const = 0;

    virtual void ApplyMainAutoMargins() = 0;
    virtual bool ApplyCrossAutoMargins(float crossStart, float crossSize) = 0;
    virtual void SetMainPosition(float p) = 0;
    virtual void SetCrossPosition(float p) = 0;
    virtual float GetMainOuterSize() const = 0;
    virtual float GetCrossOuterSize() const = 0;
    virtual void InitDirection(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc) = 0;
    virtual void AlignStretch(const TGlimmetFlexLine& line, const TGlimmetContainingSize& cs,
                              TGlimmetFormattingContext* fc) = 0;
    virtual void AlignBaseline(const TGlimmetFlexLine& line, const TGlimmetContainingSize& cs,
                               TGlimmetFormattingContext* fc) = 0;
    virtual void FitCrossSize(const TGlimmetFlexLine& line, const TGlimmetContainingSize& cs,
                              TGlimmetFormattingContext* fc);
    // The automatic minimum main size (min-width or min-height auto), margin box: the
    // narrowest the content allows, no more than a specified size; nothing for a scroll
    // container.
    virtual float AutomaticMinimum(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc) = 0;
    // Whether Place always lays the item out once more for its cross size, so that the
    // line's own layout of it only needs its sizes.
    virtual bool IsLaidOutWhenPlaced() const;

    // HorizontalExtrasOf and VerticalExtrasOf the render item.
    float HorizontalExtras() const;
    float VerticalExtras() const;
    // A width or height (a CSS value, border box or content box as box-sizing says) held
    // within the item's min-width and max-width, or min-height and max-height, the minimum
    // winning; percentages count only against a known base.
    float ClampWidth(float width, float base) const;
    float ClampHeight(float height, float base, bool baseKnown) const;
    // The containing size an item is laid out in, told apart only by what layout reads of
    // it: the kind of the offered width, whether a known height came from a percentage and
    // the value of an auto height that the size mode does not fix are read by no layout, and
    // one value for each lets the layout memo answer the same item measured at the same
    // size, wherever the container's own size came from.
    static TGlimmetContainingSize ItemSize(const TGlimmetContainingSize& size);
    // Lays the render item out with its margin-box corner at (x, y); a layout in content
    // mode resolves the box model against 0, so the item's own is put back after it.
    float RenderAt(const TGlimmetContainingSize& size, TGlimmetFormattingContext* fc, float x, float y);

    TGlimmetRenderItem* Item;
    float BaseSize = 0;
    float MinSize = 0;
    TGlimmetOptionalFloat MaxSize;
    float MainSize = 0;
    int32_t Grow = 0;
    int32_t Shrink = 0;
    float ScaledShrink = 0;
    bool Frozen = false;
    TGlimmetFlexClamp ClampState = TGlimmetFlexClamp::None;
    int32_t Order = 0;
    int32_t SourceIndex = 0;
    TGlimmetOptionalFloat AutoMarginMainStart;
    TGlimmetOptionalFloat AutoMarginMainEnd;
    bool AutoMarginCrossStart = false;
    bool AutoMarginCrossEnd = false;
    TGlimmetFlexAlign Align = TGlimmetFlexAlign::Auto;

protected:
    bool HasAutoCrossMargin() const { return AutoMarginCrossStart || AutoMarginCrossEnd; }
    // auto, normal and stretch stretch the item; every other alignment keeps its size.
    bool Stretches() const;
    // The render width of the containing size: the base of percentages and the box model.
    float boxBase_ = 0;
};

class TGlimmetFlexItemRow : public TGlimmetFlexItem {
public:
    using TGlimmetFlexItem::TGlimmetFlexItem;
    float AutomaticMinimum(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc) override;
    bool HasCrossSize() const override;
    void ApplyMainAutoMargins() override;
    bool ApplyCrossAutoMargins(float crossStart, float crossSize) override;
    void SetMainPosition(float p) override;
    void SetCrossPosition(float p) override;
    float GetMainOuterSize() const override;
    float GetCrossOuterSize() const override;
    void InitDirection(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc) override;
    void AlignStretch(const TGlimmetFlexLine& line, const TGlimmetContainingSize& cs,
                      TGlimmetFormattingContext* fc) override;
    void AlignBaseline(const TGlimmetFlexLine& line, const TGlimmetContainingSize& cs,
                       TGlimmetFormattingContext* fc) override;
    // A stretched item whose percentage heights inside follow the height it is given.
    bool IsLaidOutWhenPlaced() const override;
};

class TGlimmetFlexItemColumn : public TGlimmetFlexItem {
public:
    using TGlimmetFlexItem::TGlimmetFlexItem;
    float AutomaticMinimum(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc) override;
    bool HasCrossSize() const override;
    void ApplyMainAutoMargins() override;
    bool ApplyCrossAutoMargins(float crossStart, float crossSize) override;
    void SetMainPosition(float p) override;
    void SetCrossPosition(float p) override;
    float GetMainOuterSize() const override;
    float GetCrossOuterSize() const override;
    void InitDirection(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc) override;
    void AlignStretch(const TGlimmetFlexLine& line, const TGlimmetContainingSize& cs,
                      TGlimmetFormattingContext* fc) override;
    void AlignBaseline(const TGlimmetFlexLine& line, const TGlimmetContainingSize& cs,
                       TGlimmetFormattingContext* fc) override;
    void FitCrossSize(const TGlimmetFlexLine& line, const TGlimmetContainingSize& cs,
                      TGlimmetFormattingContext* fc) override;
    bool IsLaidOutWhenPlaced() const override;

private:
    // The margin-box width an auto-width item fills: the container's, within the item's
    // min-width and max-width.
    float CrossRoom() const;
};

// order ascending, then document order: -1, 0 or 1.
int CompareFlexItems(const TGlimmetFlexItem& a, const TGlimmetFlexItem& b);

class TGlimmetFlexLine {
public:
    TGlimmetFlexLine(bool reverse, bool wrapReverse);

    float GapTotal() const;
    // Resolves flexible lengths (unless skipFlexing), lays every item out at its main size
    // and measures the line's main size, cross size and first baseline.
    void LayoutItems(bool skipFlexing, bool isRow, const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc,
                     float mainSize);
    void ResolveFlexibleLengths(float available);
    void DistributeGrow(float available);
    void DistributeShrink(float available);
    bool FixMinMaxViolations();
    bool DistributeAutoMargins(float freeSpace);
    // Places the items along the main axis and aligns each in the line; answers the lowest
    // bottom of their margin boxes, at least 0.
    float PlaceItems(TGlimmetFlexJustify justify, bool isRow, const TGlimmetContainingSize& cs,
                     TGlimmetFormattingContext* fc, float mainSize);

    std::vector<std::unique_ptr<TGlimmetFlexItem>> Items;
    float CrossStart = 0;
    float MainSize = 0;
    float CrossSize = 0;
    float BaseSize = 0;
    int32_t AutoMarginStartCount = 0;
    int32_t AutoMarginEndCount = 0;
    TGlimmetBaseline FirstBaseline;
    bool Reverse;
    bool WrapReverse;
    // A nowrap container's line: its cross size is at most the container's; the lines of a
    // wrapping container keep their items' cross size, overflowing it if need be.
    bool SingleLine = false;
    float Gap = 0;

private:
    void LayoutRowItems(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc);
    void LayoutColumnItems(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc);
    // The size of frozen items and the base size of the others, taken from available.
    float Remaining(float available) const;
    // Freezes the items that cannot flex before the loop; answers the initial free space
    // and whether some item is left to flex.
    bool FreezeInflexible(float available, bool growing, float& initialFree);
};

}  // namespace quenvail::html
