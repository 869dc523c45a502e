// The header over its columns: the sort setters and the click sort, check boxes, the column
// edges' zones, width and height tracking, double-click resizing, dragging a column, the
// context menu, spreading a width change, springs, the fixed-area limits and the column
// edges in the rows (cells, the rubber band, scrolling a column into view).

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tree/core/Ramulet.Core.ControlEvents.h"
#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

namespace quenvail::tree {
namespace {

using testing::FakeTreeHost;
using enum TRTColumnOption;
using enum TRTMessageKind;

// Every cell's text has the same width, so a column fitted to its contents has a known size.
class HeaderTextTree : public TBaseRamulTree {
public:
    using TBaseRamulTree::TBaseRamulTree;
    int32_t textWidth = 40;

protected:
    int32_t GetNodeWidth(PRamulNode, TColumnIndex) override { return textWidth; }
};

// Three columns of 100 px in a 500 x 300 client with the header showing (25 px).
struct HeaderFixture {
    FakeTreeHost host;
    HeaderTextTree tree;
    // References into the tree, so the members must keep this order: host, then tree, then header
    // and columns.
    TRTHeader& header;
    TRamulTreeColumns& columns;
    int sorts = 0;
    explicit HeaderFixture(int count = 3)
        : host(MakeHost()), tree(host), header(tree.Header()), columns(tree.Header().Columns()) {
        header.SetOptions(header.Options() | TRTHeaderOption::hoVisible);
        tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() - TRTPaintOption::toShowRoot);
        for (int i = 0; i < count; ++i) columns.Add().SetWidth(100);
        // The comparison adds 1 for a sort and 0 for any other operation. The handler holds a
        // pointer to this fixture, so a fixture must not be copied or moved while its tree is in
        // use.
        tree.OnStartOperation = [this](TBaseRamulTree*, TRTOperationKind k) { sorts += k == TRTOperationKind::okSortTree; };
    }
    // The size has to be in place before the tree is built on the host, which is why it is set
    // here and not in the constructor's body.
    static FakeTreeHost MakeHost() {
        FakeTreeHost h;
        h.clientSize = {500, 300};
        return h;
    }
    // Hands the message straight to the header, past the tree, and returns whether the header took
    // it. Coordinates are narrowed to 16 bits, which the small values used here fit.
    bool Send(TRTMessageKind kind, int x, int y, TShiftState keys = {}) {
        TRTMouseMessage m;
        m.Kind = kind;
        m.X = static_cast<int16_t>(x);
        m.Y = static_cast<int16_t>(y);
        m.Keys = keys;
        return header.HandleHeaderMessage(m);
    }
    // Press and release at the same point, so the pointer never travels far enough to turn the
    // click into a drag.
    void Click(int x, int y) {
        Send(LButtonDown, x, y);
        Send(LButtonUp, x, y);
    }
};

// The window layer's events on a tree, without the painting.
struct ControlEvents : TTreeControlEvents {
    using TTreeControlEvents::TTreeControlEvents;
    void Paint(const widgets::TDrawnPaint&) override {}
};

TEST(TreeHeaderBehaviour, ANewHeaderHasItsDefaults) {
    // No columns at all: the main and sort columns have nothing to point to, while the auto size
    // index still reads 0.
    HeaderFixture f(0);
    EXPECT_EQ(f.header.Style(), TRTHeaderStyle::hsFlatButtons);
    EXPECT_EQ(f.header.MainColumn(), NoColumn);
    EXPECT_EQ(f.header.SortColumn(), NoColumn);
    EXPECT_EQ(f.header.AutoSizeIndex(), 0);
    EXPECT_EQ(f.header.MaxHeight(), 10000);
}

TEST(TreeHeaderBehaviour, SortColumnIsClampedAndSortsAnAutoSortingTreeOnce) {
    HeaderFixture f;
    f.tree.SetRootNodeCount(5);
    // Creating the nodes may sort the tree, so counting starts after it.
    f.sorts = 0;
    // Only columns 0 to 2 exist, so 5 becomes 2; any negative index such as -9 ends up as
    // NoColumn.
    f.header.SetSortColumn(5);
    EXPECT_EQ(f.header.SortColumn(), 2);
    EXPECT_EQ(f.sorts, 1);
    f.header.SetSortColumn(-9);
    EXPECT_EQ(f.header.SortColumn(), NoColumn);
    // Dropping the sort column and changing the direction bring the count from 1 to 3, so clearing
    // the column starts a sort as well.
    f.header.SetSortDirection(TSortDirection::sdDescending);
    EXPECT_EQ(f.sorts, 3);
    f.header.SetSortDirection(TSortDirection::sdDescending);  // unchanged: no sort
    EXPECT_EQ(f.sorts, 3);
    // Neither toAutoSort nor the click sort: stored only.
    f.tree.TreeOptions().SetAutoOptions(f.tree.TreeOptions().AutoOptions() - TRTAutoOption::toAutoSort);
    f.header.SetSortColumn(1);
    EXPECT_EQ(f.sorts, 3);
}

TEST(TreeHeaderBehaviour, ClicksCycleTheSortAndOnlyTheLeftSingleClickSorts) {
    HeaderFixture f;
    f.header.SetOptions(f.header.Options() | TRTHeaderOption::hoHeaderClickAutoSort);
    // Makes the first click on column 1 differ from the first click on column 0, which keeps the
    // ascending default.
    f.columns[1].SetDefaultSortDirection(TSortDirection::sdDescending);
    std::vector<TColumnIndex> clicked;
    f.tree.OnHeaderClick = [&](TRTHeader*, const TRTHeaderHitInfo& hit) { clicked.push_back(hit.Column); };
    struct Step {
        int x;
        TColumnIndex column;
        TSortDirection direction;
    };
    // Unsorted column: its default; then descending, then ascending, then descending.
    for (const Step& s : {Step{150, 1, TSortDirection::sdDescending}, Step{150, 1, TSortDirection::sdAscending},
                          Step{150, 1, TSortDirection::sdDescending}, Step{50, 0, TSortDirection::sdAscending},
                          Step{50, 0, TSortDirection::sdDescending}}) {
        // 150 lies in column 1 and 50 in column 0. Moving to another column takes that column's
        // own default instead of continuing the cycle, so the fourth click gives ascending after a
        // descending one.
        f.Click(s.x, 10);
        EXPECT_EQ(f.header.SortColumn(), s.column);
        EXPECT_EQ(f.header.SortDirection(), s.direction);
    }
    EXPECT_EQ(clicked, (std::vector<TColumnIndex>{1, 1, 1, 0, 0}));
    // Column 0 is still the sort column, so this click continues the cycle: from no direction, as
    // from ascending, it goes to descending.
    f.header.SetSortDirection(TSortDirection::sdNone);
    f.Click(50, 10);
    EXPECT_EQ(f.header.SortDirection(), TSortDirection::sdDescending);
    // Right, middle and double clicks never sort.
    for (TRTMessageKind kind : {RButtonUp, MButtonUp, RButtonDblClk, MButtonDblClk, LButtonDblClk}) {
        // 250 lies in column 2 while the tree is sorted by column 0, so an unwanted sort would
        // show as a changed sort column.
        f.Send(kind, 250, 10);
        EXPECT_EQ(f.header.SortColumn(), 0) << static_cast<int>(kind);
    }
    // A click on the check box toggles it and does not sort.
    f.columns[2].SetCheckBox(true);
    // The box is placed by hand inside column 2: the click at 210, 10 falls into it, the later one
    // at 260 misses it and sorts.
    f.columns[2].CheckRect = {205, 5, 221, 21};
    f.columns[2].CheckShown = true;
    f.Click(210, 10);
    EXPECT_EQ(f.columns[2].CheckState(), TCheckState::csCheckedNormal);
    EXPECT_EQ(f.header.SortColumn(), 0);
    f.Click(260, 10);
    EXPECT_EQ(f.header.SortColumn(), 2);
}

TEST(TreeHeaderBehaviour, ColumnEdgesHaveTheirZones) {
    HeaderFixture f;
    // Brings the column positions up to date before any edge is looked for.
    f.tree.UpdateHorizontalRange();
    struct Case {
        int x;
        bool onEdge;
        TColumnIndex column;
    };
    // Column 0's right edge is at 100.
    for (const Case& c : {Case{97, false, -1}, Case{98, true, 0}, Case{104, true, 0}, Case{105, false, -1},
                          Case{298, true, 2}}) {
        // The zone reaches from 2 pixels before the edge to 4 after it: 98..104 for the edge at
        // 100, so 97 and 105 miss. For the last column, 298 is 300 - 2. A miss also puts
        // TrackColumn back to -1, so no earlier hit lingers.
        EXPECT_EQ(f.header.FindSplitterColumn({c.x, 10}), c.onEdge) << c.x;
        EXPECT_EQ(f.columns.TrackColumn, c.column) << c.x;
    }
    // A column that cannot be resized offers no zone, not even exactly on its edge.
    f.columns[0].SetOptions(f.columns[0].Options() - coResizable);
    EXPECT_FALSE(f.header.FindSplitterColumn({100, 10}));
    // The cursor over an edge, none elsewhere.
    f.Send(MouseMove, 200, 10);
    EXPECT_EQ(f.host.cursor, TTreeCursor::crHSplit);
}

TEST(TreeHeaderBehaviour, DraggingAnEdgeResizesAndEscapeEndsIt) {
    HeaderFixture f;
    f.tree.UpdateHorizontalRange();
    int after = 0;
    f.tree.OnAfterColumnWidthTracking = [&](TRTHeader*, TColumnIndex) { ++after; };
    // One pixel right of the edge, inside its zone. The press only arms the tracking, but the
    // mouse is captured from here on.
    EXPECT_TRUE(f.Send(LButtonDown, 101, 10));
    EXPECT_TRUE(f.host.captured);
    EXPECT_TRUE(f.Send(MouseMove, 130, 10));  // armed: starts tracking
    // The first move turned the armed state into tracking; this second one at the same point sets
    // the width. The other drags in these tests repeat a move for the same reason.
    EXPECT_TRUE(f.Send(MouseMove, 130, 10));
    EXPECT_EQ(f.columns[0].Width(), 130);  // the track start is where the width would be 0
    EXPECT_EQ(f.columns[1].Left(), 130);
    // Row 40 is below the header. The width keeps following x, as the drag no longer depends on
    // where the pointer is.
    f.Send(MouseMove, 50, 40);  // into the rows: still tracking
    EXPECT_EQ(f.columns[0].Width(), 50);
    TRTMouseMessage escape;
    escape.Kind = KeyDown;
    escape.Key = kKeyEscape;
    EXPECT_TRUE(f.header.HandleHeaderMessage(escape));
    // Escape ends the tracking through the same event as a release does, and just once.
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(f.header.States().ContainsAny({TRTHeaderState::WidthTracking, TRTHeaderState::WidthTrackArmed}));
    EXPECT_FALSE(f.host.captured);
    // The lower edge with hoHeightResize: the height follows within its limits.
    f.header.SetOptions(f.header.Options() | TRTHeaderOption::hoHeightResize);
    // 24 is the last pixel row of a header 25 high, and 400 is right of all three columns, so no
    // heading or column edge is involved.
    f.Send(LButtonDown, 400, 24);
    f.Send(MouseMove, 400, 40);
    f.Send(MouseMove, 400, 40);
    EXPECT_EQ(f.header.Height(), 40);
    // A pointer at the very top would mean a height of 0; the header stops at its minimum instead.
    f.Send(MouseMove, 400, 0);
    EXPECT_EQ(f.header.Height(), f.header.MinHeight());
    f.Send(LButtonUp, 400, 0);
    EXPECT_TRUE(f.header.States().Empty());
}

TEST(TreeHeaderBehaviour, TheAutoSizeColumnsEdgeMovesItsNeighbour) {
    HeaderFixture f;
    // The auto size index is 0, so column 0 fills the window: 500 - 100 - 100 = 300.
    f.header.SetOptions(f.header.Options() | TRTHeaderOption::hoAutoResize);
    ASSERT_EQ(f.columns[0].Width(), 300);  // what the others leave of 500
    f.tree.UpdateHorizontalRange();
    f.Send(LButtonDown, 301, 10);
    // Column 0's width is whatever the others leave, so it cannot be set directly. Moving its edge
    // 20 to the left widens column 1 from 100 to 120, and column 0 then gets 500 - 120 - 100 =
    // 280.
    f.Send(MouseMove, 280, 10);
    f.Send(MouseMove, 280, 10);
    EXPECT_EQ(f.columns[1].Width(), 120);
    EXPECT_EQ(f.columns[0].Width(), 280);
    f.Send(LButtonUp, 280, 10);
}

TEST(TreeHeaderBehaviour, DoubleClicksOnEdgesResize) {
    HeaderFixture f;
    f.tree.UpdateHorizontalRange();
    f.tree.SetRootNodeCount(3);
    f.header.SetOptions(f.header.Options() | TRTHeaderOption::hoDblClickResize |
                        TRTHeaderOption::hoHeightDblClickResize);
    f.tree.textWidth = 60;
    // 201 is in the zone of column 1's right edge at 200, so that column alone is fitted: the
    // margin plus the text width of 60.
    EXPECT_TRUE(f.Send(LButtonDblClk, 201, 10));
    EXPECT_EQ(f.columns[1].Width(), f.tree.Margin() + 60);
    EXPECT_EQ(f.columns[0].Width(), 100);
    EXPECT_EQ(f.columns[2].Width(), 100);
    // Raised first, so that falling back to the minimum is visible; 59 is then the last pixel row
    // of the header.
    f.header.SetHeight(60);
    EXPECT_TRUE(f.Send(LButtonDblClk, 400, 59));
    EXPECT_EQ(f.header.Height(), f.header.MinHeight());
}

TEST(TreeHeaderBehaviour, DroppingAColumnOnEitherHalf) {
    struct Case {
        TColumnIndex dragged;
        int dropX;
        std::vector<TColumnIndex> table;
        bool draggedOut;
    };
    for (const Case& c : {Case{0, 210, {1, 0, 2}, false},    // left half of a later column: before it
                          Case{0, 290, {1, 2, 0}, false},    // right half: after it
                          Case{2, 60, {0, 2, 1}, false},     // right half of an earlier column: after it
                          Case{2, 40, {2, 0, 1}, false},     // left half: before it
                          Case{0, 600, {0, 1, 2}, true}}) {  // outside the window
        HeaderFixture f;
        TColumnIndex out = NoColumn;
        f.tree.OnHeaderDraggedOut = [&](TRTHeader*, TColumnIndex column, const TTreePoint&) { out = column; };
        // The middle of a heading, 50 pixels from either edge, so the press arms a drag and not a
        // width change.
        const int startX = static_cast<int>(f.columns[c.dragged].Left()) + 50;
        f.Send(LButtonDown, startX, 10);
        f.Send(MouseMove, startX + 3, 10);  // within the threshold: still armed
        EXPECT_TRUE(f.header.States().Contains(TRTHeaderState::DragArmed));
        // This move leaves the threshold and starts the drag.
        f.Send(MouseMove, c.dropX, 10);
        EXPECT_TRUE(f.header.States().Contains(TRTHeaderState::DragActive));
        // Inside the window a further move sets the drop target. Column 2 covers 200..300 with its
        // middle at 250, so 210 is its left half and 290 its right; for column 0 the middle is 50,
        // between 40 and 60.
        if (c.dropX < 500) f.Send(MouseMove, c.dropX, 10);
        f.Send(LButtonUp, c.dropX, 10);
        EXPECT_EQ(f.columns.PositionTable(), c.table) << c.dragged << " at " << c.dropX;
        // A release at 600 is outside the 500 wide client: the event names the dragged column and
        // the order stays as it was. A drop inside must not raise it.
        EXPECT_EQ(out, c.draggedOut ? c.dragged : NoColumn);
        EXPECT_TRUE(f.header.States().Empty());
        EXPECT_EQ(f.host.cursor, TTreeCursor::crDefault);
    }
}

TEST(TreeHeaderBehaviour, FocusLossAbandonsADragAndEndsTracking) {
    HeaderFixture f;
    f.tree.UpdateHorizontalRange();
    TColumnIndex out = NoColumn;
    // Also watches that an abandoned drag is not reported as a column dragged out.
    f.tree.OnHeaderDraggedOut = [&](TRTHeader*, TColumnIndex column, const TTreePoint&) { out = column; };
    f.Send(LButtonDown, 50, 10);
    f.Send(MouseMove, 250, 10);
    f.Send(MouseMove, 250, 10);
    ASSERT_TRUE(f.header.States().Contains(TRTHeaderState::DragActive));
    EXPECT_TRUE(f.Send(KillFocus, 0, 0));
    EXPECT_TRUE(f.header.States().Empty());
    // A drop target left set here could be used by the next release.
    EXPECT_EQ(f.columns.DropColumn, NoColumn);
    EXPECT_FALSE(f.host.captured);
    f.Send(LButtonUp, 250, 10);  // the drop was abandoned: nothing moves
    EXPECT_EQ(f.columns.PositionTable(), (std::vector<TColumnIndex>{0, 1, 2}));
    EXPECT_EQ(out, NoColumn);
    // Height tracking ends with its after-event.
    int after = 0;
    f.tree.OnAfterHeaderHeightTracking = [&](TRTHeader*) { ++after; };
    f.header.SetOptions(f.header.Options() | TRTHeaderOption::hoHeightResize);
    f.Send(LButtonDown, 400, 24);
    // One move is enough here: it starts the height tracking, which the focus loss then has to
    // end.
    f.Send(MouseMove, 400, 30);
    EXPECT_TRUE(f.Send(KillFocus, 0, 0));
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(f.header.States().Empty());
}

// Escape pressed on the control while the header drags: the drag ends at once, the mouse no
// longer moves anything and the release drops nothing.
TEST(TreeHeaderBehaviour, EscapeOnTheControlCallsOffAHeaderDrag) {
    struct Case {
        const char* name;
        int pressX, pressY, dragX, dragY, laterX, laterY;
    };
    for (const Case& c : {Case{"a column", 50, 10, 250, 10, 280, 10}, Case{"a column edge", 101, 10, 130, 10, 180, 10},
                          Case{"the lower edge", 400, 24, 400, 40, 400, 60}}) {
        SCOPED_TRACE(c.name);
        HeaderFixture f;
        f.header.SetOptions(f.header.Options() | TRTHeaderOption::hoHeightResize);
        f.tree.UpdateHorizontalRange();
        // Input goes through the window layer and the tree, so this also checks that a key pressed
        // on the control reaches the header's drag.
        ControlEvents events(f.tree);
        int dropped = 0;
        // Dropping on a column and dropping outside share one counter, so either kind of late drop
        // fails the test.
        f.tree.OnHeaderDragged = [&](TRTHeader*, TColumnIndex, uint32_t) { ++dropped; };
        f.tree.OnHeaderDraggedOut = [&](TRTHeader*, TColumnIndex, const TTreePoint&) { ++dropped; };
        events.MouseDown(widgets::TMouseButton::mbLeft, 0, c.pressX, c.pressY);
        events.MouseMove(widgets::ssLeft, c.dragX, c.dragY);
        events.MouseMove(widgets::ssLeft, c.dragX, c.dragY);
        // Which state applies depends on the case; without this check a drag that never began
        // would pass everything below.
        ASSERT_TRUE(f.header.States().ContainsAny(
            {TRTHeaderState::DragActive, TRTHeaderState::WidthTracking, TRTHeaderState::HeightTracking}));
        // Read in the middle of the drag: Escape keeps the size reached so far and does not bring
        // back the one from before the press. A drag of the edge to 130 leaves column 0 at 130.
        const int32_t width = f.columns[0].Width(), height = f.header.Height();
        EXPECT_TRUE(events.KeyDown(widgets::keys::VK_ESCAPE, 0));
        EXPECT_TRUE(f.header.States().Empty());
        EXPECT_FALSE(f.host.captured);
        // Had the drag gone on, these points would set a width of 180, a height of 60 or a new
        // drop target.
        events.MouseMove(widgets::ssLeft, c.laterX, c.laterY);
        events.MouseUp(widgets::TMouseButton::mbLeft, 0, c.laterX, c.laterY);
        EXPECT_EQ(f.columns.PositionTable(), (std::vector<TColumnIndex>{0, 1, 2}));
        EXPECT_EQ(dropped, 0);
        EXPECT_EQ(f.columns[0].Width(), width);
        EXPECT_EQ(f.header.Height(), height);
    }
}

// A press that the header took is released over a row: after a width or height drag, a
// heading drag, or one of them called off by Escape or by the focus leaving, the release
// clicks no row and changes neither focus nor selection. A press and release on the row
// itself is the click that shows these would be seen.
TEST(TreeHeaderBehaviour, TheReleaseOfAHeaderPressClicksNoRow) {
    // The three ways a header press can finish: a release over a row, or Escape or a loss of focus
    // before that release.
    enum class End { Release, Escape, FocusLoss };
    struct Case {
        const char* name;
        int pressX, pressY;
        End end;
    };
    const Case cases[] = {
        {"a width drag", 101, 10, End::Release},
        {"a width drag called off", 101, 10, End::Escape},
        {"a width drag, focus lost", 101, 10, End::FocusLoss},
        {"a height drag", 400, 24, End::Release},
        {"a height drag called off", 400, 24, End::Escape},
        {"a heading drag called off", 50, 10, End::Escape},
        {"a heading drag, focus lost", 50, 10, End::FocusLoss},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderFixture f;
        f.header.SetOptions(f.header.Options() | TRTHeaderOption::hoHeightResize);
        f.tree.SetRootNodeCount(10);
        // The rows need their ranges before a position can be matched to one of them.
        f.tree.UpdateRanges();
        ControlEvents events(f.tree);
        int clicks = 0;
        f.tree.OnNodeClick = [&](TBaseRamulTree*, const THitInfo&) { ++clicks; };
        events.MouseDown(widgets::TMouseButton::mbLeft, 0, c.pressX, c.pressY);
        // Far enough from the press to start any of the drags, and already below the header. In
        // the height cases the lower edge follows to 80.
        events.MouseMove(widgets::ssLeft, c.pressX + 150, 80);
        events.MouseMove(widgets::ssLeft, c.pressX + 150, 80);
        // The header must be busy at this point, or the release below would say nothing about
        // header presses.
        ASSERT_FALSE(f.header.States().Empty());
        if (c.end == End::Escape) EXPECT_TRUE(events.KeyDown(widgets::keys::VK_ESCAPE, 0));
        // Goes through the window layer's focus event, not through a message sent to the header
        // directly.
        if (c.end == End::FocusLoss) events.FocusChanged(false);
        // 120 is below even a header dragged to 80, so the release really lands on the rows.
        events.MouseMove(widgets::ssLeft, 60, 120);
        events.MouseUp(widgets::TMouseButton::mbLeft, 0, 60, 120);
        EXPECT_EQ(clicks, 0);
        EXPECT_EQ(f.tree.FocusedNode(), nullptr);
        EXPECT_EQ(f.tree.SelectedCount(), 0u);
        EXPECT_TRUE(f.header.States().Empty());
        // A button state left behind would make the next mouse move look like a drag that began in
        // the rows.
        EXPECT_FALSE(f.tree.HasTreeState(TRamulTreeState::tsLeftButtonDown));

        // Below a header that a height drag may have made taller.
        events.MouseDown(widgets::TMouseButton::mbLeft, 0, 60, 200);
        events.MouseUp(widgets::TMouseButton::mbLeft, 0, 60, 200);
        EXPECT_EQ(clicks, 1) << "a press on the row is its own";
    }
}

TEST(TreeHeaderBehaviour, TheContextMenuComesFromTheHeaderOrTheEvent) {
    HeaderFixture f;
    // Starts at a value that no heading yields, so an event that never fires cannot look like a
    // hit.
    TColumnIndex asked = InvalidColumn;
    f.tree.OnGetPopupMenu = [&](TBaseRamulTree*, PRamulNode node, TColumnIndex column, const TTreePoint&, bool&,
                                TPopupMenuHandle& menu) {
        EXPECT_EQ(node, nullptr);
        asked = column;
        // Any handle serves, as it only marks the request as answered.
        menu = static_cast<TPopupMenuHandle>(7);
    };
    EXPECT_TRUE(f.Send(RButtonUp, 150, 10));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(f.Send(RButtonUp, 150, 100));  // below the header: the tree's own
}

TEST(TreeHeaderBehaviour, SpreadingGivesTheExtraPixelToDifferentColumns) {
    HeaderFixture f;
    // Returns how much each column changed since the last call and stores the new widths, so each
    // run is measured on its own.
    const auto gains = [&](std::vector<int32_t>& before) {
        std::vector<int32_t> result;
        for (TColumnIndex i = 0; i < 3; ++i) {
            result.push_back(f.columns[i].Width() - before[static_cast<size_t>(i)]);
            before[static_cast<size_t>(i)] = f.columns[i].Width();
        }
        return result;
    };
    std::vector<int32_t> widths{100, 100, 100};
    // 7 over three columns is 2 each with 1 left over, which goes to a single column: two gain 2
    // and one gains 3.
    EXPECT_EQ(f.header.SpreadWidthChange(7, 0, 2), 7);
    const std::vector<int32_t> first = gains(widths);
    EXPECT_EQ(f.header.SpreadWidthChange(7, 0, 2), 7);
    const std::vector<int32_t> second = gains(widths);
    for (const auto* run : {&first, &second}) {
        // Sorted, because the test does not fix which column gets the extra pixel.
        std::vector<int32_t> sorted = *run;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<int32_t>{2, 2, 3}));
    }
    // The same change a second time has to favour another column, or one of them would grow faster
    // than the rest with repeated resizing.
    EXPECT_NE(first, second);
    // Narrowing stops at the minimum widths; hidden columns are not asked.
    f.columns[2].SetVisible(false);
    // Column 2 is hidden now, so only these two can give way.
    const int32_t shown = f.columns[0].Width() + f.columns[1].Width();
    // The result is the change really made, not the one asked for: both columns stop at 10, so the
    // total can fall only to 20.
    EXPECT_EQ(f.header.SpreadWidthChange(-1000, 0, 2), 20 - shown);
    EXPECT_EQ(f.columns[0].Width(), 10);
    EXPECT_EQ(f.columns[1].Width(), 10);
    EXPECT_EQ(f.header.SpreadWidthChange(0, 0, 2), 0);
}

