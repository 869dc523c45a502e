// The notification-area icon on the tests' private desktop: an XEmbed tray (trayer) that
// embeds the icon, and a StatusNotifierWatcher written for the test (sni_watcher.py) on the
// desktop's session bus.

#include "platform/widgets/Widgets.TrayIcon.Linux.h"

#include <glib-unix.h>
#include <signal.h>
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
#include "platform/widgets/tests/HelperOutput.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"
#include "tests/netns/Process.h"
#include "tests/support/BackgroundProcess.h"

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

using namespace quenvail;
using namespace quenvail::widgets;
using quenvail::testsupport::BackgroundProcess;
using quenvail::widgets::testing::DrainEvents;
using quenvail::widgets::testing::PumpForLine;
using quenvail::widgets::testing::RunUntil;

namespace {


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

// The window that holds an X window, as the server says; empty when that is the root
// window or the window does not exist.
std::string ParentWindow(unsigned long xid) {
    const testsupport::ExecResult tree = testsupport::RunProcess({"xwininfo", "-tree", "-id", HexWindow(xid)});
    if (!tree.Ok()) return {};
    const std::string parent = FieldAfter(tree.out, "Parent window id: ");
    return parent == FieldAfter(tree.out, "Root window id: ") ? std::string() : parent;
}

// Whether an X window and all that holds it are mapped, so that a click can reach it.
bool IsViewable(unsigned long xid) {
    const testsupport::ExecResult info = testsupport::RunProcess({"xwininfo", "-id", HexWindow(xid)});
    return info.Ok() && FieldAfter(info.out, "Map State: ") == "IsViewable";
}

// Where the window is on the screen ("x,y"), empty when it cannot be read.
std::string ScreenPosition(unsigned long xid) {
    const testsupport::ExecResult info = testsupport::RunProcess({"xwininfo", "-id", HexWindow(xid)});
    if (!info.Ok()) return {};
    return FieldAfter(info.out, "Absolute upper-left X:  ") + "," + FieldAfter(info.out, "Absolute upper-left Y:  ");
}

// True once the window has stood at one place for several looks in a row: a tray that
// sizes its panel to its icons moves them after it has taken them, and a click aimed while
// they move lands beside the icon.
bool WaitUntilStill(unsigned long xid) {
    std::string last;
    int same = 0;
    return RunUntil([&] {
        const std::string now = ScreenPosition(xid);
        same = (!now.empty() && now == last) ? same + 1 : 0;
        last = now;
        return same >= 3;
    });
}

std::vector<std::string> TrayCommand() {
    return {"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
            "--SetDockType", "true", "--expand", "false"};
}

// Collects the warnings and criticals the toolkit logs while alive.
class TToolkitComplaints {
public:
    TToolkitComplaints() {
        for (const char* domain : kDomains)
            handlers_.push_back(g_log_set_handler(
                domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), &Collect, this));
    }
    ~TToolkitComplaints() {
        for (size_t i = 0; i < handlers_.size(); ++i) g_log_remove_handler(kDomains[i], handlers_[i]);
    }
    TToolkitComplaints(const TToolkitComplaints&) = delete;
    TToolkitComplaints& operator=(const TToolkitComplaints&) = delete;
    const std::string& Text() const { return text_; }

private:
    static constexpr const char* kDomains[] = {"Gtk", "Gdk", "GLib", "GLib-GObject"};
    static void Collect(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer self) {
        static_cast<TToolkitComplaints*>(self)->text_ += std::string(domain) + ": " + message + "\n";
    }
    std::vector<guint> handlers_;
    std::string text_;
};

// Clicks an icon's window once with a real press and release.
void ClickWindow(unsigned long xid) {
    const testsupport::ExecResult click =
        testsupport::RunProcess({"xdotool", "mousemove", "--window", std::to_string(xid), "4", "4", "click", "1"});
    EXPECT_TRUE(click.Ok()) << click.Describe();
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

    BackgroundProcess tray(TrayCommand());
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
    EXPECT_FALSE(ParentWindow(xid).empty());

    // A real press and release on the icon: one click.
    ClickWindow(xid);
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
    EXPECT_EQ(icon.StatusIcon(), nullptr);
    EXPECT_TRUE(RunUntil([&] { return ParentWindow(xid).empty(); })) << "the hidden icon is still in the tray";
    icon.SetVisible(true);
    ASSERT_NE(icon.StatusIcon(), nullptr);
    EXPECT_TRUE(RunUntil([&] { return gtk_status_icon_is_embedded(icon.StatusIcon()); }));
}

