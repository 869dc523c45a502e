// Node geometry on the fake host: rows and text boxes, the node at a position, the position
// cache against plain walks, and invalidation.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/CacheWait.h"
#include "tree/core/tests/FakeTreeHost.h"

namespace quenvail::tree {
namespace {

using testing::FakeTreeHost;
using enum TRamulTreeState;

// A tree whose texts have a set width, line height and content margin.
class TextTree : public TBaseRamulTree {
public:
    using TBaseRamulTree::TBaseRamulTree;
    // One width for every node and column, so the expected left and right edges can be worked out
    // by hand from this number.
    int32_t textWidth = 50;
    // At 0 the font line is never taller than a text box, so the unclipped growth stays out of the
    // cases that do not set it.
    int32_t lineHeight = 0;
    TTreeRect contentMargin;

protected:
    int32_t GetNodeWidth(PRamulNode, TColumnIndex) override { return textWidth; }
    int32_t FontLineHeight() const override { return lineHeight; }
    // The margin is asked for in two halves: kind 1 yields the left and top parts, any other kind
    // the right and bottom parts.
    TTreePoint GetCellContentMargin(PRamulNode, TColumnIndex, uint8_t kind, quenvail::html::TGlimmetDrawingCanvas*) override {
        return kind == 1 ? TTreePoint{contentMargin.Left, contentMargin.Top}
                         : TTreePoint{contentMargin.Right, contentMargin.Bottom};
    }
};

// a(b), c, d: a collapsed, d filtered; 200 x 100 client, rows of 25, indent 18, margin 4.
struct SmallTree {
    // Declared before the tree, because the tree is constructed on the host and must be destroyed
    // before it.
    FakeTreeHost host;
    TextTree tree{host};
    PRamulNode a, b, c, d;
    SmallTree() {
        a = tree.AddChildNode(nullptr);
        // The parent stays collapsed after gaining a child, so b has no row until a test toggles
        // a.
        b = tree.AddChildNode(a);
        c = tree.AddChildNode(nullptr);
        d = tree.AddChildNode(nullptr);
        tree.SetNodeFiltered(d, true);
    }
};

TEST(TreeGeometry, RowsOfShownNodesAndNothingForHiddenOnes) {
    SmallTree t;
    EXPECT_EQ(t.tree.GetDisplayRect(t.a, NoColumn, false), (TTreeRect{0, 0, 200, 25}));
    // c follows a directly at 25, since b under the collapsed a takes no height.
    EXPECT_EQ(t.tree.GetDisplayRect(t.c, NoColumn, false), (TTreeRect{0, 25, 200, 50}));
    // Under a collapsed parent, filtered out, nil and the root: empty.
    EXPECT_EQ(t.tree.GetDisplayRect(t.b, NoColumn, false), TTreeRect{});
    EXPECT_EQ(t.tree.GetDisplayRect(t.d, NoColumn, true), TTreeRect{});
    EXPECT_EQ(t.tree.GetDisplayRect(nullptr, NoColumn, false), TTreeRect{});
    EXPECT_EQ(t.tree.GetDisplayRect(t.tree.RootNode(), NoColumn, false), TTreeRect{});
    // Expanding a gives b the row 25..50 and pushes c down by one row, to 50..75.
    t.tree.ToggleNode(t.a);
    EXPECT_EQ(t.tree.GetDisplayRect(t.b, NoColumn, false), (TTreeRect{0, 25, 200, 50}));
    EXPECT_EQ(t.tree.GetDisplayRect(t.c, NoColumn, false), (TTreeRect{0, 50, 200, 75}));

    // The first row starts at the offset, below a visible header.
    t.tree.Header().SetOptions(t.tree.Header().Options() | TRTHeaderOption::hoVisible);
    const int32_t header = t.tree.Header().Height();
    // The client grows by the header's height, which leaves 60 pixels for the rows whatever height
    // the header has.
    t.host.clientSize = {200, 60 + header};
    t.tree.UpdateScrollBars(false);
    // Three rows are shown now, a, b and c, as d is filtered out: 3 * 25 = 75. The lowest offset
    // is 60 - 75 = -15, so the -30 asked for is cut to that.
    t.tree.SetOffsetY(-30);
    EXPECT_EQ(t.tree.OffsetY(), -15);  // client 60 high, content 75: at most 15 down
    EXPECT_EQ(t.tree.GetDisplayRect(t.a, NoColumn, false).Top, header - 15);
}

TEST(TreeGeometry, TextBoxesByAlignmentClippingImagesAndDirection) {
    struct Case {
        const char* name;
        TAlignment alignment;
        bool unclipped;
        int32_t textWidth, images, stateImages, lineHeight;
        TTreeRect margin;
        TBiDiMode direction;
        int32_t left, right;
    };
    using enum TAlignment;
    using enum TBiDiMode;
    // The top-level row spans 0..200; its text starts after margin 4 and the root's indent 18.
    const Case cases[] = {
        {"left", taLeftJustify, false, 50, 0, 0, 0, {}, bdLeftToRight, 22, 72},
        {"right", taRightJustify, false, 50, 0, 0, 0, {}, bdLeftToRight, 150, 200},
        {"centre", taCenter, false, 50, 0, 0, 0, {}, bdLeftToRight, 86, 136},
        {"left unclipped", taLeftJustify, true, 50, 0, 0, 0, {}, bdLeftToRight, 22, 71},
        {"right unclipped", taRightJustify, true, 50, 0, 0, 0, {}, bdLeftToRight, 150, 200},
        {"centre unclipped", taCenter, true, 50, 0, 0, 0, {}, bdLeftToRight, 86, 136},
        {"image", taLeftJustify, false, 50, 16, 0, 0, {}, bdLeftToRight, 40, 90},
        {"image and state image", taLeftJustify, false, 50, 16, 12, 0, {}, bdLeftToRight, 54, 104},
        {"too wide, clipped", taRightJustify, false, 300, 0, 0, 0, {}, bdLeftToRight, 22, 200},
        {"too wide, unclipped runs right", taRightJustify, true, 300, 0, 0, 0, {}, bdLeftToRight, 22, 321},
        {"right to left", taLeftJustify, false, 50, 0, 0, 0, {}, bdRightToLeft, 128, 178},
        {"right to left, too wide", taCenter, true, 300, 0, 0, 0, {}, bdRightToLeft, -122, 178},
        {"content margin", taLeftJustify, false, 50, 0, 0, 0, {2, 5, 3, 5}, bdLeftToRight, 24, 74},
    };
    // The text area is 22..200, 178 wide. Left aligned, the text runs from 22 to 22 + 50 = 72;
    // right aligned from 200 - 50 = 150; centred from 22 + (178 - 50) / 2 = 86. An image moves the
    // start by its width plus 2: 22 + 18 = 40, and a state image of 12 by another 14, to 54.
    // Unclipped, the left aligned box ends one pixel earlier, at 71, and a text of 300 runs on to
    // 22 + 300 - 1 = 321.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tree for each case, so that no alignment, image width or margin carries over
        // from the one before.
        SmallTree t;
        t.tree.SetAlignment(c.alignment);
        t.tree.SetBiDiMode(c.direction);
        t.tree.textWidth = c.textWidth;
        t.tree.SetImagesWidth(c.images);
        t.tree.SetStateImagesWidth(c.stateImages);
        t.tree.contentMargin = c.margin;
        // Right to left mirrors the start: the text ends at 200 - 22 = 178 and begins at 128, or
        // at -122 when it is 300 wide. The content margin's left part moves the box from 22 to 24;
        // its right part changes nothing here, because the text fits.
        const TTreeRect r = t.tree.GetDisplayRect(t.c, NoColumn, true, c.unclipped, true);
        EXPECT_EQ(r.Left, c.left);
        EXPECT_EQ(r.Right, c.right);
        // c has the row 25..50, so margins of 5 above and below give 30..45.
        EXPECT_EQ(r.Top, 25 + c.margin.Top);
        EXPECT_EQ(r.Bottom, 50 - c.margin.Bottom);
    }
    // Unclipped, a font line taller than the box after the content margin grows it back,
    // at most to the row.
    SmallTree t;
    // These margins leave 30..45, only 15 high, for a line of 40. The row itself has just 25, so
    // the box stops at the row's edges instead of reaching the line height.
    t.tree.contentMargin = {0, 5, 0, 5};
    t.tree.lineHeight = 40;
    const TTreeRect r = t.tree.GetDisplayRect(t.c, NoColumn, true, true, true);
    EXPECT_EQ(r.Top, 25);
    EXPECT_EQ(r.Bottom, 50);
}

TEST(TreeGeometry, NodeAtPositionsAndTheClientEdges) {
    FakeTreeHost host;
    TBaseRamulTree tree(host);
    tree.SetRootNodeCount(10);  // rows of 25 in a client 100 high
    std::vector<PRamulNode> rows;
    // The nodes are siblings, so the index in this vector is the row number and row i starts at 25
    // * i.
    for (PRamulNode n = tree.FirstNode(); n; n = tree.NextNode(n)) rows.push_back(n);
    // Starts at a value that no first row could report, so the 0 expected below shows that the
    // call wrote it.
    int32_t top = -1;
    EXPECT_EQ(tree.GetNodeAt(0, 0, false, top), rows[0]);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(tree.GetNodeAt(0, -40, false, top), rows[0]);  // above the content counts as 0
    // 74 is the last pixel of row 2, which covers 50 up to but not including 75.
    EXPECT_EQ(tree.GetNodeAt(0, 74, false, top), rows[2]);
    EXPECT_EQ(top, 50);
    EXPECT_EQ(tree.GetNodeAt(0, 250, false, top), nullptr);  // below the last row
    EXPECT_EQ(tree.TopNode(), rows[0]);
    // The client ends at 100, exactly where row 4 starts, so row 3 is the last one showing.
    EXPECT_EQ(tree.BottomNode(), rows[3]);
    tree.SetOffsetY(-60);
    // Relative positions are client positions; the top comes back in client terms.
    EXPECT_EQ(tree.GetNodeAt(0, 0, true, top), rows[2]);
    EXPECT_EQ(top, -10);
    EXPECT_EQ(tree.TopNode(), rows[2]);
    EXPECT_EQ(tree.BottomNode(), rows[6]);
    EXPECT_EQ(tree.GetNodeAt(0, 74, false, top), rows[2]);  // absolute ignores the offset
    // Left and right are swapped as 10 > 2, and top and bottom as 40 > 5, each pair on its own.
    EXPECT_EQ(TBaseRamulTree::OrderRect({10, 40, 2, 5}), (TTreeRect{2, 5, 10, 40}));
}

TEST(TreeGeometry, InvalidationCoversRowsToTheBottomAndNothingInsideAnUpdate) {
    SmallTree t;
    // Cleared so that repaints asked for while the tree was built are not counted.
    t.host.invalidateAllCount = 0;
    t.host.invalidatedRects.clear();
    t.tree.BeginUpdate();
    t.tree.InvalidateToBottom(nullptr);
    EXPECT_EQ(t.tree.InvalidateNode(t.c), TTreeRect{});
    EXPECT_EQ(t.host.invalidateAllCount, 0);
    EXPECT_TRUE(t.host.invalidatedRects.empty());
    t.tree.EndUpdate();
    // Reset again, because ending the update may ask for a repaint of its own.
    t.host.invalidateAllCount = 0;
    // With no node the whole client is invalidated through the host's separate call, which adds no
    // rectangle to the list.
    t.tree.InvalidateToBottom(nullptr);
    EXPECT_EQ(t.host.invalidateAllCount, 1);
    // Starting from a node, the rectangle runs from its top at 25 to the client's bottom at 100,
    // while InvalidateNode stops at the row's own bottom and returns what it invalidated.
    t.tree.InvalidateToBottom(t.c);
    EXPECT_EQ(t.tree.InvalidateNode(t.c), (TTreeRect{0, 25, 200, 50}));
    ASSERT_EQ(t.host.invalidatedRects.size(), 2u);
    EXPECT_EQ(t.host.invalidatedRects[0], (TTreeRect{0, 25, 200, 100}));
    EXPECT_EQ(t.host.invalidatedRects[1], (TTreeRect{0, 25, 200, 50}));
    // No window: nothing.
    t.host.hasWindow = false;
    t.tree.InvalidateToBottom(nullptr);
    EXPECT_EQ(t.tree.InvalidateNode(t.c), TTreeRect{});
    // Still the 1 from before the window went away.
    EXPECT_EQ(t.host.invalidateAllCount, 1);
}

TEST(TreeGeometry, CacheHoldsEveryTwoThousandthRowAndTheLast) {
    FakeTreeHost host;
    TBaseRamulTree tree(host);
    // Set before the nodes are created, so that they take this height and row i starts at 24 * i.
    tree.SetDefaultNodeHeight(24);
    tree.SetRootNodeCount(4500);
    // The entries may be read only once the wait reports the cache as ready.
    ASSERT_TRUE(testing::WaitForCache(tree));
    std::vector<PRamulNode> rows;
    for (PRamulNode n = tree.FirstNodeNoInit(); n; n = tree.NextNodeNoInit(n)) rows.push_back(n);
    const auto& cache = tree.PositionCache();
    ASSERT_EQ(cache.size(), 4u);
    // 4500 rows give entries at 0, 2000 and 4000, and the last row, 4499, is added. Its top is
    // 4499 * 24 = 107976.
    const size_t index[] = {0, 2000, 4000, 4499};
    const uint32_t tops[] = {0, 48000, 96000, 107976};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(cache[i].Node, rows[index[i]]);
        EXPECT_EQ(cache[i].Top, tops[i]);
    }
    uint32_t top = 1;
    // The search yields the nearest entry at or before the node, from which a caller walks on: row
    // 3999 is one short of the entry at 4000 and so gets the one at 2000.
    EXPECT_EQ(tree.FindInPositionCache(rows[3999], top), rows[2000]);
    EXPECT_EQ(top, 48000u);
    // The unsigned suffix picks the search by position. 95999 is the pixel before the third
    // entry's top, and 96000 is that top itself, which already belongs to the third entry.
    EXPECT_EQ(tree.FindInPositionCache(95999u, top), rows[2000]);
    EXPECT_EQ(tree.FindInPositionCache(96000u, top), rows[4000]);
    const TTreeRect withCache = tree.GetDisplayRect(rows.back(), NoColumn, false);
    EXPECT_EQ(withCache.Top, 107976);
    tree.InvalidateCache();  // leaves tsUseCache: the same row by the plain walk
    EXPECT_FALSE(tree.HasTreeState(tsUseCache));
    EXPECT_EQ(tree.GetDisplayRect(rows.back(), NoColumn, false), withCache);
}

