// The mail relay transport through the global sender against an HTTPS server written for
// these tests (tests/data/lab_relay.py) in a lab namespace, with the lab CA as the CA-file
// setting. The server reads each request with python's json module and records it member
// by member, in the order sent; the tests compare that with the document the alert should
// give (recipients split at commas, attachments in base64, a single text attachment as the
// content). The reply's status decides success (200 to 202), a refusal keeps 1 KiB of the
// reply's body, an unconfigured relay or an untrusted server gets nothing, and a key
// confirmed for the mail server has no say in the relay's check.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/email/General.Email.h"
#include "app/email/tests/EmailLab.h"
#include "platform/rtl/Rtl.Text.h"
#include "tests/support/HexText.h"

using namespace quenvail;
using namespace quenvail::app;
using namespace quenvail::app::testing;
using namespace quenvail::testsupport;
using quenvail::net::testing::kSmtpServer;

namespace {

constexpr const char* kRelaySender = "no-reply@relay.lab.example";
constexpr const char* kRelayPassword = "pw-51c2-never-shown";

// One leaf of the recorded document: its path, JSON type and value.
using Leaf = std::tuple<std::string, std::string, std::string>;

struct Request {
    std::string method, path, contentType;
    std::vector<Leaf> leaves;
};

// A reply body of the server's: "0123456789" repeated to 3000 bytes.
std::string ReplyBody() {
    std::string body;
    for (int i = 0; i < 300; ++i) body += "0123456789";
    return body;
}

class NetnsEmailRelay : public EmailLab {
protected:
    void StartRelay() {
        log_ = lab().TempDir() + "/relay";
        std::filesystem::create_directories(log_);
        Peer& server = lab().Spawn("server", {kPython3, SourcePath("app/email/tests/data/lab_relay.py"), "--host",
                                              kSmtpServer, "--port", "443", "--cert", pki().Crt("server"), "--key",
                                              pki().KeyPath("server"), "--log", log_});
        ASSERT_TRUE(lab().WaitForTcpPort(server, 443)) << server.Output();
    }

    TEmailSettings Settings(const std::string& path = "/send") {
        TEmailSettings s;
        s.AutoSmtp = true;
        s.RelayUrl = std::string("https://") + kSmtpServer + path;
        s.RelaySender = kRelaySender;
        s.CaFile = pki().Crt("ca");
        // The SMTP account is not the relay's business: it must not travel with the request.
        s.UserName = "mailer@lab.example";
        s.Password = kRelayPassword;
        return s;
    }

    int Requests() const {
        int n = 0;
        while (std::filesystem::exists(log_ + "/request-" + std::to_string(n + 1) + ".txt")) ++n;
        return n;
    }
    int Handshakes() const {
        std::ifstream in(log_ + "/handshakes.log");
        int n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    }
    Request Recorded(int n) const {
        const std::string file = log_ + "/request-" + std::to_string(n) + ".txt";
        std::ifstream in(file);
        std::stringstream whole;
        whole << in.rdbuf();
        EXPECT_EQ(whole.str().find(rtl::HexLower(kRelayPassword)), std::string::npos);
        std::istringstream lines(whole.str());
        Request r;
        std::getline(lines, r.method);
        std::getline(lines, r.path);
        std::getline(lines, r.contentType);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string path, type, hex;
            words >> path >> type >> hex;
            r.leaves.emplace_back(path, type, BytesFromHex(hex));
        }
        return r;
    }

    std::string log_;
};

std::vector<Leaf> Strings(const std::vector<std::pair<std::string, std::string>>& members) {
    std::vector<Leaf> leaves;
    for (const auto& [path, value] : members) leaves.emplace_back(path, "str", value);
    return leaves;
}

