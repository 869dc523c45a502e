#pragma once
// The render tree's node: one box that displays an element, with its resolved margins,
// paddings and border widths and its content box. An element makes its items by its
// computed display through one factory seam (CreateRenderItemOf); the layout's start-up
// call (Glimmet.LayoutClasses) installs the real classes there, and until it runs every
// kind is a plain item that takes no room.
//
// An item owns its children while OwnsChildren is set; the table fix-up turns it off while
// it moves children between items.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "html/base/Glimmet.CanvasHandles.h"
#include "html/base/Glimmet.CssLength.h"
#include "html/base/Glimmet.Matrix.h"
#include "html/base/Glimmet.Types.h"
#include "html/layout/Glimmet.RenderItemArena.h"
#include "html/layout/Glimmet.ScrollView.h"

namespace quenvail::html {

class TGlimmetContainer;
class TGlimmetElement;
class TGlimmetFormattingContext;

// Whether a hit test may answer an element; an empty filter accepts every element.
using TGlimmetHitFilter = std::function<bool(TGlimmetElement* element)>;

// The item classes an element's display chooses among.
enum class TGlimmetRenderClass : uint8_t {
    Block = 0,
    Inline = 1,
    Table = 2,
    TablePart = 3,
    TableRow = 4,
    Flex = 5,
    Grid = 6,
};
const char* RenderClassName(TGlimmetRenderClass kind);

class TGlimmetRenderItem {
public:
    explicit TGlimmetRenderItem(TGlimmetElement* element);
    // Frees the owned subtree without recursing.
    virtual ~TGlimmetRenderItem();
    TGlimmetRenderItem(const TGlimmetRenderItem&) = delete;
    TGlimmetRenderItem& operator=(const TGlimmetRenderItem&) = delete;
    static void* operator new(std::size_t size) { return TGlimmetRenderItemArena::AllocateRecord(size); }
    static void operator delete(void* block, std::size_t size) noexcept {
        TGlimmetRenderItemArena::FreeRecord(block, size);
    }

    // Appends the child and makes this item its parent.
    void AddChild(std::unique_ptr<TGlimmetRenderItem> child);

    // ---- The virtual operations
    // Lays the item out for the containing size with its margin-box corner at (x, y) in the
    // parent's content coordinates; answers the width it needs, left and right offsets
    // included. A plain item takes no room.
    virtual float Layout(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc, bool secondPass, float x,
                         float y);
    // The width flex layout measures.
    virtual float GetPreferredWidth() const;
    // Registers the item with its element and runs Init on every child, putting a child's
    // replacement in its place and freeing the child; answers the item that takes this
    // item's place (itself here).
    virtual TGlimmetRenderItem* Init();
    virtual void ApplyVerticalAlign();
    // Baselines measured from the margin-box top; here the bottom border edge.
    virtual float GetFirstBaseline() const;
    virtual float GetLastBaseline() const;
    // A new item of the same class for the same element, without children and layout.
    virtual std::unique_ptr<TGlimmetRenderItem> Clone() const;
    // The line boxes an inline item occupies, in the parent's coordinates.
    virtual void GetInlineBoxes(std::vector<TGlimmetPosition>& boxes) const;
    virtual void AddInlineBox(const TGlimmetPosition& box);
    virtual void ClearInlineBoxes();
    virtual float GetTopCaptionsHeight() const;
    virtual float GetBottomCaptionsHeight() const;
    virtual void ShiftY(float dy);

