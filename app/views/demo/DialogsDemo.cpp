// Opens one of the application's dialogs on a database, the way the windows do, and writes
// what happens as "demo: ..." lines for the desktop tests ("--dark" first: in dark mode, as
// the program with its setting on):
//
//   app_dialogs_demo --db FILE properties MAC [IP NAME WEB]
//       the catalog entry MAC of the database (IP, NAME and WEB given: as a scanned device);
//       lines "card TEXT" after each card, "icons SIZE" when the picker loads its icons,
//       "icon INDEX" after each change, "link URL X Y" with the screen point at the middle of
//       each card link whenever it moves, "anchor URL" for each link clicked, "activity" when
//       the Activity button opened the device's activity window, and at the end
//       "result OK|CANCEL known=0|1 icon=N comment=TEXT"
//   app_dialogs_demo --db FILE activity MAC
//       the activity window of MAC, shown without waiting; "shown", and "result closed" once
//       it has closed and freed itself
//   app_dialogs_demo --db FILE partial [COMMENT]
//       the partial-MAC input (its comment filled in when given); "result OK PARTIAL|COMMENT"
//       or "result CANCEL"
//   app_dialogs_demo --db FILE settings [ADAPTER]
//       the settings dialog on this computer's adapters, opened with the adapter name (none:
//       empty); "page N" after each page change, "focus NAME" when one of the fields the OK
//       checks focus takes the focus, and at the end "result OK|CANCEL autorun=0|1 tray=0|1
//       adapter=LINE"
//   app_dialogs_demo --db FILE catalog [SEPARATOR]
//       the device catalog window on the database's catalog, MAC addresses written with no
//       separator (0), "-" (1, the default) or ":" (2); "shown" once it is on the screen,
//       "shortened TEXT" for each MAC address painted cut short because its column is too
//       narrow, and "result closed" when it has closed

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/GUI.DeviceImages.h"
#include "app/Linux.DarkMode.h"
#include "app/Orbique.ImageList.h"
#include "app/views/GUI.Activity.h"
#include "app/views/GUI.Common.h"
#include "app/views/GUI.DeviceManager.h"
#include "app/views/GUI.PartialEdit.h"
#include "app/views/GUI.Properties.h"
#include "app/views/GUI.Settings.h"
#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/i18n/Core.Lang.h"
#include "core/i18n/Orbique.Lang.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "net/addr/Core.Formatter.h"
#include "net/addr/NetUtil.VendorLookup.h"
#include "net/system/NetUtil.Interfaces.h"
#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/demo/DemoOutput.h"

namespace {

using namespace quenvail;

using quenvail::widgets::demos::Say;

int Usage() {
    std::cerr << "usage: app_dialogs_demo [--dark] --db FILE properties MAC [IP NAME WEB] | --db FILE activity MAC | "
                 "--db FILE partial [COMMENT] | --db FILE settings [ADAPTER] | --db FILE catalog [SEPARATOR]\n";
    return 2;
}

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// Every element of the card with an href, in document order.
void CollectLinks(html::TGlimmetElement* element, std::vector<html::TGlimmetElement*>& links) {
    if (element == nullptr) return;
    if (!element->GetAttribute("href", "").empty()) links.push_back(element);
    for (html::TGlimmetElement* child : element->Children()) CollectLinks(child, links);
}

// The links' screen points, one line each, when they differ from the last report.
void ReportLinks(app::TGlimmetHtmlView& view, std::string& last) {
    html::TGlimmetDocument* document = view.GetDocument();
    if (document == nullptr) return;
    std::vector<html::TGlimmetElement*> links;
    CollectLinks(document->Root(), links);
    std::string report;
    const float scale = view.GetScale();
    for (html::TGlimmetElement* link : links) {
        const html::TGlimmetRenderItem* item = link->FirstRenderItem();
        if (item == nullptr) continue;
        const html::TGlimmetPosition box = item->GetBorderBoxPlacement();
        int x = static_cast<int>((box.x + box.width / 2) * scale),
            y = static_cast<int>((box.y + box.height / 2) * scale);
        view.Drawn().ClientToScreen(x, y);
        report += "link " + link->GetAttribute("href", "") + " " + std::to_string(x) + " " + std::to_string(y) + "\n";
    }
    if (report == last) return;
    last = report;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) Say(line);
}

