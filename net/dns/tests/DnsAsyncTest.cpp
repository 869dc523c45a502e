// The DNS, mDNS and LLMNR client against plain-socket peers on loopback: settings errors,
// time-outs and attempts, which replies count, the TCP fallback and the reply rules of
// the multicast modes.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "net/dns/Wirelo.Dns.Async.h"
#include "net/dns/tests/DnsTestPeer.h"
#include "net/sockets/tests/LoopbackPeer.h"

using namespace quenvail::net;
using namespace quenvail::net::testing;
using quenvail::rtl::GetTickCount64;

namespace {

// Milliseconds on the clock of the kernel's arrival stamps, the real-time clock.
uint64_t StampClockMs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

struct Datagram {
    TDnsBytes bytes;
    sockaddr_in from{};
    uint64_t at = 0;  // arrival, stamped by the kernel (StampClockMs)
};

// A UDP socket on a loopback address that records what reaches it.
class UdpPeer {
public:
    explicit UdpPeer(const char* address = "127.0.0.1", uint16_t port = 0) : fd_(BindUdp(address, port)) {
        // Arrival times from the kernel: a test that drains late on a busy machine still
        // sees the gaps the client left between its sends.
        const int on = 1;
        if (fd_.Valid()) ::setsockopt(fd_.Get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    }
    bool Valid() const { return fd_.Valid(); }
    uint16_t Port() const { return LocalPort(fd_.Get()); }
    // Takes every waiting datagram; returns the new ones.
    std::vector<Datagram> Drain() {
        std::vector<Datagram> fresh;
        while (true) {
            Datagram d;
            d.bytes.resize(65536);
            iovec io{d.bytes.data(), d.bytes.size()};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
            msghdr msg{};
            msg.msg_name = &d.from;
            msg.msg_namelen = sizeof d.from;
            msg.msg_iov = &io;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(fd_.Get(), &msg, MSG_DONTWAIT);
            if (n < 0) break;
            d.bytes.resize(static_cast<size_t>(n));
            d.at = StampClockMs();
            for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
                if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
                timespec stamp{};
                std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                d.at = static_cast<uint64_t>(stamp.tv_sec) * 1000 + static_cast<uint64_t>(stamp.tv_nsec) / 1000000;
            }
            fresh.push_back(d);
            seen.push_back(d);
        }
        return fresh;
    }
    void SendTo(const sockaddr_in& to, const TDnsBytes& bytes) {
        ::sendto(fd_.Get(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    std::vector<Datagram> seen;

private:
    Fd fd_;
};

TDnsBytes Mutated(const Datagram& q, const std::function<void(TWireloDnsMessage&)>& change) {
    TWireloDnsMessage m;
    EXPECT_EQ(m.Decode(PtrReply(q.bytes.data(), q.bytes.size(), "host.lan")), TDnsDecodeKind::Ok);
    change(m);
    return m.Encode();
}

}  // namespace

TEST(DnsClient, SettingsAndQueryErrorsEndTheRequestAtTheFirstService) {
    TWireloAsyncEngine engine;
    struct Case {
        const char* what;
        std::function<void(TWireloDnsAsync&)> setup;
        std::string name;
        std::string text;
    } cases[] = {
        {"no server", [](TWireloDnsAsync&) {}, "a.lan", "DNS: no server configured"},
        {"zero timeout",
         [](TWireloDnsAsync& c) {
             c.AddServer(Ep("127.0.0.1", 9));
             c.Timeout = 0;
         },
         "a.lan", "DNS: Timeout must be positive, not 0"},
        {"connect timeout",
         [](TWireloDnsAsync& c) {
             c.AddServer(Ep("127.0.0.1", 9));
             c.ConnectTimeout = -1;
         },
         "a.lan", "DNS: ConnectTimeout must be positive when TcpFallback is on, not -1"},
        {"empty label", [](TWireloDnsAsync& c) { c.AddServer(Ep("127.0.0.1", 9)); }, "a..lan",
         "DNS name \"a..lan\" has an empty or over-long label"},
        {"IPv6 group without interface",
         [](TWireloDnsAsync& c) {
             c.AddServer(TEndpoint{true, "ff02::fb", 5353, 0});
         },
         "a.lan", "DNS: the group ff02::fb needs InterfaceIndex"},
    };
    for (const Case& c : cases) {
        TWireloDnsAsync client(&engine, TWireloDnsMode::dmDns);
        Outcome out;
        out.Bind(client);
        c.setup(client);
        TWireloDnsRequest* r = client.Query(c.name, kDnsTypePTR, kDnsClassIN);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(Pump(
            client, [&] { return out.ended; }, 1000))
            << c.what;
        EXPECT_FALSE(out.succeeded) << c.what;
        EXPECT_EQ(out.errorCode, 1) << c.what;
        EXPECT_EQ(out.errorText, c.text) << c.what;
    }
    // A local address the host does not have: the socket cannot be prepared (code 2), and
    // nothing is raised out of Service.
    {
        TWireloDnsAsync client(&engine, TWireloDnsMode::dmDns);
        Outcome out;
        out.Bind(client);
        client.AddServer(Ep("127.0.0.1", 9));
        client.InterfaceAddress = "198.18.77.77";
        client.Query("a.lan", kDnsTypePTR, kDnsClassIN);
        EXPECT_TRUE(Pump(
            client, [&] { return out.ended; }, 1000));
        EXPECT_EQ(out.errorCode, 2);
        EXPECT_EQ(out.errorText.rfind("DNS: cannot send to 127.0.0.1 from 198.18.77.77: ", 0), 0u) << out.errorText;
    }
    // The failure is reported even when the request waits for a place (LLMNR's limit).
    TWireloDnsAsync llmnr(&engine, TWireloDnsMode::dmLlmnr);
    EXPECT_EQ(llmnr.MaxActive, 16);
    ASSERT_EQ(llmnr.Servers.size(), 1u);
    EXPECT_EQ(llmnr.Servers[0], Ep("224.0.0.252", 5355));
    llmnr.Servers.clear();
    Outcome out;
    out.Bind(llmnr);
    llmnr.Query("x", 12, 1);
    EXPECT_TRUE(Pump(
        llmnr, [&] { return out.ended; }, 1000));
    EXPECT_EQ(out.errorText, "DNS: no server configured");
}

TEST(DnsClient, SilentServerFailsAfterItsAttemptsEachFromANewSocket) {
    UdpPeer server;
    ASSERT_TRUE(server.Valid());
    TWireloAsyncEngine engine;
    TWireloDnsAsync client(&engine, TWireloDnsMode::dmDns);
    client.Timeout = 150;
    client.AddServer(Ep("127.0.0.1", server.Port()));
    Outcome out;
    out.Bind(client);
    const uint64_t start = GetTickCount64(), startStamp = StampClockMs();
    client.Query(ReverseLookupName("10.77.0.9"), kDnsTypePTR, kDnsClassIN);
    ASSERT_TRUE(Pump(
        client, [&] { return out.ended; }, 3000, [&] { server.Drain(); }));
    server.Drain();
    EXPECT_FALSE(out.succeeded);
    EXPECT_EQ(out.errorCode, 4);
    EXPECT_EQ(out.errorText, "DNS: no reply from 1 server(s) after 2 attempt(s)");
    EXPECT_GE(out.endedAt - start, 300u);
    ASSERT_EQ(server.seen.size(), 2u);
    EXPECT_NE(server.seen[0].from.sin_port, server.seen[1].from.sin_port);
    // The second attempt starts when the first one's window has passed, counted from the
    // attempt's start: a first send that a busy machine made late does not move it.
    EXPECT_GE(server.seen[1].at - startStamp, 148u);
    EXPECT_EQ(server.seen[0].bytes, server.seen[1].bytes);  // the same query, id included
    TWireloDnsMessage q;
    ASSERT_EQ(q.Decode(server.seen[0].bytes), TDnsDecodeKind::Ok);
    EXPECT_EQ(q.Flags, TWireloDnsFlags{dfRD});
    EXPECT_TRUE(q.Additional.empty());
    client.Service(GetTickCount64());
    engine.Poll(0);  // released handles are freed at the end of a poll
    EXPECT_EQ(engine.HandleCount(), 0u) << "sockets left behind";
}

TEST(DnsClient, OnlyAMatchingReplyFromTheServerAskedCounts) {
    UdpPeer server, other;
    UdpPeer stranger("127.0.0.2");
    ASSERT_TRUE(server.Valid() && other.Valid() && stranger.Valid());
    TWireloAsyncEngine engine;
    TWireloDnsAsync client(&engine, TWireloDnsMode::dmDns);
    client.Timeout = 2000;
    client.AddServer(Ep("127.0.0.1", server.Port()));
    client.EdnsUdpSize = 8192;
    Outcome out;
    out.Bind(client);
    client.Query("9.0.77.10.in-addr.arpa", kDnsTypePTR, kDnsClassIN);
    EXPECT_EQ(client.ReceiveBuffer.size(), 8192u);
    bool answered = false;
    ASSERT_TRUE(Pump(
        client, [&] { return out.ended; }, 3000,
        [&] {
            for (const Datagram& q : server.Drain()) {
                if (answered) continue;
                answered = true;
                TWireloDnsMessage query;
                EXPECT_EQ(query.Decode(q.bytes), TDnsDecodeKind::Ok);
                ASSERT_EQ(query.Additional.size(), 1u);
                EXPECT_EQ(query.Additional[0].RRClass, 8192);  // the OPT record
                // Dropped: other id, other name, no QR, another port of the server's host,
                // another host; then the good one with the name in other letter case.
                server.SendTo(q.from, Mutated(q, [](TWireloDnsMessage& m) { ++m.Id; }));
                server.SendTo(q.from,
                              Mutated(q, [](TWireloDnsMessage& m) { m.Questions[0].Name = "8.0.77.10.in-addr.arpa"; }));
                server.SendTo(q.from, Mutated(q, [](TWireloDnsMessage& m) { m.Flags.Exclude(dfQR); }));
                other.SendTo(q.from,
                             Mutated(q, [](TWireloDnsMessage& m) { m.Answers[0].RData = NameRData("forged"); }));
                stranger.SendTo(q.from,
                                Mutated(q, [](TWireloDnsMessage& m) { m.Answers[0].RData = NameRData("forged"); }));
                server.SendTo(q.from, Mutated(q, [](TWireloDnsMessage& m) {
                                  m.Questions[0].Name = "9.0.77.10.IN-ADDR.ARPA";
                                  m.Answers[0].RData = NameRData("right.lan");
                              }));
            }
        }));
    EXPECT_TRUE(out.succeeded) << out.errorText;
    EXPECT_EQ(out.replyCount, 1);
    EXPECT_EQ(out.target, "right.lan");
    EXPECT_EQ(out.answeredBy, "127.0.0.1");
}

TEST(DnsClient, SecondServerAnswersAfterTheFirstTimesOut) {
    UdpPeer silent, second("127.0.0.2");
    ASSERT_TRUE(silent.Valid() && second.Valid());
    TWireloAsyncEngine engine;
    TWireloDnsAsync client(&engine, TWireloDnsMode::dmDns);
    client.Timeout = 100;
    client.AddServer(Ep("127.0.0.1", silent.Port()));
    client.AddServer(Ep("127.0.0.2", second.Port()));
    Outcome out;
    out.Bind(client);
    client.Query("a.lan", kDnsTypePTR, kDnsClassIN);
    ASSERT_TRUE(Pump(
        client, [&] { return out.ended; }, 3000,
        [&] {
            silent.Drain();
            for (const Datagram& q : second.Drain())
                second.SendTo(q.from, PtrReply(q.bytes.data(), q.bytes.size(), "b.lan"));
        }));
    EXPECT_TRUE(out.succeeded) << out.errorText;
    EXPECT_EQ(out.answeredBy, "127.0.0.2");
    EXPECT_EQ(out.target, "b.lan");
    EXPECT_EQ(silent.seen.size(), 2u);
}

TEST(DnsClient, TruncatedReplyIsRepeatedOverTcp) {
    enum class Tcp { Answer, ShortFrame, CloseMidReply };
    for (Tcp mode : {Tcp::Answer, Tcp::ShortFrame, Tcp::CloseMidReply}) {
        UdpPeer udp;
        ASSERT_TRUE(udp.Valid());
        Fd listener = Listen("127.0.0.1", udp.Port());
        if (!listener.Valid()) GTEST_SKIP() << "TCP port " << udp.Port() << " is taken";
        ::fcntl(listener.Get(), F_SETFL, O_NONBLOCK);
        TWireloAsyncEngine engine;
        TWireloDnsAsync client(&engine, TWireloDnsMode::dmDns);
        client.Timeout = 1000;
        client.AddServer(Ep("127.0.0.1", udp.Port()));
        Outcome out;
        out.Bind(client);
        client.Query("big.lan", kDnsTypePTR, kDnsClassIN);
        Fd conn;
        TDnsBytes in;
        bool served = false;
        ASSERT_TRUE(Pump(
            client, [&] { return out.ended; }, 3000,
            [&] {
                for (const Datagram& q : udp.Drain())
                    udp.SendTo(q.from, PtrReply(q.bytes.data(), q.bytes.size(), "udp.lan", {dfTC}));
                if (!conn.Valid()) conn = Fd(::accept4(listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
                if (!conn.Valid() || served) return;
                uint8_t buf[1024];
                const ssize_t n = ::recv(conn.Get(), buf, sizeof buf, MSG_DONTWAIT);
                if (n > 0) in.insert(in.end(), buf, buf + n);
                if (in.size() < 2 || in.size() < 2u + (in[0] << 8 | in[1])) return;
                served = true;
                TDnsBytes frame;
                if (mode == Tcp::Answer) {
                    const TDnsBytes reply = PtrReply(in.data() + 2, in.size() - 2, "tcp.lan");
                    frame = {static_cast<uint8_t>(reply.size() >> 8), static_cast<uint8_t>(reply.size())};
                    frame.insert(frame.end(), reply.begin(), reply.end());
                } else if (mode == Tcp::ShortFrame) {
                    frame = {0, 11, 1, 2, 3};
                } else {
                    frame = {0, 40, 1, 2, 3};
                }
                ::send(conn.Get(), frame.data(), frame.size(), MSG_NOSIGNAL);
                if (mode == Tcp::CloseMidReply) conn.Reset();
            }));
        switch (mode) {
            case Tcp::Answer:
                EXPECT_TRUE(out.succeeded) << out.errorText;
                EXPECT_TRUE(out.viaTcp);
                EXPECT_EQ(out.target, "tcp.lan");
                EXPECT_EQ(out.replyCount, 1);
                break;
            case Tcp::ShortFrame:
                EXPECT_EQ(out.errorCode, 5);
                EXPECT_EQ(out.errorText, "DNS: TCP reply framed as 11 bytes, shorter than a header");
                break;
            case Tcp::CloseMidReply:
                EXPECT_EQ(out.errorCode, 6);
                EXPECT_EQ(out.errorText, "DNS: the server closed the TCP connection mid-reply");
                break;
        }
        EXPECT_EQ(udp.seen.size(), 1u);
    }
}

TEST(DnsClient, MdnsAsksWithIdZeroAndTheQuBitAndTakesAnyResponseFromTheHost) {
    UdpPeer host, stranger("127.0.0.2");
    ASSERT_TRUE(host.Valid() && stranger.Valid());
    TWireloAsyncEngine engine;
    TWireloDnsAsync client(&engine, TWireloDnsMode::dmMdns);
    client.MaxReplies = 1;
    client.AddServer(Ep("127.0.0.1", host.Port()));
    Outcome out;
    out.Bind(client);
    client.Query("9.0.77.10.in-addr.arpa", kDnsTypePTR, kDnsClassIN);
    ASSERT_TRUE(Pump(
        client, [&] { return out.ended; }, 3000,
        [&] {
            for (const Datagram& q : host.Drain()) {
                TWireloDnsMessage query;
                ASSERT_EQ(query.Decode(q.bytes), TDnsDecodeKind::Ok);
                EXPECT_EQ(query.Id, 0);
                EXPECT_TRUE(query.Flags.Empty());
                ASSERT_EQ(query.Questions.size(), 1u);
                EXPECT_TRUE(query.Questions[0].UnicastResponse);
                EXPECT_EQ(q.bytes[q.bytes.size() - 2], 0x80);  // class field 0x8001
                // Another host's answer is ignored; the host's own needs no question section.
                TWireloDnsMessage m;
                ASSERT_EQ(m.Decode(PtrReply(q.bytes.data(), q.bytes.size(), "forged.local")), TDnsDecodeKind::Ok);
                m.Id = 1234;
                m.Questions.clear();
                stranger.SendTo(q.from, m.Encode());
                m.Answers[0].RData = NameRData("printer.local");
                host.SendTo(q.from, m.Encode());
            }
        }));
    EXPECT_TRUE(out.succeeded) << out.errorText;
    EXPECT_EQ(out.target, "printer.local");
    EXPECT_EQ(host.seen.size(), 1u);
}

// The first responder is 127.0.0.1, the second 127.0.0.2. The reverse name of an address is
// answered only by that address; a name that is not an address's may be answered by any.
TEST(DnsClient, LlmnrSpreadsItsSendsAndCountsEachResponderOnce) {
    const std::string ownReverse = ReverseLookupName("127.0.0.1");
    struct Case {
        const char* what;
        std::string name;  // the PTR name asked for
        int maxReplies;
        int answers;    // replies from the first responder
        bool conflict;  // the first reply has the C bit
        bool second;    // a second responder answers too
        int expectSends;
        int expectReplies;
    } cases[] = {
        {"no reply", ownReverse, 1, 0, false, false, 3, 0},
        {"one responder twice", ownReverse, 2, 2, false, false, 1, 1},
        {"conflict waits for the end", "pc.lan", 1, 1, true, true, 1, 2},
        {"only the owner answers for its address", ownReverse, 2, 1, false, true, 1, 1},
        {"a stranger's answer for an address is as if it never came", ownReverse, 1, 0, false, true, 3, 0},
        {"nobody owns another address", ReverseLookupName("10.77.0.9"), 2, 1, false, true, 3, 0},
    };
    for (const Case& c : cases) {
        UdpPeer first, second("127.0.0.2");
        ASSERT_TRUE(first.Valid() && second.Valid());
        TWireloAsyncEngine engine;
        TWireloDnsAsync client(&engine, TWireloDnsMode::dmLlmnr);
        client.Servers.clear();  // a unicast stand-in for the group: nothing leaves loopback
        client.AddServer(Ep("127.0.0.1", first.Port()));
        client.Timeout = 300;
        client.MaxReplies = c.maxReplies;
        Outcome out;
        out.Bind(client);
        const uint64_t start = GetTickCount64(), startStamp = StampClockMs();
        client.Query(c.name, kDnsTypePTR, kDnsClassIN);
        ASSERT_TRUE(Pump(
            client, [&] { return out.ended; }, 3000,
            [&] {
                for (const Datagram& q : first.Drain()) {
                    if (first.seen.size() > 1) continue;
                    const TDnsBytes reply = PtrReply(q.bytes.data(), q.bytes.size(), "pc.lan",
                                                     c.conflict ? TWireloDnsFlags{dfAA} : TWireloDnsFlags{});
                    for (int i = 0; i < c.answers; ++i) first.SendTo(q.from, reply);
                    if (c.second) second.SendTo(q.from, PtrReply(q.bytes.data(), q.bytes.size(), "other.lan"));
                }
            }));
        first.Drain();
        EXPECT_TRUE(out.succeeded) << c.what << ": " << out.errorText;
        EXPECT_EQ(static_cast<int>(first.seen.size()), c.expectSends) << c.what;
        EXPECT_EQ(out.replyCount, c.expectReplies) << c.what;
        EXPECT_EQ(out.conflict, c.conflict) << c.what;
        // Without a reply, or with a conflict, the request runs to the end of the attempt.
        if (c.answers == 0 || c.conflict || c.maxReplies > c.answers) {
            EXPECT_GE(out.endedAt - start, 290u) << c.what;
        }
        if (c.expectSends == 3 && first.seen.size() == 3) {
            // Each send has its own slot, a third of the attempt after the one before, and is
            // never sent before it. The slots count from the attempt's start, and a busy
            // machine can make any send late, the first too, so each is measured from there.
            EXPECT_GE(first.seen[1].at - startStamp, 98u);
            EXPECT_GE(first.seen[2].at - startStamp, 198u);
            EXPECT_EQ(first.seen[0].from.sin_port, first.seen[2].from.sin_port);  // one socket per attempt
        }
        TWireloDnsMessage q;
        ASSERT_EQ(q.Decode(first.seen[0].bytes), TDnsDecodeKind::Ok);
        EXPECT_TRUE(q.Flags.Empty()) << c.what;
    }
}
