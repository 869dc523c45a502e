// The version check against nginx in a lab namespace: the request it sends (read from
// nginx's access log), the outcomes of the replies nginx gives, the automatic check's
// schedule on a clock the test sets, and a check held open by the test (nginx passes the
// request on to a socket the test answers) to ask for a report or destroy the checker while
// it runs.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/update/General.OnlineUpdate.h"
#include "app/views/GUI.Common.h"
#include "core/i18n/Core.Lang.h"
#include "net/http/tests/NginxPeer.h"
#include "platform/rtl/Rtl.Dispatcher.h"
#include "tests/netns/NetnsLab.h"
#include "tests/support/ScopedEnv.h"

using namespace quenvail;
using namespace quenvail::app;
using namespace quenvail::testsupport;
using namespace std::chrono_literals;

namespace {

constexpr const char* kVersionServer = "10.77.90.2";
constexpr double kToday = 46000;   // a day number; the clock reads noon of it

// Returns an empty string when the file can't be opened, because the failed stream puts nothing
// into ss. The waits that poll a log or an opener's record rely on this while the file does not
// exist yet.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A listening socket the test holds: nginx passes a request to it and waits for the test.
class HeldUpstream {
public:
    // Needs a directory that exists already, because bind creates the socket file at path. A
    // constructor can't use gtest's fatal assertions, so a failed step is recorded as a plain
    // failure and the object is still built.
    explicit HeldUpstream(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // copy writes no terminating zero. The zeroed addr supplies it, since at least the last
        // byte of sun_path is left alone.
        path.copy(addr.sun_path, sizeof addr.sun_path - 1);
        // The steps run left to right and stop at the first that fails. Once listen has succeeded
        // the kernel queues connections, so nginx can connect before the test reaches
        // AcceptRequest.
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 4) != 0)
            ADD_FAILURE() << "cannot listen on " << path;
    }
    // peer_ is still open here only if the test accepted a request and never answered it, for
    // example after a failed assertion.
    ~HeldUpstream() {
        if (peer_ >= 0) close(peer_);
        if (fd_ >= 0) close(fd_);
    }
    HeldUpstream(const HeldUpstream&) = delete;
    HeldUpstream& operator=(const HeldUpstream&) = delete;

    // Waits until nginx has passed a request on, and reads its head: the check is then in
    // flight. An answer sent before nginx had written the whole request, or closed with the
    // request unread, would fail the request on nginx's side.
    bool AcceptRequest() {
        pollfd p{fd_, POLLIN, 0};
        // accept4 alone would block for good if no request came, so poll turns that into a false
        // after 10 seconds.
        if (poll(&p, 1, 10000) != 1) return false;
        peer_ = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer_ < 0) return false;
        std::string head;
        // The search covers everything read so far, not just the latest piece: an empty line split
        // over two reads, "\r\n" at the end of one and "\r\n" at the start of the next, is still
        // found.
        while (head.find("\r\n\r\n") == std::string::npos) {
            pollfd in{peer_, POLLIN, 0};
            char buffer[4096];
            if (poll(&in, 1, 10000) != 1) return false;
            // A result of 0 means that nginx closed the connection before the head was complete,
            // which counts as a failure just as an error does.
            const ssize_t n = recv(peer_, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            head.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    // Call it once, after AcceptRequest has returned true, since it writes to the peer_ stored
    // there. Content-Length counts the bytes of body, so "1.0" is announced as 3.
    void Answer(const std::string& body) {
        const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + body;
        // MSG_NOSIGNAL turns a connection already closed by nginx into a failed send that the
        // expectation reports. Without it SIGPIPE would end the whole test program.
        EXPECT_EQ(send(peer_, reply.data(), reply.size(), MSG_NOSIGNAL), static_cast<ssize_t>(reply.size()));
        close(peer_);
        // Marks the descriptor as closed, so the destructor doesn't close the same number a second
        // time.
        peer_ = -1;
    }

private:
    int fd_ = -1;
    int peer_ = -1;
};

// One call of ShowMessageProc. The fixture keeps them in the order they came, which the tests with
// two boxes depend on.
struct Message {
    TUpdateMessageKind kind;
    std::string text;
};

// The checkers are locals of the test bodies and their callbacks write into this fixture, so a
// checker is gone before the members it writes to.
class NetnsOnlineUpdate : public testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_NETNS();
        // Proxy settings inherited from the environment could send the request somewhere other
        // than the lab's nginx, so they are removed until env_ is destroyed.
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                                 "NO_PROXY"})
            env_.emplace_back(std::make_unique<ScopedEnv>(name, std::nullopt));
        core::StartLanguage();
        // The test's own thread plays the main thread. It has to call RunPending itself, as
        // WaitForEnd and TearDown do, or calls queued for the main thread stay undone.
        rtl::MainDispatcher().BindToCurrentThread();
        lab_ = std::make_unique<NetnsLab>();
        lab_->AddHost("client");
        lab_->AddHost("server");
        // Both addresses lie in the same /24 network, so the client reaches the server directly
        // and no route has to be set up.
        lab_->Link(Nic("client", {"10.77.90.1/24"}), Nic("server", {std::string(kVersionServer) + "/24"}));
        // Comes after lab_, whose temporary directory holds the socket, and before any request for
        // /held/version.txt can reach nginx.
        held_ = std::make_unique<HeldUpstream>(Dir() + "/held.sock");
        // nginx leaves the query out when it picks a location, so the exact matches still apply to
        // a request ending in ?ver=...&random=.... The doubled backslashes reach nginx as \r and
        // \n inside quotes, and nginx makes the real control characters of them. In proxy_pass the
        // colon after held.sock ends the socket's path.
        const std::string server =
            "  server {\n    listen " + std::string(kVersionServer) + ":80;\n    access_log " + AccessLog() + ";\n"
            "    location = /same/version.txt { return 200 \"\\r\\n1.0\\r\\n\\r\\n\"; }\n"
            "    location = /old/version.txt { return 200 \"0.9\\n\"; }\n"
            "    location = /upper/version.txt { return 200 \"1.0-RC1\"; }\n"
            "    location = /missing/version.txt { return 404 \"1.0\"; }\n"
            "    location = /portal/version.txt { default_type text/html;\n"
            "      return 200 \"<!DOCTYPE html><html><head><title>Sign in</title></head>"
            "<body><form>Welcome to the hotel network</form></body></html>\"; }\n"
            "    location = /held/version.txt { proxy_pass http://unix:" + Dir() + "/held.sock:; }\n"
            "  }\n";
        StartNginx(*lab_, "server", server, {80});
    }

    // gtest calls TearDown even after a SetUp that returned early, when lab_ is still null, so
    // nothing here uses it.
    void TearDown() override {
        // Threads left behind by a destroyed checker end before the lab goes.
        EXPECT_TRUE(NetnsLab::WaitUntil([] {
            rtl::MainDispatcher().RunPending(0);
            // The count is static, so it can be asked for when no checker exists any more.
            return TOnlineUpdate::RunningThreads() == 0;
        }, 10s));
    }

    std::string Dir() const { return lab_->TempDir(); }
    std::string AccessLog() const { return Dir() + "/access.log"; }

    // Each case gets a checker of its own, set to version 1.0. Both recorders return false; the
    // test that wants a yes replaces ShowMessageProc after this call.
    std::unique_ptr<TOnlineUpdate> MakeChecker(const std::string& path) {
        auto checker = std::make_unique<TOnlineUpdate>(std::string("http://") + kVersionServer + path,
                                                       "https://download.example/quenvail/");
        checker->ProductVersion = "1.0";
        checker->Timeout = 10;
        // Reads now_ at the time of the call, so the day that a check stores depends on the
        // fixture and not on the real date.
        checker->Clock = [this] { return now_; };
        checker->ShowMessageProc = [this](TUpdateMessageKind kind, const std::string& text) {
            messages_.push_back({kind, text});
            return false;
        };
        checker->NewVersionProc = [this](const std::string& current, const std::string& latest) {
            offers_.emplace_back(current, latest);
            return false;
        };
        return checker;
    }

    // Starts the check inside the client host: its thread stays there.
    void InClient(const std::function<void()>& action) { lab_->RunIn("client", action); }

    // Runs the main thread's calls until the check has ended.
    void WaitForEnd(TOnlineUpdate& checker) {
        // A timeout is a fatal failure, but ASSERT_TRUE leaves only this helper and the test body
        // goes on. If no check is running, the wait is over after the first round, which the
        // schedule test uses for cases that must not start one.
        ASSERT_TRUE(NetnsLab::WaitUntil([&] {
            rtl::MainDispatcher().RunPending(100);
            return !checker.Checking();
        }, 15s));
    }

    // The access log's request lines for a path, once there are at least count of them.
    std::vector<std::string> Requests(const std::string& path, size_t count) {
        // nginx logs a request when it has finished with it, so the line can appear after the
        // checker has its answer. When the wait runs out, the lines found so far are returned, and
        // the caller compares their number.
        std::vector<std::string> lines;
        NetnsLab::WaitUntil([&] {
            // Each round reads the whole log again, so lines kept from the round before would be
            // counted twice.
            lines.clear();
            std::istringstream in(ReadText(AccessLog()));
            // The space before the path and the question mark after it tie the match to the
            // request's target: " /same/version.txt?" is found in a request line with a query, and
            // a request without one is not counted.
            for (std::string line; std::getline(in, line);)
                if (line.find(" " + path + "?") != std::string::npos) lines.push_back(line);
            return lines.size() >= count;
        }, 5s);
        return lines;
    }

    std::vector<std::unique_ptr<ScopedEnv>> env_;
    // Members are destroyed in reverse order: held_ closes its socket while the lab still exists,
    // and env_ restores the variables after the lab has gone.
    std::unique_ptr<NetnsLab> lab_;
    std::unique_ptr<HeldUpstream> held_;
    // This is 46000.5. The half day lets the tests tell whole days from fractions: a check has to
    // store 46000.
    double now_ = kToday + 0.5;
    std::vector<Message> messages_;
    std::vector<std::pair<std::string, std::string>> offers_;
};

