#pragma once
// The program's e-mails: the alert about unknown devices (sent on a thread of its own)
// and the settings dialog's test message (sent on the main thread). One global sender
// applies an hourly limit and hands each message to a transport made for it.
//
// Every failure comes back as false with a text for the user; no exception leaves Send,
// and the SMTP password never appears in a text.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/tls/Wirelo.Tls.Verify.h"

namespace quenvail::app {

// The SMTP connection types, as the settings dialog offers them.
enum class TEmailConnectionType : uint8_t {
    ctUnsecured = 0,
    ctStartTls = 1,      // "Secure to regular port (STARTTLS)"
    ctImplicitTls = 2,   // "Secure to dedicated port (TLS)"
};

// An e-mail's transport settings, copied by value.
struct TEmailSettings {
    bool AutoSmtp = false;    // true: the mail relay; false: the SMTP server below
    std::string Server;
    int32_t Port = 0;         // 0: the default port of the connection type
    uint8_t ConnectionType = 0;
    std::string UserName;
    std::string Password;
    // The certificate of the server the message goes to: the system anchors plus this CA
    // file when it is not empty. Pin, the key the user confirmed for the SMTP server, takes
    // their place for that server only; the relay is never checked against it.
    std::string CaFile;
    std::optional<crypto::TBytes> Pin;
    // The mail relay: the https address that takes the JSON request, and the address the
    // relay sends from. While either is empty the relay is not configured and nothing is sent.
    std::string RelayUrl;
    std::string RelaySender;
};

// Splits "host:port" at its first ':'; letters (or nothing) after it give port 0. Without
// ':' the whole text is the server and the port stays as it was.
void SetServer(TEmailSettings& settings, const std::string& text);

// The e-mail settings as the user keeps them: the server as typed ("host" or "host:port"),
// the confirmed server keys (see FindCertificatePin), the extra CA file and the relay.
struct TEmailSetup {
    bool AutoSmtp = false;
    std::string ServerText;
    int32_t ConnectionType = 0;
    std::string UserName;
    std::string Password;
    std::string CaFile;
    std::string CertificatePins;
    std::string RelayUrl;
    std::string RelaySender;
};
// What the sender is given for them: the alerts and the settings dialog's Test both send
// through this one reading, so a message that Test gets through, the alerts get through too.
[[nodiscard]] TEmailSettings EmailSettingsFor(const TEmailSetup& setup);

// The port the SMTP transport connects to: Port, or the connection type's default (25,
// 587 with STARTTLS, 465 with TLS).
[[nodiscard]] int32_t EmailPort(const TEmailSettings& settings);

// The trust the SMTP transport gives its TLS session for these settings: the pin when set.
[[nodiscard]] crypto::tls::TWireloTlsServerTrust EmailServerTrust(const TEmailSettings& settings);
// The system anchors, plus the CA file when it is not empty: what the relay is checked by.
[[nodiscard]] crypto::tls::TWireloTlsServerTrust EmailAnchorTrust(const std::string& caFile);

// The confirmed server keys of the settings: "host:port=key" entries separated by ',',
// the key the SHA-256 of the server's public key in hexadecimal. An entry of the older
// form "host=key" (no port) still applies to every port of its host.
// The key confirmed for the server and port; a "host:port" entry comes before a "host"
// one. Entries that cannot be read are skipped.
[[nodiscard]] std::optional<crypto::TBytes> FindCertificatePin(std::string_view pins, std::string_view host,
                                                               int32_t port);
// The pins with the server and port's entry replaced by (or added as) this key; every
// other entry, an older one for the host included, is kept as it was.
[[nodiscard]] std::string WithCertificatePin(std::string_view pins, std::string_view host, int32_t port,
                                             const crypto::TBytes& key);

struct TEmailAttachment {
    std::vector<uint8_t> Data;
    std::string FileName;
    std::string ContentType;   // a MIME type
};

using TEmailAttachmentList = std::vector<TEmailAttachment>;

struct TEmailMessage {
    std::string Body;          // plain text
    std::string Subject;
    std::string FromName;      // empty: the global sender's SenderName
    std::string Recipients;    // separated by ',' (the SMTP path also accepts ';')
    TEmailAttachmentList Attachments;
};

// The attachment that replaces the body: the only one, with content, of type text/plain
// or text/html (any case); null otherwise.
[[nodiscard]] const TEmailAttachment* SingleTextAttachment(const TEmailMessage& message);

// One transport, made for one message.
class TCustomEmailSender {
public:
    virtual ~TCustomEmailSender() = default;
    // Never raises: a failure gives false and its text.
    virtual bool Send(const TEmailSettings& settings, const TEmailMessage& message, std::string& error) = 0;
};

// A transport's work with the error text cleared first: any exception it raises becomes
// false with the exception's message.
bool GuardSend(std::string& error, const std::function<bool()>& work);

class TSmtpEmailSender : public TCustomEmailSender {
public:
    bool Send(const TEmailSettings& settings, const TEmailMessage& message, std::string& error) override;
    // Limit on each whole SMTP operation (connect, log-in and send, quit), so that a send
    // thread always ends.
    int32_t TotalTimeout = 60000;
    // After a Send that failed because the server's certificate was refused: the verdict,
    // with the server's key fingerprint and subject, so that the user can choose to pin it.
    std::optional<crypto::tls::TWireloTlsCertificateVerdict> RefusedCertificate;
};

// The mail relay: the message as one JSON request posted to RelayUrl. A reply of 200 to 202
// is success; any other gives "<status> <reason>: <at most 1 KiB of the reply's body>".
class THttpEmailSender : public TCustomEmailSender {
public:
    bool Send(const TEmailSettings& settings, const TEmailMessage& message, std::string& error) override;
    // Limit on the whole exchange, so that a send thread always ends.
    int32_t TotalTimeout = 60000;
};

// Called on the main thread with the outcome and the caller's tag, which it then owns.
using TEmailSendCallback = std::function<void(bool success, const std::string& error, std::shared_ptr<void> tag)>;

class TEmailSendThread;

class TEmailSender {
public:
    TEmailSender();
    // Shutdown().
    ~TEmailSender();
    TEmailSender(const TEmailSender&) = delete;
    TEmailSender& operator=(const TEmailSender&) = delete;

