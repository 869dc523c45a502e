// The DHCP request parser.

#include "core/probe/Core.DHCP.Request.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/rtl/Rtl.ByteReader.h"

namespace quenvail::core {

namespace {

// Offsets and values of the BOOTP/DHCP message (RFC 2131, RFC 2132).
constexpr size_t kOffsetCiaddr = 12;
constexpr size_t kOffsetChaddr = 28;
constexpr size_t kChaddrSize = 16;
constexpr size_t kOffsetSname = 44;
constexpr size_t kSnameSize = 64;
// The fields adjoin: sname ends at 44 + 64 = 108, and file ends at 108 + 128 = 236, where the
// cookie starts.
constexpr size_t kOffsetFile = 108;
constexpr size_t kFileSize = 128;
constexpr size_t kOffsetCookie = 236;
constexpr size_t kOffsetOptions = 240;
constexpr uint8_t kOpBootRequest = 1;
constexpr uint8_t kHTypeEthernet = 1;
constexpr size_t kEthernetMacSize = 6;
constexpr uint32_t kMagicCookie = 0x63825363;
constexpr uint8_t kOptionPad = 0;
constexpr uint8_t kOptionEnd = 255;
constexpr uint8_t kOptionRequestedAddress = 50;
constexpr uint8_t kOptionOverload = 52;
constexpr uint8_t kOptionMessageType = 53;
constexpr uint8_t kMessageTypeRequest = 3;
// Values of the overload option: which of the two fields hold options.
constexpr uint8_t kOverloadFile = 1;
// The two values are bits, so 3 means both fields.
constexpr uint8_t kOverloadSname = 2;

// An IPv4 address as it stands in the datagram (network order in memory).
uint32_t NetworkOrderAddress(std::span<const uint8_t> bytes) {
    uint32_t value = 0;
    // Any size other than four bytes gives 0, which ParseDhcpRequest refuses as no client unless
    // another address replaces it.
    if (bytes.size() == sizeof value) std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

// What the options of one field said.
struct TOptionsSeen {
    bool HasAddr = false;  // the field has the requested-address option
    uint32_t Addr = 0;
    uint8_t Overload = 0;
};

// Walks the options of one field up to its end option or its last byte. The overload
// option counts only in the options field itself (allowOverload).
TOptionsSeen WalkOptions(rtl::TByteReader& reader, bool allowOverload) {
    TOptionsSeen seen;
    while (reader.Remaining() > 0) {
        // Taken before the code is read, so that an error points at the start of the option and
        // not at its value.
        const uint64_t at = reader.Offset();
        const uint8_t code = reader.U8();
        // Pad and end are single bytes without a length, so both are tested before the length is
        // read.
        if (code == kOptionPad) continue;
        if (code == kOptionEnd) break;
        const uint8_t length = reader.U8();
        const std::span<const uint8_t> value = reader.Bytes(length);
        // Checked before value is used: an option that claims more bytes than remain has no value
        // to look at. Options not handled below are skipped, as Bytes has already moved past them.
        if (reader.Failed()) break;
        if (code == kOptionMessageType) {
            if (length != 1) {
                reader.FailAt(at, TDhcpParseKind::BadOption, "message type of " + std::to_string(length) + " bytes");
                break;
            }
            if (value[0] != kMessageTypeRequest) {
                reader.FailAt(at, TDhcpParseKind::NotRequest, "message type " + std::to_string(value[0]));
                break;
            }
        } else if (code == kOptionRequestedAddress) {
            if (length != 4) {
                reader.FailAt(at, TDhcpParseKind::BadOption,
                              "requested address of " + std::to_string(length) + " bytes");
                break;
            }
            // When the option occurs twice in a field, the later one wins.
            seen.HasAddr = true;
            seen.Addr = NetworkOrderAddress(value);
        } else if (code == kOptionOverload && allowOverload) {
            // Accepts 1 to 3. The length is tested first, so an empty value is never indexed.
            if (length != 1 || value[0] < kOverloadFile || value[0] > (kOverloadFile | kOverloadSname)) {
                reader.FailAt(at, TDhcpParseKind::BadOption, "an overload option that names no field");
                break;
            }
            seen.Overload = value[0];
        }
    }
    return seen;
}

// Reads the options of an overloaded field (file or sname) into what was seen so far.
void WalkOverloadedField(rtl::TByteReader& message, uint64_t offset, uint64_t size, uint32_t& addr) {
    message.Seek(offset);
    // The walk is confined to the field: an option at the end of sname cannot run on into file,
    // which follows it directly.
    rtl::TByteReader field = message.Sub(size);
    // With false, an overload option found here is skipped like an unknown one, so one field
    // cannot send the walk to another.
    const TOptionsSeen seen = WalkOptions(field, false);
    message.Adopt(field);
    if (seen.HasAddr) addr = seen.Addr;
}

}  // namespace

TDhcpParseResult ParseDhcpRequest(std::span<const uint8_t> datagram, TDhcpRequest& request) {
    rtl::TByteReader reader(datagram, TDhcpParseKind::Truncated, "the datagram ends inside an option");
    // Past this check every fixed field lies inside the datagram. Exactly 240 bytes is enough: the
    // option walk then finds nothing and ciaddr stands as the address.
    if (datagram.size() < kOffsetOptions) {
        reader.Fail(TDhcpParseKind::Truncated,
                    "a datagram of " + std::to_string(datagram.size()) + " bytes is shorter than the fixed header");
        return reader.Result<TDhcpParseResult>();
    }
    const uint8_t op = reader.U8();
    const uint8_t htype = reader.U8();
    const uint8_t hlen = reader.U8();
    if (op != kOpBootRequest || htype != kHTypeEthernet) {
        reader.FailAt(0, TDhcpParseKind::NotBootRequest,
                      "op " + std::to_string(op) + ", htype " + std::to_string(htype));
        return reader.Result<TDhcpParseResult>();
    }
    reader.Seek(kOffsetCiaddr);
    // The starting value, which stays if no field walked below has a requested address.
    uint32_t addr = NetworkOrderAddress(reader.Bytes(4));
    reader.Seek(kOffsetChaddr);
    const std::span<const uint8_t> chaddr = reader.Bytes(kChaddrSize);
    // An hlen of 16 takes six bytes, and an hlen of 4 takes four. An hlen of 0 takes none, which
    // ends as NoClient.
    const net::THWAddr mac = net::BytesToHWAddr(chaddr.first(std::min<size_t>(hlen, kEthernetMacSize)));
    reader.Seek(kOffsetCookie);
    // Reading the cookie's four bytes leaves the reader at 240, where the options start, so
    // WalkOptions needs no Seek.
    if (reader.U32BE() != kMagicCookie) {
        reader.FailAt(kOffsetCookie, TDhcpParseKind::NoCookie, "no DHCP magic cookie");
        return reader.Result<TDhcpParseResult>();
    }

    const TOptionsSeen options = WalkOptions(reader, true);
    if (options.HasAddr) addr = options.Addr;
    // RFC 2131, 4.1: the options field first, then file, then sname.
    if (!reader.Failed() && (options.Overload & kOverloadFile) != 0)
        WalkOverloadedField(reader, kOffsetFile, kFileSize, addr);
    // Tested again because the walk of file may have failed; the first error is then the one
    // returned.
    if (!reader.Failed() && (options.Overload & kOverloadSname) != 0)
        WalkOverloadedField(reader, kOffsetSname, kSnameSize, addr);
    if (reader.Failed()) return reader.Result<TDhcpParseResult>();

    // Tested only after all the walks, since a client without an address yet sends a zero ciaddr
    // and names its address in an option.
    if (addr == 0 || mac == net::ZeroHWAddr) {
        reader.FailAt(0, TDhcpParseKind::NoClient, "no client address or no client MAC");
        return reader.Result<TDhcpParseResult>();
    }
    // The first write to request, after the last check, so a failed parse leaves the caller's
    // value as it was.
    request.Addr = net::IPv4Addr(addr);
    request.MAC = mac;
    return TDhcpParseResult();
}

}  // namespace quenvail::core
