// The blocking SMTP client against a scripted server (tests/data/scripted_smtpd.py) that
// misbehaves on purpose: plaintext after the STARTTLS go-ahead, 421 in the middle of a
// transaction, extra AUTH challenges, connections dropped inside DATA, a refused EHLO,
// odd multi-line replies, overlong lines and a server that stops answering. The server
// logs every line it received, so each case also checks what the client did not send.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "net/smtp/Wirelo.Smtp.Protocol.h"
#include "net/smtp/Wirelo.Smtp.Sync.h"
#include "net/smtp/tests/SmtpLab.h"
#include "platform/rtl/Rtl.Tick.h"

using namespace quenvail::net;
using namespace quenvail::testsupport;
using quenvail::net::testing::kSmtpServer;
using quenvail::net::testing::SmtpLab;

namespace {

// In each case the server must be started to match the client's mode: a case that connects with
// kImplicit needs a server whose script pair ends in true, and the other modes need false. Both
// halves are chosen per case, so a change to one has to be made to the other.
constexpr TWireloSmtpSecurity kPlain = TWireloSmtpSecurity::secNone;
constexpr TWireloSmtpSecurity kImplicit = TWireloSmtpSecurity::secImplicitTls;

// One step of the server's script (see the script's description).
struct Step {
    std::string verb;    // expected command verb; "" any line
    // The line end is part of the text, so a reply without CR LF leaves the client waiting inside
    // an unfinished line. Several cases use that on purpose.
    std::string reply;   // exact bytes
    std::string then;    // "", "starttls", "message", "close", "stall"
    int lines = 0;       // with "message": drop the connection after this many lines
    // Not the same as an empty verb: an unprompted step is written without a verb at all, while
    // On("", ...) still ties its reply to one client line, whatever that line says.
    bool unprompted = false;
};

Step Greeting(std::string reply = "220 lab ESMTP\r\n") { return {"", std::move(reply), "", 0, true}; }
Step On(std::string verb, std::string reply, std::string then = "", int lines = 0) {
    return {std::move(verb), std::move(reply), std::move(then), lines, false};
}

// Every byte as itself: the server sends the decoded text as Latin-1.
std::string JsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        // The unsigned cast matters where char is signed: a byte such as 0xe9 would be negative,
        // and its shifted value would index before the start of kHex.
        const auto b = static_cast<uint8_t>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b >= 0x7f) {
            out += "\\u00";
            out += kHex[b >> 4];
            out += kHex[b & 0x0f];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string ScriptJson(const std::vector<Step>& steps) {
    std::string out = "{\"steps\": [";
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        if (i > 0) out += ",\n";
        out += "{\"reply\": " + JsonString(s.reply);
        // Keyed on the flag and not on an empty verb, because an empty verb is itself a value: it
        // must reach the script as "verb": "" to match any line.
        if (!s.unprompted) out += ", \"verb\": " + JsonString(s.verb);
        if (!s.then.empty()) out += ", \"then\": " + JsonString(s.then);
        if (s.lines > 0) out += ", \"lines\": " + std::to_string(s.lines);
        out += "}";
    }
    return out + "]}\n";
}

// The greeting and the EHLO reply, then the rest.
std::vector<Step> Session(const std::string& ehloReply, std::vector<Step> rest) {
    std::vector<Step> steps = {Greeting(), On("EHLO", ehloReply)};
    steps.insert(steps.end(), rest.begin(), rest.end());
    return steps;
}

// The steps with another greeting in place of the first step.
std::vector<Step> WithGreeting(std::string greeting, std::vector<Step> steps) {
    // Needs at least one step, and the first must be the greeting, as Session builds it. Another
    // first step would be overwritten without notice.
    steps.front() = Greeting(std::move(greeting));
    return steps;
}

// A transaction that the server accepts for the given number of recipients.
std::vector<Step> Accepting(int recipients) {
    // MAIL has to stay the first step, because the test of odd multi-line replies changes the
    // front one. There must be as many RCPT steps as the message has recipients, or DATA arrives
    // where a RCPT is expected. The final dot is a step of its own, matched like a command.
    std::vector<Step> steps = {On("MAIL", "250 sender ok\r\n")};
    for (int i = 0; i < recipients; ++i) steps.push_back(On("RCPT", "250 recipient ok\r\n"));
    steps.push_back(On("DATA", "354 go on\r\n", "message"));
    steps.push_back(On(".", "250 queued as 77\r\n"));
    return steps;
}

TWireloMailMessage Mail(int recipients = 1, std::string body = "Hello.\r\nSecond line.\r\n") {
    TWireloMailMessage message;
    message.From.Address = "sender@lab.test";
    for (int i = 0; i < recipients; ++i) message.ToList.Add().Address = "r" + std::to_string(i) + "@lab.test";
    message.Subject = "lab";
    message.Body = std::move(body);
    return message;
}

// How one client call ended.
struct FaultOutcome {
    bool raised = false;
    std::string kind;   // "smtp", "timeout", "disconnected", "other" or "foreign" when raised
    std::string what;
    int32_t code = 0;   // of an EWireloSmtpError
    // This and the fields below are read right after the call, whether it raised or not, and
    // before the Quit that some callers make afterwards. They show what the call itself left
    // behind.
    bool connected = false;
    bool secure = false;
    uint64_t elapsedMs = 0;
    int32_t lastCode = 0;
    std::string lastText;
};

