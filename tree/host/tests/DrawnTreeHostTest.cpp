// The tree's host on the drawn control: the tree's timers run through the host's own timer
// owner and end with the tree, and the string tree is the table the control's accessible
// object reads (rows in display order, columns in display order, texts through OnGetText,
// selection and focus); keys and a header drag arrive through the control's own events,
// and, made by xdotool on the private desktop, as the X server's real key and pointer events
// (a header drag's release, Tab into the list, operator characters during a search).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/widgets/Widgets.TimerClock.h"
#include "platform/widgets/Widgets.Timers.h"
#include "platform/widgets/Widgets.Controls.Buttons.h"
#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"
#include "tree/host/Ramulet.DrawnTreeHost.h"
#include "tree/host/Ramulet.StringTreeTable.h"
#include "tree/strings/Ramulet.Core.StringTree.h"

namespace quenvail::tree {
namespace {

// Three devices of two ports each: "Device N" and "Port N.M".
void FillDevices(TRamulStringTree& tree) {
    tree.SetNodeDataSize(sizeof(uint32_t));
    tree.OnInitNode = [&tree](TBaseRamulTree*, PRamulNode parent, PRamulNode node, TRamulNodeInitStates& states) {
        const bool device = parent == nullptr || parent == tree.RootNode();
        *static_cast<uint32_t*>(tree.NodeData(node)) = device ? node->Index * 10 : node->Parent->Index * 10 + node->Index + 1;
        if (device) states.Include(TRamulNodeInitState::ivsHasChildren);
    };
    tree.OnInitChildren = [](TBaseRamulTree*, PRamulNode, uint32_t& count) { count = 2; };
    tree.OnGetText = [&tree](TBaseRamulTree*, PRamulNode node, TColumnIndex column, TRSTTextType, std::string& text) {
        const uint32_t id = *static_cast<const uint32_t*>(tree.NodeData(node));
        text = id % 10 == 0 ? "Device " + std::to_string(id / 10) : "Port " + std::to_string(id / 10) + "." + std::to_string(id % 10);
        if (column == 1) text = "column 1 of " + text;
    };
    for (const char* caption : {"Name", "Detail"}) tree.Header().Columns().Add().SetText(caption);
    tree.SetRootNodeCount(3);
}

TEST(DrawnTreeHost, TimersRunThroughTheHostAndEndWithTheTree) {
    QUENVAIL_REQUIRE_GTK();
    widgets::TManualTimerClock clock;
    widgets::TTimerList timers(clock);
    TDrawnTreeHost host(timers);
    {
        TRamulStringTree tree(host);
        host.Attach(&tree);
        FillDevices(tree);
        tree.SetIncrementalSearch(TRTIncrementalSearch::isVisibleOnly);
        tree.SetIncrementalSearchTimeout(300);
        // A typed letter searches and starts the search's timer; its tick ends the search.
        tree.KeyDownAt('D', {});
        tree.KeyPressAt(U'D');
        EXPECT_TRUE(tree.HasTreeState(TRamulTreeState::tsIncrementalSearching));
        EXPECT_EQ(clock.Count(), 1u);
        clock.Advance(300);
        EXPECT_FALSE(tree.HasTreeState(TRamulTreeState::tsIncrementalSearching));
        // Started again, then the tree goes while it runs.
        tree.KeyDownAt('P', {});
        tree.KeyPressAt(U'P');
        EXPECT_EQ(clock.Count(), 1u);
    }
    EXPECT_EQ(clock.Count(), 0u) << "the tree's end stops its timers";
    // Nothing runs: a tick into the freed tree would stop the sanitizer here.
    clock.Advance(10000);
}

TEST(DrawnTreeHost, TheStringTreeIsTheTableOfItsRows) {
    QUENVAIL_REQUIRE_GTK();
    TDrawnTreeHost host;
    TRamulStringTree tree(host);
    host.Attach(&tree);
    TStringTreeTable table(tree);
    host.SetTable(&table);
    FillDevices(tree);

    table.Invalidate();
    EXPECT_EQ(table.RowCount(), 3);
    EXPECT_EQ(table.ColumnCount(), 2);
    EXPECT_EQ(table.HeaderText(1), "Detail");
    EXPECT_EQ(table.CellText(2, 0), "Device 2");
    EXPECT_EQ(table.CellText(2, 1), "column 1 of Device 2");
    EXPECT_EQ(table.CellText(3, 0), "");

    // Expanding the first device puts its ports between it and the next device; the rows
    // are made anew after Invalidate (the host calls it after every event).
    tree.ToggleNode(tree.FirstVisibleNode());
    table.Invalidate();
    EXPECT_EQ(table.RowCount(), 5);
    EXPECT_EQ(table.CellText(1, 0), "Port 0.1");
    EXPECT_EQ(table.CellText(3, 0), "Device 1");
    // Reordering the columns reorders the table's.
    tree.Header().Columns()[1].SetPosition(0);
    EXPECT_EQ(table.HeaderText(0), "Detail");
    EXPECT_EQ(table.CellText(1, 0), "column 1 of Port 0.1");
    // A hidden column is no column of the table.
    TRTColumnOptions options = tree.Header().Columns()[1].Options();
    options.Exclude(TRTColumnOption::coVisible);
    tree.Header().Columns()[1].SetOptions(options);
    EXPECT_EQ(table.ColumnCount(), 1);
    EXPECT_EQ(table.HeaderText(0), "Name");
    EXPECT_EQ(table.CellText(1, 0), "Port 0.1");
    EXPECT_EQ(table.HeaderText(1), "");
    options.Include(TRTColumnOption::coVisible);
    tree.Header().Columns()[1].SetOptions(options);

    // Selection and focus, both ways.
    EXPECT_TRUE(table.SelectRow(3, true));
    EXPECT_TRUE(table.SelectRow(1, true));
    EXPECT_EQ(table.SelectedRows(), (std::vector<int>{1, 3}));
    EXPECT_TRUE(table.RowSelected(3));
    EXPECT_TRUE(table.SelectRow(1, false));
    EXPECT_EQ(table.SelectedRows(), (std::vector<int>{3}));
    EXPECT_FALSE(table.SelectRow(9, true));
    tree.SetFocusedNode(tree.FirstVisibleNode());
    EXPECT_EQ(table.FocusedRow(), 0);
    EXPECT_TRUE(table.ClearSelection());
    EXPECT_EQ(tree.SelectedCount(), 0u);

    // A node's check box is the check of its cell in the main column (now the table's
    // second), only with check support; a box held down reads as the state it shows.
    PRamulNode device = tree.FirstVisibleNode();
    device->CheckType = TCheckType::ctCheckBox;
    device->CheckState = TCheckState::csCheckedPressed;
    EXPECT_EQ(table.CellCheck(0, 1), widgets::TDrawnCheck::None);
    auto misc = tree.TreeOptions().MiscOptions();
    misc.Include(TRTMiscOption::toCheckSupport);
    tree.TreeOptions().SetMiscOptions(misc);
    EXPECT_EQ(table.CellCheck(0, 1), widgets::TDrawnCheck::Checked);
    EXPECT_EQ(table.CellCheck(0, 0), widgets::TDrawnCheck::None);
    EXPECT_EQ(table.CellCheck(1, 1), widgets::TDrawnCheck::None) << "a port without a box";
    device->CheckType = TCheckType::ctTriStateCheckBox;
    device->CheckState = TCheckState::csMixedNormal;
    EXPECT_EQ(table.CellCheck(0, 1), widgets::TDrawnCheck::Mixed);
    device->CheckState = TCheckState::csUncheckedPressed;
    EXPECT_EQ(table.CellCheck(0, 1), widgets::TDrawnCheck::Unchecked);
}

// Paging goes by the rows the window shows: Page Down moves the focus by as many 18-px rows
// as the host's client area holds (the tree's own tests hold 100 px to 5 rows).
TEST(DrawnTreeHost, PageDownMovesByTheRowsTheWindowShows) {
    QUENVAIL_REQUIRE_GTK();
    widgets::TForm form;
    TDrawnTreeHost host;
    TRamulStringTree tree(host);
    host.Attach(&tree);
    tree.SetDefaultNodeHeight(18);
    tree.SetRootNodeCount(500);
    form.SetSize(200, 300);
    host.Control().Control().SetExpand(true);
    form.Client().Insert(host.Control().Control());
    form.Show();
    ASSERT_TRUE(widgets::testing::RunUntil([&] { return host.ClientSize().Height > 100; }));
    tree.SetFocusedNode(tree.FirstVisibleNode());
    tree.KeyDownAt(widgets::keys::VK_NEXT, {});
    ASSERT_NE(tree.FocusedNode(), nullptr);
    EXPECT_EQ(tree.FocusedNode()->Index, static_cast<uint32_t>(host.ClientSize().Height / 18));
    EXPECT_TRUE(host.Control().ScrollBarShown(widgets::TDrawnBar::Vertical)) << "500 rows do not fit";
    EXPECT_EQ(-tree.OffsetY(), host.Control().ScrollBarPosition(widgets::TDrawnBar::Vertical)) << "the bar follows";
}

// The devices' tree shown in a window of its own with the keyboard focus, as a user meets it.
struct TShownTree {
    widgets::TForm form;
    TDrawnTreeHost host;
    TRamulStringTree tree{host};
    explicit TShownTree(const std::function<void(TRamulStringTree&)>& adjust = nullptr) {
        host.Attach(&tree);
        FillDevices(tree);
        if (adjust) adjust(tree);
        form.SetSize(400, 200);
        host.Control().Control().SetExpand(true);
        form.Client().Insert(host.Control().Control());
        form.Show();
        EXPECT_TRUE(widgets::testing::RunUntil([&] { return host.ClientSize().Height > 100; }));
        host.Control().SetFocus();
    }
    // The control's part that has the focus and takes the keys.
    GtkWidget* Focused() {
        return gtk_window_get_focus(GTK_WINDOW(gtk_widget_get_toplevel(host.Control().Control().Widget())));
    }
};

// On the shown tree the main keyboard's + - * / are the keypad's keys: they expand and
// collapse the focused device and its subtree; with Ctrl, + (unshifted, as some layouts type
// it) fits the columns to their texts, - restores their widths and Shift+Ctrl++ expands all.
TEST(DrawnTreeHost, TheMainKeyboardsOperatorKeysActAsTheKeypads) {
    QUENVAIL_REQUIRE_GTK();
    TShownTree shown;
    TRamulStringTree& tree = shown.tree;
    GtkWidget* widget = shown.Focused();
    ASSERT_NE(widget, nullptr);
    const PRamulNode device = tree.FirstNode();
    tree.SetFocusedNode(device);
    using widgets::testing::SendKeyToWidget;
    SendKeyToWidget(widget, GDK_KEY_plus, GDK_SHIFT_MASK);
    EXPECT_TRUE(tree.Expanded(device));
    SendKeyToWidget(widget, GDK_KEY_minus);
    EXPECT_FALSE(tree.Expanded(device));
    SendKeyToWidget(widget, GDK_KEY_asterisk, GDK_SHIFT_MASK);
    EXPECT_TRUE(tree.Expanded(device));
    SendKeyToWidget(widget, GDK_KEY_slash);
    EXPECT_FALSE(tree.Expanded(device));

    TRamulTreeColumn& detail = tree.Header().Columns()[1];
    const int32_t width = detail.Width();
    SendKeyToWidget(widget, GDK_KEY_plus, GDK_CONTROL_MASK);
    EXPECT_NE(detail.Width(), width) << "fitted to its texts";
    SendKeyToWidget(widget, GDK_KEY_minus, GDK_CONTROL_MASK);
    EXPECT_EQ(detail.Width(), width);
    SendKeyToWidget(widget, GDK_KEY_plus, GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK));
    EXPECT_TRUE(tree.Expanded(device));
    EXPECT_TRUE(tree.Expanded(device->NextSibling));
    EXPECT_EQ(detail.Width(), width);
}

// A pointer event on one widget as the toolkit delivers it there: a press, a release (button
// 1) or a motion at (x, y) in the widget's window.
void SendPointer(GtkWidget* widget, GdkEventType type, int x, int y) {
    GdkEvent* event = gdk_event_new(type);
    GdkWindow* window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));  // the event frees it
    const char* signal = "motion-notify-event";
    if (type == GDK_MOTION_NOTIFY) {
        event->motion.window = window;
        event->motion.x = x;
        event->motion.y = y;
        event->motion.state = GDK_BUTTON1_MASK;
    } else {
        event->button.window = window;
        event->button.button = 1;
        event->button.x = x;
        event->button.y = y;
        event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
        signal = type == GDK_BUTTON_PRESS ? "button-press-event" : "button-release-event";
    }
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gboolean handled = FALSE;
    g_signal_emit_by_name(widget, signal, event, &handled);
    gdk_event_free(event);
}

