// One manual version check with its prompts in the application's message boxes, as the
// main window wires them, for the desktop test that answers them as a user would. Writes
// "demo: ..." lines and ends when the check has been reported.
//
//   app_update_demo VERSION_FILE_URL DOWNLOAD_PAGE_URL OUR_VERSION

#include <cstdio>
#include <string>

#include "app/update/General.OnlineUpdate.h"
#include "app/views/GUI.Common.h"
#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/demo/DemoOutput.h"

using namespace quenvail;
using namespace quenvail::app;

namespace {

using quenvail::widgets::demos::Say;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: app_update_demo VERSION_FILE_URL DOWNLOAD_PAGE_URL OUR_VERSION\n");
        return 2;
    }
    std::string failure;
    if (!widgets::Application().Initialize(&argc, &argv, &failure)) {
        std::fprintf(stderr, "app_update_demo: %s\n", failure.c_str());
        return 1;
    }
    SetUpMessageBoxes();
    {
        TOnlineUpdate checker(argv[1], argv[2]);
        checker.ProductVersion = argv[3];
        checker.ShowMessageProc = [](TUpdateMessageKind kind, const std::string& text) {
            const bool answer = ShowUpdateMessage(static_cast<uint8_t>(kind), text);
            Say("message " + std::to_string(static_cast<int>(kind)) + " " + text);
            widgets::Application().Terminate();   // once the box is answered
            return answer;
        };
        checker.NewVersionProc = [](const std::string& current, const std::string& latest) {
            const bool download = AskDownloadUpdate(current, latest);
            Say(std::string("update ") + current + " " + latest + (download ? " download" : " later"));
            widgets::Application().Terminate();
            return download;
        };
        checker.Check(false);
        Say("checking");
        widgets::Application().Run();
        Say("checked");
    }
    widgets::Application().Shutdown();
    return 0;
}
