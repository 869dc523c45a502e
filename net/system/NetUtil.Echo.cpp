/*
 * Turns an address into a ping result or a MAC. Echo picks the IPv4 or IPv6 method of the platform
 * pinger, and Ping rounds what it reports. MAC look-ups read a fresh neighbour table through
 * FindInNeighbourTable, while ProbeHWAddr first sends traffic so that the kernel fills that table,
 * then polls it.
 */
#include "net/system/NetUtil.Echo.h"

#include "net/system/NetUtil.PhysMap.h"
#include "platform/rtl/Rtl.Tick.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace quenvail::net {

bool TPing::Ping(const TIPAddr& addr, uint32_t timeoutMs, uint32_t& roundTripMs, uint32_t& ttl) {
    TEchoResult result;
    const bool ok = Echo(addr, timeoutMs, result);
    // Echo resets the result first, so after a failure that recorded nothing both outputs are 0.
    roundTripMs = WholeMilliseconds(result.RoundTrip);
    ttl = result.TTL;
    return ok;
}

uint32_t WholeMilliseconds(double roundTrip) {
    const double rounded = std::round(roundTrip);
    // Clamping comes before the cast because converting an out-of-range double is undefined; 0.4
    // gives 0 and 12.5 gives 13.
    return rounded <= 0 ? 0 : (rounded >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(rounded));
}

bool TPing::Echo(const TIPAddr& addr, uint32_t timeoutMs, TEchoResult& result) {
    result = TEchoResult{};
    if (addr.AddrType == TAddrType::atIPv4)
        EchoV4(addr.V4, timeoutMs, result);
    else if (addr.AddrType == TAddrType::atIPv6)
        EchoV6(addr.V6, addr.ScopeId, timeoutMs, result);
    // An address of neither family reaches no Echo method, so Status stays EchoNotSent and the
    // answer is false.
    return result.Status == EchoReplied;
}

bool TPing::LookupHWAddr(const TIPAddr& addr, THWAddr& mac, int32_t& age, uint32_t ifIndex) {
    uint8_t kind = 0;
    return FindInNeighbourTable(addr, ifIndex, 1, mac, age, kind);
}

bool TPing::ProbeHWAddr(const TIPAddr& addr, uint32_t /*ifIndex*/, THWAddr& mac) {
    using namespace std::chrono_literals;
    mac = ZeroHWAddr;
    const TSockInfo target(addr, 9);
    const int domain = addr.AddrType == TAddrType::atIPv4 ? AF_INET : AF_INET6;
    const int fd = socket(domain, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return false;
    const uint8_t zero = 0;
    ssize_t sent;
    do {
        sent = sendto(fd, &zero, 1, MSG_NOSIGNAL, target.Addr(), static_cast<socklen_t>(target.AddrLen()));
    } while (sent < 0 && errno == EINTR);
    // The byte is already with the kernel, and resolution goes on without the socket.
    close(fd);
    if (sent != 1) return false;

    const uint64_t start = rtl::GetTickCount64();
    auto table = NewPlatformPhysMap();
    table->Family = addr.AddrType;
    std::this_thread::sleep_for(5ms);
    for (;;) {
        table->Refresh();
        int32_t age = 0;
        uint8_t kind = 0;
        if (table->FindHWAddr(addr, 0, mac, age, kind)) return true;
        // The time is checked after the look-up, so the table is read at least once; unsigned
        // subtraction gives the elapsed milliseconds.
        if (rtl::GetTickCount64() - start >= 1000) return false;
        std::this_thread::sleep_for(50ms);
    }
}

bool PingAddr(const TIPAddr& addr, uint32_t timeoutMs, uint32_t& roundTripMs, uint32_t& ttl) {
    auto ping = NewPlatformPing();
    return ping->Ping(addr, timeoutMs, roundTripMs, ttl);
}

bool ResolveHWAddr(const TIPAddr& addr, THWAddr& mac, uint32_t ifIndex) {
    auto ping = NewPlatformPing();
    int32_t age = 0;
    return ping->LookupHWAddr(addr, mac, age, ifIndex);
}

bool FindInNeighbourTable(const TIPAddr& addr, uint32_t ifIndex, uint8_t flag, THWAddr& mac, int32_t& age,
                          uint8_t& kind) {
    mac = ZeroHWAddr;
    age = -1;
    kind = 0;
    if (!IsHostAddr(addr)) return false;
    auto table = NewPlatformPhysMap();
    table->Family = addr.AddrType;
    table->Flag = flag;
    table->Refresh();
    return table->FindHWAddr(addr, ifIndex, mac, age, kind);
}

}  // namespace quenvail::net
