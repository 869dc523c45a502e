// The neighbour-table copy: which kernel entries count, how ages are converted, and the
// look-up rules (interface filter, scope, group and zero MACs, disagreeing entries).

#include "net/system/NetUtil.PhysMap.Linux.h"
#include "net/addr/tests/AddrTestHelper.h"

#include <gtest/gtest.h>
#include <linux/neighbour.h>
#include <sys/socket.h>

using namespace quenvail::net;
using quenvail::net::testing::Addr;

namespace {

THWAddr Mac(const char* text) { return StrToHWAddrValue(text); }

// A table filled from fixed rows instead of the system's.
class TFixedPhysMap : public TPhysMap {
public:
    // One argument list for AddItem, with addresses as text.
    struct Row {
        const char* addr;
        const char* mac;
        uint32_t ifIndex;
        int32_t age;
        uint8_t kind;
    };
    // Rows is initialised before the body runs, and a virtual call made from this constructor
    // already reaches the Fill below, so Refresh can be called here.
    explicit TFixedPhysMap(std::vector<Row> rows) : Rows(std::move(rows)) { Refresh(); }

protected:
    // Rows pass through AddItem like any others, so its own filtering is under test too.
    void Fill() override {
        for (const auto& r : Rows) AddItem(Addr(r.addr), Mac(r.mac), r.ifIndex, r.age, r.kind);
    }

private:
    std::vector<Row> Rows;
};

}  // namespace

// Fills a table with repeated, conflicting and unusable rows, then asks for addresses with and
// without an interface. Rows can be kept in the table and still never be an answer, as the
// multicast and broadcast ones show.
TEST(PhysMapLookup, FindsTheOneMacOfAnAddress) {
    TFixedPhysMap map({
        {"10.77.1.2", "02:77:00:00:02:01", 3, 1500, PhysKindStale},
        {"10.77.1.2", "02:77:00:00:02:01", 3, 20, PhysKindReachable},  // same MAC and interface: refines
        {"10.77.1.3", "02:77:00:00:03:01", 3, 0, PhysKindPermanent},
        {"10.77.1.4", "02:77:00:00:04:01", 3, 10, PhysKindReachable},  // one address on two interfaces
        {"10.77.1.4", "02:77:00:00:04:02", 4, 10, PhysKindReachable},
        {"10.77.1.5", "01:00:5E:00:00:05", 3, 10, PhysKindReachable},  // multicast MAC
        {"10.77.1.6", "FF:FF:FF:FF:FF:FF", 3, 10, PhysKindReachable},  // broadcast MAC
        {"10.77.1.7", "00:00:00:00:00:00", 3, 10, PhysKindReachable},  // not even kept
        {"0.0.0.0", "02:77:00:00:08:01", 3, 10, PhysKindReachable},    // not kept
        {"fe80::2", "02:77:00:00:02:01", 3, 40, PhysKindStale},
        {"fe80::2", "02:77:00:00:09:01", 5, 40, PhysKindStale},
    });
    EXPECT_EQ(map.Count(), 9u);

    struct Case {
        const char* addr;
        uint32_t ifIndex;
        bool found;
        const char* mac;
        int32_t age;
        uint8_t kind;
    } cases[] = {
        {"10.77.1.2", 0, true, "02:77:00:00:02:01", 20, PhysKindReachable},
        {"10.77.1.2", 3, true, "02:77:00:00:02:01", 20, PhysKindReachable},
        {"10.77.1.2", 4, false, "", -1, 0},
        {"10.77.1.3", 0, true, "02:77:00:00:03:01", 0, PhysKindPermanent},
        {"10.77.1.4", 0, false, "", -1, 0},  // ambiguous
        {"10.77.1.4", 4, true, "02:77:00:00:04:02", 10, PhysKindReachable},
        {"10.77.1.5", 0, false, "", -1, 0},
        {"10.77.1.6", 0, false, "", -1, 0},
        {"10.77.1.7", 0, false, "", -1, 0},
        {"10.77.1.99", 0, false, "", -1, 0},
        {"fe80::2", 0, false, "", -1, 0},
        {"fe80::2%5", 0, true, "02:77:00:00:09:01", 40, PhysKindStale},  // the scope filters
        {"fe80::2%5", 5, true, "02:77:00:00:09:01", 40, PhysKindStale},
        {"fe80::2%5", 3, false, "", -1, 0},  // scope and interface disagree
    };
    for (const auto& c : cases) {
        // The outputs start with values that no case expects, so a look-up that fails without
        // writing them is noticed.
        THWAddr mac = BroadcastHWAddr;
        int32_t age = 77;
        uint8_t kind = 77;
        // The scope in an address works as an interface filter: fe80::2%5 with index 0 finds the
        // row on interface 5, and with index 3 nothing can satisfy both.
        EXPECT_EQ(map.FindHWAddr(Addr(c.addr), c.ifIndex, mac, age, kind), c.found) << c.addr << " on " << c.ifIndex;
        EXPECT_EQ(mac, c.found ? Mac(c.mac) : ZeroHWAddr) << c.addr;
        EXPECT_EQ(age, c.age) << c.addr;
        EXPECT_EQ(kind, c.kind) << c.addr;
    }
}