int Properties(core::TDatabase& database, const std::vector<std::string>& args) {
    const net::THWAddr mac = net::StrToHWAddrValue(args.at(0));
    core::TDeviceDict catalog;
    catalog.LoadFromDatabase(database);
    const core::TDeviceItem* item = catalog.Find(mac);
    if (item == nullptr) {
        std::cerr << "no catalog entry " << args[0] << "\n";
        return 1;
    }
    const std::string macText = net::HWAddrToStr(mac, '-');
    const std::string vendor = net::VendorLookup().Lookup(mac);
    std::unique_ptr<app::TfmProperties> form;
    if (args.size() >= 4)
        form = std::make_unique<app::TfmProperties>(nullptr, mac, args[1], macText, vendor, args[2], item->FirstSeen,
                                                    item->LastSeen, args[3]);
    else
        form = std::make_unique<app::TfmProperties>(nullptr, mac, macText, vendor, item->FirstSeen, item->LastSeen);
    form->cbKnownDevice->SetChecked(item->Known);
    form->mmComment->SetText(item->Info);
    form->SetIconIndex(item->ImageIndex);
    form->BuildCard();
    form->OnShowActivity = [&database](app::TfmProperties& dialog) {
        app::ShowActivityOf(dialog, {&database, 0});
        Say("activity");
    };

    // Reports what the tests look for, after the dialog's own handlers.
    const auto card = [&] { Say("card " + OneLine(form->hvCard->PlainText())); };
    card();
    const auto known = form->cbKnownDevice->OnChange;
    form->cbKnownDevice->OnChange = [&, known] {
        known();
        card();
    };
    const auto press = form->pbIcons->OnMouseDown;
    form->pbIcons->OnMouseDown = [&, press](html::TGlimmetControlBase& sender, widgets::TMouseButton button,
                                            widgets::TShiftState shift, int x, int y) {
        press(sender, button, shift, x, y);
        Say("icon " + std::to_string(form->IconIndex()));
        card();
    };
    const auto paint = form->pbIcons->OnPaint;
    int reported = 0;
    form->pbIcons->OnPaint = [&, paint](html::TGlimmetPaintBox& sender, html::TGlimmetDrawingCanvas& canvas) {
        paint(sender, canvas);
        if (form->IconSize() != reported) Say("icons " + std::to_string(reported = form->IconSize()));
    };
    form->pbIcons->Drawn().SetAccessibleName("Device class");
    form->hvCard->SetOnAnchorClick([&](html::TGlimmetControlBase*, html::TGlimmetElement*, const std::string& url) {
        Say("anchor " + url);
        form->hvCardAnchorClick(url);
    });
    std::string links;
    form->hvCard->Drawn().SetTimer(1, 100, [&] { ReportLinks(*form->hvCard, links); });
    const auto shown = form->OnShow;
    form->OnShow = [shown](widgets::TForm& sender) {
        if (shown) shown(sender);
        Say("shown");
    };
    const widgets::TModalResult result = form->ShowModal();
    Say(std::string("result ") + (result == widgets::mrOk ? "OK" : "CANCEL") +
        " known=" + (form->cbKnownDevice->Checked() ? "1" : "0") + " icon=" + std::to_string(form->IconIndex()) +
        " comment=" + OneLine(form->mmComment->Text()));
    return 0;
}

int Activity(core::TDatabase& database, const std::vector<std::string>& args) {
    const net::THWAddr mac = net::StrToHWAddrValue(args.at(0));
    // Shown without waiting, as the main window's Activity action shows it; it frees itself
    // when closed.
    auto* window = new app::TfmActivity(nullptr, mac, net::HWAddrToStr(mac, '-'), net::VendorLookup().Lookup(mac),
                                        "", 4, true, {&database, 0});
    const auto shown = window->OnShow;
    window->OnShow = [shown](widgets::TForm& sender) {
        if (shown) shown(sender);
        Say("shown");
    };
    window->Show();
    widgets::Application().RunModalLoop([] { return widgets::TForm::FormCount() == 0; });
    Say("result closed");
    return 0;
}

