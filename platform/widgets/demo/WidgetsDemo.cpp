// The widget set's demo: one form with what the program's windows use (menu bar, toolbar
// with captions, an action on Ctrl+P, radio groups, a check item, a modal dialog with a
// spin edit, a drop-down and entries, a ticking timer, the save dialog, the clipboard),
// driven by the end-to-end test as a user would. Every event it sees is written as one
// line "demo: ..." to standard output, flushed at once, so that the test can follow.
//
// Switches:
//   --save-dir DIR       the folder the save dialog opens in
//   --report-screen      writes the work area and the pixels per inch, then quits
//   --report-privilege   writes whether the process started with raised privilege and
//                        which of the network capabilities it holds (the form still opens)

#include <sys/auxv.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "platform/widgets/Widgets.Actions.h"
#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/Widgets.Clipboard.h"
#include "platform/widgets/Widgets.Controls.Buttons.h"
#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/Widgets.Controls.Edits.h"
#include "platform/widgets/Widgets.Controls.Lists.h"
#include "platform/widgets/Widgets.Dialogs.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/Widgets.ImageList.h"
#include "platform/widgets/Widgets.Menus.h"
#include "platform/widgets/Widgets.Screen.h"
#include "platform/widgets/Widgets.Timers.h"
#include "platform/widgets/Widgets.ToolBar.h"
#include "platform/widgets/demo/DemoOutput.h"

namespace {

using namespace quenvail::widgets;

using quenvail::widgets::demos::Say;

struct DemoOptions {
    std::string saveDir;
    bool reportScreen = false;
    bool reportPrivilege = false;
};

DemoOptions ParseOptions(int argc, char** argv) {
    DemoOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--save-dir" && i + 1 < argc)
            options.saveDir = argv[++i];
        else if (arg == "--report-screen")
            options.reportScreen = true;
        else if (arg == "--report-privilege")
            options.reportPrivilege = true;
    }
    return options;
}

// The capability bits of one "CapXxx:" line of /proc/self/status, 0 when absent.
unsigned long long CapabilitySet(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field)) return std::stoull(line.substr(field.size()), nullptr, 16);
    return 0;
}

// AT_SECURE is what a file with capabilities sets (libraries then ignore parts of the
// environment); the permitted set says which capabilities the process may use.
void ReportPrivilege() {
    constexpr unsigned kNetBindService = 10, kNetRaw = 13;
    const unsigned long long permitted = CapabilitySet("CapPrm:");
    Say("privilege secure=" + std::to_string(getauxval(AT_SECURE)) +
        " cap_net_raw=" + std::to_string((permitted >> kNetRaw) & 1) +
        " cap_net_bind_service=" + std::to_string((permitted >> kNetBindService) & 1));
}

void ReportScreen() {
    const TScreenRect area = Screen().WorkArea();
    Say("workarea " + std::to_string(area.Left) + " " + std::to_string(area.Top) + " " +
        std::to_string(area.Width()) + " " + std::to_string(area.Height()));
    Say("ppi " + std::to_string(Screen().PixelsPerInch()));
}

// The modal dialog: a spin edit, a drop-down and two entries, OK and Cancel.
class SettingsDialog {
public:
    explicit SettingsDialog(TForm& owner) : form_(&owner) {
        form_.SetCaption("Demo settings");
        form_.SetBorderStyle(TFormBorderStyle::bsDialog);
        form_.SetPosition(TPosition::poOwnerFormCenter);
        form_.SetBorderWidth(10);
        form_.SetSize(340, 260);
        TPanel& client = form_.Client();
        client.SetSpacing(6);
        // Control captions are plain text ("&" would show as it is); the labels still lead
        // the keyboard focus to their controls.
        TLabel& threadsLabel = client.Add<TLabel>("Threads");
        threads_ = &client.Add<TSpinEdit>(1, 64, 1);
        threadsLabel.SetFocusControl(*threads_);
        threads_->SetValue(8);
        TLabel& spacingLabel = client.Add<TLabel>("Row spacing");
        spacing_ = &client.Add<TComboBox>();
        spacingLabel.SetFocusControl(*spacing_);
        spacing_->SetItems({"Compact", "Standard", "Expanded"});
        spacing_->SetItemIndex(1);
        name_ = &client.Add<TLabeledEdit>("Name");
        name_->SetTextHint("Device name");
        password_ = &client.Add<TLabeledEdit>("Password");
        password_->SetPasswordMode(true);
        TPanel& buttons = client.Add<TPanel>(TOrientation::Horizontal);
        buttons.SetSpacing(6);
        buttons.Add<TButton>("OK", mrOk).SetDefault(true);
        buttons.Add<TButton>("Cancel", mrCancel).SetCancel(true);
    }

