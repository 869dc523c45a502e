#pragma once
// The neighbour table of the thread's network namespace, read with RTM_GETNEIGH.

#include "net/system/netlink/NetUtil.NetlinkParse.Linux.h"
#include "net/system/NetUtil.PhysMap.h"

#include <optional>

namespace quenvail::net {

class TPlatformPhysMap : public TPhysMap {
public:
    TPlatformPhysMap() = default;

protected:
    void Fill() override;
};

// A table entry as the map keeps it, or nothing for an entry that does not count: without
// a 6-byte unicast MAC, not in state reachable, stale, delay, probe or permanent, or a
// proxy entry. ticksPerSecond converts the kernel's clock ticks into milliseconds.
std::optional<TPhysMapItem> NeighbourToItem(const netlink::TNeighRecord& record, long ticksPerSecond);

}  // namespace quenvail::net
