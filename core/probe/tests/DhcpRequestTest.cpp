// The DHCP request parser on datagrams written field by field, and the bounded set of
// MACs the listener has seen.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/probe/Core.DHCP.h"
#include "tests/support/WireBuilder.h"

using namespace quenvail::core;
using namespace quenvail::net;
using quenvail::testsupport::WireBuilder;

namespace {

// Checks how a DHCP datagram becomes a client's address and MAC, and how the set of seen MACs
// gives up its oldest entries. Cases() edits a Datagram, takes its wire bytes after each edit and
// pairs them with the expected kind; the table test runs ParseDhcpRequest on each pair. A case
// inherits the fields left by the one before until d is assigned anew, so moving or deleting a
// case can change what later ones prove. The set tests add MACs in a known order and look at which
// remain.
constexpr uint32_t kCookie = 0x63825363;

// A BOOTP datagram; the options are the raw bytes after the cookie.
struct Datagram {
    uint8_t op = 1;
    uint8_t htype = 1;
    uint8_t hlen = 6;
    uint32_t ciaddr = 0;  // host order
    std::vector<uint8_t> chaddr = {0x02, 0x77, 0x00, 0x00, 0xcc, 0x01};
    std::vector<uint8_t> sname;  // padded with zeros to its 64 bytes
    std::vector<uint8_t> file;   // and to 128
    uint32_t cookie = kCookie;
    std::vector<uint8_t> options;

    // Pads copies of the fixed-size fields, so the cookie sits at offset 236 and the options start
    // at 240 whatever a case sets. A longer field would be cut by resize.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> hardware = chaddr;
        hardware.resize(16, 0);
        std::vector<uint8_t> names = sname;
        names.resize(64, 0);
        std::vector<uint8_t> boot = file;
        boot.resize(128, 0);
        return WireBuilder()
            .U8(op)
            .U8(htype)
            .U8(hlen)
            .U8(0)  // hops
            .U32(0x1234abcd)
            .U16(0)
            .U16(0x8000)  // xid, secs, flags
            .U32(ciaddr)
            .U32(0)
            .U32(0)
            .U32(0)  // ciaddr, yiaddr, siaddr, giaddr
            .Raw(hardware)
            .Raw(names)
            .Raw(boot)
            .U32(cookie)
            .Raw(options)
            .Data();
    }
};

constexpr uint32_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return uint32_t{a} << 24 | uint32_t{b} << 16 | uint32_t{c} << 8 | d;
}

Datagram With(void (*change)(Datagram&)) {
    Datagram d;
    change(d);
    return d;
}

// A failure case leaves addr and mac empty, because the table test compares them only when kind is
// Ok.
struct ParseCase {
    const char* name;
    std::vector<uint8_t> bytes;
    TDhcpParseKind kind;
    const char* addr = "";  // on success
    const char* mac = "";
};