// Escape on the shown tree during a header drag: a dragged column edge no longer moves with
// the mouse, and a column dragged by its heading is let go before the release.
TEST(DrawnTreeHost, EscapeCallsOffAHeaderDrag) {
    QUENVAIL_REQUIRE_GTK();
    TShownTree shown([](TRamulStringTree& tree) {
        tree.Header().SetOptions(tree.Header().Options() | TRTHeaderOption::hoVisible);
        tree.Header().Columns()[0].SetWidth(100);
        tree.Header().Columns()[1].SetWidth(100);
    });
    TRamulStringTree& tree = shown.tree;
    TRamulTreeColumns& columns = tree.Header().Columns();
    GtkWidget* widget = shown.Focused();
    ASSERT_NE(widget, nullptr);
    const int y = tree.Header().Height() / 2;

    SendPointer(widget, GDK_BUTTON_PRESS, 101, y);
    SendPointer(widget, GDK_MOTION_NOTIFY, 130, y);
    SendPointer(widget, GDK_MOTION_NOTIFY, 130, y);
    ASSERT_EQ(columns[0].Width(), 130);
    EXPECT_TRUE(widgets::testing::SendKeyToWidget(widget, GDK_KEY_Escape));
    SendPointer(widget, GDK_MOTION_NOTIFY, 180, y);
    SendPointer(widget, GDK_BUTTON_RELEASE, 180, y);
    EXPECT_EQ(columns[0].Width(), 130);

    SendPointer(widget, GDK_BUTTON_PRESS, 50, y);
    SendPointer(widget, GDK_MOTION_NOTIFY, 200, y);
    SendPointer(widget, GDK_MOTION_NOTIFY, 210, y);
    ASSERT_TRUE(tree.Header().States().Contains(TRTHeaderState::DragActive));
    EXPECT_TRUE(widgets::testing::SendKeyToWidget(widget, GDK_KEY_Escape));
    EXPECT_TRUE(tree.Header().States().Empty()) << "the drag is over before the release";
    SendPointer(widget, GDK_BUTTON_RELEASE, 210, y);
    EXPECT_EQ(columns.PositionTable(), (std::vector<TColumnIndex>{0, 1}));
}

