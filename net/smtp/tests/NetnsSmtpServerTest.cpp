// The blocking SMTP client against a real mail server (tests/data/lab_smtpd.py, aiosmtpd)
// in the lab: default ports of each security mode, every AUTH mechanism inside TLS, the
// refusal to send credentials without TLS, refused recipients in serial and pipelined
// transactions, and the delivered bytes read back by the standard library's mail parser
// (tests/data/read_mail.py). The server logs every command line it read and stores each
// message, so what the client put on the wire is seen from the other end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "net/smtp/tests/SmtpLab.h"

using namespace quenvail::net;
using namespace quenvail::testsupport;

namespace {

using Mechanism = TWireloSmtpAuthMechanism;

constexpr const char* kUser = "mailer";
// The space makes the password a check in itself: it has to reach the script as one element of
// argv and come through every mechanism unsplit.
constexpr const char* kPassword = "s3cret pass";

// What one client session did.
struct ServerOutcome {
    // Set once Login returns, which also happens in sessions without a user name, so it does not
    // prove that an AUTH took place.
    bool loggedIn = false;
    bool sent = false;
    bool secure = false;      // after Login
    bool connected = false;   // after Send (or the failure)
    // Stays 0 when the client itself gives up with another EWireloException, which is how a test
    // tells a local refusal from a server reply.
    int32_t code = 0;         // of an EWireloSmtpError
    std::string error;        // what() of the exception, "" when none
    std::vector<std::string> failedRecipients;
};

// Turns each pair of hex digits into one byte, so "4a6f" gives "Jo". Bytes from 80 up and zero
// bytes are kept, which UTF-8 names and binary attachments need. An odd last digit is dropped, an
// empty input gives an empty string, and a pair that does not start with a hex digit makes
// std::stoi throw.
std::string FromHex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

// The fields read_mail.py prints: the item name and its decoded values.
struct MailFields {
    // A list of pairs rather than a map, because an item name may repeat (one "to" per recipient)
    // and the tests compare the order as well.
    std::vector<std::pair<std::string, std::vector<std::string>>> items;

