#pragma once
// The value types in which the whole program holds network addresses (IPv4/IPv6 records,
// MAC addresses, ranges, lists, socket addresses) and the free functions that build,
// print, parse, classify, compare and do subnet arithmetic on them.
//
// Records are zero-filled before they are set, but a record once holding an IPv6 address
// keeps its last 12 bytes when an IPv4 address is written over it, so equality compares
// only the bytes the family uses. IPv4 and IPv6 numbers are kept in network byte order and
// converted to host order only to compare or count.

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenvail::net {

enum class TAddrType : uint8_t { atIPv4 = 0, atIPv6 = 1 };

using TIn6_addr = std::array<uint8_t, 16>;
using TIPv4Bytes = std::array<uint8_t, 4>;

// An IPv4 or IPv6 address with an IPv6 scope (interface index, 0 for none).
// The padding is explicit so that the record's size and layout are fixed.
struct TIPAddr {
    TAddrType AddrType = TAddrType::atIPv4;
    uint8_t Reserved[3] = {0, 0, 0};
    union {
        uint32_t V4;  // network order: the dotted octets in memory order
        TIn6_addr V6{};
    };
    uint32_t ScopeId = 0;

    // Equality of family, scope and the address bytes the family uses (what address lists
    // compare); the bytes an IPv4 address leaves unused and the padding are not compared.
    friend bool operator==(const TIPAddr& a, const TIPAddr& b) {
        if (a.AddrType != b.AddrType || a.ScopeId != b.ScopeId) return false;
        if (a.AddrType == TAddrType::atIPv4) return a.V4 == b.V4;
        return a.V6 == b.V6;
    }
};
static_assert(sizeof(TIPAddr) == 24, "TIPAddr must have no hidden padding");

// Numeric order: IPv4 before IPv6; IPv4 as 32-bit numbers; IPv6 as 128-bit numbers, then scope.
bool operator<(const TIPAddr& a, const TIPAddr& b);
bool operator>(const TIPAddr& a, const TIPAddr& b);

using THWBytes = std::array<uint8_t, 6>;

// A 6-byte MAC address, ordered as the 48-bit big-endian number of its bytes.
struct THWAddr {
    THWBytes Bytes{};

    uint8_t GetByte(int index) const { return Bytes.at(static_cast<size_t>(index)); }
    void SetByte(int index, uint8_t value) { Bytes.at(static_cast<size_t>(index)) = value; }
    uint8_t operator[](int index) const { return GetByte(index); }
    uint8_t& operator[](int index) { return Bytes.at(static_cast<size_t>(index)); }

    // Lexicographic byte order is the order of the 48-bit big-endian value.
    friend auto operator<=>(const THWAddr&, const THWAddr&) = default;
};

extern const THWAddr ZeroHWAddr;       // six 0x00 bytes: a missing MAC
extern const THWAddr BroadcastHWAddr;  // six 0xFF bytes

// An inclusive address range.
struct TIPAddrPair {
    TIPAddr First;
    TIPAddr Last;
};

// A list of addresses (own addresses, gateways, DNS servers).
class TIPAddrList : public std::vector<TIPAddr> {
public:
    using std::vector<TIPAddr>::vector;
    // Appends the record when no byte-equal record is in the list yet.
    void AddUnique(const TIPAddr& addr);
};

// A socket address in the native layout (sockaddr_in or sockaddr_in6) for a record and port.
class TSockInfo {
public:
    TSockInfo(const TIPAddr& addr, uint16_t port);
    const sockaddr* Addr() const { return reinterpret_cast<const sockaddr*>(&storage_); }
    int32_t AddrLen() const { return length_; }

private:
    sockaddr_storage storage_{};
    int32_t length_ = 0;
};

// ---- Construction and conversion ------------------------------------------------------
TIPAddr IPv4Addr(uint32_t v4NetworkOrder);
TIPAddr IPv6Addr(const TIn6_addr& v6);
TIPAddrPair IPAddrPair(const TIPAddr& first, const TIPAddr& last);
TIPAddrPair IPv4AddrPair(uint32_t firstNetworkOrder, uint32_t lastNetworkOrder);
std::vector<uint8_t> IPAddrToBytes(const TIPAddr& addr);
TIPAddr BytesToIPAddr(std::span<const uint8_t> bytes);  // raises EConvertError unless 4 or 16 bytes
std::vector<uint8_t> HWAddrToBytes(const THWAddr& mac);
THWAddr BytesToHWAddr(std::span<const uint8_t> bytes);
uint64_t HWAddrToInt64(const THWAddr& mac);

uint32_t NetToHostLong(uint32_t v);
uint32_t HostToNetLong(uint32_t v);
uint16_t NetToHostShort(uint16_t v);
uint16_t HostToNetShort(uint16_t v);

// ---- Text forms -----------------------------------------------------------------------
std::string IPv4ToStr(uint32_t v4NetworkOrder);
std::string IPv6ToStr(const TIn6_addr& v6);
std::string ScopeIdToStr(uint32_t scopeId);
std::string IPAddrToStr(const TIPAddr& addr);
std::string IPAddrToURLHost(const TIPAddr& addr);
std::string HWAddrToStr(const THWAddr& mac, char separator);
std::string HWAddrToHex(const THWAddr& mac);

[[nodiscard]] bool TryStrToIPAddr(std::string_view text, TIPAddr& addr);
[[nodiscard]] TIPAddr StrToIPAddr(std::string_view text);  // raises EConvertError
[[nodiscard]] bool TryStrToIPv4(std::string_view text, TIPv4Bytes& bytes);
[[nodiscard]] bool TryStrToIPv6(std::string_view text, TIn6_addr& bytes);
[[nodiscard]] THWAddr StrToHWAddrValue(std::string_view text);
[[nodiscard]] bool TryStrToHWAddr(std::string_view text, THWAddr& mac);
[[nodiscard]] bool IsValidHWAddrStr(std::string_view text);

// Removes every character with the Unicode White_Space property, wherever it stands.
std::string RemoveWhiteSpace(std::string_view text);

// ---- Comparison and ordering ----------------------------------------------------------
bool IPAddrEqual(const TIPAddr& a, const TIPAddr& b);
int CompareIPAddr(const TIPAddr& a, const TIPAddr& b);
bool IPAddrInRange(const TIPAddr& addr, const TIPAddr& first, const TIPAddr& last);
bool HWAddrEqual(const THWAddr& a, const THWAddr& b);
int CompareHWAddr(const THWAddr& a, const THWAddr& b);
bool IsValidAddrPair(const TIPAddrPair& pair);

// ---- Classification -------------------------------------------------------------------
bool IsUnspecifiedAddr(const TIPAddr& addr);
bool IsLoopbackAddr(const TIPAddr& addr);
bool IsMulticastAddr(const TIPAddr& addr);
bool IsBroadcastAddr(const TIPAddr& addr);
bool IsNetworkAddr(const TIPAddr& addr);
bool IsLinkLocalAddr(const TIPAddr& addr);
bool IsPrivateAddr(const TIPAddr& addr);
bool IsHostAddr(const TIPAddr& addr);

// ---- Subnet arithmetic ----------------------------------------------------------------
int MaskBitCount(uint32_t mask);
// Addr and Mask in network order; false (outputs untouched) when either is 0.
bool SubnetBounds(uint32_t addr, uint32_t mask, uint32_t& network, uint32_t& broadcast);
bool IsSamePrefix(const TIPAddr& a, const TIPAddr& b, int prefixLen);

}  // namespace quenvail::net

template <>
struct std::hash<quenvail::net::THWAddr> {
    size_t operator()(const quenvail::net::THWAddr& mac) const noexcept {
        return std::hash<uint64_t>{}(quenvail::net::HWAddrToInt64(mac));
    }
};
