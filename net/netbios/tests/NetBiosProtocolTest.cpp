/*
 * Tests the packet builders, the response parser and the name lookup on datagrams put together
 * byte by byte. Response makes a well-formed reply by default, and its trailing parameters each
 * spoil one field, so a failing case differs from a good reply in a single known way. Cut shortens
 * a datagram, and kThree is the name table most tests share. The lookup tests send their names
 * through the builder and the parser as well, so they work on entries as a real reply would give
 * them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/netbios/Wirelo.NetBios.Protocol.h"
#include "tests/support/WireBuilder.h"

using namespace quenvail::net;
using quenvail::testsupport::WireBuilder;

namespace {

struct Name {
    std::string name;  // up to 15 bytes, blank-padded on the wire
    uint8_t suffix;
    uint16_t flags;
};

// The name "*" (the query for every name a host holds) in the first-level encoding.
const std::string kWildcardLabel = "CK" + std::string(30, 'A');

// A node status response as a Windows host sends it: the names, then statistics that
// begin with the unit id.
std::vector<uint8_t> Response(uint16_t id, const std::vector<Name>& names, size_t statisticsBytes = 46,
                              uint16_t flags = 0x8400, uint16_t qdcount = 0, uint16_t ancount = 1,
                              int rdlength = -1, uint16_t type = 33, uint16_t klass = 1) {
    // RDATA is built first because its size goes in front of it. An rdlength of -1 means that true
    // size; a value from 0 up is written as given, even when it does not match the data.
    WireBuilder rdata;
    rdata.U8(static_cast<uint8_t>(names.size()));
    for (const auto& n : names) {
        std::string padded = n.name;
        // Pads short names with blanks, and would cut a name longer than 15 bytes.
        padded.resize(15, ' ');
        rdata.Text(padded).U8(n.suffix).U16(n.flags);
    }
    // The bytes count up from 0xA0, so the unit id must come out as A0 to A5 and a read at a
    // shifted position would show.
    for (size_t i = 0; i < statisticsBytes; ++i) rdata.U8(static_cast<uint8_t>(0xA0 + i));
    return WireBuilder()
        .U16(id).U16(flags).U16(qdcount).U16(ancount).U16(0).U16(0)
        .DnsName({kWildcardLabel}).U16(type).U16(klass).U32(0)
        .U16(static_cast<uint16_t>(rdlength >= 0 ? static_cast<size_t>(rdlength) : rdata.Size()))
        .Raw(rdata);
}

// n should not exceed the size, since resize would then append zero bytes instead of cutting.
std::vector<uint8_t> Cut(std::vector<uint8_t> v, size_t n) {
    v.resize(n);
    return v;
}

// Two entries share suffix 0x00 and differ in the group bit (0x8400 against 0x0400), and two share
// the name and differ in the suffix. With the default statistics the datagram has 57 + 54 + 46 =
// 157 bytes.
const std::vector<Name> kThree = {{"PC-1", 0x00, 0x0400}, {"WORKGROUP", 0x00, 0x8400}, {"PC-1", 0x20, 0x0400}};

}  // namespace

TEST(NetBiosProtocol, NodeStatusQueryBytes) {
    const TWireloNetBiosPacket p = BuildNodeStatusQuery(0x1234);
    const std::vector<uint8_t> expected =
        WireBuilder().U16(0x1234).U16(0).U16(1).U16(0).U16(0).U16(0).DnsName({kWildcardLabel}).U16(0x21).U16(1);
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.end()), expected);

    // The general builder encodes any name: "QV" = 0x51 0x56 -> "FB" "FG".
    std::array<uint8_t, 16> name{};
    name.fill(' ');
    name[0] = 'Q';
    name[1] = 'V';
    name[15] = 0x20;
    const TWireloNetBiosPacket q = BuildNameQuery(0xBEEF, 0x0110, name, 32);
    // Byte 12 is the length, so the letters start at 13: two for 'Q', two for 'V', then "CA" for
    // the first blank, 0x20.
    EXPECT_EQ(std::string(q.begin() + 13, q.begin() + 19), "FBFGCA");
    // The flags 0x0110 go out with the high byte first.
    EXPECT_EQ(q[2], 0x01);
    EXPECT_EQ(q[3], 0x10);
    EXPECT_EQ(q[44], 'A');  // low nibble of the suffix 0x20
    // The name's closing zero is byte 45, so the question type fills 46 and 47 with its low byte
    // last.
    EXPECT_EQ(q[47], 32);
}

TEST(NetBiosProtocol, ParsesAndChecksResponses) {
    TWireloNetBiosReply reply;
    std::vector<uint8_t> r = Response(0x4242, kThree);
    // This has to be an ASSERT, like the size check after it: the lines below index the entries.
    ASSERT_EQ(ParseNodeStatus(r.data(), r.size(), 0x4242, reply), TNetBiosStatus::Succeeded);
    ASSERT_EQ(reply.Entries.size(), 3u);
    EXPECT_EQ(reply.Entries[1].Suffix, 0x00);
    EXPECT_TRUE(reply.Entries[1].IsGroup());
    EXPECT_EQ(reply.Entries[2].Suffix, 0x20);
    EXPECT_EQ(reply.Entries[2].Flags, 0x0400);
    EXPECT_EQ(reply.UnitId, (std::array<uint8_t, 6>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));

    // Names that end exactly at the end of the datagram: no unit id, still a reply.
    r = Response(7, kThree, 0);
    ASSERT_EQ(ParseNodeStatus(r.data(), r.size(), 7, reply), TNetBiosStatus::Succeeded);
    // reply still held A0 to A5 from the parse before, so this also shows that an old unit id is
    // cleared.
    EXPECT_EQ(reply.UnitId, (std::array<uint8_t, 6>{}));
    // Five statistics bytes are not a unit id either.
    r = Response(7, kThree, 5);
    ASSERT_EQ(ParseNodeStatus(r.data(), r.size(), 7, reply), TNetBiosStatus::Succeeded);
    EXPECT_EQ(reply.UnitId, (std::array<uint8_t, 6>{}));

    const struct {
        const char* name;
        std::vector<uint8_t> data;
        TNetBiosStatus result;
    } cases[] = {
        {"56 bytes", Cut(Response(1, kThree), 56), TNetBiosStatus::TooShort},
        {"another transaction", Response(2, kThree), TNetBiosStatus::OtherTransaction},
        {"a query, not a response", Response(1, kThree, 46, 0x0000), TNetBiosStatus::NotAResponse},
        {"error code", Response(1, kThree, 46, 0x8403), TNetBiosStatus::ErrorCode},
        {"no answer record", Response(1, kThree, 46, 0x8400, 0, 0), TNetBiosStatus::Negative},
        {"question section present", Response(1, kThree, 46, 0x8400, 1), TNetBiosStatus::Malformed},
        {"wrong answer type", Response(1, kThree, 46, 0x8400, 0, 1, -1, 32), TNetBiosStatus::Malformed},
        {"wrong answer class", Response(1, kThree, 46, 0x8400, 0, 1, -1, 33, 3), TNetBiosStatus::Malformed},
        {"no names", Response(1, {}, 46), TNetBiosStatus::Negative},
        {"RDLENGTH 1 with three names", Response(1, kThree, 46, 0x8400, 0, 1, 1), TNetBiosStatus::Malformed},
        {"entries beyond the data", Cut(Response(1, kThree, 0), 57 + 3 * 18 - 1), TNetBiosStatus::Malformed},
    };
    for (const auto& c : cases) {
        TWireloNetBiosReply out;
        // Each case is parsed with id 1, which is why the datagram with id 2 belongs to another
        // transaction. The last case is cut to 110 bytes, one short of the 111 that three names
        // need.
        EXPECT_EQ(ParseNodeStatus(c.data.data(), c.data.size(), 1, out), c.result) << c.name;
        EXPECT_TRUE(out.Entries.empty()) << c.name;
    }
    // No data at all is an ordinary TooShort result, not a crash.
    EXPECT_EQ(ParseNodeStatus(nullptr, 0, 1, reply), TNetBiosStatus::TooShort);

    // Every truncation parses without reading past the end.
    const std::vector<uint8_t> full = Response(9, kThree);
    // With three names, lengths 0 to 56 are TooShort, 57 to 110 Malformed, and from 111 on the
    // parse succeeds; the unit id is there from 117 on.
    for (size_t n = 0; n <= full.size(); ++n) {
        // A separate vector of just n bytes lets a memory checker notice a read beyond the cut.
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        const TNetBiosParseResult result = ParseNodeStatus(cut.data(), cut.size(), 9, reply);
        EXPECT_TRUE(result == TNetBiosStatus::TooShort || result == TNetBiosStatus::Malformed ||
                    result == TNetBiosStatus::Succeeded)
            << n;
    }
}

// Offsets count from the start of the datagram: 0 for the id or a datagram that is too short, 2
// for the flags, 6 for the answer count, 46 for the type and 56 for the name count.
TEST(NetBiosProtocol, FailuresSayWhereInTheDatagram) {
    const struct {
        const char* name;
        std::vector<uint8_t> data;
        uint64_t offset;
        const char* text;
    } cases[] = {
        {"56 bytes", Cut(Response(1, kThree), 56), 0, "56 bytes are too few for a node status response"},
        {"another transaction", Response(2, kThree), 0, "another transaction id"},
        {"error code", Response(1, kThree, 46, 0x8403), 2, "response code 3"},
        {"no answer record", Response(1, kThree, 46, 0x8400, 0, 0), 6, "no answer record"},
        {"wrong answer class", Response(1, kThree, 46, 0x8400, 0, 1, -1, 33, 3), 46,
         "the answer is not a node status record"},
        {"entries beyond the data", Cut(Response(1, kThree, 0), 57 + 3 * 18 - 1), 56,
         "3 names do not fit in the answer"},
    };
    for (const auto& c : cases) {
        TWireloNetBiosReply out;
        const TNetBiosParseResult result = ParseNodeStatus(c.data.data(), c.data.size(), 1, out);
        EXPECT_FALSE(result) << c.name;
        // A wrong class is reported at 46 although it stands at 48, because type and class are
        // checked together and the offset is that of the type.
        EXPECT_EQ(result.Offset(), c.offset) << c.name;
        EXPECT_EQ(result.Text(), c.text) << c.name;
    }
}

TEST(NetBiosProtocol, MachineNameIsTheFirstUniqueWorkstationName) {
    auto entries = [](const std::vector<Name>& names) {
        const std::vector<uint8_t> r = Response(1, names);
        TWireloNetBiosReply reply;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns
        // the entries.
        EXPECT_EQ(ParseNodeStatus(r.data(), r.size(), 1, reply), TNetBiosStatus::Succeeded);
        return reply.Entries;
    };
    // The group comes first and has the same suffix, so taking simply the first entry with suffix
    // 0x00 would give "WORKGROUP".
    EXPECT_EQ(NetBiosMachineName(entries({{"WORKGROUP", 0x00, 0x8400}, {"PC-1", 0x00, 0x0400}})), "PC-1");
    // Without a unique name of suffix 0x00 the result is empty: here both names are groups, and in
    // the next case both are unique but have other suffixes.
    EXPECT_EQ(NetBiosMachineName(entries({{"WORKGROUP", 0x00, 0x8400}, {"LAB", 0x1E, 0x8400}})), "");
    EXPECT_EQ(NetBiosMachineName(entries({{"PC-1", 0x20, 0x0400}, {"PC-1", 0x03, 0x0400}})), "");
    // Trailing zero bytes go too; the bytes of another code page stay as they are.
    EXPECT_EQ(NetBiosMachineName(entries({{std::string("M\x9aLLER\0\0 ", 9), 0x00, 0x0400}})), "M\x9aLLER");
    // The group argument alone decides between the two entries with suffix 0x00.
    EXPECT_EQ(FindNetBiosName(entries(kThree), 0x00, true), "WORKGROUP");
    EXPECT_EQ(FindNetBiosName(entries(kThree), 0x20, false), "PC-1");
}