    std::vector<std::vector<std::string>> All(const std::string& name) const {
        std::vector<std::vector<std::string>> out;
        for (const auto& [n, values] : items)
            if (n == name) out.push_back(values);
        return out;
    }
    // Gives the value only when the item occurs once and has exactly one value. Otherwise it
    // returns a marker text with the name in it, so the caller's EXPECT_EQ fails with a readable
    // message instead of indexing an empty vector.
    std::string One(const std::string& name) const {
        const auto all = All(name);
        return all.size() == 1 && all[0].size() == 1 ? all[0][0] : "<missing or repeated " + name + ">";
    }
};

// Keeps empty parts, since an empty value is printed as nothing between two separators: "to  6162"
// split at blanks gives "to", "" and "6162". The result has at least one part even for an empty
// line, so callers may use front().
std::vector<std::string> SplitKeepEmpty(const std::string& line, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = line.find(separator, start);
        parts.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // Has to come before start moves on: npos + 1 wraps to 0 and the search would begin again
        // from the front without end. A line that ends in the separator gets a last empty part, as
        // substr accepts a start equal to the size.
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// A file that cannot be opened reads as no lines, so a log that does not exist yet counts as
// empty.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string DataPath(const char* name) { return std::string(QUENVAIL_SOURCE_DIR) + "/net/smtp/tests/data/" + name; }

class NetnsSmtpServer : public quenvail::net::testing::SmtpLab {
protected:
    // Starts lab_smtpd.py with the listeners ("25:plain", "587:starttls", "465:tls") and
    // further options, and waits for every port. Its log folder is the one read from then on.
    void StartServer(const std::vector<std::string>& listeners, const std::vector<std::string>& options = {}) {
        // Numbered by the servers already started, so the first writes to smtpd-1 and the second
        // to smtpd-2, and the second log begins empty.
        logDir_ = lab().TempDir() + "/smtpd-" + std::to_string(servers_.size() + 1);
        std::filesystem::create_directories(logDir_);
        std::vector<std::string> argv = {kPython3,        DataPath("lab_smtpd.py"),
                                         "--host",        quenvail::net::testing::kSmtpServer,
                                         "--cert",        pki().Crt("server"),
                                         "--key",         pki().KeyPath("server"),
                                         "--log",         logDir_,
                                         "--user",        kUser,
                                         "--password",    kPassword};
        // Every listener becomes its own "--listen" pair, so one process can serve several ports
        // in different modes and log them all to one folder.
        for (const std::string& l : listeners) argv.insert(argv.end(), {"--listen", l});
        argv.insert(argv.end(), options.begin(), options.end());
        Peer& server = lab().Spawn("server", argv);
        // Recorded before the wait for the ports, so that TearDown also looks through the output
        // of a server that failed to open one.
        servers_.push_back(&server);
        for (const std::string& l : listeners) {
            // The port is the text before the colon: "587:starttls" gives 587.
            const auto port = static_cast<uint16_t>(std::stoi(l.substr(0, l.find(':'))));
            // A failed ASSERT returns only from StartServer, not from the test, which is why the
            // tests wrap the call in ASSERT_NO_FATAL_FAILURE.
            ASSERT_TRUE(lab().WaitForTcpPort(server, port)) << server.Output();
        }
    }

    // One session: Connect, Login, Send (when a message is given), then Quit.
    ServerOutcome Run(TWireloSmtpSecurity mode, uint16_t port, const std::function<void(TWireloSmtpClient&)>& configure,
                const TWireloMailMessage* message) {
        // Capturing by reference holds because InClient comes back only with the lambda's result,
        // so the arguments outlive the session.
        return InClient([&] {
            ServerOutcome out;
            auto client = NewClient(mode, port);
            // Runs before Connect, so the settings are in place for the whole session, and after
            // NewClient, so they override its defaults.
            configure(*client);
            try {
                client->Connect();
                client->Login();
                // Each flag is set after its call has returned. A false flag together with an
                // error therefore shows which step threw.
                out.loggedIn = true;
                out.secure = client->IsSecure();
                if (message) {
                    client->Send(*message);
                    out.sent = true;
                }
            } catch (const EWireloSmtpError& e) {
                // The one place that fills code; the handler below records only the text.
                out.code = e.ReplyCode();
                out.error = e.what();
            } catch (const EWireloException& e) {
                out.error = e.what();
            }
            // Both values are read before Quit, so connected tells whether a failure dropped the
            // connection and not that Quit closed it.
            out.connected = client->IsConnected();
            out.failedRecipients = client->FailedRecipients();
            client->Quit();
            return out;
        });
    }

    // The server's command log: "VERB", "MAIL FROM:<a>", "RCPT TO:<a>", "AUTH MECH", each
    // with "\tqueued" when more client bytes were already waiting behind it.
    std::vector<std::string> Commands() const { return ReadLines(logDir_ + "/commands.log"); }
    // Cuts each line at the first blank or tab, so "MAIL FROM:<a>\tqueued" becomes "MAIL". A bare
    // verb has neither, and substr with npos keeps it whole.
    std::vector<std::string> Verbs() const {
        std::vector<std::string> verbs;
        for (const std::string& line : Commands()) verbs.push_back(line.substr(0, line.find_first_of(" \t")));
        return verbs;
    }

    // Paths of the stored messages, in the order of arrival.
    std::vector<std::string> StoredMessages() const {
        std::vector<std::string> paths;
        // Counts up from 1 and stops at the first number without a file, so it relies on the
        // server numbering its messages without gaps.
        for (int n = 1; std::filesystem::exists(logDir_ + "/mail-" + std::to_string(n) + ".eml"); ++n)
            paths.push_back(logDir_ + "/mail-" + std::to_string(n) + ".eml");
        return paths;
    }
    // The path has to be one from StoredMessages: the last four characters are taken to be ".eml",
    // so ".../mail-1.eml" leads to ".../mail-1.rcpt".
    std::vector<std::string> AcceptedRecipients(const std::string& messagePath) const {
        return ReadLines(messagePath.substr(0, messagePath.size() - 4) + ".rcpt");
    }

    static MailFields ReadMail(const std::string& path) {
        const ExecResult r = RunProcess({kPython3, DataPath("read_mail.py"), path});
        MailFields fields;
        // Not fatal, because this method returns a value. After a failed script the fields are
        // largely empty and the caller's comparisons fail too.
        EXPECT_TRUE(r.Ok()) << r.Describe();
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> parts = SplitKeepEmpty(line, ' ');
            const std::string name = parts.front();
            std::vector<std::string> values;
            // These two items are printed as plain text. Decoding them would lose the value:
            // FromHex("0") finds no full pair and returns an empty string, while the tests expect
            // "0".
            const bool plain = name == "bcc-header" || name == "defects";
            for (size_t i = 1; i < parts.size(); ++i) values.push_back(plain ? parts[i] : FromHex(parts[i]));
            fields.items.emplace_back(name, std::move(values));
        }
        return fields;
    }

    // Takes a comma-separated list in to, which lets the recipient tests pass several addresses.
    // The subject identifies the message when it is read back.
    static TWireloMailMessage SimpleMessage(const std::string& subject, const std::string& to = "to@lab.example") {
        TWireloMailMessage m;
        m.From.Address = "from@lab.example";
        m.ToList.AddList(to);
        m.Subject = subject;
        m.Body = "Hello from the lab.\n";
        return m;
    }

    // Leaves the user name and password unset, so the session runs without AUTH.
    static void NoConfiguration(TWireloSmtpClient&) {}

    // A fault in the server script shows as a failure rather than as a puzzling answer.
    void TearDown() override {
        // Covers every server the test started, not only the one logDir_ points to.
        for (Peer* server : servers_)
            EXPECT_EQ(server->Output().find("Traceback"), std::string::npos) << server->Output();
    }

    // Replaced by each StartServer call. After a second call, Commands and StoredMessages no
    // longer see the first server's files.
    std::string logDir_;
    // Pointers to the peers that Spawn returned; the fixture does not own them. The size also
    // numbers the log folders.
    std::vector<Peer*> servers_;
};

// Compares whole strings, so verbs are counted in Verbs(): a line such as "RSET\tqueued" from
// Commands() would not match "RSET".
size_t CountOf(const std::vector<std::string>& items, const std::string& item) {
    return static_cast<size_t>(std::count(items.begin(), items.end(), item));
}

}  // namespace

