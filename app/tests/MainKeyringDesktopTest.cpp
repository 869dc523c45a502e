// The mail password and the desktop's keyring, in the program on a private desktop: with a
// keyring on the session bus the password leaves the database at the first save, stays in
// the keyring across a restart and signs the Test e-mail in; without one it stays in the
// database and the status line says so once; a keyring that never answers neither holds
// the window nor loses the password. Against a Secret Service of the test's own that holds
// its prompts until the test answers them (a locked keyring and its user): a lookup
// answered late is the session's password, a dismissed store is said once and not asked
// again, a clear answered late is done; meanwhile the window's main loop answers within
// 100 ms. The Settings dialog that these tests open and close leaves the accessible tree
// sound for the readers that follow.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/GUI.MainView.Settings.h"
#include "core/catalog/Core.Database.h"
#include "core/catalog/tests/CatalogTestSupport.h"
#include "net/sockets/tests/LabPki.h"
#include "tests/desktop/BackgroundProgram.h"
#include "tests/desktop/DemoDesktopFixture.h"
#include "tests/desktop/SessionBusServices.h"
#include "tests/support/BackgroundProcess.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SourcePath.h"
#include "tests/support/TempFolder.h"

namespace quenvail::app {
namespace {

using namespace quenvail::testsupport;
using namespace std::chrono_literals;

constexpr const char* kUser = "mailer";
constexpr const char* kPassword = "keyring \"s3cret\" ü";

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class MainKeyringDesktopTest : public DemoDesktopFixture {
protected:
    std::string Database() const { return folder_ / "data/quenvail/Quenvail.DB"; }
    std::string Config(const std::string& name) {
        return core::testing::Cli(Database(), "SELECT VALUE FROM CONFIG WHERE NAME = '" + name + "'");
    }
    // The same while the program runs: nothing while a save of its holds the database.
    std::optional<std::string> ConfigWhileRunning(const std::string& name) {
        const ExecResult read = RunProcess(
            {core::testing::kSqliteCli, "-bail", Database(), "SELECT VALUE FROM CONFIG WHERE NAME = '" + name + "'"});
        return read.Ok() ? std::optional<std::string>(read.out) : std::nullopt;
    }
    // A database that names an adapter that does not exist, the DHCP listener off (the
    // program sends and hears nothing), and e-mail to server with the password in CONFIG.
    void MakeDatabase(const std::string& server, const std::string& caFile = "",
                      const std::string& password = kPassword) {
        std::filesystem::create_directories(folder_ / "data/quenvail");
        core::TDatabase db(Database());
        TMainSettings settings;
        settings.GenIfName = "qv-none0";
        settings.AdvDhcpMonitor = false;
        settings.Language = "English";
        settings.AdvEnableMail = true;
        settings.AdvAutoSmtp = false;
        settings.AdvMailServer = server;
        settings.AdvMailConnection = 1;
        settings.AdvRecipients = "admin@lab.example";
        settings.AdvMailUserName = kUser;
        settings.AdvMailPassword = password;
        settings.ExtraCaFile = caFile;
        SaveSettings(db, settings, nullptr);
    }
    std::unique_ptr<Background> Start(const std::string& log) {
        auto program = std::make_unique<Background>(std::vector<std::string>{QUENVAIL_PROGRAM}, folder_ / log);
        const std::string ids = Tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Quenvail$"}, 30s);
        EXPECT_FALSE(ids.empty()) << program->Output();
        return program;
    }
    // SIGTERM, as the session's end sends it: the program saves and ends well.
    static void End(Background& program) {
        kill(program.Pid(), SIGTERM);
        EXPECT_EQ(program.WaitForExit(30s), std::optional<int>(0)) << program.Output();
        EXPECT_EQ(program.Output().find("AddressSanitizer"), std::string::npos) << program.Output();
    }
    std::string Reader(const std::vector<std::string>& words) {
        std::vector<std::string> argv = {kPython3, SourcePath("app/tests/data/main_window_reader.py"), "quenvail"};
        argv.insert(argv.end(), words.begin(), words.end());
        return Tool(argv, 45s);
    }
    void Click(const std::vector<std::string>& words) {
        std::vector<std::string> argv = {kPython3, SourcePath("platform/widgets/tests/atspi_driver.py"), "quenvail"};
        argv.insert(argv.end(), words.begin(), words.end());
        Tool(argv, 20s);
    }
    // The Settings dialog open on its E-mail page (the fourth).
    void OpenEmailSettings() {
        Click({"click", "menu", "File"});
        Click({"click", "menu_item", "Settings"});
        // Each Ctrl+Tab once the page before it shows.
        FocusWindow("Settings");
        const std::vector<std::vector<std::string>> shownOnPage = {
            {"check_box", "When closing, show in the notification area"},
            {"check_box", "Instantly detect new devices joining the network"},
            {"push_button", "Choose a file"},
            {"push_button", "Test"}};
        for (size_t page = 0; page < shownOnPage.size(); ++page) {
            if (page > 0) Tool({"xdotool", "key", "ctrl+Tab"});
            const bool failedBefore = HasFailure();
            Click({"--window", "Settings", "box", shownOnPage[page][0], shownOnPage[page][1]});
            if (!failedBefore) ASSERT_FALSE(HasFailure()) << "page " << page << " did not show";
        }
    }
    // The Test button, answered by a box that says it went.
    void TestEmailSignsIn(const std::string& mailLog) {
        Click({"--window", "Settings", "click", "push_button", "Test"});
        const std::string box = Reader({"box", "Email sent successfully"});
        EXPECT_NE(box.find("Email sent successfully"), std::string::npos) << box;
        EXPECT_TRUE(std::filesystem::exists(mailLog + "/mail-1.eml"));
    }
    // The window's main loop measured from now on for that many seconds, while the test
    // goes on: LongestWaitMs reads the longest time it kept a request waiting.
    std::unique_ptr<BackgroundProcess> StartProbe(const std::string& seconds) {
        auto probe = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{kPython3, SourcePath("app/tests/data/main_loop_probe.py"), "quenvail", seconds});
        EXPECT_EQ(probe->ReadLine(30s), "probing");
        return probe;
    }
    static int LongestWaitMs(BackgroundProcess& probe) {
        const std::string line = probe.ReadLine(60s);
        EXPECT_TRUE(line.starts_with("longest ")) << line;
        return line.starts_with("longest ") ? std::stoi(line.substr(8)) : 1000000;
    }
    int LongestWaitMs(const std::string& seconds) { return LongestWaitMs(*StartProbe(seconds)); }
    // A measurement across an OK also spans the dialog's own work (its save, its window
    // going, the main window redrawn), which two loaded cores under the sanitizers have
    // stretched to half a second; a window that waited on the keyring would keep the probe
    // waiting for the whole hold, seconds, or for a bound of 4 s as it once did.
    static constexpr int kOkHandledWithinMs = 1500;
    std::string PeerState() {
        std::ifstream in(folder_ / "peer.json");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The lab mail server on loopback: STARTTLS under the lab CA, signing in with the
    // password; its address as the settings name it.
    std::string StartMailServer() {
        pki_.Root("ca", "Keyring Lab CA");
        pki_.Key("server", "P-256");
        pki_.Issue("server", "server", "ca", "lab mail server", "ec_leaf", "IP:127.0.0.1");
        std::filesystem::create_directories(mailLog_);
        smtpd_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{
            kPython3, SourcePath("net/smtp/tests/data/lab_smtpd.py"), "--host", "127.0.0.1", "--listen", "0:starttls",
            "--cert", pki_.Crt("server"), "--key", pki_.KeyPath("server"), "--log", mailLog_, "--auth", "PLAIN,LOGIN",
            "--user", kUser, "--password", kPassword});
        std::string said;
        const uint16_t port = AnnouncedPort(*smtpd_, said, kPatience);
        EXPECT_NE(port, 0) << said;
        return std::to_string(port);
    }

