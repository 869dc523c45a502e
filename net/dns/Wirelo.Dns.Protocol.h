#pragma once
// DNS messages (RFC 1035 section 4, the EDNS(0) OPT pseudo-record of RFC 6891 and the
// mDNS class bits of RFC 6762) to bytes and back, and the routines for names in
// presentation form, reverse-lookup names and record-type names.
//
// Names are text: labels joined by "." without a trailing dot, the root is "". Inside a
// label the bytes 0-32, 127 and 128-255 are written \DDD (three decimal digits), "." and
// "\" with a backslash before them; every other byte stands for itself.
//
// The decoder takes hostile input: every read checks its bounds, section counts are
// compared with the bytes left before anything is allocated, compression pointers must
// go strictly backwards and are limited in number, and a failure is a typed result with a
// text and an offset, never an exception. The encoder raises EWireloException: its input
// is our own.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/sockets/Wirelo.Sys.Types.h"
#include "platform/rtl/Rtl.ParseResult.h"

namespace quenvail::net {

using TWireloDnsTextArray = std::vector<std::string>;
using TDnsBytes = std::vector<uint8_t>;

// The seven header flags; the set's bit positions are these values.
enum TWireloDnsFlag : uint8_t { dfQR = 0, dfAA = 1, dfTC = 2, dfRD = 3, dfRA = 4, dfAD = 5, dfCD = 6 };

class TWireloDnsFlags {
public:
    constexpr TWireloDnsFlags() = default;
    constexpr TWireloDnsFlags(std::initializer_list<TWireloDnsFlag> flags) {
        for (TWireloDnsFlag f : flags) Include(f);
    }
    constexpr bool Contains(TWireloDnsFlag f) const { return (bits_ >> f) & 1u; }
    constexpr void Include(TWireloDnsFlag f) { bits_ = static_cast<uint8_t>(bits_ | (1u << f)); }
    constexpr void Exclude(TWireloDnsFlag f) { bits_ = static_cast<uint8_t>(bits_ & ~(1u << f)); }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr uint8_t Bits() const { return bits_; }
    constexpr bool operator==(const TWireloDnsFlags&) const = default;

private:
    uint8_t bits_ = 0;
};

inline constexpr uint16_t kDnsTypeA = 1;
inline constexpr uint16_t kDnsTypeNS = 2;
inline constexpr uint16_t kDnsTypeCNAME = 5;
inline constexpr uint16_t kDnsTypeSOA = 6;
inline constexpr uint16_t kDnsTypePTR = 12;
inline constexpr uint16_t kDnsTypeHINFO = 13;
inline constexpr uint16_t kDnsTypeMX = 15;
inline constexpr uint16_t kDnsTypeTXT = 16;
inline constexpr uint16_t kDnsTypeAAAA = 28;
inline constexpr uint16_t kDnsTypeSRV = 33;
inline constexpr uint16_t kDnsTypeOPT = 41;
inline constexpr uint16_t kDnsTypeAXFR = 252;
inline constexpr uint16_t kDnsTypeANY = 255;
inline constexpr uint16_t kDnsClassIN = 1;

// The record types whose RDATA holds domain names (which may be compression pointers into
// the message they came in).
constexpr bool DnsRDataHoldsNames(uint16_t type) {
    return type == kDnsTypeNS || type == kDnsTypeCNAME || type == kDnsTypePTR || type == kDnsTypeMX ||
           type == kDnsTypeSRV || type == kDnsTypeSOA;
}

struct TWireloDnsQuestion {
    std::string Name;
    uint16_t QType = 0;
    uint16_t QClass = 0;           // low 15 bits of the class field
    bool UnicastResponse = false;  // bit 15: the mDNS QU bit
};
using TWireloDnsQuestionArray = std::vector<TWireloDnsQuestion>;

struct TWireloDnsSoa {
    std::string MName;
    std::string RName;
    uint32_t Serial = 0;
    uint32_t Refresh = 0;
    uint32_t Retry = 0;
    uint32_t Expire = 0;
    uint32_t Minimum = 0;
};

struct TWireloDnsOption {
    uint16_t Code = 0;
    TDnsBytes Data;
};
using TWireloDnsOptionArray = std::vector<TWireloDnsOption>;

struct TWireloDnsRecord {
    std::string Name;
    uint16_t RRType = 0;
    uint16_t RRClass = 0;      // low 15 bits; OPT: the whole field (UDP payload size)
    bool CacheFlush = false;   // bit 15 of the class field; false for OPT
    uint32_t TTL = 0;          // OPT: extended RCODE, version and flags (0x8000 = DO)
    TDnsBytes RData;           // raw RDATA; the only RDATA that encoding writes
    std::string Target;        // NS, CNAME, PTR, MX exchange, SRV target
    std::string Address;       // A, AAAA
    TWireloDnsTextArray Texts; // TXT, HINFO character-strings, byte for byte
    uint16_t Preference = 0;   // MX preference, SRV priority
    uint16_t Weight = 0;       // SRV
    uint16_t Port = 0;         // SRV
    TWireloDnsSoa Soa;
    TWireloDnsOptionArray Options;  // OPT, in wire order
};
using TWireloDnsRecordArray = std::vector<TWireloDnsRecord>;

// Decode results (ErrorKind), by number.
enum class TDnsDecodeKind : uint8_t { Ok = 0, Truncated = 1, Malformed = 2, BadPointer = 3, Limit = 4 };
using TDnsDecodeResult = rtl::TParseResultOf<TDnsDecodeKind>;

class TWireloDnsMessage {
public:
    TWireloDnsMessage() = default;

