#include "net/netbios/Wirelo.NetBios.Protocol.h"

#include <algorithm>

namespace quenvail::net {

namespace {

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

void Write16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

constexpr size_t kHeaderSize = 12;
constexpr size_t kTypeOffset = 46;
constexpr size_t kClassOffset = 48;
constexpr size_t kRdLengthOffset = 54;
constexpr size_t kNameCountOffset = 56;
constexpr size_t kEntriesOffset = 57;
constexpr size_t kEntrySize = 18;
constexpr uint16_t kTypeNbstat = 33;
constexpr uint16_t kClassIn = 1;

}  // namespace

TWireloNetBiosPacket BuildNameQuery(uint16_t transactionId, uint16_t flags, const std::array<uint8_t, 16>& name,
                                    uint16_t questionType) {
    TWireloNetBiosPacket p{};
    Write16(&p[0], transactionId);
    Write16(&p[2], flags);
    Write16(&p[4], 1);  // one question; no answer, authority or additional records
    p[12] = 32;
    // First-level encoding: each byte becomes two letters, 'A' plus each nibble.
    for (size_t i = 0; i < name.size(); ++i) {
        p[13 + 2 * i] = static_cast<uint8_t>('A' + (name[i] >> 4));
        p[14 + 2 * i] = static_cast<uint8_t>('A' + (name[i] & 0x0F));
    }
    p[45] = 0;
    Write16(&p[kTypeOffset], questionType);
    Write16(&p[kClassOffset], kClassIn);
    return p;
}

TWireloNetBiosPacket BuildNodeStatusQuery(uint16_t transactionId) {
    std::array<uint8_t, 16> name{};
    name[0] = '*';
    return BuildNameQuery(transactionId, 0, name, kTypeNbstat);
}

uint8_t ParseNodeStatus(const uint8_t* data, size_t length, uint16_t expectedId, TWireloNetBiosReply& reply) {
    reply = TWireloNetBiosReply();
    if (data == nullptr || length < kEntriesOffset || length < kHeaderSize) return nbTooShort;
    if (Read16(data) != expectedId) return nbOtherTransaction;
    const uint16_t flags = Read16(data + 2);
    if ((flags & 0x8000) == 0) return nbNotAResponse;
    if ((flags & 0x000F) != 0) return nbErrorCode;
    if (Read16(data + 6) == 0) return nbNegative;
    if (Read16(data + 4) != 0) return nbMalformed;
    if (Read16(data + kTypeOffset) != kTypeNbstat || Read16(data + kClassOffset) != kClassIn) return nbMalformed;
    const size_t count = data[kNameCountOffset];
    if (count == 0) return nbNegative;
    const size_t end = std::min<size_t>(static_cast<size_t>(Read16(data + kRdLengthOffset)) + kNameCountOffset, length);
    if (end < kEntriesOffset + kEntrySize * count) return nbMalformed;

    TWireloNetBiosReply parsed;
    parsed.Entries.resize(count);
    const uint8_t* p = data + kEntriesOffset;
    for (auto& entry : parsed.Entries) {
        std::copy(p, p + 15, entry.Name.begin());
        entry.Suffix = p[15];
        entry.Flags = Read16(p + 16);
        p += kEntrySize;
    }
    const size_t statistics = kEntriesOffset + kEntrySize * count;
    if (end - statistics >= parsed.UnitId.size()) std::copy(p, p + parsed.UnitId.size(), parsed.UnitId.begin());
    reply = std::move(parsed);
    return nbSucceeded;
}

std::string FindNetBiosName(const TWireloNetBiosEntryArray& entries, uint8_t suffix, bool group) {
    for (const auto& entry : entries) {
        if (entry.Suffix != suffix || entry.IsGroup() != group) continue;
        size_t n = entry.Name.size();
        while (n > 0 && (entry.Name[n - 1] == ' ' || entry.Name[n - 1] == 0)) --n;
        return std::string(reinterpret_cast<const char*>(entry.Name.data()), n);
    }
    return std::string();
}

std::string NetBiosMachineName(const TWireloNetBiosEntryArray& entries) { return FindNetBiosName(entries, 0x00, false); }

}  // namespace quenvail::net