// Runs one call and turns its ending into data, so that tests can compare it after the client is
// gone. The first matching handler wins, so the specific kinds come before EWireloException and
// that before std::exception; moved up, a general handler would hide the kinds below it. An
// exception of a type outside std::exception passes through.
template <class F>
FaultOutcome Attempt(TWireloSmtpClient& client, F&& call) {
    FaultOutcome out;
    // Copies the text into the outcome while the exception still exists; the pointer from what()
    // must not be kept beyond its handler.
    const auto note = [&out](const char* kind, const char* what) {
        out.raised = true;
        out.kind = kind;
        out.what = what;
    };
    const uint64_t start = quenvail::rtl::GetTickCount64();
    try {
        call();
    } catch (const EWireloSmtpError& e) {
        note("smtp", e.what());
        out.code = e.ReplyCode();
    } catch (const EWireloTimeoutError& e) {
        note("timeout", e.what());
    } catch (const EWireloDisconnected& e) {
        note("disconnected", e.what());
    } catch (const EWireloException& e) {
        note("other", e.what());
    } catch (const std::exception& e) {
        note("foreign", e.what());
    }
    out.elapsedMs = quenvail::rtl::GetTickCount64() - start;
    out.connected = client.IsConnected();
    out.secure = client.IsSecure();
    out.lastCode = client.LastReplyCode();
    out.lastText = client.LastReplyText();
    return out;
}

// Compares whole lines, so "AUTH" does not match "AUTH LOGIN". Use AnyStartsWith where more text
// may follow.
bool Contains(const std::vector<std::string>& lines, std::string_view line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool AnyStartsWith(const std::vector<std::string>& lines, std::string_view prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    // Cuts each line at 120 characters, which keeps a failure message readable when the log holds
    // lines of a very large message.
    for (const std::string& l : lines) out += "  " + l.substr(0, 120) + "\n";
    return out;
}

std::string Base64(std::string_view text) { return Base64EncodeBytes(text); }

// Runs scripted servers and reads back what they saw. Spawn writes a script and starts a server on
// the next port; its log file, found through logs_ by that port, is how the tests learn what the
// client sent. In the log "# " marks events and "| " message lines, and everything else counts as
// a client command. Wait with AwaitConnectionEnd before checking that something is absent, since a
// line may simply not be logged yet.
class NetnsSmtpFault : public SmtpLab {
protected:
    // One server per case, each with its own script, port and log, all started before the
    // first is awaited so that their start-ups overlap. make(case) gives {steps, implicit
    // TLS}; the ports come back in the order of the cases.
    template <class Cases, class MakeScript>
    std::vector<uint16_t> ServeEach(const Cases& cases, MakeScript&& make) {
        // Holds each port beside its server process until the second loop. Waiting inside the
        // first loop would make the start-up times add up instead of overlapping.
        std::vector<std::pair<uint16_t, Peer*>> started;
        for (const auto& c : cases) {
            const auto [steps, implicitTls] = make(c);
            started.push_back(Spawn(steps, implicitTls));
        }
        std::vector<uint16_t> ports;
        for (const auto& [port, peer] : started) {
            // EXPECT rather than ASSERT: GoogleTest's ASSERT macros return without a value and so
            // cannot be used in a function that returns one. The port is added even after a failed
            // wait, which keeps the ports lined up with the cases.
            EXPECT_TRUE(lab().WaitForTcpPort(*peer, port)) << peer->Output();
            ports.push_back(port);
        }
        return ports;
    }

    // Starts one server per case, then checks each case against its own server's port;
    // returns the ports in the order of the cases.
    template <class Cases, class MakeScript, class Check>
    std::vector<uint16_t> ForEachServed(const Cases& cases, MakeScript&& make, Check&& check) {
        const std::vector<uint16_t> ports = ServeEach(cases, make);
        size_t i = 0;
        // Walks the cases in the order ServeEach used, so the i-th port belongs to the i-th case.
        // An ASSERT that fails in check leaves only that lambda; the remaining cases still run,
        // each with its own name in the failure trace.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            check(c, ports.at(i++));
        }
        return ports;
    }

    // Everything the server logged so far, one entry per line.
    std::vector<std::string> ServerLog(uint16_t port) const {
        // Reads the file from the start on each call, so two calls can give different results
        // while the server is still writing. A port that was not started here makes logs_.at throw
        // std::out_of_range.
        std::vector<std::string> lines;
        std::ifstream in(logs_.at(port));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // The client's command lines only: no events, no message lines.
    std::vector<std::string> Commands(uint16_t port) const {
        // A client's answers to AUTH challenges and the lone "." that ends a message count as
        // commands, because they carry neither prefix. The expected lists in the tests include
        // them.
        std::vector<std::string> out;
        for (const std::string& l : ServerLog(port))
            if (l.rfind("# ", 0) != 0 && l.rfind("| ", 0) != 0) out.push_back(l);
        return out;
    }

    // In the client's namespace: connects with the credentials, tries Login and quits.
    FaultOutcome LoginAttempt(TWireloSmtpSecurity mode, uint16_t port, const std::string& user,
                         const std::string& password) {
        // Only Login runs inside Attempt. A failure in Connect is not turned into an outcome, so
        // the errors the tests expect from here are Login's. Quit comes after the outcome is
        // taken, which keeps its effect on the connection out of the result.
        return InClient([&] {
            auto client = NewClient(mode, port);
            client->Username = user;
            client->Password = password;
            client->Connect();
            FaultOutcome o = Attempt(*client, [&] { client->Login(); });
            client->Quit();
            return o;
        });
    }

    // Polls the log until the server's side of the connection ended: the client hung up,
    // the script dropped or closed it, or its TLS handshake failed.
    bool AwaitConnectionEnd(uint16_t port) const {
        // Gives up after five seconds and returns false, so callers assert on the result before
        // they trust the log. Two of the markers are matched by prefix, since further text may
        // follow them on the line.
        return NetnsLab::WaitUntil(
            [&] {
                const std::vector<std::string> log = ServerLog(port);
                return Contains(log, "# eof") || Contains(log, "# closed") || AnyStartsWith(log, "# tls-failed") ||
                       AnyStartsWith(log, "# error");
            },
            std::chrono::seconds(5));
    }

private:
    // Starts a server without waiting for it; returns its port and process.
    std::pair<uint16_t, Peer*> Spawn(const std::vector<Step>& steps, bool implicitTls) {
        // Both file names carry the port, so the servers of one test keep separate scripts and
        // logs even in a shared directory.
        const uint16_t port = nextPort_++;
        const std::string dir = lab().TempDir();
        const std::string script = dir + "/script-" + std::to_string(port) + ".json";
        const std::string log = dir + "/log-" + std::to_string(port) + ".txt";
        // The temporary stream closes at the end of this statement, so the whole script is on disk
        // before the server is started.
        std::ofstream(script) << ScriptJson(steps);
        // Creates the log empty, so that ServerLog can open it even before the server has written
        // anything.
        std::ofstream(log).flush();
        std::vector<std::string> argv = {kPython3,
                                         std::string(QUENVAIL_SOURCE_DIR) + "/net/smtp/tests/data/scripted_smtpd.py",
                                         std::to_string(port),
                                         script,
                                         log,
                                         "--bind",
                                         kSmtpServer,
                                         "--cert",
                                         pki().Crt("server"),
                                         "--key",
                                         pki().KeyPath("server")};
        if (implicitTls) argv.push_back("--implicit-tls");
        logs_[port] = log;
        return {port, &lab().Spawn("server", argv)};
    }

    // GoogleTest builds a new fixture for each test, so the numbering starts again at 2500 each
    // time and only has to be unique within one test.
    uint16_t nextPort_ = 2500;
    std::map<uint16_t, std::string> logs_;
};

// Used for the EHLO before TLS and for the one after it. AUTH is already offered in the clear, so
// a client that skipped TLS would have a mechanism to use and the log would show it.
constexpr const char* kEhloStartTls = "250-lab\r\n250-STARTTLS\r\n250 AUTH PLAIN\r\n";

}  // namespace

