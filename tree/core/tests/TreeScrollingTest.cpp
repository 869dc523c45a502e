// Scrolling on the fake host: offsets and their limits, the bars, the bar requests and the
// wheel, scrolling a node into view, the view after a toggle, and auto-scroll on the
// host's clock.

#include <gtest/gtest.h>

#include <vector>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

namespace quenvail::tree {
namespace {

using testing::FakeTreeHost;
using enum TRamulTreeState;
using enum TScrollBarKind;
using enum TScrollRequestKind;

// Rows whose text is as wide as asked, so the content can be wider than the window.
class WideTree : public TBaseRamulTree {
public:
    using TBaseRamulTree::TBaseRamulTree;
    int32_t textWidth = 0;

protected:
    int32_t GetNodeWidth(PRamulNode, TColumnIndex) override { return textWidth; }
};

// `rows` top-level rows of `height` pixels in a 200 x 100 client.
struct Rows {
    FakeTreeHost host;
    WideTree tree{host};
    std::vector<PRamulNode> rows;
    std::vector<std::pair<int32_t, int32_t>> scrolls;
    Rows(uint32_t count, uint32_t height = 25, int32_t textWidth = 0) {
        tree.textWidth = textWidth;
        tree.SetDefaultNodeHeight(height);
        tree.SetRootNodeCount(count);
        for (PRamulNode n = tree.FirstNode(); n; n = tree.NextNode(n)) rows.push_back(n);
        tree.UpdateScrollBars(true);
        tree.OnScroll = [this](TBaseRamulTree*, int32_t dx, int32_t dy) { scrolls.emplace_back(dx, dy); };
    }
    int32_t RowTop(size_t i) { return tree.GetDisplayRect(rows[i], NoColumn, false).Top; }
};

TEST(TreeScrolling, OffsetsStayWithinTheRanges) {
    Rows r(10);  // 250 pixels of content
    EXPECT_FALSE(r.tree.SetScrollOffsets({0, 100}, kAllScrollUpdates));  // clamped to where it is
    EXPECT_TRUE(r.scrolls.empty());
    r.tree.SetOffsetY(-1000000);
    EXPECT_EQ(r.tree.OffsetY(), 100 - 250);
    ASSERT_EQ(r.scrolls.size(), 1u);
    EXPECT_EQ(r.scrolls[0], std::make_pair(0, -150));
    // The window content moved with the view, and the bar followed.
    ASSERT_FALSE(r.host.scrolls.empty());
    EXPECT_EQ(r.host.scrolls.back().dy, -150);
    EXPECT_EQ(r.host.BarSettings(sbVertical), (TScrollBarSettings{0, 250, 100, 150, false}));
    r.tree.SetOffsetY(100);
    EXPECT_EQ(r.tree.OffsetY(), 0);
    // Content shorter than the window does not scroll.
    Rows few(3);
    few.tree.SetOffsetY(-50);
    EXPECT_EQ(few.tree.OffsetY(), 0);
    // Inside an update nothing on the window moves.
    r.host.scrolls.clear();
    r.tree.BeginUpdate();
    r.tree.SetOffsetY(-40);
    r.tree.EndUpdate();
    EXPECT_EQ(r.tree.OffsetY(), -40);
    EXPECT_TRUE(r.host.scrolls.empty());
}

TEST(TreeScrolling, BarsAreShownAndHiddenOnlyWhenThatChanges) {
    Rows r(10);
    int shows = 0;
    r.tree.OnShowScrollBar = [&](TBaseRamulTree*, TScrollBarKind, bool) { ++shows; };
    const size_t before = r.host.showBarCalls.size();
    r.tree.UpdateScrollBars(true);
    r.tree.UpdateScrollBars(false);
    EXPECT_EQ(r.host.showBarCalls.size(), before);
    EXPECT_TRUE(r.host.barShown[1]);
    EXPECT_FALSE(r.host.barShown[0]);
    // A taller window has nothing to scroll: the vertical bar goes, once.
    r.tree.SetOffsetY(-100);
    r.host.clientSize = {200, 400};
    r.tree.HandleResize();
    r.tree.HandleResize();
    EXPECT_EQ(shows, 1);
    EXPECT_FALSE(r.host.barShown[1]);
    EXPECT_EQ(r.tree.OffsetY(), 0);
    // Always visible: a bar with nothing to scroll stays, disabled.
    r.tree.ScrollBarOptions().SetAlwaysVisible(true);
    r.tree.UpdateScrollBars(true);
    EXPECT_TRUE(r.host.barShown[1]);
    EXPECT_TRUE(r.host.BarSettings(sbVertical).DisableNoScroll);
}

TEST(TreeScrolling, BarRequests) {
    Rows r(40);  // 1000 pixels of content
    r.tree.HandleScrollRequest(sbVertical, {srThumbTrack, 250});
    EXPECT_EQ(r.tree.OffsetY(), -250);
    EXPECT_TRUE(r.tree.HasTreeState(tsThumbTracking));
    r.tree.HandleScrollRequest(sbVertical, {srEndScroll});
    EXPECT_FALSE(r.tree.HasTreeState(tsThumbTracking));
    EXPECT_EQ(r.host.BarSettings(sbVertical).Position, 250);
    struct Case {
        TScrollRequestKind kind;
        int32_t offsetY;
    };
    const Case vertical[] = {{srLineForward, -270}, {srLineBack, -250}, {srPageForward, -350},
                             {srPageBack, -250},    {srEnd, -900},      {srStart, 0}};
    for (const Case& c : vertical) {
        r.tree.HandleScrollRequest(sbVertical, {c.kind});
        EXPECT_EQ(r.tree.OffsetY(), c.offsetY) << int(c.kind);
    }
}

TEST(TreeScrolling, RightToLeftReadingTurnsTheHorizontalRequests) {
    for (const bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft);
        Rows r(10, 25, 1000);  // content 1022 wide
        ASSERT_EQ(r.tree.RangeX(), 1022u);
        if (rightToLeft) r.tree.SetBiDiMode(TBiDiMode::bdRightToLeft);
        r.tree.SetOffsetX(-100);
        r.tree.HandleScrollRequest(sbHorizontal, {srLineBack});
        EXPECT_EQ(r.tree.OffsetX(), rightToLeft ? -120 : -80);
        r.tree.HandleScrollRequest(sbHorizontal, {srThumbPosition, 300});
        EXPECT_EQ(r.tree.OffsetX(), rightToLeft ? 200 + 300 - 1022 : -300);
        EXPECT_EQ(r.tree.EffectiveOffsetX(), 300);
    }
}

TEST(TreeScrolling, WheelNotchesLinesPagesAndSideways) {
    Rows r(100, 18, 1000);  // rows of 18: three lines are 54 pixels
    EXPECT_TRUE(r.tree.HandleWheel({-120}));
    EXPECT_EQ(r.tree.OffsetY(), -54);
    r.tree.HandleWheel({-60});  // half a notch
    EXPECT_EQ(r.tree.OffsetY(), -81);
    r.tree.HandleWheel({-120, false, true});  // Ctrl: a page
    EXPECT_EQ(r.tree.OffsetY(), -181);
    r.tree.HandleWheel({120});
    EXPECT_EQ(r.tree.OffsetY(), -127);
    // Shift: sideways by three mean column widths (the indent without columns).
    r.tree.HandleWheel({-120, true});
    EXPECT_EQ(r.tree.OffsetX(), -54);
    EXPECT_EQ(r.tree.OffsetY(), -127);
    EXPECT_FALSE(r.tree.HasTreeState(tsWheelScrolling));
    // Nothing to scroll vertically: the wheel goes sideways.
    Rows wide(3, 18, 1000);
    wide.tree.HandleWheel({-120});
    EXPECT_EQ(wide.tree.OffsetX(), -54);
}

// With columns, the wheel's sideways lines are as wide as the mean scrolling column, and a
// page (Ctrl+wheel, the bar's page requests) is what lies beside the fixed columns.
TEST(TreeScrolling, SidewaysStepsFollowTheColumns) {
    Rows r(3);
    TRamulTreeColumns& columns = r.tree.Header().Columns();
    columns.Add().SetWidth(100);
    columns[0].SetFixed(true);
    for (const int32_t width : {40, 60, 50, 50, 50, 50}) columns.Add().SetWidth(width);  // mean 50
    r.tree.UpdateScrollBars(true);
    ASSERT_EQ(r.tree.RangeX(), 400u);
    struct Case {
        const char* name;
        int32_t from;
        bool wheel;
        TWheelTurn turn;
        TScrollRequestKind request;
        int32_t offsetX;
    };
    const Case cases[] = {
        {"Shift+wheel: three mean widths", 0, true, {-120, true}, srStart, -150},
        {"Ctrl+wheel: the client width less the fixed area", -150, true, {120, true, true}, srStart, -50},
        {"page right", 0, false, {}, srPageForward, -100},
        {"page left", -150, false, {}, srPageBack, -50},
    };
    for (const Case& c : cases) {
        r.tree.SetOffsetX(c.from);
        if (c.wheel)
            r.tree.HandleWheel(c.turn);
        else
            r.tree.HandleScrollRequest(sbHorizontal, {c.request});
        EXPECT_EQ(r.tree.OffsetX(), c.offsetX) << c.name;
    }
}

TEST(TreeScrolling, NodeIntoView) {
    Rows r(40);
    // Below the window: it becomes the last fully visible row.
    EXPECT_TRUE(r.tree.ScrollNodeIntoView(r.rows[9], false));
    EXPECT_EQ(r.RowTop(9) + 25, 100);
    // Already visible: nothing changes.
    EXPECT_FALSE(r.tree.ScrollNodeIntoView(r.rows[7], false));
    EXPECT_EQ(r.tree.OffsetY(), -150);
    // Centred.
    EXPECT_TRUE(r.tree.ScrollNodeIntoView(r.rows[20], true));
    EXPECT_EQ(r.RowTop(20) + 25, 50);
    // Above the window: it becomes the first row.
    EXPECT_TRUE(r.tree.ScrollNodeIntoView(r.rows[2], false));
    EXPECT_EQ(r.RowTop(2), 0);
    // Its collapsed parents open (and the expansion itself brings the child into view).
    PRamulNode child = r.tree.AddChildNode(r.rows[30]);
    r.tree.ScrollNodeIntoView(child, false);
    EXPECT_TRUE(r.tree.Expanded(r.rows[30]));
    EXPECT_EQ(r.tree.GetDisplayRect(child, NoColumn, false).Bottom, 100);
    // No window, nil and the root: false.
    EXPECT_FALSE(r.tree.ScrollNodeIntoView(nullptr, false));
    EXPECT_FALSE(r.tree.ScrollNodeIntoView(r.tree.RootNode(), false));
    r.host.hasWindow = false;
    EXPECT_FALSE(r.tree.ScrollNodeIntoView(r.rows[39], false));
}

// A node brought into view from below ends at the client's bottom; only without columns does
// room stay for a horizontal bar that is about to appear.
TEST(TreeScrolling, NodeIntoViewLeavesRoomForAComingBarOnlyWithoutColumns) {
    for (const bool withColumns : {false, true}) {
        SCOPED_TRACE(withColumns);
        Rows r(40, 25, withColumns ? 0 : 1000);
        r.tree.ScrollBarOptions().SetScrollBars(TScrollStyle::ssVertical);  // the horizontal bar stays hidden
        if (withColumns)
            for (int i = 0; i < 2; ++i) r.tree.Header().Columns().Add().SetWidth(150);
        r.tree.UpdateScrollBars(true);
        ASSERT_GT(r.tree.RangeX(), 200u);
        EXPECT_TRUE(r.tree.ScrollNodeIntoView(r.rows[9], false));
        EXPECT_EQ(r.RowTop(9) + 25, withColumns ? 100 : 100 - r.host.horizontalBarHeight);
    }
}

// The focused node stays in sight when the default row height changes, and a newly focused
// column is scrolled into view.
TEST(TreeScrolling, TheFocusStaysInSight) {
    Rows r(40);
    r.tree.SetFocusedNode(r.rows[0]);
    r.tree.SetOffsetY(-500);
    r.tree.SetDefaultNodeHeight(30);
    EXPECT_EQ(r.tree.OffsetY(), 0);

    Rows cells(3);
    for (int i = 0; i < 3; ++i) cells.tree.Header().Columns().Add().SetWidth(150);  // 450 in 200
    cells.tree.UpdateScrollBars(true);
    cells.tree.SetFocusedNode(cells.rows[1]);
    cells.tree.SetFocusedColumn(2);
    EXPECT_EQ(cells.tree.EffectiveOffsetX(), 450 - 200);
    cells.tree.SetFocusedColumn(0);
    EXPECT_EQ(cells.tree.EffectiveOffsetX(), 0);
}

TEST(TreeScrolling, TheViewAfterAToggle) {
    // Normal order with auto-scroll on expand: the last child comes into view.
    Rows r(10);
    for (int i = 0; i < 3; ++i) r.tree.AddChildNode(r.rows[3]);
    r.tree.ToggleNode(r.rows[3]);
    EXPECT_EQ(r.tree.OffsetY(), 100 - 175);
    // Children above their parents, no auto-scroll: the node keeps its place on the screen.
    Rows above(10);
    TRTPaintOptions paint = above.tree.TreeOptions().PaintOptions();
    paint.Include(TRTPaintOption::toChildrenAbove);
    above.tree.TreeOptions().SetPaintOptions(paint);
    TRTAutoOptions autoOptions = above.tree.TreeOptions().AutoOptions();
    autoOptions.Exclude(TRTAutoOption::toAutoScrollOnExpand);
    above.tree.TreeOptions().SetAutoOptions(autoOptions);
    for (int i = 0; i < 2; ++i) above.tree.AddChildNode(above.rows[5]);
    above.tree.SetOffsetY(-100);
    const int32_t before = above.RowTop(5);
    above.tree.ToggleNode(above.rows[5]);
    EXPECT_EQ(above.RowTop(5), before);
    above.tree.ToggleNode(above.rows[5]);
    EXPECT_EQ(above.RowTop(5), before);
    // The slide moves the rows below the node's row on the window.
    Rows slide(10);
    slide.tree.SetAnimationDuration(50);
    for (int i = 0; i < 2; ++i) slide.tree.AddChildNode(slide.rows[1]);
    slide.host.scrolls.clear();
    slide.tree.ToggleNode(slide.rows[1]);
    int32_t moved = 0;
    for (const auto& s : slide.host.scrolls) {
        EXPECT_EQ(s.area.Top >= 50, true);
        moved += s.dy;
    }
    EXPECT_EQ(moved, 50);
}

TEST(TreeScrolling, AutoScrollAfterTheDelayProportionalPastTheEdge) {
    Rows r(40);
    TRTAutoOptions autoOptions = r.tree.TreeOptions().AutoOptions();
    autoOptions.Include(TRTAutoOption::toAutoScroll);
    r.tree.TreeOptions().SetAutoOptions(autoOptions);
    TRTSelectionOptions selection = r.tree.TreeOptions().SelectionOptions();
    selection.Include(TRTSelectionOption::toMultiSelect);
    r.tree.TreeOptions().SetSelectionOptions(selection);
    r.tree.SetAutoScrollInterval(10);
    r.tree.StartDrawSelection(50, 10, false);
    // Just above the bottom edge.
    r.host.mouse = {50, 95};
    r.tree.AutoScrollAt(50, 95);
    EXPECT_TRUE(r.tree.HasTreeState(tsScrollPending));
    r.host.Advance(999);
    EXPECT_EQ(r.tree.OffsetY(), 0);
    r.host.Advance(1);
    EXPECT_EQ(r.tree.OffsetY(), -20);
    EXPECT_TRUE(r.tree.HasTreeState(tsScrolling));
    r.host.Advance(10);
    EXPECT_EQ(r.tree.OffsetY(), -40);
    // Three pixels below the window: three increments a step.
    r.host.mouse = {50, 102};
    r.host.Advance(10);
    EXPECT_EQ(r.tree.OffsetY(), -100);
    // The band followed the mouse into the content.
    EXPECT_EQ(r.tree.SelectionRect().Bottom, 102 + 100);
    // Away from the edge: it stops.
    r.host.mouse = {50, 50};
    r.tree.AutoScrollAt(50, 50);
    EXPECT_FALSE(r.host.TimerRunning(ScrollTimer));
    EXPECT_FALSE(r.tree.HasTreeState(tsScrolling));
    r.host.Advance(100);
    EXPECT_EQ(r.tree.OffsetY(), -100);
    // Without a button, a band or a drag nothing starts.
    r.tree.EndDrawSelection();
    EXPECT_TRUE(r.tree.ComputeScrollDirections(50, 95).Empty());
}

// A new reading direction reaches the columns that follow the tree's (not one given its
// own), and with automatic ordering the columns' display order, and back again.
TEST(TreeScrolling, ANewReadingDirectionReachesTheColumnsAndTheirOrder) {
    Rows r(3);
    TRamulTreeColumns& columns = r.tree.Header().Columns();
    for (int i = 0; i < 3; ++i) columns.Add().SetWidth(60);
    TRTColumnOptions own = columns[2].Options();  // its own reading direction
    own.Exclude(TRTColumnOption::coParentBidiMode);
    columns[2].SetOptions(own);
    TRTAutoOptions automatic = r.tree.TreeOptions().AutoOptions();
    automatic.Include(TRTAutoOption::toAutoBidiColumnOrdering);
    r.tree.TreeOptions().SetAutoOptions(automatic);
    const auto order = [&] {
        std::vector<TColumnIndex> shown;
        for (uint32_t p = 0; p < 3; ++p) shown.push_back(columns.ColumnAtPosition(p));
        return shown;
    };
    r.tree.SetBiDiMode(TBiDiMode::bdRightToLeft);
    EXPECT_EQ(columns[0].BiDiMode(), TBiDiMode::bdRightToLeft);
    EXPECT_EQ(columns[1].BiDiMode(), TBiDiMode::bdRightToLeft);
    EXPECT_EQ(columns[2].BiDiMode(), TBiDiMode::bdLeftToRight);
    EXPECT_EQ(order(), (std::vector<TColumnIndex>{2, 1, 0}));
    r.tree.SetBiDiMode(TBiDiMode::bdLeftToRight);
    EXPECT_EQ(columns[0].BiDiMode(), TBiDiMode::bdLeftToRight);
    EXPECT_EQ(order(), (std::vector<TColumnIndex>{0, 1, 2}));

    // Without automatic ordering the order stays the user's.
    automatic.Exclude(TRTAutoOption::toAutoBidiColumnOrdering);
    r.tree.TreeOptions().SetAutoOptions(automatic);
    r.tree.SetBiDiMode(TBiDiMode::bdRightToLeft);
    EXPECT_EQ(columns[1].BiDiMode(), TBiDiMode::bdRightToLeft);
    EXPECT_EQ(order(), (std::vector<TColumnIndex>{0, 1, 2}));
}

}  // namespace
}  // namespace quenvail::tree
