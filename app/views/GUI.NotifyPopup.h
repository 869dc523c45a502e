#pragma once
// The window an alert shows after a scan that found devices the user does not know: a
// headline with the program's colour icon, the list of those devices (IP address and MAC
// address) with the lists' copy and save commands, and OK and Help. It stays above other
// windows, is shown without waiting, and frees itself when closed.
//
//   auto* popup = new TfmNotifyPopup(mainForm);   // frees itself once closed
//   popup->SetTitle("%d new devices", count);
//   popup->AddDevice("192.168.1.20", "AA-BB-CC-DD-EE-FF");
//   popup->Show();
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/GUI.CommonTree.h"
#include "app/views/GUI.FormHtmlView.h"
#include "core/probe/Core.HtmlText.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/Widgets.ImageList.h"
#include "tree/host/Ramulet.DrawnTreeHost.h"
#include "tree/host/Ramulet.StringTreeTable.h"

namespace quenvail::app {

// One row of the pop-up: a device's MAC text and the address it was last seen at.
struct TDevicePair {
    std::string Mac;
    std::string Ip;
    bool operator==(const TDevicePair&) const = default;
};

// The manual's page on identifying devices: the configured manual address without its
// fragment, then "#identify". Empty unless the address is an https address with a host.
[[nodiscard]] std::string ManualIdentifyPage(std::string_view manualAddress);

// The headline's extra CSS: the shared rules, then the pop-up's own smaller head.
[[nodiscard]] std::string NotifyTitleCss();
// The headline's body around its HTML text.
[[nodiscard]] std::string NotifyTitleBody(std::string_view titleHtml);

class TfmNotifyPopup : public widgets::TForm {
public:
    explicit TfmNotifyPopup(widgets::TComponent* owner = nullptr);
    ~TfmNotifyPopup() override;

    // The headline: the format and its values escaped, each value in bold.
    template <class... Args>
    void SetTitle(std::string_view format, const Args&... args) {
        ShowTitleHtml(core::FormatHtml(format, args...));
    }
    void ShowTitleHtml(std::string_view titleHtml);

    // A MAC text already listed keeps its row and takes the new address; another is added
    // last.
    void AddDevice(const std::string& ip, const std::string& mac);
    const std::vector<TDevicePair>& DevicePairs() const { return devicePairs_; }

    // The pictures of the device lists (not owned; null: rows without a picture). Every row
    // shows the unknown device's.
    void SetDeviceImages(widgets::TCustomImageList* images);
    // The user manual's address (a setting, empty by default). Help opens its page only when
    // it names an https page; otherwise Help says the page is not configured.
    void SetManualAddress(const std::string& address);

    TGlimmetHtmlView& TitleView() const { return *hvTitle_; }
    TRamulStringTree& MainView() { return stMainView_; }
    tree::TStringTreeTable& MainViewTable() { return table_; }
    widgets::TButton& OkButton() const { return *btOK_; }
    widgets::TButton& HelpButton() const { return *btHelp_; }

    // The close notification: runs once when the window closes (OK, Enter, Escape, the close
    // box). Cleared before a close, the window goes without telling anyone.
    std::function<void()> OnCloseNotify;

    void OKButtonClick();
    // Opens the manual's page on identifying devices in the browser; false when no https
    // manual address is configured (told in a box) or the system could not start the browser.
    bool HelpButtonClick();

private:
    void FormShow();
    void BuildList();
    void BuildButtons();

    std::vector<TDevicePair> devicePairs_;
    std::string manualAddress_;
    std::unique_ptr<TGlimmetHtmlView> hvTitle_;
    // The list's window, the list and what assistive tools read of it; the list goes before
    // its window.
    tree::TDrawnTreeHost host_;
    TRamulStringTree stMainView_{host_, true};
    tree::TStringTreeTable table_{stMainView_};
    widgets::TButton* btOK_ = nullptr;
    widgets::TButton* btHelp_ = nullptr;
};

}  // namespace quenvail::app