TEST_F(NetnsSmtpFault, PlaintextAfterTheStartTlsGoAheadEndsTheSessionBeforeTls) {
    struct Case {
        const char* name;
        // Sent as one reply text, so whatever follows the first CR LF is plaintext that arrives
        // with or right after the go-ahead. The last injected case has no line end: leftover bytes
        // must count even when they do not form a full reply.
        std::string goAhead;
        TWireloSmtpSecurity mode;
        bool injected;
    };
    const Case cases[] = {
        {"well-behaved server", "220 go ahead\r\n", TWireloSmtpSecurity::secStartTlsRequired, false},
        {"a whole extra reply", "220 go ahead\r\n250 fake\r\n", TWireloSmtpSecurity::secStartTlsRequired, true},
        {"the same when only offered", "220 go ahead\r\n250 fake\r\n", TWireloSmtpSecurity::secStartTlsIfOffered, true},
        {"an unfinished line", "220 go ahead\r\n250-fa", TWireloSmtpSecurity::secStartTlsRequired, true},
    };
    ForEachServed(cases, [](const Case& c) {
        // The steps after STARTTLS are there for the injected cases too. A client that wrongly
        // went on would find a server ready to accept it, and the checks on the log would catch
        // that.
        return std::pair{Session(kEhloStartTls, {On("STARTTLS", c.goAhead, "starttls"), On("EHLO", kEhloStartTls),
                                                 On("AUTH", "235 welcome\r\n")}),
                         false};
    }, [&](const Case& c, uint16_t port) {
        const FaultOutcome out = LoginAttempt(c.mode, port, "user", "Pa55-word!");
        if (!c.injected) {
            EXPECT_FALSE(out.raised) << out.what;
            EXPECT_TRUE(out.secure);
            ASSERT_TRUE(AwaitConnectionEnd(port));
            EXPECT_TRUE(Contains(ServerLog(port), "# tls"));
            // The explicit length is needed because the text starts with a NUL; without it the
            // string would be empty. The count is 1 + 4 for the user, 1 for the second NUL and 10
            // for the password, 16 in all.
            EXPECT_TRUE(Contains(Commands(port), "AUTH PLAIN " + Base64(std::string("\0user\0Pa55-word!", 16))))
                << Joined(ServerLog(port));
            return;
        }
        EXPECT_EQ(out.kind, "other");
        EXPECT_EQ(out.what, "SMTP server sent plaintext after accepting STARTTLS");
        EXPECT_EQ(out.what.find("Pa55-word!"), std::string::npos);
        EXPECT_FALSE(out.connected);
        EXPECT_FALSE(out.secure);
        // The server's handshake attempt fails on the closed connection: nothing more came.
        ASSERT_TRUE(AwaitConnectionEnd(port)) << Joined(ServerLog(port));
        const std::vector<std::string> log = ServerLog(port);
        EXPECT_FALSE(Contains(log, "# tls")) << Joined(log);
        // An exact list rather than a search: it shows that neither a second EHLO nor any AUTH
        // line left the client after the go-ahead.
        EXPECT_EQ(Commands(port), (std::vector<std::string>{"EHLO client.lab", "STARTTLS"})) << Joined(log);
    });
}