TEST_F(NetnsEmailRelay, TheRelayGetsTheAlertMemberByMember) {
    ASSERT_NO_FATAL_FAILURE(StartRelay());
    std::string subject;
    for (int i = 0; i < 100; ++i) subject += "Aé€";
    const std::string body = "Unknown device: \"nas\" \\ 02:00:00:00:00:01\n\tline\x01 two";
    const std::vector<uint8_t> binary = {0, 0xff, 0xfe, '\r', '\n', 0x80, '.'};

    TEmailMessage full;
    full.Subject = subject;
    // Two commas in a row leave nothing out but the empty part; a blank part stays, empty.
    full.Recipients = " first@lab.example,,second@lab.example, ,\tthird@lab.example\r\n";
    full.Body = body;
    full.Attachments.push_back({binary, "devices.bin", "application/octet-stream"});
    full.Attachments.push_back({{'a', 'b'}, "devices.txt", "text/plain"});
    full.Attachments.push_back({{}, "empty.txt", "text/plain"});

    TEmailMessage html;
    html.FromName = "LAN monitor";
    html.Subject = "Report";
    html.Recipients = "admin@lab.example";
    html.Body = "not sent";
    const std::string page = "<html><body><b>Gerät</b></body></html>";
    html.Attachments.push_back({{page.begin(), page.end()}, "report.html", "TEXT/HTML"});

    // A device name from the network may carry bytes that are not UTF-8: the alert still goes.
    TEmailMessage stray;
    stray.Subject = "Unknown: printer\xC3(";
    stray.Recipients = "admin@lab.example";
    stray.Body = "name \xff\xfe end";

    const struct {
        const char* what;
        TEmailMessage message;
        std::vector<Leaf> expected;
    } cases[] = {
        {"attachments and recipients", full,
         Strings({{"from.email", kRelaySender},
                  {"from.name", "Quenvail"},
                  {"personalizations[0].to[0].email", "first@lab.example"},
                  {"personalizations[0].to[1].email", "second@lab.example"},
                  {"personalizations[0].to[2].email", ""},
                  {"personalizations[0].to[3].email", "third@lab.example"},
                  {"personalizations[0].subject", subject},
                  {"content[0].type", "text/plain"},
                  {"content[0].value", body},
                  {"attachments[0].content", "AP/+DQqALg=="},
                  {"attachments[0].filename", "devices.bin"},
                  {"attachments[0].type", "application/octet-stream"},
                  {"attachments[0].disposition", "attachment"},
                  {"attachments[1].content", "YWI="},
                  {"attachments[1].filename", "devices.txt"},
                  {"attachments[1].type", "text/plain"},
                  {"attachments[1].disposition", "attachment"}})},
        {"one html attachment is the content", html,
         Strings({{"from.email", kRelaySender},
                  {"from.name", "LAN monitor"},
                  {"personalizations[0].to[0].email", "admin@lab.example"},
                  {"personalizations[0].subject", "Report"},
                  {"content[0].type", "TEXT/HTML"},
                  {"content[0].value", page}})},
        {"ill-formed UTF-8 becomes U+FFFD", stray,
         Strings({{"from.email", kRelaySender},
                  {"from.name", "Quenvail"},
                  {"personalizations[0].to[0].email", "admin@lab.example"},
                  {"personalizations[0].subject", "Unknown: printer\uFFFD("},
                  {"content[0].type", "text/plain"},
                  {"content[0].value", "name \uFFFD\uFFFD end"}})},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto [ok, error] = Send(Settings(), c.message);
        ASSERT_TRUE(ok) << c.what << ": " << error;
        ASSERT_EQ(Requests(), ++n) << c.what;
        const Request r = Recorded(n);
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/send");
        EXPECT_EQ(r.contentType, "application/json");
        EXPECT_EQ(r.leaves, c.expected) << c.what;
    }
}

TEST_F(NetnsEmailRelay, TheStatusDecidesAndARefusalKeepsOneKibOfItsBody) {
    ASSERT_NO_FATAL_FAILURE(StartRelay());
    const std::string kept = ReplyBody().substr(0, 1024);
    const struct {
        int status;
        bool ok;
        std::string error;
    } cases[] = {
        {200, true, ""},
        {202, true, ""},
        {203, false, "203 Non-Authoritative Information: "},
        {400, false, "400 Bad Request: " + kept},
    };
    TEmailMessage m;
    m.Subject = "Alert";
    m.Recipients = "admin@lab.example";
    for (const auto& c : cases) {
        const auto [ok, error] = Send(Settings("/status/" + std::to_string(c.status)), m);
        EXPECT_EQ(ok, c.ok) << c.status;
        EXPECT_EQ(error, c.error) << c.status;
    }
    EXPECT_EQ(Requests(), 4);
}

// A key confirmed once for a LAN mail server stays with that server: with the relay chosen
// (the old server text still in its field) the relay is checked by the anchors and the CA
// file, never by that key.
TEST_F(NetnsEmailRelay, AKeyConfirmedForTheMailServerDoesNotDecideTheRelaysCheck) {
    ASSERT_NO_FATAL_FAILURE(StartRelay());
    TEmailMessage m;
    m.Subject = "Alert";
    m.Recipients = "admin@lab.example";
    const TEmailSettings relay = Settings();
    const TEmailSettings typed = EmailSettingsFor({true, kSmtpServer, 2, "", "", relay.CaFile,
                                                   std::string(kSmtpServer) + ":465=" + std::string(64, 'a'),
                                                   relay.RelayUrl, relay.RelaySender});
    TEmailSettings handed = relay;
    handed.Pin = crypto::TBytes(32, 0xaa);
    for (const TEmailSettings& s : {typed, handed}) {
        const auto [ok, error] = Send(s, m);
        EXPECT_TRUE(ok) << error;
    }
    EXPECT_EQ(Requests(), 2);
}

TEST_F(NetnsEmailRelay, AnUnconfiguredRelayOrAnUntrustedServerGetsNothing) {
    pki().Root("other", "Other CA");
    ASSERT_NO_FATAL_FAILURE(StartRelay());
    TEmailMessage m;
    m.Subject = "Alert";
    m.Recipients = "admin@lab.example";

    TEmailSettings noUrl = Settings();
    noUrl.RelayUrl.clear();
    TEmailSettings noSender = Settings();
    noSender.RelaySender.clear();
    for (const TEmailSettings& s : {noUrl, noSender}) {
        const auto [ok, error] = Send(s, m);
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, "The mail relay is not configured");
    }
    EXPECT_EQ(Handshakes(), 0) << "no connection while the relay is not configured";

    TEmailSettings otherCa = Settings();
    otherCa.CaFile = pki().Crt("other");
    const auto [ok, error] = Send(otherCa, m);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("certificate"), std::string::npos) << error;
    EXPECT_EQ(error.find(kRelayPassword), std::string::npos);
    EXPECT_EQ(Requests(), 0);
}

}  // namespace
