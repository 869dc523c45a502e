// Start-up on the desktop session: X11, the main thread, the main dispatcher on the GLib
// loop, and the desktop answers installed for the operating-system services.
#include "platform/widgets/Widgets.Application.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/os/OSUtil.h"
#include "platform/rtl/Rtl.Dispatcher.h"
#include "platform/widgets/Widgets.Clipboard.h"
#include "platform/widgets/Widgets.DesktopTheme.h"
#include "platform/widgets/Widgets.MainThread.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "tests/netns/Process.h"
#include "tests/support/ScopedEnv.h"

namespace {

using namespace quenvail::widgets;

constexpr const char* kShutdownProbeVariable = "QUENVAIL_SHUTDOWN_PROBE";

// A run of this binary with kShutdownProbeVariable set: start-up, calls queued by a worker
// that the loop never ran, the clipboard owned, then Shutdown and calls queued after it.
// Prints what ran when, and ends before any test runs.
const bool shutdownProbeRun = [] {
    if (!std::getenv(kShutdownProbeVariable)) return false;
    if (!Application().Initialize()) _exit(2);
    Clipboard().SetAsText("kept at exit");
    std::string order;
    std::thread before([&] {
        for (char c : std::string("abc")) quenvail::rtl::MainDispatcher().Queue([&order, c] { order += c; });
    });
    before.join();
    Application().Shutdown();
    order += '|';
    // Unbound: nothing wakes the freed source; RunPending alone runs them.
    std::thread after([&] {
        for (char c : std::string("de")) quenvail::rtl::MainDispatcher().Queue([&order, c] { order += c; });
    });
    after.join();
    order += '|';
    quenvail::rtl::MainDispatcher().RunPending(0);
    std::printf("%s\n", order.c_str());
    std::fflush(stdout);
    _exit(0);
}();

TEST(ApplicationTest, StartsOnX11AndBindsTheMainThread) {
    QUENVAIL_REQUIRE_GTK();
    // By its type's name: the X11 headers define names (None, Bool, Status) that clash with
    // the test framework's and the widget set's.
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(gdk_display_get_default()), "GdkX11Display");
    EXPECT_TRUE(IsMainThread());
    EXPECT_TRUE(quenvail::rtl::MainDispatcher().InDispatchThread());
    // A second start changes nothing.
    EXPECT_TRUE(Application().Initialize());
}

#ifndef NDEBUG
// In a debug build a widget-set entry point called from another thread stops the process
// saying where, instead of touching GTK from there.
TEST(ApplicationTest, AnEntryPointOffTheMainThreadStopsTheProcess) {
    BindMainThread();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([] { AssertMainThread("TForm::Show"); }).join(),
                 "TForm::Show called off the main thread");
    AssertMainThread("on the main thread");  // returns
}
#endif

TEST(ApplicationTest, WorkersReachTheLoopThroughTheMainDispatcher) {
    QUENVAIL_REQUIRE_GTK();
    std::atomic<bool> done{false};
    bool ranInLoop = false;
    std::thread worker([&] {
        quenvail::rtl::MainDispatcher().Synchronize([&] { ranInLoop = Application().ModalLevel() == 1 && IsMainThread(); });
        quenvail::rtl::MainDispatcher().Queue([&] { done = true; });
    });
    Application().RunModalLoop([&] { return done.load(); });
    worker.join();
    EXPECT_TRUE(ranInLoop);
}

TEST(ApplicationTest, TerminateEndsRunAndModalLoops) {
    BindMainThread();
    // An application object of its own: the process-wide one must keep running for the
    // other tests. Run inside a modal loop opened from a timeout: Terminate ends both.
    struct Scene {
        TApplication application;
        bool modalReturned = false;
    } scene;
    g_timeout_add(1, [](gpointer data) -> gboolean {
        auto* s = static_cast<Scene*>(data);
        s->application.RunModalLoop([] { return false; });
        s->modalReturned = true;
        return G_SOURCE_REMOVE;
    }, &scene);
    g_timeout_add(5, [](gpointer data) -> gboolean {
        static_cast<Scene*>(data)->application.Terminate();
        return G_SOURCE_REMOVE;
    }, &scene);
    scene.application.Run();
    EXPECT_TRUE(scene.modalReturned);
    EXPECT_TRUE(scene.application.Terminated());
    // Once terminated, a loop started later returns at once.
    EXPECT_FALSE(scene.application.RunModalLoop([] { return false; }));
}

