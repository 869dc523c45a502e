/*
 * Converts, compares and classifies IP and MAC addresses. IPv4 values are kept in network byte
 * order, so code that orders them or does arithmetic first swaps to host order, while byte copies
 * and text output use the memory as it lies. Text goes through RemoveWhiteSpace and the Try
 * parsers, and StrToIPAddr turns their failure into an exception. Range and class tests build on
 * IPAddrInRange and the ordering operators. An address of neither family gives empty text or bytes
 * and false from the class tests.
 */
#include "net/addr/NetUtil.h"

#include "platform/os/OSUtil.InterfaceIndex.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.IntParse.h"
#include "platform/rtl/Rtl.Text.h"

#include <net/if.h>

#include <algorithm>
#include <bit>
#include <limits>

namespace quenvail::net {

// Zero also serves as the "no address" result of the MAC parsers below.
const THWAddr ZeroHWAddr{};
const THWAddr BroadcastHWAddr{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

namespace {

// IPv6 text is written in lower case and MAC text in upper case.
constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

bool IsIPv4(const TIPAddr& a) { return a.AddrType == TAddrType::atIPv4; }
bool IsIPv6(const TIPAddr& a) { return a.AddrType == TAddrType::atIPv6; }

// The last octet as written in dotted text.
uint8_t LastOctet(const TIPAddr& a) { return static_cast<uint8_t>(NetToHostLong(a.V4) & 0xFF); }
uint8_t FirstOctet(const TIPAddr& a) { return static_cast<uint8_t>(NetToHostLong(a.V4) >> 24); }

// Compares two 16-byte addresses as 128-bit numbers with byte 0 most significant.
int CompareV6Bytes(const TIn6_addr& a, const TIn6_addr& b) {
    // memcmp promises only the sign of its result, so it is brought to -1, 0 or 1.
    const int c = std::memcmp(a.data(), b.data(), a.size());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Compares instead of subtracting, since a 64-bit difference may not fit in an int.
int Sign(uint64_t a, uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Decodes one UTF-8 sequence at text[i]; returns its length and the code point, or
// length 1 and -1 for a byte that does not start a well-formed sequence.
size_t DecodeUtf8(std::string_view text, size_t i, int32_t& cp) {
    // The caller must pass i < text.size(). The answer is at least 1 in every case, so a loop that
    // advances by it always ends.
    const auto b0 = static_cast<uint8_t>(text[i]);
    cp = -1;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len = 0;
    int32_t value = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        value = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        value = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        value = b0 & 0x07;
    } else {
        // A continuation byte without a start, or a byte from 0xF8 up, is passed over alone.
        return 1;
    }
    // A sequence cut off by the end of the text must not be read past it.
    if (i + len > text.size()) return 1;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<uint8_t>(text[i + k]);
        if ((b & 0xC0) != 0x80) return 1;
        // Each continuation byte adds six bits: E2 80 89 starts as 2, becomes 0x80 and ends as
        // 0x2009, a thin space.
        value = (value << 6) | (b & 0x3F);
    }
    cp = value;
    return len;
}

// The -1 of an undecodable byte matches nothing here, so such bytes stay in the text and make the
// later parse fail.
bool IsUnicodeWhiteSpace(int32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

// Splits at every separator, keeping empty parts ("a..b" gives three parts).
std::vector<std::string_view> SplitStrict(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t pos = text.find(separator, start);
        if (pos == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

// One IPv6 group: 1 to 4 hexadecimal digits of either case.
bool ParseHexGroup(std::string_view part, uint16_t& value) {
    // With at most four digits the value cannot exceed 0xFFFF, so the cast below loses nothing.
    if (part.empty() || part.size() > 4) return false;
    uint32_t v = 0;
    for (char c : part) {
        const int d = rtl::HexDigitValue(c);
        if (d < 0) return false;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    value = static_cast<uint16_t>(v);
    return true;
}

// Groups are stored high byte first: group 7 fills bytes 14 and 15.
void StoreGroup(TIn6_addr& bytes, size_t group, uint16_t value) {
    bytes[2 * group] = static_cast<uint8_t>(value >> 8);
    bytes[2 * group + 1] = static_cast<uint8_t>(value & 0xFF);
}

// A zone is a scope number up to 2^32-1, or an interface name of this host.
bool ParseZone(std::string_view zone, uint32_t& scopeId) {
    if (zone.empty()) return false;
    uint64_t number = 0;
    // The number form is tried first, so an interface whose name is all digits cannot be given by
    // name. A number above 32 bits is refused without trying it as a name.
    if (rtl::TryStrToUInt64(zone, number)) {
        if (number > std::numeric_limits<uint32_t>::max()) return false;
        scopeId = static_cast<uint32_t>(number);
        return true;
    }
    // IF_NAMESIZE counts the closing NUL, so a name of that many characters cannot exist.
    if (zone.size() >= IF_NAMESIZE) return false;
    scopeId = os::InterfaceNameToIndex(zone);
    return scopeId != 0;
}

}  // namespace

// ---- Records --------------------------------------------------------------------------

void TIPAddrList::AddUnique(const TIPAddr& addr) {
    // The linear search keeps the order in which addresses were first added; the cost grows with
    // the list.
    if (std::find(begin(), end(), addr) == end()) push_back(addr);
}

// Fills the socket structure that fits the family and sets its length. For an address of neither
// family the constructor writes nothing.
TSockInfo::TSockInfo(const TIPAddr& addr, uint16_t port) {
    if (IsIPv4(addr)) {
        auto* sin = reinterpret_cast<sockaddr_in*>(&storage_);
        sin->sin_family = AF_INET;
        sin->sin_port = HostToNetShort(port);
        // The address is already in network order and is copied as is; only the port needs a swap.
        sin->sin_addr.s_addr = addr.V4;
        length_ = sizeof(sockaddr_in);
    } else if (IsIPv6(addr)) {
        auto* sin6 = reinterpret_cast<sockaddr_in6*>(&storage_);
        sin6->sin6_family = AF_INET6;
        sin6->sin6_port = HostToNetShort(port);
        std::memcpy(&sin6->sin6_addr, addr.V6.data(), 16);
        sin6->sin6_scope_id = addr.ScopeId;
        length_ = sizeof(sockaddr_in6);
    }
}

// ---- Construction and conversion ------------------------------------------------------

TIPAddr IPv4Addr(uint32_t v4NetworkOrder) {
    TIPAddr a{};
    a.AddrType = TAddrType::atIPv4;
    a.V4 = v4NetworkOrder;
    return a;
}

// The scope is not a parameter and keeps its default; TryStrToIPAddr sets it afterwards.
TIPAddr IPv6Addr(const TIn6_addr& v6) {
    TIPAddr a{};
    a.AddrType = TAddrType::atIPv6;
    a.V6 = v6;
    return a;
}

TIPAddrPair IPAddrPair(const TIPAddr& first, const TIPAddr& last) { return TIPAddrPair{first, last}; }

TIPAddrPair IPv4AddrPair(uint32_t firstNetworkOrder, uint32_t lastNetworkOrder) {
    return TIPAddrPair{IPv4Addr(firstNetworkOrder), IPv4Addr(lastNetworkOrder)};
}

std::vector<uint8_t> IPAddrToBytes(const TIPAddr& addr) {
    if (IsIPv4(addr)) {
        // Network order puts the first octet at the lowest address, so the bytes in memory are
        // already in dotted order.
        const auto* p = reinterpret_cast<const uint8_t*>(&addr.V4);
        return {p, p + 4};
    }
    // Only the 16 address bytes are given, so a scope is lost on the way through bytes and back.
    if (IsIPv6(addr)) return {addr.V6.begin(), addr.V6.end()};
    return {};
}

// The length alone decides the family: 4 bytes are IPv4, 16 are IPv6, and other lengths raise.
TIPAddr BytesToIPAddr(std::span<const uint8_t> bytes) {
    if (bytes.size() == 4) {
        uint32_t v4 = 0;
        std::memcpy(&v4, bytes.data(), 4);
        return IPv4Addr(v4);
    }
    if (bytes.size() == 16) {
        TIn6_addr v6{};
        std::copy(bytes.begin(), bytes.end(), v6.begin());
        return IPv6Addr(v6);
    }
    throw rtl::EConvertError("An IP address needs 4 or 16 bytes, not " + std::to_string(bytes.size()));
}

std::vector<uint8_t> HWAddrToBytes(const THWAddr& mac) { return {mac.Bytes.begin(), mac.Bytes.end()}; }

THWAddr BytesToHWAddr(std::span<const uint8_t> bytes) {
    THWAddr mac{};
    // Shorter input leaves the remaining bytes at zero, and bytes after the sixth are ignored.
    std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), 6), mac.Bytes.begin());
    return mac;
}

uint64_t HWAddrToInt64(const THWAddr& mac) {
    uint64_t v = 0;
    // The first byte ends up most significant, so 00:1A:2B:3C:4D:5E becomes 0x001A2B3C4D5E and
    // numeric order equals byte order. CompareHWAddr and the vendor look-up depend on this.
    for (uint8_t b : mac.Bytes) v = (v << 8) | b;
    return v;
}

// The program runs on little-endian machines only, so network order is a byte swap away.
static_assert(std::endian::native == std::endian::little, "little-endian hosts only");
uint32_t NetToHostLong(uint32_t v) { return __builtin_bswap32(v); }
uint32_t HostToNetLong(uint32_t v) { return __builtin_bswap32(v); }
uint16_t NetToHostShort(uint16_t v) { return __builtin_bswap16(v); }
uint16_t HostToNetShort(uint16_t v) { return __builtin_bswap16(v); }

// ---- Text forms -----------------------------------------------------------------------

std::string IPv4ToStr(uint32_t v4NetworkOrder) {
    const auto* o = reinterpret_cast<const uint8_t*>(&v4NetworkOrder);
    std::string s;
    s.reserve(15);
    for (int i = 0; i < 4; ++i) {
        if (i) s += '.';
        s += std::to_string(o[i]);
    }
    return s;
}

std::string IPv6ToStr(const TIn6_addr& v6) {
    uint16_t groups[8];
    for (size_t g = 0; g < 8; ++g) groups[g] = static_cast<uint16_t>(v6[2 * g] << 8 | v6[2 * g + 1]);

    // The first longest run of zero groups, single zero groups included, becomes "::".
    int runStart = -1;
    int runLength = 0;
    for (int start = 0; start < 8; ++start) {
        int n = 0;
        while (start + n < 8 && groups[start + n] == 0) ++n;
        // The strict comparison keeps the first of equally long runs: in 1:0:0:2:0:0:3:4 the pair
        // after the 1 is shortened.
        if (n > runLength) {
            runLength = n;
            runStart = start;
        }
    }

    std::string s;
    s.reserve(39);
    for (int g = 0; g < 8; ++g) {
        if (g == runStart) {
            // The group before the run has already written one colon, so only a run at group 0
            // writes both. For 1:0:0:0:0:0:0:8 the text is "1:", then ":", g moves to 6 and the
            // loop steps on to group 7, giving "1::8".
            s += (g == 0) ? "::" : ":";
            g += runLength - 1;
            continue;
        }
        const uint16_t v = groups[g];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned nibble = (v >> shift) & 0xF;
            // Leading zeros are dropped, but the last digit is always written, so a zero group
            // outside the shortened run shows as "0".
            if (nibble || started || shift == 0) {
                s += kLowerHex[nibble];
                started = true;
            }
        }
        if (g != 7) s += ':';
    }
    return s;
}

std::string ScopeIdToStr(uint32_t scopeId) { return scopeId == 0 ? std::string() : std::to_string(scopeId); }

std::string IPAddrToStr(const TIPAddr& addr) {
    if (IsIPv4(addr)) return IPv4ToStr(addr.V4);
    if (IsIPv6(addr)) {
        std::string s = IPv6ToStr(addr.V6);
        if (addr.ScopeId != 0) {
            s += '%';
            s += ScopeIdToStr(addr.ScopeId);
        }
        return s;
    }
    return {};
}

std::string IPAddrToURLHost(const TIPAddr& addr) {
    if (IsIPv4(addr)) return IPv4ToStr(addr.V4);
    if (IsIPv6(addr)) {
        std::string s = "[";
        s += IPv6ToStr(addr.V6);
        if (addr.ScopeId != 0) {
            // Inside a URL the percent sign must itself be escaped, so scope 3 on fe80::1 gives
            // [fe80::1%253].
            s += "%25";
            s += ScopeIdToStr(addr.ScopeId);
        }
        s += ']';
        return s;
    }
    return {};
}

std::string HWAddrToStr(const THWAddr& mac, char separator) {
    std::string s;
    s.reserve(17);
    for (size_t i = 0; i < 6; ++i) {
        if (i && separator != '\0') s += separator;
        s += kUpperHex[mac.Bytes[i] >> 4];
        s += kUpperHex[mac.Bytes[i] & 0xF];
    }
    return s;
}

std::string HWAddrToHex(const THWAddr& mac) { return HWAddrToStr(mac, '\0'); }

std::string RemoveWhiteSpace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        int32_t cp = 0;
        const size_t len = DecodeUtf8(text, i, cp);
        // Whole sequences are copied or dropped, so characters of several bytes are never split.
        if (!IsUnicodeWhiteSpace(cp)) out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

bool TryStrToIPv4(std::string_view text, TIPv4Bytes& bytes) {
    // White space goes everywhere, not just at the ends, so "192. 168.1.1" is accepted.
    const std::string clean = RemoveWhiteSpace(text);
    const auto parts = SplitStrict(clean, '.');
    if (parts.size() != 4) return false;
    TIPv4Bytes out{};
    for (size_t i = 0; i < 4; ++i) {
        int64_t v = 0;
        // The range is tested on the 64-bit value before the cast, so 256 fails instead of
        // wrapping to 0.
        if (!rtl::TryStrToInt64(parts[i], v) || v < 0 || v > 255) return false;
        out[i] = static_cast<uint8_t>(v);
    }
    // The caller's bytes change only after all four parts were good.
    bytes = out;
    return true;
}

bool TryStrToIPv6(std::string_view text, TIn6_addr& bytes) {
    const std::string s = RemoveWhiteSpace(text);
    const size_t n = s.size();
    if (n < 2 || s.find(':') == std::string::npos || s.find(":::") != std::string::npos) return false;
    // A single colon at either end is refused; "::" may stand there.
    if (s[0] == ':' && s[1] != ':') return false;
    if (s[n - 1] == ':' && s[n - 2] != ':') return false;
    const size_t firstDouble = s.find("::");
    const bool hasDouble = firstDouble != std::string::npos;
    // With two gaps it would be unclear how many zero groups each stands for.
    if (hasDouble && s.find("::", firstDouble + 2) != std::string::npos) return false;

    TIn6_addr out{};
    const auto parts = SplitStrict(s, ':');
    // A gap at one end next to seven groups splits into nine parts: "1:2:3:4:5:6:7::" gives seven
    // groups and two empty parts.
    if (hasDouble ? parts.size() > 9 : parts.size() != 8) return false;

    // Groups before the gap are written from group 0 upward; at the first empty part the
    // walk turns round and writes the trailing groups from group 7 downward.
    size_t gap = parts.size();
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].empty()) {
            gap = i;
            break;
        }
        uint16_t v = 0;
        if (i >= 8 || !ParseHexGroup(parts[i], v)) return false;
        StoreGroup(out, i, v);
    }
    if (gap < parts.size()) {
        if (!hasDouble) return false;
        size_t group = 8;
        // For "1::8" the parts are "1", empty and "8", so the gap is 1 and the 8 goes into group
        // 7. In "::1" the second empty part ends the walk. Groups not written stay zero.
        for (size_t i = parts.size(); i-- > gap + 1 && !parts[i].empty();) {
            uint16_t v = 0;
            // Leading groups hold 0 to gap - 1, so the trailing ones must not go below gap.
            if (group <= gap || !ParseHexGroup(parts[i], v)) return false;
            StoreGroup(out, --group, v);
        }
    }
    bytes = out;
    return true;
}

