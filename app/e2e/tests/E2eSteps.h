#pragma once
// The steps the end-to-end tests share: nmap -sn as the reference, the profile's CONFIG
// keys pointing into the lab, the alert command that leaves a marker, the alert e-mails as
// python's mail parser reads them, and the program's start, first-start settings and end.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/e2e/tests/E2eLan.h"
#include "app/e2e/tests/E2eSession.h"

namespace quenvail::app::e2e {

using testsupport::NmapHost;
using NmapHosts = std::map<std::string, NmapHost>;

// nmap -sn of the lab's /24 from the scanner, and the time it took.
NmapHosts Nmap(E2eLan& lan, std::chrono::steady_clock::duration* took = nullptr);
// The MAC column's text in the program's default form ("00-11-32-70-00-03") as nmap's.
std::string MacAsNmap(std::string text);
long long Millis(std::chrono::steady_clock::duration d);

// The alert command: a shell script at a path with a blank in the session's folder, which
// writes its argument vector (its own path first) into the marker file, one a line. Its path.
std::string WriteAlertCommand(E2eSession& session, const std::string& marker);
// The CONFIG keys of the profile: e-mail on (STARTTLS to the mail host, the lab CA as the
// extra CA file, each device once), the version file on the web host, no automatic version
// check and no online identification, the alert command.
std::vector<std::pair<std::string, std::string>> LabConfig(const E2eLan& lan, const std::string& command);

// One alert e-mail: its subject and the addresses that lead its lines.
struct AlertMail {
    std::string subject;
    std::string body;
    std::set<std::string> addresses;
};
AlertMail ReadAlertMail(const std::string& path);
// The subject of an alert about `count` devices.
std::string AlertSubject(size_t count);

// The cell of the list's row whose address is `address`, by its column's heading.
std::string CellOf(const E2eTable& list, const std::string& address, const std::string& heading);

// The first start's settings dialog: the lab's adapter, then OK.
void ChooseAdapter(E2eSession& session);
// Scan Now, once the window has taken the adapter (the first scheduled scan is a whole
// period away).
void ScanNow(E2eSession& session);
// Properties on the list's row of `address`: the known mark and `comment` typed in, then OK.
void MarkKnown(E2eSession& session, const std::string& address, const std::string& comment);
// SIGTERM (the Quit action) and a normal end without a sanitizer report.
void Quit(testsupport::Peer& program);

// The fixture of every end-to-end test: skipped with a message without root, a tool of the
// lab or Xvfb; else the desktop, the LAN and the profile (LabConfig, the partial-MAC rule
// of the rule-matched host, the alert command) are ready. At the end, also after a
// failure, the LAN and the desktop go and the test fails if a process it started (the
// tray, the keyring, each start of the program) or a namespace of its LAN is left.
class E2eTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    E2eSession& Session() { return *session_; }
    E2eLan& Lan() { return *lan_; }
    // The program started in the scanner, through env(1) with `env` (a working folder with
    // "-C" and "NAME=VALUE" settings over the session's environment) when it is not empty;
    // its PID is checked at the end.
    testsupport::Peer& StartProgram(const std::vector<std::string>& env = {});
    // A process the program started in its place (a restart): stopped by its PID at the
    // end, also after a failure, before the LAN goes.
    void Adopt(pid_t pid) { adopted_.push_back(pid); }

    std::string marker_;   // the alert command's marker file
    std::string command_;  // the alert command's path

private:
    std::unique_ptr<E2eSession> session_;
    std::unique_ptr<E2eLan> lan_;
    std::vector<pid_t> started_;
    std::vector<pid_t> adopted_;
    std::vector<std::string> namespaces_;
};

}  // namespace quenvail::app::e2e