// All three listeners are up at once and the client gets port 0, so it has to pick the port from
// the mode. A wrong choice shows in the delivery or in the secure flag.
TEST_F(NetnsSmtpServer, DefaultPortOfEachSecurityModeReachesItsListener) {
    ASSERT_NO_FATAL_FAILURE(StartServer({"25:plain", "587:starttls", "465:tls"}, {"--require-starttls"}));
    struct Case {
        const char* name;
        TWireloSmtpSecurity mode;
        bool secure;
    };
    const Case cases[] = {
        {"plain", TWireloSmtpSecurity::secNone, false},
        {"starttls-required", TWireloSmtpSecurity::secStartTlsRequired, true},
        {"starttls-if-offered", TWireloSmtpSecurity::secStartTlsIfOffered, true},
        {"implicit-tls", TWireloSmtpSecurity::secImplicitTls, true},
    };
    for (const Case& c : cases) {
        const TWireloMailMessage message = SimpleMessage(c.name);
        const ServerOutcome out = Run(c.mode, 0, NoConfiguration, &message);
        EXPECT_TRUE(out.sent) << c.name << ": " << out.error;
        EXPECT_EQ(out.secure, c.secure) << c.name;
    }
    const std::vector<std::string> stored = StoredMessages();
    // Fatal, because the loop below uses the index of a stored message for cases as well. The
    // sessions run one after another, so message i belongs to case i.
    ASSERT_EQ(stored.size(), std::size(cases));
    for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(ReadMail(stored[i]).One("subject"), cases[i].name);
    // Both STARTTLS modes upgraded on 587 (the server refuses mail there before STARTTLS).
    EXPECT_EQ(CountOf(Verbs(), "STARTTLS"), 2u);
}

