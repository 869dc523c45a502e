/*
 * Fills the neighbour map from the kernel's table. Fill, which Refresh runs on an emptied list,
 * dumps the records of one address family, passes them to NeighbourToItem and hands the accepted
 * ones to AddItem. The conversion uses no socket, so it can run on its own with just a record and
 * a tick rate.
 */
#include "net/system/NetUtil.PhysMap.Linux.h"

#include "net/system/netlink/NetUtil.Rtnl.Linux.h"

#include <linux/neighbour.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace quenvail::net {

std::unique_ptr<TPhysMap> NewPlatformPhysMap() {
    return std::make_unique<TPlatformPhysMap>();
}

std::optional<TPhysMapItem> NeighbourToItem(const netlink::TNeighRecord& record, long ticksPerSecond) {
    if (!record.HasDst || record.LLAddr.size() != 6 || (record.Flags & NTF_PROXY) != 0) return std::nullopt;
    TPhysMapItem item;
    switch (record.State) {
        case NUD_PERMANENT:
            item.Kind = PhysKindPermanent;
            break;
        case NUD_REACHABLE:
            item.Kind = PhysKindReachable;
            break;
        case NUD_STALE:
        case NUD_DELAY:
        case NUD_PROBE:
            item.Kind = PhysKindStale;
            break;
        default:  // incomplete, failed, noarp, none
            return std::nullopt;
    }
    std::copy_n(record.LLAddr.begin(), 6, item.HWAddr.Bytes.begin());
    // A group MAC such as 01:00:5e:00:00:01 has the low bit of its first byte set and names no
    // single host.
    if (!IsUnicastHWAddr(item.HWAddr)) return std::nullopt;
    item.Addr = record.Dst;
    item.Addr.ScopeId = 0;
    item.IfIndex = record.Index;
    if (item.Kind == PhysKindPermanent) {
        item.Age = 0;
    } else if (record.HasCacheInfo && ticksPerSecond > 0) {
        // Widened to 64 bits first, since a 32-bit tick count times 1000 could overflow. 250 ticks
        // at 100 per second give 2500 ms; larger results stop at INT32_MAX so that no age turns
        // negative.
        const uint64_t ms = uint64_t{record.Confirmed} * 1000u / static_cast<uint64_t>(ticksPerSecond);
        item.Age = static_cast<int32_t>(std::min<uint64_t>(ms, INT32_MAX));
    } else {
        item.Age = -1;
    }
    return item;
}

void TPlatformPhysMap::Fill() {
    std::vector<netlink::TNeighRecord> records;
    const uint8_t family = Family == TAddrType::atIPv4 ? AF_INET : AF_INET6;
    // A failed dump adds nothing, so after Refresh it looks like an empty table.
    if (rtnl::DumpNeighbours(family, records) != 0) return;
    // The kernel reports neighbour times in USER_HZ clock ticks.
    const long ticks = sysconf(_SC_CLK_TCK);
    for (const auto& record : records) {
        if (record.Family != family) continue;
        if (auto item = NeighbourToItem(record, ticks))
            AddItem(item->Addr, item->HWAddr, item->IfIndex, item->Age, item->Kind);
    }
}

}  // namespace quenvail::net