// Random shapes, filters and heights: rows and the node at a position agree with a plain
// walk over the shown nodes, with the cache in use.
TEST(TreeGeometry, CacheAgreesWithPlainWalksOnRandomShapes) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        // A fixed seed and plain modulo, without library distributions, give the same shapes on
        // every run and platform.
        std::mt19937 random(seed);
        FakeTreeHost host;
        TBaseRamulTree tree(host);
        tree.BeginUpdate();
        std::vector<PRamulNode> nodes;
        for (int i = 0; i < 5000; ++i) {
            // The condition groups as (empty or one in three) before the question mark. Testing
            // for empty first also keeps the modulo by the size from dividing by zero.
            PRamulNode parent = nodes.empty() || random() % 3 == 0 ? nullptr : nodes[random() % nodes.size()];
            nodes.push_back(tree.AddChildNode(parent));
        }
        tree.EndUpdate();
        tree.BeginUpdate();
        for (PRamulNode n : nodes) {
            // Nodes start collapsed and are visited once each, so a toggle here expands.
            if (random() % 4 != 0 && n->ChildCount > 0) tree.ToggleNode(n);
            if (random() % 10 == 0) tree.SetNodeFiltered(n, true);
            // Heights run from 0 to 39. A row of height 0 covers no position, which is why the
            // position checks below skip it; their modulo by the height would fail too.
            if (random() % 5 == 0) tree.SetNodeHeight(n, random() % 40);
        }
        tree.EndUpdate();
        // Stops a shape with too few visible rows from passing without the cache being put to use.
        ASSERT_GT(tree.VisibleCount(), kCacheThreshold);
        ASSERT_TRUE(testing::WaitForCache(tree));
        // The setter may cut the offset to its limits, so the walk reads the value back from
        // OffsetY instead of keeping this one.
        tree.SetOffsetY(-static_cast<int32_t>(random() % tree.RangeY()));
        // The sum of the heights of the shown rows so far, which is the expected absolute top
        // worked out without the cache.
        uint32_t top = 0;
        for (PRamulNode n = tree.FirstVisibleNodeNoInit(); n; n = tree.NextVisibleNodeNoInit(n)) {
            const auto y = static_cast<int32_t>(top) + tree.OffsetY();
            if (random() % 50 == 0) {
                EXPECT_EQ(tree.GetDisplayRect(n, NoColumn, false), (TTreeRect{0, y, 200, y + n->NodeHeight}));
            }
            // Client positions above the client area count as its first row.
            if (n->NodeHeight > 0 && y >= 0 && random() % 10 == 0) {
                int32_t nodeTop;
                // Any pixel of the row must find the same node and the row's top, not the pixel
                // asked for.
                EXPECT_EQ(tree.GetNodeAt(0, y + static_cast<int32_t>(random() % n->NodeHeight), true, nodeTop), n);
                EXPECT_EQ(nodeTop, y);
            }
            if (n->NodeHeight > 0 && random() % 50 == 0) {
                int32_t nodeTop;
                EXPECT_EQ(tree.GetNodeAt(0, static_cast<int32_t>(top + random() % n->NodeHeight), false, nodeTop), n);
                EXPECT_EQ(nodeTop, static_cast<int32_t>(top));
            }
            top += n->NodeHeight;
        }
        // None of the lookups above may have dropped the cache, otherwise the later rows would
        // have been compared with plain walks only.
        EXPECT_TRUE(tree.HasTreeState(tsUseCache));
    }
}

}  // namespace
}  // namespace quenvail::tree
