#pragma once
// A copy of the system's neighbour (ARP / neighbour discovery) table and the look-up of
// the MAC address that it holds for one IP address.

#include "net/addr/NetUtil.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quenvail::net {

// Kinds of neighbour entries.
inline constexpr uint8_t PhysKindReachable = 1;
inline constexpr uint8_t PhysKindStale = 2;  // probe, delay or stale
inline constexpr uint8_t PhysKindPermanent = 3;

class TPhysMapItem {
public:
    TIPAddr Addr{};       // without scope
    THWAddr HWAddr{};
    uint32_t IfIndex = 0;
    int32_t Age = -1;     // ms since last confirmed; 0 when permanent; -1 when unknown
    uint8_t Kind = 0;
};

// One table read. The creator sets Family (which table) and Flag (the creator's own mark).
class TPhysMap {
public:
    virtual ~TPhysMap() = default;
    TPhysMap(const TPhysMap&) = delete;
    TPhysMap& operator=(const TPhysMap&) = delete;

    TAddrType Family = TAddrType::atIPv4;
    uint8_t Flag = 0;

    size_t Count() const { return items_.size(); }
    const TPhysMapItem& operator[](size_t index) const { return *items_.at(index); }

    // Empties the list and reads the table again.
    void Refresh();
    // Adds an entry unless its address is unspecified or its MAC is zero.
    void AddItem(const TIPAddr& addr, const THWAddr& mac, uint32_t ifIndex, int32_t age, uint8_t kind);
    // The MAC of the address (on the interface, when ifIndex is not 0). False, with the
    // outputs cleared (ZeroHWAddr, -1, 0), when there is none or two entries disagree.
    // Group (multicast and broadcast) and zero MACs are never returned.
    bool FindHWAddr(const TIPAddr& addr, uint32_t ifIndex, THWAddr& mac, int32_t& age, uint8_t& kind) const;

protected:
    TPhysMap() = default;
    virtual void Fill() = 0;

private:
    std::vector<std::unique_ptr<TPhysMapItem>> items_;
};

std::unique_ptr<TPhysMap> NewPlatformPhysMap();

// A MAC that may stand for one host: not zero and not a group address.
bool IsUnicastHWAddr(const THWAddr& mac);

}  // namespace quenvail::net