std::vector<ParseCase> Cases() {
    const std::vector<uint8_t> request = {53, 1, 3};
    const std::vector<uint8_t> asks20 = {50, 4, 192, 168, 1, 20};
    auto options = [](std::initializer_list<std::vector<uint8_t>> chunks) {
        std::vector<uint8_t> all;
        for (const auto& chunk : chunks) all.insert(all.end(), chunk.begin(), chunk.end());
        return all;
    };
    std::vector<ParseCase> cases;
    auto add = [&](const char* name, const Datagram& d, TDhcpParseKind kind, const char* addr = "",
                   const char* mac = "") {
        cases.push_back({name, d.Bytes(), kind, addr, mac});
    };

    Datagram d;
    d.options = options({request, asks20, {255}});
    add("requested address, ciaddr 0", d, TDhcpParseKind::Ok, "192.168.1.20", "02:77:00:00:CC:01");
    d.ciaddr = Ip(192, 168, 1, 30);
    add("requested address wins over ciaddr", d, TDhcpParseKind::Ok, "192.168.1.20", "02:77:00:00:CC:01");
    d.options = options({request, {255}});
    add("renewal: ciaddr without option 50", d, TDhcpParseKind::Ok, "192.168.1.30", "02:77:00:00:CC:01");
    d.options = {};
    add("no options at all: a request at ciaddr", d, TDhcpParseKind::Ok, "192.168.1.30", "02:77:00:00:CC:01");
    d.options = options({asks20, {255}});
    add("no message type: not refused", d, TDhcpParseKind::Ok, "192.168.1.20", "02:77:00:00:CC:01");
    // The bytes after 255 would spoil the result if read: the type 1 would give NotRequest, and
    // the option 50 claiming nine bytes would give Truncated.
    d.options = options({{0, 0, 0}, {53, 1, 3}, {0}, asks20, {255}, {53, 1, 1}, {50, 9}});
    add("pads skipped, nothing read after the end", d, TDhcpParseKind::Ok, "192.168.1.20", "02:77:00:00:CC:01");
    d.options = options({{12, 3, 'p', 'c', '1'}, request, {61, 7, 1, 2, 3, 4, 5, 6, 7}, asks20});
    add("other options skipped by length, no end option", d, TDhcpParseKind::Ok, "192.168.1.20", "02:77:00:00:CC:01");

    d = With([](Datagram& x) {
        x.hlen = 16;
        x.chaddr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    });
    d.options = options({request, asks20});
    add("hlen over 6 takes six bytes", d, TDhcpParseKind::Ok, "192.168.1.20", "01:02:03:04:05:06");
    d.hlen = 255;
    add("hlen 255 takes six bytes", d, TDhcpParseKind::Ok, "192.168.1.20", "01:02:03:04:05:06");
    // chaddr still holds 1 to 10, so bytes four to six are nonzero on the wire and must be left
    // out because of hlen alone.
    d.hlen = 3;
    add("hlen 3 leaves the rest zero", d, TDhcpParseKind::Ok, "192.168.1.20", "01:02:03:00:00:00");
    d.hlen = 0;
    add("hlen 0: all-zero MAC", d, TDhcpParseKind::NoClient);
    d.hlen = 6;
    // The 9 is the seventh byte, beyond hlen 6, and must not make the MAC count as nonzero.
    d.chaddr = {0, 0, 0, 0, 0, 0, 9};
    add("MAC field all zero", d, TDhcpParseKind::NoClient);

    d = Datagram();
    d.options = options({request, {255}});
    add("no address anywhere", d, TDhcpParseKind::NoClient);
    d.ciaddr = Ip(192, 168, 1, 30);
    // ciaddr holds a usable address here, yet an option 50 that is present decides even when it is
    // zero.
    d.options = options({request, {50, 4, 0, 0, 0, 0}});
    add("option 50 of 0.0.0.0 replaces ciaddr", d, TDhcpParseKind::NoClient);

    for (uint8_t type : {1, 2, 4, 5, 7, 8}) {
        d.options = options({{53, 1, type}, asks20});
        add("a message type other than request", d, TDhcpParseKind::NotRequest);
    }
    // The type may come after the address, so the parser cannot accept a client before it has read
    // the options to their end.
    d.options = options({asks20, {53, 1, 1}});
    add("discover after the address", d, TDhcpParseKind::NotRequest);
    d.options = options({{53, 2, 3, 0}, asks20});
    add("message type of length 2", d, TDhcpParseKind::BadOption);
    d.options = options({{53, 0}, asks20});
    add("message type of length 0", d, TDhcpParseKind::BadOption);
    d.options = options({request, {50, 5, 192, 168, 1, 20, 0}});
    add("requested address of length 5", d, TDhcpParseKind::BadOption);
    d.options = options({request, {50, 3, 192, 168, 1}});
    add("requested address of length 3", d, TDhcpParseKind::BadOption);

    d.options = options({request, {12, 10, 'a', 'b'}});
    add("option runs past the end", d, TDhcpParseKind::Truncated);
    d.options = options({request, {50, 4, 192, 168}});
    add("requested address cut short", d, TDhcpParseKind::Truncated);
    d.options = options({request, {12}});
    add("option code without its length", d, TDhcpParseKind::Truncated);

    // These four cases set ciaddr because a datagram with only that is accepted, as shown above,
    // so the one other changed field is what gets it refused.
    add("op 2 (a server's reply)", With([](Datagram& x) {
            x.op = 2;
            x.ciaddr = Ip(10, 0, 0, 5);
        }),
        TDhcpParseKind::NotBootRequest);
    add("htype 6", With([](Datagram& x) {
            x.htype = 6;
            x.ciaddr = Ip(10, 0, 0, 5);
        }),
        TDhcpParseKind::NotBootRequest);
    add("no magic cookie (plain BOOTP)", With([](Datagram& x) {
            x.cookie = 0;
            x.ciaddr = Ip(10, 0, 0, 5);
        }),
        TDhcpParseKind::NoCookie);
    add("cookie in the wrong byte order", With([](Datagram& x) {
            // The cookie's bytes 63 82 53 63 reversed are 63 53 82 63, so only the middle two tell
            // the orders apart.
            x.cookie = 0x63538263;
            x.ciaddr = Ip(10, 0, 0, 5);
        }),
        TDhcpParseKind::NoCookie);

    // Options carried on in the file and sname fields (RFC 2132 option 52): read after the
    // options field, file before sname; without the option those fields are names only.
    d = Datagram();
    d.file = options({asks20, {255}});
    // The 255 ends the options field only; the file field is still read after it.
    d.options = options({request, {52, 1, 1}, {255}});
    add("overload 1: the address in the file field", d, TDhcpParseKind::Ok, "192.168.1.20", "02:77:00:00:CC:01");
    d.options = options({request, {255}});
    add("the same file field without the overload is no options", d, TDhcpParseKind::NoClient);
    d.file = {};
    // The two leading zeros and the 56 padding bytes after the address are read as pads, and the
    // end of the field stands in for an end option.
    d.sname = options({{0, 0}, asks20});
    d.options = options({{52, 1, 2}, request});
    add("overload 2: the sname field, no end option", d, TDhcpParseKind::Ok, "192.168.1.20", "02:77:00:00:CC:01");
    d.file = options({{50, 4, 10, 0, 0, 9}, {255}});
    d.options = options({request, {52, 1, 3}, {255}});
    add("overload 3: file first, then sname", d, TDhcpParseKind::Ok, "192.168.1.20", "02:77:00:00:CC:01");
    // The type is overwritten in the same way: 3 in the options field, then 1 in sname, which is
    // read last.
    d.sname = options({{53, 1, 1}, {255}});
    add("a discover's type in the sname field", d, TDhcpParseKind::NotRequest);
    d.sname = {};
    d.file = options({request, {12, 200}});
    add("an option that runs past the file field", d, TDhcpParseKind::Truncated);
    d.file = options({asks20, {255}});
    // The first element spells out its type so that the loop can deduce a list of vectors from the
    // braces.
    for (const std::vector<uint8_t>& overload : {std::vector<uint8_t>{52, 1, 0}, {52, 1, 4}, {52, 2, 1, 1}}) {
        d.options = options({request, overload, {255}});
        add("an overload option that names no field", d, TDhcpParseKind::BadOption);
    }

    // With no options this is 240 bytes, the shortest datagram accepted; at 239 the cookie is
    // incomplete.
    std::vector<uint8_t> whole = With([](Datagram& x) { x.ciaddr = Ip(10, 0, 0, 5); }).Bytes();
    cases.push_back(
        {"exactly the fixed header and the cookie", whole, TDhcpParseKind::Ok, "10.0.0.5", "02:77:00:00:CC:01"});
    whole.pop_back();
    cases.push_back({"one byte short of the cookie", whole, TDhcpParseKind::Truncated});
    cases.push_back({"empty datagram", {}, TDhcpParseKind::Truncated});
    cases.push_back({"a single byte", {1}, TDhcpParseKind::Truncated});
    return cases;
}