TEST_F(NetnsSmtpFault, Reply421DropsTheSessionWithoutRsetOrQuit) {
    struct Case {
        const char* name;
        std::vector<Step> transaction;
        bool pipelined;
        const char* lastCommand;   // the one answered with 421; "" to skip the check
    };
    // Answers whatever line comes next. It stalls instead of closing, so the "# eof" expected
    // below has to come from the client hanging up and not from the server.
    const Step bye = On("", "421 shutting down\r\n", "stall");
    // The message has two recipients, so the number of steps before the 421 decides which command
    // gets it: after MAIL and one RCPT, the next line is the RCPT for r1.
    const Case cases[] = {
        {"at MAIL", {bye}, false, "MAIL FROM:<sender@lab.test>"},
        {"at the second RCPT",
         {On("MAIL", "250 ok\r\n"), On("RCPT", "250 ok\r\n"), bye},
         false,
         "RCPT TO:<r1@lab.test>"},
        {"at DATA", {On("MAIL", "250 ok\r\n"), On("RCPT", "250 ok\r\n"), On("RCPT", "250 ok\r\n"), bye}, false, "DATA"},
        {"after the message",
         {On("MAIL", "250 ok\r\n"), On("RCPT", "250 ok\r\n"), On("RCPT", "250 ok\r\n"),
          On("DATA", "354 go on\r\n", "message"), bye},
         false,
         "."},
        {"pipelined, at the first RCPT", {On("MAIL", "250 ok\r\n"), bye}, true, ""},
    };
    ForEachServed(cases, [](const Case& c) {
        return std::pair{Session("250-lab\r\n250 PIPELINING\r\n", c.transaction), false};
    }, [&](const Case& c, uint16_t port) {
        // Takes two readings: the outcome shows the state right after the failed Send, and the
        // second value shows that Quit on a dropped session neither raises nor connects again.
        // Quit runs outside Attempt, so an exception from it would not be recorded as an outcome.
        const auto [out, quitConnected] = InClient([&] {
            auto client = NewClient(kPlain, port);
            client->AllowPipelining = c.pipelined;
            client->Connect();
            FaultOutcome o = Attempt(*client, [&] { client->Send(Mail(2)); });
            client->Quit();
            return std::pair{o, client->IsConnected()};
        });
        EXPECT_EQ(out.kind, "smtp") << out.what;
        EXPECT_EQ(out.code, 421);
        EXPECT_NE(out.what.find("shutting down"), std::string::npos) << out.what;
        EXPECT_FALSE(out.connected);
        EXPECT_FALSE(quitConnected);
        // The client hung up at once: the server sees the end of the stream, and neither RSET
        // nor QUIT arrived before it.
        ASSERT_TRUE(AwaitConnectionEnd(port)) << Joined(ServerLog(port));
        EXPECT_TRUE(Contains(ServerLog(port), "# eof")) << Joined(ServerLog(port));
        const std::vector<std::string> commands = Commands(port);
        EXPECT_FALSE(Contains(commands, "RSET")) << Joined(commands);
        EXPECT_FALSE(Contains(commands, "QUIT")) << Joined(commands);
        // With pipelining, later commands may already be on their way when the 421 is read, so the
        // last logged command is not fixed and that case leaves the text empty.
        if (*c.lastCommand) {
            ASSERT_FALSE(commands.empty());
            EXPECT_EQ(commands.back(), c.lastCommand) << Joined(commands);
        }
    });
}

