// The screen's measures on the desktop session: the work area against the window manager's
// _NET_WORKAREA (with a docked panel taking its strip), pixels per inch and the device
// scale in child runs that start GTK with GDK_DPI_SCALE or GDK_SCALE set, since GDK reads
// them once, at start-up.
#include "platform/widgets/Widgets.Screen.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "tests/netns/Process.h"
#include "tests/support/ScopedEnv.h"

namespace {

using namespace quenvail::widgets;
using quenvail::widgets::Screen;
using quenvail::testsupport::RunProcess;
using quenvail::testsupport::ScopedEnv;

constexpr const char* kProbeVariable = "QUENVAIL_SCREEN_PROBE";

// A run of this binary with kProbeVariable set prints the measures GTK started with and
// ends before any test runs.
const bool probeRun = [] {
    if (!std::getenv(kProbeVariable)) return false;
    std::string failure;
    if (!Application().Initialize(nullptr, nullptr, &failure)) {
        std::printf("error %s\n", failure.c_str());
        std::fflush(stdout);
        _exit(1);
    }
    const TScreenRect area = Screen().MonitorArea();
    std::printf("ppi %d scale %d monitor %d %d\n", Screen().PixelsPerInch(), Screen().DeviceScaleFactor(),
                area.Width(), area.Height());
    std::fflush(stdout);
    _exit(0);
}();

struct TProbe {
    int ppi = 0, scale = 0, width = 0, height = 0;
};

// Runs the probe on the session's display with one more variable set.
TProbe Probe(const std::string& variable, const std::string& value) {
    ScopedEnv probeRun(kProbeVariable, "1");
    ScopedEnv reuse(gtktest::kReuseDisplayVariable, "1");
    ScopedEnv setting(variable, value);
    const auto result = RunProcess({"/proc/self/exe"}, std::chrono::seconds(20));
    EXPECT_TRUE(result.Ok()) << result.Describe() << result.out;
    TProbe probe;
    std::istringstream in(result.out);
    std::string word;
    in >> word >> probe.ppi >> word >> probe.scale >> word >> probe.width >> probe.height;
    return probe;
}

std::optional<TScreenRect> WindowManagersWorkArea() {
    const auto result = RunProcess({"xprop", "-root", "_NET_WORKAREA"});
    const auto equals = result.out.find('=');
    if (!result.Ok() || equals == std::string::npos) return std::nullopt;
    // "_NET_WORKAREA(CARDINAL) = x, y, width, height[, ...for the other desktops]"
    int x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(result.out.c_str() + equals + 1, " %d, %d, %d, %d", &x, &y, &w, &h) != 4) return std::nullopt;
    return TScreenRect{x, y, x + w, y + h};
}

// A panel along the top edge that reserves a strip of the given height.
GtkWidget* ShowTopPanel(int height, int width) {
    GtkWidget* panel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_type_hint(GTK_WINDOW(panel), GDK_WINDOW_TYPE_HINT_DOCK);
    gtk_window_set_default_size(GTK_WINDOW(panel), width, height);
    gtk_window_move(GTK_WINDOW(panel), 0, 0);
    gtk_widget_realize(panel);
    // left, right, top, bottom, then start and end of each edge's strip.
    const gulong strut[12] = {0, 0, static_cast<gulong>(height), 0, 0, 0, 0, 0, 0, static_cast<gulong>(width - 1), 0, 0};
    GdkWindow* window = gtk_widget_get_window(panel);
    gdk_property_change(window, gdk_atom_intern_static_string("_NET_WM_STRUT_PARTIAL"),
                        gdk_atom_intern_static_string("CARDINAL"), 32, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar*>(strut), 12);
    gdk_property_change(window, gdk_atom_intern_static_string("_NET_WM_STRUT"),
                        gdk_atom_intern_static_string("CARDINAL"), 32, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar*>(strut), 4);
    gtk_widget_show(panel);
    return panel;
}

TEST(ScreenTest, WorkAreaIsTheWindowManagersLessADockedPanel) {
    QUENVAIL_REQUIRE_GTK();
    const TScreenRect monitor = Screen().MonitorArea();
    const auto before = WindowManagersWorkArea();
    ASSERT_TRUE(before) << "the window manager announces no work area";
    EXPECT_EQ(Screen().WorkArea(), *before);

    GtkWidget* panel = ShowTopPanel(40, monitor.Width());
    std::optional<TScreenRect> after;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        Application().ProcessMessages();
        after = WindowManagersWorkArea();
        if (after && after->Top == monitor.Top + 40) break;
    }
    ASSERT_TRUE(after);
    ASSERT_EQ(after->Top, monitor.Top + 40) << "the window manager did not reserve the panel's strip";
    EXPECT_EQ(Screen().WorkArea(), *after);
    EXPECT_EQ(Screen().WorkAreaAt(monitor.Left + 10, monitor.Bottom - 10), *after);
    // Without a shown window: the monitor under the pointer, the only one here.
    EXPECT_EQ(Screen().WorkAreaFor(nullptr), *after);
    EXPECT_EQ(Screen().WorkArea().Height(), monitor.Height() - 40);
    gtk_widget_destroy(panel);
}

TEST(ScreenTest, PixelsPerInchAndDeviceScaleEachTakeTheirOwnSetting) {
    QUENVAIL_REQUIRE_GTK();
    EXPECT_EQ(Screen().PixelsPerInch(), 96);
    EXPECT_EQ(Screen().DeviceScaleFactor(), 1);

    // The font resolution grows with GDK_DPI_SCALE; the device scale stays.
    const TProbe dpi = Probe("GDK_DPI_SCALE", "1.25");
    EXPECT_EQ(dpi.ppi, 120);
    EXPECT_EQ(dpi.scale, 1);

    // Doubled device pixels: the logical resolution stays 96 and logical sizes halve, so
    // nothing is scaled twice.
    const TProbe doubled = Probe("GDK_SCALE", "2");
    EXPECT_EQ(doubled.ppi, 96);
    EXPECT_EQ(doubled.scale, 2);
    const TScreenRect monitor = Screen().MonitorArea();
    EXPECT_EQ(doubled.width, monitor.Width() / 2);
    EXPECT_EQ(doubled.height, monitor.Height() / 2);
}

TEST(ScreenTest, ScaleToResolutionRoundsToTheNearest) {
    struct Case {
        int value, ppi, expected;
    };
    const Case cases[] = {{16, 96, 16}, {16, 120, 20}, {13, 120, 16} /* 16.25 */, {10, 144, 15},
                          {25, 120, 31} /* 31.25 */, {18, 168, 32} /* 31.5 */, {-16, 120, -20}, {0, 120, 0}};
    for (const Case& c : cases) EXPECT_EQ(ScaleToResolution(c.value, c.ppi), c.expected) << c.value << " at " << c.ppi;
}

}  // namespace
