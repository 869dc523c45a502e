// What windows built in code take from the widget set beyond their controls: the theme
// font of a control, margins and sizes, the usable form in front, the work area of a form,
// the copy key and the Tab order.

#include <gtest/gtest.h>

#include "platform/widgets/Widgets.ControlFont.h"
#include "platform/widgets/Widgets.Placement.h"
#include "platform/widgets/Widgets.Screen.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"

namespace quenvail::widgets {
namespace {

using testing::RunUntil;
using testing::SendKeyToWindow;

TEST(Placement, ControlFontIsTheThemesInPixels) {
    QUENVAIL_REQUIRE_GTK();
    TForm form;
    auto& label = form.Client().Add<TLabel>("text");
    const TControlFont font = ControlFont(label);
    EXPECT_FALSE(font.FaceName.empty());
    // Heights from -99 to -1 pass; zero or a positive height fails.
    EXPECT_LT(font.Height, 0);
    EXPECT_GT(font.Height, -100);
}

TEST(Placement, MarginsAndMinimumSizeCountInTheNaturalSize) {
    QUENVAIL_REQUIRE_GTK();
    TForm form;
    auto& button = form.Client().Add<TButton>("OK");
    // The natural size depends on the theme, so it is measured first and the later sizes are
    // checked relative to it.
    const int width = PreferredWidth(button), height = PreferredHeight(button);
    SetMinSize(button, width + 50, height + 10);
    EXPECT_EQ(PreferredWidth(button), width + 50);
    EXPECT_EQ(PreferredHeight(button), height + 10);
    // Margins come on top of the minimum size: 3 + 5 = 8 across and 4 + 6 = 10 down.
    SetMargins(button, 3, 4, 5, 6);
    EXPECT_EQ(PreferredWidth(button), width + 50 + 8);
    EXPECT_EQ(PreferredHeight(button), height + 10 + 10);
    const TPoint size = PreferredFormSize(form);
    // Only a lower bound, since the form may need room beyond its button: 50 + 8 = 58 across, 10 +
    // 10 = 20 down.
    EXPECT_GE(size.X, width + 58);
    EXPECT_GE(size.Y, height + 20);
}

TEST(Placement, UsableFormsAndTheirWorkArea) {
    QUENVAIL_REQUIRE_GTK();
    EXPECT_EQ(ActiveOrMainForm(), nullptr);
    // Held by pointer so that it can be destroyed midway while the second form lives on.
    auto first = std::make_unique<TForm>();
    TForm second;
    EXPECT_FALSE(FormUsable(first.get())) << "not shown";
    first->Show();
    second.Show();
    ASSERT_TRUE(RunUntil([&] { return FormUsable(first.get()) && FormUsable(&second); }));
    second.BringToFront();
    // The wait's result is dropped because activation is up to the window manager; the check below
    // runs only if it happened.
    RunUntil([&] { return gtk_window_is_active(second.Window()); });
    if (gtk_window_is_active(second.Window())) {
        EXPECT_EQ(ActiveOrMainForm(), &second);
    }
    second.Hide();
    EXPECT_EQ(ActiveOrMainForm(), first.get()) << "else the first usable form";
    // Keeps the address of a form about to be freed: FormUsable must answer false for it without
    // reading through the pointer.
    const TForm* gone = first.get();
    first.reset();
    EXPECT_FALSE(FormUsable(gone));
    EXPECT_EQ(WorkAreaOf(nullptr), Screen().WorkAreaFor(nullptr));
}

// Control or Meta with C copies, in either letter case; adding Alt (MOD1), having no modifier or
// pressing another letter does not.
TEST(Placement, CopyKey) {
    struct TCase {
        guint key;
        guint shift;
        bool copy;
    } cases[] = {
        {GDK_KEY_c, GDK_CONTROL_MASK, true},
        {GDK_KEY_C, GDK_CONTROL_MASK | GDK_SHIFT_MASK, true},
        {GDK_KEY_c, GDK_META_MASK, true},
        {GDK_KEY_c, GDK_CONTROL_MASK | GDK_MOD1_MASK, false},
        {GDK_KEY_c, 0, false},
        {GDK_KEY_v, GDK_CONTROL_MASK, false},
    };
    for (const TCase& c : cases) {
        TKeyEvent key;
        key.Key = c.key;
        // Or-ing two GDK masks gives an integer in C++, so the table holds guint and the cast
        // restores the enum.
        key.Shift = GdkModifierType(c.shift);
        EXPECT_EQ(IsCopyKey(key), c.copy) << c.key << " " << c.shift;
    }
}

TEST(Placement, FocusOrderAndEditSelection) {
    QUENVAIL_REQUIRE_GTK();
    TForm form;
    auto& edit = form.Client().Add<TEdit>();
    auto& button = form.Client().Add<TButton>("OK");
    // The reverse of the order in which the controls were added, so Tab reaching the edit shows
    // that the set order counts.
    SetFocusOrder(form.Client(), {&button, &edit});
    form.Show();
    form.BringToFront();
    ASSERT_TRUE(RunUntil([&] { return gtk_window_is_active(form.Window()); })) << "the edit's focus needs it";
    button.SetFocus();
    SendKeyToWindow(GTK_WIDGET(form.Window()), GDK_KEY_Tab, GdkModifierType(0));
    EXPECT_TRUE(edit.Focused()) << "Tab goes from the button to the edit";
    edit.SetText("abc");
    // Equal ends select nothing, which clears any selection left by focusing or setting the text;
    // 0 to 2 below selects "ab".
    gtk_editable_select_region(GTK_EDITABLE(edit.Entry()), 0, 0);
    EXPECT_FALSE(EditHasSelection(edit));
    gtk_editable_select_region(GTK_EDITABLE(edit.Entry()), 0, 2);
    EXPECT_TRUE(EditHasSelection(edit));
}

}  // namespace
}  // namespace quenvail::widgets
