// The stream transports on loopback: the plain socket transport, argument errors, and the
// TLS transport against raw peers that stall, drip, hang up or answer with an alert before
// any handshake can finish. Real TLS servers are in NetnsTlsInteropTest.cpp.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/sockets/Wirelo.Transport.Sync.h"
#include "net/sockets/tests/LoopbackPeer.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.Tick.h"

using namespace quenvail::net;
using namespace quenvail::net::testing;
using quenvail::crypto::TBytes;
using quenvail::crypto::tls::TWireloTlsServerTrust;
using quenvail::crypto::tls::TWireloTlsState;
using quenvail::crypto::tls::TWireloTlsTrustStore;
using quenvail::rtl::GetTickCount64;

namespace {

// No anchor at all: these peers fail or stall before any certificate arrives, and the
// tests do not depend on the system's store.
TWireloTlsServerTrust NoAnchors() { return {TWireloTlsTrustStore::Load({}), std::nullopt, std::nullopt}; }

// Our socket connected to a loopback listener, and the accepted server end.
struct Connection {
    Fd listener;
    Fd server;
    std::unique_ptr<TWireloTcpSocket> client;
};

Connection Connect() {
    Connection c;
    c.listener = Listen();
    c.client = std::make_unique<TWireloTcpSocket>();
    c.client->Connect("127.0.0.1", LocalPort(c.listener.Get()));
    c.server = Accept(c.listener.Get());
    return c;
}

// Reads exactly count bytes (false on end of stream, error or 5 s without data).
bool ReadExactly(int fd, uint8_t* out, size_t count) {
    size_t done = 0;
    while (done < count) {
        if (!WaitFor(fd, POLLIN, 5000)) return false;
        const ssize_t n = ::recv(fd, out + done, count - done, 0);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The server's view of the first record the client sent: its whole bytes, or empty.
TBytes ReadRecord(int fd) {
    TBytes record(5);
    if (!ReadExactly(fd, record.data(), 5)) return {};
    const size_t length = (size_t{record[3]} << 8) | record[4];
    record.resize(5 + length);
    if (!ReadExactly(fd, record.data() + 5, length)) return {};
    return record;
}

void SendAll(int fd, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Bytes that reach the peer until it sees the end of the stream (5 s at most).
size_t BytesUntilEnd(int fd) {
    size_t total = 0;
    uint8_t buffer[512];
    while (WaitFor(fd, POLLIN, 5000)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    return total;
}

// Runs a server routine on its own thread; Stop wakes it from its waits and joins it.
class ServerThread {
public:
    using Body = std::function<void(ServerThread&)>;
    explicit ServerThread(Body body) : thread_([this, body = std::move(body)] { body(*this); }) {}
    ~ServerThread() { Stop(); }

    // Waits for the interval unless stopped first; answers false once stopped.
    bool WaitOrStop(std::chrono::milliseconds interval) {
        std::unique_lock lock(mutex_);
        return !wake_.wait_for(lock, interval, [this] { return stopped_; });
    }
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::thread thread_;
};

template <class Exception, class Call>
std::string MessageOf(Call&& call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(nothing raised)";
}

// The time-out's message, or what else happened.
template <class Call>
std::string TimeoutOf(Call&& call) {
    try {
        call();
    } catch (const EWireloTimeoutError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other error: ") + e.what();
    }
    return "(nothing raised)";
}

}  // namespace

TEST(SocketTransport, CarriesBytesBothWaysAndClosesItsSocket) {
    Connection c = Connect();
    ASSERT_TRUE(c.server.Valid());
    TWireloSocketTransport transport(std::move(c.client));
    EXPECT_TRUE(transport.Connected());
    EXPECT_FALSE(transport.IsSecure());
    EXPECT_EQ(transport.PeerCertificateCount(), 0);

    const std::string hello = "hello over the socket";
    transport.Write(reinterpret_cast<const uint8_t*>(hello.data()), hello.size());
    std::string seen(hello.size(), '\0');
    ASSERT_TRUE(ReadExactly(c.server.Get(), reinterpret_cast<uint8_t*>(seen.data()), seen.size()));
    EXPECT_EQ(seen, hello);

    ASSERT_NO_FATAL_FAILURE(SendAll(c.server.Get(), {'o', 'k'}));
    transport.SetTimeout(5000);
    uint8_t answer[8] = {};
    size_t got = 0;
    while (got < 2) {
        const size_t n = transport.Read(answer + got, sizeof answer - got);
        ASSERT_GT(n, 0u);
        got += n;
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(answer), got), "ok");

    transport.Close();
    EXPECT_FALSE(transport.Connected());
    EXPECT_EQ(BytesUntilEnd(c.server.Get()), 0u);
}

TEST(StreamTransport, ArgumentAndRangeErrors) {
    EXPECT_NE(MessageOf<quenvail::rtl::EArgumentException>([] { TWireloSocketTransport t(nullptr); }).find("socket"),
              std::string::npos);
    EXPECT_NE(MessageOf<quenvail::rtl::EArgumentException>([] {
                  TWireloTlsTransport t(std::unique_ptr<TWireloStreamTransport>(), "example.test", NoAnchors());
              }).find("inner transport"),
              std::string::npos);
    EXPECT_NE(MessageOf<quenvail::rtl::EArgumentException>([] {
                  TWireloTlsTransport t(std::unique_ptr<TWireloTcpSocket>(), "example.test", NoAnchors());
              }).find("socket"),
              std::string::npos);

    Connection c = Connect();
    TWireloSocketTransport plain(std::move(c.client));
    TBytes certificate;
    for (const int32_t index : {-1, 0, 7})
        EXPECT_EQ(MessageOf<quenvail::rtl::ERangeError>([&] { plain.GetPeerCertificate(certificate, index); }),
                  "peer certificate index " + std::to_string(index) + " is out of range");

    TWireloTlsTransport tls(std::make_unique<TWireloTcpSocket>(), "example.test", NoAnchors());
    tls.SetTimeout(1500);
    EXPECT_NE(MessageOf<quenvail::rtl::ERangeError>([&] { tls.SetTimeout(-1); }).find("timeout"), std::string::npos);
    EXPECT_EQ(tls.Timeout(), 1500);
    tls.SetTimeout(0);
    EXPECT_EQ(tls.Timeout(), 0);
    EXPECT_EQ(tls.PeerCertificateCount(), 0);
}

TEST(TlsTransport, EmptyReadsAndWritesStartNoHandshake) {
    Connection c = Connect();
    ASSERT_TRUE(c.server.Valid());
    TWireloTlsTransport transport(std::move(c.client), "example.test", NoAnchors());
    uint8_t byte = 0;
    EXPECT_EQ(transport.Read(&byte, 0), 0u);
    transport.Write(&byte, 0);
    EXPECT_EQ(transport.Client().State(), TWireloTlsState::tlsNew);
    EXPECT_FALSE(transport.IsSecure());
    EXPECT_FALSE(transport.Connected());  // no session yet
    // Nothing was sent, and closing before the handshake sends nothing either.
    transport.Close();
    EXPECT_EQ(BytesUntilEnd(c.server.Get()), 0u);
}

TEST(TlsTransport, PeerHangingUpDuringTheHandshake) {
    // After the ClientHello the server closes at once, or after half a record: during the
    // handshake both are the peer closing.
    const std::vector<std::vector<uint8_t>> lastWords = {{}, {0x16, 0x03, 0x03, 0x00, 0x40, 0x02, 0x00}};
    for (const auto& words : lastWords) {
        SCOPED_TRACE(words.size());
        Connection c = Connect();
        ASSERT_TRUE(c.server.Valid());
        TBytes hello;
        ServerThread server([&](ServerThread&) {
            hello = ReadRecord(c.server.Get());
            if (!words.empty()) SendAll(c.server.Get(), words);
            c.server.Reset();
        });
        TWireloTlsTransport transport(std::move(c.client), "example.test", NoAnchors());
        transport.SetTimeout(5000);
        EXPECT_EQ(MessageOf<EWireloException>([&] { transport.Handshake(); }), "TLS: the peer closed during the handshake");
        server.Stop();
        ASSERT_FALSE(hello.empty());
        EXPECT_EQ(hello[0], 0x16);  // a handshake record: the ClientHello
        EXPECT_FALSE(transport.IsSecure());
    }
}

TEST(TlsTransport, FatalAlertInPlaceOfTheServerHello) {
    Connection c = Connect();
    ASSERT_TRUE(c.server.Valid());
    ServerThread server([&](ServerThread&) {
        if (ReadRecord(c.server.Get()).empty()) return;
        SendAll(c.server.Get(), {0x15, 0x03, 0x03, 0x00, 0x02, 0x02, 40});  // handshake_failure
    });
    TWireloTlsTransport transport(std::move(c.client), "example.test", NoAnchors());
    transport.SetTimeout(5000);
    uint8_t buffer[16];
    EXPECT_EQ(MessageOf<EWireloException>([&] { transport.Read(buffer, sizeof buffer); }), "TLS: Peer sent TLS alert 40");
    server.Stop();
    EXPECT_EQ(transport.Client().State(), TWireloTlsState::tlsFailed);
    // The failure stays: later calls raise it again without touching the connection.
    EXPECT_EQ(MessageOf<EWireloException>([&] { transport.Write(buffer, sizeof buffer); }), "TLS: Peer sent TLS alert 40");
    EXPECT_FALSE(transport.Connected());
    // No alert answers the server's, and a failed session sends no close_notify.
    transport.Close();
    EXPECT_EQ(BytesUntilEnd(c.server.Get()), 0u);
}

TEST(TlsTransport, OneDeadlineForTheWholeHandshakeHoweverManyReads) {
    // The server announces a long record and then drips it one byte per 100 ms: every inner
    // read succeeds, yet the handshake as a whole must end at the transport's time-out.
    Connection c = Connect();
    ASSERT_TRUE(c.server.Valid());
    std::atomic<int> dripped{0};
    ServerThread server([&](ServerThread& self) {
        if (ReadRecord(c.server.Get()).empty()) return;
        SendAll(c.server.Get(), {0x16, 0x03, 0x03, 0x40, 0x00});
        // Stops by itself well after the time-out, so a missing deadline fails instead of hanging.
        for (int i = 0; i < 50 && self.WaitOrStop(std::chrono::milliseconds(100)); ++i) {
            const uint8_t byte = 0;
            if (::send(c.server.Get(), &byte, 1, MSG_NOSIGNAL) != 1) return;
            ++dripped;
        }
        c.server.Reset();
    });
    TWireloTlsTransport transport(std::move(c.client), "example.test", NoAnchors());
    transport.SetTimeout(1000);
    const uint64_t start = GetTickCount64();
    const std::string message = TimeoutOf([&] { transport.Handshake(); });
    const uint64_t elapsed = GetTickCount64() - start;
    server.Stop();
    EXPECT_EQ(message, "the operation timed out");
    // The last inner read waits out the time left on the socket's time-out, which the kernel
    // keeps in timer ticks: it may end up to a tick (4 ms at 250 Hz, 10 at 100) early.
    EXPECT_GE(elapsed, 950u);
    EXPECT_LT(elapsed, 2500u);
    EXPECT_GE(dripped.load(), 5);  // many inner reads, each well inside the time-out
}

TEST(TlsTransport, SilentServerEndsTheInnerReadAtTheDeadline) {
    // Nothing ever comes back: the remaining time goes to the socket, whose time-out ends the
    // one read that waits, as the operation's. Closing afterwards is a new operation with
    // time of its own.
    Connection c = Connect();
    ASSERT_TRUE(c.server.Valid());
    TBytes hello;
    ServerThread server([&](ServerThread& self) {
        hello = ReadRecord(c.server.Get());
        (void)self.WaitOrStop(std::chrono::seconds(5));
    });
    TWireloTlsTransport transport(std::move(c.client), "example.test", NoAnchors());
    transport.SetTimeout(600);
    const uint64_t start = GetTickCount64();
    const std::string message = TimeoutOf([&] { transport.Handshake(); });
    const uint64_t elapsed = GetTickCount64() - start;
    EXPECT_EQ(message, "the operation timed out");
    EXPECT_GE(elapsed, 550u);
    EXPECT_LT(elapsed, 2000u);

    transport.Close();
    server.Stop();
    ASSERT_FALSE(hello.empty());
    const TBytes closeNotify = ReadRecord(c.server.Get());
    ASSERT_EQ(closeNotify.size(), 7u);
    EXPECT_EQ(closeNotify[0], 0x15);
    EXPECT_EQ(closeNotify[5], 1);  // warning
    EXPECT_EQ(closeNotify[6], 0);  // close_notify
    EXPECT_EQ(BytesUntilEnd(c.server.Get()), 0u);
}