bool TryStrToIPAddr(std::string_view text, TIPAddr& addr) {
    // The reset means a failed parse leaves a default address, not the caller's old value.
    addr = TIPAddr{};
    const std::string s = RemoveWhiteSpace(text);
    TIPv4Bytes v4{};
    if (TryStrToIPv4(s, v4)) {
        uint32_t value = 0;
        std::memcpy(&value, v4.data(), 4);
        addr = IPv4Addr(value);
        return true;
    }
    if (s.find(':') == std::string::npos) return false;

    std::string_view address = s;
    uint32_t scopeId = 0;
    const size_t percent = s.find('%');
    // The zone is cut off before the address is parsed: "fe80::1%3" gives the address fe80::1 and
    // scope 3. Both views point into s, which must outlive them.
    if (percent != std::string::npos) {
        address = std::string_view(s).substr(0, percent);
        if (!ParseZone(std::string_view(s).substr(percent + 1), scopeId)) return false;
    }
    TIn6_addr v6{};
    if (!TryStrToIPv6(address, v6)) return false;
    addr = IPv6Addr(v6);
    addr.ScopeId = scopeId;
    return true;
}

TIPAddr StrToIPAddr(std::string_view text) {
    TIPAddr addr{};
    if (!TryStrToIPAddr(text, addr))
        throw rtl::EConvertError("Unrecoginised IP address format (" + std::string(text) + ")");
    return addr;
}

