// Operations of the row painting that answer without drawing: the tree lines of rows (every
// level's connector at each depth, with and without the root's lines, shown root, children
// above their parents and filtered siblings) and the content margins a handler reserves.

#include <gtest/gtest.h>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

using namespace quenvail::tree;
using quenvail::tree::testing::FakeTreeHost;
using enum TRTLineType;
using enum TRTPaintOption;

namespace {

class LineTree : public TBaseRamulTree {
public:
    using TBaseRamulTree::TBaseRamulTree;
    using TBaseRamulTree::ComputeLineImage;
    using TBaseRamulTree::GetCellContentMargin;
};

// a(a1, a2(a2x)), b; a and a2 expanded.
struct Lines {
    FakeTreeHost host;
    LineTree tree{host};
    PRamulNode a, a1, a2, a2x, b;
    Lines() {
        a = tree.AddChildNode(nullptr);
        a1 = tree.AddChildNode(a);
        a2 = tree.AddChildNode(a);
        a2x = tree.AddChildNode(a2);
        b = tree.AddChildNode(nullptr);
        tree.ToggleNode(a);
        tree.ToggleNode(a2);
    }
    void SetOptions(TRTPaintOptions options) { tree.TreeOptions().SetPaintOptions(options); }
    TLineImage Of(PRamulNode node) {
        TLineImage image{ltLeft, ltLeft, ltLeft, ltLeft};  // stale entries of another row
        tree.ComputeLineImage(node, image);
        return image;
    }
};

TEST(TreeLineImage, LevelsByOptions) {
    Lines t;
    const TRTPaintOptions full{toShowRoot, toShowRootTreeLines, toShowTreeLines};
    struct Case {
        const char* name;
        TRTPaintOptions options;
        PRamulNode Lines::*node;
        TLineImage expected;
    };
    const Case cases[] = {
        {"first top-level", full, &Lines::a, {ltBottomRight}},
        {"last top-level", full, &Lines::b, {ltTopRight}},
        {"child with a later sibling", full, &Lines::a1, {ltTopDown, ltTopDownRight}},
        {"last child", full, &Lines::a2, {ltTopDown, ltTopRight}},
        {"grandchild", full, &Lines::a2x, {ltTopDown, ltNone, ltTopRight}},
        {"no root lines, top-level", {toShowRoot, toShowTreeLines}, &Lines::a, {ltNone}},
        {"no root lines, grandchild", {toShowRoot, toShowTreeLines}, &Lines::a2x, {ltNone, ltNone, ltTopRight}},
        {"no root, top-level", {toShowTreeLines}, &Lines::a, {}},
        {"no root, grandchild", {toShowTreeLines}, &Lines::a2x, {ltNone, ltTopRight}},
        {"no tree lines", {toShowRoot, toShowRootTreeLines}, &Lines::a2x, {ltNone, ltNone, ltNone}},
        {"children above, grandchild", full | TRTPaintOptions{toChildrenAbove}, &Lines::a2x,
         {ltNone, ltTopDown, ltBottomRight}},
        {"children above, first top-level", full | TRTPaintOptions{toChildrenAbove}, &Lines::a, {ltBottomRight}},
        {"children above, last top-level", full | TRTPaintOptions{toChildrenAbove}, &Lines::b, {ltTopRight}},
        {"children above, no root", TRTPaintOptions{toShowTreeLines, toChildrenAbove}, &Lines::a2x,
         {ltTopDown, ltBottomRight}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.SetOptions(c.options);
        EXPECT_EQ(t.Of(t.*c.node), c.expected);
    }
}

TEST(TreeLineImage, FilteredSiblingsAndSelectedAncestors) {
    Lines t;
    t.SetOptions({toShowRoot, toShowRootTreeLines, toShowTreeLines});
    // With b filtered away a is the only shown top-level row, and a2 the last shown child.
    t.tree.SetNodeFiltered(t.b, true);
    EXPECT_EQ(t.Of(t.a), TLineImage{ltRight});
    EXPECT_EQ(t.Of(t.a2x), (TLineImage{ltNone, ltNone, ltTopRight}));
    t.tree.SetNodeFiltered(t.a2, true);
    EXPECT_EQ(t.Of(t.a1), (TLineImage{ltNone, ltTopRight}));

    // The answer counts the selected ancestors below the root, not the node itself.
    auto selection = t.tree.TreeOptions().SelectionOptions();
    selection.Include(TRTSelectionOption::toMultiSelect);
    t.tree.TreeOptions().SetSelectionOptions(selection);
    t.tree.SetNodeSelected(t.a, true);
    t.tree.SetNodeSelected(t.a2, true);
    t.tree.SetNodeSelected(t.a2x, true);
    TLineImage image;
    EXPECT_EQ(t.tree.ComputeLineImage(t.a2x, image), 2u);
    EXPECT_EQ(t.tree.ComputeLineImage(t.a, image), 0u);
}

TEST(TreeContentMargin, KindsFromTheHandlersContentRectangle) {
    Lines t;
    t.host.hasWindow = true;
    t.host.clientSize = {200, 200};
    t.tree.HandleResize();
    // Without a handler there is no margin, and nothing is asked.
    EXPECT_EQ(t.tree.GetCellContentMargin(t.a, NoColumn, 0, nullptr), TTreePoint{});

    int asked = 0;
    TTreeRect seenCell;
    t.tree.OnBeforeCellPaint = [&](TBaseRamulTree*, quenvail::html::TGlimmetDrawingCanvas* canvas, PRamulNode,
                                   TColumnIndex, TRTCellPaintMode mode, const TTreeRect& cell, TTreeRect& content) {
        ++asked;
        EXPECT_NE(canvas, nullptr);
        EXPECT_EQ(mode, TRTCellPaintMode::cpmGetContentMargin);
        seenCell = cell;
        content = {cell.Left + 3, cell.Top + 1, cell.Right - 5, cell.Bottom - 2};
    };
    struct Case {
        uint8_t kind;
        TTreePoint expected;
    };
    for (const Case c : {Case{0, {8, 3}}, Case{1, {3, 1}}, Case{2, {5, 2}}, Case{3, {0, 0}}}) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(t.tree.GetCellContentMargin(t.a, NoColumn, c.kind, nullptr), c.expected);
    }
    EXPECT_EQ(asked, 4);
    // The cell handed over is the node's text box.
    EXPECT_EQ(seenCell, t.tree.GetDisplayRect(t.a, NoColumn, true));
}

}  // namespace
