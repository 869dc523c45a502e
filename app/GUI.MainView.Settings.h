#pragma once
// The main window's settings: every CONFIG key it owns with its type and default, read once
// when the window is made and written together, with the device list's column layout, in
// one transaction whenever they are saved. Applying them (data retention, the icon, the
// DHCP listener, the window) goes through a small host interface that the window answers.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalog/Core.Database.h"
#include "core/identify/Orbique.Core.Batcher.h"
#include "net/addr/Core.CustomRange.h"
#include "platform/rtl/Rtl.DateTime.h"
#include "platform/widgets/Widgets.SecretStore.h"

namespace quenvail::app {

class TMailPasswordKeeper;

// The most addresses the custom ranges may cover, as the settings dialog allows.
inline constexpr int64_t kMaxCustomRangeAddresses = 65535;

// One column of the device list: where it is shown and whether it is.
struct TColumnLayoutRow {
    int32_t ColumnIndex = 0;
    int32_t Position = 0;
    bool Visible = true;
    bool operator==(const TColumnLayoutRow&) const = default;
};

struct TMainSettings {
    int32_t GenRescanFreq = 30;  // minutes; 0: no schedule
    rtl::TDateTime GenNextRescan = 0;
    std::string GenIfName;
    int32_t GenMaxThreads = 128;
    int32_t GenRetryAttempts = 2;
    bool GenMinToTray = false;
    int32_t GenSortColumn = 0;
    bool GenSortDesc = false;
    std::string GenSoundAlert;
    std::string GenExecCommand;
    std::string Language;  // default: the language of the user's locale
    bool AutoUpdateEnabled = true;
    rtl::TDateTime AutoUpdateChecked = 0;  // a whole day number
    // The ranges as stored; CustomRanges holds the ranges read from them (those before a
    // part that is not one; none when they cover too many addresses).
    std::string AdvCustRange;
    net::TCustomRange CustomRanges;
    // The stored text was read whole: a save writes CustomRanges back as the text, and
    // otherwise leaves the user's text as it was.
    bool CustomRangesWhole = true;
    // The user named ranges: scans cover those only, never the adapter's subnet.
    [[nodiscard]] bool UsesCustomRanges() const { return !AdvCustRange.empty() || !CustomRanges.empty(); }
    bool AdvAutoKnownLaa = false;
    bool AdvDhcpMonitor = true;
    bool AdvOnlineRecog = true;
    int32_t AdvDataRetention = 1;  // 0 one month, 1 one year, 2 everything
    bool AdvAutoSmtp = true;
    bool AdvEmailOnce = true;
    bool AdvEnableMail = false;
    std::string AdvMailServer;
    std::string AdvRecipients;
    std::string AdvMailUserName;
    std::string AdvMailPassword;  // kept in the keyring when one answers
    int32_t AdvMailConnection = 0;  // 0 plain, 1 STARTTLS, 2 TLS
    int32_t ViewMACSeparator = 1;   // 0 none, 1 "-", 2 ":"
    bool DarkMode = false;          // default: the desktop's preference
    int32_t ViewTreeDensity = 1;    // 0 compact, 1 standard, 2 expanded

    // Addresses of outside services; nothing is built in, each feature that needs one says
    // it is not configured while it is empty. No settings page: set them in the database.
    std::string MailRelayUrl;
    std::string MailRelaySender;
    std::string VersionFileUrl;
    std::string DownloadPageUrl;
    std::string ManualPageUrl;
    std::string SupportPageUrl;
    std::string WebPageUrl;
    std::string IdentifyEndpoint;
    std::string IdentifyPhrase;
    std::string ExtraCaFile;
    // "host:port=SHA-256 of the key in hexadecimal", comma-separated (see FindCertificatePin;
    // an older "host=key" entry still stands for every port of its host).
    std::string CertificatePins;

    std::vector<TColumnLayoutRow> ColumnLayout;

    // Not a setting: the keyring has not answered the start's lookup yet, and the empty
    // password is not known to be empty (see TMailPasswordKeeper).
    bool MailPasswordPending = false;
};

// What loading needs from the desktop, replaceable by tests.
struct TSettingsEnvironment {
    std::function<std::string()> DetectLanguage;  // none: the language of the locale
    std::function<bool()> DarkModePreferred;      // none: the desktop's preference
    widgets::TSecretStore* Keyring = nullptr;     // none: the password stays in the database
};

// What loading found that the user should hear of once (empty: nothing).
struct TLoadReport {
    std::vector<std::string> Notices;
};

// A range text as the settings dialog and the window read it: the ranges before the first
// part that is not a range, and that part (empty: the whole text is ranges).
struct TRangeReading {
    net::TCustomRange Ranges;
    std::string BadPart;
};
[[nodiscard]] TRangeReading ReadRangeText(std::string_view text);

// What the user is told, once a run, when the mail password stays in the database.
std::string PasswordInDatabaseNotice();
// What the user is told when the keyring refused to store the mail password.
std::string KeptForTheSessionNotice();
// What the user is told while an e-mail waits for the keyring's answer.
std::string MailPasswordPendingNotice();

// Reads every key with its default and makes the interface language (English when the
// dictionary lacks the stored one), the MAC separator and the lists' row density take
// effect; the custom ranges parsed (a text that does not parse,
// or ranges of more than kMaxCustomRangeAddresses addresses, are not used and reported; the
// stored text is kept and written back unchanged), and the column layout rows.
TMainSettings LoadSettings(core::TDatabase& db, const TSettingsEnvironment& environment, TLoadReport& report);
// Reads settings.AdvCustRange into settings.CustomRanges and reports a part that is not a
// range (the ranges before it are used) or ranges over kMaxCustomRangeAddresses addresses
// (none are used).
void ParseCustomRanges(TMainSettings& settings, TLoadReport& report);
// Writes every key and the column layout in one transaction: all or nothing. With a keeper
// the password goes where it says (the keyring asked before the transaction, the old
// entries cleared after it); without one it goes into the database. Raises the database's
// error after the rollback.
void SaveSettings(core::TDatabase& db, const TMainSettings& settings, TMailPasswordKeeper* keeper);

// The identification service's settings: its endpoint, client phrase and extra CA file.
core::TBatcherSettings IdentifySettings(const TMainSettings& settings);

// The window's side of applying the settings.
class TSettingsHost {
public:
    virtual ~TSettingsHost() = default;
    virtual void CleanupData(int32_t retention) = 0;
    virtual bool HiddenStart() const = 0;
    virtual void SetIconVisible(bool visible) = 0;
    virtual bool DhcpListenerRunning() const = 0;
    // Starts the listener; answers why it cannot hear DHCP (empty: it listens). It runs on
    // the neighbour table alone then.
    virtual std::string StartDhcpListener(int32_t retryAttempts) = 0;
    virtual void StopDhcpListener() = 0;
    virtual bool WindowVisible() const = 0;
    virtual void ShowWindow() = 0;
    // A notice for the status line or the log, never a modal box.
    virtual void Notice(const std::string& text) = 0;
};

// Makes the settings take effect: data retention, the icon, the DHCP listener, and the
// window shown when neither it nor the icon would be. A listener that cannot hear DHCP is
// told once per run (noticeGiven remembers it).
void ApplySettings(const TMainSettings& settings, TSettingsHost& host, bool& dhcpNoticeGiven);

}  // namespace quenvail::app
