// The netlink reply parsers on crafted byte buffers: good messages give the right
// records, and every length that lies makes the parser refuse instead of reading past
// the buffer (AddressSanitizer watches the reads).

#include "net/system/netlink/NetUtil.NetlinkParse.Linux.h"
#include "net/system/netlink/tests/NetlinkTestBytes.h"

#include <gtest/gtest.h>
#include <linux/genetlink.h>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

using namespace quenvail::net;
using namespace quenvail::net::netlink;
using quenvail::net::testing::NlMessage;
using quenvail::net::testing::TBytesBuilder;

namespace {

// Runs the parser on an exact-size heap copy, so that any read past the end is caught.
template <class F>
auto OnExactCopy(const std::vector<uint8_t>& bytes, F parse) {
    // The copy dies when this function returns. Spans that a parser stored, such as message
    // payloads or attribute values, then point to freed memory: a test may still ask for their
    // size but must not read their bytes. Checks on content belong inside the callback or on
    // records that own their data.
    std::vector<uint8_t> copy(bytes);
    return parse(TBytes(copy.data(), copy.size()));
}

// A link message body: the fixed ifinfomsg, then the attributes. The index is a signed parameter
// so that the refusal cases can pass 0 and -3.
std::vector<uint8_t> LinkPayload(const TBytesBuilder& attrs, int index = 7, uint32_t flags = IFF_UP | IFF_LOWER_UP) {
    ifinfomsg info{};
    info.ifi_family = AF_UNSPEC;
    info.ifi_type = ARPHRD_ETHER;
    info.ifi_index = index;
    info.ifi_flags = flags;
    TBytesBuilder b;
    b.Struct(info);
    b.Append(attrs.Bytes.data(), attrs.Bytes.size());
    return b.Bytes;
}

}  // namespace

TEST(NetlinkMessages, SplitsADatagramAndRefusesLyingLengths) {
    // The first message is 16 header bytes plus 3 of payload, so its length field says 19 while
    // the next message starts at the aligned offset 20. Splitting has to step by the aligned
    // length yet report the unaligned payload.
    std::vector<uint8_t> two = NlMessage(RTM_NEWLINK, NLM_F_MULTI, 5, 42, {1, 2, 3});
    const auto second = NlMessage(NLMSG_DONE, NLM_F_MULTI, 5, 42, {0, 0, 0, 0});
    two.insert(two.end(), second.begin(), second.end());
    std::vector<TMessage> messages;
    ASSERT_TRUE(OnExactCopy(two, [&](TBytes b) { return SplitMessages(b, messages); }));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].Type, RTM_NEWLINK);
    EXPECT_EQ(messages[0].Seq, 5u);
    EXPECT_EQ(messages[0].Pid, 42u);
    EXPECT_EQ(messages[0].Payload.size(), 3u);  // the header's length, not the padding
    EXPECT_EQ(messages[1].Type, NLMSG_DONE);

    // The last message may lack its padding.
    std::vector<uint8_t> unpadded = NlMessage(RTM_NEWLINK, 0, 1, 0, {9});
    // 16 header bytes and 1 payload byte make 17, so this cuts off just the padding. A splitter
    // that insisted on the aligned length of 20 would refuse a valid last message.
    unpadded.resize(17);
    messages.clear();
    EXPECT_TRUE(OnExactCopy(unpadded, [&](TBytes b) { return SplitMessages(b, messages); }));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Payload.size(), 1u);

    // The last argument of NlMessage replaces the true length in the header. The value 0xFFFFFFFF
    // matters because rounding it up to a multiple of 4 in 32 bits wraps to 0, so a check made
    // after the rounding would let it through.
    const std::vector<std::vector<uint8_t>> bad = {
        {1, 2, 3},                                        // shorter than a header
        NlMessage(RTM_NEWLINK, 0, 1, 0, {}, 8),           // length smaller than the header
        NlMessage(RTM_NEWLINK, 0, 1, 0, {1, 2, 3, 4}, 64),  // length past the end
        NlMessage(RTM_NEWLINK, 0, 1, 0, {}, 0xFFFFFFFF),    // length near 2^32
    };
    for (const auto& bytes : bad) {
        messages.clear();
        EXPECT_FALSE(OnExactCopy(bytes, [&](TBytes b) { return SplitMessages(b, messages); }));
    }
    // A good message followed by a cut-off header.
    std::vector<uint8_t> tail = NlMessage(RTM_NEWLINK, 0, 1, 0, {});
    // Six bytes of a further header: a length of 20 and the type, but no sequence number or port
    // id. The call must fail and still keep the complete message before it.
    tail.insert(tail.end(), {20, 0, 0, 0, 16, 0});
    messages.clear();
    EXPECT_FALSE(OnExactCopy(tail, [&](TBytes b) { return SplitMessages(b, messages); }));
    EXPECT_EQ(messages.size(), 1u);
}