    // The entries through which the document collects positioned boxes, measures and paints
    // the tree; a plain item places and paints nothing.
    // Fills the positioned lists of the subtree: every item whose position is not static
    // joins the list of its nearest positioned ancestor, or of the root item; each list is
    // ordered by z-index, equal ones in document order. True when some descendant is
    // absolutely or fixed positioned.
    virtual bool CollectPositioned();
    // Places the absolute and fixed boxes of this item's list against their containing
    // block, then those of the lists below.
    virtual void RenderPositioned();
    // Extends size by the scrollable extent of the subtree; (x, y) is the parent's origin.
    virtual void CalcContentSize(TGlimmetSize& size, float x, float y);
    // Paints the item's children with the parent's content origin at (x, y); an empty clip
    // box stands for none.
    virtual void Draw(TGlimmetPaintTarget target, const TGlimmetPosition& clip, bool isGroupRoot, float x, float y);
    // One paint layer of the children (1 block boxes, 2 floats, 3 inline content, 4 the
    // positioned boxes of z-index z); (x, y) is the parent's content origin on the target.
    virtual void DrawLayer(TGlimmetPaintTarget target, const TGlimmetPosition& clip, int32_t layer, int32_t z,
                           float x, float y);
    // The element answering the same layer, walked in reverse paint order; (x, y) is the
    // point in the parent's content coordinates, (clientX, clientY) in view coordinates.
    virtual TGlimmetElement* HitTestLayer(int32_t layer, int32_t z, const TGlimmetHitFilter& filter, float x,
                                          float y, float clientX, float clientY);
    // The text element under the point, and the visible one nearest to it.
    virtual TGlimmetElement* GetTextAtPoint(float x, float y);
    // ---- Hit extents (Glimmet.RenderItem.HitExtent.cpp)
    // Records, for every item of the subtree that it can bound cheaply, the box holding all
    // that a hit test can answer inside it, in its parent's content coordinates; called at the
    // end of a document layout, valid until the next one starts.
    void RecordHitExtents();
    // A style change that moves what a hit test answers or a paint draws without a layout (a
    // transform, a fixed or sticky position): the item and its ancestors are walked whole
    // from now on, by hit tests and paints.
    void ForgetHitExtents();
    // The recorded extent is valid and misses the point (in the parent's content coordinates).
    bool HitExtentMisses(float x, float y) const;
    // The same for painting (PaintExtent: the box holding all that the subtree paints,
    // recorded with the hit extents): the recorded extent is valid and lies wholly outside the box (in the parent's content
    // coordinates).
    bool PaintExtentMisses(const TGlimmetPosition& box) const;
    virtual TGlimmetElement* GetNearestText(float x, float y);

    // ---- Painting and hit testing (Glimmet.RenderItem.Paint.cpp, .HitTest.cpp)
    // A box with opacity below 1 that is neither inline-level, floated nor positioned,
    // painted as one group with the positioned boxes inside it.
    void DrawStackingGroup(TGlimmetPaintTarget target, const TGlimmetPosition& clip, float x, float y);
    // The overlay scroll thumbs of the scroll view over the content box (target coordinates).
    void DrawScrollbars(TGlimmetPaintTarget target, const TGlimmetPosition& box);
    // The topmost element under the point (parent's content coordinates), nullptr when none.
    TGlimmetElement* GetElementByPoint(const TGlimmetHitFilter& filter, float x, float y, float clientX,
                                       float clientY);
    // Whether the border box (the line boxes of an inline or table-row item) holds the point.
    bool IsPointInBox(float x, float y) const;
    // Whether the point lies outside what the item's overflow clip lets through.
    bool IsOutsideClip(float x, float y) const;
    // Not skipped, displayed and visible (a text run asks its parent element).
    bool IsVisible() const;

    // ---- Transforms (Glimmet.RenderItem.Transform.cpp)
    // The element's transform about its origin for a parent content origin at (ox, oy);
    // false without one.
    bool GetTransformMatrix(float ox, float oy, TGlimmetMatrix& m) const;
    // Non-finite or huge entries, or a determinant too small to invert safely.
    static bool IsTransformInvalid(const TGlimmetMatrix& m);
    bool HasInvalidTransform() const;
    // Maps a point of the parent's content coordinates into the untransformed box; a matrix
    // that cannot be inverted sends it far away, so that nothing is hit.
    void MapPointThroughTransform(float& x, float& y) const;

    // ---- Box kinds as painting sees them
    bool IsDisplayed() const;
    bool IsInlineLevelBox() const;
    bool IsFloatedBox() const;
    bool IsPositionedBox() const;
    bool IsFixedBox() const;
    // inline-block, inline-table, inline-flex and inline-grid: painted whole in the inline
    // layer (a table's background under its cells).
    bool IsPaintedWhole() const;