TEST_F(NetnsOnlineUpdate, AsksWithTheVersionAndReportsEachOutcome) {
    const std::string kServerError = "Unable to get version information from the server";
    // The last three fields are the expected result: the texts of the information boxes, the texts
    // of the error boxes, and whether the version was offered.
    const struct {
        const char* name;
        const char* path;
        bool silent;
        std::vector<std::string> informations;
        std::vector<std::string> errors;
        bool offered;
    } cases[] = {
        {"the same version in blank lines", "/same/version.txt", false,
         {"No new version is available at this time. You are using the latest version."}, {}, false},
        {"the same version, automatic check", "/same/version.txt", true, {}, {}, false},
        {"an older version is a new one too", "/old/version.txt", false, {}, {}, true},
        {"a new version is offered by an automatic check", "/old/version.txt", true, {}, {}, true},
        {"404 with a version in its body", "/missing/version.txt", false, {}, {kServerError}, false},
        {"a captive portal's page", "/portal/version.txt", false, {}, {kServerError}, false},
        {"a failure of an automatic check stays quiet", "/portal/version.txt", true, {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        offers_.clear();
        auto checker = MakeChecker(c.path);
        // An old day that differs from today's 46000, so the comparison further down can only hold
        // if this check wrote the field.
        checker->AutoUpdateChecked = 40000;
        int checked = 0;
        checker->OnChecked = [&](TOnlineUpdate&) { ++checked; };
        InClient([&] { checker->Check(c.silent); });
        EXPECT_TRUE(checker->Checking());
        WaitForEnd(*checker);

        std::vector<std::string> informations, errors;
        // Every kind except Information lands in errors, so an unexpected question makes the
        // comparison fail too.
        for (const Message& m : messages_)
            (m.kind == TUpdateMessageKind::Information ? informations : errors).push_back(m.text);
        EXPECT_EQ(informations, c.informations);
        EXPECT_EQ(errors, c.errors);
        // Fatal because offers_[0] is read next.
        ASSERT_EQ(offers_.size(), c.offered ? 1u : 0u);
        if (c.offered) {
            // Our version comes first and the server's second. The server's 0.9 is offered to a
            // 1.0: the offer depends on the two being different, not on which is higher.
            EXPECT_EQ(offers_[0], std::make_pair(std::string("1.0"), std::string("0.9")));
        }
        // Whatever the outcome, today is the day of the last check.
        EXPECT_EQ(checker->AutoUpdateChecked, static_cast<int32_t>(kToday));
        EXPECT_EQ(checked, 1);
    }
    // The request names the version and a number that keeps caches from answering.
    const std::vector<std::string> lines = Requests("/same/version.txt", 2);
    ASSERT_EQ(lines.size(), 2u);
    const std::regex request(R"re("GET /same/version\.txt\?ver=1\.0&random=[0-9]+ HTTP/1\.1" 200 )re");
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_search(line, request)) << line;
}

TEST_F(NetnsOnlineUpdate, ComparesVersionsWithoutLetterCaseAndTranslatesItsMessages) {
    auto checker = MakeChecker("/upper/version.txt");
    // The server answers 1.0-RC1, which differs only in letter case and so must count as the same
    // version.
    checker->ProductVersion = "1.0-rc1";
    checker->Language = "Russian";
    InClient([&] { checker->Check(false); });
    WaitForEnd(*checker);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].kind, TUpdateMessageKind::Information);
    EXPECT_EQ(messages_[0].text,
              checker->Translate("No new version is available at this time. You are using the latest version."));
    // The comparison before this would also hold if Translate fell back to English on both sides.
    // The Russian words rule that out.
    EXPECT_NE(messages_[0].text.find("последнюю версию"), std::string::npos) << messages_[0].text;
    EXPECT_TRUE(offers_.empty());

    // Without a version of our own nothing can be compared.
    messages_.clear();
    checker->ProductVersion.clear();
    // Back to English, so that the error can be compared with a literal text.
    checker->Language = "English";
    InClient([&] { checker->Check(false); });
    WaitForEnd(*checker);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].kind, TUpdateMessageKind::Error);
    EXPECT_EQ(messages_[0].text, "Unable to read local version information");
}

