#pragma once
// The adapters of this system, read from rtnetlink (links, addresses, default routes),
// nl80211 (which are wireless, and their network names) and the resolver configuration
// (DNS servers). The list shows the thread's own network namespace.

#include "net/system/NetUtil.Interfaces.h"
#include "net/system/netlink/NetUtil.NetlinkParse.Linux.h"

#include <cstdint>
#include <string>

namespace quenvail::net {

class TPlatformIfItem : public TIfItem {
public:
    using TIfItem::TIfItem;

    // Interface name (or alternative name) → index; 0 when there is no such interface.
    static uint32_t NameToIndex(const std::string& name);
    // Index → interface name; empty when there is no such interface.
    static std::string IndexToName(uint32_t index);
    // Never throws; empty for an adapter that is not wireless or on no network.
    std::string GetSSID() const override;
};

class TPlatformIfList : public TIfList {
public:
    TPlatformIfList();

protected:
    void DoRefresh() override;
    void FillDnsServers() override;
};

// Whether a link belongs in the adapter list: up, with a link-layer address, and not a
// loopback or an IP tunnel (whose "address" is an IP address, not a MAC).
bool IsListedLink(const netlink::TLinkRecord& link);

}  // namespace quenvail::net
