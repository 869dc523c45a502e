#pragma once
// One blocking byte-stream interface for the HTTP(S) and SMTP clients, over a plain TCP
// socket or over TLS. The TLS transport pumps a TLS client engine: records from the inner
// transport go in, what the engine queues goes out, and the caller reads and writes the
// application data. One Read, Write or handshake never takes longer than the time-out in
// total, however many inner reads it needs.

#include "crypto/tls/Wirelo.Tls.Verify.h"
#include "crypto/tls/Wirelo.Tls.h"
#include "net/sockets/Wirelo.Sync.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quenvail::net {

class TWireloStreamTransport {
public:
    virtual ~TWireloStreamTransport() = default;
    TWireloStreamTransport(const TWireloStreamTransport&) = delete;
    TWireloStreamTransport& operator=(const TWireloStreamTransport&) = delete;

    // Up to count bytes; 0 is the end of the stream.
    virtual size_t Read(uint8_t* buffer, size_t count) = 0;
    // Writes all of it or raises.
    virtual void Write(const uint8_t* buffer, size_t count) = 0;
    virtual void Close() = 0;
    virtual bool Connected() const = 0;
    // Milliseconds; 0 is none.
    virtual void SetTimeout(int32_t milliseconds) = 0;
    virtual bool IsSecure() const { return false; }
    virtual int32_t PeerCertificateCount() const { return 0; }
    // Raises rtl::ERangeError "peer certificate index %d is out of range" here.
    virtual void GetPeerCertificate(crypto::TBytes& certificate, int32_t index) const;

protected:
    TWireloStreamTransport() = default;
};

class TWireloSocketTransport : public TWireloStreamTransport {
public:
    // A missing socket raises the argument-nil error naming "socket".
    explicit TWireloSocketTransport(std::unique_ptr<TWireloTcpSocket> socket);
    ~TWireloSocketTransport() override;

    size_t Read(uint8_t* buffer, size_t count) override;
    void Write(const uint8_t* buffer, size_t count) override;
    void Close() override;
    bool Connected() const override;
    void SetTimeout(int32_t milliseconds) override;

    TWireloTcpSocket& Socket() { return *socket_; }

private:
    std::unique_ptr<TWireloTcpSocket> socket_;
};

class TWireloTlsTransport : public TWireloStreamTransport {
public:
    // A missing inner transport raises the argument-nil error naming "inner transport".
    // The server's certificates are always judged against the trust for serverName (the
    // host name or address the caller connects to); a refusal fails the handshake like any
    // other engine failure, after the engine sent the verdict's alert.
    TWireloTlsTransport(std::unique_ptr<TWireloStreamTransport> inner, const std::string& serverName,
                        crypto::tls::TWireloTlsServerTrust trust);
    // Wraps a connected socket in a TWireloSocketTransport first.
    TWireloTlsTransport(std::unique_ptr<TWireloTcpSocket> socket, const std::string& serverName,
                        crypto::tls::TWireloTlsServerTrust trust);
    // Closes (close_notify, errors ignored).
    ~TWireloTlsTransport() override;

    // Optional: the first Read or Write performs the handshake.
    void Handshake();
    // 0 after the server's close_notify or a clean end of the connection; a connection that
    // ends inside a record raises "TLS: the connection ended inside a record" instead.
    size_t Read(uint8_t* buffer, size_t count) override;
    void Write(const uint8_t* buffer, size_t count) override;
    void Close() override;
    bool Connected() const override;
    // Negative: rtl::ERangeError naming "timeout".
    void SetTimeout(int32_t milliseconds) override;
    bool IsSecure() const override;
    int32_t PeerCertificateCount() const override;
    void GetPeerCertificate(crypto::TBytes& certificate, int32_t index) const override;

    int32_t Timeout() const { return timeout_; }
    const crypto::tls::TWireloTlsClient& Client() const { return *client_; }
    // The verdict on the server's certificates once they arrived: after a refusal its
    // reason and text, and whenever the leaf could be read its key's fingerprint (what the
    // user confirms to pin a self-signed server).
    const crypto::tls::TWireloTlsCertificateVerdict& CertificateVerdict() const { return client_->CertificateVerdict(); }

private:
    void ArmDeadline();
    // Raises EWireloTimeoutError once the deadline passed; else hands the remaining time to
    // the inner transport when it changed.
    void CheckDeadline();
    void Flush();
    void FlushIgnoringErrors();
    void CompleteHandshake();
    // A call on the inner transport after the deadline check; with a deadline, the inner
    // transport's time-out is reported as the whole operation's.
    template <class Call>
    auto OnInner(Call&& call) -> decltype(call());
    // One read of the inner transport into the receive buffer.
    size_t ReadInner();
    // Hands received bytes to the client; a failure sends its alert and raises it.
    void FeedClient(size_t received);
    [[noreturn]] void RaiseClientFailure() const;

    std::unique_ptr<TWireloStreamTransport> inner_;
    std::unique_ptr<crypto::tls::TWireloTlsClient> client_;
    crypto::TBytes receiveBuffer_;
    crypto::TBytes sendBuffer_;
    crypto::TBytes plaintextBuffer_;
    int32_t timeout_ = 0;
    uint64_t deadline_ = 0;
    int32_t appliedTimeout_ = -1;
};

}  // namespace quenvail::net
