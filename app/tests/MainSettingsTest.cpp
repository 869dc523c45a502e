// The main window's settings against real database files: defaults of an empty CONFIG,
// every key read back by the sqlite3 program, saves that are all or nothing (also when
// the saving process is killed), the stored address ranges' limit, and what applying them
// does. The mail password's way to the keyring is MainKeyringTest's.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

#include "app/GUI.CommonTree.h"
#include "app/GUI.MainView.Settings.h"
#include "core/i18n/Core.Lang.h"
#include "net/addr/Core.Formatter.h"
#include "core/catalog/tests/CatalogTestSupport.h"
#include "core/db/tests/SQLiteFaultVfs.h"

namespace quenvail::app {
namespace {

using core::testing::Cli;
using core::testing::ModeOf;
using core::testing::TempDir;

// Fixed answers for the two things settings can take from the desktop, so the tests give the same
// result on any machine. Both answers can be told apart from other sources: German is neither a
// language ChangedSettings stores nor the English fallback for an unknown one.
TSettingsEnvironment FixedDesktop() {
    TSettingsEnvironment environment;
    environment.DetectLanguage = [] { return std::string("German"); };
    environment.DarkModePreferred = [] { return true; };
    return environment;
}

// Loading is more than reading: it also puts the MAC separator and the tree density in force for
// the whole process. A caller that doesn't pass reportOut drops the notices unseen, so a test
// about refused values has to pass it.
TMainSettings Load(core::TDatabase& db, TLoadReport* reportOut = nullptr) {
    TLoadReport report;
    TMainSettings settings = LoadSettings(db, FixedDesktop(), report);
    if (reportOut) *reportOut = report;
    return settings;
}

// Every key changed from its default, so that a key left out of the save shows.
TMainSettings ChangedSettings(int variant) {
    // Two consecutive variants differ in each key set below, because the numbers and texts carry
    // the variant and the rest follow its remainder by 2 or 3. The tests that interrupt a save
    // rely on this: they pair 1 with 2 and 3 with 4, so a mixture of two saves shows in whichever
    // key was left behind.
    TMainSettings s;
    const std::string tag = std::to_string(variant);
    s.GenRescanFreq = 10 + variant;
    // The half is noon and has an exact binary form. The file keeps date-times as text down to the
    // second, so a value with a finer fraction could come back changed.
    s.GenNextRescan = 46000.5 + variant;
    s.GenIfName = "eth" + tag;
    s.GenMaxThreads = 64 + variant;
    s.GenRetryAttempts = 3 + variant;
    s.GenMinToTray = variant % 2 == 0;
    s.GenSortColumn = 2 + variant;
    s.GenSortDesc = variant % 2 == 0;
    s.GenSoundAlert = "/sounds/" + tag + ".wav";
    s.GenExecCommand = "/bin/true " + tag;
    s.Language = variant % 2 ? "French" : "Dutch";
    s.AutoUpdateEnabled = variant % 2 == 1;
    s.AutoUpdateChecked = 45000 + variant;
    // Twenty addresses in a valid form, far below the limit on stored ranges, so loading a variant
    // doesn't refuse the text.
    s.AdvCustRange = "10.1." + tag + ".1-10.1." + tag + ".20";
    s.AdvAutoKnownLaa = variant % 2 == 0;
    s.AdvDhcpMonitor = variant % 2 == 1;
    s.AdvOnlineRecog = variant % 2 == 1;
    s.AdvDataRetention = variant % 3;
    s.AdvAutoSmtp = variant % 2 == 1;
    s.AdvEmailOnce = variant % 2 == 1;
    s.AdvEnableMail = variant % 2 == 0;
    s.AdvMailServer = "mail" + tag + ".example";
    s.AdvRecipients = "ops" + tag + "@example.org";
    s.AdvMailUserName = "user" + tag;
    s.AdvMailPassword = "pw-" + tag;
    s.AdvMailConnection = 1 + variant % 2;
    s.ViewMACSeparator = variant % 3;
    s.DarkMode = variant % 2 == 1;
    s.ViewTreeDensity = variant % 3;
    s.MailRelayUrl = "https://relay" + tag + ".example/send";
    s.MailRelaySender = "alerts" + tag + "@example.org";
    s.VersionFileUrl = "https://v" + tag + ".example/version.txt";
    s.DownloadPageUrl = "https://d" + tag + ".example/";
    s.ManualPageUrl = "https://m" + tag + ".example/";
    s.SupportPageUrl = "https://s" + tag + ".example/";
    s.WebPageUrl = "https://w" + tag + ".example/";
    s.IdentifyEndpoint = "https://id" + tag + ".example";
    s.IdentifyPhrase = "phrase " + tag;
    s.ExtraCaFile = "/etc/ca" + tag + ".pem";
    // Two pins, one host with a port and one without. The '=' signs inside the value also check
    // that readers split a row at the first one.
    s.CertificatePins = "mail" + tag + ".example:465=" + std::string(64, 'a') + ",old" + tag + ".example=" +
                        std::string(64, 'b');
    // Column index, position, visible: the first two columns have swapped places, so an order
    // saved by index instead of by position would show.
    s.ColumnLayout = {{0, 1, true}, {1, 0, variant % 2 == 0}, {2, 2, true}};
    return s;
}

// CONFIG as the sqlite3 program sees it: name to "type|value".
std::map<std::string, std::string> CliConfig(const std::string& file) {
    // Each output line is taken as one row, so a stored value must not hold a line break.
    std::map<std::string, std::string> rows;
    std::istringstream lines(Cli(file, "SELECT NAME || '=' || typeof(VALUE) || '|' || VALUE FROM CONFIG"));
    for (std::string line; std::getline(lines, line);) {
        // The first '=' ends the name. Later ones belong to the value, as in CertificatePins,
        // where "mail1.example:465=aaa..." has to stay whole.
        const size_t eq = line.find('=');
        rows[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return rows;
}

// Uses EXPECT throughout, so one run lists all keys that differ. CustomRanges is left out on
// purpose of the comparison: loading derives it from AdvCustRange, while ChangedSettings leaves it
// empty. A new setting needs a line here and one in ChangedSettings, or its loss goes unnoticed.
void ExpectSameKeys(const TMainSettings& a, const TMainSettings& b) {
    EXPECT_EQ(a.GenRescanFreq, b.GenRescanFreq);
    // Compared with a tolerance of a few last bits, since the value goes through a date-time text
    // and back.
    EXPECT_DOUBLE_EQ(a.GenNextRescan, b.GenNextRescan);
    EXPECT_EQ(a.GenIfName, b.GenIfName);
    EXPECT_EQ(a.GenMaxThreads, b.GenMaxThreads);
    EXPECT_EQ(a.GenRetryAttempts, b.GenRetryAttempts);
    EXPECT_EQ(a.GenMinToTray, b.GenMinToTray);
    EXPECT_EQ(a.GenSortColumn, b.GenSortColumn);
    EXPECT_EQ(a.GenSortDesc, b.GenSortDesc);
    EXPECT_EQ(a.GenSoundAlert, b.GenSoundAlert);
    EXPECT_EQ(a.GenExecCommand, b.GenExecCommand);
    EXPECT_EQ(a.Language, b.Language);
    EXPECT_EQ(a.AutoUpdateEnabled, b.AutoUpdateEnabled);
    EXPECT_DOUBLE_EQ(a.AutoUpdateChecked, b.AutoUpdateChecked);
    EXPECT_EQ(a.AdvCustRange, b.AdvCustRange);
    EXPECT_EQ(a.AdvAutoKnownLaa, b.AdvAutoKnownLaa);
    EXPECT_EQ(a.AdvDhcpMonitor, b.AdvDhcpMonitor);
    EXPECT_EQ(a.AdvOnlineRecog, b.AdvOnlineRecog);
    EXPECT_EQ(a.AdvDataRetention, b.AdvDataRetention);
    EXPECT_EQ(a.AdvAutoSmtp, b.AdvAutoSmtp);
    EXPECT_EQ(a.AdvEmailOnce, b.AdvEmailOnce);
    EXPECT_EQ(a.AdvEnableMail, b.AdvEnableMail);
    EXPECT_EQ(a.AdvMailServer, b.AdvMailServer);
    EXPECT_EQ(a.AdvRecipients, b.AdvRecipients);
    EXPECT_EQ(a.AdvMailUserName, b.AdvMailUserName);
    EXPECT_EQ(a.AdvMailPassword, b.AdvMailPassword);
    EXPECT_EQ(a.AdvMailConnection, b.AdvMailConnection);
    EXPECT_EQ(a.ViewMACSeparator, b.ViewMACSeparator);
    EXPECT_EQ(a.DarkMode, b.DarkMode);
    EXPECT_EQ(a.ViewTreeDensity, b.ViewTreeDensity);
    EXPECT_EQ(a.MailRelayUrl, b.MailRelayUrl);
    EXPECT_EQ(a.MailRelaySender, b.MailRelaySender);
    EXPECT_EQ(a.VersionFileUrl, b.VersionFileUrl);
    EXPECT_EQ(a.DownloadPageUrl, b.DownloadPageUrl);
    EXPECT_EQ(a.ManualPageUrl, b.ManualPageUrl);
    EXPECT_EQ(a.SupportPageUrl, b.SupportPageUrl);
    EXPECT_EQ(a.WebPageUrl, b.WebPageUrl);
    EXPECT_EQ(a.IdentifyEndpoint, b.IdentifyEndpoint);
    EXPECT_EQ(a.IdentifyPhrase, b.IdentifyPhrase);
    EXPECT_EQ(a.ExtraCaFile, b.ExtraCaFile);
    EXPECT_EQ(a.CertificatePins, b.CertificatePins);
    EXPECT_EQ(a.ColumnLayout, b.ColumnLayout);
}

TEST(MainSettingsTest, AnEmptyConfigGivesTheDefaults) {
    core::TDatabase db(":memory:");
    TLoadReport report;
    const TMainSettings s = Load(db, &report);
    EXPECT_TRUE(report.Notices.empty());
    EXPECT_EQ(s.GenRescanFreq, 30);
    EXPECT_EQ(s.GenNextRescan, 0);
    EXPECT_EQ(s.GenMaxThreads, 128);
    EXPECT_EQ(s.GenRetryAttempts, 2);
    EXPECT_TRUE(s.AdvDhcpMonitor);
    EXPECT_TRUE(s.AdvOnlineRecog);
    EXPECT_FALSE(s.AdvEnableMail);
    EXPECT_TRUE(s.AdvAutoSmtp);
    EXPECT_TRUE(s.AdvEmailOnce);
    EXPECT_TRUE(s.AutoUpdateEnabled);
    EXPECT_EQ(s.AdvDataRetention, 1);
    EXPECT_EQ(s.ViewMACSeparator, 1);
    EXPECT_EQ(s.ViewTreeDensity, 1);
    EXPECT_EQ(s.Language, "German") << "the language of the locale";
    EXPECT_TRUE(s.DarkMode) << "the desktop's preference";
    EXPECT_TRUE(s.CustomRanges.empty());
    EXPECT_TRUE(s.ColumnLayout.empty());
    // Pointers to the members let one loop check them all. A new address or endpoint setting has
    // to be added to this list by hand.
    for (const std::string* address : {&s.MailRelayUrl, &s.MailRelaySender, &s.VersionFileUrl, &s.DownloadPageUrl,
                                       &s.ManualPageUrl, &s.SupportPageUrl, &s.WebPageUrl, &s.IdentifyEndpoint,
                                       &s.IdentifyPhrase, &s.ExtraCaFile, &s.CertificatePins})
        EXPECT_TRUE(address->empty()) << "nothing is built in";
}

TEST(MainSettingsTest, EverySavedKeyReadsBackThroughTheCommandLineProgram) {
    TempDir dir;
    const std::string file = dir.Path() + "/q.db";
    const TMainSettings saved = ChangedSettings(1);
    {
        // The inner block closes the database before the sqlite3 program opens the file, so what
        // is read back has really reached the disk file.
        core::TDatabase db(file);
        // The null third argument means no keyring, which is why the password is expected as plain
        // text in CONFIG further down.
        SaveSettings(db, saved, nullptr);
    }
    const auto rows = CliConfig(file);
    // The 40 single-valued settings of ChangedSettings. ColumnLayout is the one that adds no row
    // here, as it has the table COLUMN_LAYOUT to itself. Adding a setting changes this number.
    EXPECT_EQ(rows.size(), 40u) << "every key, nothing more";
    EXPECT_EQ(rows.at("GenRescanFreq"), "integer|11");
    // 46000.5 + 1 = 46001.5: the whole part counts days from 30 December 1899 and gives 10
    // December 2025, the half gives noon.
    EXPECT_EQ(rows.at("GenNextRescan"), "text|2025-12-10 12:00:00") << "date-times in the file's text form";
    EXPECT_EQ(rows.at("GenIfName"), "text|eth1");
    EXPECT_EQ(rows.at("GenMinToTray"), "integer|0");
    EXPECT_EQ(rows.at("AutoUpdateEnabled"), "integer|-1") << "a Boolean true as the file has always held it";
    EXPECT_EQ(rows.at("AdvCustRange"), "text|10.1.1.1-10.1.1.20");
    EXPECT_EQ(rows.at("AdvMailPassword"), "text|pw-1") << "no keyring: the private file keeps it";
    EXPECT_EQ(rows.at("IdentifyEndpoint"), "text|https://id1.example");
    // VISIBLE holds 1 for true, unlike the Booleans in CONFIG, which hold -1. Column 1 comes out
    // as "1|0|0": first place, hidden, because variant 1 is odd.
    EXPECT_EQ(Cli(file, "SELECT COLUMN_INDEX, POSITION, VISIBLE FROM COLUMN_LAYOUT ORDER BY 1"), "0|1|1\n1|0|0\n2|2|1\n");
    // Readable and writable by the owner alone, which matters because the mail password lies in
    // this file in the clear.
    EXPECT_EQ(ModeOf(file), 0600);

    // A new connection, so the settings come from the file and not from anything the saving one
    // still held.
    core::TDatabase db(file);
    const TMainSettings loaded = Load(db);
    ExpectSameKeys(loaded, saved);
    // The identify service gets its CA file from the general ExtraCaFile setting; there is no
    // separate one for it.
    const core::TBatcherSettings identify = IdentifySettings(loaded);
    EXPECT_EQ(identify.Endpoint, "https://id1.example");
    EXPECT_EQ(identify.ClientPhrase, "phrase 1");
    EXPECT_EQ(identify.CaFile, "/etc/ca1.pem");
    EXPECT_FALSE(core::IsConfigured(IdentifySettings(TMainSettings{}))) << "nothing built in: not configured";
}

TEST(MainSettingsTest, LanguageSeparatorAndDensityTakeEffectAtLoad) {
    // Has to come before the loads, as the checks below read core::Lang.
    core::StartLanguage();
    struct Case {
        const char* language;
        int separator, density;
        const char* languageInForce;
        tree::TRTDensity densityInForce;
    } cases[] = {
        {"German", 2, 0, "German", tree::TRTDensity::vdCompact},
        {"Klingon", 0, 2, "English", tree::TRTDensity::vdExpanded},  // not shipped: English
        {"French", 1, 7, "French", tree::TRTDensity::vdStandard},    // no such density
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        core::TDatabase db(":memory:");
        // The keys are written one by one, past SaveSettings, so that values such as Klingon or
        // density 7 reach the loader as a hand-edited file would bring them.
        db.SetConfigText("Language", c.language);
        db.SetConfigInteger("ViewMACSeparator", c.separator);
        db.SetConfigInteger("ViewTreeDensity", c.density);
        const TMainSettings s = Load(db);
        // A stored but unknown language gives English, not the German that FixedDesktop would
        // detect: the locale's language stands in for a missing key, not for a bad one.
        EXPECT_EQ(core::Lang->LanguageName(), c.languageInForce);
        EXPECT_EQ(s.Language, c.languageInForce) << "what is in force is what is saved";
        EXPECT_EQ(net::GetFormatter().MACSeparator, c.separator);
        EXPECT_EQ(TreeDensity, c.densityInForce);
    }
    // Language, density and separator belong to the process, not to the settings object. They are
    // put back so that tests running later in the same process don't inherit the last case, which
    // is French.
    core::StopLanguage();
    TreeDensity = tree::TRTDensity::vdStandard;
    net::GetFormatter().MACSeparator = 0;
}

TEST(MainSettingsTest, StoredAddressRangesAreCheckedAtLoad) {
    struct Case {
        const char* stored;
        size_t ranges;  // parsed ranges in use
        bool notice;
        const char* said = "";  // the notice, when it matters
    } cases[] = {
        {"", 0, false},  // none named: the adapter's subnet
        {"192.168.1.0/24", 1, false},
        {"10.0.0.1-10.0.255.255, 10.9.0.1-10.9.0.1", 0, true},  // 65,536 addresses
        {"10.0.0.1-10.0.255.255", 1, false},                    // exactly the limit
        {"10.0.0.0/8", 0, true},                                // 16.7 million
        {"10.0.0.5-nonsense", 0, true, "The stored address ranges are not used: 10.0.0.5-nonsense is not a valid range"},
        // Edited outside the program: the ranges before the bad part are scanned, and that
        // part is named.
        {"198.18.0.1-198.18.0.20, 198.18.0.x, 10.0.0.0/24", 1, true,
         "Part of the stored address ranges is not used: 198.18.0.x is not a valid range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        core::TDatabase db(":memory:");
        db.SetConfigText("AdvCustRange", c.stored);
        TLoadReport report;
        const TMainSettings s = Load(db, &report);
        EXPECT_EQ(s.CustomRanges.size(), c.ranges);
        // Ranges named, even refused ones, keep scans off the adapter's subnet.
        EXPECT_EQ(s.UsesCustomRanges(), *c.stored != '\0');
        EXPECT_EQ(report.Notices.size(), c.notice ? 1u : 0u);
        // The count check above doesn't stop the test, so at() is used: with no notice it throws
        // and fails this test, where [] would read past the end.
        if (*c.said) EXPECT_EQ(report.Notices.at(0), c.said);
        // A refused text is written back as it was: saving loses nothing the user stored.
        SaveSettings(db, s, nullptr);
        if (c.notice) {
            EXPECT_EQ(db.GetConfigText("AdvCustRange", ""), c.stored);
        }
    }
}

TEST(MainSettingsTest, AFailedSaveLeavesEveryOldValue) {
    TempDir dir;
    const std::string file = dir.Path() + "/q.db";
    core::TDatabase db(file);
    const TMainSettings old = ChangedSettings(1);
    SaveSettings(db, old, nullptr);
    // Built on variant 2, so each key differs from the stored variant 1 and any that slipped
    // through would show.
    TMainSettings broken = ChangedSettings(2);
    broken.ColumnLayout.push_back({7, -1, true});  // the table refuses a negative position
    EXPECT_THROW(SaveSettings(db, broken, nullptr), core::ESQLiteException);
    // Read through the same connection, which would see its own uncommitted writes. The error
    // comes from COLUMN_LAYOUT, yet the CONFIG keys must be the old ones too, so both tables have
    // to be saved in one transaction that is rolled back before the exception leaves SaveSettings.
    ExpectSameKeys(Load(db), old);
}

// A write, sync or lock failing below SQLite at every call of the save: the file passes its
// integrity check and holds every old value or every new one, the new ones whenever the
// save did not raise.
TEST(MainSettingsTest, ASaveUnderEveryFileFailureLeavesAllOldOrAllNewValues) {
    TempDir dir;
    const std::string pristine = dir.Path() + "/pristine.db";
    const std::string file = dir.Path() + "/q.db";
    {
        core::TDatabase db(pristine);
        SaveSettings(db, ChangedSettings(1), nullptr);
    }
    const std::string oldState = core::testing::CatalogDump(pristine);
    std::string newState;
    core::testing::TFaultVfs vfs;
    // Shared by the lambdas that open, save and close. Declared after vfs, so it is destroyed
    // first and no connection outlives the file layer under it.
    std::unique_ptr<core::TDatabase> db;
    const core::testing::TFaultSummary summary = core::testing::RunUnderEveryFault(
        vfs,
        [&] {
            // Starts again from the pristine file, because an earlier run may have left the new
            // values behind.
            std::filesystem::copy_file(pristine, file, std::filesystem::copy_options::overwrite_existing);
            db = std::make_unique<core::TDatabase>(file);
        },
        [&] { SaveSettings(*db, ChangedSettings(2), nullptr); }, [&] { db.reset(); },
        [&](bool raised) {
            const std::string state = core::testing::CatalogDump(file);
            // The first state checked becomes the reference for the new values, so that run has to
            // be one whose save went through. If it held the old values instead, the comparison of
            // oldState and newState at the end would fail.
            if (newState.empty()) newState = state;
            // rfind with position 0 tests whether the dump begins with this text.
            EXPECT_EQ(state.rfind("integrity: ok\n", 0), 0u) << state;
            // Either state is allowed when the save raised, as an error can also be reported after
            // the new values are already in the file.
            EXPECT_TRUE(state == oldState || state == newState) << state;
            if (!raised) EXPECT_EQ(state, newState) << "a failure was passed off as success";
        });
    EXPECT_NE(oldState, newState);
    // Without at least one fault that really struck, the checks above would prove nothing.
    EXPECT_GT(summary.Fired, 0);
    std::printf("[ faults ] settings save: %s\n", summary.Text().c_str());
}

// The child saves the two variants in turn until it is killed, saying on the pipe when
// each save begins.
[[noreturn]] void SaveForever(const std::string& file, int reportFd) {
    try {
        // Opened here, in the child, because an SQLite connection must not be carried across a
        // fork.
        core::TDatabase db(file);
        const TMainSettings variants[] = {ChangedSettings(3), ChangedSettings(4)};
        for (unsigned n = 0;; ++n) {
            // The byte goes out before the save, so the parent's n-th byte means that n - 1 saves
            // have finished. The exit codes tell a failed report (3) from a failed open or save
            // (2). _exit is used so that the child doesn't flush output buffers or run exit
            // handlers copied from the test program.
            if (::write(reportFd, "s", 1) != 1) ::_exit(3);
            SaveSettings(db, variants[n % 2], nullptr);
        }
    } catch (...) {
        ::_exit(2);
    }
}

TEST(MainSettingsTest, AKilledSaveLeavesAllOldOrAllNewValues) {
    TempDir dir;
    const std::string file = dir.Path() + "/q.db";
    // The fixed seed repeats the number of saves per round; the exact moment of the kill still
    // varies from run to run.
    std::mt19937 random(86);
    // Must be the same two variants that SaveForever writes, or no round could match.
    const TMainSettings variants[] = {ChangedSettings(3), ChangedSettings(4)};
    // All rounds use one file, so later ones also start from whatever a killed save left behind.
    for (int round = 0; round < 5; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // Doesn't return, which keeps the child from running the rest of this test as a second
            // test program.
            SaveForever(file, ready[1]);
        }
        ::close(ready[1]);
        // Killed as a random save begins, somewhere in its writing or just before it.
        const unsigned saves = 2 + random() % 12;
        char byte = 0;
        // Waits for the next byte. It gets 0 once the child is gone, which works because the
        // parent has closed its own copy of the writing end.
        for (unsigned n = 0; n < saves; ++n) ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child ended early";
        ::kill(child, SIGKILL);
        ::close(ready[0]);
        int status = 0;
        // The child has to be gone before the file is opened below, so that its locks are released
        // and nothing writes any more.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The printed status is the raw one: on Linux an exit with code 2 shows as 512, with code
        // 3 as 768.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;

        // The first open after the kill, so this is where a half-written transaction is undone.
        core::TDatabase db(file);
        const TMainSettings loaded = Load(db);
        // One key picks the candidate, 13 for variant 3 and otherwise variant 4, and then all the
        // others have to agree with it. A mixture of both saves fails whichever was picked.
        const TMainSettings& expected = loaded.GenRescanFreq == variants[0].GenRescanFreq ? variants[0] : variants[1];
        SCOPED_TRACE(round);
        ExpectSameKeys(loaded, expected);
        EXPECT_EQ(Cli(file, "PRAGMA integrity_check"), "ok\n");
    }
}

// Stands in for the main window: the commands are recorded in the order they come, while the
// questions are answered from the flags and leave no trace.
class TRecordingHost : public TSettingsHost {
public:
    // Set by the tests, except that starting and stopping the listener also changes listening.
    // ShowWindow doesn't touch windowVisible, so a test that wants a visible window has to say so.
    bool hiddenStart = false, listening = false, windowVisible = false, listenerHearsDhcp = true;
    std::vector<std::string> calls;
    void CleanupData(int32_t retention) override { calls.push_back("cleanup " + std::to_string(retention)); }
    bool HiddenStart() const override { return hiddenStart; }
    void SetIconVisible(bool visible) override { calls.push_back(visible ? "icon on" : "icon off"); }
    bool DhcpListenerRunning() const override { return listening; }
    std::string StartDhcpListener(int32_t attempts) override {
        // Set even when a reason is returned: a listener that can't have its port still counts as
        // running, and the returned text is a notice rather than a failure to start.
        listening = true;
        calls.push_back("listen " + std::to_string(attempts));
        return listenerHearsDhcp ? "" : "port 67 needs a privilege";
    }
    void StopDhcpListener() override {
        listening = false;
        calls.push_back("stop listening");
    }
    bool WindowVisible() const override { return windowVisible; }
    void ShowWindow() override { calls.push_back("show window"); }
    void Notice(const std::string& text) override { calls.push_back("notice: " + text); }
};

TEST(MainSettingsTest, ApplyingRunsRetentionIconListenerAndWindowInOrder) {
    TMainSettings s;
    s.GenRetryAttempts = 4;
    TRecordingHost host;
    // Owned by the caller and handed to each call, which is how ApplySettings remembers between
    // calls that the user has been told.
    bool noticed = false;
    ApplySettings(s, host, noticed);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"cleanup 1", "icon off", "listen 4", "show window"}))
        << "no icon and no window: the window is shown";

