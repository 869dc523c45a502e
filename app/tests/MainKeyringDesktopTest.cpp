// The mail password and the desktop's keyring, in the program on a private desktop: with a
// keyring on the session bus the password leaves the database at the first save, stays in
// the keyring across a restart and signs the Test e-mail in; without one it stays in the
// database and the status line says so once; a keyring that never answers holds the
// window no longer than the program's bound and loses nothing.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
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
    // A database that names an adapter that does not exist, the DHCP listener off (the
    // program sends and hears nothing), and e-mail to server with the password in CONFIG.
    void MakeDatabase(const std::string& server, const std::string& caFile = "") {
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
        settings.AdvMailPassword = kPassword;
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

    TempFolder folder_{"qv-keyring"};
    ScopedEnv data_{"XDG_DATA_HOME", folder_ / "data"};
    ScopedEnv config_{"XDG_CONFIG_HOME", folder_ / "config"};
    ScopedEnv leaks_{"ASAN_OPTIONS", std::string("detect_leaks=0")};
    const std::string notice_ = PasswordInDatabaseNotice();
};

TEST_F(MainKeyringDesktopTest, WithAKeyringThePasswordLivesThereAcrossARestartAndSignsTheTestEmailIn) {
    KeyringDaemon keyring(folder_ / "keyring");
    if (!keyring.SkipReason().empty()) GTEST_SKIP() << keyring.SkipReason();
    ASSERT_EQ(keyring.Failure(), "");
    // The lab mail server on loopback: STARTTLS under the lab CA, signing in with the password.
    const net::testing::LabPki pki(folder_.Path());
    pki.Root("ca", "Keyring Lab CA");
    pki.Key("server", "P-256");
    pki.Issue("server", "server", "ca", "lab mail server", "ec_leaf", "IP:127.0.0.1");
    const std::string mailLog = folder_ / "mail";
    std::filesystem::create_directories(mailLog);
    BackgroundProcess smtpd({kPython3, SourcePath("net/smtp/tests/data/lab_smtpd.py"), "--host", "127.0.0.1",
                             "--listen", "0:starttls", "--cert", pki.Crt("server"), "--key", pki.KeyPath("server"),
                             "--log", mailLog, "--auth", "PLAIN,LOGIN", "--user", kUser, "--password", kPassword});
    std::string said;
    const uint16_t port = AnnouncedPort(smtpd, said, kPatience);
    ASSERT_NE(port, 0) << said;
    const std::string server = "127.0.0.1:" + std::to_string(port);
    MakeDatabase(server, pki.Crt("ca"));

    std::unique_ptr<Background> program = Start("program-1.log");
    End(*program);
    EXPECT_EQ(Config("AdvMailPassword"), "\n") << "the column is left empty";
    EXPECT_EQ(KeyringDaemon::Lookup(server, kUser), kPassword);
    EXPECT_EQ(Count(program->Output(), notice_), 0u) << program->Output();

    // Again: read from the keyring, it stays there, and the Test e-mail signs in with it.
    program = Start("program-2.log");
    Click({"click", "menu", "File"});
    Click({"click", "menu_item", "Settings"});
    // The E-mail page, the fourth: each Ctrl+Tab once the page before it shows.
    FocusWindow("Settings");
    const std::vector<std::vector<std::string>> shownOnPage = {
        {"check_box", "When closing, show in the notification area"},
        {"check_box", "Instantly detect new devices joining the network"},
        {"push_button", "Choose a file"},
        {"push_button", "Test"}};
    for (size_t page = 0; page < shownOnPage.size(); ++page) {
        if (page > 0) Tool({"xdotool", "key", "ctrl+Tab"});
        Click({"--window", "Settings", "box", shownOnPage[page][0], shownOnPage[page][1]});
        ASSERT_FALSE(HasFailure()) << "page " << page << " did not show";
    }
    Click({"--window", "Settings", "click", "push_button", "Test"});
    const std::string box = Reader({"box", "Email sent successfully"});
    EXPECT_NE(box.find("Email sent successfully"), std::string::npos) << box;
    EXPECT_TRUE(std::filesystem::exists(mailLog + "/mail-1.eml"));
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

TEST_F(MainKeyringDesktopTest, AKeyringThatNeverAnswersHoldsTheWindowOnlyForTheBoundAndLosesNothing) {
    SilentBusName keyring("org.freedesktop.secrets");
    ASSERT_TRUE(keyring.Owned()) << keyring.Failure();
    MakeDatabase("mail.lab.example");
    std::unique_ptr<Background> program = Start("program.log");
    // The window answers: its status line reads, saying where the password stays.
    const std::string status = Reader({"status", notice_});
    EXPECT_NE(status.find(notice_), std::string::npos) << status;
    const auto answered = std::chrono::steady_clock::now();
    ASSERT_GE(keyring.Calls(), 1) << "the program asked the keyring";
    // Unbounded, the keyring's first call alone would hold the window for the bus's 25 s
    // from the moment the keyring got it; bounded, the window answers well before that,
    // however slowly the program started and the reader read it.
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(answered - keyring.FirstCallAt());
    EXPECT_LT(held, 25s) << "the window answered " << held.count() << " ms after the keyring's first call";
    End(*program);
    EXPECT_EQ(Config("AdvMailPassword"), std::string(kPassword) + "\n");
    EXPECT_EQ(Count(program->Output(), notice_), 1u) << program->Output();
}

}  // namespace
}  // namespace quenvail::app
