/*
 * Gives GTK's own widgets a dark look in two layers: the theme is asked for its dark variant, then
 * a generated style sheet goes over it at application priority, above the theme's rules. The sheet
 * mixes palette colours, resolved when the text is built, with fixed shades, so the dark palette
 * must be in force before InstallDarkTheme runs. The theme queries are separate from this: they
 * read the environment, the settings, the resources and the disk without changing anything.
 */
#include "platform/widgets/Widgets.DarkTheme.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/rtl/Rtl.Format.h"
#include "platform/widgets/Widgets.MainThread.h"
#include "platform/widgets/Widgets.Palette.h"

namespace quenvail::widgets {

namespace {

// Set only after the sheet is on the screen, so an attempt made without a screen can be repeated.
bool installed = false;

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return value && *value ? std::string(value) : fallback;
}

// The folders the toolkit looks for themes in, read from the environment at each call
// (the toolkit's own copies are fixed at its start, tests change them).
std::vector<std::filesystem::path> ThemeFolders() {
    const std::string home = EnvOr("HOME", "");
    std::vector<std::filesystem::path> folders;
    // Without HOME the fallback is empty too, and the per-user folders are left out instead of
    // becoming paths from the root.
    const std::string dataHome = EnvOr("XDG_DATA_HOME", home.empty() ? "" : home + "/.local/share");
    if (!dataHome.empty()) folders.emplace_back(dataHome + "/themes");
    if (!home.empty()) folders.emplace_back(home + "/.themes");
    const std::string dataDirs = EnvOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    // Splits at the colons and skips empty parts: "/a::/b" gives "/a/themes" and "/b/themes". The
    // <= lets a start at the very end run once more, which adds nothing, and end + 1 then finishes
    // the loop.
    for (size_t start = 0; start <= dataDirs.size();) {
        size_t end = dataDirs.find(':', start);
        if (end == std::string::npos) end = dataDirs.size();
        if (end > start) folders.emplace_back(dataDirs.substr(start, end - start) + "/themes");
        start = end + 1;
    }
    return folders;
}

// "rgb(r,g,b)" of a colour as the palette in force resolves it.
std::string Css(TColor color) {
    // Palette entries may be symbolic, so the colour is resolved before its channels are read.
    const TColor rgb = ColorToRGB(color);
    return rtl::Format("rgb(%d,%d,%d)", Red(rgb), Green(rgb), Blue(rgb));
}

}  // namespace

std::string ThemeName() {
    const std::string forced = EnvOr("GTK_THEME", "");
    // "Adwaita:dark" gives "Adwaita"; without a colon rfind returns npos and substr keeps the
    // whole name.
    if (!forced.empty()) return forced.substr(0, forced.rfind(':'));
    gchar* name = nullptr;
    // g_object_get hands over a copy, freed below; without settings the name stays null and the
    // fallback applies.
    if (GtkSettings* settings = gtk_settings_get_default()) g_object_get(settings, "gtk-theme-name", &name, nullptr);
    std::string result = name && *name ? name : "Adwaita";
    g_free(name);
    return result;
}

bool ThemeHasDarkVariant() {
    AssertMainThread("ThemeHasDarkVariant");
    const std::string forced = EnvOr("GTK_THEME", "");
    const size_t colon = forced.rfind(':');
    // An explicit ":dark" already asks for the variant, so nothing is looked up.
    if (colon != std::string::npos && std::string_view(forced).substr(colon + 1) == "dark") return true;
    const std::string name = ThemeName();
    // The name becomes one part of a resource path and of file paths, so a slash would lead to
    // some other folder.
    if (name.empty() || name.find('/') != std::string::npos) return false;
    // Built-in themes live in the toolkit's resources.
    const std::string resource = "/org/gtk/libgtk/theme/" + name + "/gtk-dark.css";
    if (g_resources_get_info(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr)) return true;
    std::vector<std::string> versions = {"gtk-3.0"};
    // Themes may keep their files in folders named after even minor versions. Starting from the
    // headers' minor version rounded down to even, 24 or 25 gives gtk-3.24, gtk-3.22 and so on to
    // gtk-3.2.
    for (int minor = GTK_MINOR_VERSION - (GTK_MINOR_VERSION % 2); minor > 0; minor -= 2)
        versions.push_back(rtl::Format("gtk-3.%d", minor));
    // With an error code passed, a missing or unreadable folder counts as no file instead of
    // throwing.
    std::error_code error;
    for (const std::filesystem::path& folder : ThemeFolders())
        for (const std::string& version : versions)
            if (std::filesystem::is_regular_file(folder / name / version / "gtk-dark.css", error)) return true;
    return false;
}