TEST(DhcpRequestParser, TableOfDatagrams) {
    for (const ParseCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        TDhcpRequest request;
        request.MAC = BroadcastHWAddr;  // must stay untouched on failure
        const TDhcpParseResult result = ParseDhcpRequest(c.bytes, request);
        EXPECT_EQ(result.Kind(), c.kind) << result;
        if (c.kind == TDhcpParseKind::Ok) {
            EXPECT_EQ(request.Addr.AddrType, TAddrType::atIPv4);
            EXPECT_EQ(IPAddrToStr(request.Addr), c.addr);
            EXPECT_EQ(HWAddrToStr(request.MAC, ':'), c.mac);
        } else {
            EXPECT_FALSE(result.Text().empty());
            // The offset may equal the size but not exceed it, so for the empty datagram it must
            // be 0.
            EXPECT_LE(result.Offset(), c.bytes.size());
            EXPECT_EQ(request.MAC, BroadcastHWAddr);
        }
    }
}

TEST(DhcpRequestParser, ReadsNothingPastTheDatagramEvenInsideALargerBuffer) {
    // The datagram lies at the start of a buffer whose tail holds a valid option: the
    // option must not be seen.
    Datagram d;
    // Ends with option code 50 and no length byte, which the tail appended below supplies: 4, then
    // 192.168.1.20.
    d.options = {53, 1, 3, 50};
    std::vector<uint8_t> buffer = d.Bytes();
    const size_t length = buffer.size();
    buffer.insert(buffer.end(), {4, 192, 168, 1, 20});
    TDhcpRequest request;
    EXPECT_EQ(ParseDhcpRequest(std::span<const uint8_t>(buffer.data(), length), request).Kind(),
              TDhcpParseKind::Truncated);
    // The same bytes at their full length parse, which shows that the shorter span caused the
    // failure above.
    EXPECT_TRUE(ParseDhcpRequest(buffer, request));
}