TEST_F(NetnsSmtpServer, EveryAuthMechanismLogsInOverTlsAndAutomaticChoosesCramSha1) {
    ASSERT_NO_FATAL_FAILURE(
        StartServer({"587:starttls", "465:tls"}, {"--require-starttls", "--auth", "PLAIN,LOGIN,CRAM-MD5,CRAM-SHA1"}));
    constexpr auto kStartTls = TWireloSmtpSecurity::secStartTlsRequired;
    constexpr auto kImplicitTls = TWireloSmtpSecurity::secImplicitTls;
    struct Case {
        TWireloSmtpSecurity mode;
        Mechanism mechanism;
        const char* password;
        int32_t code;                          // 0: logged in
        std::vector<std::string> authSeen;     // the AUTH lines of the session
    };
    const Case cases[] = {
        {kStartTls, Mechanism::amPlain, kPassword, 0, {"AUTH PLAIN"}},
        {kStartTls, Mechanism::amLogin, kPassword, 0, {"AUTH LOGIN"}},
        {kStartTls, Mechanism::amCramMd5, kPassword, 0, {"AUTH CRAM-MD5"}},
        {kStartTls, Mechanism::amCramSha1, kPassword, 0, {"AUTH CRAM-SHA1"}},
        {kStartTls, Mechanism::amAuto, kPassword, 0, {"AUTH CRAM-SHA1"}},
        {kImplicitTls, Mechanism::amAuto, kPassword, 0, {"AUTH CRAM-SHA1"}},
        {kImplicitTls, Mechanism::amPlain, kPassword, 0, {"AUTH PLAIN"}},
        {kStartTls, Mechanism::amPlain, "wrong", 535, {"AUTH PLAIN"}},
        // A refused digest lets the next mechanism try; a refused LOGIN ends the attempts.
        {kStartTls, Mechanism::amAuto, "wrong", 535, {"AUTH CRAM-SHA1", "AUTH CRAM-MD5", "AUTH LOGIN"}},
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(static_cast<int>(c.mode)) + "/" +
                                  std::string(AuthMechanismName(c.mechanism)) + "/" + c.password;
        // The log already holds the earlier sessions with this server; lines from this index on
        // belong to the session about to run.
        const size_t before = Commands().size();
        const TWireloMailMessage message = SimpleMessage(label);
        const ServerOutcome out = Run(c.mode, 0,
                                [&](TWireloSmtpClient& client) {
                                    client.Username = kUser;
                                    client.Password = c.password;
                                    client.AuthMechanism = c.mechanism;
                                },
                                &message);
        if (c.code == 0) {
            EXPECT_TRUE(out.sent) << label << ": " << out.error;
            EXPECT_TRUE(out.secure) << label;
        } else {
            EXPECT_FALSE(out.loggedIn) << label;
            EXPECT_EQ(out.code, c.code) << label << ": " << out.error;
        }
        const std::vector<std::string> all = Commands();
        std::vector<std::string> auth;
        // rfind with position 0 is a prefix test. The lines are compared whole, so an AUTH with
        // further bytes waiting behind it would carry "\tqueued" and fail the check.
        std::copy_if(all.begin() + static_cast<std::ptrdiff_t>(before), all.end(), std::back_inserter(auth),
                     [](const std::string& line) { return line.rfind("AUTH", 0) == 0; });
        EXPECT_EQ(auth, c.authSeen) << label;
    }
    // Nine cases less the two with a wrong password, which must not have stored anything.
    EXPECT_EQ(StoredMessages().size(), 7u);
}

