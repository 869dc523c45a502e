// The SMTP transport through the global sender against a real mail server
// (net/smtp/tests/data/lab_smtpd.py) in the SMTP lab, its set-up first checked with swaks:
// each connection type on its default port with the lab CA as the CA-file setting, the
// stored messages read back by python's mail parser (tests/data/read_alert.py); AUTH only
// with user name and password, the sender address rule, the single text attachment as
// the body; and the refusals that send nothing: a certificate of another CA or for
// another host, STARTTLS asked of a server without it, a refused password (never shown).
// A pin makes a self-signed server usable, and quitting while a server holds DATA open
// ends without a callback.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/email/General.Email.h"
#include "app/email/tests/EmailLab.h"
#include "platform/rtl/Rtl.Dispatcher.h"
#include "tests/support/HexText.h"

using namespace quenvail;
using namespace quenvail::app;
using namespace quenvail::app::testing;
using namespace quenvail::testsupport;
using quenvail::net::testing::kSmtpServer;

namespace {

constexpr const char* kUser = "mailer@lab.example";
constexpr const char* kSmtpPassword = "pw-9f3e-never-shown";

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class NetnsEmailSmtp : public EmailLab {
protected:
    void StartServer(const std::vector<std::string>& listeners, const std::vector<std::string>& options,
                     const std::string& certificate = "server") {
        logDir_ = lab().TempDir() + "/smtpd-" + std::to_string(++servers_);
        std::filesystem::create_directories(logDir_);
        std::vector<std::string> argv = {kPython3, SourcePath("net/smtp/tests/data/lab_smtpd.py"),
                                         "--host", kSmtpServer, "--cert", pki().Crt(certificate),
                                         "--key", pki().KeyPath(certificate), "--log", logDir_,
                                         "--user", kUser, "--password", kSmtpPassword};
        for (const std::string& l : listeners) argv.insert(argv.end(), {"--listen", l});
        argv.insert(argv.end(), options.begin(), options.end());
        Peer& server = lab().Spawn("server", argv);
        for (const std::string& l : listeners)
            ASSERT_TRUE(lab().WaitForTcpPort(server, static_cast<uint16_t>(std::stoi(l)))) << server.Output();
    }

    TEmailSettings Settings(uint8_t type) {
        TEmailSettings s;
        s.Server = kSmtpServer;
        s.ConnectionType = type;
        s.CaFile = pki().Crt("ca");
        return s;
    }

    std::vector<std::string> Stored() const {
        std::vector<std::string> paths;
        for (int n = 1; std::filesystem::exists(logDir_ + "/mail-" + std::to_string(n) + ".eml"); ++n)
            paths.push_back(logDir_ + "/mail-" + std::to_string(n) + ".eml");
        return paths;
    }
    bool SawAuth() const {
        for (const std::string& line : ReadLines(logDir_ + "/commands.log"))
            if (line.rfind("AUTH", 0) == 0) return true;
        return false;
    }

    std::string logDir_;
    int servers_ = 0;
};

std::string LongUtf8Subject() {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "Aé€";   // 300 characters of one, two and three bytes
    return s;
}

// The set-up itself, checked with a second client: the server's STARTTLS on 587 with the
// lab CA, verified.
TEST_F(NetnsEmailSmtp, ASecondClientDeliversOverVerifiedStartTls) {
    ASSERT_NO_FATAL_FAILURE(StartServer({"587:starttls"}, {}));
    const ExecResult r = lab().Exec("client", {"swaks", "--server", kSmtpServer, "--port", "587", "--tls",
                                               "--tls-verify", "--tls-ca-path", pki().Crt("ca"), "--from",
                                               "from@lab.example", "--to", "admin@lab.example", "--helo", "client.lab"});
    ASSERT_TRUE(r.Ok()) << r.Describe() << r.out;
    EXPECT_EQ(Stored().size(), 1u);
}

TEST_F(NetnsEmailSmtp, EachConnectionTypeDeliversTheWholeAlert) {
    ASSERT_NO_FATAL_FAILURE(StartServer({"25:plain", "587:starttls", "465:tls"}, {"--auth", "PLAIN,LOGIN"}));
    const std::vector<uint8_t> binary = {0, 1, 2, 0xff, 0xfe, '\r', '\n', '.', 0x80};
    for (uint8_t type : {0, 1, 2}) {
        TEmailMessage m;
        m.Subject = LongUtf8Subject();
        m.Recipients = " first@lab.example ;second@lab.example,, third@lab.example";
        // No final line break: the mail builder's multipart body loses it to the boundary.
        m.Body = "Unknown device: 02:00:00:00:00:01\n.line with a dot";
        m.Attachments.push_back({binary, "devices.bin", "application/octet-stream"});
        m.Attachments.push_back({{'a', 'b'}, "devices.txt", "text/plain"});
        m.Attachments.push_back({{}, "empty.txt", "text/plain"});
        const auto [ok, error] = Send(Settings(type), m);
        ASSERT_TRUE(ok) << "type " << int(type) << ": " << error;
    }
    const std::vector<std::string> stored = Stored();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_FALSE(SawAuth()) << "no user name and password: no AUTH";
    for (const std::string& path : stored) {
        const MailItems items = ReadAlert(path);
        const MailItems expected = {
            {"from", {"Quenvail", "first@lab.example"}},
            {"to", {"first@lab.example"}},
            {"to", {"second@lab.example"}},
            {"to", {"third@lab.example"}},
            {"subject", {LongUtf8Subject()}},
            {"body", {"text/plain", "Unknown device: 02:00:00:00:00:01\n.line with a dot"}},
            {"attachment", {"devices.bin", "application/octet-stream", std::string(binary.begin(), binary.end())}},
            {"attachment", {"devices.txt", "text/plain", "ab"}},
            {"defects", {"0"}},
        };
        EXPECT_EQ(items, expected) << path;
    }
}

TEST_F(NetnsEmailSmtp, CredentialsAuthenticateAndNameTheSenderAndOneHtmlAttachmentIsTheBody) {
    ASSERT_NO_FATAL_FAILURE(StartServer({"587:starttls"}, {"--auth", "PLAIN,LOGIN"}));
    TEmailSettings s = Settings(1);
    s.UserName = kUser;
    s.Password = kSmtpPassword;
    TEmailMessage m;
    m.FromName = "LAN monitor";
    m.Subject = "Report";
    m.Recipients = "admin@lab.example";
    m.Body = "ignored";
    const std::string html = "<html><body><b>Gerät</b></body></html>";
    m.Attachments.push_back({{html.begin(), html.end()}, "report.html", "TEXT/HTML"});
    const auto [ok, error] = Send(s, m);
    ASSERT_TRUE(ok) << error;
    EXPECT_TRUE(SawAuth());
    ASSERT_EQ(Stored().size(), 1u);
    const MailItems expected = {
        {"from", {"LAN monitor", kUser}},
        {"to", {"admin@lab.example"}},
        {"subject", {"Report"}},
        {"body", {"text/html", html + "\n"}},
        {"defects", {"0"}},
    };
    EXPECT_EQ(ReadAlert(Stored()[0]), expected);

    s.Password = "wrong-" + std::string(kSmtpPassword);
    const auto [refused, refusal] = Send(s, m);
    EXPECT_FALSE(refused);
    // The server's refusal is the detail; the password is never in it.
    EXPECT_EQ(refusal.rfind("SMTP authentication failed: 535 ", 0), 0u) << refusal;
    EXPECT_EQ(refusal.find(kSmtpPassword), std::string::npos) << refusal;
    EXPECT_EQ(Stored().size(), 1u);
}

TEST_F(NetnsEmailSmtp, UntrustedOrUnsecuredServersGetNothing) {
    pki().Root("other", "Other CA");
    ASSERT_NO_FATAL_FAILURE(StartServer({"465:tls", "587:plain"}, {"--auth", "PLAIN"}));
    TEmailMessage m;
    m.Subject = "Alert";
    m.Recipients = "admin@lab.example";

    TEmailSettings otherCa = Settings(2);
    otherCa.CaFile = pki().Crt("other");
    otherCa.UserName = kUser;
    otherCa.Password = kSmtpPassword;
    const auto [ok1, error1] = Send(otherCa, m);
    EXPECT_FALSE(ok1);
    EXPECT_NE(error1.find("certificate"), std::string::npos) << error1;
    EXPECT_EQ(error1.find(kSmtpPassword), std::string::npos);

    // STARTTLS asked of a server that offers none: refused, not sent in clear.
    const auto [ok2, error2] = Send(Settings(1), m);
    EXPECT_FALSE(ok2);
    EXPECT_EQ(error2, "SMTP server does not advertise required STARTTLS");

    // Credentials on an unsecured connection: the password is never sent in clear.
    TEmailSettings clear = Settings(0);
    clear.Port = 587;
    clear.UserName = kUser;
    clear.Password = kSmtpPassword;
    const auto [ok3, error3] = Send(clear, m);
    EXPECT_FALSE(ok3);
    EXPECT_NE(error3.find("the password is not sent"), std::string::npos) << error3;
    EXPECT_EQ(error3.find(kSmtpPassword), std::string::npos);

    EXPECT_TRUE(Stored().empty());
}

TEST_F(NetnsEmailSmtp, APinMakesASelfSignedServerUsable) {
    pki().Key("device", "P-256");
    pki().SelfSigned("device", "device", "lab mail device", "ec_leaf", std::string("IP:") + kSmtpServer);
    ASSERT_NO_FATAL_FAILURE(StartServer({"465:tls"}, {}, "device"));
    TEmailMessage m;
    m.Subject = "Alert";
    m.Recipients = "admin@lab.example";
    TEmailSettings s = Settings(2);
    // The refusal hands back the server's key and name, which is what the user pins.
    std::optional<crypto::tls::TWireloTlsCertificateVerdict> verdict;
    const auto [refused, error] = Send(s, m, &verdict);
    EXPECT_FALSE(refused) << "a self-signed certificate without a pin";
    EXPECT_TRUE(Stored().empty()) << error;
    ASSERT_TRUE(verdict.has_value()) << error;
    EXPECT_FALSE(verdict->Accepted);
    EXPECT_EQ(verdict->LeafKeyFingerprint, pki().KeyFingerprint("device"));
    EXPECT_EQ(verdict->LeafSubject, "lab mail device");
    s.Pin = verdict->LeafKeyFingerprint;
    const auto [ok, error2] = Send(s, m, &verdict);
    EXPECT_TRUE(ok) << error2;
    EXPECT_FALSE(verdict.has_value()) << "a successful send leaves no verdict";
    EXPECT_EQ(Stored().size(), 1u);
}

TEST_F(NetnsEmailSmtp, ACertificateForAnotherHostSendsNothing) {
    pki().Key("elsewhere", "P-256");
    pki().Issue("elsewhere", "elsewhere", "ca", "other mail server", "ec_leaf", "IP:10.77.125.9");
    ASSERT_NO_FATAL_FAILURE(StartServer({"465:tls"}, {}, "elsewhere"));
    TEmailMessage m;
    m.Subject = "Alert";
    m.Recipients = "admin@lab.example";
    const auto [ok, error] = Send(Settings(2), m);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("subject alternative names"), std::string::npos) << error;
    EXPECT_TRUE(Stored().empty());
}

