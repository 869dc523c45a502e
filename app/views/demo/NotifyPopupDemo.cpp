// The notification pop-up with the devices given on the command line, for the tests that
// drive it on a private desktop. Each argument "IP=MAC" adds a device in order; "--manual
// ADDRESS" sets the user manual's address. The program writes "demo: ready" once the window
// shows and "demo: freed" when the window has freed itself after its close, and then ends.

#include <cstdio>
#include <string>
#include <string_view>

#include "app/GUI.DeviceImages.h"
#include "app/views/GUI.NotifyPopup.h"
#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/demo/DemoOutput.h"

namespace {

using namespace quenvail;

using quenvail::widgets::demos::Say;

// The pop-up that tells when it is gone and ends the program then.
class TDemoPopup final : public app::TfmNotifyPopup {
public:
    ~TDemoPopup() override {
        Say("freed");
        widgets::Application().Terminate();
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::string failure;
    if (!widgets::Application().Initialize(&argc, &argv, &failure)) {
        Say("no display: " + failure);
        return 2;
    }
    {
        app::TDeviceImageList images;
        images.LoadImages();
        auto* popup = new TDemoPopup();  // frees itself when closed
        popup->SetDeviceImages(&images);
        int devices = 0;
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            if (arg == "--manual" && i + 1 < argc) {
                popup->SetManualAddress(argv[++i]);
                continue;
            }
            const size_t equals = arg.find('=');
            if (equals == std::string_view::npos) continue;
            popup->AddDevice(std::string(arg.substr(0, equals)), std::string(arg.substr(equals + 1)));
            ++devices;
        }
        popup->SetTitle("Devices not in the catalog were found: %d", devices);
        popup->Show();
        Say("ready");
        widgets::Application().Run();
    }
    widgets::Application().Shutdown();
    return 0;
}