    TempFolder folder_{"qv-keyring"};
    ScopedEnv data_{"XDG_DATA_HOME", folder_ / "data"};
    ScopedEnv config_{"XDG_CONFIG_HOME", folder_ / "config"};
    ScopedEnv leaks_{"ASAN_OPTIONS", std::string("detect_leaks=0")};
    const std::string notice_ = PasswordInDatabaseNotice();
    const net::testing::LabPki pki_{folder_.Path()};
    const std::string mailLog_ = folder_ / "mail";
    std::unique_ptr<BackgroundProcess> smtpd_;
};

TEST_F(MainKeyringDesktopTest, WithAKeyringThePasswordLivesThereAcrossARestartAndSignsTheTestEmailIn) {
    KeyringDaemon keyring(folder_ / "keyring");
    if (!keyring.SkipReason().empty()) GTEST_SKIP() << keyring.SkipReason();
    ASSERT_EQ(keyring.Failure(), "");
    const std::string server = "127.0.0.1:" + StartMailServer();
    MakeDatabase(server, pki_.Crt("ca"));

    std::unique_ptr<Background> program = Start("program-1.log");
    // The keyring takes it without the window waiting; then the database lets it go (at the
    // save that follows the keyring's answer, which the program may not have had yet when
    // the keyring holds the entry).
    EXPECT_TRUE(NetnsLab::WaitUntil(
        [&] {
            return KeyringDaemon::Lookup(server, kUser) == kPassword &&
                   ConfigWhileRunning("AdvMailPassword") == std::optional<std::string>("\n");
        },
        kPatience));
    End(*program);
    EXPECT_EQ(Config("AdvMailPassword"), "\n") << "the column is left empty";
    EXPECT_EQ(KeyringDaemon::Lookup(server, kUser), kPassword);
    EXPECT_EQ(Count(program->Output(), notice_), 0u) << program->Output();

    // Again: read from the keyring, it stays there, and the Test e-mail signs in with it.
    program = Start("program-2.log");
    OpenEmailSettings();
    TestEmailSignsIn(mailLog_);
    End(*program);
    EXPECT_EQ(Config("AdvMailPassword"), "\n");
    EXPECT_EQ(KeyringDaemon::Lookup(server, kUser), kPassword);
}

TEST_F(MainKeyringDesktopTest, WithoutASecretServiceThePasswordStaysInTheDatabaseAndThatIsSaidOnce) {
    // The session's bus has no keyring and starts none.
    MakeDatabase("mail.lab.example");
    std::unique_ptr<Background> program = Start("program.log");
    const std::string status = Reader({"status", notice_});
    EXPECT_NE(status.find(notice_), std::string::npos) << status;
    End(*program);
    EXPECT_EQ(Config("AdvMailPassword"), std::string(kPassword) + "\n");
    EXPECT_EQ(Count(program->Output(), notice_), 1u) << "at start, and not again at the end: " << program->Output();
}

// Each reader asks the program for its whole accessible tree. A Settings dialog closed on a
// later page once announced its first page as a new child while it was torn down, and the
// next reader was handed that freed page: a crash, or a wrong tree.
TEST_F(MainKeyringDesktopTest, TheSettingsDialogClosedOnALaterPageLeavesTheNextReadersASoundTree) {
    MakeDatabase("mail.lab.example");
    std::unique_ptr<Background> program = Start("program.log");
    for (int round = 0; round < 3; ++round) {
        OpenEmailSettings();
        Click({"--window", "Settings", "click", "push_button", "OK"});
    }
    End(*program);
    // What a freed object handed to a reader says when it does not crash the program.
    EXPECT_EQ(program->Output().find("g_object_ref: assertion"), std::string::npos) << program->Output();
}

TEST_F(MainKeyringDesktopTest, AKeyringThatNeverAnswersNeitherHoldsTheWindowNorLosesThePassword) {
    SilentBusName keyring("org.freedesktop.secrets");
    ASSERT_TRUE(keyring.Owned()) << keyring.Failure();
    MakeDatabase("mail.lab.example");
    std::unique_ptr<Background> program = Start("program.log");
    EXPECT_LT(LongestWaitMs("2"), 100);
    EXPECT_GE(keyring.Calls(), 1) << "the program asked the keyring";
    End(*program);
    EXPECT_EQ(Config("AdvMailPassword"), std::string(kPassword) + "\n") << "kept until a keyring holds it";
}

// The keyring is locked at start and its user unlocks it late; meanwhile the user moves the
// mail server (the same lab server by another name) in a Settings dialog whose password
// the keyring has not given yet.
TEST_F(MainKeyringDesktopTest, ALookupAnsweredLateIsTheSessionsPasswordAndTheOldEntryGoesWithTheServer) {
    const std::string port = StartMailServer();
    const std::string before = "localhost:" + port, after = "127.0.0.1:" + port;
    SecretServicePeer peer(folder_ / "peer.json", {"--locked", "--hold", "unlock"},
                           {{MailPasswordItem(before, kUser, Database()), kPassword}});
    ASSERT_TRUE(peer.Ready()) << peer.Failure();
    MakeDatabase(before, pki_.Crt("ca"), "");
    std::unique_ptr<Background> program = Start("program.log");
    ASSERT_TRUE(peer.WaitFor("held unlock")) << peer.Log();
    // Longer than any bound a waiting window could have given the keyring.
    EXPECT_LT(LongestWaitMs("5"), 100);

    OpenEmailSettings();
    Click({"--window", "Settings", "set-text", "text", "SMTP server", after});
    Click({"--window", "Settings", "click", "push_button", "OK"});
    EXPECT_EQ(Config("AdvMailServer"), after + "\n");
    EXPECT_EQ(peer.Count("call CreateItem") + peer.Count("call Delete"), 0)
        << "nothing stored or cleared for want of the password: " << peer.Log();

    peer.Complete();
    // The password moves to the new server's entry, and the old one goes after it.
    ASSERT_TRUE(peer.WaitFor("completed delete done")) << peer.Log();
    const std::string state = PeerState();
    EXPECT_NE(state.find(after), std::string::npos) << state;
    EXPECT_EQ(state.find(before), std::string::npos) << state;

    OpenEmailSettings();
    TestEmailSignsIn(mailLog_);
    End(*program);
    EXPECT_EQ(Config("AdvMailPassword"), "\n");
    EXPECT_EQ(peer.Count("call CreateItem"), 1) << peer.Log();
}

TEST_F(MainKeyringDesktopTest, ADismissedStoreKeepsThePasswordOutOfConfigIsSaidOnceAndNotAskedAgain) {
    SecretServicePeer peer(folder_ / "peer.json", {"--hold", "create"}, {});
    ASSERT_TRUE(peer.Ready()) << peer.Failure();
    MakeDatabase("mail.lab.example", "", "");
    std::unique_ptr<Background> program = Start("program.log");
    OpenEmailSettings();
    Click({"--window", "Settings", "set-text", "password_text", "Password", kPassword});
    const std::unique_ptr<BackgroundProcess> probe = StartProbe("6");
    Click({"--window", "Settings", "click", "push_button", "OK"});
    ASSERT_TRUE(peer.WaitFor("held create")) << peer.Log();
    EXPECT_LT(LongestWaitMs(*probe), kOkHandledWithinMs);
    peer.Dismiss();
    const std::string kept = KeptForTheSessionNotice();
    const std::string status = Reader({"status", kept});
    EXPECT_NE(status.find(kept), std::string::npos) << status;

    // Saves that follow do not ask again: the Settings dialog's, and the one at the end.
    OpenEmailSettings();
    Click({"--window", "Settings", "click", "push_button", "OK"});
    End(*program);
    EXPECT_EQ(peer.Count("call CreateItem"), 1) << peer.Log();
    EXPECT_EQ(Config("AdvMailPassword"), "\n") << "never in the clear while a keyring is there";
    EXPECT_EQ(Count(program->Output(), kept), 1u) << program->Output();
}

TEST_F(MainKeyringDesktopTest, AClearAnsweredLateIsDone) {
    SecretServicePeer peer(folder_ / "peer.json", {"--hold", "delete"},
                           {{MailPasswordItem("mail.lab.example", kUser, Database()), kPassword}});
    ASSERT_TRUE(peer.Ready()) << peer.Failure();
    MakeDatabase("mail.lab.example", "", "");
    std::unique_ptr<Background> program = Start("program.log");
    ASSERT_TRUE(peer.WaitFor("call GetSecrets")) << "the start's lookup: " << peer.Log();
    OpenEmailSettings();
    Click({"--window", "Settings", "set-text", "password_text", "Password", ""});
    // Measured from before the OK that asks for the clear to after its prompt has waited
    // longer than any bound a waiting window could give it.
    const std::unique_ptr<BackgroundProcess> probe = StartProbe("6");
    Click({"--window", "Settings", "click", "push_button", "OK"});
    ASSERT_TRUE(peer.WaitFor("held delete")) << peer.Log();
    EXPECT_LT(LongestWaitMs(*probe), kOkHandledWithinMs);
    peer.Complete();
    ASSERT_TRUE(peer.WaitFor("completed delete done")) << peer.Log();
    End(*program);
    EXPECT_EQ(PeerState(), "[]");
    EXPECT_EQ(Config("AdvMailPassword"), "\n");
}

}  // namespace
}  // namespace quenvail::app
