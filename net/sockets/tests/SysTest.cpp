/*
 * Checks the functions that wrap the system's socket calls: classifying errno values, raising
 * exceptions, converting endpoints, polling, resolving and drawing ids. The wrappers report
 * failure through a status or a bool, some with errno set as well, and RaiseSocketStatus turns
 * such a status into a typed exception. Conversions run through tables of cases, while polling
 * uses real loopback sockets. The id tests replace the shared entropy call for one scope, and it
 * has to be restored before other code draws random bytes.
 */
#include <gtest/gtest.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "crypto/Wirelo.Crypto.Rng.h"
#include "net/sockets/Wirelo.Sys.h"
#include "net/sockets/tests/LoopbackPeer.h"
#include "platform/rtl/Rtl.Tick.h"

using namespace quenvail::net;
using namespace quenvail::net::testing;

// The same errno can mean different things by phase. EAGAIN is a would-block in a transfer but a
// connect still in progress; ECONNREFUSED is a plain error while connecting but a lost peer
// afterwards.
TEST(SocketSys, ClassifiesSystemErrors) {
    struct Case {
        int code;
        bool inConnect;
        TSysStatus status;
    };
    const Case cases[] = {
        {EINTR, false, ssInterrupted},       {ECANCELED, false, ssInterrupted},
        {EAGAIN, false, ssWouldBlock},       {EAGAIN, true, ssInProgress},
        {EINPROGRESS, false, ssInProgress},  {EINPROGRESS, true, ssInProgress},
        {ECONNRESET, false, ssDisconnected}, {ECONNABORTED, false, ssDisconnected},
        {ENOTCONN, false, ssDisconnected},   {EPIPE, false, ssDisconnected},
        {ESHUTDOWN, false, ssDisconnected},  {ETIMEDOUT, false, ssTimedOut},
        {ECONNREFUSED, true, ssError},       {ECONNREFUSED, false, ssDisconnected},
        {EINVAL, false, ssError},            {EHOSTUNREACH, true, ssError},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SysClassifyError(c.code, c.inConnect), c.status) << "errno " << c.code << " connect " << c.inConnect;
}