TEST(TreeHeaderBehaviour, ARecomputationNarrowsTheFixedAreaBelowItsMinimumsInTenths) {
    HeaderFixture f;
    // Two minimums of 90 add up to 180, more than the 100 that the limit below allows, so the
    // limit has to win over the minimum widths.
    f.columns[0].SetMinWidth(90);
    f.columns[1].SetMinWidth(90);
    f.columns[0].SetFixed(true);
    f.columns[1].SetFixed(true);
    f.header.FixedAreaConstraints().SetMaxWidthPercent(20);  // 100 px of 500
    EXPECT_LE(f.columns.FixedAreaWidth(), 100);
    // The first scrolling column starts exactly where the fixed area ends, so narrowing must move
    // the later columns as well.
    EXPECT_EQ(f.columns[2].Left(), f.columns.FixedAreaWidth());
}

TEST(TreeHeaderBehaviour, PercentagePairsStayConsistent) {
    TRTFixedAreaConstraints c;
    int changes = 0;
    c.OnChange = [&] { ++changes; };
    c.SetMinHeightPercent(30);
    // A maximum below the current minimum pulls the minimum down from 30 to 20; further on, a
    // minimum of 60 lifts the maximum from 40 in the same way. The value set last wins.
    c.SetMaxHeightPercent(20);
    EXPECT_EQ(c.MinHeightPercent(), 20);
    c.SetMaxWidthPercent(40);
    c.SetMinWidthPercent(60);
    EXPECT_EQ(c.MaxWidthPercent(), 60);
    // Values above 100 are cut to 100.
    c.SetMinWidthPercent(250);
    EXPECT_EQ(c.MinWidthPercent(), 100);
    // Five setter calls, five notifications: dragging the partner value along does not raise one
    // of its own.
    EXPECT_EQ(changes, 5);
}