TEST(DhcpSeenMacs, KeepsTheNewestWhenFull) {
    auto mac = [](uint8_t last) { return THWAddr{{0x02, 0x77, 0, 0, 0, last}}; };
    TSeenMacs seen(3);
    seen.Add(mac(1));
    seen.Add(mac(2));
    seen.Add(mac(1));  // already held: neither counted again nor made younger
    seen.Add(mac(3));
    EXPECT_EQ(seen.Count(), 3u);
    // The set holds 1, 2, 3 in order of first arrival. Adding 4 removes 1, as its second Add did
    // not make it younger, and adding 5 later removes 2.
    seen.Add(mac(4));
    EXPECT_EQ(seen.Count(), 3u);
    EXPECT_FALSE(seen.Contains(mac(1)));
    EXPECT_TRUE(seen.Contains(mac(2)));
    EXPECT_TRUE(seen.Contains(mac(3)));
    EXPECT_TRUE(seen.Contains(mac(4)));
    seen.Add(mac(5));
    EXPECT_FALSE(seen.Contains(mac(2)));
    EXPECT_TRUE(seen.Contains(mac(5)));
}

TEST(DhcpSeenMacs, TheListenersLimitHoldsAgainstAFloodOfNewMacs) {
    TSeenMacs seen(TDhcpThread::kSeenLimit);
    for (uint32_t i = 0; i < TDhcpThread::kSeenLimit + 1000; ++i)
        seen.Add(THWAddr{{0x02, 0, static_cast<uint8_t>(i >> 24), static_cast<uint8_t>(i >> 16),
                          static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)}});
    EXPECT_EQ(seen.Count(), TDhcpThread::kSeenLimit);
    EXPECT_FALSE(seen.Contains(THWAddr{{0x02, 0, 0, 0, 0, 0}}));
    // 0x000103e7 is 66535, an i that the loop reaches only if kSeenLimit is at least 65536, so a
    // lower limit fails here.
    EXPECT_TRUE(seen.Contains(THWAddr{{0x02, 0, 0, 0x01, 0x03, 0xe7}}));
}

}  // namespace