TEST_F(NetnsSmtpFault, UnexpectedAuthChallengesAreCancelledWithAStar) {
    const std::string password = "Pa55-word!";
    struct Case {
        const char* name;
        const char* ehlo;
        std::vector<Step> exchange;   // up to the challenge the client cannot answer
        const char* error;
    };
    const Case cases[] = {
        {"LOGIN with a third challenge",
         "250-lab\r\n250 AUTH LOGIN\r\n",
         {On("AUTH", "334 VXNlcm5hbWU6\r\n"), On("", "334 UGFzc3dvcmQ6\r\n"), On("", "334 VGhpcmQ6\r\n")},
         "SMTP LOGIN sent too many challenges"},
        {"CRAM-MD5 with a second challenge",
         "250-lab\r\n250 AUTH CRAM-MD5\r\n",
         {On("AUTH", "334 PDEyMzRAbGFiPg==\r\n"), On("", "334 PDEyMzVAbGFiPg==\r\n")},
         "SMTP CRAM sent too many challenges"},
        {"CRAM-MD5 with a challenge that is not base64",
         "250-lab\r\n250 AUTH CRAM-MD5\r\n",
         {On("AUTH", "334 not*base64\r\n")},
         "invalid SMTP base64 challenge"},
    };
    const std::vector<uint16_t> ports = ForEachServed(cases, [](const Case& c) {
        std::vector<Step> rest = c.exchange;
        // The extra step expects the cancel itself and answers it with 501. The error must still
        // be the client's own about the challenge, of kind "other", and not an SMTP error made
        // from this 501.
        rest.push_back(On("*", "501 cancelled\r\n"));
        return std::pair{Session(c.ehlo, rest), true};
    }, [&](const Case& c, uint16_t port) {
        const FaultOutcome out = LoginAttempt(kImplicit, port, "user", password);
        EXPECT_EQ(out.kind, "other");
        EXPECT_EQ(out.what, c.error);
        EXPECT_EQ(out.what.find(password), std::string::npos);
        ASSERT_TRUE(AwaitConnectionEnd(port));
        const std::vector<std::string> commands = Commands(port);
        // The cancel comes right after the last challenge and ends the exchange.
        const auto star = std::find(commands.begin(), commands.end(), "*");
        ASSERT_NE(star, commands.end()) << Joined(commands);
        // Each step of the exchange consumes one client line, and EHLO comes before them all. For
        // LOGIN the log is EHLO, AUTH LOGIN, user, password, "*", so the star stands at index 4,
        // which is 1 + 3. The challenge that is not base64 has one step and gives index 2.
        EXPECT_EQ(static_cast<size_t>(star - commands.begin()), 1 + c.exchange.size()) << Joined(commands);
        EXPECT_FALSE(Contains(commands, password));
    });
    // LOGIN answered its two challenges with the user and the password before the extra one.
    const std::vector<std::string> login = Commands(ports.front());
    // The first port belongs to the LOGIN case, since the ports keep the order of the cases. The
    // QUIT at the end comes from LoginAttempt and shows that a cancelled exchange leaves the
    // session open for a regular goodbye.
    EXPECT_EQ(login, (std::vector<std::string>{"EHLO client.lab", "AUTH LOGIN", Base64("user"), Base64(password), "*",
                                               "QUIT"}));
}

TEST_F(NetnsSmtpFault, ConnectionDroppedDuringDataNeverCountsAsSent) {
    // The size keeps the client writing when the server drops the connection, so the cases that
    // use it meet the failure during the transfer and not while waiting for the final reply.
    const std::string big(1 << 20, 'b');   // far more than the socket buffers hold
    struct Case {
        const char* name;
        bool implicitTls;
        bool pipelined;
        bool bigMessage;
        Step atData;
        std::vector<Step> after;
        const char* error;   // "" when the exact text depends on when the drop is seen
    };
    const char* closedEarly = "SMTP server closed before completing its reply";
    // The drop moves from before the message, through its middle, to the wait for the verdict.
    // "250 queu" matters most: the code already says success, but without its line end it is no
    // complete reply and the message must not count as sent.
    const Case cases[] = {
        {"right after 354", false, false, false, On("DATA", "354 go on\r\n", "close"), {}, ""},
        {"after two message lines", false, false, true, On("DATA", "354 go on\r\n", "message", 2), {}, ""},
        {"over TLS after two message lines", true, false, true, On("DATA", "354 go on\r\n", "message", 2), {}, ""},
        {"after the final dot", false, false, false, On("DATA", "354 go on\r\n", "message"), {On(".", "", "close")},
         closedEarly},
        {"inside the final reply", false, false, false, On("DATA", "354 go on\r\n", "message"),
         {On(".", "250 queu", "close")}, closedEarly},
        {"over TLS after the final dot", true, false, false, On("DATA", "354 go on\r\n", "message"),
         {On(".", "", "close")}, closedEarly},
        {"pipelined, after the final dot", false, true, false, On("DATA", "354 go on\r\n", "message"),
         {On(".", "", "close")}, closedEarly},
    };
    ForEachServed(cases, [](const Case& c) {
        std::vector<Step> steps = {On("MAIL", "250 ok\r\n"), On("RCPT", "250 ok\r\n"), c.atData};
        steps.insert(steps.end(), c.after.begin(), c.after.end());
        return std::pair{Session("250-lab\r\n250 PIPELINING\r\n", steps), c.implicitTls};
    }, [&](const Case& c, uint16_t port) {
        const FaultOutcome out = InClient([&] {
            auto client = NewClient(c.implicitTls ? kImplicit : kPlain, port);
            client->AllowPipelining = c.pipelined;
            client->Connect();
            return Attempt(*client, [&] { client->Send(c.bigMessage ? Mail(1, big) : Mail(1)); });
        });
        EXPECT_TRUE(out.raised);
        // Either kind will do, because the drop can show up while writing or while reading. "smtp"
        // would mean that some reply was taken as the verdict, and "timeout" that the closed
        // connection went unnoticed.
        EXPECT_TRUE(out.kind == "disconnected" || out.kind == "other") << out.kind << ": " << out.what;
        if (*c.error) {
            EXPECT_EQ(out.what, c.error);
        }
        EXPECT_FALSE(out.connected);
    });
}

