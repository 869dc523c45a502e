// The adapter list: the shared item and list rules on small stand-in classes, which links
// count as adapters, network-name text, and the platform list and name look-ups on this
// host (read only; nothing is sent).

#include "net/system/NetUtil.Interfaces.Linux.h"
#include "net/system/netlink/NetUtil.Nl80211.Linux.h"

#include "platform/rtl/Rtl.Exceptions.h"

#include <gtest/gtest.h>
#include <linux/if.h>
#include <linux/if_arp.h>

#include <stdexcept>

using namespace quenvail::net;

namespace {

// GetSSID answers from the two fields, so a test can go from a name to no name to an unreadable
// one without a radio. Throws is looked at first; while it is set, Ssid has no effect.
class TStubItem : public TIfItem {
public:
    using TIfItem::TIfItem;
    std::string GetSSID() const override {
        if (Throws) throw quenvail::rtl::EConvertError("bad network name");
        return Ssid;
    }
    std::string Ssid;
    bool Throws = false;
};

class TStubList : public TIfList {
public:
    // Names is initialised before the body runs, and DoRefresh depends on that. A virtual call in
    // a constructor goes no further down than the class under construction, so this reaches the
    // override below.
    explicit TStubList(std::vector<std::string> names) : Names(std::move(names)) { DoRefresh(); }
    int DnsFills = 0;

protected:
    void DoRefresh() override {
        TIfList::DoRefresh();
        for (const auto& n : Names) FindOrAdd(n).IfIndex = static_cast<uint32_t>(Count());
    }
    void FillDnsServers() override {
        ++DnsFills;
        for (auto& item : items_) item->DnsServers.push_back(IPv4Addr(HostToNetLong(0x0A4D0135)));
    }

private:
    std::vector<std::string> Names;
};

}  // namespace

TEST(InterfaceItem, ShowsTheNetworkNameOfAWirelessAdapterAndNeverThrows) {
    TStubItem item("wlan0");
    // With no friendly name set, the display falls back to the interface name.
    EXPECT_EQ(item.ToString(), "wlan0");
    item.FriendlyName = "Office Wi-Fi";
    EXPECT_EQ(item.GetDisplayName(), "Office Wi-Fi");
    item.Ssid = "HomeNet";
    EXPECT_EQ(item.ToString(), "Office Wi-Fi") << "not wireless: no network name";
    item.IsWireless = true;
    // E2 86 92 is the UTF-8 form of the arrow between the two names.
    EXPECT_EQ(item.ToString(), "Office Wi-Fi \xE2\x86\x92 HomeNet");
    item.Ssid.clear();
    EXPECT_EQ(item.ToString(), "Office Wi-Fi");
    // A network name that cannot be read leaves the adapter's name intact.
    item.Throws = true;
    // The item is still wireless here, so ToString does ask for the network name and has to absorb
    // the EConvertError itself.
    EXPECT_NO_THROW(EXPECT_EQ(item.ToString(), "Office Wi-Fi"));
}

TEST(InterfaceList, FindsOrAddsByExactNameAndRefreshesDnsServers) {
    TStubList list({"eth0", "eth1"});
    ASSERT_EQ(list.Count(), 2u);
    TIfItem& eth1 = list.FindOrAdd("eth1");
    // Equal addresses prove that FindOrAdd hands out the stored item and not a copy, so writing
    // through the reference changes the list.
    EXPECT_EQ(&eth1, &list[1]);
    EXPECT_EQ(list.Count(), 2u);
    TIfItem& added = list.FindOrAdd("ETH1");  // names are case-sensitive
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(added.Name, "ETH1");
    // FindOrAdd chooses the class itself: even this stub list holds TPlatformIfItem objects, not
    // TStubItem ones.
    EXPECT_NE(dynamic_cast<TPlatformIfItem*>(&added), nullptr) << "new items are of the platform's class";

    EXPECT_TRUE(list[0].DnsServers.empty()) << "DNS servers wait for RefreshDnsServers";
    list.RefreshDnsServers();
    list.RefreshDnsServers();
    EXPECT_EQ(list.DnsFills, 2);
    EXPECT_EQ(list[0].DnsServers.size(), 1u) << "the old servers are emptied before the fill";

    list.Refresh();
    // ETH1 was added by hand and is not in Names, so the refresh drops it.
    EXPECT_EQ(list.Count(), 2u);
}