TEST_F(NetnsSmtpServer, DeliveredMessageReadsBackWithEveryFieldAndNoBcc) {
    ASSERT_NO_FATAL_FAILURE(StartServer({"465:tls"}));
    std::string subject;
    const std::string phrase = "Überwachung des Netzes ✓ — Ωmega, ";   // 34 characters
    while (subject.size() < 2000) subject += phrase;
    // Cut at 300 characters (not bytes): count the UTF-8 lead bytes.
    size_t cut = 0;
    // Continuation bytes (binary 10xxxxxx) fail the first test and do not touch the counter. The
    // post-increment makes the loop stop on the lead byte of character 301: eight phrases give 272
    // characters in 320 bytes, 28 more take 34 bytes, so cut is 354.
    for (int chars = 0; cut < subject.size(); ++cut) {
        if ((static_cast<uint8_t>(subject[cut]) & 0xC0) != 0x80 && chars++ == 300) break;
    }
    // The cut falls on a character boundary, so the subject stays valid UTF-8 and can be compared
    // byte for byte after decoding.
    subject.resize(cut);
    // A quoted-printable line holds at most 76 characters with its closing "=", so 75 of them can
    // fill one and push the following dot to the start of the next wire line. There SMTP needs the
    // dot doubled, as with the body's other leading dots.
    const std::string longLine(75, 'x');
    // No line end at the close: in a multipart message the builder's last line end is the
    // one the boundary line takes, so a body ending in one arrives without it.
    const std::string body = ".\n.leading dot\n..two dots\nline\n.\n" + longLine + ".after a soft break\n"
                             "Grüße, end.";
    std::vector<uint8_t> binary;
    // Since 7 is odd, each run of 256 steps yields every byte value once, including zero, CR and
    // LF. The i / 256 term shifts each run by one: i = 0 gives 0 and i = 256 gives 1.
    for (int i = 0; i < 3000; ++i) binary.push_back(static_cast<uint8_t>((i * 7 + i / 256) & 0xFF));
    const std::string terminator = "\r\n.\r\n";
    // Puts SMTP's end-of-data sequence inside the attachment. Sent unencoded, it would end the
    // message at this point.
    binary.insert(binary.begin() + 100, terminator.begin(), terminator.end());

    TWireloMailMessage message;
    message.From.Address = "jorg@lab.example";
    message.From.DisplayName = "Jörg Müller";
    // The comma inside the quotes belongs to the name, so this list has to parse as two recipients
    // and not three.
    message.ToList.AddList("\"Zoë Ålander, Ops\" <zoe@lab.example>, plain@lab.example");
    message.CcList.AddList("\"日本 チーム\" <team@lab.example>");
    message.BccList.AddList("hidden@lab.example");
    message.Subject = subject;
    message.Body = body;
    auto& file = message.Attachments.Add();
    // No content type is set here; the check below expects application/octet-stream for it.
    file.FileName = "capture.bin";
    file.SetData(binary);
    // Gets no data at all: an attachment of zero bytes still has to arrive with its name and type.
    auto& empty = message.Attachments.Add();
    empty.FileName = "empty.txt";
    empty.ContentType = "text/plain";

    const ServerOutcome out = Run(TWireloSmtpSecurity::secImplicitTls, 0, NoConfiguration, &message);
    ASSERT_TRUE(out.sent) << out.error;

    const std::vector<std::string> stored = StoredMessages();
    ASSERT_EQ(stored.size(), 1u);
    // The envelope follows the order To, Cc, Bcc. The hidden recipient has to be here, although
    // the message itself must not show the address.
    EXPECT_EQ(AcceptedRecipients(stored[0]),
              (std::vector<std::string>{"zoe@lab.example", "plain@lab.example", "team@lab.example",
                                        "hidden@lab.example"}));
    const MailFields mail = ReadMail(stored[0]);
    using Fields = std::vector<std::vector<std::string>>;
    EXPECT_EQ(mail.All("from"), (Fields{{"Jörg Müller", "jorg@lab.example"}}));
    // The second entry has an empty display name, which survives the script's output only because
    // SplitKeepEmpty keeps empty parts.
    EXPECT_EQ(mail.All("to"), (Fields{{"Zoë Ålander, Ops", "zoe@lab.example"}, {"", "plain@lab.example"}}));
    EXPECT_EQ(mail.All("cc"), (Fields{{"日本 チーム", "team@lab.example"}}));
    EXPECT_EQ(mail.One("subject"), subject);
    EXPECT_EQ(mail.One("bcc-header"), "0");
    EXPECT_EQ(mail.One("body"), body);
    EXPECT_EQ(mail.All("attachment"),
              (Fields{{"capture.bin", "application/octet-stream", std::string(binary.begin(), binary.end())},
                      {"empty.txt", "text/plain", ""}}));
    EXPECT_EQ(mail.One("defects"), "0");
    // Nowhere in the raw bytes either.
    std::ifstream raw(stored[0], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("hidden@lab.example"), std::string::npos);
}

