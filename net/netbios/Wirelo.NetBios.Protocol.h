#pragma once
// NetBIOS node status (RFC 1002, 4.2.17 and 4.2.18): the request packet, the checks and
// parsing of the response, and picking the machine name from the name table.
//
// Names are kept as the bytes the sender wrote, in its own code page; turning them into
// text for display is the caller's business.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Rtl.ParseResult.h"

namespace quenvail::net {

// One name of the table, 18 bytes on the wire.
struct TWireloNetBiosEntry {
    std::array<uint8_t, 15> Name{};  // blank-padded
    uint8_t Suffix = 0;              // the 16th name byte: the service type
    uint16_t Flags = 0;              // host order; bit 15 is the group bit

    bool IsGroup() const { return (Flags & 0x8000) != 0; }
};
using TWireloNetBiosEntryArray = std::vector<TWireloNetBiosEntry>;

struct TWireloNetBiosReply {
    TWireloNetBiosEntryArray Entries;
    std::array<uint8_t, 6> UnitId{};  // the adapter's MAC; all zero when not sent
};

// ParseNodeStatus results, by number. NoReply is never a parse result: it stands for
// "no datagram yet" in the state of a request.
enum class TNetBiosStatus : uint8_t {
    NoReply = 0,
    Succeeded = 1,
    TooShort = 2,
    NotAResponse = 3,
    OtherTransaction = 4,
    ErrorCode = 5,      // a response with a non-zero RCODE
    Malformed = 6,
    Negative = 7,       // a response without a name table
};
using TNetBiosParseResult = rtl::TParseResultOf<TNetBiosStatus, TNetBiosStatus::Succeeded>;

inline constexpr size_t kNetBiosQuerySize = 50;
using TWireloNetBiosPacket = std::array<uint8_t, kNetBiosQuerySize>;

// A one-question name query (class IN) with any flags, 16-byte name and question type.
TWireloNetBiosPacket BuildNameQuery(uint16_t transactionId, uint16_t flags, const std::array<uint8_t, 16>& name,
                                    uint16_t questionType);
// The node status request for the name "*" (type NBSTAT).
TWireloNetBiosPacket BuildNodeStatusQuery(uint16_t transactionId);

// Checks and parses a datagram; reply is filled only on success. Every other result says
// why, and at which offset of the datagram.
[[nodiscard]] TNetBiosParseResult ParseNodeStatus(const uint8_t* data, size_t length, uint16_t expectedId,
                                                  TWireloNetBiosReply& reply);

// The trimmed name (trailing blanks and zero bytes removed) of the first entry with this
// suffix and group bit; empty when there is none.
std::string FindNetBiosName(const TWireloNetBiosEntryArray& entries, uint8_t suffix, bool group);
// The first unique name with suffix 0x00: the machine's own name.
std::string NetBiosMachineName(const TWireloNetBiosEntryArray& entries);

}  // namespace quenvail::net
