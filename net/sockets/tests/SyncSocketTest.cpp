/*
 * Drives the blocking TCP and UDP socket classes against plain POSIX peers on the loopback
 * interface. Options such as time-outs and buffer sizes are set on the object before Connect or
 * Bind creates its descriptor, and the tests then check that they took effect. The raw peer sends,
 * closes or resets, and the object must answer with a byte count, with zero at an orderly close,
 * or with an exception whose type, code and text are checked.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>

#include <cerrno>
#include <string>
#include <thread>

#include "net/sockets/Wirelo.Sync.h"
#include "net/sockets/tests/LoopbackPeer.h"
#include "platform/rtl/Rtl.Tick.h"

using namespace quenvail::net;
using namespace quenvail::net::testing;
using quenvail::rtl::GetTickCount64;

namespace {

// The result of getsockopt is ignored: value starts at -1, so a failed call cannot pass for the 0
// or 1 that the flag checks expect.
int IntOption(int fd, int level, int option) {
    int value = -1;
    socklen_t len = sizeof value;
    ::getsockopt(fd, level, option, &value, &len);
    return value;
}

}  // namespace

TEST(SyncSocket, ConnectsSendsAndSeesThePeerClose) {
    Fd listener = Listen();
    const uint16_t port = LocalPort(listener.Get());
    // Both connect settings must leave the socket in the same state. One listener serves both
    // passes because each pass accepts its own connection.
    for (int32_t connectTimeout : {0, 2000}) {
        TWireloTcpSocket s;
        s.SetConnectTimeout(connectTimeout);
        s.Connect("127.0.0.1", port);
        EXPECT_TRUE(s.Connected());
        EXPECT_EQ(s.RemoteEndpoint(), (TEndpoint{false, "127.0.0.1", port, 0}));
        // The timed connect leaves the socket blocking again.
        EXPECT_EQ(::fcntl(s.Socket(), F_GETFL) & O_NONBLOCK, 0);
        Fd peer = Accept(listener.Get());
        ASSERT_TRUE(peer.Valid());
        EXPECT_EQ(s.Send("ping", 4), 4u);
        char buffer[8] = {};
        // Reading the ping matters for the close below: on Linux, closing a TCP socket with unread
        // input sends a reset, which could cost us the pong.
        ASSERT_EQ(::recv(peer.Get(), buffer, sizeof buffer, 0), 4);
        ASSERT_EQ(::send(peer.Get(), "pong", 4, 0), 4);
        peer.Reset();
        // The peer has already closed, yet bytes sent before the close are still delivered first.
        EXPECT_EQ(s.Receive(buffer, sizeof buffer), 4u);
        EXPECT_EQ(std::string(buffer, 4), "pong");
        // Only this second receive meets the end of the stream: it returns 0 without raising, and
        // Connected() is false from then on.
        EXPECT_EQ(s.Receive(buffer, sizeof buffer), 0u);
        EXPECT_FALSE(s.Connected());
    }
}

TEST(SyncSocket, RefusedConnectRaisesTheConnectErrorWithItsCode) {
    const uint16_t port = ClosedPort();
    for (int32_t connectTimeout : {0, 2000}) {
        TWireloTcpSocket s;
        s.SetConnectTimeout(connectTimeout);
        try {
            s.Connect("127.0.0.1", port);
            FAIL() << "connected to a closed port";
        } catch (const EWireloConnectError& e) {
            EXPECT_EQ(e.ErrorCode(), ECONNREFUSED);
            // 111 is ECONNREFUSED on Linux; the text is built as operation, code in brackets, then
            // the system's own wording.
            EXPECT_EQ(std::string(e.what()), "connect 127.0.0.1:" + std::to_string(port) + " [111]: Connection refused");
        }
        // A failed connect must not leave a descriptor behind in the object.
        EXPECT_FALSE(s.IsOpen());
    }
    TWireloTcpSocket s;
    try {
        // The explicit length 11 (9 characters, the NUL and the x) keeps the NUL in the string.
        // Cut at the NUL, it would read as the valid address 127.0.0.1.
        s.Connect(std::string("127.0.0.1\0x", 11), 80);
        FAIL() << "resolved a text with a NUL";
    } catch (const EWireloResolveError& e) {
        EXPECT_EQ(e.ErrorCode(), EINVAL);
        // With position 0, rfind can match only at the start, so this is a prefix test.
        EXPECT_EQ(std::string(e.what()).rfind("cannot resolve 127.0.0.1", 0), 0u);
    }
}

TEST(SyncSocket, ReceiveTimesOutWithTheTimeoutError) {
    Fd listener = Listen();
    TWireloTcpSocket s;
    s.SetTimeout(100);
    s.Connect("127.0.0.1", LocalPort(listener.Get()));
    // The peer stays open and silent: if it closed, Receive would return 0 instead of timing out.
    Fd peer = Accept(listener.Get());
    char buffer[4];
    const uint64_t start = GetTickCount64();
    try {
        s.Receive(buffer, sizeof buffer);
        FAIL() << "no time-out";
    } catch (const EWireloTimeoutError& e) {
        EXPECT_STREQ(e.what(), "recv timed out [110]: Connection timed out");
        EXPECT_EQ(e.ErrorCode(), ETIMEDOUT);
    }
    const uint64_t elapsed = GetTickCount64() - start;
    // The lower bound allows 10 ms for clock granularity, the upper one a slow machine.
    EXPECT_GE(elapsed, 90u);
    EXPECT_LT(elapsed, 3000u);
    EXPECT_TRUE(s.IsOpen());  // the caller decides whether to close
}

TEST(SyncSocket, SendAfterAPeerResetRaisesDisconnectedAndTheProcessLivesOn) {
    Fd listener = Listen();
    TWireloTcpSocket s;
    s.Connect("127.0.0.1", LocalPort(listener.Get()));
    Fd peer = Accept(listener.Get());
    // Linger switched on with zero seconds makes close abort the connection with a reset instead
    // of ending it in order.
    const linger hard{1, 0};
    ::setsockopt(peer.Get(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    peer.Reset();  // sends a reset
    // The reset makes the socket readable, so the sends start only after it has arrived.
    ASSERT_TRUE(WaitFor(s.Socket(), POLLIN, 5000));
    try {
        // Without MSG_NOSIGNAL the second write would end the process with SIGPIPE.
        for (int i = 0; i < 10; ++i) s.Send("data", 4);
        FAIL() << "sends kept succeeding";
    } catch (const EWireloDisconnected& e) {
        // A pending reset is reported as ECONNRESET; once that error has been consumed, further
        // writes give EPIPE.
        EXPECT_TRUE(e.ErrorCode() == ECONNRESET || e.ErrorCode() == EPIPE) << e.ErrorCode();
        EXPECT_EQ(std::string(e.what()).rfind("send: connection lost [", 0), 0u) << e.what();
    }
}

TEST(SyncSocket, WaitReadableNeedsAnOpenSocket) {
    TWireloUdpSocket u;
    try {
        u.WaitReadable(10);
        FAIL() << "waited on no socket";
    } catch (const EWireloSocketError& e) {
        // No system call failed here, so the message has no code in brackets.
        EXPECT_STREQ(e.what(), "socket is not open");
    }
}

TEST(SyncSocket, UdpBindWithReuseThenReceiveFrom) {
    TWireloUdpSocket u;
    u.SetReuseAddress(true);
    u.SetReceiveBufferSize(1 << 20);
    u.Bind("127.0.0.1", 0);
    ASSERT_TRUE(u.IsOpen());
    EXPECT_FALSE(u.IsIPv6());
    EXPECT_EQ(IntOption(u.Socket(), SOL_SOCKET, SO_REUSEADDR), 1);
    // Asked for before the socket existed, and granted beyond a plain socket's default.
    Fd plain = BindUdp();
    // Compared rather than matched exactly, because Linux doubles the requested size and caps it
    // at a system limit.
    EXPECT_GT(IntOption(u.Socket(), SOL_SOCKET, SO_RCVBUF), IntOption(plain.Get(), SOL_SOCKET, SO_RCVBUF));
    // Nothing has been sent yet, and a wait of 0 only looks without blocking.
    EXPECT_FALSE(u.WaitReadable(0));

    Fd sender = BindUdp();
    sockaddr_in to = Loopback4("127.0.0.1", LocalPort(u.Socket()));
    ASSERT_EQ(::sendto(sender.Get(), "dhcp", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 4);
    ASSERT_TRUE(u.WaitReadable(5000));
    char buffer[1500];
    TEndpoint from;
    EXPECT_EQ(u.ReceiveFrom(from, buffer, sizeof buffer), 4u);
    EXPECT_EQ(from, (TEndpoint{false, "127.0.0.1", LocalPort(sender.Get()), 0}));
    // ReceiveFrom reports the sender twice: in its argument and as the socket's remote endpoint.
    EXPECT_EQ(u.RemoteEndpoint(), from);

    // A socket of one family refuses a bind of the other.
    EXPECT_THROW(u.Bind("::1", 0), EWireloSocketError);
    // A bind that fails carries the address and port.
    TWireloUdpSocket other;
    try {
        other.Bind("198.18.0.77", 67);
        FAIL() << "bound a foreign address";
    } catch (const EWireloBindError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("bind 198.18.0.77:67 [", 0), 0u) << e.what();
        EXPECT_EQ(e.ErrorCode(), EADDRNOTAVAIL);
    }
}

TEST(SyncSocket, WildcardBindTakesBothFamiliesWhereIpv6Exists) {
    TWireloUdpSocket u;
    u.SetTimeout(100);
    // An empty address asks for the wildcard, and port 0 lets the system choose.
    u.Bind("", 0);
    ASSERT_TRUE(u.IsOpen());
    if (u.IsIPv6()) {
        EXPECT_TRUE(u.DualStack());
        EXPECT_EQ(IntOption(u.Socket(), IPPROTO_IPV6, IPV6_V6ONLY), 0);
        // An IPv4 datagram reaches the dual-stack socket.
        Fd sender = BindUdp();
        sockaddr_in to = Loopback4("127.0.0.1", LocalPort(u.Socket()));
        ASSERT_EQ(::sendto(sender.Get(), "v4", 2, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 2);
        char buffer[16];
        TEndpoint from;
        // This also empties the queue; a datagram left there would satisfy the last receive below,
        // which has to time out.
        EXPECT_EQ(u.ReceiveFrom(from, buffer, sizeof buffer), 2u);
    } else {
        EXPECT_FALSE(u.DualStack());
    }
    // Nothing arrives: the receive time-out set before the socket existed applies.
    char buffer[16];
    TEndpoint from;
    EXPECT_THROW(u.ReceiveFrom(from, buffer, sizeof buffer), EWireloTimeoutError);
}