TEST(NetlinkMessages, ReadsErrorCodes) {
    // The kernel reports errors as negative errno values and an acknowledgement as 0. A positive
    // code fits neither and must be refused, as must a payload of 3 bytes, one short of the
    // int32_t.
    const int32_t enodev = -ENODEV, ack = 0, positive = 5;
    EXPECT_EQ(ParseErrorCode({reinterpret_cast<const uint8_t*>(&enodev), 4}), -ENODEV);
    EXPECT_EQ(ParseErrorCode({reinterpret_cast<const uint8_t*>(&ack), 4}), 0);
    EXPECT_FALSE(ParseErrorCode({reinterpret_cast<const uint8_t*>(&positive), 4}));
    EXPECT_FALSE(ParseErrorCode({reinterpret_cast<const uint8_t*>(&enodev), 3}));
}

TEST(NetlinkAttributes, RefusesTruncatedAndOverlongAttributes) {
    TBytesBuilder good;
    // The third attribute has a flag bit set in its type and no value. It must be found under
    // plain 3, as a present but empty span, which is different from the missing type 4.
    good.U32(1, 7).Str(2, "x").Attr(3 | NLA_F_NESTED, {});
    TAttrList attrs;
    ASSERT_TRUE(OnExactCopy(good.Bytes, [&](TBytes b) { return attrs.Parse(b); }));
    ASSERT_EQ(attrs.Items().size(), 3u);
    EXPECT_EQ(attrs.Find(3)->size(), 0u) << "flag bits are stripped from the type";
    EXPECT_FALSE(attrs.Find(4));

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // An attribute header takes 4 bytes. The rows offer 3 bytes of one, a length of 3 that does
    // not even cover the header, a length of 12 where 8 bytes exist, and a good attribute followed
    // by one that claims 8 bytes but has 5. The last row shows that one valid attribute does not
    // excuse a bad one after it.
    std::vector<Case> cases = {
        {"cut inside the header", {8, 0, 1}},
        {"length below the header", TBytesBuilder().Attr(1, "abcd", 4, 3).Bytes},
        {"length past the end", TBytesBuilder().Attr(1, "abcd", 4, 12).Bytes},
        {"second attribute cut", [] {
             auto b = TBytesBuilder().U32(1, 1).Bytes;
             b.insert(b.end(), {8, 0, 2, 0, 1});
             return b;
         }()},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(OnExactCopy(c.bytes, [&](TBytes b) { return attrs.Parse(b); })) << c.what;
}

TEST(NetlinkLinks, ReadsALinkAndRefusesBadAttributes) {
    // Laid out by hand at the byte offsets of rtnl_link_stats64: packets at 0 and 8, bytes at 16
    // and 24, multicast at 64. The values all differ, so a mixed-up offset shows as a wrong
    // number.
    uint8_t stats[200] = {};
    const uint64_t rxPackets = 10, txPackets = 20, rxBytes = 1000, txBytes = 2000, multicast = 3;
    std::memcpy(stats + 0, &rxPackets, 8);
    std::memcpy(stats + 8, &txPackets, 8);
    std::memcpy(stats + 16, &rxBytes, 8);
    std::memcpy(stats + 24, &txBytes, 8);
    std::memcpy(stats + 64, &multicast, 8);
    TBytesBuilder attrs;
    attrs.Str(IFLA_IFNAME, "eth0")
        .Str(IFLA_IFALIAS, "uplink")
        .Attr(IFLA_ADDRESS, {0x02, 0x77, 0, 0, 1, 1})
        .U8(IFLA_OPERSTATE, IF_OPER_UP)
        .Attr(IFLA_STATS64, stats, sizeof stats);
    const auto link = OnExactCopy(LinkPayload(attrs), ParseLink);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->Index, 7u);
    EXPECT_EQ(link->Name, "eth0");
    EXPECT_EQ(link->Alias, "uplink");
    EXPECT_EQ(link->HWAddr, (std::vector<uint8_t>{0x02, 0x77, 0, 0, 1, 1}));
    EXPECT_EQ(link->OperState, IF_OPER_UP);
    EXPECT_EQ(link->LinkType, ARPHRD_ETHER);
    EXPECT_TRUE(link->HasStats);
    EXPECT_EQ(link->RxBytes, 1000u);
    EXPECT_EQ(link->TxPackets, 20u);
    EXPECT_EQ(link->RxMulticast, 3u);

    // A name without its NUL is still a name; missing operstate means unknown.
    const auto bare = OnExactCopy(LinkPayload(TBytesBuilder().Attr(IFLA_IFNAME, "wlan0", 5)), ParseLink);
    // The name was added as 5 bytes with no terminator, so the parser must take its end from the
    // attribute length.
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->Name, "wlan0");
    EXPECT_EQ(bare->OperState, IF_OPER_UNKNOWN);
    EXPECT_TRUE(bare->HWAddr.empty());

    // One byte more than the longest hardware address the parser accepts, which is 32.
    const uint8_t big[33] = {};
    // Most rows include the valid name "e", so that the refusal comes from the fault the row is
    // about and not from a missing name. Counters of 71 bytes end one byte before the multicast
    // field is complete (64 + 8 = 72). The operstate row holds the value of IF_OPER_UP in 4 bytes
    // instead of 1, so only its width is wrong. The header row has 10 of the 16 bytes of
    // ifinfomsg.
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
    } cases[] = {
        {"no name", LinkPayload(TBytesBuilder().U8(IFLA_OPERSTATE, IF_OPER_UP))},
        {"empty name", LinkPayload(TBytesBuilder().Str(IFLA_IFNAME, ""))},
        {"operstate of 4 bytes", LinkPayload(TBytesBuilder().Str(IFLA_IFNAME, "e").U32(IFLA_OPERSTATE, 6))},
        {"short counters", LinkPayload(TBytesBuilder().Str(IFLA_IFNAME, "e").Attr(IFLA_STATS64, stats, 71))},
        {"33-byte address", LinkPayload(TBytesBuilder().Str(IFLA_IFNAME, "e").Attr(IFLA_ADDRESS, big, 33))},
        {"index 0", LinkPayload(TBytesBuilder().Str(IFLA_IFNAME, "e"), 0)},
        {"negative index", LinkPayload(TBytesBuilder().Str(IFLA_IFNAME, "e"), -3)},
        {"header only half there", std::vector<uint8_t>(10)},
        {"attribute past the end", LinkPayload(TBytesBuilder().Attr(IFLA_IFNAME, "eth0", 4, 40))},
    };
    // The parser answers nothing for the whole message, not a record with the bad field left
    // empty.
    for (const auto& c : cases) EXPECT_FALSE(OnExactCopy(c.payload, ParseLink)) << c.what;
}

