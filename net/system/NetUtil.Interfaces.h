#pragma once
// The network adapters that are up: names, index, MAC, addresses with masks, gateways and
// DNS servers. The abstract classes here hold the data and the shared rules; the platform
// unit reads the system's tables into them (NewPlatformIfList).

#include "net/addr/NetUtil.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quenvail::net {

// One adapter. Items are made and filled by a list; a refresh replaces them all.
class TIfItem {
public:
    explicit TIfItem(std::string name) : Name(std::move(name)) {}
    virtual ~TIfItem() = default;
    TIfItem(const TIfItem&) = delete;
    TIfItem& operator=(const TIfItem&) = delete;

    std::string Name;          // the system's name of the adapter; the key of the list
    std::string FriendlyName;  // the name to show, or empty
    uint32_t IfIndex = 0;
    THWAddr HWAddr{};
    bool IsWireless = false;
    uint64_t InOctets = 0;
    uint64_t OutOctets = 0;
    uint64_t InUcastPkts = 0;
    uint64_t OutUcastPkts = 0;
    bool CountersValid = false;
    std::vector<uint32_t> IPv4Addrs;  // network order
    std::vector<uint32_t> IPv4Masks;  // network order, one per address at the same index
    std::vector<TIn6_addr> IPv6Addrs; // without scope
    TIPAddrList Gateways;             // default gateways
    TIPAddrList DnsServers;           // empty until TIfList::RefreshDnsServers

    // FriendlyName when it is set, else Name.
    std::string GetDisplayName() const;
    // The display name, followed by " → " and the network name for a wireless adapter
    // that is on a network. Never throws: a network name that cannot be read is left out.
    virtual std::string ToString() const;
    // The name of the wireless network the adapter is on; empty when there is none.
    virtual std::string GetSSID() const = 0;
};

// The adapters that are up, in the order the system lists them. The list owns its items.
class TIfList {
public:
    virtual ~TIfList() = default;
    TIfList(const TIfList&) = delete;
    TIfList& operator=(const TIfList&) = delete;

    size_t Count() const { return items_.size(); }
    TIfItem& operator[](size_t index) const { return *items_.at(index); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    // Reads the adapters again; references to old items become invalid.
    void Refresh() { DoRefresh(); }
    // Empties every item's DnsServers, then reads them from the system.
    void RefreshDnsServers();
    // The item with exactly this Name; a new platform item is appended when there is none.
    TIfItem& FindOrAdd(const std::string& name);

protected:
    // Platform lists fill themselves in their constructor, so a new list is never empty
    // for want of a refresh.
    TIfList() = default;
    // The base empties the list.
    virtual void DoRefresh();
    virtual void FillDnsServers() = 0;

    std::vector<std::unique_ptr<TIfItem>> items_;
};

// A filled list of this system's adapters.
std::unique_ptr<TIfList> NewPlatformIfList();
// A new, empty item of the platform's class.
std::unique_ptr<TIfItem> NewPlatformIfItem(const std::string& name);

}  // namespace quenvail::net