// ---- Real input: the X server's events, made by xdotool on the private desktop ----------

using widgets::testing::Xdo;

// A point of the widget's window on the screen, as xdotool words it.
std::vector<std::string> OnScreen(GtkWidget* widget, int x, int y) {
    gint left = 0, top = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &left, &top);
    return {std::to_string(left + x), std::to_string(top + y)};
}

void MoveTo(GtkWidget* widget, int x, int y, std::vector<std::string> then = {}) {
    std::vector<std::string> args = {"mousemove"};
    for (const std::string& word : OnScreen(widget, x, y)) args.push_back(word);
    args.insert(args.end(), then.begin(), then.end());
    Xdo(args);
}

// A press the header takes, let go over a row of the shown tree: after a column edge's
// drag, or after Escape called off an edge's or a heading's drag, no row is clicked. A
// click on another row follows, so the release has surely arrived when that click has.
TEST(DrawnTreeHost, TheReleaseOfAHeaderDragOverARowClicksNoRow) {
    QUENVAIL_REQUIRE_GTK();
    struct Case {
        const char* name;
        int pressX;
        bool escape;
        TRTHeaderState during;
    };
    const Case cases[] = {
        {"a column edge's drag", 101, false, TRTHeaderState::WidthTracking},
        {"a column edge's drag called off", 101, true, TRTHeaderState::WidthTracking},
        {"a heading's drag called off", 50, true, TRTHeaderState::DragActive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TShownTree shown([](TRamulStringTree& tree) {
            tree.Header().SetOptions(tree.Header().Options() | TRTHeaderOption::hoVisible);
            tree.Header().Columns()[0].SetWidth(100);
            tree.Header().Columns()[1].SetWidth(100);
        });
        TRamulStringTree& tree = shown.tree;
        GtkWidget* widget = shown.Focused();
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widgets::testing::ActivateWindowOf(widget));
        std::vector<PRamulNode> clicked;
        tree.OnNodeClick = [&](TBaseRamulTree*, const THitInfo& hit) { clicked.push_back(hit.HitNode); };
        const int header = tree.Header().Height(), row = static_cast<int>(tree.DefaultNodeHeight());
        const int overFirst = header + row / 2, overThird = header + 2 * row + row / 2;
        const PRamulNode third = tree.FirstNode()->NextSibling->NextSibling;

        MoveTo(widget, c.pressX, header / 2, {"mousedown", "1"});
        MoveTo(widget, c.pressX + 100, overFirst);
        ASSERT_TRUE(widgets::testing::RunUntil([&] { return tree.Header().States().Contains(c.during); }));
        if (c.escape) {
            Xdo({"key", "Escape"});
            ASSERT_TRUE(widgets::testing::RunUntil([&] { return tree.Header().States().Empty(); }));
        }
        MoveTo(widget, 60, overFirst, {"mouseup", "1"});
        MoveTo(widget, 60, overThird, {"click", "1"});
        ASSERT_TRUE(widgets::testing::RunUntil([&] { return !clicked.empty() && clicked.back() == third; }));
        EXPECT_EQ(clicked, std::vector<PRamulNode>{third}) << "the release over the first row clicked it";
        EXPECT_EQ(tree.FocusedNode(), third);
    }
}

