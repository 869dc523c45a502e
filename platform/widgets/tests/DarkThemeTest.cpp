// The toolkit's side of dark mode: which themes have a dark variant (built-in ones and
// themes in folders the test makes), the style sheet parsing cleanly, and the colours the
// toolkit's own widgets get once it is installed.

#include "platform/widgets/Widgets.DarkTheme.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/widgets/Widgets.Palette.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

using namespace quenvail::widgets;
using quenvail::testsupport::ScopedEnv;
using quenvail::testsupport::TempFolder;

namespace {

// A colour in whole steps from 0 to 255, so that comparisons are exact and free of floating-point
// noise.
struct TRgb {
    int r, g, b;
    bool operator==(const TRgb&) const = default;
};

// Lets GoogleTest print both colours when a comparison fails.
std::ostream& operator<<(std::ostream& os, const TRgb& c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

TRgb BackgroundColour(GtkWidget* widget) {
    GtkStyleContext* context = gtk_widget_get_style_context(widget);
    GdkRGBA* rgba = nullptr;
    gtk_style_context_get(context, gtk_style_context_get_state(context), GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &rgba,
                          nullptr);
    const TRgb c{static_cast<int>(rgba->red * 255 + 0.5), static_cast<int>(rgba->green * 255 + 0.5),
                 static_cast<int>(rgba->blue * 255 + 0.5)};
    gdk_rgba_free(rgba);
    return c;
}

// Lays out a theme the way GTK 3 looks for it, with gtk.css in a gtk-3.0 folder. The file
// gtk-dark.css beside it is the only difference between a theme with a dark variant and one
// without. Each stream is a temporary, so its file is written and closed by the end of the
// statement.
void MakeTheme(const std::string& folder, const std::string& name, bool dark) {
    const std::string dir = folder + "/" + name + "/gtk-3.0";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/gtk.css") << "window { background-color: #eeeeee; }\n";
    if (dark) std::ofstream(dir + "/gtk-dark.css") << "window { background-color: #222222; }\n";
}

TEST(DarkTheme, AThemeHasADarkVariantWhenItShipsOne) {
    QUENVAIL_REQUIRE_GTK();
    TempFolder temp;
    // One theme goes into each kind of place that is searched: the user's data folder, .themes in
    // the home folder and a system data folder. The variables set below point the search at them.
    MakeTheme(temp / "data/themes", "QvPlain", false);
    MakeTheme(temp / "data/themes", "QvDusk", true);
    MakeTheme(temp / "home/.themes", "QvHomeDusk", true);
    MakeTheme(temp / "system/themes", "QvSystemDusk", true);
    ScopedEnv dataHome("XDG_DATA_HOME", temp / "data");
    ScopedEnv home("HOME", temp / "home");
    ScopedEnv dataDirs("XDG_DATA_DIRS", temp / "system");
    // Besides plain names, the table expects false for a theme that does not exist and for a name
    // that contains a path.
    const struct {
        const char* theme;
        bool dark;
    } cases[] = {
        {"Adwaita", true},          // built into the toolkit
        {"QvPlain", false},
        {"QvDusk", true},
        {"QvHomeDusk", true},
        {"QvSystemDusk", true},
        {"QvPlain:dark", true},     // the dark variant asked for by name
        {"QvMissing", false},
        {"../data/themes/QvDusk", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        // Set anew for every row, because GTK_THEME takes precedence over the theme named in the
        // settings.
        ScopedEnv theme("GTK_THEME", std::string(c.theme));
        EXPECT_EQ(ThemeHasDarkVariant(), c.dark);
    }
    // Without GTK_THEME the settings name the theme.
    ScopedEnv noTheme("GTK_THEME", std::nullopt);
    // The default settings object is shared by the whole process, so the theme name is read first
    // and put back at the end. The value read is a copy that this test must free.
    GtkSettings* settings = gtk_settings_get_default();
    gchar* before = nullptr;
    g_object_get(settings, "gtk-theme-name", &before, nullptr);
    g_object_set(settings, "gtk-theme-name", "QvPlain", nullptr);
    EXPECT_EQ(ThemeName(), "QvPlain");
    EXPECT_FALSE(ThemeHasDarkVariant());
    g_object_set(settings, "gtk-theme-name", "QvDusk", nullptr);
    EXPECT_TRUE(ThemeHasDarkVariant());
    g_object_set(settings, "gtk-theme-name", before, nullptr);
    g_free(before);
}

TEST(DarkTheme, WidgetsTakeThePalettesColoursOverTheTheme) {
    QUENVAIL_REQUIRE_GTK();
    // The palette is switched for the whole process, so it is set back at the end of the test.
    SetDarkPalette(true);
    // The sheet parses without a single complaint.
    GtkCssProvider* check = gtk_css_provider_new();
    // Stays null if parsing succeeds; the message after the check therefore tests it before
    // reading it.
    GError* error = nullptr;
    const std::string css = DarkThemeCss();
    EXPECT_TRUE(gtk_css_provider_load_from_data(check, css.c_str(), -1, &error)) << (error ? error->message : "");
    if (error) g_error_free(error);
    g_object_unref(check);

    InstallDarkTheme();
    InstallDarkTheme();   // once is enough
    gboolean preferDark = FALSE;
    // Installing must also ask GTK for the theme's own dark variant.
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &preferDark, nullptr);
    EXPECT_TRUE(preferDark);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    GtkWidget* button = gtk_button_new_with_label("OK");
    GtkWidget* entry = gtk_entry_new();
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    GtkTreeViewColumn* column =
        gtk_tree_view_column_new_with_attributes("Name", gtk_cell_renderer_text_new(), "text", 0, nullptr);
    gtk_tree_view_append_column(GTK_TREE_VIEW(list), column);
    GtkWidget* status = gtk_statusbar_new();
    GtkWidget* menuBar = gtk_menu_bar_new();
    for (GtkWidget* w : {menuBar, button, entry, list, status}) gtk_box_pack_start(GTK_BOX(box), w, FALSE, FALSE, 0);
    gtk_widget_show_all(window);

    // Two shades are expected: the lighter one for the window, buttons, list header and status
    // bar, the darker one for the entry, the list and the menu bar.
    const TRgb face{53, 53, 53}, windowColour{42, 42, 42};
    EXPECT_EQ(BackgroundColour(window), face);
    EXPECT_EQ(BackgroundColour(button), face);
    EXPECT_EQ(BackgroundColour(gtk_tree_view_column_get_button(column)), face) << "the list's header";
    EXPECT_EQ(BackgroundColour(entry), windowColour);
    EXPECT_EQ(BackgroundColour(list), windowColour);
    EXPECT_EQ(BackgroundColour(status), face);
    EXPECT_EQ(BackgroundColour(menuBar), windowColour) << "the menu bar";

    // Toolbar buttons stay flat: no frame at rest, where a plain button has one.
    GtkWidget* bar = gtk_toolbar_new();
    GtkToolItem* tool = gtk_tool_button_new(nullptr, "Scan");
    gtk_toolbar_insert(GTK_TOOLBAR(bar), tool, 0);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_widget_show_all(window);
    // Returns the opacity of the border colour, where 0 means that no frame can be seen.
    const auto borderAlpha = [](GtkWidget* widget) {
        GtkStyleContext* context = gtk_widget_get_style_context(widget);
        GdkRGBA* rgba = nullptr;
        gtk_style_context_get(context, gtk_style_context_get_state(context), GTK_STYLE_PROPERTY_BORDER_COLOR, &rgba,
                              nullptr);
        const double alpha = rgba->alpha;
        gdk_rgba_free(rgba);
        return alpha;
    };
    // A tool item is only a wrapper; the button whose style counts is its child.
    GtkWidget* toolButton = gtk_bin_get_child(GTK_BIN(tool));
    ASSERT_TRUE(GTK_IS_BUTTON(toolButton));
    EXPECT_EQ(borderAlpha(toolButton), 0.0) << "a toolbar button at rest";
    EXPECT_GT(borderAlpha(button), 0.0) << "a plain button";
    EXPECT_EQ(BackgroundColour(toolButton), face);

    // Destroying the window takes its child widgets with it. The list store is not one of them:
    // the view held its own reference, and the test still has to drop the one from creation.
    gtk_widget_destroy(window);
    g_object_unref(store);
    SetDarkPalette(false);
}

}  // namespace
