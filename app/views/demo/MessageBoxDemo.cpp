// Opens the application's message boxes one after the other for the desktop test, which
// answers them as a user would, and writes "demo: ..." lines with what each returned.
//
//   app_box_demo          the sequence below, each box after the last one closed

#include <cstdio>
#include <string>
#include <thread>

#include "app/views/GUI.Common.h"
#include "app/views/GUI.MessageBox.h"
#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/demo/DemoOutput.h"

using namespace quenvail;
using namespace quenvail::app;

namespace {

using quenvail::widgets::demos::Say;

}  // namespace

int main(int argc, char** argv) {
    std::string failure;
    if (!widgets::Application().Initialize(&argc, &argv, &failure)) {
        std::fprintf(stderr, "app_box_demo: %s\n", failure.c_str());
        return 1;
    }
    SetUpMessageBoxes();
    OnBoxShown = [](TfmBox& box) {
        Say("shown " + box.Caption() + " width=" + std::to_string(box.Body().RequestedWidth()) +
            " scrollable=" + std::to_string(box.Body().Scrollable));
    };

    // An error of two lines, closed four ways: Escape, Enter, the OK button, the close box.
    for (int i = 1; i <= 4; ++i) {
        ShowError("first <line>\nsecond");
        Say("error closed " + std::to_string(i));
    }
    Say(std::string("answer ") + (AskQuestion("Keep the device list?", "Keep", "Clear") ? "first" : "second"));

    TBoxSpec radios;
    InitBoxSpec(radios, TBoxKind::bkQuestion, "Choose", "Which format?");
    radios.Radios = {"alpha", "bravo", "charlie"};
    radios.RadioIndex = 1;
    TBoxResult result;
    ShowBox(result, radios);
    Say("radios button=" + std::to_string(result.Button) + " radio=" + std::to_string(result.Radio));

    TBoxSpec key;
    InitBoxSpec(key, TBoxKind::bkPassword, "Key", "Enter the key");
    key.Inputs = {{"Key", "", true}};
    key.Buttons = {"OK"};
    ShowBox(result, key, [](const TBoxResult& candidate, std::string&, int32_t&) {
        Say("validating '" + candidate.Values[0] + "'");
        return !candidate.Values[0].empty();
    });
    Say("key button=" + std::to_string(result.Button) + " value=" + result.Values[0]);

    std::string tall;
    for (int i = 1; i <= 60; ++i) tall += "Line " + std::to_string(i) + " of a message longer than any screen\n";
    ShowInfo(tall);
    Say("long closed");

    std::thread worker([] {
        try {
            ShowError("from a worker thread");
            Say("thread showed a box");
        } catch (const EInvalidOperation& e) {
            Say(std::string("thread raised ") + e.what());
        }
    });
    worker.join();
    Say("done");
    return 0;
}