TEST_F(NetnsSmtpFault, PipelinedGoAheadForAnInvalidTransactionGetsNoMessage) {
    // The server answers DATA with 354 although the transaction must not go on; the client
    // can only hang up, and the message must never leave it.
    struct Case {
        const char* name;
        const char* firstRecipient;
        const char* secondRecipient;
        const char* error;
    };
    // The error names the first refused recipient: r0 when both are refused, r1 when r0 was
    // accepted. In the second case the accepted r0 does not save the transaction.
    const Case cases[] = {
        {"every recipient refused", "550 no such user\r\n", "550 no such user\r\n",
         "SMTP 550: r0@lab.test: no such user"},
        {"one refused without partial delivery", "250 ok\r\n", "550 no such user\r\n",
         "SMTP 550: r1@lab.test: no such user"},
    };
    ForEachServed(cases, [](const Case& c) {
        return std::pair{Session("250-lab\r\n250 PIPELINING\r\n",
                                 {On("MAIL", "250 ok\r\n"), On("RCPT", c.firstRecipient), On("RCPT", c.secondRecipient),
                                  On("DATA", "354 go on\r\n", "message"), On(".", "250 queued\r\n")}),
                         false};
    }, [&](const Case& c, uint16_t port) {
        const auto [out, failed] = InClient([&] {
            auto client = NewClient(kPlain, port);
            client->AllowPipelining = true;
            client->Connect();
            FaultOutcome o = Attempt(*client, [&] { client->Send(Mail(2)); });
            return std::pair{o, client->FailedRecipients()};
        });
        EXPECT_EQ(out.kind, "smtp");
        EXPECT_EQ(out.what, c.error);
        EXPECT_FALSE(out.connected);
        EXPECT_FALSE(failed.empty());
        ASSERT_TRUE(AwaitConnectionEnd(port));
        const std::vector<std::string> log = ServerLog(port);
        // After a 354 the server reads whatever comes as message text, and a lone "." would submit
        // an empty message. Ending the stream is the way out that delivers nothing, hence an end
        // seen by the server, no message lines, and DATA as the last command.
        EXPECT_TRUE(Contains(log, "# eof")) << Joined(log);
        EXPECT_FALSE(AnyStartsWith(log, "| ")) << Joined(log);
        EXPECT_EQ(Commands(port).back(), "DATA") << Joined(log);
    });
}

TEST_F(NetnsSmtpFault, RefusedEhloFallsBackToHelo) {
    struct Case {
        const char* name;
        TWireloSmtpSecurity mode;
        bool credentials;
        const char* error;   // "" for a delivered message
    };
    const Case cases[] = {
        {"plain, no credentials", kPlain, false, ""},
        {"implicit TLS with credentials", kImplicit, true,
         "SMTP server advertises no supported authentication mechanism"},
        {"STARTTLS required", TWireloSmtpSecurity::secStartTlsRequired, false,
         "SMTP server does not advertise required STARTTLS"},
    };
    ForEachServed(cases, [](const Case& c) {
        std::vector<Step> steps = {Greeting(), On("EHLO", "502 not implemented\r\n"), On("HELO", "250 lab\r\n")};
        const std::vector<Step> transaction = Accepting(1);
        // The accepting transaction is added to the failing cases as well. A client that ignored
        // the missing extension would then succeed, and the test would see it as a missing error
        // and a MAIL line.
        steps.insert(steps.end(), transaction.begin(), transaction.end());
        return std::pair{steps, c.mode == kImplicit};
    }, [&](const Case& c, uint16_t port) {
        const FaultOutcome out = InClient([&] {
            auto client = NewClient(c.mode, port);
            if (c.credentials) {
                client->Username = "user";
                client->Password = "Pa55-word!";
            }
            // Connect gets through the refused EHLO and the HELO in every case here. The missing
            // STARTTLS or AUTH is expected to be reported by Send, since a HELO reply advertises
            // no extensions.
            client->Connect();
            FaultOutcome o = Attempt(*client, [&] { client->Send(Mail()); });
            client->Quit();
            return o;
        });
        const std::vector<std::string> hello = {"EHLO client.lab", "HELO client.lab"};
        if (!*c.error) {
            EXPECT_FALSE(out.raised) << out.what;
            EXPECT_EQ(out.lastCode, 250);
            ASSERT_TRUE(AwaitConnectionEnd(port));
            const std::vector<std::string> commands = Commands(port);
            EXPECT_EQ(commands, (std::vector<std::string>{"EHLO client.lab", "HELO client.lab",
                                                          "MAIL FROM:<sender@lab.test>", "RCPT TO:<r0@lab.test>",
                                                          "DATA", ".", "QUIT"}))
                << Joined(commands);
            return;
        }
        EXPECT_EQ(out.kind, "other");
        EXPECT_EQ(out.what, c.error);
        EXPECT_EQ(out.what.find("Pa55-word!"), std::string::npos);
        ASSERT_TRUE(AwaitConnectionEnd(port));
        const std::vector<std::string> commands = Commands(port);
        // The std::equal below reads as many commands as hello has entries without checking the
        // end of commands, so this must stop the case when there are fewer.
        ASSERT_GE(commands.size(), hello.size()) << Joined(commands);
        EXPECT_TRUE(std::equal(hello.begin(), hello.end(), commands.begin())) << Joined(commands);
        EXPECT_FALSE(AnyStartsWith(commands, "AUTH")) << Joined(commands);
        EXPECT_FALSE(AnyStartsWith(commands, "MAIL")) << Joined(commands);
    });
}

