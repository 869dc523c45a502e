// Named cursors on the desktop session's display: every cursor the program names exists,
// each is made once, and setting one on a window shows it there (crDefault: the parent's).
#include "platform/widgets/Widgets.Cursors.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <set>

#include "platform/widgets/tests/GtkTestEnv.h"

namespace {

using namespace quenvail::widgets;

// crDefault is left out: it has no names and no cursor of its own, which the first test checks
// separately.
constexpr TCursor kNamed[] = {TCursor::crNone,    TCursor::crArrow,    TCursor::crCross,     TCursor::crIBeam,
                              TCursor::crSizeNESW, TCursor::crSizeNS,  TCursor::crSizeNWSE,  TCursor::crSizeWE,
                              TCursor::crHourGlass, TCursor::crDrag,   TCursor::crNoDrop,    TCursor::crHSplit,
                              TCursor::crVSplit,   TCursor::crNo,      TCursor::crAppStart,  TCursor::crHelp,
                              TCursor::crHandPoint, TCursor::crSizeAll};

TEST(CursorsTest, EveryNamedCursorExistsOnTheDisplayOnce) {
    QUENVAIL_REQUIRE_GTK();
    EXPECT_EQ(CursorNames(TCursor::crDefault), nullptr);
    EXPECT_EQ(GetCursor(TCursor::crDefault), nullptr);
    // Holds the cursors by address. Asking twice for one name must give the same object, and the
    // final size check fails if two names share one.
    std::set<GdkCursor*> distinct;
    for (TCursor cursor : kNamed) {
        GdkCursor* made = GetCursor(cursor);
        ASSERT_NE(made, nullptr) << "no cursor for " << CursorNames(cursor)[0];
        EXPECT_EQ(GetCursor(cursor), made) << "made twice: " << CursorNames(cursor)[0];
        distinct.insert(made);
    }
    EXPECT_EQ(distinct.size(), std::size(kNamed));
}

TEST(CursorsTest, SettingACursorShowsItOnTheWindow) {
    QUENVAIL_REQUIRE_GTK();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Not realised yet: nothing to set it on.
    EXPECT_FALSE(SetCursor(window, TCursor::crHourGlass));
    // Realizing creates the GdkWindow that carries the cursor; before that, SetCursor has nothing
    // to work on and answers false.
    gtk_widget_realize(window);
    GdkWindow* shown = gtk_widget_get_window(window);

    ASSERT_TRUE(SetCursor(window, TCursor::crHourGlass));
    EXPECT_EQ(gdk_window_get_cursor(shown), GetCursor(TCursor::crHourGlass));
    // SetCursor also accepts the GdkWindow directly, and a new cursor replaces the previous one.
    SetCursor(shown, TCursor::crHandPoint);
    EXPECT_EQ(gdk_window_get_cursor(shown), GetCursor(TCursor::crHandPoint));
    // Clears the window's own cursor. GDK then reports null and shows the parent's cursor, so null
    // is the expected result here and not a failure.
    SetCursor(shown, TCursor::crDefault);
    EXPECT_EQ(gdk_window_get_cursor(shown), nullptr);
    gtk_widget_destroy(window);
}

}  // namespace
