// The drawn control: key values as engine key codes, keys handled or passed back to GTK,
// the accessible name and the cursor, colours inherited through containers and forms with their
// change notices, and the repaint on a palette switch.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/Widgets.DrawnControl.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"

namespace quenvail::widgets {
namespace {

using testing::RunUntil;
using testing::SendKeyToWidget;

class TEvents : public TDrawnControlEvents {
public:
    std::vector<uint16_t> keys;
    std::vector<TShiftState> shifts;
    std::string typed;
    int colourNotices = 0;
    int paints = 0;
    bool handleKeys = true;

    void Paint(const TDrawnPaint&) override { ++paints; }
    bool KeyDown(uint16_t key, TShiftState shift) override {
        keys.push_back(key);
        shifts.push_back(shift);
        return handleKeys;
    }
    void KeyPress(const std::string& utf8) override { typed += utf8; }
    void ParentColorChanged() override { ++colourNotices; }
    bool KeyUp(uint16_t key, TShiftState) override {
        released.push_back(key);
        return handleKeys;
    }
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

TEST(DrawnControl, KeyTable) {
    struct Case {
        uint32_t keyval;
        uint16_t code;
        bool shift;
    };
    using namespace keys;
    const std::vector<Case> cases = {
        {GDK_KEY_a, 'A', false},         {GDK_KEY_Z, 'Z', false},           {GDK_KEY_7, '7', false},
        {GDK_KEY_F1, VK_F1, false},      {GDK_KEY_F12, VK_F12, false},      {GDK_KEY_Tab, VK_TAB, false},
        {GDK_KEY_ISO_Left_Tab, VK_TAB, true}, {GDK_KEY_KP_Enter, VK_RETURN, false}, {GDK_KEY_Page_Down, VK_NEXT, false},
        {GDK_KEY_KP_Left, VK_LEFT, false}, {GDK_KEY_Delete, VK_DELETE, false}, {GDK_KEY_Menu, VK_APPS, false},
        {GDK_KEY_eacute, VK_PACKET, false}, {GDK_KEY_Cyrillic_ka, VK_PACKET, false},
        {GDK_KEY_Greek_SIGMA, VK_PACKET, false}, {GDK_KEY_minus, VK_PACKET, false},
        {GDK_KEY_KP_Add, VK_ADD, false}, {GDK_KEY_KP_Subtract, VK_SUBTRACT, false},
        {GDK_KEY_KP_Multiply, VK_MULTIPLY, false}, {GDK_KEY_KP_Divide, VK_DIVIDE, false},
        {GDK_KEY_F13, 0, false},         {GDK_KEY_Shift_Lock, 0, false},
    };
    for (const Case& c : cases) {
        bool shift = !c.shift;
        EXPECT_EQ(KeyCodeOfKeyval(c.keyval, shift), c.code) << c.keyval;
        EXPECT_EQ(shift, c.shift) << c.keyval;
    }
}

TEST(DrawnControl, KeysHandledOrPassedOnAndPaint) {
    QUENVAIL_REQUIRE_GTK();
    TForm form;
    TEvents events;
    TDrawnControl control(events);
    form.Client().Insert(control.Control());
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return control.ClientWidth() > 0; }));
    control.SetFocus();
    GtkWidget* widget = control.Control().Widget();

    EXPECT_TRUE(SendKeyToWidget(widget, GDK_KEY_Left, GDK_CONTROL_MASK));
    events.handleKeys = false;
    EXPECT_FALSE(SendKeyToWidget(widget, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK)) << "unhandled: back to GTK";
    ASSERT_EQ(events.keys, (std::vector<uint16_t>{keys::VK_LEFT, keys::VK_TAB}));
    EXPECT_EQ(events.shifts[0], ssCtrl);
    EXPECT_EQ(events.shifts[1], ssShift);
    EXPECT_TRUE(RunUntil([&] { return events.paints > 0; })) << "the shown control paints";

    // The accessible object carries what the owner sets; the cursor shows over the window.
    control.SetAccessibleName("device list");
    control.SetAccessibleDescription("devices seen in the last scan");
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    EXPECT_STREQ(atk_object_get_name(accessible), "device list");
    EXPECT_STREQ(atk_object_get_description(accessible), "devices seen in the last scan");
    control.SetCursor(TCursor::crHandPoint);
    EXPECT_EQ(gdk_window_get_cursor(gtk_widget_get_window(widget)), GetCursor(TCursor::crHandPoint));
    EXPECT_EQ(control.Cursor(), TCursor::crHandPoint);
}

