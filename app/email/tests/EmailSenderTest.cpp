// The global sender without a mail server: the hourly limit on an injected clock (an
// accepted attempt reaches the SMTP transport, which refuses port 70000 before connecting,
// so its text tells it apart from a refusal), the server text split, the unconfigured
// relay, and the send threads: the limit kept exactly under concurrent sends, callbacks on
// the main thread, and none after Shutdown.

#include <gtest/gtest.h>

#include <pthread.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/email/General.Email.h"
#include "platform/rtl/Rtl.Dispatcher.h"

using namespace quenvail;
using namespace quenvail::app;

namespace {

// Both texts are compared whole. The 12 here is the fixture's HourlyLimit and the 70000 below is
// NoServer's port, so each pair has to change together.
constexpr const char* kRefused = "Too many emails sent per hour (12 max)";
constexpr const char* kReachedTransport = "Invalid SMTP port: 70000";

// std::tm counts years from 1900 and months from 0: At(2026, 3, 10, 9, 0) holds tm_year 126 and
// tm_mon 2. The fields not set here, such as the seconds and the weekday, stay zero.
std::tm At(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return t;
}

// AutoSmtp stays false, so the message takes the SMTP path. The port is not 0, so no default
// replaces it, and it lies above 65535, so an accepted attempt ends at the port check without any
// network.
TEmailSettings NoServer() {
    TEmailSettings s;
    s.Server = "mail.invalid";
    s.Port = 70000;
    return s;
}

TEmailMessage Alert() {
    TEmailMessage m;
    m.Subject = "Unknown device";
    m.Recipients = "admin@lab.example";
    m.Body = "A device joined.";
    return m;
}

// gtest builds a new fixture for each test, so every test starts with its own sender and an empty
// hour count.
class EmailSenderTest : public ::testing::Test {
protected:
    EmailSenderTest() {
        sender.SenderName = "Quenvail";
        sender.HourlyLimit = 12;
        // The clock reads the member at each call, so a test moves time by assigning to now. The
        // tests that use SendAsync leave now alone, since send threads may be running.
        sender.LocalClock = [this] { return now; };
    }

    // Send returns false both for a refused attempt and for an accepted one, so only the returned
    // text shows which of the two happened.
    std::string Attempt() {
        std::string error;
        EXPECT_FALSE(sender.Send(NoServer(), Alert(), error));
        return error;
    }