// A panel that restarts: its tray is killed while the icon sits in it, at the moment the
// tray has taken the icon's window (when it may not yet have told the server to keep that
// window, which then goes down with the tray), once the icon has settled there, and just
// before the program hides the icon. The program lives on, every next tray gets a working
// icon, and the toolkit complains of nothing.
TEST(TrayIconTest, XEmbedIconOutlivesKilledTraysAndDocksInTheNextOne) {
    QUENVAIL_REQUIRE_GTK();
    if (os::FindProgramInPath("trayer").empty()) GTEST_SKIP() << "trayer is not installed";
    TToolkitComplaints complaints;
    TTrayIcon icon;
    icon.SetTitle("Quenvail");
    icon.SetIcon(LoadPngResource("MAIN_TRAY_ICON_WINDOWS_24"));
    int clicks = 0;
    icon.OnClick = [&](TCustomTrayIcon&) { ++clicks; };
    icon.SetVisible(true);
    const auto embedded = [&] { return icon.StatusIcon() != nullptr && gtk_status_icon_is_embedded(icon.StatusIcon()); };

    enum class TKill { OnDocking, Settled, BeforeHiding };
    for (const TKill when : {TKill::OnDocking, TKill::Settled, TKill::BeforeHiding}) {
        SCOPED_TRACE("kill " + std::to_string(static_cast<int>(when)));
        BackgroundProcess tray(TrayCommand());
        ASSERT_TRUE(RunUntil(embedded)) << "never embedded";
        if (when != TKill::OnDocking) {
            // The old trays' windows went with their connections: a parent is this tray's.
            EXPECT_FALSE(ParentWindow(gtk_status_icon_get_x11_window_id(icon.StatusIcon())).empty());
        }
        tray.Signal(SIGKILL);
        ASSERT_TRUE(tray.WaitExit().has_value());
        if (when == TKill::BeforeHiding) {
            icon.SetVisible(false);
            icon.SetVisible(true);
        }
        EXPECT_TRUE(RunUntil([&] { return !embedded(); }));
        // Every answer of the server about the windows that went with the tray, errors too.
        gdk_display_sync(gdk_display_get_default());
        DrainEvents();
    }

    BackgroundProcess tray(TrayCommand());
    ASSERT_TRUE(RunUntil(embedded)) << "not back in a tray";
    const unsigned long xid = gtk_status_icon_get_x11_window_id(icon.StatusIcon());
    EXPECT_FALSE(ParentWindow(xid).empty());
    // Docked when the tray takes the window; shown once the tray maps it, and clicked once
    // the tray has stopped moving it.
    ASSERT_TRUE(RunUntil([&] { return IsViewable(xid); })) << "the icon never showed in the tray";
    ASSERT_TRUE(WaitUntilStill(xid)) << "the icon kept moving";
    ClickWindow(xid);
    EXPECT_TRUE(RunUntil([&] { return clicks > 0; }));
    gdk_display_sync(gdk_display_get_default());
    DrainEvents();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(complaints.Text(), "");
}

// The host shows only the menu, and the program's pop-up menu already has its own item that
// shows the window: the host gets that menu as it is, with no second Show before it.
TEST(TrayIconTest, StatusNotifierItemRegistersWithTheWatcherAndShowsThePopupMenuAsItIs) {
    QUENVAIL_REQUIRE_GTK();
    BackgroundProcess watcher(
        {testsupport::kPython3, std::string(QUENVAIL_SOURCE_DIR) + "/platform/widgets/tests/sni_watcher.py"});
    ASSERT_EQ(watcher.ReadLine(), "READY") << watcher.RestOfOutput(std::chrono::seconds(1));
    EXPECT_TRUE(TTrayIcon::IsSupported());

    TPopupMenu menu;
    int shows = 0;
    menu.Add("Show Quenvail").OnClick = [&](TMenuItem&) { ++shows; };
    menu.Add("Scan Now");
    menu.Items().AddSeparator();
    menu.Add("Quit");
    std::optional<TTrayIcon> icon;
    icon.emplace();
    ASSERT_EQ(icon->Kind(), TTrayKind::StatusNotifier);
    int clicks = 0;
    icon->OnClick = [&](TCustomTrayIcon&) { ++clicks; };
    icon->SetTitle("Quenvail");
    icon->SetShowCaption("Show Quenvail");
    icon->SetPopupMenu(&menu);
    icon->SetIcon(LoadPngResource("MAIN_TRAY_ICON_WINDOWS_24"));
    icon->SetVisible(true);

    const std::string registered = PumpForLine(watcher);
    EXPECT_EQ(registered.rfind("REGISTERED ", 0), 0u) << registered;
    EXPECT_EQ(PumpForLine(watcher), "MENU Show Quenvail|Scan Now|-|Quit");
    EXPECT_EQ(PumpForLine(watcher), "CLICKED");
    EXPECT_TRUE(RunUntil([&] { return shows == 1; })) << "the first item is the pop-up menu's own";
    DrainEvents();
    EXPECT_EQ(clicks, 0);

    // The picture went to the host as a PNG in the runtime folder, and goes with the icon.
    std::vector<std::string> pictures;
    const std::string folder = os::PrivateRuntimeFolder();
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".png") pictures.push_back(entry.path().string());
    ASSERT_EQ(pictures.size(), 1u);
    icon.reset();
    EXPECT_FALSE(std::filesystem::exists(pictures.front()));
}

// With no pop-up menu (also one set and taken away again) the host's menu is the icon's own:
// one item, under the caption given, that raises OnClick, or nothing would show the window.
TEST(TrayIconTest, StatusNotifierItemWithoutAPopupMenuOffersShow) {
    QUENVAIL_REQUIRE_GTK();
    BackgroundProcess watcher(
        {testsupport::kPython3, std::string(QUENVAIL_SOURCE_DIR) + "/platform/widgets/tests/sni_watcher.py"});
    ASSERT_EQ(watcher.ReadLine(), "READY") << watcher.RestOfOutput(std::chrono::seconds(1));

    TPopupMenu menu;
    menu.Add("Scan Now");
    TTrayIcon icon;
    ASSERT_EQ(icon.Kind(), TTrayKind::StatusNotifier);
    int clicks = 0;
    icon.OnClick = [&](TCustomTrayIcon&) { ++clicks; };
    icon.SetPopupMenu(&menu);
    icon.SetPopupMenu(nullptr);
    icon.SetShowCaption("Open Quenvail");
    icon.SetVisible(true);

    const std::string registered = PumpForLine(watcher);
    EXPECT_EQ(registered.rfind("REGISTERED ", 0), 0u) << registered;
    EXPECT_EQ(PumpForLine(watcher), "MENU Open Quenvail");
    EXPECT_EQ(PumpForLine(watcher), "CLICKED");
    EXPECT_TRUE(RunUntil([&] { return clicks == 1; })) << "the Show item raises OnClick";
}

}  // namespace

G_GNUC_END_IGNORE_DEPRECATIONS
