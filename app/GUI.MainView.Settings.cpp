/*
 * Carries the main window's settings from the database into a TMainSettings, from there into the
 * running program, and back again. Loading starts from the defaults, walks the key list with a
 * reader that replaces them, then switches the language, checks the custom ranges and reads the
 * column layout; problems go into the caller's report. Saving walks the same list with a writer
 * over a copy, inside one transaction, with the password keeper called before and after it.
 * Applying is a separate step that acts only through TSettingsHost.
 */
#include "app/GUI.MainView.Settings.h"

#include <cmath>
#include <exception>

#include "app/GUI.CommonTree.h"
#include "app/GUI.MainView.Keyring.h"
#include "core/i18n/Core.Lang.h"
#include "net/addr/Core.Formatter.h"
#include "platform/os/OSUtil.h"
#include "platform/rtl/Rtl.Format.h"

namespace quenvail::app {

namespace {

constexpr const char* kSelectLayout = "SELECT COLUMN_INDEX, POSITION, VISIBLE FROM COLUMN_LAYOUT ORDER BY COLUMN_INDEX";
// Rows are inserted or replaced without clearing the table first, so a stored column that is
// absent from the vector keeps its old row.
constexpr const char* kWriteLayout =
    "INSERT OR REPLACE INTO COLUMN_LAYOUT (COLUMN_INDEX, POSITION, VISIBLE) VALUES (:COLUMN_INDEX, :POSITION, "
    ":VISIBLE)";

// Every key in its stored order with the field that holds it; the one list that loading
// and saving both walk. The defaults are the fields' values in a fresh TMainSettings,
// except the two that come from the desktop (set before the walk).
template <class TVisitor>
void VisitKeys(TMainSettings& s, TVisitor&& visit) {
    visit("GenRescanFreq", s.GenRescanFreq);
    visit("GenNextRescan", s.GenNextRescan);
    visit("GenIfName", s.GenIfName);
    visit("GenMaxThreads", s.GenMaxThreads);
    visit("GenRetryAttempts", s.GenRetryAttempts);
    visit("GenMinToTray", s.GenMinToTray);
    visit("GenSortColumn", s.GenSortColumn);
    visit("GenSortDesc", s.GenSortDesc);
    visit("GenSoundAlert", s.GenSoundAlert);
    visit("GenExecCommand", s.GenExecCommand);
    visit("Language", s.Language);
    visit("AutoUpdateEnabled", s.AutoUpdateEnabled);
    visit("AutoUpdateChecked", s.AutoUpdateChecked);
    visit("AdvCustRange", s.AdvCustRange);
    visit("AdvAutoKnownLaa", s.AdvAutoKnownLaa);
    visit("AdvDhcpMonitor", s.AdvDhcpMonitor);
    visit("AdvOnlineRecog", s.AdvOnlineRecog);
    visit("AdvDataRetention", s.AdvDataRetention);
    visit("AdvAutoSmtp", s.AdvAutoSmtp);
    visit("AdvEmailOnce", s.AdvEmailOnce);
    visit("AdvEnableMail", s.AdvEnableMail);
    visit("AdvMailServer", s.AdvMailServer);
    visit("AdvRecipients", s.AdvRecipients);
    visit("AdvMailUserName", s.AdvMailUserName);
    // On a save with a keeper, the value written here is the keeper's DatabasePassword, not the
    // password in the caller's settings.
    visit(core::TDatabase::kMailPasswordKey, s.AdvMailPassword);
    visit("AdvMailConnection", s.AdvMailConnection);
    visit("ViewMACSeparator", s.ViewMACSeparator);
    visit("DarkMode", s.DarkMode);
    visit("ViewTreeDensity", s.ViewTreeDensity);
    visit("MailRelayUrl", s.MailRelayUrl);
    visit("MailRelaySender", s.MailRelaySender);
    visit("VersionFileUrl", s.VersionFileUrl);
    visit("DownloadPageUrl", s.DownloadPageUrl);
    visit("ManualPageUrl", s.ManualPageUrl);
    visit("SupportPageUrl", s.SupportPageUrl);
    visit("WebPageUrl", s.WebPageUrl);
    visit("IdentifyEndpoint", s.IdentifyEndpoint);
    visit("IdentifyPhrase", s.IdentifyPhrase);
    visit("ExtraCaFile", s.ExtraCaFile);
    visit("CertificatePins", s.CertificatePins);
}

// The field's present value goes in as the fallback, so whatever stands in it before the walk is
// the default. The field's type picks the overload, and the non-const references stop a field of
// another type, such as int64_t, from compiling instead of converting it silently.
struct TKeyReader {
    core::TDatabase& db;
    void operator()(const char* name, int32_t& value) const { value = db.GetConfigInteger(name, value); }
    void operator()(const char* name, bool& value) const { value = db.GetConfigBoolean(name, value); }
    void operator()(const char* name, std::string& value) const { value = db.GetConfigText(name, value); }
    void operator()(const char* name, rtl::TDateTime& value) const { value = db.GetConfigDateTime(name, value); }
};

struct TKeyWriter {
    core::TDatabase& db;
    void operator()(const char* name, const int32_t& value) const { db.SetConfigInteger(name, value); }
    void operator()(const char* name, const bool& value) const { db.SetConfigBoolean(name, value); }
    void operator()(const char* name, const std::string& value) const { db.SetConfigText(name, value); }
    void operator()(const char* name, const rtl::TDateTime& value) const { db.SetConfigDateTime(name, value); }
};

}  // namespace

TRangeReading ReadRangeText(std::string_view text) {
    TRangeReading reading;
    if (const std::optional<net::TCustomRangeFailure> failure = reading.Ranges.ReadText(text))
        reading.BadPart = failure->Part;
    return reading;
}

// Resets both results first, so it can run again on settings already parsed. An empty text ends
// there with no ranges and no notice.
void ParseCustomRanges(TMainSettings& settings, TLoadReport& report) {
    settings.CustomRanges.clear();
    settings.CustomRangesWhole = true;
    if (settings.AdvCustRange.empty()) return;
    TRangeReading reading = ReadRangeText(settings.AdvCustRange);
    if (!reading.BadPart.empty()) {
        // Edited outside the program: the dialog takes no such text.
        settings.CustomRangesWhole = false;
        const std::string why = rtl::Format(core::Translate("%s is not a valid range"), reading.BadPart);
        const std::string pattern = reading.Ranges.empty()
                                        ? core::Translate("The stored address ranges are not used: %s")
                                        : core::Translate("Part of the stored address ranges is not used: %s");
        report.Notices.push_back(rtl::Format(pattern, why));
    }
    // A whole /8 would queue 16.7 million addresses at once.
    if (reading.Ranges.TotalCount() > kMaxCustomRangeAddresses) {
        // The limit itself is allowed: 65535 addresses pass and 65536 do not. After a bad part the
        // total is that of the ranges before it, so one text can give both notices.
        report.Notices.push_back(
            rtl::Format(core::Translate("The stored address ranges cover more than %d addresses and are not used"),
                        kMaxCustomRangeAddresses));
        // CustomRanges is still empty here. That keeps SaveSettings from rewriting the stored text
        // although CustomRangesWhole may be true, and UsesCustomRanges still answers true because
        // the text is not empty.
        return;
    }
    settings.CustomRanges = std::move(reading.Ranges);
}

namespace {

std::vector<TColumnLayoutRow> LoadColumnLayout(core::TDatabase& db) {
    std::vector<TColumnLayoutRow> rows;
    core::TSQLiteStatement statement(db, kSelectLayout);
    while (db.Step())
        rows.push_back({db.FieldAsInteger("COLUMN_INDEX"), db.FieldAsInteger("POSITION"),
                        db.FieldAsInteger("VISIBLE") != 0});
    return rows;
}

void SaveColumnLayout(core::TDatabase& db, const std::vector<TColumnLayoutRow>& rows) {
    core::TSQLiteStatement statement(db, kWriteLayout);
    // One statement serves all rows, with its three parameters bound anew before each Execute. An
    // empty layout writes nothing.
    for (const TColumnLayoutRow& row : rows) {
        db.BindInteger("COLUMN_INDEX", row.ColumnIndex);
        db.BindInteger("POSITION", row.Position);
        db.BindInteger("VISIBLE", row.Visible ? 1 : 0);
        db.Execute();
    }
}

// What the program as a whole takes from the settings as soon as they are read: the
// interface language (a name the dictionary lacks gives English, and that is what is kept),
// the MAC addresses' separator and the lists' row density.
void TakeEffectAtLoad(TMainSettings& settings) {
    if (core::Lang) {
        core::Lang->SetLanguage(settings.Language);
        settings.Language = core::Lang->LanguageName();
    }
    net::GetFormatter().MACSeparator = static_cast<uint8_t>(settings.ViewMACSeparator);
    // Checked before the cast, so that no number outside 0 to 2 becomes a density. A stored 7
    // gives standard density, while the setting itself keeps 7 and is saved as such.
    const bool knownDensity = settings.ViewTreeDensity >= 0 && settings.ViewTreeDensity <= 2;
    TreeDensity = knownDensity ? static_cast<tree::TRTDensity>(settings.ViewTreeDensity) : tree::TRTDensity::vdStandard;
}

}  // namespace

std::string PasswordInDatabaseNotice() {
    return core::Translate("The mail password is kept in the program's database because no keyring answered");
}

std::string KeptForTheSessionNotice() {
    return core::Translate("The keyring did not take the mail password: it is kept for this session only");
}

std::string MailPasswordPendingNotice() {
    return core::Translate("The mail password is not available yet: the keyring has not answered");
}

TMainSettings LoadSettings(core::TDatabase& db, const TSettingsEnvironment& environment, TLoadReport& report) {
    TMainSettings settings;
    // Language and dark mode are filled before the walk because TKeyReader takes them as
    // fallbacks; set afterwards, they would overwrite the stored choice.
    settings.Language = environment.DetectLanguage ? environment.DetectLanguage() : core::DetectUILanguage();
    settings.DarkMode =
        environment.DarkModePreferred ? environment.DarkModePreferred() : os::GetOSUtil().IsDarkModePreferred();
    VisitKeys(settings, TKeyReader{db});
    // Drops the time of day from the stored value: 45000.75 becomes 45000.
    settings.AutoUpdateChecked = std::trunc(settings.AutoUpdateChecked);
    // The language first: the notices of the reading below are in it.
    TakeEffectAtLoad(settings);
    ParseCustomRanges(settings, report);
    settings.ColumnLayout = LoadColumnLayout(db);
    return settings;
}

void SaveSettings(core::TDatabase& db, const TMainSettings& settings, TMailPasswordKeeper* keeper) {
    // The changes below go into a copy, so the caller's range text and password stay as they are.
    TMainSettings written = settings;
    // The ranges as accepted at load or by the dialog; a refused stored text stays as it was.
    if (written.CustomRangesWhole && !written.CustomRanges.empty())
        written.AdvCustRange = written.CustomRanges.ToText();
    if (keeper != nullptr) {
        written.AdvMailPassword = keeper->DatabasePassword();
        keeper->BeforeCommit();
    }
    // If a write or the commit raises, Committed below is not reached, so the keeper is not told
    // of a save that did not happen.
    core::TSQLiteTransaction transaction(db);
    VisitKeys(written, TKeyWriter{db});
    SaveColumnLayout(db, written.ColumnLayout);
    transaction.Commit();
    if (keeper != nullptr) keeper->Committed(written.AdvMailPassword);
}

core::TBatcherSettings IdentifySettings(const TMainSettings& settings) {
    core::TBatcherSettings batcher;
    batcher.Endpoint = settings.IdentifyEndpoint;
    batcher.ClientPhrase = settings.IdentifyPhrase;
    batcher.CaFile = settings.ExtraCaFile;
    return batcher;
}

void ApplySettings(const TMainSettings& settings, TSettingsHost& host, bool& dhcpNoticeGiven) {
    host.CleanupData(settings.AdvDataRetention);
    // A hidden start needs the icon even with GenMinToTray off; without it the last check of this
    // method would show the window at once.
    const bool iconVisible = settings.GenMinToTray || host.HiddenStart();
    // Switching GenMinToTray off while the window is hidden removes the icon here, and the last
    // check then brings the window back.
    host.SetIconVisible(iconVisible);
    // A running listener is left alone, so a changed GenRetryAttempts reaches it only after a stop
    // and a new start.
    if (settings.AdvDhcpMonitor && !host.DhcpListenerRunning()) {
        const std::string reason = host.StartDhcpListener(settings.GenRetryAttempts);
        if (!reason.empty() && !dhcpNoticeGiven) {
            // The flag belongs to the caller and outlives this call, so a later failure stays
            // silent even when its reason is a different one.
            dhcpNoticeGiven = true;
            host.Notice(rtl::Format(core::Translate("Joining devices are seen from the neighbour table only: %s"), reason));
        }
    } else if (!settings.AdvDhcpMonitor && host.DhcpListenerRunning()) {
        host.StopDhcpListener();
    }
    // Never left without a window and without an icon.
    if (!iconVisible && !host.WindowVisible()) host.ShowWindow();
}

}  // namespace quenvail::app
