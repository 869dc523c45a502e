#pragma once
// The device properties dialog: one device as an HTML card (name, addresses with copy
// links, web page, first and last sighting, the class picture and a known/unknown chip),
// the "I recognise this computer or device" check box, a comment and a picker of the device
// class icon. The main window opens it for a scanned device, the catalog window for a
// catalog entry; the caller fills the check box, the memo and the icon index, shows it
// modally and reads them back after OK.
//
// Also here: the device head the activity window shares, and the conversion of a widget-set
// colour into the engine's colour.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/views/GUI.BaseDialog.h"
#include "app/views/GUI.FormHtmlView.h"
#include "html/base/Glimmet.WebColor.h"
#include "html/controls/Glimmet.PaintBox.h"
#include "net/addr/NetUtil.h"
#include "platform/rtl/Rtl.DateTime.h"
#include "platform/widgets/Widgets.Controls.Buttons.h"
#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/Widgets.Controls.Edits.h"

namespace quenvail::core {
class TDeviceItem;
}

namespace quenvail::app {

// The card's own rules, after the shared style sheet.
extern const std::string_view CardCss;
// The internal links of the card's copy icons.
inline constexpr std::string_view CopyIpLink = "qvl:copy-ip";
inline constexpr std::string_view CopyMacLink = "qvl:copy-mac";
// The picker's selection frame: RGB 1E 8C FF.
inline constexpr widgets::TColor IconFrameColor = widgets::RGBToColor(0x1E, 0x8C, 0xFF);

// What the card shows of a device; texts are empty when not given.
struct TDeviceCard {
    std::string MACText, Subtitle, IPText, DeviceName, WebURL;
    rtl::TDateTime FirstSeen = 0, LastSeen = 0;
};

// The head of a device card: the class picture (a class outside 0 to 8 shows class 8), the
// escaped title, the escaped subtitle when there is one, and the known or unknown chip.
[[nodiscard]] std::string BuildDeviceHead(int32_t classIndex, std::string_view title, std::string_view subtitle,
                                          bool known);
// The device name, else the IP address, else the MAC address.
[[nodiscard]] std::string CardTitle(const TDeviceCard& card);
// The card's body HTML: head, separator and the rows (IP address and web page only when
// given, MAC address, first and last sighting as relative dates).
[[nodiscard]] std::string BuildCardHtml(const TDeviceCard& card, int32_t iconIndex, bool known);

// The colour resolved to red, green and blue through the palette in force, with the alpha.
[[nodiscard]] html::TGlimmetWebColor MakeWebColorFromColor(widgets::TColor color, uint8_t alpha);

// The picker's cell under x in a box of that width: 0 to 8 a class, 9 no icon.
[[nodiscard]] int32_t IconCellAt(float x, float boxWidth);
// The icon size for a drawing scale: 16 x scale rounded up, then the smallest of 16, 20,
// 24, 28 and 32 not below it (32 above that).
[[nodiscard]] int32_t IconPixelSize(float scale);
// Opens a link of the card that is not a copy link: http and https addresses only (a web
// page address comes from the network), through the system's handler; false otherwise.
bool OpenCardLink(const std::string& url);

class TfmProperties : public TfmBaseDialog {
public:
    // A catalog entry.
    TfmProperties(widgets::TComponent* owner, const net::THWAddr& mac, std::string macText, std::string vendor,
                  rtl::TDateTime firstSeen, rtl::TDateTime lastSeen);
    // A scanned device; webUrl is empty when it has no web page.
    TfmProperties(widgets::TComponent* owner, const net::THWAddr& mac, std::string ipText, std::string macText,
                  std::string vendor, std::string deviceName, rtl::TDateTime firstSeen, rtl::TDateTime lastSeen,
                  std::string webUrl);
    ~TfmProperties() override;

    // ---- Controls, in the form's order.
    widgets::TButton* btOK = nullptr;
    widgets::TButton* btActivity = nullptr;
    widgets::TCheckBox* cbKnownDevice = nullptr;
    widgets::TGroupBox* gbComment = nullptr;
    std::unique_ptr<TGlimmetHtmlView> hvCard;
    widgets::TMemo* mmComment = nullptr;
    std::unique_ptr<html::TGlimmetPaintBox> pbIcons;

    // The chosen device class, 0 to 8, or -1 for none.
    int32_t IconIndex() const { return iconIndex_; }
    // A new index repaints the picker and rebuilds the card.
    void SetIconIndex(int32_t index);
    void BuildCard();
    const TDeviceCard& Card() const { return card_; }

    // Fills the check box, the memo and the icon index from a catalog entry and remembers
    // them as shown.
    void ShowEntry(const core::TDeviceItem& entry);
    // Whether the user changed any of them since ShowEntry.
    [[nodiscard]] bool Edited() const;
    // Writes into the entry only what the user changed: a comment and icon that online
    // identification, or a mark that a rule, gave the device while the dialog was open stay.
    void ApplyEdits(core::TDeviceItem& entry) const;
    const net::THWAddr& MAC() const { return mac_; }

    // Opens the device's activity window; set by the program once that window exists.
    std::function<void(TfmProperties&)> OnShowActivity;

    // ---- Event handlers of the form.
    void btActivityClick();
    void cbKnownDeviceChange();
    void hvCardAnchorClick(const std::string& url);
    void pbIconsMouseDown(int x, int y);
    void pbIconsMouseMove(int x, int y);
    void pbIconsPaint(html::TGlimmetDrawingCanvas& canvas);

    // The loaded icons' pixel size (0 while none are loaded).
    int32_t IconSize() const { return iconSize_; }

private:
    void CreateControls();
    // Loads the nine icons at the size the canvas's scale asks for, unless they are loaded.
    void LoadIcons(html::TGlimmetDrawingCanvas& canvas);
    void ReleaseIcons();

    TDeviceCard card_;
    net::THWAddr mac_;
    struct TShownEntry {
        bool Known = false;
        std::string Info;
        int32_t ImageIndex = -1;
    } shown_;
    int32_t iconIndex_ = -1;
    html::TGlimmetImageHandle iconImages_[9] = {};
    html::TGlimmetCanvas* iconCanvas_ = nullptr;
    int32_t iconSize_ = 0;
    int cardWidth_ = 0;  // the card view's width at the last layout
};

}  // namespace quenvail::app