TEST(InterfaceList, CountsOnlyLinksThatAreUpWithALinkLayerAddress) {
    const std::vector<uint8_t> mac{2, 0x77, 0, 0, 1, 1};
    const std::vector<uint8_t> zeroMac(6, 0);
    const std::vector<uint8_t> ipv4Like{10, 77, 0, 1};
    // A link in state "up" is listed, and one in state "unknown" only with IFF_LOWER_UP, the
    // carrier bit: rows two and three differ in nothing else. Dormant is refused even with the
    // carrier on. A link-layer address is needed too, and the 4 bytes of a tunnel, which are an
    // IPv4 address, do not make it an adapter.
    struct Case {
        const char* what;
        uint16_t type;
        uint32_t flags;
        uint8_t oper;
        std::vector<uint8_t> addr;
        bool listed;
    } cases[] = {
        {"ethernet up", ARPHRD_ETHER, IFF_UP | IFF_LOWER_UP, IF_OPER_UP, mac, true},
        {"state unknown, carrier on", ARPHRD_ETHER, IFF_UP | IFF_LOWER_UP, IF_OPER_UNKNOWN, mac, true},
        {"state unknown, no carrier", ARPHRD_ETHER, IFF_UP, IF_OPER_UNKNOWN, mac, false},
        {"administratively down", ARPHRD_ETHER, 0, IF_OPER_DOWN, mac, false},
        {"up but peer down", ARPHRD_ETHER, IFF_UP, IF_OPER_LOWERLAYERDOWN, mac, false},
        {"dormant", ARPHRD_ETHER, IFF_UP | IFF_LOWER_UP, IF_OPER_DORMANT, mac, false},
        {"loopback by flag", ARPHRD_ETHER, IFF_UP | IFF_LOWER_UP | IFF_LOOPBACK, IF_OPER_UNKNOWN, zeroMac, false},
        {"loopback by type", ARPHRD_LOOPBACK, IFF_UP | IFF_LOWER_UP, IF_OPER_UNKNOWN, zeroMac, false},
        {"ipip tunnel", ARPHRD_TUNNEL, IFF_UP | IFF_LOWER_UP, IF_OPER_UNKNOWN, ipv4Like, false},
        {"gre tunnel", ARPHRD_IPGRE, IFF_UP | IFF_LOWER_UP, IF_OPER_UNKNOWN, ipv4Like, false},
        {"no address (wireguard-like)", ARPHRD_NONE, IFF_UP | IFF_LOWER_UP, IF_OPER_UNKNOWN, {}, false},
        {"ethernet without address", ARPHRD_ETHER, IFF_UP | IFF_LOWER_UP, IF_OPER_UP, {}, false},
    };
    for (const auto& c : cases) {
        // A new record for each row keeps the fields of one case from leaking into the next.
        netlink::TLinkRecord link;
        link.LinkType = c.type;
        link.Flags = c.flags;
        link.OperState = c.oper;
        link.HWAddr = c.addr;
        EXPECT_EQ(IsListedLink(link), c.listed) << c.what;
    }
}

