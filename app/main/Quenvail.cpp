// The program: the single-instance test first (a second start hands its command line to
// the running program, which brings its window forward, and ends), then the install lock,
// the toolkit, the main window and the event loop; after the loop the window is destroyed
// (saving the settings and waiting for the probing workers) and only then the rest is
// released.
//
// SIGTERM, SIGINT and SIGHUP end the program as its Quit command does.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/AppInstance.Posix.h"
#include "app/GUI.MainView.h"
#include "app/views/GUI.Common.h"
#include "core/catalog/Core.Database.h"
#include "core/i18n/Core.Lang.h"
#include "platform/os/Core.AutoRun.h"
#include "platform/os/Core.Install.h"
#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/Widgets.SecretStore.h"
#include "platform/widgets/Widgets.TrayIcon.h"
#include "platform/widgets/Widgets.UnixSignals.h"

using namespace quenvail;

namespace {

// What the program says when it has no desktop to show its window on.
void ReportNoDesktop(const std::string& failure) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0'))
        std::fprintf(stderr, "Quenvail needs a graphical desktop session: DISPLAY is not set\n");
    else
        std::fprintf(stderr, "Quenvail needs a graphical desktop session: %s\n", failure.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    // A runtime folder that is not private to the user (or cannot be made) leaves no safe
    // place for the single-instance lock: the program says so and ends.
    std::string instanceFailure;
    try {
        app::CreateGlobalAppInstance(args);
    } catch (const std::exception& error) {
        instanceFailure = error.what();
        std::fprintf(stderr, "Quenvail could not start: %s\n", error.what());
    }
    if (instanceFailure.empty() && !app::GlobalAppInstance()->IsFirstInstance()) {
        app::FreeGlobalAppInstance();
        return 0;
    }
    // Held until the process ends, so that an installation script sees the program run.
    if (instanceFailure.empty()) os::HoldInstallLock();

    std::string failure;
    if (!widgets::Application().Initialize(&argc, &argv, &failure)) {
        ReportNoDesktop(failure);
        app::FreeGlobalAppInstance();
        return 1;
    }
    core::StartLanguage();
    app::SetUpMessageBoxes();
    if (!instanceFailure.empty()) {
        app::ShowError(instanceFailure);
        core::StopLanguage();
        widgets::Application().Shutdown();
        return 1;
    }
    int status = 0;
    try {
        // The mail password lives in the desktop's keyring when the session has one; made
        // before the window, it outlives the window's last save.
        widgets::TSecretStore keyring;
        app::TMainWindowOptions options;
        options.Arguments.assign(args.begin() + 1, args.end());
        options.SettingsEnvironment.Keyring = &keyring;
        // Started with the session and able to live in the notification area: no window.
        options.HiddenStart = os::AutoRunStatus().IsEnabled() && widgets::IsTraySupported();
        const bool hidden = options.HiddenStart;
        app::TfmQVLMain fmQVLMain(std::move(options));
        if (!hidden) fmQVLMain.Show();
        app::GlobalAppInstance()->OnSecondInstance = [&fmQVLMain](app::TAppInstance& sender,
                                                                  const std::vector<std::string>& params) {
            fmQVLMain.SecondInstanceHandler(sender, params);
        };
        widgets::TUnixSignalWatch endSignals(widgets::TUnixSignalWatch::EndSignals(),
                                             [&fmQVLMain](int) { fmQVLMain.Actions().EndSession(); });
        widgets::Application().Run();
        app::GlobalAppInstance()->OnSecondInstance = nullptr;
    } catch (const std::exception& error) {
        // The window could not be made (a database it cannot read, say): said on standard
        // error and in a box, and the program ends with a failure.
        app::GlobalAppInstance()->OnSecondInstance = nullptr;
        std::fprintf(stderr, "Quenvail could not start: %s\n", error.what());
        app::ShowError(error.what());
        status = 1;
    }
    app::FreeGlobalAppInstance();
    core::CloseDatabase();
    core::StopLanguage();
    widgets::Application().Shutdown();
    return status;
}
