#pragma once
// A blocking SMTP submission client for one server connection at a time on the calling
// thread: plain, upgraded by STARTTLS or TLS from the first byte; authentication by
// XOAUTH2, CRAM-SHA1, CRAM-MD5, LOGIN or PLAIN; one command at a time or pipelined
// transactions; a time-out per read and write and an optional limit on each whole
// operation. Every failure is an exception whose message can be shown to the user.
//
// The password is only ever sent inside TLS: Login refuses to authenticate on a plain
// session, whatever the mode and mechanism. Sending without credentials over plain text
// still works.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crypto/tls/Wirelo.Tls.Verify.h"
#include "net/smtp/Wirelo.Smtp.Protocol.h"
#include "net/sockets/Wirelo.Transport.Sync.h"

namespace quenvail::net {

enum class TWireloSmtpSecurity : uint8_t {
    secNone = 0,                // plain text
    secStartTlsIfOffered = 1,   // upgrade when the server offers STARTTLS
    secStartTlsRequired = 2,    // upgrade or give up
    secImplicitTls = 3,         // TLS from the first byte
};

// The computer's host name trimmed, or "localhost" when it cannot be read or is empty.
std::string LocalHostName();

class TWireloSmtpClient {
public:
    // The default trust is the system's anchors with no pin.
    explicit TWireloSmtpClient(crypto::tls::TWireloTlsServerTrust trust = {});
    // Quit, then the connection is released.
    ~TWireloSmtpClient();
    TWireloSmtpClient(const TWireloSmtpClient&) = delete;
    TWireloSmtpClient& operator=(const TWireloSmtpClient&) = delete;

    // TCP (and TLS for secImplicitTls), the greeting, EHLO or HELO.
    void Connect();
    // STARTTLS and AUTH, once per connection; every failure raises. Always true.
    bool Login();
    // One mail transaction (logs in first when that has not happened).
    void Send(const TWireloMailMessage& message);
    // QUIT when connected, then disconnects; never raises for the QUIT itself.
    void Quit();

    bool IsConnected() const;
    bool IsSecure() const;
    int32_t LastReplyCode() const { return lastReply_.ReplyCode; }
    std::string LastReplyText() const { return lastReply_.ReplyText(); }
    // The verdict on the server's certificate of the last TLS handshake of this connection,
    // kept after a failed handshake (the transport is gone by then), so that the caller can
    // show the server's key and offer to pin it. Accepted with no fingerprint before any.
    const crypto::tls::TWireloTlsCertificateVerdict& CertificateVerdict() const { return certificateVerdict_; }
    // The refused recipients of the last Send: "address=code text" each.
    const std::vector<std::string>& FailedRecipients() const { return failedRecipients_; }

    std::string Host;
    uint16_t Port = 0;   // 0: 25, 587 for the STARTTLS modes, 465 for implicit TLS
    TWireloSmtpSecurity SecurityMode = TWireloSmtpSecurity::secNone;
    int32_t IoTimeout = 10000;       // ms per read and write; 0: none
    int32_t ConnectTimeout = 10000;  // ms for the TCP connect
    int32_t TotalTimeout = 0;        // ms for each Connect, Login (and so Send) and Quit; 0: none
    std::string HeloName;            // empty: LocalHostName()
    std::string Username, Password;
    bool UseEhlo = true;
    bool AllowPipelining = false;
    bool AllowPartialDelivery = false;
    TWireloSmtpAuthMechanisms AllowedAuthMechanisms = TWireloSmtpAuthMechanisms::All();
    TWireloSmtpAuthMechanism AuthMechanism = TWireloSmtpAuthMechanism::amAuto;
    // Used for the TLS session (implicit or after STARTTLS), with Host as the server name.
    crypto::tls::TWireloTlsServerTrust Trust;

private:
    uint16_t EffectivePort() const;
    void StartDeadline();
    // Milliseconds left of the operation's limit, 0 without one; raises once it passed.
    int32_t RemainingTime() const;
    void ApplyTimeout();
    // Runs a read or write; any failure disconnects, and a time-out after the operation's
    // limit passed is reported as that limit's.
    template <class Io>
    auto GuardedIo(Io&& io) -> decltype(io());
    void SendRaw(const TSmtpBytes& bytes);
    const TWireloSmtpReply& ReadServerReply();
    // An empty expected list accepts every code; 421 always disconnects and raises.
    void CheckReply(const TWireloSmtpReply& reply, std::initializer_list<int32_t> expected);
    int32_t Command(std::string_view text, std::initializer_list<int32_t> expected = {});
    void Disconnect();
    // Replaces the transport with a TLS transport over it and completes the handshake.
    void UpgradeToTls();
    void Hello();
    void StartTls();
    bool Authenticate(TWireloSmtpAuthMechanism mechanism);
    void AuthenticateAutomatically();
    void SendSerial(const std::string& sender, const std::vector<std::string>& recipients, const TSmtpBytes& data);
    void SendPipelined(const std::string& sender, const std::vector<std::string>& recipients,
                       const TSmtpBytes& data);
    // Writes the dot-stuffed message with its closing "." and reads the reply to it.
    int32_t SendMessageData(const TSmtpBytes& data, std::initializer_list<int32_t> expected);
    // Adds the refused recipient's line to FailedRecipients.
    void NoteRefusal(const std::string& recipient, int32_t code);
    void ResetTransaction();

    std::unique_ptr<TWireloStreamTransport> transport_;
    crypto::tls::TWireloTlsCertificateVerdict certificateVerdict_;
    TWireloSmtpReplyParser parser_;
    TWireloSmtpCapabilities capabilities_;
    TWireloSmtpReply lastReply_;
    std::vector<std::string> failedRecipients_;
    std::vector<uint8_t> buffer_;
    bool sessionReady_ = false;
    std::optional<uint64_t> deadline_;
    bool timeoutIsDeadline_ = false;   // the last time-out given to the transport was what remained
};

}  // namespace quenvail::net
