// Opens the About box for a given database, as the main window's About action does, for
// the desktop test that reads it through the accessibility bus. The interface language
// comes from the locale; the links from the database's settings. Writes "demo: ..." lines
// and ends when the box is closed.
//
//   app_about_demo DATABASE [NOW]     NOW: the local time as a day number (default: the clock)

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/views/GUI.About.h"
#include "core/catalog/Core.Database.h"
#include "core/i18n/Core.Lang.h"
#include "platform/rtl/Rtl.DateTime.h"
#include "platform/widgets/Widgets.Application.h"

using namespace quenvail;
using namespace quenvail::app;

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: app_about_demo DATABASE [NOW]\n");
        return 2;
    }
    const std::string file = argv[1];
    const rtl::TDateTime now = argc == 3 ? std::strtod(argv[2], nullptr) : rtl::Now();
    std::string failure;
    if (!widgets::Application().Initialize(&argc, &argv, &failure)) {
        std::fprintf(stderr, "app_about_demo: %s\n", failure.c_str());
        return 1;
    }
    core::StartLanguage();
    {
        core::TDatabase database(file);
        const TAboutLinks links{database.GetConfigText("WebPageUrl", ""), database.GetConfigText("SupportPageUrl", "")};
        TfmAbout about(nullptr, ReadAboutStats(database), links, now);
        std::printf("demo: shown\n");
        std::fflush(stdout);
        const widgets::TModalResult result = about.ShowModal();
        std::printf("demo: closed %d\n", static_cast<int>(result));
        std::fflush(stdout);
    }
    core::StopLanguage();
    widgets::Application().Shutdown();
    return 0;
}
