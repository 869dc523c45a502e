// A window of the kinds of widgets the program's windows use (a list with column headings,
// buttons, an HTML status line with a state chip), with dark mode enabled at start when
// asked. The dark-mode
// desktop test reads it through the accessibility bus and samples its screenshot's pixels.
// It writes "demo: ..." lines for the test to follow and runs until it is stopped.
//
// Switches:
//   --dark   enables dark mode before the window is made

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/Linux.DarkMode.h"
#include "app/views/GUI.FormHtmlView.h"
#include "app/views/GUI.SharedStyle.h"
#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/Widgets.Controls.Buttons.h"
#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/Widgets.Controls.Lists.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/demo/DemoOutput.h"

namespace {

using namespace quenvail;
using namespace quenvail::widgets;

using quenvail::widgets::demos::Say;

}  // namespace

int main(int argc, char** argv) {
    bool dark = false;
    for (int i = 1; i < argc; ++i) dark = dark || std::string_view(argv[i]) == "--dark";
    std::string failure;
    if (!Application().Initialize(&argc, &argv, &failure)) {
        Say("no display: " + failure);
        return 2;
    }
    app::TDarkMode darkMode;
    if (dark) Say(darkMode.Enable() ? "dark mode on" : "dark mode unsupported");
    {
        TForm form;
        form.SetCaption("Quenvail dark mode demo");
        form.SetSize(520, 360);
        form.SetBorderWidth(10);
        form.OnClose = [](TForm&, TCloseAction&) { Application().Terminate(); };
        TPanel& client = form.Client();
        client.SetSpacing(8);
        TListView& list = client.Add<TListView>("Device", "Address");
        list.SetExpand(true);
        list.AddItem("printer", "10.0.0.7");
        list.AddItem("router", "10.0.0.1");
        TPanel& commands = client.Add<TPanel>(TOrientation::Horizontal);
        commands.SetSpacing(6);
        commands.Add<TButton>("Scan Now");
        commands.Add<TButton>("Settings");
        app::TGlimmetHtmlView status;
        client.Insert(status.Control());
        status.SetWidth(500);
        std::vector<app::TStatusPart> parts(2);
        app::MakeChipPart(parts[0], "", "", "Idle");
        app::MakeStatusPart(parts[1], "count", "text", "", "2 devices on the network");
        status.ShowStatusParts(".line{display:flex;gap:8px}.chip{background:var(--chip);padding:2px 10px;"
                               "border-radius:8px}",
                               parts);
        form.Show();
        Say("ready");
        Application().Run();
    }
    Application().Shutdown();
    return 0;
}
