// The unknown-device alerts at the end of the scan driver's scans: which devices count, the
// four alerts in order, the pop-up's title and rows, e-mail once, the e-mail's lines and
// settings, the result marking entries e-mailed, the pop-up's close notification, and a
// program that cannot start told once in the status line. A real program is started last.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/tests/MainAlertsRig.h"
#include "net/addr/Core.Formatter.h"
#include "platform/os/tests/OSUtilTestHelpers.h"
#include "tests/netns/NetnsLab.h"
#include "tests/support/ScopedEnv.h"

namespace quenvail::app {
namespace {

using testing::At;
using testing::Ip;
using testing::Mac;
using testing::TAlertRig;

// The fixture enters only kKnown as known, so the other three count as unknown until a test
// changes their entries.
constexpr const char* kA = "00:00:5E:00:00:01";
constexpr const char* kB = "00:00:5E:00:00:02";
constexpr const char* kC = "00:00:5E:00:00:03";
constexpr const char* kKnown = "00:00:5E:00:00:09";

// An executable script in the folder.
std::string WriteProgram(const std::string& path, const std::string& body, mode_t mode = 0755) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the mode is set and the script can be started.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), mode);
    return path;
}

// Starts each test with all four alerts switched on: sound, program, pop-up and e-mail. A test
// then turns off or replaces the part it is about.
class MainAlertsTest : public ::testing::Test {
protected:
    MainAlertsTest() {
        rig.settings.GenSoundAlert = rig.folder.File("alert.wav");
        std::ofstream(rig.settings.GenSoundAlert) << "RIFF";
        // The script has to exist even though the rig only records the start, because a missing
        // program is skipped without an event.
        rig.settings.GenExecCommand = WriteProgram(rig.folder.File("alert.sh"), "exit 0\n");
        rig.settings.AdvEnableMail = true;
        rig.settings.AdvRecipients = "admin@lab.example";
        rig.settings.AdvAutoSmtp = false;
        rig.settings.AdvMailServer = "mail.lab";
        // Off, so that repeated scans mail the same devices each time; the e-mail-once test turns
        // it on itself.
        rig.settings.AdvEmailOnce = false;
        rig.MarkKnown(kKnown);
    }

    // Sound and Run build the expected event texts from the settings, since the folder's path is
    // not known beforehand.
    std::string Sound() const { return "sound " + rig.settings.GenSoundAlert; }
    std::string Run() const { return "run [" + rig.settings.GenExecCommand + "]"; }

    TAlertRig rig;
};