TEST(TreeHeaderBehaviour, HeightLimitsAndPercentages) {
    HeaderFixture f;
    f.header.SetHeight(5);
    EXPECT_EQ(f.header.Height(), f.header.MinHeight());
    f.header.SetMaxHeight(40);
    f.header.SetHeight(90);
    EXPECT_EQ(f.header.Height(), 40);
    // Lifts the pixel limit out of the way, so that only the percentage can hold the height back.
    f.header.SetMaxHeight(10000);
    // The header is 40 high at this point, so the base is 300 + 40 = 340 and a tenth of it is 34.
    f.header.FixedAreaConstraints().SetMaxHeightPercent(10);  // of 300 + the header
    f.header.SetHeight(90);
    EXPECT_LE(f.header.Height(), 34);
}

TEST(TreeHeaderBehaviour, SpringColumnsShareTheWidthChange) {
    HeaderFixture f;
    f.header.SetOptions(f.header.Options() | TRTHeaderOption::hoAutoSpring);
    // Only columns 0 and 2 take part; column 1 must keep its 100.
    f.columns[0].SetOptions(f.columns[0].Options() | coAutoSpring);
    f.columns[2].SetOptions(f.columns[2].Options() | coAutoSpring);
    f.header.ApplySpring();  // the reference width
    // 61 pixels more for two springs is 30.5 each. Each grows by 30 and carries the half over.
    f.host.clientSize.Width = 561;
    f.tree.HandleResize();  // the tree's size change
    EXPECT_EQ(f.columns[0].Width(), 130);
    EXPECT_EQ(f.columns[1].Width(), 100);
    EXPECT_EQ(f.columns[2].Width(), 130);
    // One more pixel is 0.5 each; with the half carried over that makes a whole one, so both reach
    // 131.
    f.host.clientSize.Width = 562;  // half a pixel owed to each from before, plus half
    f.header.ApplySpring();
    EXPECT_EQ(f.columns[0].Width(), 131);
    EXPECT_EQ(f.columns[2].Width(), 131);
}