TEST_F(NetnsSmtpServer, CredentialsAreNeverSentWithoutTls) {
    // AUTH is offered in plain text and there is no STARTTLS on either port.
    ASSERT_NO_FATAL_FAILURE(StartServer({"25:plain", "587:plain"},
                                        {"--auth", "PLAIN,LOGIN,CRAM-MD5,CRAM-SHA1", "--auth-over-plain"}));
    for (const TWireloSmtpSecurity mode : {TWireloSmtpSecurity::secStartTlsIfOffered, TWireloSmtpSecurity::secNone}) {
        for (const Mechanism mechanism : {Mechanism::amAuto, Mechanism::amCramSha1, Mechanism::amPlain}) {
            const std::string label =
                std::to_string(static_cast<int>(mode)) + "/" + std::string(AuthMechanismName(mechanism));
            const TWireloMailMessage message = SimpleMessage(label);
            const ServerOutcome out = Run(mode, 0,
                                    [&](TWireloSmtpClient& client) {
                                        client.Username = kUser;
                                        client.Password = kPassword;
                                        client.AuthMechanism = mechanism;
                                    },
                                    &message);
            EXPECT_FALSE(out.loggedIn) << label;
            // Zero shows that the client refused by itself and not because of a server reply.
            EXPECT_EQ(out.code, 0) << label;
            EXPECT_EQ(out.error,
                      "SMTP server offers no TLS; the password is not sent over an unencrypted connection")
                << label;
        }
    }
    const std::vector<std::string> verbs = Verbs();
    // Two modes times three mechanisms make six sessions. Each got as far as EHLO, so the zero
    // counts below come from the client holding back and not from a failed connection.
    EXPECT_EQ(CountOf(verbs, "EHLO"), 6u);
    EXPECT_EQ(CountOf(verbs, "AUTH"), 0u);
    EXPECT_EQ(CountOf(verbs, "MAIL"), 0u);
    EXPECT_TRUE(StoredMessages().empty());

    // Without credentials the same server takes mail in plain text.
    const TWireloMailMessage message = SimpleMessage("anonymous");
    // The same mode that was refused above: the missing STARTTLS blocks the password, not the
    // mail.
    const ServerOutcome out = Run(TWireloSmtpSecurity::secStartTlsIfOffered, 0, NoConfiguration, &message);
    EXPECT_TRUE(out.sent) << out.error;
    EXPECT_FALSE(out.secure);
    EXPECT_EQ(StoredMessages().size(), 1u);
}

TEST_F(NetnsSmtpServer, RefusedRecipientInSerialTransactions) {
    ASSERT_NO_FATAL_FAILURE(StartServer({"25:plain"}, {"--refuse", "gone@lab.example"}));
    const TWireloMailMessage message = SimpleMessage("partly", "a@lab.example, gone@lab.example, b@lab.example");

    // Without partial delivery: the refusal raises, the transaction is reset and the same
    // connection still delivers the next message.
    const auto [refused, next] = InClient([&] {
        auto client = NewClient(TWireloSmtpSecurity::secNone);
        client->Connect();
        ServerOutcome first;
        try {
            client->Send(message);
        } catch (const EWireloSmtpError& e) {
            first.code = e.ReplyCode();
            first.error = e.what();
        }
        first.failedRecipients = client->FailedRecipients();
        ServerOutcome second;
        try {
            client->Send(SimpleMessage("after the reset"));
            second.sent = true;
        } catch (const EWireloException& e) {
            second.error = e.what();
        }
        client->Quit();
        return std::pair{first, second};
    });
    EXPECT_EQ(refused.code, 550);
    EXPECT_EQ(refused.error, "SMTP 550: gone@lab.example: 5.1.1 <gone@lab.example>: mailbox unavailable");
    EXPECT_TRUE(next.sent) << next.error;
    EXPECT_EQ(Commands(), (std::vector<std::string>{"EHLO", "MAIL FROM:<from@lab.example>", "RCPT TO:<a@lab.example>",
                                                    "RCPT TO:<gone@lab.example>", "RSET",
                                                    "MAIL FROM:<from@lab.example>", "RCPT TO:<to@lab.example>", "DATA",
                                                    "QUIT"}));
    ASSERT_EQ(StoredMessages().size(), 1u);
    EXPECT_EQ(ReadMail(StoredMessages()[0]).One("subject"), "after the reset");

    // With partial delivery: the others get the message and the refusal is listed.
    const ServerOutcome partial = Run(TWireloSmtpSecurity::secNone, 0,
                                [](TWireloSmtpClient& client) { client.AllowPartialDelivery = true; }, &message);
    EXPECT_TRUE(partial.sent) << partial.error;
    EXPECT_EQ(partial.failedRecipients,
              (std::vector<std::string>{"gone@lab.example=550 5.1.1 <gone@lab.example>: mailbox unavailable"}));
    ASSERT_EQ(StoredMessages().size(), 2u);
    // Index 1, since the first stored message is the one sent after the reset.
    EXPECT_EQ(AcceptedRecipients(StoredMessages()[1]), (std::vector<std::string>{"a@lab.example", "b@lab.example"}));
    // The log spans both sessions, so the single RSET is the earlier one and partial delivery
    // added none.
    EXPECT_EQ(CountOf(Verbs(), "RSET"), 1u);
}

