/*
 * Checks what the controls have in common: a control owns its GTK widget, passes its state on to
 * it, and takes its handlers out of play when it is destroyed. An exception thrown in a handler
 * must end up in the exception handler instead of unwinding through GTK's C code.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/widgets/Widgets.Controls.Buttons.h"
#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"

namespace quenvail::widgets {
namespace {

TEST(Controls, TheControlOwnsItsWidgetAndIsFoundFromIt) {
    QUENVAIL_REQUIRE_GTK();
    GtkWidget* widget = nullptr;
    {
        TCheckBox box("Remember");
        widget = box.Widget();
        // GLib sets the pointer to null when the widget is finalized, so the check after the block
        // sees the widget's end without touching freed memory.
        g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
        EXPECT_EQ(TControl::FromWidget(widget), &box);
        EXPECT_TRUE(gtk_widget_get_visible(widget));
    }
    EXPECT_EQ(widget, nullptr) << "the widget outlived its control";
}

TEST(Controls, EnabledVisibleAndHintAreTheWidgets) {
    QUENVAIL_REQUIRE_GTK();
    TButton button("OK");
    button.SetEnabled(false);
    button.SetVisible(false);
    button.SetHint("Accept the settings");
    EXPECT_FALSE(gtk_widget_get_sensitive(button.Widget()));
    EXPECT_FALSE(gtk_widget_get_visible(button.Widget()));
    gchar* tip = gtk_widget_get_tooltip_text(button.Widget());
    EXPECT_STREQ(tip, "Accept the settings");
    g_free(tip);
    EXPECT_EQ(button.Hint(), "Accept the settings");
    button.SetEnabled(true);
    button.SetVisible(true);
    // An empty hint removes the tooltip altogether.
    button.SetHint("");
    EXPECT_TRUE(button.Enabled());
    EXPECT_TRUE(button.Visible());
    EXPECT_FALSE(gtk_widget_get_has_tooltip(button.Widget()));
}

TEST(Controls, NoSignalReachesADestroyedControl) {
    QUENVAIL_REQUIRE_GTK();
    int changes = 0;
    auto box = std::make_unique<TCheckBox>("Remember");
    box->OnChange = [&] { ++changes; };
    // The extra reference keeps the widget alive after its control is gone, so toggling it below
    // would still reach any handler left connected.
    GtkWidget* widget = GTK_WIDGET(g_object_ref(box->Widget()));  // someone else holds it
    box.reset();
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), TRUE);  // ASan: no use after free
    EXPECT_EQ(changes, 0);
    g_object_unref(widget);
}

TEST(Controls, AThrowingHandlerReachesTheExceptionHandlerNotTheToolkit) {
    QUENVAIL_REQUIRE_GTK();
    std::string seen;
    // Must exist before the handler throws, since it collects the message in seen.
    testing::TCaughtMessages caught(seen);
    TCheckBox box("Remember");
    box.OnChange = [] { throw std::runtime_error("cannot remember"); };
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box.Widget()), TRUE);
    EXPECT_EQ(seen, "cannot remember");
}

}  // namespace
}  // namespace quenvail::widgets
