// The drawn control: key values as engine key codes, keys handled or passed back to GTK,
// the accessible name and the cursor, colours inherited through containers and forms with their
// change notices, and the repaint on a palette switch.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/Widgets.DrawnControl.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"

namespace quenvail::widgets {
namespace {

using testing::RunUntil;
using testing::SendKeyToWidget;

// Drives drawn controls from the GTK side with key events, scroll bar signals and ATK calls, and
// compares what reaches the owner's callbacks with what was sent. TEvents is the recording owner:
// it stores what the callbacks receive and answers key calls as the test tells it to.
// TShownControl puts a control with such a recorder on a shown form, and TTable is a small table
// in memory that the accessible object reads. Recordings pile up during a test, so a test either
// clears them before the next input or compares running totals. Tests that send keys call Focus()
// first, which waits for the control's size.
class TEvents : public TDrawnControlEvents {
public:
    std::vector<uint16_t> keys;
    std::vector<TShiftState> shifts;
    std::string typed;
    int colourNotices = 0;
    int paints = 0;
    // The answer given by both KeyDown and KeyUp. The key is recorded before the answer, so a
    // refused key still shows up in the lists.
    bool handleKeys = true;

    void Paint(const TDrawnPaint&) override { ++paints; }
    bool KeyDown(uint16_t key, TShiftState shift) override {
        keys.push_back(key);
        shifts.push_back(shift);
        return handleKeys;
    }
    // Appends, so typed holds the UTF-8 bytes of all characters since the start of the test.
    void KeyPress(const std::string& utf8) override { typed += utf8; }
    void ParentColorChanged() override { ++colourNotices; }
    bool KeyUp(uint16_t key, TShiftState) override {
        released.push_back(key);
        return handleKeys;
    }
    // Records the request and moves nothing, so a bar that changes its position afterwards was
    // moved by something other than the owner.
    void ScrollBarRequest(TDrawnBar bar, TDrawnScroll scroll, int position) override {
        requests.push_back({bar, scroll, position});
    }
    struct Request {
        TDrawnBar bar;
        TDrawnScroll scroll;
        int position;
    };
    std::vector<uint16_t> released;
    std::vector<Request> requests;
};

// A drawn control with recording events on a shown form.
struct TShownControl {
    // The order of these members matters: the control is built with a reference to events, so
    // events must exist before it. Destruction runs in reverse, the control first, then its
    // recorder, then the form.
    TForm form;
    TEvents events;
    TDrawnControl control;
    explicit TShownControl(TDrawnOptions options = {}) : control(events, options) {
        form.Client().Insert(control.Control());
        form.Show();
    }
    // Waits for the control's size, focuses it and answers its widget.
    GtkWidget* Focus() {
        // The width stays 0 until the running loop has given the widget its size. This is an
        // EXPECT because an ASSERT returns without a value, which a function returning a pointer
        // does not allow.
        EXPECT_TRUE(RunUntil([&] { return control.ClientWidth() > 0; }));
        control.SetFocus();
        return control.Control().Widget();
    }
};

// Calls only the conversion function, so it needs no form and no QUENVAIL_REQUIRE_GTK.
TEST(DrawnControl, KeyTable) {
    struct Case {
        uint32_t keyval;
        uint16_t code;
        // The expected value of the flag that the conversion writes. It is true only for
        // ISO_Left_Tab, the keyval GTK reports for Shift+Tab, which has to become a plain VK_TAB
        // with Shift.
        bool shift;
    };
    using namespace keys;
    // Letters give the code of their capital in either case, so both a and Z map to a capital. A
    // character without a code of its own, such as a comma or a Cyrillic letter, gives VK_PACKET.
    // A key that types nothing and has no entry, such as F13, gives 0.
    const std::vector<Case> cases = {
        {GDK_KEY_a, 'A', false},         {GDK_KEY_Z, 'Z', false},           {GDK_KEY_7, '7', false},
        {GDK_KEY_F1, VK_F1, false},      {GDK_KEY_F12, VK_F12, false},      {GDK_KEY_Tab, VK_TAB, false},
        {GDK_KEY_ISO_Left_Tab, VK_TAB, true}, {GDK_KEY_KP_Enter, VK_RETURN, false}, {GDK_KEY_Page_Down, VK_NEXT, false},
        {GDK_KEY_KP_Left, VK_LEFT, false}, {GDK_KEY_Delete, VK_DELETE, false}, {GDK_KEY_Menu, VK_APPS, false},
        {GDK_KEY_eacute, VK_PACKET, false}, {GDK_KEY_Cyrillic_ka, VK_PACKET, false},
        {GDK_KEY_Greek_SIGMA, VK_PACKET, false}, {GDK_KEY_comma, VK_PACKET, false},
        // The operator characters of the main keyboard are the keypad's keys.
        {GDK_KEY_plus, VK_ADD, false}, {GDK_KEY_minus, VK_SUBTRACT, false},
        {GDK_KEY_asterisk, VK_MULTIPLY, false}, {GDK_KEY_slash, VK_DIVIDE, false},
        {GDK_KEY_KP_Add, VK_ADD, false}, {GDK_KEY_KP_Subtract, VK_SUBTRACT, false},
        {GDK_KEY_KP_Multiply, VK_MULTIPLY, false}, {GDK_KEY_KP_Divide, VK_DIVIDE, false},
        {GDK_KEY_F13, 0, false},         {GDK_KEY_Shift_Lock, 0, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a conversion that leaves the flag alone
        // fails. For GDK_KEY_a it starts true and must come back false; for ISO_Left_Tab it starts
        // false and must come back true.
        bool shift = !c.shift;
        EXPECT_EQ(KeyCodeOfKeyval(c.keyval, shift), c.code) << c.keyval;
        EXPECT_EQ(shift, c.shift) << c.keyval;
    }
}

TEST(DrawnControl, KeysHandledOrPassedOnAndPaint) {
    QUENVAIL_REQUIRE_GTK();
    TShownControl shown;
    TEvents& events = shown.events;
    TDrawnControl& control = shown.control;
    GtkWidget* widget = shown.Focus();

    EXPECT_TRUE(SendKeyToWidget(widget, GDK_KEY_Left, GDK_CONTROL_MASK));
    events.handleKeys = false;
    // GTK's back-tab keyval arrives as VK_TAB with ssShift. KeyDown now answers false, and that
    // answer must come out as the result of the event.
    EXPECT_FALSE(SendKeyToWidget(widget, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK)) << "unhandled: back to GTK";
    // An ASSERT, because the checks below index the shifts that were recorded together with these
    // two keys.
    ASSERT_EQ(events.keys, (std::vector<uint16_t>{keys::VK_LEFT, keys::VK_TAB}));
    EXPECT_EQ(events.shifts[0], ssCtrl);
    EXPECT_EQ(events.shifts[1], ssShift);
    // Painting happens from the main loop, not inside Show, so the count has to be polled.
    EXPECT_TRUE(RunUntil([&] { return events.paints > 0; })) << "the shown control paints";

    // The accessible object carries what the owner sets; the cursor shows over the window.
    control.SetAccessibleName("device list");
    control.SetAccessibleDescription("devices seen in the last scan");
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    EXPECT_STREQ(atk_object_get_name(accessible), "device list");
    EXPECT_STREQ(atk_object_get_description(accessible), "devices seen in the last scan");
    control.SetCursor(TCursor::crHandPoint);
    // Compares pointers: GetCursor has to answer the same cursor object for the same value each
    // time.
    EXPECT_EQ(gdk_window_get_cursor(gtk_widget_get_window(widget)), GetCursor(TCursor::crHandPoint));
    EXPECT_EQ(control.Cursor(), TCursor::crHandPoint);
}

TEST(DrawnControl, ColoursInheritThroughContainersAndForms) {
    QUENVAIL_REQUIRE_GTK();
    TForm form;
    TPanel& outer = form.Client().Add<TPanel>();
    TPanel& inner = outer.Add<TPanel>();
    // The tree is form, outer, inner, then a and b side by side. Only a follows its parents; b has
    // a colour of its own. The recorders are declared before the controls that refer to them.
    TEvents following, own;
    TDrawnControl a(following), b(own);
    b.SetColor(RGBToColor(255, 0, 0));
    inner.Insert(a.Control());
    inner.Insert(b.Control());
    // No container on the way up has a colour yet, so the search ends at clDefault.
    EXPECT_EQ(a.InheritedColor(), clDefault);
    form.SetColor(clBtnFace);
    EXPECT_EQ(a.InheritedColor(), clBtnFace);
    // The total of 1 also shows that inserting the control into the panel gave no notice.
    EXPECT_EQ(following.colourNotices, 1);
    outer.SetColor(clWhite);
    // The nearest container with a colour wins: white on the outer panel hides the form's
    // clBtnFace.
    EXPECT_EQ(a.InheritedColor(), clWhite);
    EXPECT_EQ(following.colourNotices, 2);
    inner.SetColor(clBlack);
    EXPECT_EQ(following.colourNotices, 3);
    outer.SetColor(clWindow);
    EXPECT_EQ(following.colourNotices, 3) << "the inner panel's own colour stops the notice";
    EXPECT_EQ(own.colourNotices, 0);

    SetDarkPalette(true);
    SetDarkPalette(false);
    // The two switches add one notice each, 3 + 2 = 5, although the inherited colour is still the
    // inner panel's clBlack. A notice therefore also means that the same colour value may now have
    // to be drawn differently.
    EXPECT_EQ(following.colourNotices, 5);
    EXPECT_EQ(own.colourNotices, 0);
}

}  // namespace
}  // namespace quenvail::widgets

namespace quenvail::widgets {
namespace {

// The user's move of a bar arrives as a request and leaves the bar where the owner put it;
// what the owner sets is clamped and never comes back as a request.
TEST(DrawnControl, ScrollBarsRequestAndKeepTheOwnersPosition) {
    QUENVAIL_REQUIRE_GTK();
    TShownControl shown(TDrawnOptions{true});
    TEvents& events = shown.events;
    TDrawnControl& control = shown.control;
    // With this option the control's widget is a grid, and the vertical bar sits in column 1, row
    // 0. The pointer is borrowed from the grid and is not released here.
    GtkWidget* vertical = gtk_grid_get_child_at(GTK_GRID(control.Control().Widget()), 1, 0);
    ASSERT_TRUE(GTK_IS_SCROLLBAR(vertical));
    EXPECT_FALSE(control.ScrollBarShown(TDrawnBar::Vertical)) << "hidden until shown, also under show-all";

    // Range 0 to 1000, page 100, wanted position 950. The last position that still shows a full
    // page is 1000 - 100 = 900, so 950 becomes 900.
    control.SetScrollBar(TDrawnBar::Vertical, {0, 1000, 100, 950, false});
    control.ShowScrollBar(TDrawnBar::Vertical, true);
    EXPECT_EQ(control.ScrollBarPosition(TDrawnBar::Vertical), 900) << "kept within Min .. Max - Page";
    // Neither setting the position, even a clamped one, nor showing the bar may echo back as a
    // request; otherwise an owner that answers requests by setting the bar would be called again
    // by its own change.
    EXPECT_TRUE(events.requests.empty());
    EXPECT_GT(control.ScrollBarThickness(TDrawnBar::Vertical), 0);

    // The value is what GTK proposes, the position what the owner must be told: a whole number
    // within 0 to 900. So 420.4 arrives as 420, while 5000 and 901 both arrive as 900.
    const struct {
        GtkScrollType type;
        double value;
        TDrawnScroll scroll;
        int position;
    } cases[] = {
        {GTK_SCROLL_JUMP, 420.4, TDrawnScroll::Track, 420},
        {GTK_SCROLL_JUMP, 5000, TDrawnScroll::Track, 900},
        {GTK_SCROLL_STEP_DOWN, 901, TDrawnScroll::LineForward, 900},
        {GTK_SCROLL_PAGE_UP, 800, TDrawnScroll::PageBack, 800},
        {GTK_SCROLL_START, 0, TDrawnScroll::Start, 0},
    };
    for (const auto& c : cases) {
        // Cleared on each pass, so entry 0 below belongs to this case.
        events.requests.clear();
        gboolean handled = FALSE;
        // GtkRange emits change-value when the user moves the bar. A handler that returns TRUE
        // stops GTK's default handler, which would otherwise move the bar itself.
        g_signal_emit_by_name(vertical, "change-value", c.type, c.value, &handled);
        EXPECT_TRUE(handled);
        ASSERT_EQ(events.requests.size(), 1u) << c.type;
        EXPECT_EQ(events.requests[0].bar, TDrawnBar::Vertical);
        EXPECT_EQ(events.requests[0].scroll, c.scroll) << c.type;
        EXPECT_EQ(events.requests[0].position, c.position) << c.type;
        EXPECT_EQ(control.ScrollBarPosition(TDrawnBar::Vertical), 900) << "the owner moves the bar, not GTK";
    }

    // Nothing to scroll: the bar stays, insensitive, when the owner asks for that.
    control.SetScrollBar(TDrawnBar::Vertical, {0, 50, 100, 0, true});
    // A range of 50 fits into a page of 100, which leaves no position to move to.
    EXPECT_FALSE(gtk_widget_get_sensitive(vertical));
    control.SetScrollBar(TDrawnBar::Vertical, {0, 500, 100, 0, true});
    // With a range of 500 and the same page there is something to scroll again, so the insensitive
    // state must not stick.
    EXPECT_TRUE(gtk_widget_get_sensitive(vertical));

    // Screen points: there and back (polled: the window manager may still be placing the
    // window between the two calls).
    ASSERT_TRUE(RunUntil([&] { return control.ClientWidth() > 1; }));
    EXPECT_TRUE(RunUntil([&] {
        int x = 10, y = 20;
        control.ClientToScreen(x, y);
        control.ScreenToClient(x, y);
        return x == 10 && y == 20;
    }));
    EXPECT_GT(control.DragThreshold(), 0);
    control.SetCapture(true);
    EXPECT_TRUE(control.Captured());
    control.SetCapture(false);
    EXPECT_FALSE(control.Captured());
}

// A table of rows x 2 columns, row r's cells "r.0" and "r.1", with a selection and a focus.
class TTable : public TDrawnTableSource {
public:
    // The tests change these fields directly, without the control knowing. AnnounceTableChange is
    // the separate step that tells it.
    int rows = 4;
    std::vector<int> selected;
    int focused = -1;
    int RowCount() override { return rows; }
    int ColumnCount() override { return 2; }
    std::string HeaderText(int column) override { return column == 0 ? "Name" : "Address"; }
    // Makes text for any indexes and checks no bounds. With rows set to 1 it would still answer
    // "3.1", so the "(none)" results in the test come from the accessible object comparing with
    // RowCount and ColumnCount.
    std::string CellText(int row, int column) override { return std::to_string(row) + "." + std::to_string(column); }
    bool RowSelected(int row) override { return std::find(selected.begin(), selected.end(), row) != selected.end(); }
    std::vector<int> SelectedRows() override { return selected; }
    int FocusedRow() override { return focused; }
    int FirstShownRow() override { return 0; }
    // Cells are 50 wide and 18 high, starting 20 from the top: row 2, column 1 is at 50, 56.
    TDrawnBox CellBox(int row, int column) override { return {column * 50, 20 + row * 18, 50, 18}; }
    // The first column's cells have check boxes: row 1 checked, row 2 mixed.
    TDrawnCheck CellCheck(int row, int column) override {
        if (column != 0) return TDrawnCheck::None;
        return row == 1 ? TDrawnCheck::Checked : row == 2 ? TDrawnCheck::Mixed : TDrawnCheck::Unchecked;
    }
    // Selecting a row twice keeps one entry, and deselecting an unselected row changes nothing.
    // The list is sorted each time, so the n-th selected item is the n-th selected row from the
    // top.
    bool SelectRow(int row, bool select) override {
        if (select && !RowSelected(row)) selected.push_back(row);
        if (!select) selected.erase(std::remove(selected.begin(), selected.end(), row), selected.end());
        std::sort(selected.begin(), selected.end());
        return true;
    }
    bool ClearSelection() override {
        selected.clear();
        return true;
    }
};

// The accessible object reads the table source: rows, columns, headers, cells, selection
// both ways, the focused row as an attribute; without a source it is a drawing area.
TEST(DrawnControl, AccessibleTableReadsItsSource) {
    QUENVAIL_REQUIRE_GTK();
    TShownControl shown;
    TDrawnControl& control = shown.control;
    // One borrowed object serves the whole test: it has to change its role and its children in
    // place when a source is set or removed.
    AtkObject* accessible = gtk_widget_get_accessible(control.Control().Widget());
    EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_DRAWING_AREA);
    EXPECT_EQ(atk_object_get_n_accessible_children(accessible), 0);

