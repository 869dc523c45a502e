#include "net/system/NetUtil.Interfaces.h"

namespace quenvail::net {

std::string TIfItem::GetDisplayName() const {
    return FriendlyName.empty() ? Name : FriendlyName;
}

std::string TIfItem::ToString() const {
    std::string ssid;
    if (IsWireless) {
        // A network name is decoration: one that cannot be read must not make the whole
        // adapter list unprintable.
        try {
            ssid = GetSSID();
        } catch (...) {
            ssid.clear();
        }
    }
    if (ssid.empty()) return GetDisplayName();
    return GetDisplayName() + " \xE2\x86\x92 " + ssid;
}

void TIfList::RefreshDnsServers() {
    for (auto& item : items_) item->DnsServers.clear();
    FillDnsServers();
}

TIfItem& TIfList::FindOrAdd(const std::string& name) {
    for (auto& item : items_)
        if (item->Name == name) return *item;
    items_.push_back(NewPlatformIfItem(name));
    return *items_.back();
}

void TIfList::DoRefresh() {
    items_.clear();
}

}  // namespace quenvail::net