TEST(InterfaceList, NetworkNameTextKeepsUtf8AndReplacesTheRest) {
    // EF BF BD is U+FFFD, the replacement character. Bytes that are not valid UTF-8 are replaced
    // one by one, so ED A0 80 gives three of them, while a well-formed control character is
    // replaced as a whole, so the two bytes C2 85 give one. Some literals are split because a hex
    // escape would swallow a following letter such as the 'b' of "break", and the one with a zero
    // byte needs its length spelled out.
    struct Case {
        std::string raw;
        std::string text;
    } cases[] = {
        {"HomeNet", "HomeNet"},
        {"Caf\xC3\xA9 \xF0\x9F\x93\xB6", "Caf\xC3\xA9 \xF0\x9F\x93\xB6"},
        {std::string("a\0b", 3), "a\xEF\xBF\xBD" "b"},
        {"\xFF\xFEx", "\xEF\xBF\xBD\xEF\xBF\xBDx"},
        {"\xC3", "\xEF\xBF\xBD"},                       // cut sequence
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},       // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"line\nbreak\x7F", "line\xEF\xBF\xBD" "break\xEF\xBF\xBD"},
        {"\xC2\x85", "\xEF\xBF\xBD"},                   // C1 control
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SsidToText(c.raw), c.text) << c.raw;
}

TEST(PlatformInterfaces, ListsThisHostWithoutLoopbackAndTwiceAlike) {
    auto first = NewPlatformIfList();
    auto second = NewPlatformIfList();
    // This must stop the test on a mismatch, since the loop indexes the second list by the count
    // of the first. On a host with no listed adapter the loop body never runs.
    ASSERT_EQ(first->Count(), second->Count());
    for (size_t i = 0; i < first->Count(); ++i) {
        const TIfItem& a = (*first)[i];
        const TIfItem& b = (*second)[i];
        EXPECT_NE(a.Name, "lo");
        EXPECT_NE(a.IfIndex, 0u);
        EXPECT_NE(a.HWAddr, ZeroHWAddr) << a.Name;
        // Addresses and masks are parallel lists: the mask at a position belongs to the address at
        // the same position.
        EXPECT_EQ(a.IPv4Addrs.size(), a.IPv4Masks.size());
        // The two lists must not share items, though their contents agree.
        EXPECT_NE(&a, &b);
        EXPECT_EQ(a.Name, b.Name);
        EXPECT_EQ(a.IfIndex, b.IfIndex);
        EXPECT_EQ(a.HWAddr, b.HWAddr);
        EXPECT_EQ(a.IPv4Addrs, b.IPv4Addrs);
        EXPECT_EQ(a.IPv4Masks, b.IPv4Masks);
        EXPECT_EQ(a.Gateways, b.Gateways);
        // The look-ups by name and by index have to agree with the list in both directions.
        EXPECT_EQ(TPlatformIfItem::NameToIndex(a.Name), a.IfIndex);
        EXPECT_EQ(TPlatformIfItem::IndexToName(a.IfIndex), a.Name);
    }
}

TEST(PlatformInterfaces, TranslatesNamesAndIndexes) {
    // The loopback is interface 1 in every network namespace.
    EXPECT_EQ(TPlatformIfItem::NameToIndex("lo"), 1u);
    EXPECT_EQ(TPlatformIfItem::IndexToName(1), "lo");
    // The 200 letters exceed the kernel's limit of 15 for an interface name. "lo\0x" is built with
    // its length of 4, because a look-up that stopped at the zero byte would find "lo" and answer
    // 1 instead of 0.
    for (const std::string& name : {std::string(), std::string("qv-no-such-if"), std::string(200, 'x'),
                                   std::string("lo\0x", 4), std::string("a/b")})
        EXPECT_EQ(TPlatformIfItem::NameToIndex(name), 0u) << name;
    // Zero is never a valid interface index. Of the two large values, 0x7FFFFFF0 still fits a
    // signed 32-bit index and 0xFFFFFFFF does not; an unused index gives an empty name either way.
    EXPECT_EQ(TPlatformIfItem::IndexToName(0), "");
    EXPECT_EQ(TPlatformIfItem::IndexToName(0x7FFFFFF0u), "");
    EXPECT_EQ(TPlatformIfItem::IndexToName(0xFFFFFFFFu), "");
}
