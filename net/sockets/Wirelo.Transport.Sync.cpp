// The plain socket transport and the TLS transport that pumps a TLS client engine over an
// inner transport, with one deadline for each whole Read, Write or handshake.

#include "net/sockets/Wirelo.Transport.Sync.h"

#include "crypto/Wirelo.Crypto.Functions.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.Format.h"
#include "platform/rtl/Rtl.Tick.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

namespace quenvail::net {

namespace {

// Sizes of the three staging buffers, allocated once per TLS transport. They bound how much moves
// in one step and keep the counts handed to the engine well inside int32_t.
constexpr size_t kReceiveBufferSize = 32768;
constexpr size_t kSendBufferSize = 32768;
constexpr size_t kPlaintextBufferSize = 65536;

using crypto::tls::TWireloTlsProcessResult;
using crypto::tls::TWireloTlsState;

// Errors of the networking library pass unchanged; anything else (the TLS engine's or the
// crypto library's errors) becomes a networking error with the "TLS: " prefix.
template <class Operation>
auto MapTlsErrors(Operation&& operation) -> decltype(operation()) {
    try {
        return operation();
    } catch (const EWireloException&) {
        // Rethrows the same object, so a time-out keeps its own type and code and callers can
        // still catch it apart from other failures. This handler has to stand before the general
        // one, which would turn it into a plain TLS error.
        throw;
    } catch (const std::exception& e) {
        throw EWireloException(std::string("TLS: ") + e.what());
    }
}

// Throws a networking error directly, so MapTlsErrors lets it pass and the prefix appears once.
[[noreturn]] void RaiseTls(const char* text) { throw EWireloException(std::string("TLS: ") + text); }

// Plaintext passes through the staging buffer: its copy is zeroed however the step ends.
class TZeroOnExit {
public:
    TZeroOnExit(uint8_t* data, size_t size) : data_(data), size_(size) {}
    // Also runs while an exception unwinds. The guard doesn't own the memory, so the buffer must
    // not be resized or freed while it lives.
    ~TZeroOnExit() { crypto::SecureZero(data_, size_); }
    TZeroOnExit(const TZeroOnExit&) = delete;
    TZeroOnExit& operator=(const TZeroOnExit&) = delete;

private:
    uint8_t* data_;
    size_t size_;
};

}  // namespace

// ---- the stream interface ----

void TWireloStreamTransport::GetPeerCertificate(crypto::TBytes&, int32_t index) const {
    // A transport without TLS reports zero certificates, so no index can be valid.
    throw rtl::ERangeError(rtl::Format("peer certificate index %d is out of range", index));
}

// ---- plain socket ----

TWireloSocketTransport::TWireloSocketTransport(std::unique_ptr<TWireloTcpSocket> socket) : socket_(std::move(socket)) {
    // Past this check socket_ is not null, which the other methods rely on when they dereference
    // it.
    if (!socket_) throw rtl::EArgumentException("socket must not be nil");
}

TWireloSocketTransport::~TWireloSocketTransport() = default;

size_t TWireloSocketTransport::Read(uint8_t* buffer, size_t count) { return socket_->Receive(buffer, count); }

void TWireloSocketTransport::Write(const uint8_t* buffer, size_t count) { socket_->Send(buffer, count); }

void TWireloSocketTransport::Close() { socket_->Close(); }

bool TWireloSocketTransport::Connected() const { return socket_->Connected(); }

void TWireloSocketTransport::SetTimeout(int32_t milliseconds) { socket_->SetTimeout(milliseconds); }

// ---- TLS ----

TWireloTlsTransport::TWireloTlsTransport(std::unique_ptr<TWireloStreamTransport> inner, const std::string& serverName,
                                         crypto::tls::TWireloTlsServerTrust trust)
    : inner_(std::move(inner)) {
    if (!inner_) throw rtl::EArgumentException("inner transport must not be nil");
    // No handshake starts here: it waits for Handshake or the first Read or Write.
    client_ = crypto::tls::NewTlsClient(serverName, crypto::tls::NewCertificateCheck(std::move(trust)));
    receiveBuffer_.resize(kReceiveBufferSize);
    sendBuffer_.resize(kSendBufferSize);
    plaintextBuffer_.resize(kPlaintextBufferSize);
}

namespace {

std::unique_ptr<TWireloStreamTransport> WrapSocket(std::unique_ptr<TWireloTcpSocket> socket) {
    if (!socket) throw rtl::EArgumentException("socket must not be nil");
    return std::make_unique<TWireloSocketTransport>(std::move(socket));
}

}  // namespace

TWireloTlsTransport::TWireloTlsTransport(std::unique_ptr<TWireloTcpSocket> socket, const std::string& serverName,
                                         crypto::tls::TWireloTlsServerTrust trust)
    : TWireloTlsTransport(WrapSocket(std::move(socket)), serverName, std::move(trust)) {}

TWireloTlsTransport::~TWireloTlsTransport() {
    try {
        // Has to come before the buffers are wiped, because the closing flush still stages its
        // records in sendBuffer_.
        Close();
    } catch (...) {
        // A destructor never raises; the connection is going away either way.
    }
    // Decrypted data and records may still sit in the buffers.
    crypto::SecureZero(receiveBuffer_.data(), receiveBuffer_.size());
    crypto::SecureZero(sendBuffer_.data(), sendBuffer_.size());
    crypto::SecureZero(plaintextBuffer_.data(), plaintextBuffer_.size());
}

void TWireloTlsTransport::ArmDeadline() {
    // Turns the relative time-out into an absolute tick: 5000 ms set at tick 100000 gives 105000.
    // A deadline of 0 stands for no limit.
    deadline_ = timeout_ > 0 ? rtl::GetTickCount64() + static_cast<uint64_t>(timeout_) : 0;
}

void TWireloTlsTransport::CheckDeadline() {
    int32_t remaining = 0;
    if (deadline_ != 0) {
        const uint64_t now = rtl::GetTickCount64();
        // Raises before the inner transport is touched. A remainder of 0 must not be passed on,
        // since 0 means no time-out there.
        if (now >= deadline_) throw EWireloTimeoutError("the operation timed out");
        // The cap keeps the cast within int32_t and the floor of 1 keeps the result from meaning
        // "no limit". With deadline 105000 and tick 103200, the inner transport gets 1800 ms.
        const uint64_t left = std::min<uint64_t>(deadline_ - now, std::numeric_limits<int32_t>::max());
        remaining = static_cast<int32_t>(std::max<uint64_t>(left, 1));
    }
    if (remaining != appliedTimeout_) {
        inner_->SetTimeout(remaining);
        // Recorded only after SetTimeout returned, so if it raises, the next check tries again.
        appliedTimeout_ = remaining;
    }
}

template <class Call>
auto TWireloTlsTransport::OnInner(Call&& call) -> decltype(call()) {
    CheckDeadline();
    try {
        return call();
    } catch (const EWireloTimeoutError&) {
        // The inner transport only ever waits for the time this operation has left, so its
        // time-out is this operation's.
        if (deadline_ != 0) throw EWireloTimeoutError("the operation timed out");
        // Without a deadline the inner transport's own time-out error goes on unchanged.
        throw;
    }
}

void TWireloTlsTransport::Flush() {
    while (client_->PendingOutput() > 0) {
        const int32_t taken = client_->TakeOutput(sendBuffer_, 0, static_cast<int64_t>(sendBuffer_.size()));
        // With output still pending, taking nothing would repeat this loop forever, and a negative
        // count would become a huge size in the cast below.
        if (taken <= 0) RaiseTls("outgoing pump stalled");
        // Each write checks the deadline anew, so a long flush counts against the whole operation.
        OnInner([&] { inner_->Write(sendBuffer_.data(), static_cast<size_t>(taken)); });
    }
}

void TWireloTlsTransport::FlushIgnoringErrors() {
    try {
        Flush();
    } catch (...) {
        // Only the alert of a failure is left to send; the failure itself is what counts.
    }
}

void TWireloTlsTransport::RaiseClientFailure() const {
    const std::string& text = client_->ErrorText();
    RaiseTls(text.empty() ? "the TLS session failed" : text.c_str());
}

size_t TWireloTlsTransport::ReadInner() {
    // Each read overwrites the buffer from its start, so the bytes must go through FeedClient
    // before the next read.
    return OnInner([this] { return inner_->Read(receiveBuffer_.data(), receiveBuffer_.size()); });
}

void TWireloTlsTransport::FeedClient(size_t received) {
    if (client_->ProcessInput(receiveBuffer_, 0, static_cast<int64_t>(received)) == TWireloTlsProcessResult::prFailed) {
        // The alert has to leave before the raise, because the exception ends the operation.
        FlushIgnoringErrors();
        RaiseClientFailure();
    }
}

void TWireloTlsTransport::CompleteHandshake() {
    // Asked first, so a failed session raises again on every later call, whatever
    // HandshakeComplete says.
    if (client_->State() == TWireloTlsState::tlsFailed) RaiseClientFailure();
    if (client_->HandshakeComplete()) return;
    // Only a new engine is started; in any other state the loop carries on with the handshake
    // already begun.
    if (client_->State() == TWireloTlsState::tlsNew) client_->StartHandshake();
    while (!client_->HandshakeComplete()) {
        // The server stays silent until it has the client's first message, so reading before this
        // flush would wait for nothing.
        Flush();
        const TWireloTlsState state = client_->State();
        if (state == TWireloTlsState::tlsFailed) RaiseClientFailure();
        if (state == TWireloTlsState::tlsClosing || state == TWireloTlsState::tlsClosed)
            RaiseTls("the peer closed during the handshake");
        const size_t received = ReadInner();
        if (received == 0) RaiseTls("the peer closed during the handshake");
        FeedClient(received);
        // The input just processed may complete the handshake and end the loop, so the client's
        // last messages must go out here.
        Flush();
    }
}

void TWireloTlsTransport::Handshake() {
    MapTlsErrors([this] {
        ArmDeadline();
        CompleteHandshake();
    });
}

size_t TWireloTlsTransport::Read(uint8_t* buffer, size_t count) {
    // Returns before any handshake or I/O; this 0 does not mean the stream ended.
    if (count == 0) return 0;
    return MapTlsErrors([&]() -> size_t {
        ArmDeadline();
        CompleteHandshake();
        for (;;) {
            // Checked before PeerClosed, so data that arrived ahead of the close_notify still
            // reaches the caller.
            if (client_->PlaintextAvailable() > 0) {
                // One call returns at most 65536 bytes: a caller asking for 100000 has to read
                // again for the rest.
                const size_t wanted = std::min(count, plaintextBuffer_.size());
                const TZeroOnExit zero(plaintextBuffer_.data(), wanted);
                const int32_t got = client_->ReadPlaintext(plaintextBuffer_, 0, static_cast<int64_t>(wanted));
                std::memcpy(buffer, plaintextBuffer_.data(), static_cast<size_t>(got));
                return static_cast<size_t>(got);
            }
            if (client_->PeerClosed()) return 0;
            const size_t received = ReadInner();
            if (received == 0) {
                // A stream cut inside a record could be a truncation attack: never a clean end.
                if (client_->PendingInput() > 0) RaiseTls("the connection ended inside a record");
                return 0;
            }
            // A record may carry no application data, such as a session ticket, so the loop looks
            // again instead of returning 0, which would read as the end.
            FeedClient(received);
            // Processing may have queued a reply, which must be sent before the next blocking
            // read.
            Flush();
        }
    });
}

void TWireloTlsTransport::Write(const uint8_t* buffer, size_t count) {
    if (count == 0) return;
    MapTlsErrors([&] {
        ArmDeadline();
        CompleteHandshake();
        size_t done = 0;
        while (done < count) {
            // 150000 bytes go out as pieces of 65536, 65536 and 18928.
            const size_t piece = std::min(count - done, plaintextBuffer_.size());
            int32_t taken = 0;
            {
                // The inner block ends before Flush, so the plaintext copy is wiped before any
                // wait on the network.
                const TZeroOnExit zero(plaintextBuffer_.data(), piece);
                std::memcpy(plaintextBuffer_.data(), buffer + done, piece);
                taken = client_->WritePlaintext(plaintextBuffer_, 0, static_cast<int64_t>(piece));
            }
            if (taken != static_cast<int32_t>(piece)) RaiseTls("plaintext write stalled");
            // Flushing after each piece keeps the engine's queue from growing with count. If it
            // raises, earlier pieces may already have been sent.
            Flush();
            done += piece;
        }
    });
}

void TWireloTlsTransport::Close() {
    // A second Close, such as the destructor's after an explicit one, skips the close_notify but
    // still closes the inner transport.
    if (!client_->WriteClosed()) {
        try {
            // Closing is an operation of its own: the last one's deadline may be long gone.
            ArmDeadline();
            client_->Close();
            Flush();
        } catch (...) {
            // Closing is best effort: the peer may be gone or the session failed.
        }
    }
    // Outside the try, so an error from closing the inner transport does reach the caller.
    inner_->Close();
}

bool TWireloTlsTransport::Connected() const {
    // Decrypted data counts as connected even after the peer has gone, so a caller that loops on
    // Connected can read the rest.
    if (client_->PlaintextAvailable() > 0) return true;
    // False until the handshake is done, even over a connected socket.
    return inner_->Connected() && client_->State() == TWireloTlsState::tlsEstablished && !client_->WriteClosed();
}

void TWireloTlsTransport::SetTimeout(int32_t milliseconds) {
    if (milliseconds < 0) throw rtl::ERangeError(rtl::Format("timeout %d is out of range", milliseconds));
    // Takes effect when the next operation arms its deadline; the current deadline_ stays as it
    // is.
    timeout_ = milliseconds;
    // The remaining time is never negative, so -1 makes the next CheckDeadline hand its value to
    // the inner transport.
    appliedTimeout_ = -1;
}

bool TWireloTlsTransport::IsSecure() const { return client_->State() == TWireloTlsState::tlsEstablished; }

int32_t TWireloTlsTransport::PeerCertificateCount() const { return client_->PeerCertificateCount(); }

void TWireloTlsTransport::GetPeerCertificate(crypto::TBytes& certificate, int32_t index) const {
    // Not wrapped in MapTlsErrors, so an error from the engine arrives here without the prefix.
    certificate = client_->GetPeerCertificate(index);
}

}  // namespace quenvail::net