    // Declared before sender and so destroyed after it: the sender's destructor waits for its
    // threads while the clock they may read still exists.
    std::tm now = At(2026, 3, 10, 9, 0);
    TEmailSender sender;
};

TEST_F(EmailSenderTest, TwelvePerClockHourThenRefusedUntilAnotherHourOrDay) {
    for (int i = 0; i < 12; ++i) {
        // The attempts fall at minutes 0, 5, up to 55, so the count has to hold over the whole
        // clock hour and not restart with the minute.
        now.tm_min = i * 5;
        EXPECT_EQ(Attempt(), kReachedTransport) << "attempt " << i + 1;
    }
    now.tm_min = 59;
    EXPECT_EQ(Attempt(), kRefused);
    EXPECT_EQ(Attempt(), kRefused) << "a refused attempt still counts";

    now = At(2026, 3, 10, 10, 0);
    EXPECT_EQ(Attempt(), kReachedTransport) << "the next hour starts a new count";

    // Twelve at 10:xx today, then 10:xx tomorrow: the same hour of another day is a new hour.
    for (int i = 1; i < 12; ++i) EXPECT_EQ(Attempt(), kReachedTransport);
    // The attempt at 10:00 and the eleven of the loop make twelve, so this one is the thirteenth
    // of its hour.
    EXPECT_EQ(Attempt(), kRefused);
    now = At(2026, 3, 11, 10, 30);
    EXPECT_EQ(Attempt(), kReachedTransport);
    // Across a month and a year end too.
    now = At(2026, 12, 31, 23, 59);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(Attempt(), kReachedTransport);
    EXPECT_EQ(Attempt(), kRefused);
    // The hour stays 23 while day, month and year change. A count kept by the hour of the day
    // alone would still be full and refuse this attempt.
    now = At(2027, 1, 1, 23, 0);
    EXPECT_EQ(Attempt(), kReachedTransport);
}

TEST_F(EmailSenderTest, LimitZeroNeverRefuses) {
    sender.HourlyLimit = 0;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(Attempt(), kReachedTransport) << "attempt " << i + 1;
}

TEST_F(EmailSenderTest, RelayWithoutConfigurationSendsNothing) {
    TEmailSettings s = NoServer();
    // The port is still 70000, so the relay's text also shows that the SMTP transport was not the
    // one chosen.
    s.AutoSmtp = true;
    std::string error;
    EXPECT_FALSE(sender.Send(s, Alert(), error));
    EXPECT_EQ(error, "The mail relay is not configured");
}

TEST(EmailSetServerTest, SplitsAtTheFirstColon) {
    // portBefore tells a port that was written from one left alone: 465 becomes 0 after
    // "mail.lab.example:smtp", while 2525 survives a text without a colon. In "a:1:2" the part
    // after the first colon is "1:2", which is no number as a whole, so the port is 0.
    struct Case {
        std::string text;
        int32_t portBefore;
        std::string server;
        int32_t port;
    } cases[] = {
        {"mail.lab.example:2525", 0, "mail.lab.example", 2525},
        {"mail.lab.example:smtp", 465, "mail.lab.example", 0},   // letters: the type's default
        {"mail.lab.example:25x", 0, "mail.lab.example", 0},
        {"mail.lab.example:", 587, "mail.lab.example", 0},
        {"mail.lab.example:99999999999", 0, "mail.lab.example", 0},
        {"mail.lab.example", 2525, "mail.lab.example", 2525},    // no colon: the port stays
        {"a:1:2", 0, "a", 0},
        {"", 25, "", 25},
    };
    for (const Case& c : cases) {
        TEmailSettings s;
        s.Port = c.portBefore;
        SetServer(s, c.text);
        EXPECT_EQ(s.Server, c.server) << c.text;
        EXPECT_EQ(s.Port, c.port) << c.text;
    }
}

TEST(EmailPinTest, FindsTheServerAndPortsKeyBeforeAnOlderHostOnlyEntry) {
    // A key is 32 bytes, the length of a SHA-256, and each byte takes two hexadecimal digits: 32
    // times 0xaa is written as 64 times 'a'.
    const crypto::TBytes a(32, 0xaa), b(32, 0xbb);
    const std::string hexA(64, 'a'), hexB(64, 'b');
    struct Case {
        std::string pins, host;
        int32_t port;
        std::optional<crypto::TBytes> expected;
    };
    // Host names match in any case and a blank after the comma is accepted. The host-only entry
    // stands first in one list and still loses to the "host:port" one, so the order in the text
    // does not decide between the two forms.
    const std::vector<Case> cases = {
        {"", "mail.lan", 465, std::nullopt},
        {"mail.lan:465=" + hexA, "mail.lan", 465, a},
        {"mail.lan:465=" + hexA, "mail.lan", 587, std::nullopt},  // another port is another server
        {"MAIL.lan:465=" + hexA, "mail.lan", 465, a},
        {"mail.lan=" + hexA, "mail.lan", 587, a},                 // the older form: every port
        {"mail.lan=" + hexA + ", mail.lan:587=" + hexB, "mail.lan", 587, b},
        {"other.lan:465=" + hexA, "mail.lan", 465, std::nullopt},
        // Unreadable entries are skipped, the rest still count.
        {"mail.lan:465=xyz,junk,=,mail.lan:465=" + hexB, "mail.lan", 465, b},
        {"mail.lan:465=abc", "mail.lan", 465, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindCertificatePin(c.pins, c.host, c.port), c.expected) << c.pins << " " << c.port;
}

TEST(EmailPinTest, TheTypedServersKeyGoesWithTheServerOnlyAndNeverWithTheRelay) {
    const std::string pins = "mail.lan:465=" + std::string(64, 'a');
    for (const bool autoSmtp : {false, true}) {
        // The initializers follow the field order of TEmailSetup. "mail.lan" has no port, so
        // connection type 2 supplies 465, the port the pin is stored under.
        const TEmailSettings s = EmailSettingsFor({autoSmtp, "mail.lan", 2, "", "", "", pins, "https://relay", "me"});
        EXPECT_EQ(s.Pin.has_value(), !autoSmtp) << autoSmtp;
    }
}

TEST(EmailPinTest, StoringReplacesOnlyTheSameServerAndPort) {
    const crypto::TBytes a(32, 0xaa), b(32, 0xbb);
    const std::string hexA(64, 'a'), hexB(64, 'b');
    EXPECT_EQ(WithCertificatePin("", "mail.lan", 465, a), "mail.lan:465=" + hexA);
    const std::string pins = "mail.lan=" + hexA + ",mail.lan:465=" + hexA + ",mail.lan:587=" + hexA;
    const std::string stored = WithCertificatePin(pins, "mail.lan", 465, b);
    // The replaced entry leaves its place and the new one goes to the end; the others keep their
    // order.
    EXPECT_EQ(stored, "mail.lan=" + hexA + ",mail.lan:587=" + hexA + ",mail.lan:465=" + hexB);
    EXPECT_EQ(FindCertificatePin(stored, "mail.lan", 465), b);
    EXPECT_EQ(FindCertificatePin(stored, "mail.lan", 25), a) << "the older entry stays for the other ports";
}

TEST(EmailPortTest, PortOutsideTheRangeFailsBeforeConnecting) {
    struct Case {
        int32_t port;
        uint8_t type;
        std::string error;
    } cases[] = {
        {70000, 0, "Invalid SMTP port: 70000"},
        {-1, 1, "Invalid SMTP port: -1"},
        {0, 9, "Invalid SMTP port: 0"},   // an unknown type has no default port
    };
    for (const Case& c : cases) {
        TEmailSettings s;
        s.Server = "mail.invalid";
        s.Port = c.port;
        s.ConnectionType = c.type;
        s.UserName = "user";
        s.Password = "pw-never-shown";
        std::string error;
        // The transport is used directly, without the global sender, so no hourly limit takes
        // part. Comparing the whole text also proves that the password is not in it.
        TSmtpEmailSender transport;
        EXPECT_FALSE(transport.Send(s, Alert(), error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(EmailAttachmentTest, OnlyOneTextAttachmentWithContentBecomesTheBody) {
    // Each pair is content type, then content. The braces fill TEmailAttachment in its field order
    // (Data, FileName, ContentType), so the second half of the pair goes first.
    const auto make = [](std::vector<std::pair<std::string, std::string>> parts) {
        TEmailMessage m;
        for (auto& part : parts) m.Attachments.push_back({{part.second.begin(), part.second.end()}, "f", part.first});
        return m;
    };
    EXPECT_NE(SingleTextAttachment(make({{"TEXT/HTML", "<b>x</b>"}})), nullptr);
    EXPECT_NE(SingleTextAttachment(make({{"text/plain", "x"}})), nullptr);
    EXPECT_EQ(SingleTextAttachment(make({{"text/html", ""}})), nullptr);
    EXPECT_EQ(SingleTextAttachment(make({{"text/csv", "x"}})), nullptr);
    EXPECT_EQ(SingleTextAttachment(make({{"text/html", "x"}, {"text/html", "y"}})), nullptr);
    EXPECT_EQ(SingleTextAttachment(make({})), nullptr);
}

// What one callback saw, kept so that the checks run after all ten have arrived.
struct Result {
    bool success;
    std::string error;
    bool onMainThread;
    int tag;
};

TEST_F(EmailSenderTest, ConcurrentSendsKeepTheLimitExactlyAndCallBackOnTheMainThread) {
    rtl::TDispatcher& dispatcher = rtl::MainDispatcher();
    // Done before the first SendAsync, so that this thread is the one on which the dispatcher runs
    // the callbacks.
    dispatcher.BindToCurrentThread();
    const pthread_t mainThread = pthread_self();
    sender.HourlyLimit = 3;
    std::vector<Result> results;
    for (int i = 0; i < 10; ++i) {
        sender.SendAsync(NoServer(), Alert(),
                         [&](bool success, const std::string& error, std::shared_ptr<void> tag) {
                             // results needs no lock: the callbacks run inside RunPending on this
                             // thread, which is also the one reading the vector's size between
                             // calls.
                             results.push_back({success, error, pthread_equal(pthread_self(), mainThread) != 0,
                                                *static_cast<int*>(tag.get())});
                         },
                         std::make_shared<int>(i));
    }
    while (results.size() < 10) dispatcher.RunPending(5000);
    int reached = 0, refused = 0, tags = 0;
    for (const Result& r : results) {
        EXPECT_FALSE(r.success);
        EXPECT_TRUE(r.onMainThread);
        reached += r.error == kReachedTransport;
        refused += r.error == "Too many emails sent per hour (3 max)";
        tags += r.tag;
    }
    EXPECT_EQ(reached, 3);
    EXPECT_EQ(refused, 7);
    // The tags are 0 to 9, whose sum is 45; a lost tag other than 0, or one delivered in place of
    // another, would change it.
    EXPECT_EQ(tags, 45) << "each tag comes back once";
    // A callback may have run before its thread has quite ended, so the count of threads is
    // checked only after Shutdown has waited for them.
    sender.Shutdown();
    EXPECT_EQ(sender.RunningThreads(), 0u);
}

TEST_F(EmailSenderTest, NoCallbackRunsAfterShutdown) {
    rtl::TDispatcher& dispatcher = rtl::MainDispatcher();
    dispatcher.BindToCurrentThread();
    int callbacks = 0;
    auto tag = std::make_shared<int>(7);
    // Taken before the tag is moved into the first send. After that move the test holds no owning
    // pointer, so watch expires as soon as the sender's side lets go.
    std::weak_ptr<void> watch = tag;
    // Nothing runs the dispatcher between these sends and Shutdown, so no callback can get in
    // early and the expected count is exactly 0.
    for (int i = 0; i < 4; ++i)
        sender.SendAsync(NoServer(), Alert(), [&](bool, const std::string&, std::shared_ptr<void>) { ++callbacks; },
                         i == 0 ? std::shared_ptr<void>(std::move(tag)) : nullptr);
    sender.Shutdown();  // the threads' calls to the main thread run here, and are skipped
    // Runs whatever might still be queued, so that a call left over from before Shutdown would
    // show in the count.
    dispatcher.RunPending(0);
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(sender.RunningThreads(), 0u);
    EXPECT_TRUE(watch.expired()) << "an undelivered tag is freed with its thread";
}

}  // namespace
