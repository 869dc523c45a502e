// The notification-area icon on the tests' private desktop: an XEmbed tray (trayer) that
// embeds the icon, and a StatusNotifierWatcher written for the test (sni_watcher.py) on the
// desktop's session bus.

#include "platform/widgets/Widgets.TrayIcon.Linux.h"

#include <glib-unix.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/os/OSUtil.Folders.h"
#include "platform/os/OSUtil.Spawn.h"
#include "platform/widgets/Widgets.Menus.h"
#include "platform/widgets/Widgets.Pixels.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"
#include "tests/netns/Process.h"
#include "tests/support/BackgroundProcess.h"

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

using namespace quenvail;
using namespace quenvail::widgets;
using quenvail::testsupport::BackgroundProcess;
using quenvail::widgets::testing::DrainEvents;
using quenvail::widgets::testing::RunUntil;

namespace {


// The next line of a helper's output, answering our own bus and X traffic meanwhile.
std::string PumpForLine(BackgroundProcess& process) {
    const guint watch = g_unix_fd_add(
        process.OutputFd(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP),
        [](int, GIOCondition condition, gpointer) { return (condition & G_IO_HUP) ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE; },
        nullptr);
    std::optional<std::string> line;
    RunUntil([&] {
        process.ReadAvailable();
        line = process.TakeLine();
        return line.has_value();
    });
    if (GSource* source = g_main_context_find_source_by_id(nullptr, watch)) g_source_destroy(source);
    return line.value_or("");
}

std::string HexWindow(unsigned long xid) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", xid);
    return text;
}

std::string FieldAfter(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    if (at == std::string::npos) return {};
    const size_t start = at + label.size();
    return text.substr(start, text.find_first_of(" \n", start) - start);
}

TEST(TrayIconTest, XEmbedIconEmbedsInATrayStartedLaterAndClicksOnce) {
    QUENVAIL_REQUIRE_GTK();
    if (os::FindProgramInPath("trayer").empty()) GTEST_SKIP() << "trayer is not installed";
    EXPECT_FALSE(TTrayIcon::IsSupported()) << "neither a tray nor a watcher yet";

    TTrayIcon icon;
    ASSERT_EQ(icon.Kind(), TTrayKind::XEmbed);
    icon.SetTitle("Quenvail");
    icon.SetIcon(LoadPngResource("MAIN_TRAY_ICON_WINDOWS_24"));
    int clicks = 0;
    icon.OnClick = [&](TCustomTrayIcon&) { ++clicks; };
    icon.SetVisible(true);
    DrainEvents();
    EXPECT_FALSE(gtk_status_icon_is_embedded(icon.StatusIcon()));

    BackgroundProcess tray({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                            "--SetDockType", "true", "--expand", "false"});
    ASSERT_TRUE(RunUntil([&] { return gtk_status_icon_is_embedded(icon.StatusIcon()); })) << "never embedded";
    EXPECT_TRUE(TTrayIcon::IsSupported());
    gchar* tip = gtk_status_icon_get_tooltip_text(icon.StatusIcon());
    EXPECT_STREQ(tip, "Quenvail");
    g_free(tip);
    // The size is the tray's.
    RunUntil([&] { return icon.GetIconSize().Width == gtk_status_icon_get_size(icon.StatusIcon()); });
    EXPECT_EQ(icon.GetIconSize().Width, gtk_status_icon_get_size(icon.StatusIcon()));

    // The icon's window sits inside the tray, not on the root window.
    const unsigned long xid = gtk_status_icon_get_x11_window_id(icon.StatusIcon());
    const testsupport::ExecResult tree = testsupport::RunProcess({"xwininfo", "-tree", "-id", HexWindow(xid)});
    ASSERT_TRUE(tree.Ok()) << tree.Describe();
    const std::string root = FieldAfter(tree.out, "Root window id: ");
    const std::string parent = FieldAfter(tree.out, "Parent window id: ");
    EXPECT_FALSE(parent.empty()) << tree.out;
    EXPECT_NE(parent, root) << tree.out;

    // A real press and release on the icon: one click.
    const testsupport::ExecResult click =
        testsupport::RunProcess({"xdotool", "mousemove", "--window", std::to_string(xid), "4", "4", "click", "1"});
    ASSERT_TRUE(click.Ok()) << click.Describe();
    EXPECT_TRUE(RunUntil([&] { return clicks > 0; }));
    DrainEvents();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(icon.Pressed());

    // A release that no press on the icon preceded: nothing.
    GdkEvent* release = gdk_event_new(GDK_BUTTON_RELEASE);
    release->button.button = GDK_BUTTON_PRIMARY;
    gboolean handled = FALSE;
    g_signal_emit_by_name(icon.StatusIcon(), "button-release-event", release, &handled);
    gdk_event_free(release);
    EXPECT_EQ(clicks, 1);

    // Hidden and shown again: out of the tray and back.
    icon.SetVisible(false);
    EXPECT_TRUE(RunUntil([&] { return !gtk_status_icon_is_embedded(icon.StatusIcon()); }));
    icon.SetVisible(true);
    EXPECT_TRUE(RunUntil([&] { return gtk_status_icon_is_embedded(icon.StatusIcon()); }));
}

TEST(TrayIconTest, StatusNotifierItemRegistersWithTheWatcherAndItsMenuStartsWithShow) {
    QUENVAIL_REQUIRE_GTK();
    BackgroundProcess watcher(
        {testsupport::kPython3, std::string(QUENVAIL_SOURCE_DIR) + "/platform/widgets/tests/sni_watcher.py"});
    ASSERT_EQ(watcher.ReadLine(), "READY") << watcher.RestOfOutput(std::chrono::seconds(1));
    EXPECT_TRUE(TTrayIcon::IsSupported());

    TPopupMenu menu;
    menu.Add("Scan now");
    std::optional<TTrayIcon> icon;
    icon.emplace();
    ASSERT_EQ(icon->Kind(), TTrayKind::StatusNotifier);
    int clicks = 0;
    icon->OnClick = [&](TCustomTrayIcon&) { ++clicks; };
    icon->SetTitle("Quenvail");
    icon->SetPopupMenu(&menu);
    icon->SetIcon(LoadPngResource("MAIN_TRAY_ICON_WINDOWS_24"));
    icon->SetVisible(true);

    const std::string registered = PumpForLine(watcher);
    EXPECT_EQ(registered.rfind("REGISTERED ", 0), 0u) << registered;
    EXPECT_EQ(PumpForLine(watcher), "MENU Show|-|Scan now");
    EXPECT_EQ(PumpForLine(watcher), "CLICKED");
    EXPECT_TRUE(RunUntil([&] { return clicks == 1; })) << "the Show item raises OnClick";

    // The picture went to the host as a PNG in the runtime folder, and goes with the icon.
    std::vector<std::string> pictures;
    const std::string folder = os::PrivateRuntimeFolder();
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".png") pictures.push_back(entry.path().string());
    ASSERT_EQ(pictures.size(), 1u);
    icon.reset();
    EXPECT_FALSE(std::filesystem::exists(pictures.front()));
}

}  // namespace

G_GNUC_END_IGNORE_DEPRECATIONS
