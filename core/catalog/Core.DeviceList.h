#pragma once
// The device catalog in memory: one entry per MAC address ever recorded, with the user's
// known mark and comment, the e-mail mark, first and last sighting and the chosen icon.
// Filled from the DEVICE table; changes that must last are saved by the caller with
// TDatabase::SaveDevice or ChangeEntries (the catalog itself never writes). Main thread
// only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/addr/NetUtil.h"
#include "platform/rtl/Rtl.DateTime.h"

namespace quenvail::core {

class TDatabase;

class TDeviceItem {
public:
    // A new entry seen now: LastSeen then FirstSeen read from the clock, no icon (-1).
    explicit TDeviceItem(const net::THWAddr& mac);

    net::THWAddr HWAddr;
    std::string Info;
    bool Known = false;
    bool Emailed = false;
    rtl::TDateTime LastSeen = 0;
    rtl::TDateTime FirstSeen = 0;
    int32_t ImageIndex = -1;
};

struct THWAddrHash {
    size_t operator()(const net::THWAddr& mac) const noexcept {
        return std::hash<uint64_t>{}(net::HWAddrToInt64(mac));
    }
};

// Owns its entries: removing one or destroying the catalog frees it. No order.
class TDeviceDict {
public:
    using TMap = std::unordered_map<net::THWAddr, std::unique_ptr<TDeviceItem>, THWAddrHash>;

    // The entry of mac, made and added when there is none (nothing is written).
    TDeviceItem& FindOrAdd(const net::THWAddr& mac);
    // The entry of mac, or nullptr.
    TDeviceItem* Find(const net::THWAddr& mac) const;
    // Removes and frees the entry; false when there was none.
    bool Remove(const net::THWAddr& mac);
    size_t Count() const { return items_.size(); }
    void Clear() { items_.clear(); }
    TMap::const_iterator begin() const { return items_.begin(); }
    TMap::const_iterator end() const { return items_.end(); }

    // Reads every DEVICE row into its entry: entries present are overwritten field by
    // field, entries without a row stay. A HWADDR text that is no MAC address loads as
    // 00:00:00:00:00:00. The first form reads the program's database.
    void LoadFromDatabase();
    void LoadFromDatabase(TDatabase& database);

private:
    TMap items_;
};

// The program's catalog, created empty on first use.
TDeviceDict& GetDeviceDict();

// Changes entries and saves them, all or none: change runs on a copy of each entry, the
// copies are saved in one transaction (TDatabase::SaveDevices), and only once that
// committed do the entries take the copies' values. On a database error neither the
// entries nor the database changed, and the error is raised. What marking many devices
// at once uses, so that what the user sees is what was stored.
void ChangeEntries(const std::vector<TDeviceItem*>& entries, const std::function<void(TDeviceItem&)>& change,
                   TDatabase& database);

}  // namespace quenvail::core