std::string DarkThemeCss() {
    // The colours are fixed into the text here; a later palette change does not reach a sheet
    // already built.
    const std::string face = Css(clBtnFace), text = Css(clBtnText), window = Css(clWindow),
                      windowText = Css(clWindowText), shadow = Css(clBtnShadow), light = Css(clBtnHighlight),
                      grey = Css(clGrayText), highlight = Css(clHighlight), highlightText = Css(clHighlightText),
                      menuBar = Css(clMenuBar), menuText = Css(clMenuText), menuHot = Css(clMenuHighlight);
    // Popup menus and the pressed menu bar item have colours of their own in the dark look.
    const std::string popup = "rgb(45,45,45)", barItemHot = "rgb(65,65,65)", separator = "rgb(112,112,112)";
    std::string css;
    // The broad container rule comes first, so that the more specific or later rules below can
    // replace its colours.
    css += "window, window.background, dialog, messagedialog, .background, box, grid, fixed, notebook, stack,"
           " viewport, scrolledwindow, frame, paned, statusbar, .statusbar {"
           " background-color: " + face + "; color: " + text + "; }\n";
    css += "label { color: " + text + "; } label:disabled { color: " + grey + "; }\n";
    css += "frame > border, scrolledwindow.frame, .frame { border-color: " + shadow + "; }\n";
    // A theme may draw its buttons with a gradient, which is a background image and would cover
    // the colour; hence the explicit none.
    css += "button, .button, combobox button, spinbutton button, headerbar, toolbar, toolbar button {"
           " background-image: none; background-color: " + face + "; color: " + text + "; border-color: " + shadow +
           "; box-shadow: none; text-shadow: none; -gtk-icon-shadow: none; }\n";
    css += "button:hover { background-color: " + light + "; }\n";
    // Ranks equal to the hover rule above, so its later place decides: a button pressed under the
    // pointer gets the darker fill.
    css += "button:active, button:checked { background-color: " + shadow + "; }\n";
    // The label is named as well, because the label rule colours labels directly and they would
    // not inherit the button's grey.
    css += "button:disabled, button:disabled label { color: " + grey + "; }\n";
    // Toolbar buttons stay flat as in the light look: no frame at rest; under the pointer a
    // lighter fill with a dark frame and a light one inside it, pressed a darker fill, checked
    // a lighter one. The shades are the button face's, lightened or darkened in value.
    const std::string barHot = "rgb(61,61,61)", barPressed = "rgb(46,46,46)", barChecked = "rgb(77,77,77)",
                      barOuter = "rgb(38,38,38)", barInner = "rgb(74,74,74)";
    // Must follow the general button rule, which also names "toolbar button" and gives it a
    // border; at equal rank the later rule wins.
    css += "toolbar button { border-color: transparent; box-shadow: none; }\n";
    css += "toolbar button:hover { background-color: " + barHot + "; border-color: " + barOuter +
           "; box-shadow: inset 0 0 0 1px " + barInner + "; }\n";
    css += "toolbar button:active { background-color: " + barPressed + "; border-color: " + barOuter +
           "; box-shadow: inset 0 0 0 1px " + barInner + "; }\n";
    // Placed after hover and pressed, so a checked button keeps its checked shade under the
    // pointer.
    css += "toolbar button:checked { background-color: " + barChecked + "; border-color: " + barOuter +
           "; box-shadow: inset 0 0 0 1px " + barInner + "; }\n";
    // Comes last of the toolbar states, so a disabled button is flat even when it is checked.
    css += "toolbar button:disabled { background-color: " + face + "; border-color: transparent; box-shadow: none; }\n";
    css += "entry, spinbutton, textview, textview text, combobox entry {"
           " background-image: none; background-color: " + window + "; color: " + windowText +
           "; border-color: " + shadow + "; box-shadow: none; }\n";
    css += "entry selection, textview text selection { background-color: " + highlight + "; color: " + highlightText +
           "; }\n";
    // The hover selector repeats the normal colours, which keeps the theme from tinting the row
    // under the pointer.
    css += "treeview.view, treeview.view:hover, list, listbox, list row, listbox row, iconview, .view {"
           " background-color: " + window + "; color: " + windowText + "; }\n";
    // Has to come after the rule above: a selected tree row under the pointer matches both at
    // equal rank and should keep the highlight.
    css += "treeview.view:selected, list row:selected, listbox row:selected, .view:selected {"
           " background-color: " + highlight + "; color: " + highlightText + "; }\n";
    // "treeview.view header button" outranks "button:hover" and "button:active", so column headers
    // keep the face colour under the pointer and when pressed.
    css += "treeview.view header button, treeview header button, header button {"
           " background-image: none; background-color: " + face + "; color: " + text +
           "; border-color: " + shadow + "; box-shadow: none; }\n";
    css += "check, radio { background-image: none; background-color: " + window + "; color: " + windowText +
           "; border-color: " + grey + "; }\n";
    css += "scrollbar, scrollbar trough { background-color: " + face + "; border-color: " + shadow + "; }\n";
    css += "scrollbar slider { background-color: " + grey + "; }\n";
    css += "menubar { background-image: none; background-color: " + menuBar + "; color: " + menuText +
           "; box-shadow: none; }\n";
    // The child selector limits this to items directly in the bar; items of popup menus have their
    // own hover rule below.
    css += "menubar > menuitem:hover { background-color: " + barItemHot + "; color: " + menuText + "; }\n";
    css += "menu, .menu, .context-menu, popover, popover.background { background-color: " + popup + "; color: " +
           menuText + "; border-color: " + shadow + "; }\n";
    css += "menu menuitem, .menu menuitem { color: " + menuText + "; }\n";
    css += "menu menuitem:hover, .menu menuitem:hover { background-color: " + menuHot + "; color: " + highlightText +
           "; }\n";
    css += "menu menuitem:disabled, menu menuitem:disabled label { color: " + grey + "; }\n";
    css += "menu separator, .menu separator { background-color: " + separator + "; }\n";
    // Tooltips stay light: dark text on white.
    css += "tooltip, tooltip.background { background-color: " + Css(clInfoBk) + "; color: " + Css(clInfoText) +
           "; }\n";
    // Needed beside the rule above, because the plain label rule would otherwise give tooltip
    // labels the button text colour.
    css += "tooltip label { color: " + Css(clInfoText) + "; }\n";
    return css;
}

void InstallDarkTheme() {
    AssertMainThread("InstallDarkTheme");
    if (installed) return;
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
    GdkScreen* screen = gdk_screen_get_default();
    // Without a screen there is nothing to attach the sheet to; the dark variant may already be
    // asked for, and a later call tries again.
    if (!screen) return;
    GtkCssProvider* provider = gtk_css_provider_new();
    const std::string css = DarkThemeCss();
    gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()), nullptr);
    // Kept by the screen for the life of the process: dark mode is never switched off.
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen holds its own reference to the provider, so the one from its creation is given
    // up.
    g_object_unref(provider);
    installed = true;
}

}  // namespace quenvail::widgets