// The program quits while a server holds the message's DATA unanswered: Shutdown returns
// once the send has run into its time limit, and the callback never runs.
TEST_F(NetnsEmailSmtp, ShutdownWhileTheServerHoldsDataRunsNoCallback) {
    const std::string script = lab().TempDir() + "/hold.json";
    const std::string log = lab().TempDir() + "/hold.log";
    std::ofstream(script) << R"({"steps": [{"reply": "220 lab\r\n"}, {"verb": "EHLO", "reply": "250 lab\r\n"},
        {"verb": "MAIL", "reply": "250 ok\r\n"}, {"verb": "RCPT", "reply": "250 ok\r\n"},
        {"verb": "DATA", "reply": "354 go on\r\n", "then": "stall"}]})";
    std::ofstream(log).flush();
    Peer& server = lab().Spawn("server", {kPython3, SourcePath("net/smtp/tests/data/scripted_smtpd.py"), "25", script,
                                          log, "--bind", kSmtpServer});
    ASSERT_TRUE(lab().WaitForTcpPort(server, 25)) << server.Output();

    rtl::MainDispatcher().BindToCurrentThread();
    int callbacks = 0;
    {
        TEmailSender sender;
        sender.SendTimeout = 2000;
        TEmailMessage m;
        m.Subject = "Alert";
        m.Recipients = "admin@lab.example";
        m.Body = "held";
        InClient([&] {
            sender.SendAsync(Settings(0), m, [&](bool, const std::string&, std::shared_ptr<void>) { ++callbacks; });
            return 0;
        });
        const auto dataSent = [&] {
            for (const std::string& line : ReadLines(log))
                if (line == "DATA") return true;
            return false;
        };
        ASSERT_TRUE(NetnsLab::WaitUntil(dataSent, std::chrono::seconds(10))) << server.Output();
        sender.Shutdown();
        EXPECT_EQ(sender.RunningThreads(), 0u);
    }
    rtl::MainDispatcher().RunPending(0);
    EXPECT_EQ(callbacks, 0);
}

}  // namespace
