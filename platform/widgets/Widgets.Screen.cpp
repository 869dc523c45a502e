/*
 * Answers questions about monitors and scale by asking GDK anew on each call, so nothing is cached
 * here that could go stale. The work-area methods differ in how they pick a monitor, fall back to
 * the primary one, and share WorkAreaOf and ToRect to turn GDK's rectangle into edges. A missing
 * display or monitor surfaces as EWidgetError from the two lookup helpers. ScaleToResolution is
 * plain arithmetic and needs no display.
 */
#include "platform/widgets/Widgets.Screen.h"

#include <gtk/gtk.h>

#include <cmath>
#include <cstdint>

#include "platform/widgets/Widgets.Errors.h"
#include "platform/widgets/Widgets.MainThread.h"

namespace quenvail::widgets {

namespace {

GdkDisplay* Display() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) throw EWidgetError("The screen is not available before the toolkit has started");
    return display;
}

GdkMonitor* PrimaryMonitor() {
    GdkDisplay* display = Display();
    if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
    // Without a primary monitor announced, the first one stands for it.
    if (GdkMonitor* first = gdk_display_get_monitor(display, 0)) return first;
    throw EWidgetError("The display has no monitor");
}

// Position and size become exclusive edges: x 1920 with width 1280 gives Left 1920 and Right 3200.
TScreenRect ToRect(const GdkRectangle& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

TScreenRect WorkAreaOf(GdkMonitor* monitor) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return ToRect(area);
}

}  // namespace

TScreenRect TScreen::WorkArea() {
    AssertMainThread("TScreen::WorkArea");
    return WorkAreaOf(PrimaryMonitor());
}

TScreenRect TScreen::WorkAreaAt(int x, int y) {
    AssertMainThread("TScreen::WorkAreaAt");
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(Display(), x, y);
    return WorkAreaOf(monitor ? monitor : PrimaryMonitor());
}

TScreenRect TScreen::WorkAreaFor(GtkWidget* window) {
    AssertMainThread("TScreen::WorkAreaFor");
    GdkDisplay* display = Display();
    if (window) {
        // Any widget inside the window will do, since its toplevel is taken. Before that is
        // realized it has no GdkWindow, and the search moves on to the pointer.
        if (GdkWindow* shown = gtk_widget_get_window(gtk_widget_get_toplevel(window))) {
            if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, shown)) return WorkAreaOf(monitor);
        }
    }
    if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
        if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
            gint x = 0, y = 0;
            gdk_device_get_position(pointer, nullptr, &x, &y);
            if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y)) return WorkAreaOf(monitor);
        }
    }
    return WorkAreaOf(PrimaryMonitor());
}

TScreenRect TScreen::MonitorArea() {
    AssertMainThread("TScreen::MonitorArea");
    GdkRectangle area{};
    gdk_monitor_get_geometry(PrimaryMonitor(), &area);
    return ToRect(area);
}

int TScreen::PixelsPerInch() {
    AssertMainThread("TScreen::PixelsPerInch");
    // Called only for its exception, before the default screen is used.
    Display();
    // GTK sets it from the desktop's font resolution times GDK_DPI_SCALE; -1 when unset.
    const double resolution = gdk_screen_get_resolution(gdk_screen_get_default());
    // Written as a negated comparison so that NaN also ends at 96, along with zero, negative and
    // infinite values.
    if (!(resolution > 0) || !std::isfinite(resolution)) return 96;
    return static_cast<int>(std::lround(resolution));
}

int TScreen::DeviceScaleFactor() {
    AssertMainThread("TScreen::DeviceScaleFactor");
    const int scale = gdk_monitor_get_scale_factor(PrimaryMonitor());
    return scale > 0 ? scale : 1;
}

int TScreen::DeviceScaleFactor(GtkWidget* widget) {
    AssertMainThread("TScreen::DeviceScaleFactor");
    if (!widget) return DeviceScaleFactor();
    const int scale = gtk_widget_get_scale_factor(widget);
    return scale > 0 ? scale : 1;
}

TScreen& Screen() {
    static TScreen screen;
    return screen;
}

int ScaleToResolution(int value, int pixelsPerInch) {
    // Widened first, since 30000000 * 144 would already overflow a 32-bit int.
    const int64_t product = int64_t{value} * pixelsPerInch;
    // Rounded half away from zero, as a multiply-then-divide of the platform does.
    const int64_t half = product >= 0 ? 48 : -48;
    // Division truncates toward zero, so the signed half rounds both ways alike: 10 at 120 is
    // (1200 + 48) / 96 = 13, and -10 gives -13.
    return static_cast<int>((product + half) / 96);
}

}  // namespace quenvail::widgets
