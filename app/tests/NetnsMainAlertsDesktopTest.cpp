// The program's alerts at the end of a real scan, on a private desktop with sound, in the
// probe tests' LAN: every host but two is known in the database beforehand, and one start
// with the scan switch gives the two unknown ones a pop-up above the other windows (read
// through the accessibility bus and xprop), a sound on the null sink, the user's program
// started with its own awkward path as its only argument and reaped, and one e-mail over
// verified STARTTLS to the lab mail server, read by python's mail parser, after which both
// are marked e-mailed. A keyring locked at start holds the e-mail until its user unlocks it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/GUI.MainView.Settings.h"
#include "app/email/tests/EmailLab.h"
#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/probe/tests/ProbeLab.h"
#include "net/addr/Core.Formatter.h"
#include "net/sockets/tests/LabPki.h"
#include "tests/desktop/DesktopSession.h"
#include "tests/desktop/SessionBusServices.h"
#include "tests/desktop/SoundRecording.h"
#include "tests/netns/Process.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace quenvail::app {
namespace {

using testsupport::ExecResult;
using testsupport::NetnsLab;
using testsupport::ProbeLab;

constexpr auto kPatience = std::chrono::seconds(30);
// The hosts left unknown; the mail server runs on the second.
constexpr const char* kUnknownHosts[] = {"router", "plain"};

// A short loud tone as a 16-bit mono wav file at 8,000 Hz.
void WriteTone(const std::string& path) {
    constexpr uint32_t kRate = 8000, kSamples = 2400;
    std::string data;
    for (uint32_t i = 0; i < kSamples; ++i) {
        const auto sample = static_cast<int16_t>(20000 * std::sin(2 * M_PI * 440 * i / kRate));
        data.push_back(static_cast<char>(sample & 0xFF));
        data.push_back(static_cast<char>((sample >> 8) & 0xFF));
    }
    auto le = [](uint32_t value, int bytes) {
        std::string out;
        for (int b = 0; b < bytes; ++b) out.push_back(static_cast<char>((value >> (8 * b)) & 0xFF));
        return out;
    };
    const auto size = static_cast<uint32_t>(data.size());
    std::ofstream out(path, std::ios::binary);
    out << "RIFF" << le(36 + size, 4) << "WAVEfmt " << le(16, 4) << le(1, 2) << le(1, 2) << le(kRate, 4)
        << le(kRate * 2, 4) << le(2, 2) << le(16, 2) << "data" << le(size, 4) << data;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Sql(const std::string& db, const std::string& query) {
    const ExecResult r = testsupport::RunProcess({"sqlite3", db, query});
    EXPECT_TRUE(r.Ok()) << r.Describe();
    return r.out;
}

std::filesystem::file_time_type Modified(const std::string& path) { return std::filesystem::last_write_time(path); }

// The lab mail server on the mail host: STARTTLS on port 587 under the lab CA (made in
// pki), its mails in mailLog; extra: more of its options.
testsupport::Peer& StartMailServer(ProbeLab& lab, const testsupport::ProbeLabHost& mailHost,
                                   const net::testing::LabPki& pki, const std::string& mailLog,
                                   const std::vector<std::string>& extra) {
    pki.Root("ca", "Alert Lab CA");
    pki.Key("server", "P-256");
    pki.Issue("server", "server", "ca", "lab mail server", "ec_leaf", "IP:" + mailHost.Address);
    std::filesystem::create_directories(mailLog);
    std::vector<std::string> argv = {testsupport::kPython3, std::string(QUENVAIL_SOURCE_DIR) + "/net/smtp/tests/data/lab_smtpd.py",
                                     "--host", mailHost.Address, "--listen", "587:starttls", "--log", mailLog,
                                     "--cert", pki.Crt("server"), "--key", pki.KeyPath("server")};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return lab.Lab().Spawn(mailHost.Name, argv);
}

// The settings of an alert by e-mail to the lab's mail server over verified STARTTLS.
TMainSettings AlertSettings(const std::string& server, const std::string& caFile) {
    TMainSettings settings;
    settings.GenIfName = "eth0";
    settings.AdvDhcpMonitor = false;
    settings.AdvOnlineRecog = false;
    settings.AdvEnableMail = true;
    settings.AdvAutoSmtp = false;
    settings.AdvMailServer = server;
    settings.AdvMailConnection = 1;
    settings.AdvRecipients = "admin@lab.example";
    settings.AdvEmailOnce = true;
    settings.ExtraCaFile = caFile;
    return settings;
}

// The database the program finds: those settings, and every host of the lab known but the
// two of kUnknownHosts.
void MakeDatabase(const std::string& dbFile, ProbeLab& lab, const TMainSettings& settings) {
    std::filesystem::create_directories(std::filesystem::path(dbFile).parent_path());
    core::TDatabase db(dbFile);
    SaveSettings(db, settings, nullptr);
    core::TDeviceDict catalog;
    for (const testsupport::ProbeLabHost& host : lab.Hosts()) {
        if (std::find(std::begin(kUnknownHosts), std::end(kUnknownHosts), host.Name) != std::end(kUnknownHosts))
            continue;
        core::TDeviceItem& entry = catalog.FindOrAdd(net::StrToHWAddrValue(host.Mac.c_str()));
        entry.Known = true;
        db.SaveDevice(entry);
    }
}

TEST(NetnsMainAlertsDesktop, AScanAlertsTwoUnknownHostsBySoundProgramPopupAndOneEmail) {
    QV_REQUIRE_NETNS();
    testsupport::DesktopOptions options;
    options.accessibility = true;
    options.sound = true;
    testsupport::DesktopSession session(options);
    if (!session.Available()) GTEST_SKIP() << session.SkipReason();
    testsupport::TempFolder folder("qv-program-alerts");
    testsupport::ScopedEnv data("XDG_DATA_HOME", folder / "data");
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", folder / "config");
    testsupport::ScopedEnv leaks("ASAN_OPTIONS", std::string("detect_leaks=0"));
    const std::string source = QUENVAIL_SOURCE_DIR;

    ProbeLab lab;
    const testsupport::ProbeLabHost& mailHost = lab.Host(kUnknownHosts[1]);
    net::testing::LabPki pki(lab.Lab().TempDir());
    const std::string mailLog = lab.Lab().TempDir() + "/smtpd";
    testsupport::Peer& smtpd = StartMailServer(lab, mailHost, pki, mailLog, {});
    ASSERT_TRUE(lab.Lab().WaitForTcpPort(smtpd, 587)) << smtpd.Output();

    // The user's program: a path with blanks, ";" and "$(...)" that records its arguments.
    const std::string programFolder = folder / "alert tools; $(touch injected)";
    std::filesystem::create_directories(programFolder);
    const std::string programPath = programFolder + "/on alert.sh";
    const std::string marker = folder / "marker";
    {
        std::ofstream script(programPath);
        // The kernel runs the script as "/bin/sh <path>" for the argument vector [path].
        script << "#!/bin/sh\ntr '\\000' '\\n' < /proc/$$/cmdline > '" << marker << ".part'\nmv '" << marker
               << ".part' '" << marker << "'\n";
    }
    ::chmod(programPath.c_str(), 0755);
    const std::string sound = folder / "alert.wav";
    WriteTone(sound);

    // The database the program finds: the lab's adapter, the alerts and the mail server's
    // settings, and every host but two known.
    const std::string dbFile = folder / "data/quenvail/Quenvail.DB";
    TMainSettings settings = AlertSettings(mailHost.Address, pki.Crt("ca"));
    settings.GenSoundAlert = sound;
    settings.GenExecCommand = programPath;
    MakeDatabase(dbFile, lab, settings);
    const ExecResult hostname = lab.Lab().Exec(ProbeLab::kScanner, {"hostname"});
    ASSERT_TRUE(hostname.Ok()) << hostname.Describe();
    std::string computer = hostname.out;
    while (!computer.empty() && computer.back() == '\n') computer.pop_back();

    testsupport::SoundRecording recording(session, folder / "sound.raw");
    testsupport::Peer& program = lab.Lab().Spawn(ProbeLab::kScanner, {QUENVAIL_PROGRAM, "/SCAN"});

    // The pop-up: OK, Help and the two unknown hosts.
    const ExecResult popup = session.Run({testsupport::kPython3, source + "/app/tests/data/main_window_reader.py",
                                          "quenvail", "popup", "2"},
                                         std::chrono::seconds(45));
    ASSERT_TRUE(popup.Ok()) << popup.Describe() << program.Output();
    EXPECT_EQ(popup.out.rfind("Help|OK\n", 0), 0u) << popup.out;
    for (const char* name : kUnknownHosts)
        EXPECT_NE(popup.out.find("\n" + lab.Host(name).Address + "|"), std::string::npos) << name << popup.out;
    std::string above;
    EXPECT_TRUE(NetnsLab::WaitUntil(
        [&] {
            const ExecResult ids = session.Run({"xdotool", "search", "--name", "^Quenvail$"});
            std::istringstream lines(ids.out);
            for (std::string id; std::getline(lines, id);) {
                above = session.Run({"xprop", "-id", id, "_NET_WM_STATE"}).out;
                if (above.find("_NET_WM_STATE_ABOVE") != std::string::npos) return true;
            }
            return false;
        },
        kPatience))
        << above;
    session.Screenshot("program_alert_popup");

    // The sound reached the sink.
    EXPECT_TRUE(NetnsLab::WaitUntil(
        [&] {
            const std::vector<int16_t> samples = recording.Samples();
            return std::any_of(samples.begin(), samples.end(), [](int16_t s) { return std::abs(s) > 2000; });
        },
        kPatience))
        << "the recording stayed silent";

    // The program got its path as its only argument (no shell read the path), and nothing is
    // left a zombie.
    ASSERT_TRUE(NetnsLab::WaitUntil([&] { return std::filesystem::exists(marker); }, kPatience));
    EXPECT_EQ(ReadFile(marker), "/bin/sh\n" + programPath + "\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "injected"));
    EXPECT_FALSE(std::filesystem::exists("injected"));
    std::string children;
    EXPECT_TRUE(NetnsLab::WaitUntil(
        [&] {
            children = testsupport::RunProcess({"ps", "-o", "stat=,comm=", "--ppid", std::to_string(program.Pid())}).out;
            return children.find('Z') == std::string::npos;
        },
        kPatience))
        << children;

    // One e-mail listing the two, each line tab-separated and ended by CR LF.
    const std::string mail = mailLog + "/mail-1.eml";
    ASSERT_TRUE(NetnsLab::WaitUntil([&] { return std::filesystem::exists(mail); }, kPatience)) << smtpd.Output();
    const auto scanEndToAccepted =
        std::chrono::duration_cast<std::chrono::milliseconds>(Modified(mail) - Modified(marker)).count();
    std::printf("[ figure ] end of the scan (the program started) to the e-mail accepted: %lld ms\n",
                static_cast<long long>(scanEndToAccepted));
    RecordProperty("scan_end_to_accepted_ms", static_cast<int>(scanEndToAccepted));
    const testing::MailItems items = testing::ReadAlert(mail);
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ(items[2], (std::pair<std::string, std::vector<std::string>>{
                            "subject", {"[" + computer + "] Quenvail has found 2 unrecognised devices!"}}));
    ASSERT_EQ(items[3].first, "body");
    const std::string& body = items[3].second.at(1);  // line ends read as LF
    for (const char* name : kUnknownHosts)
        EXPECT_NE(body.find(lab.Host(name).Address + "\t"), std::string::npos) << name << body;
    EXPECT_NE(ReadFile(mail).find("\r\n"), std::string::npos);
    EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 2) << body;
    EXPECT_EQ(std::count(body.begin(), body.end(), '\t'), 6) << body;
    EXPECT_FALSE(std::filesystem::exists(mailLog + "/mail-2.eml"));

    std::string emailed;
    EXPECT_TRUE(NetnsLab::WaitUntil(
        [&] {
            emailed = Sql(dbFile, "SELECT COUNT(*) FROM DEVICE WHERE EMAILED = 1");
            return emailed == "2\n";
        },
        kPatience))
        << emailed;
    for (const char* name : kUnknownHosts) {
        const std::string mac = lab.Host(name).Mac;
        std::string upper = mac;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        EXPECT_EQ(Sql(dbFile, "SELECT EMAILED FROM DEVICE WHERE UPPER(HWADDR) = '" + upper + "'"), "1\n") << name;
    }

    ::kill(program.Pid(), SIGTERM);
    EXPECT_TRUE(NetnsLab::WaitUntil([&] { return !program.Running(); }, kPatience));
    EXPECT_EQ(program.ExitCode(), std::optional<int>(0)) << program.Output();
    EXPECT_EQ(program.Output().find("AddressSanitizer"), std::string::npos) << program.Output();
}

// The keyring is locked when the program starts with the scan switch: the alert's e-mail
// waits for the password, the status line says why, and once the user unlocks the keyring
// the e-mail signs in with the password it gave.
TEST(NetnsMainAlertsDesktop, AnEmailDueWhileTheKeyringIsLockedWaitsAndSignsInOnceUnlocked) {
    QV_REQUIRE_NETNS();
    testsupport::DesktopOptions options;
    options.accessibility = true;
    testsupport::DesktopSession session(options);
    if (!session.Available()) GTEST_SKIP() << session.SkipReason();
    testsupport::TempFolder folder("qv-program-locked");
    testsupport::ScopedEnv data("XDG_DATA_HOME", folder / "data");
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", folder / "config");
    testsupport::ScopedEnv leaks("ASAN_OPTIONS", std::string("detect_leaks=0"));
    const std::string source = QUENVAIL_SOURCE_DIR;
    constexpr const char* kUser = "mailer";
    constexpr const char* kPassword = "locked \"pw\"";

    ProbeLab lab;
    const testsupport::ProbeLabHost& mailHost = lab.Host(kUnknownHosts[1]);
    net::testing::LabPki pki(lab.Lab().TempDir());
    const std::string mailLog = lab.Lab().TempDir() + "/smtpd";
    testsupport::Peer& smtpd =
        StartMailServer(lab, mailHost, pki, mailLog, {"--auth", "PLAIN,LOGIN", "--user", kUser, "--password", kPassword});
    ASSERT_TRUE(lab.Lab().WaitForTcpPort(smtpd, 587)) << smtpd.Output();

    const std::string dbFile = folder / "data/quenvail/Quenvail.DB";
    TMainSettings settings = AlertSettings(mailHost.Address, pki.Crt("ca"));
    settings.AdvMailUserName = kUser;
    MakeDatabase(dbFile, lab, settings);
    testsupport::SecretServicePeer keyring(folder / "keyring.json", {"--locked", "--hold", "unlock"},
                                           {{testsupport::MailPasswordItem(mailHost.Address, kUser, dbFile), kPassword}});
    ASSERT_TRUE(keyring.Ready()) << keyring.Failure();

    testsupport::Peer& program = lab.Lab().Spawn(ProbeLab::kScanner, {QUENVAIL_PROGRAM, "/SCAN"});
    ASSERT_TRUE(keyring.WaitFor("held unlock")) << keyring.Log() << program.Output();
    const std::string pending = MailPasswordPendingNotice();
    const ExecResult status = session.Run(
        {testsupport::kPython3, source + "/app/tests/data/main_window_reader.py", "quenvail", "status", pending},
        std::chrono::seconds(45));
    EXPECT_TRUE(status.Ok()) << status.Describe() << program.Output();
    EXPECT_FALSE(std::filesystem::exists(mailLog + "/mail-1.eml")) << "sent before the password came";

    keyring.Complete();
    const std::string mail = mailLog + "/mail-1.eml";
    ASSERT_TRUE(NetnsLab::WaitUntil([&] { return std::filesystem::exists(mail); }, kPatience))
        << smtpd.Output() << program.Output();
    EXPECT_NE(ReadFile(mailLog + "/commands.log").find("AUTH"), std::string::npos) << ReadFile(mailLog + "/commands.log");
    EXPECT_FALSE(std::filesystem::exists(mailLog + "/mail-2.eml"));

    ::kill(program.Pid(), SIGTERM);
    EXPECT_TRUE(NetnsLab::WaitUntil([&] { return !program.Running(); }, kPatience));
    EXPECT_EQ(program.ExitCode(), std::optional<int>(0)) << program.Output();
    EXPECT_EQ(Sql(dbFile, "SELECT VALUE FROM CONFIG WHERE NAME = 'AdvMailPassword'"), "\n");
}

}  // namespace
}  // namespace quenvail::app
