#pragma once
// The settings dialog: five pages (general, scanning, notifications, e-mail, whitelisting)
// chosen from an HTML navigation on the left under an HTML header naming the page. The
// caller hands it the adapter name and list (SetAdapters), copies the settings into its
// controls, shows it modally and copies them back after OK. The dialog itself checks the
// input on OK, writes the autostart entry, sends the test e-mail and edits the partial-MAC
// rules at once in their list and the database.
//
// The checks, rewrites and page texts are free functions so that they can be tested
// without a window. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/GUI.MainView.Settings.h"  // kMaxCustomRangeAddresses
#include "app/views/GUI.BaseDialog.h"
#include "app/views/GUI.FormHtmlView.h"
#include "app/views/Graphics.StateSwitch.h"
#include "net/system/NetUtil.Interfaces.h"
#include "platform/widgets/Widgets.Controls.Buttons.h"
#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/Widgets.Controls.Edits.h"
#include "platform/widgets/Widgets.Controls.Lists.h"

namespace quenvail::app {

enum class TSettingsPage : int32_t { General = 0, Scanning = 1, Notifications = 2, Email = 3, Whitelisting = 4 };
inline constexpr int32_t kSettingsPageCount = 5;

extern const std::string_view SettingsNavCss;
// Follows the shared style sheet in the header view.
extern const std::string_view SettingsHeaderCss;
// The sound file filter after the translated "Audio files".
inline constexpr std::string_view SoundFilterPatterns = "|*.wav;*.mp3;*.ogg";

// The navigation: one link "page:<i>" per page, the current one of class "on".
[[nodiscard]] std::string BuildSettingsNavHtml(int32_t current);
// The header: the page's icon in a tile, its title and description.
[[nodiscard]] std::string BuildSettingsHeaderHtml(int32_t page);
// The page of a navigation link "page:<n>", or -1 for any other link or number.
[[nodiscard]] int32_t PageFromLink(std::string_view url);
// The page a key moves to from current (wrapping), or -1 when it is no page key: exactly
// Ctrl with Tab or Page Down forwards, Ctrl with Page Up or Ctrl+Shift with Tab back.
[[nodiscard]] int32_t PageForKey(int32_t current, guint key, GdkModifierType shift);

// Whether the adapter has a usable IPv4 address and mask, so that it is listed.
[[nodiscard]] bool IsListedAdapter(const net::TIfItem& item);
// "name (address / mask)" of the first IPv4 address and mask.
[[nodiscard]] std::string AdapterLine(const net::TIfItem& item);
// The listed adapters of the list (null: none), in order.
[[nodiscard]] std::vector<const net::TIfItem*> ListedAdapters(const net::TIfList* adapters);
// The line to preselect among the listed adapters: with no name the last one whose first
// gateway is a specified address, else the last one whose display name equals the name
// ignoring ASCII case; -1 when none.
[[nodiscard]] int32_t PreselectedAdapter(const std::vector<const net::TIfItem*>& listed, std::string_view name);

// The server text with the connection type's port (25, 587, 465): everything after the
// first colon replaced by it, or ":" and the port appended.
[[nodiscard]] std::string ServerWithPort(std::string_view server, int32_t connectionType);
// Whether the test e-mail can be sent with these field values.
[[nodiscard]] bool CanTestEmail(bool enableEmail, bool autoSmtp, std::string_view server,
                                std::string_view recipients);

// What the OK checks read.
struct TSettingsInput {
    std::string AdapterName;  // given at opening
    int32_t AdapterIndex = -1;
    bool EnableEmail = false;
    bool AutoSmtp = false;
    std::string Recipients;
    std::string MailServer;
    std::string CustomRange;
};
// The control a failed check focuses.
enum class TSettingsField { None, IfList, Recipients, MailServer, CustomRange };
struct TSettingsCheck {
    TSettingsField Field = TSettingsField::None;  // None: the input passes
    int32_t Page = -1;
    std::string Text;      // English; translated when shown
    std::string Argument;  // put in for the "%s" of Text (empty: Text has none)
};
// The adapter, e-mail and range checks in that order; the first failure.
[[nodiscard]] TSettingsCheck CheckSettingsInput(const TSettingsInput& input);

class TfmSettings : public TfmBaseDialog {
public:
    explicit TfmSettings(widgets::TComponent* owner = nullptr);
    ~TfmSettings() override;