TEST_F(NetnsSmtpFault, OddMultilineRepliesKeepCommandsAndRepliesInStep) {
    // Each reply is given to MAIL; had the client ended it too early, every later command
    // would take its predecessor's reply and DATA would not see its 354.
    const char* replies[] = {
        "250-a\r\n251 b\r\n250 c\r\n",
        "250-a\r\nno code at all\r\n250 c\r\n",
        "250-a\r\n250-\r\n250\r\n",
        "250-a\r\n354 not for DATA\r\n250 c\r\n",
    };
    // Uses ServeEach directly, because ForEachServed needs a name member that plain strings lack.
    // The reply text itself serves as the trace.
    const std::vector<uint16_t> ports = ServeEach(replies, [](const char* reply) {
        std::vector<Step> transaction = Accepting(1);
        // The front step is MAIL. Take "250-a", "251 b", "250 c": a client that stopped at "251 b"
        // would give "250 c" to RCPT and the RCPT reply to DATA, which then sees 250 instead of
        // 354. A reply ends at a line with the first line's code that is not followed by a dash,
        // which includes the bare "250".
        transaction.front().reply = reply;
        return std::pair{Session("250 lab\r\n", transaction), false};
    });
    for (size_t i = 0; i < std::size(replies); ++i) {
        const uint16_t port = ports[i];
        SCOPED_TRACE(replies[i]);
        const FaultOutcome out = InClient([&] {
            auto client = NewClient(kPlain, port);
            client->Connect();
            return Attempt(*client, [&] { client->Send(Mail()); });
        });
        EXPECT_FALSE(out.raised) << out.what;
        EXPECT_EQ(out.lastCode, 250);
        // The text of the reply to the final dot, without its code but with its line end. A client
        // one reply behind would still hold the text of the 354 here.
        EXPECT_EQ(out.lastText, "queued as 77\r\n");
    }
}

TEST_F(NetnsSmtpFault, OverlongReplyLinesFailCleanly) {
    const std::string longest = "220 " + std::string(8188, 'x');   // 8,192 bytes before CR LF
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool implicitTls;
        bool login;
        bool refused;
    };
    // The limit is met from both sides: 4 + 8188 = 8192 bytes pass, while one more x, or "250 "
    // with 8189 letters, makes 8193 and is refused. The greeting that never ends has 9192 bytes
    // and no CR LF, so the client must apply the limit while reading and not wait for a line end.
    const Case cases[] = {
        {"greeting of the longest line", WithGreeting(longest + "\r\n", Session("250 lab\r\n", Accepting(1))), false,
         false, false},
        {"greeting one byte longer", {Greeting(longest + "x\r\n")}, false, false, true},
        {"greeting that never ends", {Greeting(longest + std::string(1000, 'x'))}, false, false, true},
        {"reply to MAIL", Session("250 lab\r\n", {On("MAIL", "250 " + std::string(8189, 'm') + "\r\n")}), false, false,
         true},
        {"reply to AUTH",
         Session("250-lab\r\n250 AUTH PLAIN\r\n", {On("AUTH", "535 " + std::string(9000, 'a') + "\r\n")}),
         true, true, true},
    };
    const auto script = [](const Case& c) { return std::pair{c.steps, c.implicitTls}; };
    ForEachServed(cases, script, [&](const Case& c, uint16_t port) {
        const FaultOutcome out = InClient([&] {
            auto client = NewClient(c.implicitTls ? kImplicit : kPlain, port);
            client->Username = c.login ? "user" : "";
            client->Password = c.login ? "Pa55-word!" : "";
            // Connect is inside the attempt here because an overlong greeting is refused there
            // already. Send has to reach AUTH by itself when credentials are set, as the last case
            // needs its reply.
            return Attempt(*client, [&] {
                client->Connect();
                client->Send(Mail());
            });
        });
        if (!c.refused) {
            EXPECT_FALSE(out.raised) << out.what;
            return;
        }
        EXPECT_EQ(out.kind, "other");
        EXPECT_EQ(out.what, "SMTP reply line is too long");
        EXPECT_EQ(out.what.find("Pa55-word!"), std::string::npos);
        EXPECT_FALSE(out.connected);
    });
}

