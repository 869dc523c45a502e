/*
 * Holds the steps the end-to-end tests are put together from, and the fixture they run in. SetUp
 * builds the session, then the LAN, and seeds the database with the LAN's addresses and the alert
 * command; StartProgram then runs the program in the scanner's namespace and notes its PID. The
 * free functions work its windows, read the alert mails and give the texts to expect. TearDown
 * takes things down in the reverse order and checks that no noted process or namespace is left.
 */
#include "app/e2e/tests/E2eSteps.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "app/email/tests/EmailLab.h"

namespace quenvail::app::e2e {

using testsupport::ExecResult;
using testsupport::ProbeLab;
using Clock = std::chrono::steady_clock;

namespace {

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can have for bytes above 127.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string ComputerName() {
    // The buffer starts as zeros and gethostname is given one byte less than its size, so the name
    // is terminated even if it is cut short.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

}  // namespace

NmapHosts Nmap(E2eLan& lan, Clock::duration* took) { return testsupport::NmapPingScan(lan.Probe(), took); }

// Brings a MAC to one form for comparing: "00-16-3E-70-00-17" becomes "00:16:3e:70:00:17".
std::string MacAsNmap(std::string text) {
    std::replace(text.begin(), text.end(), '-', ':');
    return Lower(text);
}

long long Millis(Clock::duration d) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// The script writes its own path and then each argument on a line of its own, so a call with "a"
// and "b c" leaves three lines. The marker's path stands between single quotes in the script and
// so must hold none itself.
std::string WriteAlertCommand(E2eSession& session, const std::string& marker) {
    const std::string path = session.Path("alert command.sh");
    // Written aside and renamed, so that the marker is whole once it exists.
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" << marker << ".new' && mv '" << marker
                        << ".new' '" << marker << "'\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

// The pairs are CONFIG names and values for PrepareDatabase. The LAN must be built first, as the
// CA file comes from it. The mail server is given by the same address that its certificate
// carries.
std::vector<std::pair<std::string, std::string>> LabConfig(const E2eLan& lan, const std::string& command) {
    return {{"AdvEnableMail", "-1"},
            {"AdvAutoSmtp", "0"},
            {"AdvMailServer", E2eLan::kMailAddress},
            {"AdvMailConnection", "1"},
            {"AdvRecipients", "admin@lab.example"},
            {"AdvEmailOnce", "-1"},
            {"ExtraCaFile", lan.CaFile()},
            {"MailRelayUrl", ""},
            {"VersionFileUrl", lan.VersionFileUrl()},
            {"AutoUpdateEnabled", "0"},
            {"AdvOnlineRecog", "0"},
            {"GenExecCommand", command}};
}

AlertMail ReadAlertMail(const std::string& path) {
    AlertMail mail;
    // Items are taken in the order ReadAlert gives them, so an attachment's text replaces a body
    // that came before it, and the addresses below are then read from the attachment.
    for (const auto& [name, values] : testing::ReadAlert(path)) {
        if (name == "subject" && !values.empty()) mail.subject = values[0];
        if (name == "body" && values.size() > 1) mail.body = values[1];
        if (name == "attachment" && values.size() > 2) mail.body = values[2];
    }
    std::istringstream lines(mail.body);
    // The address is what stands before the first tab. A line without a tab goes in whole, because
    // substr then gets npos as its length.
    for (std::string line; std::getline(lines, line);) mail.addresses.insert(line.substr(0, line.find('\t')));
    return mail;
}

// The name is that of the machine the test runs on, so the program must see the same host name. A
// count of 3 gives "has found 3 unrecognised devices!"; only 1 takes the singular.
std::string AlertSubject(size_t count) {
    return "[" + ComputerName() + "] Quenvail has found " + std::to_string(count) +
           (count == 1 ? " unrecognised device!" : " unrecognised devices!");
}

// Finds the row by its address and takes the cell at the same index in the other column. When
// there is none, the returned text says what was looked for, so a failed comparison explains
// itself.
std::string CellOf(const E2eTable& list, const std::string& address, const std::string& heading) {
    const std::vector<std::string> addresses = list.Column("IP address");
    const std::vector<std::string> cells = list.Column(heading);
    for (size_t r = 0; r < addresses.size() && r < cells.size(); ++r)
        if (addresses[r] == address) return cells[r];
    return "(no row for " + address + " or no column " + heading + ")";
}

void ChooseAdapter(E2eSession& session) {
    session.Atspi({"--window", "Settings", "click", "menu_item", "*"});
    session.Screenshot("first_start_settings");
    session.Atspi({"--window", "Settings", "click", "push_button", "OK"});
}

void ScanNow(E2eSession& session) {
    session.Atspi({"sensitive", "push_button", "Scan Now"});
    session.Atspi({"click", "push_button", "Scan Now"});
}

// The row is selected before the Properties button is checked for being sensitive and clicked. The
// box and the comment are set while the dialog is open, and the screenshot comes before OK closes
// it.
void MarkKnown(E2eSession& session, const std::string& address, const std::string& comment) {
    session.Select("IP address", address);
    session.Atspi({"sensitive", "push_button", "Properties"});
    session.Atspi({"click", "push_button", "Properties"});
    session.Atspi({"--window", "Properties", "select", "check_box", "I recognise this computer or device"});
    session.Atspi({"--window", "Properties", "set-text", "text", "*", comment});
    session.Screenshot("properties_marked");
    session.Atspi({"--window", "Properties", "click", "push_button", "OK"});
}

void Quit(testsupport::Peer& program) {
    ::kill(program.Pid(), SIGTERM);
    EXPECT_TRUE(testsupport::NetnsLab::WaitUntil([&] { return !program.Running(); }, std::chrono::seconds(30)))
        << "the program did not end after SIGTERM";
    // Zero asks for an orderly end: a program that the signal itself had killed would not have
    // exited with that code.
    EXPECT_EQ(program.ExitCode(), std::optional<int>(0)) << program.Output();
    EXPECT_EQ(program.Output().find("AddressSanitizer"), std::string::npos) << program.Output();
}

namespace {

// Signal 0 sends nothing and only asks whether the PID exists. ESRCH is checked because kill also
// fails, with EPERM, for a process that exists but belongs to someone else. An ended process not
// yet collected still counts as there.
bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Gone, or ended and waiting for a parent that is not the test to collect it.
bool ProcessEnded(pid_t pid) {
    if (ProcessGone(pid)) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The state letter follows the program's name, which is in parentheses and may hold some
    // itself, hence the search from the end: in "42 (a) b) Z 1" the last ")" is followed by a
    // space and then Z.
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

}  // namespace

void E2eTest::SetUp() {
    QV_REQUIRE_NETNS();
    // Checked before anything is started. After a skip gtest still calls TearDown, which copes
    // with empty lists and null pointers.
    for (const char* tool : {"/usr/bin/nmap", "/usr/sbin/nmbd", "/usr/sbin/avahi-daemon", "/usr/sbin/snmpd",
                             "/usr/sbin/nginx", "/usr/sbin/dnsmasq", "/usr/bin/busybox", "/usr/bin/trayer",
                             "/usr/bin/gnome-keyring-daemon", "/usr/bin/xdotool"})
        if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
    session_ = std::make_unique<E2eSession>();
    if (!session_->Available()) GTEST_SKIP() << session_->SkipReason();
    started_ = session_->HelperPids();
    lan_ = std::make_unique<E2eLan>();
    // Noted while the lab exists, since TearDown needs the names after it has gone.
    namespaces_ = lan_->Namespaces();
    marker_ = session_->Path("alert-marker.txt");
    command_ = WriteAlertCommand(*session_, marker_);
    session_->PrepareDatabase(LabConfig(*lan_, command_), {{E2eLan::kRulePrefix, "lab rule"}});
}

void E2eTest::TearDown() {
    // A process the program started in its place sits in the scanner's namespace.
    for (const pid_t pid : adopted_) {
        if (!ProcessEnded(pid)) ::kill(pid, SIGTERM);
        EXPECT_TRUE(testsupport::NetnsLab::WaitUntil([&] { return ProcessEnded(pid); }, std::chrono::seconds(20)))
            << "process " << pid << " did not end after SIGTERM";
    }
    // The LAN goes first, because the program runs as one of its peers and needs the session's
    // desktop until it ends.
    lan_.reset();
    session_.reset();
    // Stricter than the check on the adopted processes: these are the test's own children, so one
    // that has ended but was never collected counts as left.
    for (const pid_t pid : started_) EXPECT_TRUE(ProcessGone(pid)) << "process " << pid << " is left";
    const std::string left = testsupport::RunProcess({"ip", "netns", "list"}).out;
    for (const std::string& ns : namespaces_) EXPECT_EQ(left.find(ns), std::string::npos) << ns << " is left";
}

testsupport::Peer& E2eTest::StartProgram(const std::vector<std::string>& env) {
    // env(1) replaces itself with the program: the PID is the program's.
    std::vector<std::string> argv;
    // Each entry is a NAME=value word, which env(1) sets before it runs the program named after
    // them.
    if (!env.empty()) argv.push_back("/usr/bin/env");
    argv.insert(argv.end(), env.begin(), env.end());
    argv.push_back(QUENVAIL_PROGRAM);
    testsupport::Peer& program = lan_->Lab().Spawn(ProbeLab::kScanner, argv);
    started_.push_back(program.Pid());
    return program;
}

}  // namespace quenvail::app::e2e