TEST_F(NetnsOnlineUpdate, WithoutAnUpdatePromptAsksAndOpensTheDownloadPage) {
    const std::string record = Dir() + "/xdg-open.log";
    const std::string bin = Dir() + "/bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record << "'\n";
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    // Putting bin first makes the lookup find this script before an opener installed on the
    // machine.
    ScopedEnv path("PATH", bin + ":" + std::getenv("PATH"));

    auto checker = MakeChecker("/old/version.txt");
    // With no handler for new versions, the checker puts the offer as a Question through
    // ShowMessageProc and goes by its answer.
    checker->NewVersionProc = nullptr;
    checker->ShowMessageProc = [this](TUpdateMessageKind kind, const std::string& text) {
        messages_.push_back({kind, text});
        return true;   // Yes
    };
    InClient([&] { checker->Check(true); });
    WaitForEnd(*checker);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].kind, TUpdateMessageKind::Question);
    EXPECT_EQ(messages_[0].text,
              "New version of Quenvail is available!\nNew version: 0.9\nYour version: 1.0\n\nDownload Now?");
    std::string opened;
    // The opener is a separate process and may write its line after the check has ended, so the
    // record is polled until it holds something.
    EXPECT_TRUE(NetnsLab::WaitUntil([&] { return !(opened = ReadText(record)).empty(); }, 5s));
    EXPECT_EQ(opened, "https://download.example/quenvail/\n");

    // Without a download page the answer is a box that says so, in the checker's language.
    messages_.clear();
    checker->DownloadUrl.clear();
    checker->Language = "German";
    InClient([&] { checker->Check(true); });
    WaitForEnd(*checker);
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[0].kind, TUpdateMessageKind::Question);
    EXPECT_EQ(messages_[1].kind, TUpdateMessageKind::Information);
    EXPECT_EQ(messages_[1].text, "Die Adresse dieser Seite ist nicht eingerichtet");
    EXPECT_EQ(ReadText(record), opened) << "nothing more was opened";

    // A download page but no opener on the desktop: a box says what to install.
    messages_.clear();
    checker->DownloadUrl = "https://download.example/quenvail/";
    {
        // PATH is now the temporary directory alone. The script lies in its bin subdirectory,
        // which is not searched, so it isn't found either. The block's end puts PATH back.
        const ScopedEnv noOpener("PATH", Dir());
        InClient([&] { checker->Check(true); });
        WaitForEnd(*checker);
    }
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[1].kind, TUpdateMessageKind::Error);
    EXPECT_EQ(messages_[1].text, checker->Translate(kNoShellOpenerText));
    EXPECT_NE(messages_[1].text.find("xdg-utils"), std::string::npos) << messages_[1].text;
    // Translate returns a text it doesn't know unchanged, and then the comparison with its own
    // result would prove nothing.
    EXPECT_NE(messages_[1].text, kNoShellOpenerText) << "not in German";
    EXPECT_EQ(ReadText(record), opened);
}