TEST(DrawnControl, ColoursInheritThroughContainersAndForms) {
    QUENVAIL_REQUIRE_GTK();
    TForm form;
    TPanel& outer = form.Client().Add<TPanel>();
    TPanel& inner = outer.Add<TPanel>();
    TEvents following, own;
    TDrawnControl a(following), b(own);
    b.SetColor(RGBToColor(255, 0, 0));
    inner.Insert(a.Control());
    inner.Insert(b.Control());
    EXPECT_EQ(a.InheritedColor(), clDefault);
    form.SetColor(clBtnFace);
    EXPECT_EQ(a.InheritedColor(), clBtnFace);
    EXPECT_EQ(following.colourNotices, 1);
    outer.SetColor(clWhite);
    EXPECT_EQ(a.InheritedColor(), clWhite);
    EXPECT_EQ(following.colourNotices, 2);
    inner.SetColor(clBlack);
    EXPECT_EQ(following.colourNotices, 3);
    outer.SetColor(clWindow);
    EXPECT_EQ(following.colourNotices, 3) << "the inner panel's own colour stops the notice";
    EXPECT_EQ(own.colourNotices, 0);

    SetDarkPalette(true);
    SetDarkPalette(false);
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
    TForm form;
    TEvents events;
    TDrawnControl control(events, TDrawnOptions{true});
    form.Client().Insert(control.Control());
    form.Show();
    GtkWidget* vertical = gtk_grid_get_child_at(GTK_GRID(control.Control().Widget()), 1, 0);
    ASSERT_TRUE(GTK_IS_SCROLLBAR(vertical));
    EXPECT_FALSE(control.ScrollBarShown(TDrawnBar::Vertical)) << "hidden until shown, also under show-all";

    control.SetScrollBar(TDrawnBar::Vertical, {0, 1000, 100, 950, false});
    control.ShowScrollBar(TDrawnBar::Vertical, true);
    EXPECT_EQ(control.ScrollBarPosition(TDrawnBar::Vertical), 900) << "kept within Min .. Max - Page";
    EXPECT_TRUE(events.requests.empty());
    EXPECT_GT(control.ScrollBarThickness(TDrawnBar::Vertical), 0);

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
        events.requests.clear();
        gboolean handled = FALSE;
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
    EXPECT_FALSE(gtk_widget_get_sensitive(vertical));
    control.SetScrollBar(TDrawnBar::Vertical, {0, 500, 100, 0, true});
    EXPECT_TRUE(gtk_widget_get_sensitive(vertical));

    // Screen points: there and back.
    ASSERT_TRUE(RunUntil([&] { return control.ClientWidth() > 1; }));
    int x = 10, y = 20;
    control.ClientToScreen(x, y);
    control.ScreenToClient(x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_GT(control.DragThreshold(), 0);
    control.SetCapture(true);
    EXPECT_TRUE(control.Captured());
    control.SetCapture(false);
    EXPECT_FALSE(control.Captured());
}

// A released key comes as KeyUp, a key that types a character as its key first.
TEST(DrawnControl, KeyUpAndCharacterKeysReachTheOwner) {
    QUENVAIL_REQUIRE_GTK();
    TForm form;
    TEvents events;
    TDrawnControl control(events);
    form.Client().Insert(control.Control());
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return control.ClientWidth() > 0; }));
    control.SetFocus();
    GtkWidget* widget = control.Control().Widget();
    GdkEvent* release = gdk_event_new(GDK_KEY_RELEASE);
    release->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    gdk_event_set_device(release, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    release->key.keyval = GDK_KEY_space;
    gboolean handled = FALSE;
    g_signal_emit_by_name(widget, "key-release-event", release, &handled);
    gdk_event_free(release);
    EXPECT_TRUE(handled);
    EXPECT_EQ(events.released, (std::vector<uint16_t>{keys::VK_SPACE}));

    EXPECT_TRUE(SendKeyToWidget(widget, GDK_KEY_Cyrillic_ka));
    ASSERT_FALSE(events.keys.empty());
    EXPECT_EQ(events.keys.back(), keys::VK_PACKET);
    EXPECT_EQ(events.typed, "\xD0\xBA") << "the input method's character follows its key";
}

}  // namespace
}  // namespace quenvail::widgets