    TTable source;
    control.SetTableSource(&source);
    ASSERT_TRUE(ATK_IS_TABLE(accessible));
    ASSERT_TRUE(ATK_IS_SELECTION(accessible));
    EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_TREE_TABLE);
    AtkTable* table = ATK_TABLE(accessible);
    EXPECT_EQ(atk_table_get_n_rows(table), 4);
    EXPECT_EQ(atk_table_get_n_columns(table), 2);
    // Four rows of two cells. The column headers are not counted as children.
    EXPECT_EQ(atk_object_get_n_accessible_children(accessible), 8);
    EXPECT_STREQ(atk_object_get_name(atk_table_get_column_header(table, 1)), "Address");
    EXPECT_EQ(atk_table_get_column_header(table, 2), nullptr);
    // atk_table_ref_at hands over a reference, so the name is copied into the string before the
    // cell is released. A null cell becomes "(none)".
    const auto cellText = [&](int row, int column) {
        AtkObject* cell = atk_table_ref_at(table, row, column);
        std::string text = cell ? atk_object_get_name(cell) : "(none)";
        if (cell) g_object_unref(cell);
        return text;
    };
    EXPECT_EQ(cellText(3, 1), "3.1");
    EXPECT_EQ(cellText(4, 0), "(none)");
    EXPECT_EQ(cellText(0, -1), "(none)");
    // Children are numbered row by row: 5 / 2 gives row 2 and 5 % 2 gives column 1, hence "2.1".
    // The reference is kept until after the selection below, to see the state of an existing cell
    // change.
    AtkObject* child = atk_object_ref_accessible_child(accessible, 5);
    EXPECT_STREQ(atk_object_get_name(child), "2.1");
    EXPECT_EQ(atk_object_get_index_in_parent(child), 5);