THWAddr StrToHWAddrValue(std::string_view text) {
    std::string digits;
    digits.reserve(text.size());
    // Separators are dropped wherever they stand, so 00-1A-2B-3C-4D-5E and 001A.2B3C.4D5E read
    // alike. Spaces are kept and spoil the length test below.
    for (char c : text)
        if (c != '-' && c != '.' && c != ':') digits += c;
    THWAddr mac{};
    if (digits.size() != 12) return mac;
    for (size_t i = 0; i < 6; ++i) {
        uint16_t v = 0;
        // An unreadable pair leaves its byte at zero.
        if (ParseHexGroup(std::string_view(digits).substr(2 * i, 2), v)) mac.Bytes[i] = static_cast<uint8_t>(v);
    }
    return mac;
}

bool TryStrToHWAddr(std::string_view text, THWAddr& mac) {
    mac = StrToHWAddrValue(text);
    // Zero marks failure, so a text of twelve zeros is also reported as unreadable.
    return mac != ZeroHWAddr;
}

bool IsValidHWAddrStr(std::string_view text) { return StrToHWAddrValue(text) != ZeroHWAddr; }

// ---- Comparison and ordering ----------------------------------------------------------

bool IPAddrEqual(const TIPAddr& a, const TIPAddr& b) {
    if (a.AddrType != b.AddrType) return false;
    if (IsIPv4(a)) return a.V4 == b.V4;
    // The same IPv6 address on two scopes counts as two addresses.
    if (IsIPv6(a)) return a.V6 == b.V6 && a.ScopeId == b.ScopeId;
    return false;
}