TEST(NetlinkAddresses, TakesTheLocalAddressAndChecksItsSize) {
    // Family and prefix are free parameters so that a row can pair a family with an address of the
    // wrong size.
    auto payload = [](uint8_t family, uint8_t prefix, const TBytesBuilder& attrs) {
        ifaddrmsg a{};
        a.ifa_family = family;
        a.ifa_prefixlen = prefix;
        a.ifa_index = 3;
        TBytesBuilder b;
        b.Struct(a);
        b.Append(attrs.Bytes.data(), attrs.Bytes.size());
        return b.Bytes;
    };
    // Point-to-point: IFA_ADDRESS is the peer, IFA_LOCAL our own.
    auto ptp = OnExactCopy(payload(AF_INET, 32, TBytesBuilder().Attr(IFA_ADDRESS, {10, 77, 0, 2}).Attr(IFA_LOCAL, {10, 77, 0, 1})),
                           ParseAddr);
    ASSERT_TRUE(ptp);
    // The peer's address comes first in the message, so this fails if the parser simply takes the
    // first address it meets.
    EXPECT_EQ(IPAddrToStr(ptp->Addr), "10.77.0.1");
    EXPECT_EQ(ptp->PrefixLen, 32);
    EXPECT_EQ(ptp->Index, 3u);
    // No IFA_LOCAL here, so the parser has to fall back to IFA_ADDRESS.
    TBytesBuilder v6;
    v6.Attr(IFA_ADDRESS, {0xfd, 0x77, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    auto six = OnExactCopy(payload(AF_INET6, 64, v6), ParseAddr);
    ASSERT_TRUE(six);
    EXPECT_EQ(IPAddrToStr(six->Addr), "fd77:1::1");

    // Refused in turn: an IPv4 address of 3 bytes, an IPv4-sized address under the IPv6 family, a
    // family that is neither of the two, and a message with no address at all.
    EXPECT_FALSE(OnExactCopy(payload(AF_INET, 24, TBytesBuilder().Attr(IFA_ADDRESS, {10, 77, 0})), ParseAddr));
    EXPECT_FALSE(OnExactCopy(payload(AF_INET6, 64, TBytesBuilder().Attr(IFA_ADDRESS, {10, 77, 0, 1})), ParseAddr));
    EXPECT_FALSE(OnExactCopy(payload(AF_PACKET, 0, TBytesBuilder().Attr(IFA_ADDRESS, {10, 77, 0, 1})), ParseAddr));
    EXPECT_FALSE(OnExactCopy(payload(AF_INET, 24, TBytesBuilder()), ParseAddr));
}

namespace {

// The header names the main table, so a test that expects another table has to add RTA_TABLE,
// which takes precedence.
std::vector<uint8_t> RoutePayload(uint8_t family, uint8_t dstLen, uint8_t type, const TBytesBuilder& attrs) {
    rtmsg r{};
    r.rtm_family = family;
    r.rtm_dst_len = dstLen;
    r.rtm_table = RT_TABLE_MAIN;
    r.rtm_type = type;
    TBytesBuilder b;
    b.Struct(r);
    b.Append(attrs.Bytes.data(), attrs.Bytes.size());
    return b.Bytes;
}

// One entry of a multipath list: the 8-byte rtnexthop, then its own attributes. The length covers
// both, so a hop with one IPv4 gateway attribute (4 + 4 bytes) says 16. A lenOverride of 0 or more
// is written instead, which is how the tests make an entry lie about its size.
TBytesBuilder NextHop(int ifIndex, const TBytesBuilder& attrs, int lenOverride = -1) {
    rtnexthop hop{};
    hop.rtnh_len = static_cast<unsigned short>(lenOverride >= 0 ? lenOverride : sizeof hop + attrs.Bytes.size());
    hop.rtnh_ifindex = ifIndex;
    TBytesBuilder b;
    b.Struct(hop);
    b.Append(attrs.Bytes.data(), attrs.Bytes.size());
    return b;
}

}  // namespace

TEST(NetlinkRoutes, ReadsGatewaysViaAndMultipath) {
    auto plain = OnExactCopy(
        RoutePayload(AF_INET, 0, RTN_UNICAST,
                     TBytesBuilder().Attr(RTA_GATEWAY, {10, 77, 1, 254}).U32(RTA_OIF, 4).Attr(RTA_PREFSRC, {10, 77, 1, 1}).U32(RTA_TABLE, 1000)),
        ParseRoute);
    // Prefix length 0 and no RTA_DST: a default route, which must be accepted without a
    // destination.
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->HasGateway);
    EXPECT_EQ(IPAddrToStr(plain->Gateway), "10.77.1.254");
    EXPECT_EQ(plain->Oif, 4u);
    EXPECT_EQ(IPAddrToStr(plain->PrefSrc), "10.77.1.1");
    EXPECT_EQ(plain->Table, 1000u) << "RTA_TABLE carries tables past 255";

    // An IPv4 route through an IPv6 next hop.
    TBytesBuilder via;
    // RTA_VIA holds a two-byte family and then the address, 2 + 16 = 18 bytes. The family is
    // written low byte first, as a little-endian host stores it. The address is read by this
    // family and not by that of the route, which is IPv4 here.
    const uint8_t viaBytes[18] = {AF_INET6, 0, 0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    via.Attr(RTA_VIA, viaBytes, sizeof viaBytes).U32(RTA_OIF, 2);
    auto v = OnExactCopy(RoutePayload(AF_INET, 0, RTN_UNICAST, via), ParseRoute);
    ASSERT_TRUE(v);
    EXPECT_EQ(IPAddrToStr(v->Gateway), "fe80::1");

    // Two entries back to back, 16 and 8 bytes long. The parser finds the second by the length of
    // the first, and the second has no attributes, which means a hop reached directly through its
    // interface.
    TBytesBuilder hops;
    const auto h1 = NextHop(5, TBytesBuilder().Attr(RTA_GATEWAY, {10, 77, 2, 1}));
    const auto h2 = NextHop(6, TBytesBuilder());
    hops.Append(h1.Bytes.data(), h1.Bytes.size());
    hops.Append(h2.Bytes.data(), h2.Bytes.size());
    auto multi = OnExactCopy(RoutePayload(AF_INET, 0, RTN_UNICAST, TBytesBuilder().Nested(RTA_MULTIPATH, hops)), ParseRoute);
    ASSERT_TRUE(multi);
    ASSERT_EQ(multi->MultiPath.size(), 2u);
    EXPECT_EQ(multi->MultiPath[0].IfIndex, 5u);
    EXPECT_TRUE(multi->MultiPath[0].HasGateway);
    EXPECT_EQ(IPAddrToStr(multi->MultiPath[0].Gateway), "10.77.2.1");
    EXPECT_FALSE(multi->MultiPath[1].HasGateway);

    // The first two rows put 64 and 4 in the length of an 8-byte hop: one runs past the list, the
    // other would not even step over the header. In the fourth, the 4 bytes left after a good hop
    // cannot hold another header and must not be ignored. The via row has a family with no address
    // behind it, and a prefix of 33 exceeds the 32 bits of IPv4.
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
    } cases[] = {
        {"next hop longer than the list",
         RoutePayload(AF_INET, 0, RTN_UNICAST, TBytesBuilder().Nested(RTA_MULTIPATH, NextHop(5, TBytesBuilder(), 64)))},
        {"next hop shorter than its header",
         RoutePayload(AF_INET, 0, RTN_UNICAST, TBytesBuilder().Nested(RTA_MULTIPATH, NextHop(5, TBytesBuilder(), 4)))},
        {"next hop gateway of 3 bytes",
         RoutePayload(AF_INET, 0, RTN_UNICAST,
                      TBytesBuilder().Nested(RTA_MULTIPATH, NextHop(5, TBytesBuilder().Attr(RTA_GATEWAY, {10, 0, 0}))))},
        {"trailing bytes after the next hops",
         RoutePayload(AF_INET, 0, RTN_UNICAST, TBytesBuilder().Nested(RTA_MULTIPATH, NextHop(5, TBytesBuilder()).Raw({1, 2, 3, 4})))},
        {"gateway of the wrong family", RoutePayload(AF_INET6, 0, RTN_UNICAST, TBytesBuilder().Attr(RTA_GATEWAY, {10, 0, 0, 1}))},
        {"via without an address", RoutePayload(AF_INET, 0, RTN_UNICAST, TBytesBuilder().Attr(RTA_VIA, {AF_INET, 0}))},
        {"oif of 2 bytes", RoutePayload(AF_INET, 0, RTN_UNICAST, TBytesBuilder().U16(RTA_OIF, 1))},
        {"prefix longer than the address", RoutePayload(AF_INET, 33, RTN_UNICAST, TBytesBuilder())},
        {"family unknown", RoutePayload(AF_PACKET, 0, RTN_UNICAST, TBytesBuilder())},
    };
    for (const auto& c : cases) EXPECT_FALSE(OnExactCopy(c.payload, ParseRoute)) << c.what;
}

TEST(NetlinkNeighbours, ReadsEntriesAndRefusesShortCacheInfo) {
    // A neighbour message body on interface 4: the fixed ndmsg, then the attributes.
    auto payload = [](uint8_t family, uint16_t state, const TBytesBuilder& attrs) {
        ndmsg n{};
        n.ndm_family = family;
        n.ndm_ifindex = 4;
        n.ndm_state = state;
        TBytesBuilder b;
        b.Struct(n);
        b.Append(attrs.Bytes.data(), attrs.Bytes.size());
        return b.Bytes;
    };
    nda_cacheinfo info{};
    // The other counters in the structure stay 0, so reading the wrong one would give 0 instead of
    // 250.
    info.ndm_confirmed = 250;
    auto entry = OnExactCopy(payload(AF_INET, NUD_STALE,
                                     TBytesBuilder()
                                         .Attr(NDA_DST, {10, 77, 1, 2})
                                         .Attr(NDA_LLADDR, {2, 0x77, 0, 0, 2, 1})
                                         .Attr(NDA_CACHEINFO, &info, sizeof info)),
                             ParseNeigh);
    ASSERT_TRUE(entry);
    EXPECT_EQ(IPAddrToStr(entry->Dst), "10.77.1.2");
    EXPECT_EQ(entry->State, NUD_STALE);
    EXPECT_EQ(entry->Index, 4u);
    EXPECT_TRUE(entry->HasCacheInfo);
    EXPECT_EQ(entry->Confirmed, 250u);
    EXPECT_EQ(entry->LLAddr.size(), 6u);

    // Each row has one fault: cache information one byte short, an IPv4 destination of 3 bytes,
    // the bridge family, and 11 bytes where ndmsg needs 12.
    EXPECT_FALSE(OnExactCopy(payload(AF_INET, NUD_STALE, TBytesBuilder().Attr(NDA_CACHEINFO, &info, sizeof info - 1)), ParseNeigh));
    EXPECT_FALSE(OnExactCopy(payload(AF_INET, NUD_STALE, TBytesBuilder().Attr(NDA_DST, {10, 77, 1})), ParseNeigh));
    EXPECT_FALSE(OnExactCopy(payload(AF_BRIDGE, NUD_STALE, TBytesBuilder()), ParseNeigh));
    EXPECT_FALSE(OnExactCopy(std::vector<uint8_t>(11), ParseNeigh));
}

TEST(NetlinkGeneric, ReadsFamilyIdAndWirelessInterfaces) {
    // Both generic netlink parsers get this same header with command 1. The wireless checks below
    // pass with it, so a parser that starts to test the command would need a different header
    // here.
    auto genl = [](const TBytesBuilder& attrs) {
        const genlmsghdr h{1, 1, 0};
        TBytesBuilder b;
        b.Struct(h);
        b.Append(attrs.Bytes.data(), attrs.Bytes.size());
        return b.Bytes;
    };
    EXPECT_EQ(OnExactCopy(genl(TBytesBuilder().Str(CTRL_ATTR_FAMILY_NAME, "nl80211").U16(CTRL_ATTR_FAMILY_ID, 28)), ParseFamilyId),
              std::optional<uint16_t>(28));
    // The id is a 16-bit attribute. The same number sent in 32 bits is refused rather than
    // narrowed.
    EXPECT_FALSE(OnExactCopy(genl(TBytesBuilder().U32(CTRL_ATTR_FAMILY_ID, 28)), ParseFamilyId));
    EXPECT_FALSE(OnExactCopy(genl(TBytesBuilder()), ParseFamilyId));

    auto wifi = OnExactCopy(genl(TBytesBuilder().U32(NL80211_ATTR_IFINDEX, 3).Attr(NL80211_ATTR_SSID, "Home", 4)),
                            ParseWirelessInterface);
    ASSERT_TRUE(wifi);
    EXPECT_EQ(wifi->IfIndex, 3u);
    EXPECT_TRUE(wifi->HasSsid);
    EXPECT_EQ(wifi->Ssid, "Home");
    auto off = OnExactCopy(genl(TBytesBuilder().U32(NL80211_ATTR_IFINDEX, 3)), ParseWirelessInterface);
    // An interface that is on no network is still a valid record; only HasSsid tells it apart from
    // one with a name.
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->HasSsid);

    // One byte past the 32 an SSID may have. The parser must refuse the message, not cut the name.
    const std::string tooLong(33, 'x');
    EXPECT_FALSE(OnExactCopy(genl(TBytesBuilder().U32(NL80211_ATTR_IFINDEX, 3).Attr(NL80211_ATTR_SSID, tooLong.data(), 33)),
                             ParseWirelessInterface));
    // A 2-byte interface index is refused, and so is a message of 2 bytes, half of the generic
    // netlink header.
    EXPECT_FALSE(OnExactCopy(genl(TBytesBuilder().U16(NL80211_ATTR_IFINDEX, 3)), ParseWirelessInterface));
    EXPECT_FALSE(OnExactCopy(std::vector<uint8_t>{1, 1}, ParseWirelessInterface));
}
