/*
 * Answers the operating system layer's questions about the window colour and the small icon size
 * from the desktop theme. The theme can be asked only on the main thread, so Refresh asks there
 * and stores packed copies in two atomics, at installation and after each watched settings change.
 * The installed sources just unpack these copies and never touch the toolkit.
 */
#include "platform/widgets/Widgets.DesktopTheme.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "platform/widgets/Widgets.MainThread.h"

namespace quenvail::widgets {

namespace {

// The kept answers, packed so that other threads read them without a lock.
std::atomic<uint32_t> windowColor{0xFFFFFFu};         // 0xRRGGBB
// 16 by 16 until the first Refresh, the same as the fallback in ThemeSmallIconSize.
std::atomic<uint32_t> smallIconSize{(16u << 16) | 16u};  // width << 16 | height

// Clamped first, since a value outside 0 to 1 would not fit a byte; 0.5 gives 127.5 and rounds to
// 128.
uint8_t Channel(double value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); }

void Refresh() {
    const os::TRGBColor color = ThemeWindowColor();
    // Red 255, green 128 and blue 0 are stored as 0xFF8000. One word per answer means a reader
    // never sees channels of two different themes.
    windowColor.store((uint32_t{color.Red} << 16) | (uint32_t{color.Green} << 8) | color.Blue);
    const os::TIconSize size = ThemeSmallIconSize();
    // A size of 24 by 24 becomes 0x00180018; the mask keeps the height out of the width's half.
    smallIconSize.store((static_cast<uint32_t>(size.Width) << 16) | static_cast<uint32_t>(size.Height & 0xFFFF));
}

void OnThemeChanged(GObject*, GParamSpec*, gpointer) { Refresh(); }

}  // namespace

os::TRGBColor ThemeWindowColor() {
    AssertMainThread("ThemeWindowColor");
    // A path describing a window with the background class stands in for a real one, so the theme
    // can be asked before any window exists.
    GtkWidgetPath* path = gtk_widget_path_new();
    gtk_widget_path_append_type(path, GTK_TYPE_WINDOW);
    gtk_widget_path_iter_add_class(path, -1, GTK_STYLE_CLASS_BACKGROUND);
    GtkStyleContext* context = gtk_style_context_new();
    gtk_style_context_set_path(context, path);
    GdkRGBA* rgba = nullptr;
    // The property comes back as an allocated copy, freed below.
    gtk_style_context_get(context, GTK_STATE_FLAG_NORMAL, GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &rgba, nullptr);
    os::TRGBColor color{255, 255, 255};
    // A theme without a window background (fully transparent) counts as white.
    if (rgba && rgba->alpha > 0) color = {Channel(rgba->red), Channel(rgba->green), Channel(rgba->blue)};
    if (rgba) gdk_rgba_free(rgba);
    g_object_unref(context);
    gtk_widget_path_unref(path);
    return color;
}

os::TIconSize ThemeSmallIconSize() {
    AssertMainThread("ThemeSmallIconSize");
    gint width = 0, height = 0;
    if (!gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &width, &height) || width <= 0 || height <= 0) return {16, 16};
    return {width, height};
}

void InstallDesktopTheme() {
    AssertMainThread("InstallDesktopTheme");
    // Runs before the sources are set, so their first answer already comes from the theme.
    Refresh();
    if (GtkSettings* settings = gtk_settings_get_default()) {
        g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(OnThemeChanged), nullptr);
        g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(OnThemeChanged), nullptr);
    }
    os::TOSUtil& util = os::GetOSUtil();
    util.WindowColorSource = [] {
        const uint32_t packed = windowColor.load();
        // Each cast keeps the low eight bits, which drops the channels above the wanted one.
        return os::TRGBColor{static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 8),
                             static_cast<uint8_t>(packed)};
    };
    util.SmallIconSizeSource = [] {
        const uint32_t packed = smallIconSize.load();
        return os::TIconSize{static_cast<int32_t>(packed >> 16), static_cast<int32_t>(packed & 0xFFFF)};
    };
}

}  // namespace quenvail::widgets
