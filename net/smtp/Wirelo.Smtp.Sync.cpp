// The blocking SMTP client: connection and greeting, STARTTLS, AUTH, mail transactions.

#include "net/smtp/Wirelo.Smtp.Sync.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "net/sockets/Wirelo.Sys.h"
#include "platform/rtl/Rtl.Tick.h"

namespace quenvail::net {

namespace {

// Drives one blocking SMTP session over a replaceable transport, from the greeting through TLS,
// AUTH and mail transactions to QUIT. Command formats and writes a line, ReadServerReply feeds
// received bytes to the parser and stores the result in lastReply_, and CheckReply decides whether
// that reply is an error. Connect comes first; Send calls Login itself, and Login tries STARTTLS
// before any credentials. Transport, parser, capabilities and sessionReady_ belong to one
// connection and are dropped together by Disconnect. Failed reads and writes disconnect too, so
// recovery code tests IsConnected first.
constexpr size_t kReceiveBufferSize = 16384;

bool Accepted(int32_t code) { return code >= 250 && code <= 252; }

}  // namespace

std::string LocalHostName() {
    std::string name;
    // A failed lookup and a name of blanks both end in "localhost", so the greeting command has an
    // argument either way.
    if (SysGetHostName(name) != ssOk) return "localhost";
    const std::string_view trimmed = TrimControls(name);
    return trimmed.empty() ? "localhost" : std::string(trimmed);
}

TWireloSmtpClient::TWireloSmtpClient(crypto::tls::TWireloTlsServerTrust trust)
    : Trust(std::move(trust)), buffer_(kReceiveBufferSize) {}

TWireloSmtpClient::~TWireloSmtpClient() {
    try {
        Quit();
    } catch (...) {
        // A destructor reports nothing; the connection is released below in any case.
    }
}

bool TWireloSmtpClient::IsConnected() const { return transport_ && transport_->Connected(); }

bool TWireloSmtpClient::IsSecure() const { return transport_ && transport_->IsSecure(); }

uint16_t TWireloSmtpClient::EffectivePort() const {
    if (Port != 0) return Port;
    switch (SecurityMode) {
        case TWireloSmtpSecurity::secStartTlsIfOffered:
        case TWireloSmtpSecurity::secStartTlsRequired: return 587;
        case TWireloSmtpSecurity::secImplicitTls: return 465;
        case TWireloSmtpSecurity::secNone: break;
    }
    return 25;
}

// ---- Time limits ----

void TWireloSmtpClient::StartDeadline() {
    if (TotalTimeout > 0)
        deadline_ = rtl::GetTickCount64() + static_cast<uint64_t>(TotalTimeout);
    else
        deadline_.reset();
}

// 0 means that no deadline is set. An expired deadline throws, so with a deadline the result is at
// least 1 and cannot be mistaken for "no limit".
int32_t TWireloSmtpClient::RemainingTime() const {
    if (!deadline_) return 0;
    const uint64_t now = rtl::GetTickCount64();
    if (now >= *deadline_) throw EWireloTimeoutError("SMTP operation exceeded its total timeout");
    const uint64_t left = *deadline_ - now;
    return static_cast<int32_t>(std::min<uint64_t>(left, std::numeric_limits<int32_t>::max()));
}

// Called before each write and read, so a long exchange shrinks the limit as the deadline nears.
// With IoTimeout 30000 and 12000 left the transport gets 12000 and the flag is set; with 45000
// left it gets 30000 and the flag stays clear. IoTimeout 0 leaves the deadline as the one limit.
void TWireloSmtpClient::ApplyTimeout() {
    if (!transport_) return;
    const int32_t io = std::max(IoTimeout, 0);
    timeoutIsDeadline_ = false;
    if (!deadline_) {
        transport_->SetTimeout(io);
        return;
    }
    const int32_t left = RemainingTime();
    timeoutIsDeadline_ = io == 0 || left <= io;
    transport_->SetTimeout(timeoutIsDeadline_ ? left : io);
}

// ---- Commands and replies ----

// A failed write or read leaves the session at an unknown point (half a command sent, a
// reply still on its way, unparsable bytes buffered): only a new connection is in step
// again, so every such failure drops this one.

template <class Io>
auto TWireloSmtpClient::GuardedIo(Io&& io) -> decltype(io()) {
    // A failed read or write leaves the session out of step (a late reply would be taken
    // for the next command's), so the connection goes with it.
    try {
        return io();
    } catch (const EWireloTimeoutError&) {
        Disconnect();
        // The transport only knows that its limit ran out. The flag set by ApplyTimeout tells
        // whether that limit was the total one, and the message is replaced to say so.
        if (timeoutIsDeadline_) throw EWireloTimeoutError("SMTP operation exceeded its total timeout");
        throw;
    } catch (...) {
        Disconnect();
        throw;
    }
}

void TWireloSmtpClient::SendRaw(const TSmtpBytes& bytes) {
    if (!IsConnected()) throw EWireloDisconnected("SMTP connection is not active");
    GuardedIo([&] {
        ApplyTimeout();
        transport_->Write(bytes.data(), bytes.size());
    });
}

// The returned reference is to lastReply_ and is overwritten by the next reply, so callers copy
// what they need before sending another command.
const TWireloSmtpReply& TWireloSmtpClient::ReadServerReply() {
    return GuardedIo([&]() -> const TWireloSmtpReply& {
        for (;;) {
            // Buffered bytes are tried before the socket: one read can bring several pipelined
            // replies, and reading again would wait for data that has already arrived.
            if (std::optional<TWireloSmtpReply> reply = parser_.ReadReply()) {
                lastReply_ = std::move(*reply);
                return lastReply_;
            }
            if (!IsConnected()) throw EWireloDisconnected("SMTP connection is not active");
            ApplyTimeout();
            const size_t received = transport_->Read(buffer_.data(), buffer_.size());
            if (received == 0) throw EWireloDisconnected("SMTP server closed before completing its reply");
            parser_.Feed(buffer_.data(), received);
        }
    });
}

// An empty expected list accepts any code except 421, which leaves the decision to the caller. 421
// ends the connection in either case; the reply stays readable afterwards because Disconnect does
// not touch lastReply_.
void TWireloSmtpClient::CheckReply(const TWireloSmtpReply& reply, std::initializer_list<int32_t> expected) {
    if (reply.ReplyCode == 421) {
        Disconnect();
        throw EWireloSmtpError(421, reply.ReplyText());
    }
    if (expected.size() == 0) return;
    if (std::find(expected.begin(), expected.end(), reply.ReplyCode) != expected.end()) return;
    throw EWireloSmtpError(reply.ReplyCode, reply.ReplyText());
}

int32_t TWireloSmtpClient::Command(std::string_view text, std::initializer_list<int32_t> expected) {
    SendRaw(FormatCommand(text));
    const TWireloSmtpReply& reply = ReadServerReply();
    CheckReply(reply, expected);
    return reply.ReplyCode;
}

// Can be called repeatedly and without a connection. lastReply_, failedRecipients_ and
// certificateVerdict_ are kept, so the outcome can still be examined after the connection is gone.
void TWireloSmtpClient::Disconnect() {
    transport_.reset();
    parser_.ClearParser();
    capabilities_.ClearCapabilities();
    sessionReady_ = false;
}

// ---- Connection ----

void TWireloSmtpClient::UpgradeToTls() {
    // The TLS transport takes over the plain one, so later reads and writes go through TLS without
    // changes in the callers.
    transport_ = std::make_unique<TWireloTlsTransport>(std::move(transport_), Host, Trust);
    GuardedIo([this] {
        ApplyTimeout();
        auto& tls = static_cast<TWireloTlsTransport&>(*transport_);
        // Copied before a failure ends the connection and with it the transport.
        try {
            tls.Handshake();
        } catch (...) {
            // GuardedIo destroys the transport as soon as the exception reaches it, so the verdict
            // is saved here, on the failure path too.
            certificateVerdict_ = tls.CertificateVerdict();
            throw;
        }
        certificateVerdict_ = tls.CertificateVerdict();
    });
}

void TWireloSmtpClient::Connect() {
    if (IsConnected()) throw EWireloException("SMTP client is already connected");
    // Clears what a connection lost earlier may have left, such as half a reply in the parser or
    // old capabilities.
    Disconnect();
    if (TrimControls(Host).empty()) throw EWireloException("SMTP host name is empty");
    certificateVerdict_ = {};
    StartDeadline();
    const uint16_t port = EffectivePort();
    try {
        auto socket = std::make_unique<TWireloTcpSocket>();
        socket->SetTimeout(std::max(IoTimeout, 0));
        int32_t connectLimit = std::max(ConnectTimeout, 0);
        // The shorter limit wins, and 0 means none: with 20000 left, a ConnectTimeout of 0 becomes
        // 20000 and one of 5000 stays 5000.
        if (deadline_) connectLimit = connectLimit == 0 ? RemainingTime() : std::min(connectLimit, RemainingTime());
        socket->SetConnectTimeout(connectLimit);
        socket->Connect(Host, port);
        transport_ = std::make_unique<TWireloSocketTransport>(std::move(socket));
        // With implicit TLS the handshake comes before the greeting is read, since the greeting
        // itself is already encrypted.
        if (SecurityMode == TWireloSmtpSecurity::secImplicitTls) UpgradeToTls();
        CheckReply(ReadServerReply(), {220});
        Hello();
        sessionReady_ = false;
    } catch (...) {
        Disconnect();
        throw;
    }
}

// Runs once after the greeting and again after STARTTLS. Capabilities are cleared first, so those
// learned before encryption do not carry over.
void TWireloSmtpClient::Hello() {
    capabilities_.ClearCapabilities();
    std::string name(TrimControls(HeloName));
    if (name.empty()) name = LocalHostName();
    // No expected codes are given, so a refused EHLO falls through to HELO. After HELO the
    // capability list is empty, and STARTTLS, AUTH and pipelining count as not offered.
    if (UseEhlo && Command("EHLO " + name) == 250) {
        capabilities_.LoadCapabilities(lastReply_);
        return;
    }
    Command("HELO " + name, {250});
}

// Does nothing when TLS is already active or the mode does not ask for it. In the "if offered"
// mode a missing offer or a refusal leaves the plain connection in use, and Login then refuses to
// send credentials over it. In the required mode both end the connection with an error.
void TWireloSmtpClient::StartTls() {
    if (IsSecure()) return;
    const bool required = SecurityMode == TWireloSmtpSecurity::secStartTlsRequired;
    if (!required && SecurityMode != TWireloSmtpSecurity::secStartTlsIfOffered) return;
    if (!capabilities_.HasCapability("STARTTLS")) {
        if (!required) return;
        Disconnect();
        throw EWireloException("SMTP server does not advertise required STARTTLS");
    }
    const int32_t code = Command("STARTTLS");
    if (code != 220) {
        if (!required) return;
        // Copied before Disconnect so that the error carries the server's refusal.
        const std::string text = LastReplyText();
        Disconnect();
        throw EWireloSmtpError(code, text);
    }
    // Anything the server sent after its 220 arrived unprotected and must never be taken as
    // part of the TLS session.
    if (parser_.HasPendingData()) {
        Disconnect();
        throw EWireloException("SMTP server sent plaintext after accepting STARTTLS");
    }
    try {
        UpgradeToTls();
        Hello();
    } catch (...) {
        Disconnect();
        throw;
    }
}

// ---- Authentication ----

bool TWireloSmtpClient::Authenticate(TWireloSmtpAuthMechanism mechanism) {
    const std::string name(AuthMechanismName(mechanism));
    const std::string initial = SaslInitialResponse(mechanism, Username, Password);
    int32_t code = Command(initial.empty() ? "AUTH " + name : "AUTH " + name + " " + initial);
    if (code == 235) return true;
    for (int32_t n = 0; code == 334 && n < 4; ++n) {
        // A copy, because sending the next command replaces lastReply_. A reply without lines
        // counts as an empty challenge.
        const std::string challenge(
            TrimControls(lastReply_.ReplyLines.empty() ? std::string_view() : lastReply_.ReplyLines.front()));
        std::string response;
        try {
            response = SaslChallengeResponse(mechanism, n, challenge, Username, Password);
        } catch (...) {
            try {
                // Cancels the exchange so that the server stops waiting for a response. The inner
                // catch has ended by the time of the throw below, which therefore rethrows the
                // challenge error and not one from the cancel.
                Command("*");
            } catch (...) {
                // The cancel is a courtesy; the reason to report is the challenge's.
            }
            throw;
        }
        // The response may be empty, as for XOAUTH2; Command then sends a bare CR LF.
        code = Command(response);
        if (code == 235) return true;
    }
    return false;
}

void TWireloSmtpClient::AuthenticateAutomatically() {
    using M = TWireloSmtpAuthMechanism;
    std::optional<std::pair<int32_t, std::string>> failure;
    // Tried in this order, digests before mechanisms that carry the password. XOAUTH2 is absent
    // and has to be requested by name.
    for (const M mechanism : {M::amCramSha1, M::amCramMd5, M::amLogin, M::amPlain}) {
        if (!AllowedAuthMechanisms.Contains(mechanism) || !capabilities_.SupportsAuthMechanism(mechanism)) continue;
        if (Authenticate(mechanism)) {
            sessionReady_ = true;
            return;
        }
        // The first refusal is the one reported: 504 for CRAM-MD5 followed by 454 for PLAIN raises
        // 504.
        if (!failure) failure.emplace(LastReplyCode(), LastReplyText());
        if (!IsConnected()) break;
        // LOGIN and PLAIN carry the password itself: a 535 there means the credentials were
        // refused and another mechanism would not change that.
        if (LastReplyCode() == 535 && (mechanism == M::amLogin || mechanism == M::amPlain)) {
            // Replaces an earlier failure: 504 for CRAM-MD5 followed by 535 for LOGIN raises 535,
            // which names the real cause.
            failure.emplace(LastReplyCode(), LastReplyText());
            break;
        }
    }
    if (failure && failure->first != 0) throw EWireloSmtpError(failure->first, failure->second);
    throw EWireloException("SMTP server advertises no supported authentication mechanism");
}

bool TWireloSmtpClient::Login() {
    if (!IsConnected()) throw EWireloDisconnected("SMTP client is not connected");
    // Restarted even when the session is ready, so each Send, which begins with Login, gets a full
    // TotalTimeout for its whole transaction.
    StartDeadline();
    if (sessionReady_) return true;
    StartTls();
    // Without credentials or with amNone the session is ready without AUTH, and it may be
    // unencrypted unless the mode requires TLS.
    if ((Username.empty() && Password.empty()) || AuthMechanism == TWireloSmtpAuthMechanism::amNone) {
        sessionReady_ = true;
        return true;
    }
    // Credentials travel only inside TLS, whatever the mechanism: CRAM digests can be
    // attacked offline and the others carry the password itself.
    if (!IsSecure())
        throw EWireloException("SMTP server offers no TLS; the password is not sent over an unencrypted connection");
    if (AuthMechanism == TWireloSmtpAuthMechanism::amAuto) {
        AuthenticateAutomatically();
        return true;
    }
    // AuthMechanism names a specific mechanism here, so the result is that one or amNone, never a
    // substitute.
    const TWireloSmtpAuthMechanism chosen = capabilities_.ChooseAuthMechanism(AllowedAuthMechanisms, AuthMechanism);
    if (chosen == TWireloSmtpAuthMechanism::amNone)
        throw EWireloException("requested SMTP AUTH mechanism is not advertised");
    sessionReady_ = Authenticate(chosen);
    if (sessionReady_) return true;
    if (LastReplyCode() != 0) throw EWireloSmtpError(LastReplyCode(), LastReplyText());
    throw EWireloException("SMTP authentication failed");
}

// ---- Mail transactions ----

void TWireloSmtpClient::Send(const TWireloMailMessage& message) {
    if (!IsConnected()) throw EWireloDisconnected("SMTP client is not connected");
    Login();
    // Recipients, sender and message are prepared before the first command. An invalid address or
    // an empty list therefore throws with no transaction open and nothing to reset.
    std::vector<std::string> recipients;
    message.CollectRecipients(recipients);
    if (recipients.empty()) throw EWireloException("mail message has no recipients");
    const std::string sender = message.EnvelopeSender();
    const TSmtpBytes data = message.BuildMessage();
    failedRecipients_.clear();
    try {
        if (AllowPipelining && capabilities_.HasCapability("PIPELINING"))
            SendPipelined(sender, recipients, data);
        else
            SendSerial(sender, recipients, data);
    } catch (...) {
        // Clears the half-done transaction so that the connection can take another message; the
        // original error is then rethrown.
        ResetTransaction();
        throw;
    }
}

void TWireloSmtpClient::NoteRefusal(const std::string& recipient, int32_t code) {
    failedRecipients_.push_back(recipient + "=" + std::to_string(code) + " " +
                                std::string(TrimControls(LastReplyText())));
}

int32_t TWireloSmtpClient::SendMessageData(const TSmtpBytes& data, std::initializer_list<int32_t> expected) {
    // The message and its closing dot go out in one write: a separate small write for the
    // dot would wait for the acknowledgement of the message (tens of milliseconds).
    TSmtpBytes bytes = DotStuff(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    const TSmtpBytes dot = FormatCommand(".");
    bytes.insert(bytes.end(), dot.begin(), dot.end());
    // SendRaw gets the stuffed text, which ends in CR LF, followed by the dot line. The dot is
    // added after stuffing, since DotStuff would double it.
    SendRaw(bytes);
    const TWireloSmtpReply& reply = ReadServerReply();
    CheckReply(reply, expected);
    return reply.ReplyCode;
}

// Waits for each reply before the next command, so a refusal stops the transaction before DATA.
// Without AllowPartialDelivery the first refused recipient ends it; with it, the others go ahead
// and refusals are kept in failedRecipients_.
void TWireloSmtpClient::SendSerial(const std::string& sender, const std::vector<std::string>& recipients,
                                   const TSmtpBytes& data) {
    Command("MAIL FROM:<" + sender + ">", {250});
    bool anyAccepted = false;
    std::optional<std::pair<int32_t, std::string>> firstRefusal;
    for (const std::string& recipient : recipients) {
        const int32_t code = Command("RCPT TO:<" + recipient + ">");
        if (Accepted(code)) {
            anyAccepted = true;
            continue;
        }
        NoteRefusal(recipient, code);
        if (!firstRefusal) firstRefusal.emplace(code, LastReplyText());
        if (!AllowPartialDelivery) throw EWireloSmtpError(code, recipient + ": " + LastReplyText());
    }
    // firstRefusal is set here because Send rules out an empty list, and each recipient not
    // accepted has recorded a refusal.
    if (!anyAccepted) throw EWireloSmtpError(firstRefusal->first, firstRefusal->second);
    Command("DATA", {354});
    SendMessageData(data, {250});
}

// Sends MAIL, each RCPT and DATA in one write, then reads exactly one reply for each, in the same
// order. Skipping a reply would make later ones answer the wrong command, so a refusal is
// remembered and thrown only after the DATA reply.
void TWireloSmtpClient::SendPipelined(const std::string& sender, const std::vector<std::string>& recipients,
                                      const TSmtpBytes& data) {
    TSmtpBytes batch = FormatCommand("MAIL FROM:<" + sender + ">");
    for (const std::string& recipient : recipients) {
        const TSmtpBytes rcpt = FormatCommand("RCPT TO:<" + recipient + ">");
        batch.insert(batch.end(), rcpt.begin(), rcpt.end());
    }
    const TSmtpBytes dataCommand = FormatCommand("DATA");
    batch.insert(batch.end(), dataCommand.begin(), dataCommand.end());
    SendRaw(batch);

    std::optional<std::pair<int32_t, std::string>> failure;
    auto remember = [&failure](int32_t code, std::string text) {
        if (!failure) failure.emplace(code, std::move(text));
    };
    const auto nextCode = [this] {
        const TWireloSmtpReply& reply = ReadServerReply();
        // The empty list lets refusals through for the code below to weigh; a 421 still throws at
        // once.
        CheckReply(reply, {});
        return reply.ReplyCode;
    };

    const bool mailAccepted = nextCode() == 250;
    if (!mailAccepted) remember(LastReplyCode(), LastReplyText());
    bool anyAccepted = false;
    bool anyRefused = false;
    for (const std::string& recipient : recipients) {
        const int32_t code = nextCode();
        if (Accepted(code)) {
            anyAccepted = true;
            continue;
        }
        anyRefused = true;
        NoteRefusal(recipient, code);
        remember(code, recipient + ": " + LastReplyText());
    }
    // For two recipients, the replies 250, 250, 550, 354 make this true only with
    // AllowPartialDelivery. Otherwise the connection is dropped after the 354 and the 550 is
    // thrown.
    const bool transactionValid = mailAccepted && anyAccepted && (!anyRefused || AllowPartialDelivery);
    bool delivered = false;
    if (nextCode() == 354) {
        if (!transactionValid) {
            // The server now waits for a message that must not be sent; only dropping the
            // connection ends that state safely.
            Disconnect();
            throw EWireloSmtpError(failure ? failure->first : 554,
                                   failure ? failure->second : "no recipient accepted");
        }
        // Any code but 421 is let through, so that a rejected message is reported by the common
        // throw below.
        delivered = SendMessageData(data, {}) == 250;
        if (!delivered) remember(LastReplyCode(), LastReplyText());
    } else {
        remember(LastReplyCode(), LastReplyText());
    }
    // A refused recipient sets failure even when partial delivery is allowed, so success is judged
    // by these two flags and not by failure being empty.
    if (!(transactionValid && delivered))
        throw EWireloSmtpError(failure ? failure->first : LastReplyCode(), failure ? failure->second : LastReplyText());
}

// Runs while another error is in flight, so it must not throw. If RSET fails, the state of the
// transaction is unknown and the connection is dropped.
void TWireloSmtpClient::ResetTransaction() {
    if (!IsConnected() || LastReplyCode() == 421) return;
    try {
        Command("RSET");
    } catch (...) {
        Disconnect();
    }
}

void TWireloSmtpClient::Quit() {
    if (IsConnected()) {
        try {
            // QUIT gets its own time limit; the deadline of the last operation may already have
            // passed.
            StartDeadline();
            Command("QUIT", {221});
        } catch (...) {
            // QUIT is a courtesy: the message is already delivered or failed.
        }
    }
    Disconnect();
}

}  // namespace quenvail::net