    // The adapter name the dialog was opened with (may be empty) and the list (not owned).
    void SetAdapters(const std::string& adapterName, const net::TIfList* adapters);
    const std::string& AdapterName() const { return adapterName_; }

    // Selects the page and rebuilds the navigation and the header; when the window is
    // showing, the page's first control takes the focus.
    void ShowPage(int32_t index);
    int32_t PageIndex() const;

    // ---- Controls, by page.
    std::unique_ptr<TGlimmetHtmlView> hvNav;
    std::unique_ptr<TGlimmetHtmlView> hvHeader;
    widgets::TNotebook* nbPages = nullptr;
    widgets::TButton* btOK = nullptr;
    // General
    widgets::TComboBox* cmbIfList = nullptr;
    widgets::TCheckBox* cbMinToTray = nullptr;
    widgets::TCheckBox* cbAutoRun = nullptr;
    widgets::TCheckBox* cbAutoUpdate = nullptr;
    std::unique_ptr<TStateSwitch> swRetention;
    // Scanning
    widgets::TSpinEdit* seRescanFreq = nullptr;
    widgets::TSpinEdit* seMaxThreads = nullptr;
    widgets::TSpinEdit* seRetryAttempts = nullptr;
    widgets::TCheckBox* cbDhcpMonitor = nullptr;
    widgets::TCheckBox* cbOnlineRecog = nullptr;
    widgets::TEdit* edCustomRange = nullptr;
    // Notifications
    widgets::TFileNameEdit* fePlaySound = nullptr;
    widgets::TFileNameEdit* feExecCommand = nullptr;
    // Email
    widgets::TCheckBox* cbEnableEmail = nullptr;
    widgets::TCheckBox* cbEmailOnce = nullptr;
    widgets::TLabeledEdit* edRecipients = nullptr;
    widgets::TCheckBox* cbAutoSmtp = nullptr;
    widgets::TLabeledEdit* edMailServer = nullptr;
    widgets::TComboBox* cmbConnType = nullptr;
    widgets::TLabeledEdit* edUserName = nullptr;
    widgets::TLabeledEdit* edPassword = nullptr;
    widgets::TLabel* lbPlainPassword = nullptr;
    widgets::TButton* btTest = nullptr;
    // Whitelisting
    widgets::TCheckBox* cbAutoKnownLaa = nullptr;
    widgets::TListView* lbPartialMatch = nullptr;
    widgets::TButton* btAdd = nullptr;
    widgets::TButton* btDelete = nullptr;

    // ---- Event handlers of the form.
    void FormShow();
    void FormKeyDown(widgets::TKeyEvent& key);
    void hvNavAnchorClick(const std::string& url);
    void btOKClick();
    void cbEnableEmailChange();
    void cbAutoSmtpChange();
    void cmbConnTypeChange();
    // The enabled states of Test and Delete and the unsecured-password note.
    void UpdateActions();
    void acTestEmailExecute();
    void acAddPartialExecute();
    void acDelPartialExecute();

    // The controls a check names, for its focus.
    widgets::TControl& FieldControl(TSettingsField field) const;

    // From the caller, for Test: the extra CA file of the e-mail, the confirmed server keys
    // ("host:port=key", see FindCertificatePin) and the mail relay of the automatic
    // settings. Trusting a server on Test adds its entry here; the caller stores it with the
    // other settings.
    std::string CaFile;
    std::string CertificatePins;
    std::string RelayUrl;
    std::string RelaySender;

private:
    void CreateControls();
    void CreateGeneralPage(widgets::TPage& page);
    void CreateScanningPage(widgets::TPage& page);
    void CreateNotificationsPage(widgets::TPage& page);
    void CreateEmailPage(widgets::TPage& page);
    void CreateWhitelistingPage(widgets::TPage& page);
    void AddPartialLine(const void* rule);

    std::string adapterName_;
    const net::TIfList* adapters_ = nullptr;
};

}  // namespace quenvail::app