    void Run() {
        Say("modal open");
        const TModalResult result = form_.ShowModal();
        Say(std::string("modal closed ") + (result == mrOk ? "ok" : "cancel") +
            " threads=" + std::to_string(threads_->Value()) + " spacing=" + spacing_->Text() +
            " name=" + name_->Text());
    }

private:
    TForm form_;
    TSpinEdit* threads_ = nullptr;
    TComboBox* spacing_ = nullptr;
    TLabeledEdit* name_ = nullptr;
    TLabeledEdit* password_ = nullptr;
};

// The demo's main form, laid out like the program's main window: actions shared by the
// menu, the toolbar and the buttons.
class DemoForm {
public:
    explicit DemoForm(DemoOptions options) : options_(std::move(options)) {
        form_.SetCaption("Quenvail widgets demo");
        form_.SetSize(640, 420);
        form_.SetPosition(TPosition::poScreenCenter);
        form_.OnClose = [](TForm&, TCloseAction&) { Application().Terminate(); };
        BuildActions();
        BuildMenu();
        BuildToolBar();
        BuildClient();
        ticker_.SetInterval(100);
        ticker_.SetOnTimer([this] { Say("tick " + std::to_string(++ticks_)); });
        ticker_.SetEnabled(true);
    }

    void Show() { form_.Show(); }

private:
    void BuildActions() {
        TAction& properties = actions_.NewAction("acProperties");
        properties.SetCaption("&Properties");
        properties.SetHint("View device properties");
        properties.SetShortCut(TextToShortCut("Ctrl+P"));
        properties.SetImageIndex(0);
        properties.OnExecute = [](TAction&) { Say("action print"); };

        TAction& save = actions_.NewAction("acSaveToFile");
        save.SetCaption("&Save...");
        save.SetHint("Save to file");
        save.SetImageIndex(1);
        save.OnExecute = [this](TAction&) { SaveToFile(); };

        TAction& settings = actions_.NewAction("acSettings");
        settings.SetCaption("S&ettings");
        settings.SetHint("Change settings");
        settings.SetImageIndex(2);
        settings.OnExecute = [this](TAction&) { SettingsDialog(form_).Run(); };

        TAction& grid = actions_.NewAction("acGrid");
        grid.SetCaption("Show &Grid");
        grid.SetAutoCheck(true);
        grid.OnExecute = [](TAction& a) { Say(std::string("check grid ") + (a.Checked() ? "on" : "off")); };

        // The MAC address formats: one radio group, shared by the menu and the radio buttons.
        for (const char* format : {"AABBCCDDEEFF", "AA-BB-CC-DD-EE-FF", "AA:BB:CC:DD:EE:FF"}) {
            TAction& mac = actions_.NewAction();
            mac.SetCaption(format);
            mac.SetGroupIndex(1);
            mac.SetAutoCheck(true);
            mac.OnExecute = [](TAction& a) { Say("radio " + a.Caption()); };
            macFormats_.push_back(&mac);
        }
        macFormats_.back()->SetChecked(true);
    }

    void BuildMenu() {
        TMenuItem& file = menu_.Add("&File");
        file.Add().SetAction(actions_.Find("acProperties"));
        file.Add().SetAction(actions_.Find("acSaveToFile"));
        file.Add().SetAction(actions_.Find("acSettings"));
        file.AddSeparator();
        file.Add("&Quit").OnClick = [this](TMenuItem&) { form_.Close(); };

        TMenuItem& view = menu_.Add("&View");
        view.Add().SetAction(actions_.Find("acGrid"));
        TMenuItem& formats = view.Add("&MAC Address Format");
        for (TAction* mac : macFormats_) formats.Add().SetAction(mac);
        // Row spacing: radio items of their own, without actions.
        TMenuItem& spacing = view.Add("&Row Spacing");
        for (const char* name : {"Compact", "Standard", "Expanded"}) {
            TMenuItem& item = spacing.Add(name);
            item.SetRadioItem(true);
            item.SetGroupIndex(2);
            item.SetAutoCheck(true);
            item.SetChecked(std::string_view(name) == "Standard");
            item.OnClick = [](TMenuItem& i) { Say("spacing " + i.Caption()); };
        }
    }