TEST_F(NetnsSmtpFault, AutomaticAuthTriesCramMd5ThenPlainAndReportsPlainsRefusal) {
    // The example exchange of RFC 2195: its challenge, user, password and digest.
    const std::string challenge = "334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n";
    const std::string digest = Base64("tim b913a602c7eda7a495b4e6e7334d3890");
    const std::string password = "tanstaaftanstaaf";
    // The length 5 covers NUL, "tim" and NUL. The password is added separately, which also keeps
    // its first character from being read as part of the octal escape before it.
    const std::string plain = "AUTH PLAIN " + Base64(std::string("\0tim\0", 5) + password);
    struct Case {
        const char* name;
        std::vector<Step> exchange;
        std::vector<std::string> sent;   // after EHLO
        int32_t code;                    // 0: logged in
        const char* text;                // found in the error
    };
    // The sent lines follow the replies. With a challenge, the digest line comes between the two
    // AUTH commands; when the mechanism itself is refused with 504 there is nothing to answer, and
    // PLAIN follows at once.
    const Case cases[] = {
        {"CRAM-MD5 accepted", {On("AUTH", challenge), On("", "235 ok\r\n")}, {"AUTH CRAM-MD5", digest}, 0, ""},
        {"CRAM-MD5 refused, PLAIN accepted",
         {On("AUTH", challenge), On("", "535 cram refused\r\n"), On("AUTH", "235 ok\r\n")},
         {"AUTH CRAM-MD5", digest, plain},
         0,
         ""},
        {"both refused",
         {On("AUTH", challenge), On("", "535 cram refused\r\n"), On("AUTH", "535 5.7.8 plain refused\r\n")},
         {"AUTH CRAM-MD5", digest, plain},
         535,
         "plain refused"},
        {"CRAM-MD5 not available, PLAIN refused",
         {On("AUTH", "504 cram unavailable\r\n"), On("AUTH", "535 5.7.8 plain refused\r\n")},
         {"AUTH CRAM-MD5", plain},
         535,
         "plain refused"},
    };
    ForEachServed(cases, [](const Case& c) {
        // PLAIN is listed first, so trying CRAM-MD5 first shows that the client goes by its own
        // preference and not by the server's order.
        return std::pair{Session("250-lab\r\n250 AUTH PLAIN CRAM-MD5\r\n", c.exchange), true};
    }, [&](const Case& c, uint16_t port) {
        const FaultOutcome out = LoginAttempt(kImplicit, port, "tim", password);
        ASSERT_TRUE(AwaitConnectionEnd(port));
        std::vector<std::string> commands = Commands(port);
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands.front(), "EHLO client.lab");
        commands.erase(commands.begin());
        // Login alone is of interest, so the EHLO before it and the QUIT that LoginAttempt may add
        // are taken off. QUIT is optional here; its presence is not what this test checks.
        if (!commands.empty() && commands.back() == "QUIT") commands.pop_back();
        EXPECT_EQ(commands, c.sent) << Joined(commands);
        if (c.code == 0) {
            EXPECT_FALSE(out.raised) << out.what;
            return;
        }
        EXPECT_EQ(out.kind, "smtp");
        EXPECT_EQ(out.code, c.code);
        EXPECT_NE(out.what.find(c.text), std::string::npos) << out.what;
        // Two refusals were received and only the last may be reported. The server's texts differ
        // for this purpose: "cram" in the error would mean that the first refusal was kept.
        EXPECT_EQ(out.what.find("cram"), std::string::npos) << out.what;
        EXPECT_EQ(out.what.find(password), std::string::npos) << out.what;
    });
}

TEST_F(NetnsSmtpFault, TotalTimeoutEndsAStalledExchangeWellBeforeASecond) {
    // The limit is set just before the call that stalls, so that a slow start on a busy
    // machine cannot use it up earlier. Without a time-out per read, the operation's limit
    // is what bounds the wait, and its expiry is reported as the operation's.
    enum class Stalls { connect, login, send };
    struct Case {
        const char* name;
        bool implicitTls;
        std::vector<Step> steps;
        Stalls call;
    };
    // Takes any line and sends nothing back, so the step before it in the script decides which
    // command is left waiting.
    const Step stall = On("", "", "stall");
    const Case cases[] = {
        {"EHLO unanswered", false, {Greeting(), stall}, Stalls::connect},
        {"EHLO unanswered over TLS", true, {Greeting(), stall}, Stalls::connect},
        {"RCPT unanswered", false, Session("250 lab\r\n", {On("MAIL", "250 ok\r\n"), stall}), Stalls::send},
        {"AUTH unanswered", true, Session("250-lab\r\n250 AUTH PLAIN\r\n", {stall}), Stalls::login},
    };
    const auto script = [](const Case& c) { return std::pair{c.steps, c.implicitTls}; };
    ForEachServed(cases, script, [&](const Case& c, uint16_t port) {
        const FaultOutcome out = InClient([&] {
            auto client = NewClient(c.implicitTls ? kImplicit : kPlain, port);
            client->Username = c.call == Stalls::login ? "user" : "";
            client->Password = c.call == Stalls::login ? "Pa55-word!" : "";
            const auto limit = [&] {
                client->TotalTimeout = 300;
                client->IoTimeout = 0;
            };
            // Here the stall is inside Connect, so the limit has to be set before it and also
            // covers opening the connection and, for the TLS case, the handshake. The other two
            // cases connect first under the usual limits.
            if (c.call == Stalls::connect) {
                limit();
                return Attempt(*client, [&] { client->Connect(); });
            }
            client->Connect();
            limit();
            if (c.call == Stalls::login) return Attempt(*client, [&] { client->Login(); });
            return Attempt(*client, [&] { client->Send(Mail()); });
        });
        EXPECT_EQ(out.kind, "timeout") << out.what;
        EXPECT_EQ(out.what, "SMTP operation exceeded its total timeout");
        // The lower bound leaves 50 ms below the limit of 300 for a coarse tick count; a much
        // earlier end would mean that something other than the limit stopped the call. The upper
        // bound shows that the limit holds for the whole operation.
        EXPECT_GE(out.elapsedMs, 250u);
        EXPECT_LT(out.elapsedMs, 1000u);
        // The stalled command's reply may still come: the session is not usable any more.
        EXPECT_FALSE(out.connected);
        EXPECT_EQ(out.what.find("Pa55-word!"), std::string::npos);
    });
}