int CompareIPAddr(const TIPAddr& a, const TIPAddr& b) {
    if (a > b) return 1;
    if (a < b) return -1;
    // Zero means that neither is greater, which also holds for two addresses of no family although
    // IPAddrEqual answers false for them.
    return 0;
}

bool operator<(const TIPAddr& a, const TIPAddr& b) {
    // IPv4 sorts before IPv6, which keeps mixed lists in two blocks.
    if (IsIPv4(a) && IsIPv6(b)) return true;
    if (IsIPv4(a) && IsIPv4(b)) return NetToHostLong(a.V4) < NetToHostLong(b.V4);
    if (IsIPv6(a) && IsIPv6(b)) {
        const int c = CompareV6Bytes(a.V6, b.V6);
        return c < 0 || (c == 0 && a.ScopeId < b.ScopeId);
    }
    return false;
}

bool operator>(const TIPAddr& a, const TIPAddr& b) { return b < a; }

// Both ends belong to the range, and all three addresses must be of one family. Scopes are not
// compared.
bool IPAddrInRange(const TIPAddr& addr, const TIPAddr& first, const TIPAddr& last) {
    if (addr.AddrType != first.AddrType || addr.AddrType != last.AddrType) return false;
    if (IsIPv4(addr)) {
        const uint32_t v = NetToHostLong(addr.V4);
        return NetToHostLong(first.V4) <= v && v <= NetToHostLong(last.V4);
    }
    if (IsIPv6(addr)) return CompareV6Bytes(first.V6, addr.V6) <= 0 && CompareV6Bytes(addr.V6, last.V6) <= 0;
    return false;
}

