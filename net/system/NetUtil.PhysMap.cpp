/*
 * Keeps neighbour entries and finds the MAC that belongs to an IP address. Refresh empties the
 * list and lets the platform's Fill add entries through AddItem. FindHWAddr then scans them and
 * answers only when the matching entries agree.
 */
#include "net/system/NetUtil.PhysMap.h"

namespace quenvail::net {

bool IsUnicastHWAddr(const THWAddr& mac) {
    return mac != ZeroHWAddr && (mac.Bytes[0] & 0x01) == 0;
}

void TPhysMap::Refresh() {
    items_.clear();
    Fill();
}

void TPhysMap::AddItem(const TIPAddr& addr, const THWAddr& mac, uint32_t ifIndex, int32_t age, uint8_t kind) {
    // A group MAC passes this test and is counted; FindHWAddr is what skips it.
    if (IsUnspecifiedAddr(addr) || mac == ZeroHWAddr) return;
    auto item = std::make_unique<TPhysMapItem>();
    item->Addr = addr;
    item->HWAddr = mac;
    item->IfIndex = ifIndex;
    item->Age = age;
    item->Kind = kind;
    items_.push_back(std::move(item));
}

namespace {

bool SameAddress(const TIPAddr& a, const TIPAddr& b) {
    // The scope is left out of the comparison because items are stored without it; the caller
    // compares the interface instead.
    if (a.AddrType != b.AddrType) return false;
    if (a.AddrType == TAddrType::atIPv4) return a.V4 == b.V4;
    return a.V6 == b.V6;
}

}  // namespace

bool TPhysMap::FindHWAddr(const TIPAddr& addr, uint32_t ifIndex, THWAddr& mac, int32_t& age, uint8_t& kind) const {
    mac = ZeroHWAddr;
    age = -1;
    kind = 0;
    uint32_t filter = ifIndex;
    // fe80::1 with scope 3 and ifIndex 0 searches interface 3; with ifIndex 2 the request
    // contradicts itself and fails.
    if (addr.AddrType == TAddrType::atIPv6 && addr.ScopeId != 0) {
        if (ifIndex != 0 && ifIndex != addr.ScopeId) return false;
        filter = addr.ScopeId;
    }
    const TPhysMapItem* first = nullptr;
    for (const auto& item : items_) {
        if (item->Addr.AddrType != addr.AddrType || !IsUnicastHWAddr(item->HWAddr)) continue;
        if (filter != 0 && item->IfIndex != filter) continue;
        if (!SameAddress(item->Addr, addr)) continue;
        if (first == nullptr) {
            first = item.get();
        } else if (item->IfIndex != first->IfIndex || item->HWAddr != first->HWAddr) {
            // Two interfaces or two MACs for one address: no answer is better than a guess.
            mac = ZeroHWAddr;
            age = -1;
            kind = 0;
            return false;
        }
        // Entries that agree may repeat; the last one's age and kind are returned.
        mac = item->HWAddr;
        age = item->Age;
        kind = item->Kind;
    }
    return first != nullptr;
}

}  // namespace quenvail::net