    // Selection both ways; a cell of a selected row says so.
    EXPECT_TRUE(atk_selection_add_selection(ATK_SELECTION(accessible), 2 * 2 + 1));
    // Child 5 is a cell of row 2, and selecting one cell selects its whole row in the source.
    EXPECT_EQ(source.selected, (std::vector<int>{2}));
    AtkStateSet* states = atk_object_ref_state_set(child);
    EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_SELECTED));
    g_object_unref(states);
    g_object_unref(child);
    // Set behind the control's back and not announced: the calls below must ask the source instead
    // of using a remembered selection.
    source.selected = {1, 3};
    gint* rows = nullptr;
    // An ASSERT, because rows[1] exists only if two rows came back. ATK allocates the array and
    // the caller frees it.
    ASSERT_EQ(atk_table_get_selected_rows(table, &rows), 2);
    EXPECT_EQ(rows[1], 3);
    g_free(rows);
    // Counts selected rows, not the four cells in them.
    EXPECT_EQ(atk_selection_get_selection_count(ATK_SELECTION(accessible)), 2);
    // The argument is a position within the selection, not a child index: position 0 of {1, 3} is
    // row 1, so row 3 remains.
    EXPECT_TRUE(atk_selection_remove_selection(ATK_SELECTION(accessible), 0));
    EXPECT_EQ(source.selected, (std::vector<int>{3}));
    EXPECT_TRUE(atk_selection_clear_selection(ATK_SELECTION(accessible)));
    EXPECT_TRUE(source.selected.empty());

    source.focused = 2;
    control.AnnounceTableChange(TDrawnTableChange::Focus);
    // The caller owns this list and its entries. The value is copied into focusedRow before the
    // list is freed.
    AtkAttributeSet* attributes = atk_object_get_attributes(accessible);
    std::string focusedRow;
    for (GSList* item = attributes; item; item = item->next) {
        const auto* attribute = static_cast<AtkAttribute*>(item->data);
        if (std::string(attribute->name) == "focused-row") focusedRow = attribute->value;
    }
    atk_attribute_set_free(attributes);
    EXPECT_EQ(focusedRow, "2");

    // A cell's check box is its checkable state; cells without one are not checkable.
    const auto cellStates = [&](int row, int column) {
        // There is no null check as in cellText, so this is for cells that exist.
        AtkObject* cell = atk_table_ref_at(table, row, column);
        AtkStateSet* set = atk_object_ref_state_set(cell);
        std::string text;
        // The names are joined in this fixed order, which makes the whole string comparable. Only
        // the first pair is spelled out, since it gives the list its element type.
        for (const auto& [state, name] : {std::pair{ATK_STATE_CHECKABLE, "checkable"}, {ATK_STATE_CHECKED, "checked"},
                                          {ATK_STATE_INDETERMINATE, "mixed"}})
            if (atk_state_set_contains_state(set, state)) text += std::string(text.empty() ? "" : " ") + name;
        g_object_unref(set);
        g_object_unref(cell);
        return text;
    };
    EXPECT_EQ(cellStates(0, 0), "checkable");
    EXPECT_EQ(cellStates(1, 0), "checkable checked");
    // A mixed cell is checkable and indeterminate but does not count as checked.
    EXPECT_EQ(cellStates(2, 0), "checkable mixed");
    EXPECT_EQ(cellStates(1, 1), "");

    // Fewer rows: cells beyond them are gone.
    source.rows = 1;
    control.AnnounceTableChange(TDrawnTableChange::Rows);
    EXPECT_EQ(atk_table_get_n_rows(table), 1);
    EXPECT_EQ(cellText(3, 1), "(none)");
    // The source is declared after the control and is destroyed before it, so it is detached here
    // while both still exist.
    control.SetTableSource(nullptr);
    EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_DRAWING_AREA);
}

