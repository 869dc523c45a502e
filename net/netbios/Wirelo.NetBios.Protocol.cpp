/*
 * Builds the query packet, parses the datagram that answers it and looks up names in the parsed
 * table. ParseNodeStatus works from the outside in: header, answer record, table size, and only
 * then the names, so the copying loop starts with the room already proved. The order of the checks
 * decides which status a datagram with several defects gets. The lookups work on the parsed
 * entries alone.
 */
#include "net/netbios/Wirelo.NetBios.Protocol.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "platform/rtl/Rtl.ByteReader.h"
#include "platform/rtl/Rtl.ByteWriter.h"
#include "platform/rtl/Rtl.Format.h"

namespace quenvail::net {

namespace {

// Offsets in a node status response: the answer's type, the name count that starts its
// RDATA, the name table.
constexpr size_t kTypeOffset = 46;
// The offsets assume an answer name written out in full: 12 header bytes and 34 for the name
// (length, 32 letters, zero) put the type at 46; type, class, TTL and RDLENGTH take 10 more.
constexpr size_t kNameCountOffset = 56;
constexpr size_t kEntriesOffset = 57;
constexpr size_t kEntrySize = 18;
// The question and answer type NBSTAT, class IN.
constexpr uint16_t kTypeNbstat = 33;
constexpr uint16_t kClassIn = 1;

}  // namespace

TWireloNetBiosPacket BuildNameQuery(uint16_t transactionId, uint16_t flags, const std::array<uint8_t, 16>& name,
                                    uint16_t questionType) {
    rtl::TByteWriter w(kNetBiosQuerySize);
    w.U16BE(transactionId);
    w.U16BE(flags);
    w.U16BE(1);  // one question; no answer, authority or additional records
    for (size_t i = 0; i < 3; ++i) w.U16BE(0);
    // The length of the encoded name that follows: 16 bytes at two letters each.
    w.U8(32);
    // First-level encoding: each byte becomes two letters, 'A' plus each nibble.
    for (const uint8_t b : name) {
        // For example '*' is 0x2A and becomes "CK"; a zero byte becomes "AA".
        w.U8(static_cast<uint8_t>('A' + (b >> 4)));
        w.U8(static_cast<uint8_t>('A' + (b & 0x0F)));
    }
    w.U8(0);
    w.U16BE(questionType);
    w.U16BE(kClassIn);
    TWireloNetBiosPacket p{};
    // The writer must hold no more than the packet does: 12 header bytes, 34 for the name and 4
    // for type and class make exactly 50.
    std::copy(w.Data().begin(), w.Data().end(), p.begin());
    return p;
}

TWireloNetBiosPacket BuildNodeStatusQuery(uint16_t transactionId) {
    std::array<uint8_t, 16> name{};
    // The other 15 bytes stay zero, not blank, so the encoded name is "CK" and thirty 'A's.
    name[0] = '*';
    return BuildNameQuery(transactionId, 0, name, kTypeNbstat);
}

TNetBiosParseResult ParseNodeStatus(const uint8_t* data, size_t length, uint16_t expectedId,
                                    TWireloNetBiosReply& reply) {
    // Clearing first keeps the names of an earlier reply from surviving a failed parse.
    reply = TWireloNetBiosReply();
    // A null pointer counts as an empty datagram whatever length says, and ends as TooShort below.
    rtl::TByteReader r(data == nullptr ? std::span<const uint8_t>() : std::span<const uint8_t>(data, length),
                       TNetBiosStatus::TooShort, "datagram ends mid-field");
    const auto fail = [&r](uint64_t at, TNetBiosStatus kind, std::string text) {
        r.FailAt(at, kind, std::move(text));
        return r.Result<TNetBiosParseResult>();
    };
    // Everything up to the name count is fixed; the checks below read inside it.
    if (r.Size() < kEntriesOffset)
        return fail(0, TNetBiosStatus::TooShort,
                    rtl::Format("%d bytes are too few for a node status response", static_cast<int64_t>(r.Size())));
    if (r.U16BE() != expectedId) return fail(0, TNetBiosStatus::OtherTransaction, "another transaction id");
    const uint16_t flags = r.U16BE();
    if ((flags & 0x8000) == 0) return fail(2, TNetBiosStatus::NotAResponse, "a query, not a response");
    // Tested before the answer count, so an error response without answers is reported as
    // ErrorCode and not as Negative.
    if ((flags & 0x000F) != 0)
        return fail(2, TNetBiosStatus::ErrorCode, rtl::Format("response code %d", static_cast<int>(flags & 0x000F)));
    const uint16_t questions = r.U16BE();
    // The fields are read in wire order, but a missing answer is judged before the question count:
    // a response with one question and no answer is Negative, not Malformed.
    if (r.U16BE() == 0) return fail(6, TNetBiosStatus::Negative, "no answer record");
    if (questions != 0) return fail(4, TNetBiosStatus::Malformed, "a response with a question section");
    // Jumps over the remaining two counts and the answer's name, which is not compared with the
    // name asked for.
    r.Seek(kTypeOffset);
    const uint16_t type = r.U16BE();
    const uint16_t cls = r.U16BE();
    if (type != kTypeNbstat || cls != kClassIn)
        return fail(kTypeOffset, TNetBiosStatus::Malformed, "the answer is not a node status record");
    r.Skip(4);  // TTL
    const uint64_t rdlength = r.U16BE();
    const size_t count = r.U8();
    if (count == 0) return fail(kNameCountOffset, TNetBiosStatus::Negative, "an empty name table");
    // RDATA starts at the name count; a sender that claims more than it sent is cut to the
    // datagram.
    const uint64_t rdataEnd = std::min<uint64_t>(kNameCountOffset + rdlength, r.Size());
    // Three names need 57 + 54 = 111 bytes. An RDLENGTH of 1 puts the end at 57, so the same table
    // is refused.
    if (rdataEnd < kEntriesOffset + kEntrySize * count)
        return fail(kNameCountOffset, TNetBiosStatus::Malformed,
                    rtl::Format("%d names do not fit in the answer", static_cast<int64_t>(count)));
    // r now stands just behind the name count. With at least one name the end is 75 or more, so
    // the subtraction cannot wrap.
    rtl::TByteReader rdata = r.Sub(rdataEnd - kEntriesOffset);

    // Filled apart from reply, which receives it only when the whole parse has succeeded.
    TWireloNetBiosReply parsed;
    parsed.Entries.resize(count);
    for (auto& entry : parsed.Entries) {
        const std::span<const uint8_t> name = rdata.Bytes(entry.Name.size());
        std::copy(name.begin(), name.end(), entry.Name.begin());
        entry.Suffix = rdata.U8();
        entry.Flags = rdata.U16BE();
    }
    // The statistics follow; they begin with the unit id.
    if (rdata.Remaining() >= parsed.UnitId.size()) {
        // With fewer than six bytes left the unit id stays all zero and the reply still counts.
        const std::span<const uint8_t> unit = rdata.Bytes(parsed.UnitId.size());
        std::copy(unit.begin(), unit.end(), parsed.UnitId.begin());
    }
    r.Adopt(rdata);
    const TNetBiosParseResult result = r.Result<TNetBiosParseResult>();
    if (result) reply = std::move(parsed);
    return result;
}

std::string FindNetBiosName(const TWireloNetBiosEntryArray& entries, uint8_t suffix, bool group) {
    for (const auto& entry : entries) {
        if (entry.Suffix != suffix || entry.IsGroup() != group) continue;
        size_t n = entry.Name.size();
        while (n > 0 && (entry.Name[n - 1] == ' ' || entry.Name[n - 1] == 0)) --n;
        // The length is passed because the name has no terminator. A name of blanks only gives the
        // same empty string as no match.
        return std::string(reinterpret_cast<const char*>(entry.Name.data()), n);
    }
    return std::string();
}

// The group bit matters because a workgroup name can carry suffix 0x00 too.
std::string NetBiosMachineName(const TWireloNetBiosEntryArray& entries) { return FindNetBiosName(entries, 0x00, false); }

}  // namespace quenvail::net