    // ---- Layout
    // The one way a container lays an item out: the box model by size mode, a formatting
    // context of its own where the element establishes one (or none was given), else the
    // given one moved to this item's content box for the duration.
    float Render(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc, bool secondPass, float x, float y);
    // Margins, paddings and the left and right borders against a percentage base.
    void CalcBoxModel(float base);
    // One computed length as a containing-size value; false (value untouched) for keywords.
    bool ResolveSizeValue(const TGlimmetCssLength& length, TGlimmetSizeValue& value, float base) const;
    // The width an auto-width box in a context of its own measured as needing in this
    // layout, when the same measure at a width between that need and the widest width it
    // was measured at is asked for: its lines break where they broke at the wider width.
    // false when no such measure is remembered.
    // fits: the content width the box fills at the width cs offers.
    bool FindShrinkNeed(const TGlimmetContainingSize& cs, float fits, float& need);
    // Whether the item or a box inside it sizes a height by a percentage (a percentage
    // flex-basis counts in a column flex container), walked once per layout.
    bool SubtreeUsesPercentHeights();
    void KeepShrinkNeed(const TGlimmetContainingSize& cs, float need);
    // The containing size in which the item lays out its own content.
    TGlimmetContainingSize CalcChildContainingSize(const TGlimmetContainingSize& cs) const;
    // The offset of a relatively positioned item; (0, 0) for any other.
    void GetRelativeOffset(const TGlimmetContainingSize& cs, float& dx, float& dy) const;
    // Adds the relative offset to Pos once per Render.
    void ApplyRelativeOffset(const TGlimmetContainingSize& cs);

    // ---- Block flow
    // The top (bottom) margin collapses with the first (last) in-flow child's.
    bool CollapsesTopMargin() const;
    bool CollapsesBottomMargin() const;
    // Resolves auto margins (and the parent's -webkit- alignments) for the offered width;
    // answers what the caller adds to Pos.x.
    float CalcAutoMargins(float width);
    // An inline item split around the first block it holds, at any depth: clones of the
    // item before and after the block. The item's children then belong to the parts and its
    // own list is empty.
    struct TSplit {
        std::unique_ptr<TGlimmetRenderItem> before, after;
        std::unique_ptr<TGlimmetRenderItem> block;
    };
    bool SplitInline(TSplit& split);

    // Keeps every field of Pos a finite length within the engine's range, whatever the
    // input; Render does it, and so does a container that moves a child afterwards.
    void SanitizePos();

    // The content box in document coordinates: the positions of the item and all its
    // ancestors summed, the item's own size; the sum stops at a fixed box, whose position
    // is in view coordinates.
    TGlimmetPosition GetPlacement() const;
    // The border box in document coordinates.
    TGlimmetPosition GetBorderBoxPlacement() const;

    // ---- Positioned boxes
    // The positioned items whose nearest positioned ancestor this item is (for the root
    // item also those without one), by z-index. Not owned; rebuilt by every layout.
    const std::vector<TGlimmetRenderItem*>& PositionedItems() const;
    // Normal flow's record of an absolute or fixed box's static position: its margin-box
    // corner at (x, y) in the parent's content box. A box without a record in the current
    // layout is placed as if its static position were the parent's content-box corner.
    void SetStaticPosition(float x, float y);
    // Grows bounds by the border box placed with the parent's content origin at (ox, oy)
    // and, while overflow is visible, by the boxes of the non-fixed descendants; a
    // transformed item adds the extent of its box mapped through its matrix, one whose
    // matrix is invalid nothing (Glimmet.RenderItem.Content.cpp).
    void GetFixedBounds(TGlimmetPosition& bounds, float ox, float oy) const;
    // The shift of a sticky item whose parent's content origin is at (ox, oy) on the
    // target; (0, 0) for an item without a parent.
    void GetStickyOffset(TGlimmetContainer& container, float& dx, float& dy, float ox, float oy) const;