TEST(TreeHeaderBehaviour, ScalingMultipliesWidthsAndHeights) {
    HeaderFixture f;
    f.columns[1].SetWidth(90);
    // The first factor applies to widths: 90 * 1.5 = 135. The default margin and default width are
    // not multiplied.
    f.header.ScaleByFactors(1.5, 2.0);
    EXPECT_EQ(f.columns[1].Width(), 135);
    EXPECT_EQ(f.columns[1].Margin(), 4);  // the scaled default is left to the resolution
    EXPECT_EQ(f.columns.DefaultWidth(), 50);
    // 135 * 2 / 3 = 90, back to the width from before.
    f.header.ScaleByRatio(2, 3);
    EXPECT_EQ(f.columns[1].Width(), 90);
}

// Sets only family and size; everything else keeps the canvas default.
html::TGlimmetDrawingFont MakeFont(const char* family, float size) {
    html::TGlimmetDrawingFont font;
    font.Family = family;
    font.Size = size;
    return font;
}

TEST(TreeHeaderBehaviour, TheFontStartsAsTheCanvasDefaultOfItsOwn) {
    HeaderFixture f(0);
    // A default constructed font is the reference, so the test does not depend on which family or
    // size that is.
    const html::TGlimmetDrawingFont canvasDefault;
    EXPECT_FALSE(f.header.ParentFont());
    EXPECT_EQ(f.header.Font().Family, canvasDefault.Family);
    EXPECT_EQ(f.header.Font().Size, canvasDefault.Size);
    EXPECT_EQ(f.header.Font().Style, canvasDefault.Style);
    EXPECT_EQ(f.header.FontPixelsPerInch(), 96);
    f.tree.SetFont(MakeFont("serif", 20));  // not followed while ParentFont is off
    EXPECT_EQ(f.header.Font().Family, canvasDefault.Family);
}