    uint16_t Id = 0;
    TWireloDnsFlags Flags;
    uint8_t Opcode = 0;
    uint8_t RCode = 0;
    TWireloDnsQuestionArray Questions;
    TWireloDnsRecordArray Answers;
    TWireloDnsRecordArray Authority;
    TWireloDnsRecordArray Additional;
    std::string ErrorText;     // why the last Decode failed; empty after a good one
    TDnsDecodeKind ErrorKind = TDnsDecodeKind::Ok;  // result of the last Decode

    // Everything but ErrorKind back to empty.
    void Clear();
    void AddQuestion(const std::string& name, uint16_t qtype, uint16_t qclass, bool unicastResponse);
    // Raises rtl::ERangeError for an index outside the questions.
    void SetQuestionUnicastResponse(int index, bool value);
    // Resets (or appends) the first OPT record of Additional.
    void SetEdns(uint16_t udpPayloadSize, bool dnssecOk);
    void RemoveEdns();
    uint16_t FlagsWord() const;
    void SetFlagsWord(uint16_t word);

    TDnsBytes Encode() const;
    // Replaces the whole content; the result's kind and text are also left in ErrorKind
    // and ErrorText, its offset is where in the bytes the fault was seen. A failed decode
    // leaves the message empty.
    [[nodiscard]] TDnsDecodeResult Decode(std::span<const uint8_t> bytes);
    [[nodiscard]] TDnsDecodeResult Decode(const uint8_t* data, size_t length) {
        return Decode(data == nullptr ? std::span<const uint8_t>() : std::span<const uint8_t>(data, length));
    }
};

TWireloDnsTextArray SplitDnsName(std::string_view name);
std::string JoinDnsName(const TWireloDnsTextArray& labels);
std::string EscapeDnsLabel(std::string_view label);
// "20.1.168.192.in-addr.arpa" or the 32-nibble ".ip6.arpa" name; "" when the text is not
// an address.
std::string ReverseLookupName(std::string_view address);
std::string DnsTypeName(uint16_t rrtype);
int FindDnsRecord(const TWireloDnsRecordArray& records, uint16_t rrtype, int start);
bool DnsReplyMatchesQuery(const TWireloDnsMessage& reply, const TWireloDnsMessage& query);
// The RFC 5952 text of 16 address bytes, "::ffff:a.b.c.d" for IPv4-mapped addresses.
std::string DnsIpv6Text(const uint8_t* bytes);

}  // namespace quenvail::net