    host.calls.clear();
    s.AdvDhcpMonitor = false;
    s.GenMinToTray = true;
    ApplySettings(s, host, noticed);
    // The host still reports no window, but now there is an icon to open it from, so it isn't
    // shown.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"cleanup 1", "icon on", "stop listening"}));
}

TEST(MainSettingsTest, AListenerWithoutItsPortIsToldOnceAndKeepsRunning) {
    TMainSettings s;
    TRecordingHost host;
    host.windowVisible = true;
    host.listenerHearsDhcp = false;
    bool noticed = false;
    ApplySettings(s, host, noticed);
    // An ASSERT, because the next check indexes the fourth call. The first three are the cleanup,
    // the icon and the start of the listener; the visible window adds none.
    ASSERT_EQ(host.calls.size(), 4u);
    EXPECT_EQ(host.calls[3], "notice: Joining devices are seen from the neighbour table only: port 67 needs a privilege");
    EXPECT_TRUE(host.listening) << "it runs on the neighbour table";

    // Switched off and on again in the settings dialog: a new listener, no second notice.
    s.AdvDhcpMonitor = false;
    // This call stops the listener. Without it the next one would find it running and the new
    // start would not be tested.
    ApplySettings(s, host, noticed);
    s.AdvDhcpMonitor = true;
    host.calls.clear();
    ApplySettings(s, host, noticed);
    // The host still gives its reason, so the missing notice is due to noticed alone. The 2 is the
    // default number of retry attempts.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"cleanup 1", "icon off", "listen 2"}));
}

}  // namespace
}  // namespace quenvail::app
