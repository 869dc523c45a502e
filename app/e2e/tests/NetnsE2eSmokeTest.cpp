// The smoke tier of the end-to-end harness: the built program, as its user first meets it,
// on the lab LAN (E2eLan) under a private desktop (E2eSession). One start: the empty
// database's first start asks for the adapter; after OK, Scan Now fills the list
// with exactly the hosts nmap -sn finds, with their MACs and vendors, each host named by
// its own source and the hostile names shown as text; the end of the scan alerts: the
// pop-up lists every unknown host, the alert command leaves its marker and the mail host
// gets one e-mail over STARTTLS with a line per unknown host; the status line's counts are
// the list's. Quitting ends the program normally; afterwards none of the lab's namespaces
// and none of the processes the test started is left.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "app/e2e/tests/E2eLan.h"
#include "app/e2e/tests/E2eSession.h"
#include "app/e2e/tests/E2eSteps.h"
#include "tests/netns/Process.h"

namespace quenvail::app::e2e {
namespace {

using testsupport::ProbeLab;
using Clock = std::chrono::steady_clock;

class NetnsE2eSmoke : public E2eTest {};

TEST_F(NetnsE2eSmoke, FirstStartScanAlertsAndStatusAsTheUserMeetsThem) {
    const auto testStarted = Clock::now();
    E2eSession& session = Session();
    E2eLan* const lan = &Lan();
    // No route out of the lab.
    EXPECT_EQ(lan->Lab().Exec(ProbeLab::kScanner, {"ip", "route", "show", "default"}).out, "");

    // The reference, timed in the same run.
    Clock::duration nmapTime{};
    const NmapHosts nmap = Nmap(*lan, &nmapTime);
    ASSERT_GT(nmap.size(), 10u);

    testsupport::Peer& program = StartProgram();
    // The empty database's first start asks for the adapter: the lab's one, then OK;
    // then Scan Now.
    ChooseAdapter(session);
    const auto scanStarted = Clock::now();
    ScanNow(session);

    // The scheduled scan fills the list with exactly nmap's hosts.
    const E2eTable list = session.List(nmap.size());
    const auto scanTime = Clock::now() - scanStarted;
    session.Screenshot("first_scan");
    std::printf("[ figure ] first scan (Scan Now to the last of %zu rows): %lld ms; nmap -sn: %lld ms\n", nmap.size(),
                Millis(scanTime), Millis(nmapTime));
    const std::vector<std::string> addresses = list.Column("IP address");
    const std::vector<std::string> macs = list.Column("MAC address");
    const std::vector<std::string> names = list.Column("Name");
    const std::vector<std::string> vendors = list.Column("Vendor");
    ASSERT_EQ(addresses.size(), nmap.size()) << "the list has no \"IP address\" column";
    ASSERT_EQ(macs.size(), nmap.size()) << "the list has no \"MAC address\" column";
    ASSERT_EQ(names.size(), nmap.size()) << "the list has no \"Name\" column";
    ASSERT_EQ(vendors.size(), nmap.size()) << "the list has no \"Vendor\" column";
    std::map<std::string, size_t> row;
    for (size_t r = 0; r < addresses.size(); ++r) row[addresses[r]] = r;
    std::set<std::string> listed, expected;
    for (const auto& [address, r] : row) listed.insert(address);
    for (const auto& [address, host] : nmap) expected.insert(address);
    EXPECT_EQ(listed, expected) << "the list's hosts are not nmap's";
    size_t withNames = 0;
    for (const auto& [address, host] : nmap) {
        if (!row.count(address)) continue;
        const size_t r = row[address];
        if (!names[r].empty()) ++withNames;
        if (host.mac.empty()) continue;  // the scanner itself
        EXPECT_EQ(MacAsNmap(macs[r]), host.mac) << address;
        if (!host.vendor.empty()) {
            EXPECT_FALSE(vendors[r].empty()) << address << ": no vendor where nmap names " << host.vendor;
        }
    }
    std::printf("[ figure ] names: %zu of %zu hosts named by the program, nmap -sn names none\n", withNames,
                nmap.size());

    // Each host named by its own source; the hostile names as text, never as markup.
    for (const testsupport::ProbeLabHost& host : lan->Probe().Hosts()) {
        if (!row.count(host.Address)) continue;
        const std::string& shown = names[row[host.Address]];
        if (host.Name == "hostile") {
            EXPECT_EQ(shown, ProbeLab::ExpectedHostileNames().NetBios)
                << "the hostile host's NetBIOS name is not shown as the text it sent";
        } else {
            EXPECT_EQ(shown, host.ExpectedName) << host.Name << " named by " << NameSourceText(host.Source);
        }
    }
    ASSERT_TRUE(row.count(E2eLan::kWebAddress));
    EXPECT_EQ(names[row[E2eLan::kWebAddress]], E2eLan::kHostileTitle)
        << "the page title with markup, quotes, a comma, a semicolon, \"=cmd\" and leading zeros is not shown "
           "as its text (escaped)";

    // Known: this computer and the host the partial-MAC rule matches; every other host
    // is unknown and alerted.
    std::set<std::string> unknown = listed;
    unknown.erase(ProbeLab::kScannerAddress);
    unknown.erase(E2eLan::kRuledAddress);
    const std::string known = std::to_string(listed.size() - unknown.size());

    // The pop-up with every unknown host.
    const E2eTable popup = session.Popup();
    session.Screenshot("alert_popup");
    std::set<std::string> popped;
    for (const auto& cells : popup.rows)
        for (const std::string& cell : cells)
            if (listed.count(cell)) popped.insert(cell);
    EXPECT_EQ(popped, unknown) << "the pop-up does not list every unknown host";
    EXPECT_EQ(popup.rows.size(), unknown.size()) << "the pop-up has not one row per unknown host";

    // The command's marker: its argument vector is its own path alone.
    if (testsupport::NetnsLab::WaitUntil([&] { return std::filesystem::exists(marker_); },
                                         std::chrono::seconds(20))) {
        EXPECT_EQ(testsupport::ReadWholeFile(marker_), command_ + "\n");
    } else {
        ADD_FAILURE() << "the alert command was not run (no marker)";
    }

    // One e-mail over STARTTLS with one line per unknown host.
    if (testsupport::NetnsLab::WaitUntil([&] { return !lan->Mails().empty(); }, std::chrono::seconds(30))) {
        EXPECT_EQ(lan->Mails().size(), 1u);
        EXPECT_NE(lan->MailCommands().find("STARTTLS"), std::string::npos) << lan->MailCommands();
        const AlertMail mail = ReadAlertMail(lan->Mails().front());
        EXPECT_EQ(mail.subject, AlertSubject(unknown.size()));
        EXPECT_EQ(mail.addresses, unknown) << "the e-mail's lines are not one per unknown host:\n" << mail.body;
    } else {
        ADD_FAILURE() << "no e-mail reached the mail host; its commands:\n" << lan->MailCommands();
    }

    // The status line's counts are the list's.
    const std::string status = session.Status(
        {"Known devices: " + known, "Unknown devices: " + std::to_string(unknown.size())});
    EXPECT_NE(status.find("Known devices: " + known), std::string::npos) << status;
    session.Screenshot("status_line");

    // Quit ends the program normally, also under AddressSanitizer.
    Quit(program);
    EXPECT_EQ(session.Sql("SELECT COUNT(*) FROM DEVICE WHERE EMAILED = 1"), std::to_string(unknown.size()) + "\n");
    std::printf("[ figure ] smoke tier: %lld ms\n", Millis(Clock::now() - testStarted));
}

}  // namespace
}  // namespace quenvail::app::e2e