TEST(TreeHeaderBehaviour, EveryFontChangeRepaintsTheWholeHeader) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*change)(HeaderFixture&);
    };
    const Case cases[] = {
        {"set", [](HeaderFixture& f) { f.header.SetFont(MakeFont("serif", 15)); }},
        {"parent on", [](HeaderFixture& f) { f.header.SetParentFont(true); }},
        {"ratio", [](HeaderFixture& f) { f.header.ScaleByRatio(1, 1); }},
        {"resolution", [](HeaderFixture& f) { f.header.ScaleFontToPPI(120); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderFixture f;
        // Drops the repaints from building the header, so the first rectangle left is the one
        // caused by the change.
        f.host.invalidatedRects.clear();
        c.change(f);
        ASSERT_FALSE(f.host.invalidatedRects.empty());
        // The header's full area, 500 by 25. Only the first rectangle is compared, since a change
        // may go on to invalidate more. A ratio of 1 to 1 repaints as well, although no size
        // differs.
        EXPECT_EQ(f.host.invalidatedRects.front(), (TTreeRect{0, 0, 500, 25}));
    }
}

TEST(TreeHeaderBehaviour, ParentFontFollowsTheTreeUntilAFontIsSet) {
    HeaderFixture f;
    f.tree.SetFont(MakeFont("serif", 20));
    // Switching this on takes over the tree's font at once, not only at its next change.
    f.header.SetParentFont(true);
    EXPECT_EQ(f.header.Font().Family, "serif");
    f.host.invalidatedRects.clear();
    f.tree.SetFont(MakeFont("monospace", 11));
    EXPECT_EQ(f.header.Font().Family, "monospace");
    // One change of the tree's font costs one repaint rectangle, even with the header following.
    EXPECT_EQ(f.host.invalidatedRects.size(), 1u);
    // Setting a font of its own ends the following, so the tree's next font has no effect on the
    // header.
    f.header.SetFont(MakeFont("cursive", 9));
    EXPECT_FALSE(f.header.ParentFont());
    f.tree.SetFont(MakeFont("fantasy", 30));
    EXPECT_EQ(f.header.Font().Family, "cursive");
    f.header.SetParentFont(false);  // switching off keeps the font
    EXPECT_EQ(f.header.Font().Family, "cursive");
}

TEST(TreeHeaderBehaviour, AssignCopiesTheFontThenWhetherItFollowsTheTree) {
    struct Case {
        bool sourceFollows;
        const char* family;  // the target's font afterwards
    };
    for (const Case& c : {Case{false, "serif"}, Case{true, "monospace"}}) {
        SCOPED_TRACE(c.sourceFollows);
        // Two separate trees with different fonts, so the family found in the target shows where
        // it came from.
        HeaderFixture source, target;
        source.tree.SetFont(MakeFont("cursive", 12));
        target.tree.SetFont(MakeFont("monospace", 11));
        source.header.SetFont(MakeFont("serif", 17));
        source.header.SetParentFont(c.sourceFollows);
        // The target starts with the opposite setting, so the assignment has to change it in both
        // cases.
        target.header.SetParentFont(!c.sourceFollows);
        // A header that follows takes the font of its own tree: the target ends up with monospace,
        // not with the source tree's cursive. Copying the font has to come first, because setting
        // a font switches the following off.
        target.header.Assign(source.header);
        EXPECT_EQ(target.header.ParentFont(), c.sourceFollows);
        EXPECT_EQ(target.header.Font().Family, c.family);
    }
}

TEST(TreeHeaderBehaviour, ScaleByRatioScalesAFontOfItsOwnOnly) {
    struct Case {
        bool parentFont;
        float size;
        int32_t m, d;
        float scaled;
    };
    for (const Case& c : {Case{false, 13, 3, 2, 20},   // 19.5: halves away from zero
                          Case{false, 12, 2, 3, 8},    //
                          Case{false, 12.6f, 1, 1, 13},  // whole pixels
                          Case{true, 13, 3, 2, 13}}) {
        SCOPED_TRACE(c.size);
        HeaderFixture f;
        // The tree gets the same size, so the case that follows the tree also starts at 13.
        f.tree.SetFont(MakeFont("serif", c.size));
        f.header.SetFont(MakeFont("serif", c.size));
        // Must come after SetFont, which would turn the following off again.
        f.header.SetParentFont(c.parentFont);
        f.header.ScaleByRatio(c.m, c.d);
        // 13 * 3 / 2 = 19.5 becomes 20 and 12 * 2 / 3 is 8. A header that follows the tree stays
        // at 13, because its size is the tree's affair.
        EXPECT_EQ(f.header.Font().Size, c.scaled);
        // The height is scaled in every case, whether or not the font is.
        EXPECT_EQ(f.header.Height(), MulDiv(25, c.m, c.d));
    }
}

TEST(TreeHeaderBehaviour, ScaleFontToPPIFollowsTheResolutionRule) {
    struct Case {
        float size;
        int32_t firstPpi, secondPpi;
        float afterFirst, afterSecond;
        int32_t ppi;  // the font's resolution at the end
    };
    for (const Case& c : {Case{10, 120, 120, 13, 13, 120},   // 12.5 away from zero; same again: nothing
                          Case{13, 144, 96, 20, 13, 96},     // 19.5, then 13.33
                          Case{13, 120, 96, 16, 13, 96},     // 16.25, then 12.8
                          Case{13, 96, 0, 13, 13, 96}}) {    // its own resolution, no resolution
        SCOPED_TRACE(c.firstPpi);
        HeaderFixture f;
        f.header.SetFont(MakeFont("serif", c.size));
        // The font starts at 96, so 10 * 120 / 96 = 12.5 becomes 13, and 13 * 144 / 96 = 19.5
        // becomes 20.
        f.header.ScaleFontToPPI(c.firstPpi);
        EXPECT_EQ(f.header.Font().Size, c.afterFirst);
        // The second step starts from the rounded size: 20 * 96 / 144 = 13.33 and 16 * 96 / 120 =
        // 12.8 both give 13. A resolution of 0 changes neither the size nor the stored resolution.
        f.header.ScaleFontToPPI(c.secondPpi);
        EXPECT_EQ(f.header.Font().Size, c.afterSecond);
        EXPECT_EQ(f.header.FontPixelsPerInch(), c.ppi);
    }
}

TEST(TreeHeaderBehaviour, TheRowsUseTheColumnEdges) {
    HeaderFixture f;
    f.tree.SetRootNodeCount(4);
    f.tree.UpdateRanges();
    EXPECT_EQ(f.tree.RangeX(), 300u);
    PRamulNode node = f.tree.FirstNode();
    const TTreeRect cell = f.tree.GetDisplayRect(node, 1, false);
    // Column 1 covers 100 up to 200, but the cell's right edge is reported one less, as 199. The
    // right aligned text below ends there too.
    EXPECT_EQ(std::make_pair(cell.Left, cell.Right), std::make_pair(100, 199));
    f.columns[1].SetAlignment(TAlignment::taRightJustify);
    const TTreeRect text = f.tree.GetDisplayRect(node, 1, true);
    EXPECT_EQ(text.Right - text.Left, 40);
    EXPECT_EQ(text.Right, 199);
    // Scrolling a column into view: the window is 500 wide and the columns 900.
    for (TColumnIndex i = 0; i < 3; ++i) f.columns[i].SetWidth(300);
    f.tree.UpdateScrollBars(false);
    // Column 2 covers 600..900, so showing its right edge in a window of 500 takes an offset of
    // 900 - 500 = 400. The second call finds it in view and reports that nothing moved.
    EXPECT_TRUE(f.tree.ScrollColumnIntoView(2, false));
    EXPECT_EQ(f.tree.EffectiveOffsetX(), 400);
    EXPECT_FALSE(f.tree.ScrollColumnIntoView(2, false));
    // A fixed column never scrolls; a column in the fixed area's shadow comes out of it.
    f.columns[0].SetFixed(true);
    EXPECT_FALSE(f.tree.ScrollColumnIntoView(0, false));
    // At offset 400 column 1, which starts at 300, would sit at -100, beneath the fixed column's
    // 0..300. Only offset 0 brings its left edge out at 300.
    EXPECT_TRUE(f.tree.ScrollColumnIntoView(1, false));
    EXPECT_EQ(f.tree.EffectiveOffsetX(), 0);
}

TEST(TreeHeaderBehaviour, TheBandFindsTextInARightAlignedMainColumn) {
    // One tree serves all cases, hence the cleared selection at the start of each round.
    HeaderFixture f;
    f.tree.TreeOptions().SetSelectionOptions(
        (f.tree.TreeOptions().SelectionOptions() | TRTSelectionOption::toMultiSelect) -
        TRTSelectionOption::toFullRowSelect - TRTSelectionOption::toSimpleDrawSelection);
    // With whole-row selection taken away above, a row is chosen by where its text lies and not by
    // its full width.
    f.tree.SetRootNodeCount(3);
    f.header.SetMainColumn(1);
    f.columns[1].SetAlignment(TAlignment::taRightJustify);
    f.tree.UpdateRanges();
    // The text (40 px) ends at the column's right edge, 200: from 160. The band covers
    // every row.
    struct Case {
        int x1, x2;
        uint32_t selected;
    };
    for (const Case& c : {Case{120, 150, 0}, Case{150, 165, 3}, Case{200, 230, 0}, Case{199, 230, 3}}) {
        f.tree.ClearSelection();
        f.tree.StartDrawSelection(c.x1, 0, false);
        // The band runs from 0 to 299 in height, so only the horizontal range decides. 150 stops
        // short of the text at 160 and 165 reaches into it; 199 is its last pixel, while 200 is
        // already past it.
        f.tree.UpdateSelectionRect(c.x2, 299);
        f.tree.HandleDrawSelection();
        f.tree.EndDrawSelection();
        EXPECT_EQ(f.tree.SelectedCount(), c.selected) << c.x1 << ".." << c.x2;
    }
}

// The keypad's plus and minus with Ctrl, as the window layer delivers them: fitting every
// column to its contents and restoring the widths; with Shift too, the whole tree expands and
// collapses instead.
TEST(TreeHeaderBehaviour, CtrlWithKeypadPlusAndMinusFitsAndRestoresTheColumns) {
    HeaderFixture f;
    f.tree.SetRootNodeCount(3);
    PRamulNode parent = f.tree.FirstNode();
    // The inner call creates a child and the outer one a grandchild, so that expanding the whole
    // tree can be told from expanding one level.
    f.tree.AddChildNode(f.tree.AddChildNode(parent));
    f.tree.UpdateRanges();
    ControlEvents events(f.tree);
    const auto widths = [&] {
        return std::vector<int32_t>{f.columns[0].Width(), f.columns[1].Width(), f.columns[2].Width()};
    };
    // The parent stays collapsed during the fitting, so no deeper row adds its indent to this sum.
    const int32_t fitted = f.tree.Margin() + 40;
    EXPECT_TRUE(events.KeyDown(widgets::keys::VK_ADD, widgets::ssCtrl));
    EXPECT_EQ(widths(), (std::vector<int32_t>{fitted, fitted, fitted}));
    EXPECT_FALSE(f.tree.Expanded(parent));
    // The widths from before the fitting return, 100 each.
    events.KeyDown(widgets::keys::VK_SUBTRACT, widgets::ssCtrl);
    EXPECT_EQ(widths(), (std::vector<int32_t>{100, 100, 100}));
    events.KeyDown(widgets::keys::VK_ADD, widgets::ssCtrl | widgets::ssShift);
    EXPECT_TRUE(f.tree.Expanded(parent));
    // The grandchild's level has to open too, not just the first one.
    EXPECT_TRUE(f.tree.Expanded(parent->FirstChild));
    // With Shift held the columns are left alone, though the key is the same.
    EXPECT_EQ(widths(), (std::vector<int32_t>{100, 100, 100}));
    events.KeyDown(widgets::keys::VK_SUBTRACT, widgets::ssCtrl | widgets::ssShift);
    EXPECT_FALSE(f.tree.Expanded(parent));
    EXPECT_FALSE(f.tree.Expanded(parent->FirstChild));
}

// In whole-row mode the band takes a row only when it starts before the columns end: a band
// dragged in the empty space right of the last column selects nothing.
TEST(TreeHeaderBehaviour, AWholeRowBandRightOfTheColumnsSelectsNothing) {
    struct Case {
        int pressX, moveX;
        uint32_t selected;
    };
    // The columns end at 300, and what counts is the band's left edge, whichever end it was
    // pressed at: 310 and 300 select nothing, 299 is still inside. Pressing at 400 and moving back
    // to 250 puts the left edge at 250 and takes all three rows.
    for (const Case& c : {Case{310, 400, 0}, Case{300, 450, 0}, Case{299, 450, 3}, Case{400, 250, 3}}) {
        HeaderFixture f;
        f.tree.TreeOptions().SetSelectionOptions(f.tree.TreeOptions().SelectionOptions() |
                                                 TRTSelectionOption::toMultiSelect);
        f.tree.SetRootNodeCount(3);  // rows at 25..79 in the client
        f.tree.UpdateRanges();
        const auto send = [&](TRTMessageKind kind, int x, int y, TShiftState keys) {
            TRTMouseMessage m;
            m.Kind = kind;
            m.X = static_cast<int16_t>(x);
            m.Y = static_cast<int16_t>(y);
            m.Keys = keys;
            // Sent to the tree and not to the header, because the band belongs to the rows.
            f.tree.HandleMouseMessage(m);
        };
        // From below the rows up over all three.
        send(LButtonDown, c.pressX, 290, TShiftState{TShiftStateMember::ssLeft});
        send(MouseMove, c.moveX, 30, TShiftState{TShiftStateMember::ssLeft});
        // The band has to start even where it will select nothing, so a count of 0 comes from its
        // position and not from a missing drag.
        EXPECT_TRUE(f.tree.HasTreeState(TRamulTreeState::tsDrawSelecting)) << c.pressX << ".." << c.moveX;
        send(LButtonUp, c.moveX, 30, {});
        EXPECT_EQ(f.tree.SelectedCount(), c.selected) << c.pressX << ".." << c.moveX;
    }
}

}  // namespace
}  // namespace quenvail::tree