int Partial(const std::vector<std::string>& args) {
    app::TfmPartialInput form;
    if (!args.empty()) form.edComment->SetText(args[0]);
    form.OnShow = [](widgets::TForm&) { Say("shown"); };
    const widgets::TModalResult result = form.ShowModal();
    if (result == widgets::mrOk)
        Say("result OK " + form.edPartial->Text() + "|" + form.edComment->Text());
    else
        Say("result CANCEL");
    return 0;
}

int Settings(const std::vector<std::string>& args) {
    const std::unique_ptr<net::TIfList> adapters = net::NewPlatformIfList();
    app::TfmSettings form;
    form.SetAdapters(args.empty() ? std::string() : args[0], adapters.get());
    const auto shown = form.OnShow;
    form.OnShow = [shown](widgets::TForm& sender) {
        if (shown) shown(sender);
        Say("shown");
    };
    int page = -1;
    std::string focus;
    form.hvNav->Drawn().SetTimer(1, 50, [&] {
        if (form.PageIndex() != page) {
            page = form.PageIndex();
            Say("page " + std::to_string(page));
        }
        std::string now;
        for (const widgets::TControl* field : {static_cast<widgets::TControl*>(form.edRecipients),
                                               static_cast<widgets::TControl*>(form.edMailServer),
                                               static_cast<widgets::TControl*>(form.edCustomRange)})
            if (field->Focused()) now = field->Name;
        if (now != focus && !now.empty()) Say("focus " + now);
        focus = now;
    });
    const widgets::TModalResult result = form.ShowModal();
    Say(std::string("result ") + (result == widgets::mrOk ? "OK" : "CANCEL") +
        " autorun=" + (form.cbAutoRun->Checked() ? "1" : "0") + " tray=" + (form.cbMinToTray->Checked() ? "1" : "0") +
        " adapter=" + form.cmbIfList->Text());
    return 0;
}

int Catalog(core::TDatabase& database, const std::vector<std::string>& args) {
    const std::string separator = args.empty() ? "1" : args[0];
    if (separator != "0" && separator != "1" && separator != "2") return Usage();
    net::GetFormatter().MACSeparator = static_cast<uint8_t>(separator[0] - '0');
    core::TDeviceDict catalog;
    catalog.LoadFromDatabase(database);
    app::TDeviceImageList images;
    images.LoadImages();
    app::TOrbiqueImageList classes;
    classes.LoadImages(app::IsDarkColors());
    {
        app::TfmDeviceManager form(nullptr, {&database, &catalog});
        form.SetImages(&images, &classes);
        // Asked only for a text wider than its cell; the tree then shortens it as usual.
        form.stDevices().OnShortenString = [](tree::TBaseRamulTree*, html::TGlimmetDrawingCanvas*, tree::PRamulNode,
                                              tree::TColumnIndex column, const std::string& text, int32_t,
                                              std::string&, bool&) {
            if (column == 0) Say("shortened " + text);
        };
        const auto shown = form.OnShow;
        form.OnShow = [shown](widgets::TForm& sender) {
            if (shown) shown(sender);
            Say("shown");
        };
        form.ShowModal();
    }  // the window writes its filter and sort as it goes
    Say("result closed");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool dark = !args.empty() && args[0] == "--dark";
    if (dark) args.erase(args.begin());
    if (args.size() < 3 || args[0] != "--db") return Usage();
    std::string failure;
    if (!widgets::Application().Initialize(&argc, &argv, &failure)) {
        Say("no display: " + failure);
        return 2;
    }
    // As the main window does with the setting on, before the first window.
    app::TDarkMode darkMode;
    if (dark && !darkMode.Enable()) Say("no dark mode");
    core::StartLanguage();
    app::SetUpMessageBoxes();
    int code = 0;
    {
        core::TDatabase database(args[1]);
        const std::string dialog = args[2];
        const std::vector<std::string> rest(args.begin() + 3, args.end());
        if (dialog == "properties" && !rest.empty())
            code = Properties(database, rest);
        else if (dialog == "partial")
            code = Partial(rest);
        else if (dialog == "activity" && !rest.empty())
            code = Activity(database, rest);
        else if (dialog == "settings")
            code = Settings(rest);
        else if (dialog == "catalog")
            code = Catalog(database, rest);
        else
            code = Usage();
    }
    core::StopLanguage();
    widgets::Application().Shutdown();
    Say("closed");
    return code;
}
