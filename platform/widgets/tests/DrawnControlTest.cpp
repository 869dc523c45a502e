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
        {GDK_KEY_eacute, 0, false},      {GDK_KEY_F13, 0, false},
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