    // ---- Box measures
    float LeftOffset() const { return Margins.left + Paddings.left + Borders.left; }
    float RightOffset() const { return Margins.right + Paddings.right + Borders.right; }
    float TopOffset() const { return Margins.top + Paddings.top + Borders.top; }
    float BottomOffset() const { return Margins.bottom + Paddings.bottom + Borders.bottom; }
    float OuterWidth() const { return Pos.width + LeftOffset() + RightOffset(); }
    float OuterHeight() const { return Pos.height + TopOffset() + BottomOffset(); }
    // Paddings and borders when the element sizes its border box, else 0.
    float BoxSizingWidthPart() const;
    float BoxSizingHeightPart() const;
    // In normal flow: displayed and neither absolutely nor fixed positioned.
    bool InNormalFlow() const;

    TGlimmetElement* Element() const { return element_; }
    TGlimmetRenderItem* Parent() const { return parent_; }
    void SetParent(TGlimmetRenderItem* parent) { parent_ = parent; }
    const std::vector<TGlimmetRenderItem*>& Children() const { return children_; }
    std::vector<TGlimmetRenderItem*>& MutableChildren() { return children_; }
    // Hands the children over without freeing them; the list is empty afterwards.
    std::vector<TGlimmetRenderItem*> ReleaseChildren();

    bool OwnsChildren = true;
    TGlimmetMargins Margins;
    TGlimmetMargins Paddings;
    TGlimmetMargins Borders;    // border widths
    TGlimmetPosition Pos;       // content box, relative to the parent item's
    // The flags sit together: an item is built for every word of a page.
    bool Skip = false;          // left out of its line: neither painted nor hit-tested
    bool Positioned = false;
    bool RelativeApplied = false;
    // Set by CalcContentSize: the item clips its content on both axes, stays where layout put
    // it in its parent (not sticky, fixed or transformed) and is not inline, so that a paint or
    // a hit test can pass it by from its box alone.
    bool ClipsContent = false;
    float StickyX = 0, StickyY = 0;
    float PreferredWidth = 0;   // set by flex layout only; 0 for none
    // Made by CalcContentSize when overflow scrolls; kept across layouts.
    std::unique_ptr<TGlimmetScrollView> ScrollView;
    // The extent of the subtree and the layout that recorded it; 0 when it is not bounded.
    TGlimmetPosition HitExtent;
    uint64_t HitExtentLayout = 0;
    TGlimmetPosition PaintExtent;
    uint64_t PaintExtentLayout = 0;

protected:
    // A length in pixels against a percentage base, with the element's font metrics. Pixels
    // and plain numbers, nearly every computed length, need neither: that test is inline, as
    // every new item resolves twelve lengths.
    float LengthPx(const TGlimmetCssLength& length, float base) const {
        if (length.predefined) return 0;
        if (length.mathKind == TGlimmetMathKind::mkNone &&
            (length.units == TGlimmetCssUnits::cssUnitsPx || length.units == TGlimmetCssUnits::cssUnitsNone))
            return SanitizeLength(length.value);
        return OtherLengthPx(length, base);
    }
    // LengthPx for the units that need the document's metrics or media, the base or both.
    float OtherLengthPx(const TGlimmetCssLength& length, float base) const;
    // A measuring pass for the box alone (kSizeModeBoxOnly) that left the content out: it is
    // laid out, at that size, only when something reads it. A remembered layout answered at
    // a size the content was not last laid out at defers it the same way; any layout of the
    // content forgets the deferral.
    void DeferContent(const TGlimmetContainingSize& cs, float x, float y);
    // Lays out the content that the item's last layout left out, keeping the box.
    void LayOutDeferredContent() const;
    // A baseline read from the boxes inside (compute answers it from them): the one kept
    // with the remembered layout that gave the item its box, else computed, after laying out
    // what was left out, and kept with it. A box measured at many sizes lays its content out
    // for its baseline once per size, not once per reading.
    template <class Compute>
    float ContentBaseline(bool first, Compute compute) const {
        if (const std::optional<float> kept = KeptBaseline(first)) return *kept;
        LayOutDeferredContent();
        const float baseline = compute();
        KeepBaseline(first, baseline);
        return baseline;
    }

private:
    // GetElementByPoint's walk of every layer, unremembered.
    TGlimmetElement* HitTestWhole(const TGlimmetHitFilter& filter, float x, float y, float clientX, float clientY);
    // One child's part of DrawLayer: origin is this item's content origin on the target,
    // shift the offset at which elements paint their document placements.
    void DrawChildLayer(TGlimmetRenderItem& child, TGlimmetContainer& container, TGlimmetPaintTarget target,
                        const TGlimmetPosition& clip, int32_t layer, int32_t z, TGlimmetPoint origin,
                        TGlimmetPoint shift);
    // One child's part of HitTestLayer; (x, y) is the point in this item's content box.
    TGlimmetElement* HitTestChild(TGlimmetRenderItem& child, int32_t layer, int32_t z,
                                  const TGlimmetHitFilter& filter, float x, float y, float clientX, float clientY);