TEST_F(NetnsSmtpServer, PipelinedTransactions) {
    // This server even answers DATA with 354 when it accepted no recipient.
    ASSERT_NO_FATAL_FAILURE(StartServer({"25:plain"}, {"--pipelining", "--refuse", "gone@lab.example", "--refuse",
                                                       "lost@lab.example", "--data-without-recipients"}));
    struct Case {
        const char* name;
        std::string to;
        bool partial;
        bool delivered;
        std::vector<std::string> failed;
        std::vector<std::string> accepted;   // as stored
    };
    const std::string gone = "gone@lab.example=550 5.1.1 <gone@lab.example>: mailbox unavailable";
    const std::string lost = "lost@lab.example=550 5.1.1 <lost@lab.example>: mailbox unavailable";
    // Every case names two recipients, and the fixed indexes into session below depend on that.
    // The last two cases must not deliver: one lacks the permission for partial delivery, the
    // other has no accepted recipient left.
    const Case cases[] = {
        {"all accepted", "a@lab.example, b@lab.example", false, true, {}, {"a@lab.example", "b@lab.example"}},
        {"one refused, partial", "a@lab.example, gone@lab.example", true, true, {gone}, {"a@lab.example"}},
        {"one refused, not partial", "a@lab.example, gone@lab.example", false, false, {gone}, {}},
        {"all refused", "gone@lab.example, lost@lab.example", true, false, {gone, lost}, {}},
    };
    for (const Case& c : cases) {
        const size_t storedBefore = StoredMessages().size();
        const size_t commandsBefore = Commands().size();
        const TWireloMailMessage message = SimpleMessage(c.name, c.to);
        const ServerOutcome out = Run(TWireloSmtpSecurity::secNone, 0,
                                [&](TWireloSmtpClient& client) {
                                    client.AllowPipelining = true;
                                    client.AllowPartialDelivery = c.partial;
                                },
                                &message);
        EXPECT_EQ(out.failedRecipients, c.failed) << c.name;
        const std::vector<std::string> stored = StoredMessages();
        // The batch arrived at once: MAIL and every RCPT had more commands behind them.
        const std::vector<std::string> all = Commands();
        const std::vector<std::string> session(all.begin() + static_cast<std::ptrdiff_t>(commandsBefore), all.end());
        // Fatal, because the checks below index up to 4 and build a range from begin() + 5. The
        // lines are EHLO, MAIL, two RCPT and DATA.
        ASSERT_GE(session.size(), 5u) << c.name;
        for (size_t i = 1; i <= 3; ++i)
            EXPECT_NE(session[i].find("\tqueued"), std::string::npos) << c.name << ": " << session[i];
        // Without "\tqueued": the batch ends at DATA, and the client waits for the answer before
        // it sends any message text.
        EXPECT_EQ(session[4], "DATA") << c.name;
        if (c.delivered) {
            EXPECT_TRUE(out.sent) << c.name << ": " << out.error;
            EXPECT_TRUE(out.connected) << c.name;
            ASSERT_EQ(stored.size(), storedBefore + 1) << c.name;
            EXPECT_EQ(AcceptedRecipients(stored.back()), c.accepted) << c.name;
        } else {
            // After the 354 only dropping the connection keeps the message from being sent.
            EXPECT_FALSE(out.sent) << c.name;
            EXPECT_EQ(out.code, 550) << c.name << ": " << out.error;
            EXPECT_EQ(out.error.rfind("SMTP 550: gone@lab.example: ", 0), 0u) << c.name << ": " << out.error;
            EXPECT_FALSE(out.connected) << c.name;
            EXPECT_EQ(stored.size(), storedBefore) << c.name;
            // Looks only behind DATA. Run still calls Quit, which must not send anything once the
            // connection has been dropped.
            EXPECT_EQ(CountOf(std::vector<std::string>(session.begin() + 5, session.end()), "QUIT"), 0u) << c.name;
        }
    }

    // A server that answers such a DATA with 503, as it should: the transaction is reset and
    // the connection kept.
    ASSERT_NO_FATAL_FAILURE(StartServer(
        {"2525:plain"}, {"--pipelining", "--refuse", "gone@lab.example", "--refuse", "lost@lab.example"}));
    const TWireloMailMessage message = SimpleMessage("all refused", "gone@lab.example, lost@lab.example");
    // The port is given explicitly because 2525 is no mode's default and the first server still
    // holds 25.
    const ServerOutcome out = Run(TWireloSmtpSecurity::secNone, 2525,
                            [](TWireloSmtpClient& client) { client.AllowPipelining = true; }, &message);
    EXPECT_EQ(out.code, 550) << out.error;
    EXPECT_TRUE(out.connected);
    EXPECT_EQ(out.failedRecipients, (std::vector<std::string>{gone, lost}));
    // The whole log can be compared, as logDir_ now points to the second server's folder and this
    // is its only session.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"EHLO", "MAIL FROM:<from@lab.example>\tqueued",
                                                    "RCPT TO:<gone@lab.example>\tqueued",
                                                    "RCPT TO:<lost@lab.example>\tqueued", "DATA", "RSET", "QUIT"}));
    EXPECT_TRUE(StoredMessages().empty());
}