// Feeds hand-made netlink records to NeighbourToItem, which either gives a table item or nothing.
// Each refused case differs from an acceptable record in one respect, so the reason for the
// refusal is clear.
TEST(PhysMapLinux, KeepsOnlyResolvedEntriesWithAUnicastMac) {
    auto record = [](uint16_t state, std::vector<uint8_t> ll, bool cache = true, uint32_t confirmed = 250, uint8_t flags = 0) {
        netlink::TNeighRecord r;
        r.Family = AF_INET;
        r.Index = 3;
        r.State = state;
        // Only the proxy row sets a flag; its state and MAC would be accepted otherwise.
        r.Flags = flags;
        r.HasDst = true;
        r.Dst = Addr("10.77.1.2");
        r.LLAddr = std::move(ll);
        r.HasCacheInfo = cache;
        r.Confirmed = confirmed;
        return r;
    };
    const std::vector<uint8_t> mac{2, 0x77, 0, 0, 2, 1};
    // Delay and probe still carry a known MAC and are reported as stale. For refused rows, kind
    // and age are not compared.
    struct Case {
        const char* what;
        netlink::TNeighRecord record;
        bool kept;
        uint8_t kind;
        // In milliseconds; -1 when the record has no cache information and 0 for a permanent
        // entry, even with 250 ticks in it. The largest tick count would be 42949672950 ms at 100
        // ticks per second, which does not fit 32 bits and is held at INT32_MAX.
        int32_t age;
    } cases[] = {
        {"reachable", record(NUD_REACHABLE, mac), true, PhysKindReachable, 2500},
        {"stale", record(NUD_STALE, mac), true, PhysKindStale, 2500},
        {"delay", record(NUD_DELAY, mac), true, PhysKindStale, 2500},
        {"probe", record(NUD_PROBE, mac), true, PhysKindStale, 2500},
        {"permanent", record(NUD_PERMANENT, mac), true, PhysKindPermanent, 0},
        {"no cache info", record(NUD_STALE, mac, false), true, PhysKindStale, -1},
        {"age past 2^31 ms", record(NUD_STALE, mac, true, 0xFFFFFFFFu), true, PhysKindStale, INT32_MAX},
        {"incomplete", record(NUD_INCOMPLETE, mac), false, 0, 0},
        {"failed", record(NUD_FAILED, mac), false, 0, 0},
        {"noarp", record(NUD_NOARP, mac), false, 0, 0},
        {"none", record(NUD_NONE, mac), false, 0, 0},
        {"two states at once", record(NUD_STALE | NUD_PERMANENT, mac), false, 0, 0},
        {"no MAC", record(NUD_REACHABLE, {}), false, 0, 0},
        {"8-byte address", record(NUD_REACHABLE, {2, 0x77, 0, 0, 2, 1, 0, 0}), false, 0, 0},
        {"multicast MAC", record(NUD_PERMANENT, {1, 0, 0x5E, 0, 0, 1}), false, 0, 0},
        {"broadcast MAC", record(NUD_PERMANENT, std::vector<uint8_t>(6, 0xFF)), false, 0, 0},
        {"zero MAC", record(NUD_PERMANENT, std::vector<uint8_t>(6, 0)), false, 0, 0},
        {"proxy entry", record(NUD_PERMANENT, mac, true, 0, NTF_PROXY), false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto item = NeighbourToItem(c.record, 100);
        // This has to be a fatal check: if an item were missing where one is expected, the lines
        // below would have nothing to read.
        ASSERT_EQ(item.has_value(), c.kept) << c.what;
        if (!item) continue;
        EXPECT_EQ(item->Kind, c.kind) << c.what;
        EXPECT_EQ(item->Age, c.age) << c.what;
        EXPECT_EQ(item->IfIndex, 3u);
        EXPECT_EQ(HWAddrToStr(item->HWAddr, ':'), "02:77:00:00:02:01");
    }
    // A neighbour record without a destination has no address to list, even when its state and MAC
    // are good.
    auto noDst = record(NUD_REACHABLE, mac);
    noDst.HasDst = false;
    EXPECT_FALSE(NeighbourToItem(noDst, 100));
    // The kernel's clock ticks are converted with the rate it reports.
    EXPECT_EQ(NeighbourToItem(record(NUD_STALE, mac, true, 250), 250)->Age, 1000);
}