    // The fields of a containing size that the item's layout reads, with the pass, in one
    // layout.
    struct TSizeKey {
        uint64_t generation = 0;
        float width = 0, height = 0;
        uint8_t widthKind = 0, heightKind = 0;
        int32_t contextIndex = 0;
        uint32_t sizeMode = 0;
        bool secondPass = false;
        static TSizeKey Of(const TGlimmetContainingSize& cs, bool secondPass);
        // The key of the boxes inside: a box-only layout and a whole one at the same size
        // lay the same boxes out.
        TSizeKey Content() const;
        bool operator==(const TSizeKey&) const = default;
    };
    // One remembered measuring pass, or final pass in a sizing scope (kept apart by the size
    // mode, and served only while the box model is the same): the size it was laid out at,
    // and what the parent reads back (the result, the box and the preferred width).
    struct TMeasure {
        TSizeKey key;
        float result = 0;
        float boxWidth = 0, boxHeight = 0;
        float preferredWidth = 0;
        TGlimmetMargins margins, paddings, borders;
        // The floats the pass left in its parent's context, relative to the margin-box corner.
        std::vector<TGlimmetFloatedBox> floats;
        // The baselines of the boxes inside, once read.
        mutable std::optional<float> firstBaseline, lastBaseline;
    };
    // Nested flex items are measured and sized at some tens of sizes each, one per width or
    // height that the levels around them offer; items of grids nested tens deep at a few
    // sizes per level above them, which a shorter list would forget and lay out again.
    static constexpr size_t kMeasuresKept = 256;
    // The widest shrink-to-fit measure of a box in a context of its own at one height and
    // size mode. The kind of the offered width is not kept: the box's own width decides its own.
    struct TShrinkNeed {
        uint64_t generation = 0;
        float width = 0, renderPart = 0, height = 0;
        uint8_t heightKind = 0;
        int32_t contextIndex = 0;
        uint32_t sizeMode = 0;
        float need = 0;
        // Of this layout (generation) and for the same offer as cs but its width.
        bool SameExceptWidth(const TGlimmetContainingSize& cs, uint64_t currentGeneration) const;
    };
    // Heights that levels around a box offer it, each with its own widest measure.
    static constexpr size_t kShrinkNeedsKept = 8;
    // Whether a length of this item or of one inside it takes a percentage of a width, once
    // per layout.
    bool SubtreeUsesPercent();
    // A test of the item and every box inside it, answered once per layout.
    struct TSubtreeFlag {
        uint64_t generation = 0;
        bool value = false;
    };

    // Places one absolute or fixed item of this item's list (Pos, auto margins) and lays
    // it out again at its new size when that changed; fixed boxes add their area to the
    // document's list.
    void PlacePositioned(TGlimmetRenderItem& item, const TGlimmetPosition& viewport);