TEST(SocketSys, ExceptionMessagesCarryTheCodeAndTheSystemText) {
    // Without a code the message stays as given, with no bracketed suffix, and ErrorCode() is 0.
    EWireloException plain("plain message");
    EXPECT_STREQ(plain.what(), "plain message");
    EXPECT_EQ(plain.ErrorCode(), 0);

    EWireloReceiveError coded("recv timed out", ETIMEDOUT);
    EXPECT_STREQ(coded.what(), "recv timed out [110]: Connection timed out");
    EXPECT_EQ(coded.ErrorCode(), 110);

    struct Case {
        TSysStatus status;
        const char* message;
        // Names the catch clause below that has to take the exception.
        const char* kind;
    };
    // Each case passes the same ETIMEDOUT, so the status alone must choose the type and wording:
    // ssDisconnected gives "connection lost" even with code 110. A would-block counts as a
    // time-out, since that is how a blocking socket reports an expired receive time-out.
    const Case cases[] = {
        {ssTimedOut, "recv timed out [110]: Connection timed out", "timeout"},
        {ssWouldBlock, "recv timed out [110]: Connection timed out", "timeout"},
        {ssDisconnected, "recv: connection lost [110]: Connection timed out", "disconnected"},
        {ssInterrupted, "recv interrupted [110]: Connection timed out", "interrupted"},
        {ssError, "recv [110]: Connection timed out", "default"},
    };
    for (const Case& c : cases) {
        try {
            // The template argument is the type raised when the status has no exception type of
            // its own, as with ssError.
            RaiseSocketStatus<EWireloReceiveError>(c.status, "recv", ETIMEDOUT);
            ADD_FAILURE() << "nothing raised for " << c.kind;
        } catch (const EWireloTimeoutError& e) {
            EXPECT_STREQ(c.kind, "timeout");
            EXPECT_STREQ(e.what(), c.message);
        } catch (const EWireloDisconnected& e) {
            EXPECT_STREQ(c.kind, "disconnected");
            EXPECT_STREQ(e.what(), c.message);
        } catch (const EWireloInterrupted& e) {
            EXPECT_STREQ(c.kind, "interrupted");
            EXPECT_STREQ(e.what(), c.message);
        } catch (const EWireloReceiveError& e) {
            EXPECT_STREQ(c.kind, "default");
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // A status of ssOk simply returns, so a caller need not test for success first.
    EXPECT_NO_THROW(RaiseSocketStatus<EWireloReceiveError>(ssOk, "recv", 0));
}

TEST(SocketSys, EndpointsConvertToSocketAddressesAndBack) {
    // These texts are already in the form the formatter produces. The way back writes the address
    // anew from its bytes, so upper-case digits, for example, would not compare equal.
    const TEndpoint cases[] = {
        {false, "192.168.1.20", 8080, 0},
        {true, "fe80::1", 5353, 12},
        {true, "2001:db8::8:800:200c:417a", 53, 0},
    };
    for (const TEndpoint& e : cases) {
        sockaddr_storage address;
        socklen_t length = 0;
        ASSERT_TRUE(EndpointToSockAddr(e, address, length)) << e.Address;
        // 28 and 16 are the sizes of sockaddr_in6 and sockaddr_in.
        EXPECT_EQ(length, e.IsIPv6 ? 28u : 16u);
        EXPECT_EQ(address.ss_family, e.IsIPv6 ? AF_INET6 : AF_INET);
        if (e.IsIPv6) {
            EXPECT_EQ(reinterpret_cast<sockaddr_in6*>(&address)->sin6_scope_id, e.ScopeId);
        }
        TEndpoint back;
        ASSERT_TRUE(SockAddrToEndpoint(reinterpret_cast<sockaddr*>(&address), length, back));
        EXPECT_EQ(back, e);
    }
    sockaddr_storage address;
    socklen_t length = 0;
    // The text must belong to the family the flag names: an IPv6 text is not accepted as IPv4.
    EXPECT_FALSE(EndpointToSockAddr({false, "fe80::1", 1, 0}, address, length));
    // A scope travels as a number in ScopeId, as 12 does above, and not as a suffix of the text.
    EXPECT_FALSE(EndpointToSockAddr({true, "fe80::1%eth0", 1, 0}, address, length));
    // Length 10 covers 8 characters, the NUL and the x; a parser that stopped at the NUL would
    // accept 10.0.0.1.
    EXPECT_FALSE(EndpointToSockAddr({false, std::string("10.0.0.1\0x", 10), 1, 0}, address, length));
    sockaddr local{};
    local.sa_family = AF_UNIX;
    // Filled with non-default values, so that the comparison below proves a failed conversion
    // resets its output.
    TEndpoint other{true, "x", 1, 1};
    EXPECT_FALSE(SockAddrToEndpoint(&local, sizeof local, other));
    EXPECT_EQ(other, TEndpoint{});
}

TEST(SocketSys, AddressClassesAndLiterals) {
    EXPECT_TRUE(EndpointIsMulticast({false, "224.0.0.251", 0, 0}));
    EXPECT_TRUE(EndpointIsMulticast({false, "239.255.255.250", 0, 0}));
    EXPECT_FALSE(EndpointIsMulticast({false, "223.255.255.255", 0, 0}));
    EXPECT_TRUE(EndpointIsMulticast({true, "ff02::fb", 0, 0}));
    EXPECT_FALSE(EndpointIsMulticast({true, "fe80::1", 0, 0}));
    EXPECT_TRUE(EndpointIsLinkLocal({true, "fe80::1", 0, 0}));
    // The link-local prefix fe80::/10 fixes only ten bits, so it runs from fe80 to febf, and fec0
    // is the first block outside it.
    EXPECT_TRUE(EndpointIsLinkLocal({true, "febf::1", 0, 0}));
    EXPECT_FALSE(EndpointIsLinkLocal({true, "fec0::1", 0, 0}));
    EXPECT_TRUE(EndpointIsLinkLocal({false, "169.254.3.4", 0, 0}));
    EXPECT_FALSE(EndpointIsLinkLocal({false, "169.253.3.4", 0, 0}));
    // A text that does not parse belongs to no class; the answer is false rather than an error.
    EXPECT_FALSE(EndpointIsLinkLocal({false, "not an address", 0, 0}));

    EXPECT_TRUE(IsAddressLiteral("10.1.2.3"));
    EXPECT_TRUE(IsAddressLiteral("::1"));
    EXPECT_FALSE(IsAddressLiteral(""));
    EXPECT_FALSE(IsAddressLiteral("host"));
    EXPECT_FALSE(IsAddressLiteral("10.1.2"));
    // 70 digits exceed the longest address text, so the length alone must not upset the parser.
    EXPECT_FALSE(IsAddressLiteral(std::string(70, '1')));
    uint8_t bytes[16];
    ASSERT_TRUE(ParseAddressText(true, "2001:DB8::1", bytes));
    // Parsing accepts upper-case digits, and formatting returns the lower-case compressed form.
    EXPECT_EQ(FormatAddressText(true, bytes), "2001:db8::1");
}

TEST(SocketSys, PollingAnEmptySetReturnsAtOnce) {
    TPollItemArray none;
    // Starts at -1 to show that the call writes the count even when there is nothing to poll.
    int ready = -1;
    const uint64_t start = quenvail::rtl::GetTickCount64();
    // A bare poll() on no descriptors would sleep for the full 10 seconds, hence the elapsed-time
    // check below.
    EXPECT_EQ(SysPoll(none, 10000, ready), ssOk);
    EXPECT_EQ(ready, 0);
    EXPECT_LT(quenvail::rtl::GetTickCount64() - start, 1000u);
}

TEST(SocketSys, PollReportsEventsAsBits) {
    Fd listener = Listen();
    Fd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a = Loopback4("127.0.0.1", LocalPort(listener.Get()));
    ASSERT_EQ(::connect(client.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    Fd peer = Accept(listener.Get());
    ASSERT_EQ(::send(peer.Get(), "x", 1, 0), 1);
    // Waits for the byte to arrive, so the poll below must find the client both readable and
    // writable.
    ASSERT_TRUE(WaitFor(client.Get(), POLLIN, 5000));
    TPollItemArray items{{client.Get(), kPollReadable | kPollWritable, 0}, {listener.Get(), kPollReadable, 0}};
    int ready = 0;
    ASSERT_EQ(SysPoll(items, 1000, ready), ssOk);
    // Counts items, not bits: the client has two events set but adds one. The listener adds none,
    // since its only connection was already accepted.
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(items[0].REvents, kPollReadable | kPollWritable);
    EXPECT_EQ(items[1].REvents, 0);

    // A socket that never connected reports a hang-up without readability.
    Fd fresh(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    TPollItemArray hup{{fresh.Get(), kPollReadable, 0}};
    ASSERT_EQ(SysPoll(hup, 0, ready), ssOk);
    // The mask drops every other bit, so the check concerns only hang-up and readability.
    EXPECT_EQ(hup[0].REvents & (kPollHangUp | kPollReadable), kPollHangUp);

    // A descriptor that is not open reports the invalid bit and nothing else.
    const int gone = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(gone, 0);
    ::close(gone);
    // The number must stay unused between the close and the poll: a descriptor opened in between
    // could take it over and be polled instead.
    TPollItemArray invalid{{gone, kPollReadable | kPollWritable, 0}};
    ASSERT_EQ(SysPoll(invalid, 0, ready), ssOk);
    EXPECT_EQ(invalid[0].REvents, kPollInvalid);
}

TEST(SocketSys, SocketsAreCloseOnExecAndResolveKeepsLiteralOrder) {
    TSocket s = kInvalidSocket;
    ASSERT_EQ(SysSocket(false, true, s), ssOk);
    // Without this flag, a program started by this process would inherit the socket and could keep
    // the connection open after our own close.
    EXPECT_TRUE(::fcntl(s, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(SysClose(s), ssOk);

    TEndpointArray list;
    ASSERT_EQ(SysResolve("::1", 80, false, list, true), ssOk);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], (TEndpoint{true, "::1", 80, 0}));
    // Numeric-only resolution never asks a name service: a name fails with EINVAL.
    errno = 0;
    EXPECT_EQ(SysResolve("host:80", 80, false, list, true), ssError);
    EXPECT_EQ(errno, EINVAL);
    // The list still held ::1 from the call before, so a failed resolve also clears old results.
    EXPECT_TRUE(list.empty());
    // Length 14 keeps the NUL and the text after it. The numeric-only argument is left out here,
    // so the refusal does not depend on it.
    EXPECT_EQ(SysResolve(std::string("127.0.0.1\0evil", 14), 80, false, list), ssError);
    EXPECT_EQ(errno, EINVAL);
}

namespace {

// Draws ids from a seeded state: none equals the one before it, and the top 16 bits that
// DNS uses spread over the range.
void ExpectIdsSpreadWithoutBackToBackRepeats(uint64_t& state) {
    std::set<uint64_t> seen;
    uint64_t previous = NextId(state);
    for (int i = 0; i < 1000; ++i) {
        const uint64_t id = NextId(state);
        EXPECT_NE(id, previous);
        previous = id;
        seen.insert(id >> 48);
    }
    // 1000 draws from 65536 values should collide about 8 times, leaving some 992 distinct; 900
    // leaves a wide margin against chance failures.
    EXPECT_GT(seen.size(), 900u);
}

// Replaces the system random source's entropy call for one scope.
class EntropyOverride {
public:
    explicit EntropyOverride(quenvail::crypto::testhooks::TEntropyCall call) {
        quenvail::crypto::testhooks::SetEntropyCall(call);
    }
    // Runs on every exit from the scope, including a failed ASSERT. It sets null instead of the
    // previous call, so overrides do not nest.
    ~EntropyOverride() { quenvail::crypto::testhooks::SetEntropyCall(nullptr); }
    // A copy's destructor would remove the override while the original still counted on it.
    EntropyOverride(const EntropyOverride&) = delete;
    EntropyOverride& operator=(const EntropyOverride&) = delete;
};

}  // namespace

TEST(SocketSys, IdsAreRandomAndNeverRepeatBackToBack) {
    uint64_t a = 0, b = 0;
    SeedIdState(a, 1);
    SeedIdState(b, 1);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);  // same salt, same millisecond: still different
    ExpectIdsSpreadWithoutBackToBackRepeats(a);
}

TEST(SocketSys, IdsComeFromTheSystemRandomSourceAndFallBackWithoutIt) {
    {
        // A source stuck on one word: the seed is that word, and the next id still differs.
        EntropyOverride stuck([](void* buffer, size_t length) -> ssize_t {
            std::memset(buffer, 0xAB, length);
            // Reports the whole request as filled, so the caller has no short read to handle.
            return static_cast<ssize_t>(length);
        });
        uint64_t state = 0;
        SeedIdState(state, 1);
        // Eight bytes of 0xAB with nothing mixed in: the salt leaves no mark when the source
        // works.
        EXPECT_EQ(state, 0xABABABABABABABABull);
        // The source keeps offering the value the state already holds, so NextId must not return
        // such a draw unchanged.
        EXPECT_NE(NextId(state), 0xABABABABABABABABull);
    }
    // A failing source: the seeds and ids come from the fallback, with the same guarantees.
    EntropyOverride failing([](void*, size_t) -> ssize_t {
        errno = EIO;
        return -1;
    });
    uint64_t a = 0, b = 0;
    SeedIdState(a, 1);
    // The salt is the same and the source yields nothing, so the fallback itself must differ from
    // one call to the next.
    SeedIdState(b, 1);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    ExpectIdsSpreadWithoutBackToBackRepeats(a);
}