// The main keyboard's "+ - * /" reach the owner as the keypad's keys, with Ctrl and without
// it, Ctrl kept in the shift state; what the key types is read with Ctrl released.
TEST(DrawnControl, OperatorCharactersComeAsTheKeypadKeysWithOrWithoutCtrl) {
    QUENVAIL_REQUIRE_GTK();
    TShownControl shown;
    TEvents& events = shown.events;
    GtkWidget* widget = shown.Focus();
    using namespace keys;
    struct Case {
        guint keyval;
        GdkModifierType state;
        uint16_t code;
        TShiftState shift;
    };
    // The expected shift state mirrors the modifiers sent: Shift needed to type a plus stays
    // visible as ssShift, and Ctrl adds ssCtrl without changing the key code.
    const Case cases[] = {
        {GDK_KEY_plus, GDK_SHIFT_MASK, VK_ADD, ssShift},
        {GDK_KEY_plus, GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK), VK_ADD, ssShift | ssCtrl},
        {GDK_KEY_minus, GdkModifierType(0), VK_SUBTRACT, 0},
        {GDK_KEY_minus, GDK_CONTROL_MASK, VK_SUBTRACT, ssCtrl},
        {GDK_KEY_asterisk, GDK_CONTROL_MASK, VK_MULTIPLY, ssCtrl},
        {GDK_KEY_slash, GdkModifierType(0), VK_DIVIDE, 0},
        {GDK_KEY_slash, GDK_CONTROL_MASK, VK_DIVIDE, ssCtrl},
    };
    for (const Case& c : cases) {
        events.keys.clear();
        events.shifts.clear();
        EXPECT_TRUE(SendKeyToWidget(widget, c.keyval, c.state));
        // Exactly one KeyDown per press; a second one for the character would make the owner act
        // twice.
        ASSERT_EQ(events.keys.size(), 1u) << c.keyval;
        EXPECT_EQ(events.keys[0], c.code) << c.keyval;
        EXPECT_EQ(events.shifts[0], c.shift) << c.keyval;
    }

    // A key whose Ctrl level types nothing of its own: the character it types without Ctrl
    // decides.
    GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(widget));
    GdkKeymapKey* entries = nullptr;
    gint count = 0;
    if (!gdk_keymap_get_entries_for_keyval(keymap, GDK_KEY_minus, &entries, &count) || count == 0)
        GTEST_SKIP() << "the keymap has no minus key";
    // Copied out because the array is freed on the next line. The first entry is enough, as any
    // key that types minus will do.
    const GdkKeymapKey minus = entries[0];
    g_free(entries);
    // Level 0 is what a key types without Shift or another level modifier. The event below carries
    // only Ctrl, so a minus on a higher level would not be found once Ctrl is left out.
    if (minus.level != 0) GTEST_SKIP() << "minus needs a modifier on this keymap";
    GdkEvent* press = gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free drops a reference to the window, so the event needs one of its own; without
    // it the widget's window would lose a reference it still needs.
    press->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    // A new event has no device; it gets the seat's keyboard, as a real key press would have.
    gdk_event_set_device(press, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    // The keyval says nothing about the key, so the control has to look it up from the hardware
    // keycode and group. Without Ctrl that lookup gives minus, and minus gives VK_SUBTRACT.
    press->key.keyval = GDK_KEY_VoidSymbol;
    press->key.state = GDK_CONTROL_MASK;
    press->key.hardware_keycode = static_cast<guint16>(minus.keycode);
    press->key.group = static_cast<guint8>(minus.group);
    events.keys.clear();
    gboolean handled = FALSE;
    // Emitted straight on the widget, so the window's own key handling is not involved and the
    // result is the control's answer.
    g_signal_emit_by_name(widget, "key-press-event", press, &handled);
    gdk_event_free(press);
    EXPECT_TRUE(handled);
    EXPECT_EQ(events.keys, (std::vector<uint16_t>{VK_SUBTRACT}));
}