TEST_F(NetnsOnlineUpdate, AutomaticCheckRunsOnlyAfterMoreThanSevenWholeDays) {
    // At 46000.5 a last check on day 45993 is 7.5 days back but 7 whole days, so no check runs.
    // Day 45992 gives 8, which is more than 7, and one does.
    const struct {
        const char* name;
        int32_t lastCheck;
        bool enabled;
        bool runs;
    } cases[] = {
        {"checked 7 days ago", static_cast<int32_t>(kToday) - 7, true, false},
        {"checked today", static_cast<int32_t>(kToday), true, false},
        {"checked 8 days ago", static_cast<int32_t>(kToday) - 8, true, true},
        {"never checked", 0, true, true},
        {"automatic checking off", 0, false, false},
    };
    // All the cases share one access log, so this counts the requests expected since the start of
    // the test.
    size_t requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        auto checker = MakeChecker("/same/version.txt");
        checker->AutoUpdateChecked = c.lastCheck;
        checker->AutoUpdateEnabled = c.enabled;
        InClient([&] { checker->CheckIfDue(); });
        EXPECT_EQ(checker->Checking(), c.runs);
        WaitForEnd(*checker);
        EXPECT_TRUE(messages_.empty());   // silent
        if (c.runs) {
            ++requests;
            EXPECT_EQ(checker->AutoUpdateChecked, static_cast<int32_t>(kToday));
        } else {
            // A check that didn't run must not move the day, or the next one would be put off.
            EXPECT_EQ(checker->AutoUpdateChecked, c.lastCheck);
        }
        // When no check was due the log already holds this many lines and the call returns at
        // once; one line too many fails the comparison.
        EXPECT_EQ(Requests("/same/version.txt", requests).size(), requests);
    }
}

