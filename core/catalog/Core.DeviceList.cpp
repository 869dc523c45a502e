/*
 * Keeps devices in memory by hardware address and exchanges them with the DEVICE table. Loading
 * fills the dictionary through FindOrAdd, while edits go through ChangeEntries, which saves before
 * it touches the live items. The dictionary owns each item through a unique_ptr, so a pointer
 * handed out stays good while others are added, but not after its own item is removed.
 */
#include "core/catalog/Core.DeviceList.h"

#include <utility>

#include "core/catalog/Core.Database.h"

namespace quenvail::core {

TDeviceItem::TDeviceItem(const net::THWAddr& mac) : HWAddr(mac) {
    LastSeen = rtl::Now();
    FirstSeen = rtl::Now();
}

TDeviceItem& TDeviceDict::FindOrAdd(const net::THWAddr& mac) {
    auto [position, added] = items_.try_emplace(mac);
    // try_emplace leaves a null pointer under a new address; it must be filled before the
    // dereference below.
    if (added) position->second = std::make_unique<TDeviceItem>(mac);
    return *position->second;
}

TDeviceItem* TDeviceDict::Find(const net::THWAddr& mac) const {
    const auto position = items_.find(mac);
    return position == items_.end() ? nullptr : position->second.get();
}

bool TDeviceDict::Remove(const net::THWAddr& mac) { return items_.erase(mac) > 0; }

void TDeviceDict::LoadFromDatabase() { LoadFromDatabase(GetDatabase()); }

// Merges rather than replaces: a row overwrites the item with its address, and items without a row
// stay.
void TDeviceDict::LoadFromDatabase(TDatabase& database) {
    TSQLiteStatement statement(database, "SELECT * FROM DEVICE");
    // Column positions once; the names are the file format's.
    const int32_t hwaddr = database.ColumnIndex("HWADDR");
    const int32_t emailed = database.ColumnIndex("EMAILED");
    const int32_t known = database.ColumnIndex("KNOWN");
    const int32_t info = database.ColumnIndex("INFO");
    const int32_t lastSeen = database.ColumnIndex("LAST_SEEN");
    const int32_t firstSeen = database.ColumnIndex("FIRST_SEEN");
    const int32_t imageIndex = database.ColumnIndex("IMAGE_INDEX");
    while (database.Step()) {
        TDeviceItem& item = FindOrAdd(net::StrToHWAddrValue(database.ColumnAsString(hwaddr)));
        item.Emailed = database.ColumnAsBoolean(emailed);
        item.Known = database.ColumnAsBoolean(known);
        item.Info = database.ColumnAsString(info);
        item.LastSeen = database.ColumnAsDateTime(lastSeen);
        item.FirstSeen = database.ColumnAsDateTime(firstSeen);
        item.ImageIndex = database.ColumnAsInteger(imageIndex);
    }
}

// The change is made on copies, so if it or the save throws, the live entries keep their old
// values. Entries must not be null.
void ChangeEntries(const std::vector<TDeviceItem*>& entries, const std::function<void(TDeviceItem&)>& change,
                   TDatabase& database) {
    std::vector<TDeviceItem> changed;
    changed.reserve(entries.size());
    for (const TDeviceItem* entry : entries) {
        changed.push_back(*entry);
        change(changed.back());
    }
    std::vector<const TDeviceItem*> rows;
    rows.reserve(changed.size());
    // These pointers lead into changed, which must not grow from here on.
    for (const TDeviceItem& item : changed) rows.push_back(&item);
    database.SaveDevices(rows);
    for (size_t i = 0; i < entries.size(); ++i) *entries[i] = std::move(changed[i]);
}

TDeviceDict& GetDeviceDict() {
    static TDeviceDict catalog;
    return catalog;
}

}  // namespace quenvail::core