bool HWAddrEqual(const THWAddr& a, const THWAddr& b) { return a == b; }

int CompareHWAddr(const THWAddr& a, const THWAddr& b) { return Sign(HWAddrToInt64(a), HWAddrToInt64(b)); }

bool IsValidAddrPair(const TIPAddrPair& pair) {
    // Both ends must be of one family: a range from an IPv4 to an IPv6 address means nothing.
    if (pair.First.AddrType != pair.Last.AddrType) return false;
    // This also refuses an IPv4 pair of zeros, while a pair of no family fails the last test
    // because it is neither less nor equal.
    if (IsUnspecifiedAddr(pair.First) || IsUnspecifiedAddr(pair.Last)) return false;
    return pair.First < pair.Last || IPAddrEqual(pair.First, pair.Last);
}

// ---- Classification -------------------------------------------------------------------

bool IsUnspecifiedAddr(const TIPAddr& addr) {
    if (IsIPv4(addr)) return addr.V4 == 0;
    if (IsIPv6(addr)) return addr.V6 == TIn6_addr{};
    return false;
}

bool IsLoopbackAddr(const TIPAddr& addr) {
    if (IsIPv4(addr)) return NetToHostLong(addr.V4) == 0x7F000001u;
    if (IsIPv6(addr)) return addr.V6 == TIn6_addr{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return false;
}

bool IsMulticastAddr(const TIPAddr& addr) {
    if (IsIPv4(addr)) return FirstOctet(addr) >= 224 && FirstOctet(addr) <= 239;
    if (IsIPv6(addr)) return addr.V6[0] == 0xFF;
    return false;
}

bool IsBroadcastAddr(const TIPAddr& addr) {
    if (IsIPv4(addr)) return LastOctet(addr) == 255;
    if (IsIPv6(addr)) return addr.V6[0] == 0xFF && addr.V6[1] == 0x02 && addr.V6[15] == 0x01;
    return false;
}

bool IsNetworkAddr(const TIPAddr& addr) {
    if (IsIPv4(addr)) return LastOctet(addr) == 0;
    // For IPv6 the lower 64 bits, the usual interface part, must be zero.
    if (IsIPv6(addr)) return std::all_of(addr.V6.begin() + 8, addr.V6.end(), [](uint8_t b) { return b == 0; });
    return false;
}

namespace {

// Takes its bounds in host order, so the constants below read from left to right as dotted octets.
bool InV4Range(const TIPAddr& addr, uint32_t firstHost, uint32_t lastHost) {
    return IPAddrInRange(addr, IPv4Addr(HostToNetLong(firstHost)), IPv4Addr(HostToNetLong(lastHost)));
}

// Whether an IPv6 address lies in [first, last] given by their two leading bytes.
bool InV6Range(const TIPAddr& addr, uint8_t first0, uint8_t first1, uint8_t last0, uint8_t last1) {
    TIn6_addr first{};
    first[0] = first0;
    first[1] = first1;
    TIn6_addr last;
    // The lower bound ends in zeros and the upper one in 0xFF bytes, so each address with a
    // leading pair in the range is covered.
    last.fill(0xFF);
    last[0] = last0;
    last[1] = last1;
    return IPAddrInRange(addr, IPv6Addr(first), IPv6Addr(last));
}

}  // namespace

bool IsLinkLocalAddr(const TIPAddr& addr) {
    if (IsIPv4(addr)) return InV4Range(addr, 0xA9FE0100u, 0xA9FEFEFFu);
    // FE80 to FEBF are the leading bytes of fe80::/10.
    if (IsIPv6(addr)) return InV6Range(addr, 0xFE, 0x80, 0xFE, 0xBF);
    return false;
}

bool IsPrivateAddr(const TIPAddr& addr) {
    if (IsIPv4(addr))
        return InV4Range(addr, 0x0A000000u, 0x0AFFFFFFu) || InV4Range(addr, 0xAC100000u, 0xAC1FFFFFu) ||
               InV4Range(addr, 0xC0A80000u, 0xC0A8FFFFu);
    // FC00 to FDFF are the leading bytes of fc00::/7, the unique local addresses.
    if (IsIPv6(addr)) return InV6Range(addr, 0xFC, 0x00, 0xFD, 0xFF);
    return false;
}

bool IsHostAddr(const TIPAddr& addr) {
    // Needed first: the tests below all answer false for an address of no family, which would make
    // it a host.
    if (!IsIPv4(addr) && !IsIPv6(addr)) return false;
    return !IsUnspecifiedAddr(addr) && !IsLoopbackAddr(addr) && !IsMulticastAddr(addr) && !IsBroadcastAddr(addr);
}

// ---- Subnet arithmetic ----------------------------------------------------------------

int MaskBitCount(uint32_t mask) { return std::popcount(mask); }

bool SubnetBounds(uint32_t addr, uint32_t mask, uint32_t& network, uint32_t& broadcast) {
    // On refusal both outputs keep what the caller had in them.
    if (addr == 0 || mask == 0) return false;
    const uint32_t net = addr & mask;
    const int bits = MaskBitCount(mask);
    const uint64_t hostSpan = (uint64_t{1} << (32 - bits)) - 1;
    network = net;
    broadcast = HostToNetLong(static_cast<uint32_t>(NetToHostLong(net) + hostSpan));
    return true;
}

bool IsSamePrefix(const TIPAddr& a, const TIPAddr& b, int prefixLen) {
    if (a.AddrType != b.AddrType || (!IsIPv4(a) && !IsIPv6(a))) return false;
    const std::vector<uint8_t> x = IPAddrToBytes(a);
    const std::vector<uint8_t> y = IPAddrToBytes(b);
    if (prefixLen < 0 || prefixLen > static_cast<int>(x.size() * 8)) return false;
    // Prefix 20 compares two whole bytes and then, with mask 0xF0, the upper four bits of the
    // third.
    const size_t fullBytes = static_cast<size_t>(prefixLen / 8);
    if (!std::equal(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(fullBytes), y.begin())) return false;
    const int restBits = prefixLen % 8;
    // This return also guards the read below: for a full-length prefix, fullBytes equals the size
    // and would index past the end.
    if (restBits == 0) return true;
    const auto restMask = static_cast<uint8_t>(0xFF << (8 - restBits));
    return (x[fullBytes] & restMask) == (y[fullBytes] & restMask);
}

}  // namespace quenvail::net