    void BuildToolBar() {
        pictures_.RegisterResolutions({24, 32, 48, 64});
        for (const char* prefix : {"TOOLBAR_PROPERTIES_", "TOOLBAR_CATALOG_", "TOOLBAR_SETTINGS_"})
            pictures_.AddFromResources(prefix);
        toolbar_.SetImages(&pictures_);
        toolbar_.SetShowCaptions(true);
        toolbar_.SetButtonSize(60, 60);
        for (const char* name : {"acProperties", "acSaveToFile", "acSettings"})
            toolbar_.Add().SetAction(actions_.Find(name));
    }

    void BuildClient() {
        TPanel& client = form_.Client();
        form_.SetBorderWidth(10);
        client.SetSpacing(8);

        // The radio buttons are bound to the format actions, as the menu's radio items are:
        // a pick runs its action once and both follow the group.
        TGroupBox& formats = client.Add<TGroupBox>("MAC address format", TOrientation::Horizontal);
        for (TAction* mac : macFormats_) {
            TRadioButton& radio = formats.Add<TRadioButton>(mac->Caption());
            macLinks_.push_back(std::make_unique<TWidgetActionLink>(radio.Widget(), mac));
        }

        TCheckBox& grid = client.Add<TCheckBox>();
        gridLink_ = std::make_unique<TWidgetActionLink>(grid.Widget(), actions_.Find("acGrid"));

        TPanel& clip = client.Add<TPanel>(TOrientation::Horizontal);
        clip.SetSpacing(6);
        clipText_ = &clip.Add<TEdit>();
        clipText_->SetText("demo clipboard text");
        TButton& copy = clip.Add<TButton>("Copy");
        copy.OnClick = [this] {
            Clipboard().SetAsText(clipText_->Text());
            Say("copied " + clipText_->Text());
        };
        TButton& paste = clip.Add<TButton>("Paste");
        paste.OnClick = [] { Say("pasted " + Clipboard().AsText()); };

        TPanel& commands = client.Add<TPanel>(TOrientation::Horizontal);
        commands.SetSpacing(6);
        TButton& settings = commands.Add<TButton>();
        settingsLink_ = std::make_unique<TWidgetActionLink>(settings.Widget(), actions_.Find("acSettings"));
        TButton& save = commands.Add<TButton>();
        saveLink_ = std::make_unique<TWidgetActionLink>(save.Widget(), actions_.Find("acSaveToFile"));
    }

    void SaveToFile() {
        TSaveDialog dialog;
        dialog.Title = "Save to file";
        dialog.SetFilter("TXT|*.txt");
        dialog.DefaultExt = "txt";
        dialog.InitialDir = options_.saveDir;
        dialog.Owner = form_.Window();
        Say("save dialog open");
        if (!dialog.Execute()) {
            Say("save cancelled");
            return;
        }
        std::ofstream(dialog.FileName) << "Quenvail widgets demo\n";
        Say("saved " + dialog.FileName);
    }

    DemoOptions options_;
    TForm form_;
    TActionList actions_{&form_};
    TMainMenu menu_{&form_};
    TToolBar toolbar_{&form_};
    TCustomImageList pictures_{24, 24};
    std::vector<TAction*> macFormats_;
    std::vector<std::unique_ptr<TWidgetActionLink>> macLinks_;
    std::unique_ptr<TWidgetActionLink> gridLink_, settingsLink_, saveLink_;
    TEdit* clipText_ = nullptr;
    TTimer ticker_;
    unsigned ticks_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const DemoOptions options = ParseOptions(argc, argv);
    if (options.reportPrivilege) ReportPrivilege();
    std::string failure;
    if (!Application().Initialize(&argc, &argv, &failure)) {
        Say("no display: " + failure);
        return 2;
    }
    if (options.reportScreen) {
        ReportScreen();
        return 0;
    }
    {
        DemoForm form(options);
        form.Show();
        Say("ready");
        Application().Run();
    }
    Application().Shutdown();
    Say("closed");
    return 0;
}
