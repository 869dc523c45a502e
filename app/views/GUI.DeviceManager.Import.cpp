// The catalog window's import: the open dialog, and taking in a whole database file.

#include <string>
#include <vector>

#include "app/views/GUI.Common.h"
#include "app/views/GUI.DeviceManager.h"
#include "core/catalog/Core.Database.h"
#include "core/i18n/Core.Lang.h"
#include "platform/rtl/Rtl.Format.h"
#include "platform/widgets/Widgets.Dialogs.h"

namespace quenvail::app {

const std::vector<std::string>& LocalSettingKeys() {
    // What this computer runs, where its alerts and device data go, and which pages it opens.
    static const std::vector<std::string> keys = {
        "GenSoundAlert",     "GenExecCommand",  "AdvAutoSmtp",
        "AdvEmailOnce",      "AdvEnableMail",   "AdvMailServer",
        "AdvRecipients",     "AdvMailUserName", core::TDatabase::kMailPasswordKey,
        "AdvMailConnection", "MailRelayUrl",    "MailRelaySender",
        "ExtraCaFile",       "CertificatePins", "AdvOnlineRecog",
        "IdentifyEndpoint",  "IdentifyPhrase",  "VersionFileUrl",
        "DownloadPageUrl",   "ManualPageUrl",   "SupportPageUrl",
        "WebPageUrl",
    };
    return keys;
}

namespace {

// The kept settings as the settings dialog names them.
std::string LocalSettingNames() {
    return TranslateText("Play a sound on detection") + ", " + TranslateText("Run a command on detection") + ", " +
           TranslateText("Email") + ", " +
           TranslateText("Online device recognition (sends device metadata to a cloud service)");
}

}  // namespace

void TfmDeviceManager::acImportExecute() {
    widgets::TOpenDialog dialog;
    dialog.SetFilter("DB|*.db|XML|*.xml");
    dialog.Owner = Window();
    if (!dialog.Execute()) return;
    if (dialog.FilterIndex == static_cast<int>(TCatalogImportKind::ikXML))
        ImportCatalogXml(dialog.FileName);
    else
        ImportCatalogDatabase(dialog.FileName);
}

bool TfmDeviceManager::ImportCatalogDatabase(const std::string& fileName) {
    // A catalog kept in memory this session is gone when the process ends for the restart:
    // what it took in would be lost while the user was told it was imported.
    if (database_.FileName() == ":memory:") {
        const std::string reason = core::GetDatabaseOpenReport().Text(core::Translate);
        ShowErrorFmt(
            TranslateText("Unable to import file %s"),
            reason.empty() ? "the catalog is kept in memory: nothing changed in this session will be saved" : reason,
            fileName);
        return false;
    }
    // A scan result merged while the file is swapped would reach one database or the other.
    if (OnStopScans) OnStopScans();
    try {
        database_.RestoreKeepingConfig(fileName, LocalSettingKeys());
    } catch (const std::exception& error) {
        // Nothing was replaced: the monitoring goes on, also while the error is read.
        if (OnResumeScans) OnResumeScans();
        ShowErrorFmt(TranslateText("Unable to import file %s"), error.what(), fileName);
        return false;
    }
    // The file is the import's now: until the process ends, nothing of this session (the
    // settings saved on quitting or at a signal while the notice is open, this window's
    // view settings) may be written over what it brought.
    database_.RefuseWrites();
    ShowInfo(TranslateText("Please restart the app for the changes to take effect") + "\n" +
             rtl::Format(TranslateText("These settings of this computer were kept: %s"), LocalSettingNames()));
    if (EndProcess) EndProcess(0);
    return true;
}

}  // namespace quenvail::app