    // The box model that a layout in cs computes before it starts.
    void CalcBoxModelFor(const TGlimmetContainingSize& cs);
    // A layout that no remembered one answers: in a context of its own when shared is
    // nullptr, else in shared moved to the item's content box for the duration.
    float LayOutFresh(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* shared, bool secondPass, float x,
                      float y);
    const TMeasure* FindMeasure(const TGlimmetContainingSize& cs, bool secondPass) const;
    // shared: the parent's context the pass laid out in, empty before it; nullptr for a
    // context of the box's own.
    void KeepMeasure(const TGlimmetContainingSize& cs, bool secondPass, float result,
                     const TGlimmetFormattingContext* shared, float x, float y);

    struct TDeferred {
        uint64_t generation = 0;  // 0: nothing deferred
        TGlimmetContainingSize size;
        float x = 0, y = 0;
        bool secondPass = false;
    };
    // What layouts remember of the item. Text runs never lay out on their own and many boxes
    // keep nothing, so it is made by the first layout that keeps something: a big tree builds
    // hundreds of thousands of items, and each item's size is written and faulted in anew
    // with every build.
    struct TLayoutMemory {
        std::vector<TMeasure> measures;        // the latest last, at most kMeasuresKept
        uint64_t staticGeneration = 0;         // the layout that recorded the static position
        std::vector<TShrinkNeed> shrinkNeeds;  // one per height and mode, the latest last
        TSubtreeFlag usesPercent, usesPercentHeights;
        TDeferred deferred;
        // The size the boxes inside were last laid out at (its Content key); generation 0
        // while a box-only layout has left them out.
        TSizeKey content;
        // The list PositionedItems answers: only the root and positioned items have one.
        std::vector<TGlimmetRenderItem*> positionedItems;
    };
    TLayoutMemory& Memory() { return memory_ ? *memory_ : MakeMemory(); }
    TLayoutMemory& MakeMemory();
    // The flag of the item and every box inside it, answered once per layout; an item without
    // children answers from its own lengths and keeps nothing.
    bool SubtreeHas(TSubtreeFlag TLayoutMemory::*flag, bool (*own)(const TGlimmetRenderItem&));
    // Nothing deferred while the item has no memory.
    uint64_t DeferredGeneration() const { return memory_ ? memory_->deferred.generation : 0; }

    TGlimmetElement* element_;
    TGlimmetRenderItem* parent_ = nullptr;
    std::vector<TGlimmetRenderItem*> children_;
    std::unique_ptr<TLayoutMemory> memory_;  // none until a layout keeps something
    // The remembered layout that the item's box and the boxes inside (laid out at the size
    // key names) come from, if any.
    const TMeasure* MeasureOfBox(const TSizeKey& key) const;
    std::optional<float> KeptBaseline(bool first) const;
    void KeepBaseline(bool first, float baseline) const;
};

// The item's operator new serves every class from blocks of the arena's alignment.
static_assert(alignof(TGlimmetRenderItem) <= TGlimmetRenderItemArena::kRecordAlignment);

// Makes the item of one class for an element.
using TGlimmetRenderItemFactory = std::unique_ptr<TGlimmetRenderItem> (*)(TGlimmetRenderClass kind,
                                                                           TGlimmetElement* element);
// nullptr restores the default, which makes plain items.
void SetRenderItemFactory(TGlimmetRenderItemFactory factory);
std::unique_ptr<TGlimmetRenderItem> CreateRenderItemOf(TGlimmetRenderClass kind, TGlimmetElement* element);

// The classes that code below them must create without knowing them: filled by the
// layout's start-up call, empty until then.
enum class TGlimmetRenderClassSlot : uint8_t { BlockContext = 0, InlineContext = 1, Grid = 2, Image = 3 };
using TGlimmetRenderItemMaker = std::unique_ptr<TGlimmetRenderItem> (*)(TGlimmetElement* element);
void SetRenderClass(TGlimmetRenderClassSlot slot, TGlimmetRenderItemMaker maker);
// nullptr when the slot is empty.
TGlimmetRenderItemMaker RenderClassOf(TGlimmetRenderClassSlot slot);

}  // namespace quenvail::html