// Tab and Shift+Tab from the buttons around the list move the keyboard focus into it: the
// list then has a focused row, the first, and the context-menu key opens that row's menu.
TEST(DrawnTreeHost, TabbingIntoTheListFocusesARowForTheMenuKey) {
    QUENVAIL_REQUIRE_GTK();
    struct Case {
        const char* name;
        bool fromAfter;
        const char* key;
    };
    for (const Case& c : {Case{"Tab", false, "Tab"}, Case{"Shift+Tab", true, "shift+Tab"}}) {
        SCOPED_TRACE(c.name);
        widgets::TForm form;
        widgets::TButton& before = form.Client().Add<widgets::TButton>("Before");
        TDrawnTreeHost host;
        TRamulStringTree tree(host);
        host.Attach(&tree);
        FillDevices(tree);
        std::vector<PRamulNode> asked;
        tree.OnGetPopupMenu = [&](TBaseRamulTree*, PRamulNode node, TColumnIndex, const TTreePoint&, bool&,
                                  TPopupMenuHandle& menu) {
            asked.push_back(node);
            menu = static_cast<TPopupMenuHandle>(3);
        };
        int menus = 0;
        host.OnPopupMenu = [&](TPopupMenuHandle, TTreePoint) { ++menus; };
        form.SetSize(400, 260);
        host.Control().Control().SetExpand(true);
        form.Client().Insert(host.Control().Control());
        widgets::TButton& after = form.Client().Add<widgets::TButton>("After");
        form.Show();
        ASSERT_TRUE(widgets::testing::RunUntil([&] { return host.ClientSize().Height > 100; }));
        widgets::TButton& start = c.fromAfter ? after : before;
        ASSERT_TRUE(widgets::testing::ActivateWindowOf(start.Widget()));
        start.SetFocus();
        ASSERT_TRUE(widgets::testing::RunUntil([&] { return gtk_widget_has_focus(start.Widget()) != FALSE; }));

        Xdo({"key", c.key});
        EXPECT_TRUE(widgets::testing::RunUntil([&] { return tree.FocusedNode() != nullptr; }, std::chrono::seconds(5)))
            << "no focused row after the Tab";
        EXPECT_EQ(tree.FocusedNode(), tree.FirstNode());
        Xdo({"key", "Menu"});
        ASSERT_TRUE(widgets::testing::RunUntil([&] { return menus == 1; }));
        EXPECT_EQ(asked, std::vector<PRamulNode>{tree.FirstNode()});
    }
}