    // Set once at start-up, before any send.
    std::string SenderName;
    int32_t HourlyLimit = 0;   // 0: no limit
    // Limit on each whole SMTP operation of a send, and on the relay's exchange, so that
    // Shutdown waits for a send thread at most about this long.
    int32_t SendTimeout = 60000;
    // The local time now; tests set it. Set before any send.
    std::function<std::tm()> LocalClock;

    // Counts the attempt against the limit, then sends through the transport of the
    // settings. Synchronous. When given, refusedCertificate receives the verdict on the SMTP
    // server's certificate if that is why the send failed (and is reset otherwise).
    bool Send(const TEmailSettings& settings, TEmailMessage message, std::string& error,
              std::optional<crypto::tls::TWireloTlsCertificateVerdict>* refusedCertificate = nullptr);
    // Sends on a thread of its own, then runs the callback (when set) on the main thread
    // through the main dispatcher.
    void SendAsync(const TEmailSettings& settings, TEmailMessage message, TEmailSendCallback callback,
                   std::shared_ptr<void> tag = nullptr);
    // Main thread: no callback runs from now on; waits for the send threads, each of which
    // ends within its transport's time limits.
    void Shutdown();
    // Send threads started and not yet reaped.
    size_t RunningThreads();

private:
    // True when the attempt is within the limit of its hour (date and hour of the day).
    bool CountAttempt();
    void ReapFinished();

    // The hour the count belongs to (high 32 bits) and the count (low 32 bits), changed
    // together so that concurrent attempts are counted exactly.
    std::atomic<uint64_t> hourCount_{0};
    std::mutex threadsLock_;
    std::vector<std::unique_ptr<TEmailSendThread>> threads_;
    std::shared_ptr<std::atomic<bool>> detached_;
};

// The global sender, made on first use.
TEmailSender& GetEmailSender();

}  // namespace quenvail::app