// The server logs each handshake the client refuses as a session exception with its
// traceback; any other traceback is still a fault of the script.
class NetnsSmtpRefusedTls : public NetnsSmtpServer {
protected:
    void TearDown() override {
        for (Peer* server : servers_) {
            std::string output = server->Output();
            // Removes one logged exception per pass, so the loop ends when none is left. An
            // exception without the expected last line breaks out and stays in the text, where its
            // traceback fails the check below.
            for (size_t start; (start = output.find("SMTP session exception")) != std::string::npos;) {
                const size_t end = output.find("TLSSetupException\n", start);
                if (end == std::string::npos) break;
                output.erase(start, end - start);
                // The first erase moved the closing line to start; this one removes its 18
                // characters, 17 letters and the line end.
                output.erase(output.find("TLSSetupException\n", start), 18);
            }
            EXPECT_EQ(output.find("Traceback"), std::string::npos) << output;
        }
    }
};

TEST_F(NetnsSmtpRefusedTls, CertificateVerdictOutlivesAFailedHandshake) {
    ASSERT_NO_FATAL_FAILURE(StartServer({"587:starttls", "465:tls"}, {"--require-starttls"}));
    // A second root that did not issue the server's certificate. A client that trusts only this
    // one has to refuse the chain.
    pki().Root("other", "Another Lab CA");
    const quenvail::crypto::TBytes serverKey = pki().KeyFingerprint("server");
    struct Case {
        TWireloSmtpSecurity mode;
        const char* trust;  // the root the client trusts
        bool accepted;
    } cases[] = {
        {TWireloSmtpSecurity::secStartTlsRequired, "other", false},
        {TWireloSmtpSecurity::secImplicitTls, "other", false},
        {TWireloSmtpSecurity::secStartTlsRequired, "ca", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.trust) + " " + std::to_string(static_cast<int>(c.mode)));
        InClient([&] {
            auto client = NewClient(c.mode);
            // Replaces the lab CA that NewClient set, and has to do so before Connect for the
            // handshake to use it.
            client->Trust = pki().TrustOnly(c.trust);
            // Empty before the connection, so the fingerprint checked later must come from this
            // session's handshake.
            EXPECT_TRUE(client->CertificateVerdict().LeafKeyFingerprint.empty());
            // Both calls share one try because the handshake may fail in either of them. The
            // exception is dropped on purpose: the checks below decide whether the outcome was
            // right.
            try {
                client->Connect();
                client->Login();
            } catch (const EWireloException&) {
            }
            EXPECT_EQ(client->IsSecure(), c.accepted);
            const auto& verdict = client->CertificateVerdict();
            EXPECT_EQ(verdict.Accepted, c.accepted) << verdict.Text;
            // The text is the reason for a refusal, so it has to be empty exactly when the
            // certificate was accepted.
            EXPECT_EQ(verdict.Text.empty(), c.accepted) << verdict.Text;
            // Expected in all three cases: even after a refused handshake the verdict still tells
            // which key the server presented.
            EXPECT_EQ(verdict.LeafKeyFingerprint, serverKey);
            client->Quit();
            // Only gives InClient a result to hand back; nothing reads it.
            return 0;
        });
    }
}