// A released key comes as KeyUp, a key that types a character as its key first.
TEST(DrawnControl, KeyUpAndCharacterKeysReachTheOwner) {
    QUENVAIL_REQUIRE_GTK();
    TShownControl shown;
    TEvents& events = shown.events;
    GtkWidget* widget = shown.Focus();
    // The release is built by hand and sent without a press before it, so KeyUp may not depend on
    // an earlier KeyDown.
    GdkEvent* release = gdk_event_new(GDK_KEY_RELEASE);
    release->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    gdk_event_set_device(release, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    release->key.keyval = GDK_KEY_space;
    gboolean handled = FALSE;
    g_signal_emit_by_name(widget, "key-release-event", release, &handled);
    gdk_event_free(release);
    // handleKeys is still true, so the owner's answer to KeyUp must come back as the signal's
    // result.
    EXPECT_TRUE(handled);
    EXPECT_EQ(events.released, (std::vector<uint16_t>{keys::VK_SPACE}));

    EXPECT_TRUE(SendKeyToWidget(widget, GDK_KEY_Cyrillic_ka));
    ASSERT_FALSE(events.keys.empty());
    // The letter has no key code of its own, so KeyDown receives VK_PACKET and the letter itself
    // comes through KeyPress.
    EXPECT_EQ(events.keys.back(), keys::VK_PACKET);
    // These two bytes are the UTF-8 form of the letter, U+043A.
    EXPECT_EQ(events.typed, "\xD0\xBA") << "the input method's character follows its key";
}

}  // namespace
}  // namespace quenvail::widgets
