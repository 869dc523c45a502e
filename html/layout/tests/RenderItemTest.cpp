// The render item's box model: margins by display, the box model kept in exact-size modes,
// the containing size an item hands to its content, relative offsets, placement, the
// replacement protocol of Init and the formatting context Render opens or shifts.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "html/dom/Glimmet.HtmlTag.h"
#include "html/dom/tests/StyledTree.h"
#include "html/layout/Glimmet.FormattingContext.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {
namespace {

using testing::MakeStyledTree;

// Builds the containing size handed to an item. Init runs first so that the fields not set here,
// such as the min and max sizes, hold its defaults; renderWidth starts equal to width.
TGlimmetContainingSize Size(float width, uint8_t widthKind, float height, uint8_t heightKind, uint32_t mode = 0) {
    TGlimmetContainingSize cs;
    cs.Init();
    cs.width = MakeSizeValue(widthKind, width);
    cs.renderWidth = cs.width;
    cs.height = MakeSizeValue(heightKind, height);
    cs.sizeMode = mode;
    return cs;
}

// Short kinds for the tables below. An auto value still carries a number: in the expected results
// it is the space available, as in v(U, 500).
constexpr uint8_t A = kSizeValueAbsolute, P = kSizeValuePercent, U = kSizeValueAuto, N = kSizeValueNone;

// The constructor already computes a box model, so the margins are checked twice: as constructed
// and after CalcBoxModel. The padding of 3 shows that only the margins are dropped, while the
// block keeps 7 and 8.
TEST(RenderItemBoxModel, TableInternalBoxesKeepZeroMargins) {
    auto styled = MakeStyledTree(
        "<div><p id=cell></p><p id=row></p><p id=group></p><p id=block></p></div>",
        "p { margin: 7px 8px; padding: 3px } #cell { display: table-cell } #row { display: table-row }"
        "#group { display: table-row-group } #block { display: block }");
    for (const char* id : {"cell", "row", "group"}) {
        TGlimmetRenderItem item(styled->ById(id));
        EXPECT_EQ(item.Margins.left + item.Margins.right + item.Margins.top + item.Margins.bottom, 0) << id;
        EXPECT_EQ(item.Paddings.left, 3) << id;
        item.CalcBoxModel(500);
        EXPECT_EQ(item.Margins.top + item.Margins.left, 0) << id;
    }
    TGlimmetRenderItem block(styled->ById("block"));
    EXPECT_EQ(block.Margins.top, 7);
    EXPECT_EQ(block.Margins.left, 8);
}

// Percentages resolve against the containing width, so the first Render at 500 gives a left margin
// of 50 and a top padding of 10. The later renders show which modes recompute these values and
// which leave them alone.
TEST(RenderItemBoxModel, ExactSizeModesKeepTheBoxModelAndContentModeUsesBaseZero) {
    auto styled = MakeStyledTree("<div id=a></div>",
                                 "div { display: block; margin-left: 10%; padding-top: 2%; border: 3px solid }");
    TGlimmetRenderItem item(styled->ById("a"));
    EXPECT_EQ(item.Margins.left, 0);  // created against a base of 0
    EXPECT_EQ(item.Borders.top, 3);
    item.Render(Size(500, A, 100, A), nullptr, false, 0, 0);
    EXPECT_EQ(item.Margins.left, 50);
    EXPECT_EQ(item.Paddings.top, 10);
    EXPECT_EQ(item.Pos.x, 53);  // margin + border
    // With either of the two low mode bits set, the box model of the last full render stays.
    // Recomputing it at 300 would give a margin of 30 instead of 50.
    for (uint32_t mode : {1u, 2u, 3u}) {
        item.Render(Size(300, A, 100, A, mode), nullptr, false, 0, 0);
        EXPECT_EQ(item.Margins.left, 50) << mode;
    }
    // Mode 5 is bit 4 together with bit 1, and bit 4 wins: the box model is recomputed against a
    // width of 0. The 10% margin becomes 0, while the 3px border doesn't depend on the base.
    item.Render(Size(300, A, 100, A, 5), nullptr, false, 0, 0);
    EXPECT_EQ(item.Margins.left, 0);
    EXPECT_EQ(item.Borders.left, 3);
}

// One row: the styles and the incoming size cs, then the size expected for the item's content.
// Rows are filled by position, so the order of the fields matters.
struct ChildSizeCase {
    const char* name;
    const char* css;        // for #a; #p is its parent
    const char* parentCss;
    TGlimmetContainingSize cs;
    TGlimmetSizeValue width, renderWidth, height, minHeight, maxHeight, minWidth, maxWidth;
};

// Checks what an item passes down as the containing size of its own content. A percent height
// against an auto height falls back to auto, and its percent min and max heights become none;
// against an absolute 400, 50% becomes 200 and keeps the percent kind.
TEST(RenderItemBoxModel, ChildContainingSizes) {
    const TGlimmetSizeValue none = MakeSizeValue(N, 0);
    const auto v = MakeSizeValue;
    // In the border-box row the offsets are 2 * (10 + 5) = 30, so width stays 200 while
    // renderWidth is 170, the auto height is 400 - 30 = 370 and the default max width 500 - 30 =
    // 470. The calc row gives 400 * 50% + 10 = 210. A flex-basis of 0 replaces the 120px on the
    // parent's main axis with auto 0. In the exact row the incoming 333 overrides both width and
    // min-width.
    const std::vector<ChildSizeCase> cases = {
        {"border-box width", "width: 200px; box-sizing: border-box; padding: 10px; border: 5px solid", "",
         Size(500, A, 400, A), v(A, 200), v(A, 170), v(U, 370), none, none, none, v(N, 470)},
        {"aspect ratio", "width: 300px; aspect-ratio: 2", "", Size(500, A, 400, U), v(A, 300), v(A, 300), v(A, 150),
         none, none, none, v(N, 500)},
        {"aspect ratio without width", "aspect-ratio: 2", "", Size(500, A, 400, U), v(U, 500), v(U, 500), v(U, 400),
         none, none, none, v(N, 500)},
        {"percent height in auto", "height: 50%; min-height: 10%; max-height: 90%", "", Size(500, A, 400, U),
         v(U, 500), v(U, 500), v(U, 400), none, none, none, v(N, 500)},
        {"percent height in absolute", "height: 50%; min-height: 10%; max-height: 90%", "", Size(500, A, 400, A),
         v(U, 500), v(U, 500), v(P, 200), v(P, 40), v(P, 360), none, v(N, 500)},
        {"calc width", "width: calc(50% + 10px); min-width: 20px; max-width: 80%", "", Size(400, A, 0, U),
         v(P, 210), v(P, 210), v(U, 0), none, none, v(A, 20), v(P, 320)},
        {"flex basis 0 in a row", "width: 120px; flex-basis: 0", "display: flex", Size(400, A, 0, U), v(U, 0),
         v(U, 0), v(U, 0), none, none, none, v(N, 400)},
        {"flex basis 0 in a column", "height: 120px; flex-basis: 0", "display: flex; flex-direction: column",
         Size(400, A, 300, A), v(U, 400), v(U, 400), v(U, 0), none, none, none, v(N, 400)},
        {"exact width", "width: 120px; min-width: 500px", "", Size(333, A, 50, A, 1), v(A, 333), v(A, 333), v(U, 50),
         none, none, none, v(N, 333)},
        {"table cell height", "display: table-cell; height: 50px; padding: 4px", "", Size(300, A, 0, U),
         v(U, 292), v(U, 292), v(A, 50), none, none, none, v(N, 292)},
    };
    for (const ChildSizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The doctype keeps the document out of quirks mode, where a table cell's height would
        // lose its padding and the last row would not give 50.
        auto styled = MakeStyledTree("<!DOCTYPE html><div id=p><div id=a></div></div>",
                                     std::string("div { display: block } #a { ") + c.css + " } #p { " + c.parentCss +
                                         " }");
        TGlimmetRenderItem parent(styled->ById("p"));
        auto owned = std::make_unique<TGlimmetRenderItem>(styled->ById("a"));
        // The reference outlives the move below, because moving the unique_ptr hands over the same
        // object. The item is attached before it is measured since the flex rows depend on the
        // parent's display and direction.
        TGlimmetRenderItem& item = *owned;
        parent.AddChild(std::move(owned));
        // Mirrors Render, which keeps the existing box model when either low mode bit is set.
        if (!(c.cs.sizeMode & 3u)) item.CalcBoxModel(c.cs.width.value);
        const TGlimmetContainingSize s = item.CalcChildContainingSize(c.cs);
        // The kind is compared as well as the number, since an auto 400 and an absolute 400 mean
        // different things to the content.
        const auto expect = [](const char* field, const TGlimmetSizeValue& got, const TGlimmetSizeValue& want) {
            EXPECT_EQ(got.kind, want.kind) << field;
            EXPECT_FLOAT_EQ(got.value, want.value) << field;
        };
        expect("width", s.width, c.width);
        expect("renderWidth", s.renderWidth, c.renderWidth);
        expect("height", s.height, c.height);
        expect("minHeight", s.minHeight, c.minHeight);
        expect("maxHeight", s.maxHeight, c.maxHeight);
        expect("minWidth", s.minWidth, c.minWidth);
        expect("maxWidth", s.maxWidth, c.maxWidth);
        // Each level down raises the index by one, whatever the sizes are.
        EXPECT_EQ(s.contextIndex, c.cs.contextIndex + 1);
    }
}

// Margin, padding and border all come off the root's specified size, 2 * (10 + 5 + 1) = 32 on each
// axis, although its box-sizing isn't border-box. That leaves 268 by 168.
TEST(RenderItemBoxModel, TheRootsSpecifiedSizeLosesItsOffsets) {
    auto styled = MakeStyledTree("<html id=r></html>",
                                 "html { display: block; width: 300px; height: 200px; margin: 10px; padding: 5px;"
                                 " border: 1px solid }");
    TGlimmetRenderItem root(styled->tree.root);
    root.CalcBoxModel(800);
    const TGlimmetContainingSize s = root.CalcChildContainingSize(Size(800, A, 600, A));
    EXPECT_EQ(s.width.value, 300 - 32);
    EXPECT_EQ(s.height.value, 200 - 32);
}

// Without a doctype the cell's 50px height includes its padding, leaving 50 - 2 * 5 = 40 for the
// content. The table cell row above has a doctype and keeps its full 50.
TEST(RenderItemBoxModel, QuirksCellHeightsLoseTheirOffsets) {
    auto styled = MakeStyledTree("<div id=a></div>", "div { display: table-cell; height: 50px; padding: 5px }");
    ASSERT_EQ(styled->tree.document->QuirksMode(), 1);  // no doctype
    TGlimmetRenderItem item(styled->ById("a"));
    item.CalcBoxModel(300);
    EXPECT_EQ(item.CalcChildContainingSize(Size(300, A, 0, U)).height.value, 40);
}

// Horizontal percentages use the containing width and vertical ones its height: right: 10% of 500
// moves the box by -50, top: 10% of 200 by 20. Where both sides are given, left wins over right
// and top over bottom.
TEST(RenderItemBoxModel, RelativeOffsetsApplyOncePerRender) {
    const struct {
        const char* css;
        float dx, dy;
    } cases[] = {
        {"left: 10px; top: 10%", 10, 20},
        {"right: 10%; bottom: 4px", -50, -4},
        {"left: 3px; right: 90px; top: 1px; bottom: 70px", 3, 1},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        auto styled = MakeStyledTree("<div id=a></div>",
                                     std::string("div { display: block; position: relative; ") + c.css + " }");
        TGlimmetRenderItem item(styled->ById("a"));
        const TGlimmetContainingSize cs = Size(500, A, 200, A);
        item.Render(cs, nullptr, false, 0, 0);
        item.ApplyRelativeOffset(cs);
        // The second call must change nothing, as RelativeApplied records that the offset is
        // already in Pos.
        item.ApplyRelativeOffset(cs);
        EXPECT_EQ(item.Pos.x, c.dx) << c.css;
        EXPECT_EQ(item.Pos.y, c.dy) << c.css;
        // A new Render clears the flag, so the offset can be applied again to the fresh position.
        item.Render(cs, nullptr, false, 0, 0);
        EXPECT_FALSE(item.RelativeApplied);
    }
    // Without position: relative, left has no effect.
    auto styled = MakeStyledTree("<div id=a></div>", "div { display: block; left: 10px }");
    TGlimmetRenderItem still(styled->ById("a"));
    still.ApplyRelativeOffset(Size(500, A, 200, A));
    EXPECT_EQ(still.Pos.x, 0);
}

// Counts the items destroyed; Init answers a fresh item in its place when asked.
class ReplacingItem : public TGlimmetRenderItem {
public:
    ReplacingItem(TGlimmetElement* element, bool replace) : TGlimmetRenderItem(element), replace_(replace) {}
    ~ReplacingItem() override { ++destroyed; }
    // Init returns the item that should stand in this one's place, itself or a new one that the
    // parent takes over. The replacement is made with replace false, so it wouldn't replace itself
    // in turn.
    TGlimmetRenderItem* Init() override {
        if (!replace_) return TGlimmetRenderItem::Init();
        return new ReplacingItem(Element(), false);
    }
    // Shared by all instances, so a test has to reset it before counting.
    static inline int destroyed = 0;

private:
    bool replace_;
};

TEST(RenderItemInit, AReplacementTakesTheChildsIndexAndOnlyTheOldChildIsFreed) {
    ReplacingItem::destroyed = 0;
    {
        TGlimmetRenderItem root(nullptr);
        root.AddChild(std::make_unique<ReplacingItem>(nullptr, false));
        root.AddChild(std::make_unique<ReplacingItem>(nullptr, true));
        root.AddChild(std::make_unique<ReplacingItem>(nullptr, false));
        const TGlimmetRenderItem* first = root.Children()[0];
        // Kept only to compare addresses, since Init on the root frees this item. The replacement
        // is allocated while the old child is still alive, so the two addresses can't coincide.
        const TGlimmetRenderItem* replaced = root.Children()[1];
        EXPECT_EQ(root.Init(), &root);
        EXPECT_EQ(ReplacingItem::destroyed, 1);
        ASSERT_EQ(root.Children().size(), 3u);
        EXPECT_EQ(root.Children()[0], first);
        EXPECT_NE(root.Children()[1], replaced);
        EXPECT_EQ(root.Children()[1]->Parent(), &root);
    }
    // One child was freed by the replacement, and the three remaining ones go with the root at the
    // end of the block.
    EXPECT_EQ(ReplacingItem::destroyed, 4);
}

// Init makes the item reachable from its element. The item is declared after the tree, so it is
// destroyed before the element it registered with.
TEST(RenderItemInit, ItemsRegisterWithTheirElements) {
    auto styled = MakeStyledTree("<div id=a></div>", "div { display: block }");
    TGlimmetRenderItem item(styled->ById("a"));
    item.Init();
    EXPECT_EQ(styled->ById("a")->FirstRenderItem(), &item);
}

// The position adds up along the parents, 5 + 10 and 6 + 20, but the size is the item's own. An
// unset PreferredWidth falls back to Pos.width, and with no content the first baseline is the
// item's height, 40.
TEST(RenderItem, PlacementSumsTheAncestorsAndPreferredWidthFallsBackToTheContentWidth) {
    TGlimmetRenderItem root(nullptr);
    root.Pos = MakePosition(5, 6, 100, 100);
    auto child = std::make_unique<TGlimmetRenderItem>(nullptr);
    child->Pos = MakePosition(10, 20, 30, 40);
    TGlimmetRenderItem* inner = child.get();
    root.AddChild(std::move(child));
    const TGlimmetPosition placed = inner->GetPlacement();
    EXPECT_EQ(placed.x, 15);
    EXPECT_EQ(placed.y, 26);
    EXPECT_EQ(placed.width, 30);
    EXPECT_EQ(inner->GetPreferredWidth(), 30);
    inner->PreferredWidth = 77;
    EXPECT_EQ(inner->GetPreferredWidth(), 77);
    EXPECT_EQ(inner->GetFirstBaseline(), 40);
}

// Logs the context its layout sees and where that context's origin stands.
class ContextItem : public TGlimmetRenderItem {
public:
    using TGlimmetRenderItem::TGlimmetRenderItem;
    // Records the origin during layout, because Render moves it back afterwards. It is recorded
    // before the throw, and the 42 lets a test see that Render passes the result through.
    float Layout(const TGlimmetContainingSize&, TGlimmetFormattingContext* fc, bool, float, float) override {
        seen = fc;
        originX = fc->OriginX();
        originY = fc->OriginY();
        if (raise) throw std::runtime_error("layout failed");
        return 42;
    }
    TGlimmetFormattingContext* seen = nullptr;
    float originX = 0, originY = 0;
    bool raise = false;
};

// A plain block shares the caller's context, shifted to its content box: 10 + 4 + 1 = 15 and 20 +
// 4 + 1 = 25.
TEST(RenderItemRender, ContextsAreShiftedToTheContentBoxOrMadeForFormattingRoots) {
    auto styled = MakeStyledTree("<div id=a></div><div id=b></div>",
                                 "div { display: block; margin: 4px; padding: 1px } #b { overflow: hidden }");
    TGlimmetFormattingContext fc;
    ContextItem plain(styled->ById("a"));
    EXPECT_EQ(plain.Render(Size(500, A, 0, U), &fc, false, 10, 20), 42);
    EXPECT_EQ(plain.seen, &fc);
    EXPECT_EQ(plain.originX, 15);
    EXPECT_EQ(plain.originY, 25);
    EXPECT_EQ(fc.OriginX(), 0);
    // The shift has to be undone when layout throws too, or everything laid out later in this
    // context would be displaced.
    plain.raise = true;
    EXPECT_THROW(plain.Render(Size(500, A, 0, U), &fc, false, 10, 20), std::runtime_error);
    EXPECT_EQ(fc.OriginY(), 0);

    // overflow: hidden makes the item a formatting root, so it gets a context of its own with the
    // origin at 0 and the caller's is not used.
    ContextItem root(styled->ById("b"));
    root.Render(Size(500, A, 0, U), &fc, false, 10, 20);
    EXPECT_NE(root.seen, &fc);
    EXPECT_EQ(root.originX, 0);
    // Even a plain block gets a new context when the caller passes none, so Layout can rely on a
    // non-null pointer.
    ContextItem none(styled->ById("a"));
    none.Render(Size(500, A, 0, U), nullptr, false, 0, 0);
    EXPECT_NE(none.seen, nullptr);
}

// The slots are global to the process, so the Grid maker is saved and put back for the tests that
// follow. EXPECT_EQ doesn't leave the test on a mismatch, so the restoring line still runs.
TEST(RenderItem, TheClassSlotsHoldWhatTheStartUpPutThere) {
    const TGlimmetRenderItemMaker saved = RenderClassOf(TGlimmetRenderClassSlot::Grid);
    const TGlimmetRenderItemMaker maker = [](TGlimmetElement* element) {
        return std::make_unique<TGlimmetRenderItem>(element);
    };
    SetRenderClass(TGlimmetRenderClassSlot::Grid, maker);
    EXPECT_EQ(RenderClassOf(TGlimmetRenderClassSlot::Grid), maker);
    SetRenderClass(TGlimmetRenderClassSlot::Grid, saved);
}

}  // namespace
}  // namespace quenvail::html