// The cases share one rig and run in order, so the list left by one is the start of the next.
// Comparing the whole event vector catches an alert that is missing, extra or out of turn.
TEST_F(MainAlertsTest, OnlyUnknownDevicesOfThisScanAlertInFourWaysInOrder) {
    // The title counts unknown devices only: the second case finds two devices, one of them known,
    // and still says 1.
    const std::string one = "Quenvail has found 1 unrecognised device!";
    const std::string two = "Quenvail has found 2 unrecognised devices!";
    const struct Case {
        const char* name;
        std::function<void()> scan;
        std::vector<std::string> events;
    } cases[] = {
        {"known devices only", [&] { rig.FullScan({{"192.168.7.9", kKnown}}); }, {}},
        {"one unknown beside a known one",
         [&] { rig.FullScan({{"192.168.7.9", kKnown}, {"192.168.7.20", kA}}); },
         {Sound(), Run(), "close pop-ups", "pop-up " + one + " | 192.168.7.20 00-00-5E-00-00-01",
          "email [lab-host] " + one}},
        {"two unknown, in list order",
         [&] { rig.FullScan({{"192.168.7.30", kB}, {"192.168.7.9", kKnown}, {"192.168.7.20", kA}}); },
         {Sound(), Run(), "close pop-ups",
          "pop-up " + two + " | 192.168.7.30 00-00-5E-00-00-02 | 192.168.7.20 00-00-5E-00-00-01",
          "email [lab-host] " + two}},
        {"a single-address scan: only its device, the list keeps the others",
         [&] {
             // The full scan before left three rows (.30, .9 and .20), and this one adds .40,
             // hence four. Although .30 and .20 are unknown too, the pop-up names .40 alone, as
             // only that address was seen in this scan.
             rig.driver->DhcpDeviceSeen(Ip("192.168.7.40"), Mac(kC));
             rig.driver->WorkerDone(TAlertRig::Found("192.168.7.40", kC));
             rig.driver->ScanDone();
             EXPECT_EQ(rig.items.size(), 4u);
         },
         {Sound(), Run(), "close pop-ups", "pop-up " + one + " | 192.168.7.40 00-00-5E-00-00-03",
          "email [lab-host] " + one}},
        {"a single-address scan of a device that did not answer", [&] {
             // No WorkerDone comes between the start and the end, so no address was seen and there
             // is nothing to alert about.
             rig.driver->DhcpDeviceSeen(Ip("192.168.7.41"), Mac("00:00:5E:00:00:04"));
             rig.driver->ScanDone();
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.events.clear();
        c.scan();
        EXPECT_EQ(rig.events, c.events);
    }
    EXPECT_TRUE(rig.notices.empty());
}

// Walks one catalog through successive scans, giving each e-mail's result by hand. The indexes
// into rig.emails depend on the steps before, so a step added in the middle shifts those after it.
TEST_F(MainAlertsTest, EmailOnceMailsEachDeviceOnceAndOnlyAfterASuccess) {
    rig.settings.AdvEmailOnce = true;
    rig.FullScan({{"192.168.7.20", kA}, {"192.168.7.30", kB}});
    ASSERT_EQ(rig.emails.size(), 1u);
    EXPECT_EQ(rig.emails[0].Macs(), (std::vector<net::THWAddr>{Mac(kA), Mac(kB)}));

    // Not sent: nothing is marked, and the next scan mails both again.
    rig.emails[0].callback(false, "550 refused", rig.emails[0].tag);
    // Read from the database file, so a mark kept only in memory would not pass for a saved one.
    EXPECT_EQ(rig.Emailed(kA), "0\n");
    rig.FullScan({{"192.168.7.20", kA}, {"192.168.7.30", kB}});
    ASSERT_EQ(rig.emails.size(), 2u);
    rig.emails[1].callback(true, "", rig.emails[1].tag);
    EXPECT_EQ(rig.Emailed(kA), "1\n");
    EXPECT_EQ(rig.Emailed(kB), "1\n");

    // E-mailed once: sound, program and pop-up still, no e-mail.
    rig.events.clear();
    rig.FullScan({{"192.168.7.20", kA}, {"192.168.7.30", kB}});
    // The four are the sound, the program, "close pop-ups" and the pop-up itself; an e-mail would
    // make five.
    EXPECT_EQ(rig.events.size(), 4u);
    EXPECT_EQ(rig.emails.size(), 2u) << "every device was e-mailed: no e-mail at all";

    // A new device beside them: the e-mail lists it alone and counts it alone.
    rig.FullScan({{"192.168.7.20", kA}, {"192.168.7.30", kB}, {"192.168.7.40", kC}});
    ASSERT_EQ(rig.emails.size(), 3u);
    // kA and kB are already marked, so the e-mail leaves them out although the scan found them
    // again.
    EXPECT_EQ(rig.emails[2].Macs(), std::vector<net::THWAddr>{Mac(kC)});
    EXPECT_EQ(rig.emails[2].message.Subject, "[lab-host] Quenvail has found 1 unrecognised device!");
    // Marked known between the send and its result: not marked e-mailed.
    rig.catalog.Find(Mac(kC))->Known = true;
    rig.emails[2].callback(true, "", rig.emails[2].tag);
    // The result must look at the entry as it is now, not as it was when the e-mail was sent. The
    // row is still there, so the file answers "0\n".
    EXPECT_FALSE(rig.catalog.Find(Mac(kC))->Emailed);
    EXPECT_EQ(rig.Emailed(kC), "0\n");

    // E-mail once off: every device every time, and nothing marked.
    rig.settings.AdvEmailOnce = false;
    rig.FullScan({{"192.168.7.50", "00:00:5E:00:00:05"}, {"192.168.7.20", kA}});
    ASSERT_EQ(rig.emails.size(), 4u);
    // kA was marked e-mailed earlier and is listed all the same, because the mark counts only
    // while e-mail once is on.
    EXPECT_EQ(rig.emails[3].Macs().size(), 2u);
    rig.emails[3].callback(true, "", rig.emails[3].tag);
    EXPECT_EQ(rig.Emailed("00:00:5E:00:00:05"), "0\n");

    // Forgotten between the send and its result: it stays forgotten, in memory and on disk.
    rig.settings.AdvEmailOnce = true;
    rig.FullScan({{"192.168.7.60", "00:00:5E:00:00:06"}});
    ASSERT_EQ(rig.emails.size(), 5u);
    rig.catalog.Remove(Mac("00:00:5E:00:00:06"));
    rig.db.DeleteDevice(Mac("00:00:5E:00:00:06"));
    rig.emails[4].callback(true, "", rig.emails[4].tag);
    // A result that created missing entries would bring the device back here. On disk the sign is
    // "", no row at all, as opposed to "0\n" for a row without the mark.
    EXPECT_EQ(rig.catalog.Find(Mac("00:00:5E:00:00:06")), nullptr);
    EXPECT_EQ(rig.Emailed("00:00:5E:00:00:06"), "");
}

TEST_F(MainAlertsTest, TheEmailCarriesOneTabSeparatedLinePerDeviceAndTheMailSettings) {
    // Fixes the locale, so that the date in the body reads 12/14/26 whatever the machine's
    // settings are.
    testsupport::ScopedEnv locale("LC_ALL", std::string("C.UTF-8"));
    net::TFormatter& formatter = net::GetFormatter();
    const uint8_t separator = formatter.MACSeparator;
    // Switches the process-wide MAC form from the dashes of the other tests to colons, which the
    // expected body then shows.
    formatter.MACSeparator = 2;
    rig.settings.AdvRecipients = "admin@lab.example, ops@lab.example";
    // Server and port share one setting; the message's settings must hold them apart, as
    // "mail.lab" and 2525.
    rig.settings.AdvMailServer = "mail.lab:2525";
    rig.settings.AdvMailUserName = "mailer";
    rig.settings.AdvMailPassword = "pw";
    rig.settings.AdvMailConnection = 1;
    rig.settings.ExtraCaFile = "/etc/lab-ca.pem";
    rig.settings.MailRelayUrl = "https://relay.lab/send";
    rig.settings.MailRelaySender = "noreply@relay.lab";
    core::TDeviceItem& printer = rig.catalog.FindOrAdd(Mac(kB));
    // Gives the device a comment without marking it known, so it still alerts and its line ends in
    // the comment.
    printer.Info = "the printer";
    rig.now = At(14, 0, 0);  // midnight still shows its time

    rig.FullScan({{"192.168.7.20", kA}, {"192.168.7.30", kB}});
    // Put back before the first ASSERT, which could leave the test early and pass the changed form
    // on to later tests.
    formatter.MACSeparator = separator;
    ASSERT_EQ(rig.emails.size(), 1u);
    const testing::TRigEmail& sent = rig.emails[0];
    // Four fields per line: address, MAC, time and comment. kA has no comment, so its line ends in
    // a bare tab before the line break, and the number of fields stays the same.
    EXPECT_EQ(sent.message.Body,
              "192.168.7.20\t00:00:5E:00:00:01\t12/14/26 00:00\t\r\n"
              "192.168.7.30\t00:00:5E:00:00:02\t12/14/26 00:00\tthe printer\r\n");
    EXPECT_EQ(sent.message.Recipients, "admin@lab.example, ops@lab.example");
    EXPECT_EQ(sent.message.Subject, "[lab-host] Quenvail has found 2 unrecognised devices!");
    const TEmailSettings& s = sent.settings;
    EXPECT_FALSE(s.AutoSmtp);
    EXPECT_EQ(s.Server, "mail.lab");
    EXPECT_EQ(s.Port, 2525);
    EXPECT_EQ(s.UserName, "mailer");
    EXPECT_EQ(s.Password, "pw");
    EXPECT_EQ(s.ConnectionType, 1);
    EXPECT_EQ(s.CaFile, "/etc/lab-ca.pem");
    EXPECT_EQ(s.RelayUrl, "https://relay.lab/send");
    EXPECT_EQ(s.RelaySender, "noreply@relay.lab");
    EXPECT_EQ(sent.Macs(), (std::vector<net::THWAddr>{Mac(kA), Mac(kB)}));
}

// Each of the first three rows lacks one thing: mail switched on, recipients, or a way to send.
// The fourth shows that the relay needs no server, the fifth that a server is enough without the
// relay.
TEST_F(MainAlertsTest, AnEmailNeedsRecipientsAndEitherTheRelayOrAServer) {
    const struct {
        bool enabled;
        const char* recipients;
        bool autoSmtp;
        const char* server;
        bool sent;
    } cases[] = {
        {false, "admin@lab.example", true, "mail.lab", false},
        {true, "", true, "mail.lab", false},
        {true, "admin@lab.example", false, "", false},
        {true, "admin@lab.example", true, "", true},
        {true, "admin@lab.example", false, "mail.lab", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.enabled) + c.recipients + std::to_string(c.autoSmtp) + c.server);
        rig.settings.AdvEnableMail = c.enabled;
        rig.settings.AdvRecipients = c.recipients;
        rig.settings.AdvAutoSmtp = c.autoSmtp;
        rig.settings.AdvMailServer = c.server;
        // E-mails pile up over the cases, so each is judged by the increase, not by the total.
        const size_t before = rig.emails.size();
        rig.events.clear();
        rig.FullScan({{"192.168.7.20", kA}});
        EXPECT_EQ(rig.emails.size(), before + (c.sent ? 1 : 0));
        // Four events without an e-mail (sound, program, "close pop-ups", pop-up) and a fifth with
        // one, so a refused e-mail holds none of the others back.
        EXPECT_EQ(rig.events.size(), c.sent ? 5u : 4u) << "the other alerts go on";
    }
}

TEST_F(MainAlertsTest, ASecondAlertClosesThePopupSilentlyAndClosingOneBringsTheWindowBack) {
    rig.FullScan({{"192.168.7.20", kA}});
    rig.FullScan({{"192.168.7.20", kA}, {"192.168.7.30", kB}});
    ASSERT_EQ(rig.popups.size(), 2u);
    // The alerts close what is open before they show the next pop-up, so just the newest stays
    // open.
    EXPECT_FALSE(rig.popups[0].open);
    EXPECT_TRUE(rig.popups[1].open);
    EXPECT_EQ(std::count(rig.events.begin(), rig.events.end(), "restore and show"), 0)
        << "the first pop-up went without its close notification";

    rig.events.clear();
    rig.popups[1].onClose();
    // Only the window comes back during the close itself; the selection is queued and appears
    // after RunQueued.
    EXPECT_EQ(rig.events, std::vector<std::string>{"restore and show"});
    rig.RunQueued();
    EXPECT_EQ(rig.events, (std::vector<std::string>{"restore and show", "select first unknown"}))
        << "the selection after the close has returned";
    // The alerts gone, a selection still queued is dropped.
    rig.popups[1].onClose();
    // The close just before queued a selection that nobody has run. Destroying the alerts must
    // take it back, or it would later run on an object that is gone.
    rig.alerts.reset();
    EXPECT_TRUE(rig.queued.empty());
}

TEST_F(MainAlertsTest, AProgramThatCannotStartIsOneNoticeHoweverManyScans) {
    // Takes the platform's functions for the real Spawn, then replaces those that would play, mail
    // or queue. This has to happen before the first scan, which makes the alerts.
    rig.system = PlatformAlertSystem();
    rig.system.PlaySound = [](const std::string&) { return true; };
    rig.system.SendEmail = [](const TEmailSettings&, TEmailMessage, TEmailSendCallback, std::shared_ptr<void>) {};
    rig.system.Queue = [](std::function<void()>, const void*) {};
    rig.system.RemoveQueued = [](const void*) {};
    // A program named like the setting first in PATH, which must never start.
    const std::string bin = rig.folder.File("bin");
    std::filesystem::create_directory(bin);
    const std::string marker = rig.folder.File("started");
    WriteProgram(bin + "/alertcmd", "touch '" + marker + "'\n");
    // bin comes first, so a search by bare name would find alertcmd there; the system folders stay
    // because the sqlite3 program that reads the database is started by name.
    testsupport::ScopedEnv path("PATH", bin + ":/usr/bin:/bin");
    const std::string folder = rig.folder.File("a folder");
    std::filesystem::create_directory(folder);
    // Written without an execute bit, so the file exists but cannot be started.
    const std::string plain = WriteProgram(rig.folder.File("plain.sh"), "exit 0\n", 0644);

    const struct {
        std::string command;
        std::string notice;
    } cases[] = {
        {folder, "Unable to run " + folder + ": Is a directory"},
        {plain, "Unable to run " + plain + ": Permission denied"},
        {"alertcmd", "Unable to run alertcmd: The program must be given by its full path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        rig.settings.GenExecCommand = c.command;
        const size_t before = rig.notices.size();
        for (int scan = 0; scan < 5; ++scan) {
            // Moves the driver's clock on by an hour (1/24 of a day), so that a schedule left over
            // from the scan before can be told from the new one.
            rig.now += 1.0 / 24;
            rig.FullScan({{"192.168.7.20", kA}});
            EXPECT_EQ(rig.SavedNextRescan(), TAlertRig::FileDateTime(rig.settings.GenNextRescan))
                << "the schedule is saved at every scan's end";
        }
        // The same trouble five times over changes nothing in the status line, so only its first
        // scan adds a notice.
        ASSERT_EQ(rig.notices.size(), before + 1) << "five scans, one notice";
        EXPECT_EQ(rig.notices.back(), c.notice);
        EXPECT_EQ(rig.Alerts().Notice(), c.notice);
        // A missing file is skipped, and no trouble is left to tell.
        rig.settings.GenExecCommand = rig.folder.File("gone.sh");
        // The empty notice also clears the way for the next case, whose trouble then counts as
        // new.
        rig.FullScan({{"192.168.7.20", kA}});
        EXPECT_EQ(rig.notices.back(), "");
    }
    // Three commands with five failing scans and one skipped scan each: 3 * (5 + 1) = 18.
    EXPECT_EQ(rig.saves, 18);
    EXPECT_EQ(rig.popups.size(), 18u) << "the pop-up came each time";
    EXPECT_FALSE(std::filesystem::exists(marker));
    // A failed start belongs in the status line and must not open an error box, not even once.
    EXPECT_EQ(std::count_if(rig.events.begin(), rig.events.end(),
                            [](const std::string& e) { return e.rfind("error box", 0) == 0; }),
              0);
}

TEST_F(MainAlertsTest, AFailedEmailJoinsTheProgramsNoticeAndASuccessTakesItAway) {
    // Fails the way a busy system would, with the reason handed back through the error argument.
    rig.system.Spawn = [](const std::vector<std::string>&, std::string& error) {
        error = "Resource temporarily unavailable";
        return false;
    };
    const std::string unable = "Unable to run " + rig.settings.GenExecCommand + ": Resource temporarily unavailable";
    rig.FullScan({{"192.168.7.20", kA}});
    ASSERT_EQ(rig.emails.size(), 1u);
    rig.emails[0].callback(false, "Too many emails sent per hour (12 max)", rig.emails[0].tag);
    rig.FullScan({{"192.168.7.20", kA}});
    rig.emails[1].callback(false, "Too many emails sent per hour (12 max)", rig.emails[1].tag);
    // Two failing rounds give two notices, not four: the first start adds the program's trouble,
    // the first e-mail result adds its own, and the second round repeats a text already shown.
    EXPECT_EQ(rig.notices, (std::vector<std::string>{
                               unable, unable + "; Email sending failed: Too many emails sent per hour (12 max)"}));
    rig.emails[1].callback(true, "", rig.emails[1].tag);
    // The e-mail's part goes and the program's stays, so each trouble is withdrawn on its own.
    EXPECT_EQ(rig.notices.back(), unable);
}

// The keyring has not answered the start's lookup yet: an e-mail that signs in waits for the
// password (never sent without it), the status line says why, and the answer sends it.
TEST_F(MainAlertsTest, AnEmailDueBeforeTheKeyringAnsweredWaitsForThePasswordAndSaysSo) {
    rig.settings.AdvMailServer = "mail.lab:2525";
    // A user name means signing in, which is what makes the missing password matter.
    rig.settings.AdvMailUserName = "mailer";
    rig.settings.AdvMailPassword.clear();
    rig.settings.MailPasswordPending = true;
    rig.FullScan({{"192.168.7.20", kA}});
    EXPECT_TRUE(rig.emails.empty()) << "not sent without the password";
    ASSERT_FALSE(rig.notices.empty());
    // Searched for within the text, since a notice may join several troubles in one line.
    EXPECT_NE(rig.notices.back().find(MailPasswordPendingNotice()), std::string::npos) << rig.notices.back();

    // The settings are completed before MailPasswordKnown, because the waiting e-mail goes out
    // during that call and has to carry the new password.
    rig.settings.AdvMailPassword = "pw";
    rig.settings.MailPasswordPending = false;
    rig.Alerts().MailPasswordKnown();
    ASSERT_EQ(rig.emails.size(), 1u);
    EXPECT_EQ(rig.emails[0].settings.Password, "pw");
    EXPECT_EQ(rig.emails[0].Macs(), std::vector<net::THWAddr>{Mac(kA)});
    EXPECT_EQ(rig.notices.back().find(MailPasswordPendingNotice()), std::string::npos) << "withdrawn";
    rig.Alerts().MailPasswordKnown();
    // The first call used up the waiting e-mail, so a repeated answer finds nothing left to send.
    EXPECT_EQ(rig.emails.size(), 1u) << "sent once";
}

// The program of the setting, started for real: its only argument is its path, which no
// shell reads, and it is reaped once it ends.
TEST_F(MainAlertsTest, ARealProgramGetsItsPathAsItsOnlyArgumentAndIsReaped) {
    // Only the start is real; the sound, the pop-up and the e-mail are still just recorded.
    rig.system.Spawn = PlatformAlertSystem().Spawn;
    // A shell reading this path would split it at the space and the semicolon and run both touch
    // commands, leaving files behind that the test looks for.
    const std::string folder = rig.folder.File("alerts; $(touch pwned) `touch pwned2`");
    std::filesystem::create_directory(folder);
    // The script writes to a ".new" file and renames it to this name, so once the file exists its
    // content is complete.
    const std::string marker = rig.folder.File("argv");
    // The shell that runs the script is given the script's path as its one operand.
    rig.settings.GenExecCommand = WriteProgram(
        folder + "/my alert $(id).sh", "tr '\\000' '\\n' < /proc/$$/cmdline > '" + marker + ".new'\nmv '" + marker +
                                           ".new' '" + marker + "'\n");
    rig.FullScan({{"192.168.7.20", kA}});
    // The start does not wait for the program to end, so the test has to wait for the file.
    ASSERT_TRUE(testsupport::NetnsLab::WaitUntil([&] { return std::filesystem::exists(marker); },
                                                 std::chrono::seconds(10)));
    std::ifstream in(marker);
    std::vector<std::string> argv;
    for (std::string line; std::getline(in, line);) argv.push_back(line);
    // The system runs a "#!/bin/sh" script as the shell plus the script's path. A further argument
    // from the alerts would show up as a third entry.
    EXPECT_EQ(argv, (std::vector<std::string>{"/bin/sh", rig.settings.GenExecCommand}));
    EXPECT_TRUE(rig.notices.empty());
    for (const char* name : {"pwned", "pwned2"}) {
        // Looked for in the rig's folder and in the current directory, since a relative touch
        // writes wherever the shell happens to run.
        EXPECT_FALSE(std::filesystem::exists(rig.folder.File(name))) << name;
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
    }
    // No child of this process is left a zombie once the program has ended (the private
    // desktop of the pop-up tests may still run beside it).
    const auto noZombie = [] {
        const auto children = net::testhelpers::ChildrenOfThisProcess();
        return std::none_of(children.begin(), children.end(), [](const auto& child) { return child.second == 'Z'; });
    };
    // Polled, because the file appears before the script has exited and the child is reaped only
    // after that.
    EXPECT_TRUE(testsupport::NetnsLab::WaitUntil(noZombie, std::chrono::seconds(10)));
}

}  // namespace
}  // namespace quenvail::app