// A condition that throws, at the first look or a later one, ends the loop with its
// exception and leaves the modal level where it was.
TEST(ApplicationTest, AThrowingConditionLeavesTheModalLevel) {
    BindMainThread();
    TApplication application;
    for (int throwAt : {1, 3}) {
        SCOPED_TRACE(throwAt);
        int looks = 0;
        const guint tick = g_timeout_add(1, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
        EXPECT_THROW(application.RunModalLoop([&]() -> bool {
            if (++looks == throwAt) throw std::runtime_error("condition failed");
            return false;
        }),
                     std::runtime_error);
        g_source_remove(tick);
        EXPECT_EQ(application.ModalLevel(), 0);
    }
}

TEST(ApplicationTest, OperatingSystemServicesGetTheThemesAnswers) {
    QUENVAIL_REQUIRE_GTK();
    quenvail::os::TOSUtil& util = quenvail::os::GetOSUtil();
    ASSERT_TRUE(util.WindowColorSource);
    const quenvail::os::TRGBColor theme = ThemeWindowColor();
    const quenvail::os::TRGBColor seen = util.WindowColorSource();
    EXPECT_EQ(seen.Red, theme.Red);
    EXPECT_EQ(seen.Green, theme.Green);
    EXPECT_EQ(seen.Blue, theme.Blue);

    // What a window of the theme really paints: a realised window's style context.
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GdkRGBA* painted = nullptr;
    gtk_style_context_get(gtk_widget_get_style_context(window), GTK_STATE_FLAG_NORMAL,
                          GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &painted, nullptr);
    ASSERT_NE(painted, nullptr);
    EXPECT_EQ(seen.Red, static_cast<int>(painted->red * 255 + 0.5));
    EXPECT_EQ(seen.Green, static_cast<int>(painted->green * 255 + 0.5));
    EXPECT_EQ(seen.Blue, static_cast<int>(painted->blue * 255 + 0.5));
    gdk_rgba_free(painted);
    gtk_widget_destroy(window);

    gint width = 0, height = 0;
    ASSERT_TRUE(gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &width, &height));
    const quenvail::os::TIconSize icon = util.GetSmallIconSize();
    EXPECT_EQ(icon.Width, width);
    EXPECT_EQ(icon.Height, height);
}

TEST(ApplicationTest, ShutdownDrainsQueuedCallsAndLeavesRunPendingWorking) {
    QUENVAIL_REQUIRE_GTK();
    quenvail::testsupport::ScopedEnv probe(kShutdownProbeVariable, "1");
    quenvail::testsupport::ScopedEnv reuse(gtktest::kReuseDisplayVariable, "1");
    const auto result = quenvail::testsupport::RunProcess({"/proc/self/exe"}, std::chrono::seconds(20));
    ASSERT_TRUE(result.Ok()) << result.Describe();
    EXPECT_EQ(result.out, "abc||de\n");
}

// The kept answer follows a change of theme: dark, then light again.
TEST(ApplicationTest, WindowColourFollowsTheThemeToDarkAndBack) {
    QUENVAIL_REQUIRE_GTK();
    quenvail::os::TOSUtil& util = quenvail::os::GetOSUtil();
    GtkSettings* settings = gtk_settings_get_default();
    ASSERT_FALSE(util.IsDarkWindowColor());
    g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
    EXPECT_TRUE(util.IsDarkWindowColor());
    const quenvail::os::TRGBColor dark = util.WindowColorSource();
    const quenvail::os::TRGBColor theme = ThemeWindowColor();
    EXPECT_EQ(dark.Red, theme.Red);
    EXPECT_EQ(dark.Green, theme.Green);
    EXPECT_EQ(dark.Blue, theme.Blue);
    g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
    EXPECT_FALSE(util.IsDarkWindowColor());
}

}  // namespace