// Typed during an incremental search, + - * / are searched for as the characters they are,
// not taken as the keypad's expand and collapse keys: "a" then the character focuses the row
// that begins so, and no row opens or closes.
TEST(DrawnTreeHost, OperatorCharactersTypedDuringASearchAreSearchedFor) {
    QUENVAIL_REQUIRE_GTK();
    static const char* const kNames[] = {"x", "a", "a+", "a-", "a*", "a/"};
    TShownTree shown([](TRamulStringTree& tree) {
        tree.OnGetText = [](TBaseRamulTree* sender, PRamulNode node, TColumnIndex, TRSTTextType, std::string& text) {
            text = node->Parent == sender->RootNode() ? kNames[node->Index] : "port";
        };
        tree.SetRootNodeCount(6);
        tree.SetIncrementalSearchTimeout(10000);  // no pause ends a search between two keys
    });
    TRamulStringTree& tree = shown.tree;
    GtkWidget* widget = shown.Focused();
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widgets::testing::ActivateWindowOf(widget));
    const auto rowNamed = [&](const std::string& name) {
        for (PRamulNode node = tree.FirstNode(); node; node = node->NextSibling)
            if (name == kNames[node->Index]) return node;
        return PRamulNode{};
    };
    struct Case {
        const char* key;
        const char* row;
    };
    for (const Case& c : {Case{"plus", "a+"}, Case{"minus", "a-"}, Case{"asterisk", "a*"}, Case{"slash", "a/"},
                          Case{"KP_Add", "a+"}, Case{"KP_Divide", "a/"}}) {
        SCOPED_TRACE(c.key);
        tree.SetIncrementalSearch(TRTIncrementalSearch::isNone);  // ends the last search
        tree.SetIncrementalSearch(TRTIncrementalSearch::isAll);
        tree.SetFocusedNode(rowNamed("x"));
        Xdo({"key", "--delay", "30", "a", c.key});
        EXPECT_TRUE(
            widgets::testing::RunUntil([&] { return tree.FocusedNode() == rowNamed(c.row); }, std::chrono::seconds(5)))
            << "focused: " << (tree.FocusedNode() ? kNames[tree.FocusedNode()->Index] : "none");
        for (PRamulNode node = tree.FirstNode(); node; node = node->NextSibling)
            EXPECT_FALSE(tree.Expanded(node)) << kNames[node->Index];
    }
}

}  // namespace
}  // namespace quenvail::tree
