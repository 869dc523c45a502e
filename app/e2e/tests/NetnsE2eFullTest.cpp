// The full tier of the end-to-end harness (run by `make e2e`, never by `make test`): what
// the user's first hour adds to the first start. A device switched on between scans joins
// through DHCP and is added by a single-address scan without clearing the list, its web
// server, started after its join, names it once the device is probed again, and its
// e-mail lists only it; quitting and starting again keeps the catalog (the partial rule's
// and this computer's known marks with their comments, the EMAILED flags and the first
// sightings, read with sqlite3), the second start asks for nothing, and its scan e-mails
// nobody already e-mailed; a third start brings the minimised window forward and ends;
// closing to the tray hides the window and the icon shows it; Check for Updates reads the
// web host's version file; quitting during a scan ends the program normally.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <sstream>

#include "app/e2e/tests/E2eLan.h"
#include "app/e2e/tests/E2eSession.h"
#include "app/e2e/tests/E2eSteps.h"
#include "app/GUI.MainView.Scan.h"
#include "tests/netns/Process.h"

namespace quenvail::app::e2e {
namespace {

using testsupport::ProbeLab;

std::set<std::string> Addresses(const E2eTable& list) {
    const std::vector<std::string> column = list.Column("IP address");
    return {column.begin(), column.end()};
}

class NetnsE2eFull : public E2eTest {};

TEST_F(NetnsE2eFull, ALateDeviceTheCatalogAfterARestartAndEachDeviceEmailedOnce) {
    E2eSession& session = Session();
    E2eLan* const lan = &Lan();
    const NmapHosts nmap = Nmap(*lan);
    ASSERT_GT(nmap.size(), 10u);
    std::set<std::string> unknown;
    for (const auto& [address, host] : nmap) unknown.insert(address);
    unknown.erase(ProbeLab::kScannerAddress);
    unknown.erase(E2eLan::kRuledAddress);

    {
        SCOPED_TRACE("first start");
        testsupport::Peer& program = StartProgram();
        ChooseAdapter(session);
        ScanNow(session);
        const std::set<std::string> first = Addresses(session.List(nmap.size()));
        EXPECT_TRUE(testsupport::NetnsLab::WaitUntil([&] { return lan->Mails().size() == 1; },
                                                     std::chrono::seconds(30)))
            << "no e-mail after the first scan";

        // The late device asks for its lease: the DHCP listener hears it, and a scan of
        // that one address adds it to the list as it stands.
        lan->JoinLateHost();
        std::set<std::string> grown = Addresses(session.List(nmap.size() + 1));
        EXPECT_EQ(grown.count(E2eLan::kLateAddress), 1u) << "the late device was not added";
        // Only then does the device start its web server: the second probe after its join
        // names the row by the page title, without a full scan.
        lan->StartLateWeb();
        std::string lateName;
        EXPECT_TRUE(testsupport::NetnsLab::WaitUntil(
            [&] {
                lateName = CellOf(session.List(nmap.size() + 1), E2eLan::kLateAddress, "Name");
                return lateName == E2eLan::kLateTitle;
            },
            std::chrono::seconds(TMainScanDriver::kJoinFollowUpSeconds + 40)))
            << "the late device is named \"" << lateName << "\", not by its page title; its web server's log:\n"
            << testsupport::ReadWholeFile(lan->LateWebLog());
        grown.erase(E2eLan::kLateAddress);
        EXPECT_EQ(grown, first) << "the single-address scan did not keep the list";
        session.Screenshot("late_device");
        if (testsupport::NetnsLab::WaitUntil([&] { return lan->Mails().size() == 2; }, std::chrono::seconds(30))) {
            const AlertMail late = ReadAlertMail(lan->Mails()[1]);
            EXPECT_EQ(late.addresses, std::set<std::string>{E2eLan::kLateAddress})
                << "the second e-mail is not the late device's alone:\n" << late.body;
            EXPECT_EQ(late.subject, AlertSubject(1));
        } else {
            ADD_FAILURE() << "no e-mail for the late device";
        }
        Quit(program);
    }
    unknown.insert(E2eLan::kLateAddress);

    // The catalog as the quit left it: every device once, the known marks with their
    // comments, each unknown device e-mailed, a first sighting each.
    const std::string devices = std::to_string(unknown.size() + 2) + "\n";
    const std::string stored = "SELECT lower(HWADDR) || '|' || KNOWN || '|' || INFO || '|' || EMAILED FROM DEVICE "
                               "ORDER BY HWADDR";
    const std::string catalog = session.Sql(stored);
    EXPECT_EQ(session.Sql("SELECT COUNT(*) FROM DEVICE"), devices) << "the catalog was not saved:\n" << catalog;
    EXPECT_EQ(session.Sql("SELECT COUNT(*) FROM DEVICE WHERE EMAILED = 1 AND KNOWN = 0"),
              std::to_string(unknown.size()) + "\n")
        << catalog;
    EXPECT_NE(catalog.find(std::string(E2eLan::kRuledMac) + "|1|lab rule|0"), std::string::npos)
        << "the partial rule's known mark and comment are not stored:\n" << catalog;
    EXPECT_EQ(session.Sql("SELECT COUNT(DISTINCT HWADDR) FROM ACTIVITY"), devices)
        << "not every device has its first sighting";

    {
        SCOPED_TRACE("second start");
        // The user has since chosen to close to the notification area.
        session.Sql("INSERT OR REPLACE INTO CONFIG (NAME, VALUE) VALUES ('GenMinToTray', -1)");
        testsupport::Peer& program = StartProgram();
        // The adapter was kept: no settings dialog, Scan Now is there at once.
        ScanNow(session);
        const E2eTable list = session.List(nmap.size() + 1);
        EXPECT_EQ(Addresses(list).size(), nmap.size() + 1);
        // The alert still shows every unknown device...
        const E2eTable popup = session.Popup();
        EXPECT_EQ(popup.rows.size(), unknown.size()) << popup.title;
        session.Screenshot("second_start_alert");
        // ... and the status line counts the stored known marks.
        session.Status({"Known devices: 2", "Unknown devices: " + std::to_string(unknown.size())});
        // A second start hands over and ends; the running program shows its minimised window.
        const std::string window = session.MainWindow();
        ASSERT_FALSE(window.empty()) << "no main window";
        session.Desktop().Run({"xdotool", "windowminimize", "--sync", window});
        EXPECT_TRUE(session.MainWindow().empty()) << "the window did not minimise";
        const testsupport::ExecResult second =
            lan->Lab().Exec(ProbeLab::kScanner, {QUENVAIL_PROGRAM}, std::chrono::seconds(20));
        EXPECT_TRUE(second.Ok()) << "the second start did not hand over and end: " << second.Describe();
        EXPECT_TRUE(testsupport::NetnsLab::WaitUntil([&] { return session.MainWindow() == window; },
                                                     std::chrono::seconds(20)))
            << "the second start did not bring the window forward";
        // Closing hides the window in the tray; a click on the icon shows it again.
        std::string icon;
        ASSERT_TRUE(testsupport::NetnsLab::WaitUntil([&] { return !(icon = session.TrayIcon()).empty(); },
                                                     std::chrono::seconds(20)))
            << "no icon in the tray";
        session.Desktop().Run({"xdotool", "windowactivate", "--sync", window, "key", "alt+F4"});
        EXPECT_TRUE(testsupport::NetnsLab::WaitUntil([&] { return session.MainWindow().empty(); },
                                                     std::chrono::seconds(20)))
            << "closing did not hide the window";
        EXPECT_TRUE(program.Running()) << "closing ended the program";
        session.Desktop().Run({"xdotool", "mousemove", "--window", icon, "4", "4", "click", "1"});
        EXPECT_TRUE(testsupport::NetnsLab::WaitUntil([&] { return session.MainWindow() == window; },
                                                     std::chrono::seconds(20)))
            << "the icon did not show the window again";
        // Check for Updates asks the web host's version file, which names a newer version.
        session.Atspi({"click", "menu_item", "Check for Updates"});
        const auto [text, buttons] = session.Box("New version: 99.0.0");
        EXPECT_NE(text.find("New version of Quenvail is available!"), std::string::npos) << text;
        EXPECT_EQ(buttons, (std::vector<std::string>{"Download Now", "Later"}));
        session.Screenshot("update_available");
        session.Atspi({"click", "push_button", "Later"});
        // Quit in the middle of a scan ends the program normally, also under the sanitizers;
        // Quit waits for e-mails on their way, so afterwards every e-mail has arrived.
        ScanNow(session);
        session.Atspi({"sensitive", "push_button", "Stop Now"});
        Quit(program);
    }
    EXPECT_EQ(lan->Mails().size(), 2u)
        << "not two e-mails in all (the first scan's and the late device's); more means the scan after the "
           "restart e-mailed devices already e-mailed";
    EXPECT_EQ(session.Sql(stored), catalog) << "the second start changed the stored catalog";
}

}  // namespace
}  // namespace quenvail::app::e2e