TEST_F(NetnsOnlineUpdate, AManualRequestDuringAnAutomaticCheckMakesItReport) {
    auto checker = MakeChecker("/held/version.txt");
    InClient([&] { checker->Check(true); });
    ASSERT_TRUE(held_->AcceptRequest());
    // No second check starts; the running one now reports.
    InClient([&] { checker->Check(false); });
    EXPECT_EQ(TOnlineUpdate::RunningThreads(), 1);
    held_->Answer("1.0");
    WaitForEnd(*checker);
    // An automatic check that finds the same version shows nothing, so this one message comes from
    // the manual request having joined it.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, "No new version is available at this time. You are using the latest version.");
    EXPECT_EQ(Requests("/held/version.txt", 1).size(), 1u);
}

TEST_F(NetnsOnlineUpdate, DestroyingTheCheckerDuringACheckLeavesTheThreadToEndQuietly) {
    auto checker = MakeChecker("/held/version.txt");
    int checked = 0;
    checker->OnChecked = [&](TOnlineUpdate&) { ++checked; };
    InClient([&] { checker->Check(false); });
    ASSERT_TRUE(held_->AcceptRequest());
    // The callbacks write to checked, messages_ and offers_, which all outlive the checker, so a
    // late call would show up in the expectations below.
    checker.reset();
    // 0.9 is a version that a living checker would offer, which gives the empty lists below their
    // meaning.
    held_->Answer("0.9");
    // The lists are looked at only after the thread has ended and the queue has been run, since an
    // earlier look could miss a late call.
    EXPECT_TRUE(NetnsLab::WaitUntil([] {
        rtl::MainDispatcher().RunPending(100);
        return TOnlineUpdate::RunningThreads() == 0;
    }, 15s));
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(offers_.empty());
    EXPECT_EQ(checked, 0);
}

}  // namespace
