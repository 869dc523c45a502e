// Reading, checking and merging the catalog's XML file.

#include "core/catalog/Core.CatalogXml.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/json/XmlJson.Xml.h"
#include "platform/rtl/Rtl.IntParse.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::core {

using rtl::TParseKind;
using rtl::TParseResult;

namespace {

// Turns the catalog's XML into checked items and merges them into the database and the catalog in
// memory. ReadCatalogXml hands over its result only when the whole document was accepted: an
// unusable hardware address merely skips its item, while an unusable sighting refuses everything.
// MergeCatalogXml relies on those checks, prepares the finished rows beside the catalog, saves
// them in one call and changes the catalog only afterwards, so an exception from the save leaves
// it as it was.
bool ReadDigits(std::string_view text, size_t at, size_t count, int32_t& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        // Callers ask for at most four digits, so the value cannot overflow; "07" gives 0 * 10 + 7
        // = 7.
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Twelve hexadecimal digits once "-", "." and ":" are dropped; false for anything else.
bool TryCatalogHWAddr(std::string_view text, net::THWAddr& mac) {
    std::string digits;
    for (const char c : text)
        if (c != '-' && c != '.' && c != ':') digits += c;
    // The conversion below is reached only with exactly twelve hexadecimal digits. Separators are
    // dropped wherever they stand, so their grouping does not matter.
    if (digits.size() != 12 || !std::all_of(digits.begin(), digits.end(), [](char c) { return rtl::HexDigitValue(c) >= 0; }))
        return false;
    mac = net::StrToHWAddrValue(digits);
    return true;
}

std::string ValueOf(const TXmlElement* element, std::string_view name) {
    // A missing element and a missing attribute both read as empty, which lets ReadCatalogXml ask
    // about an absent Cache or item without a test of its own.
    const std::string* value = element != nullptr ? element->Attribute(name) : nullptr;
    return value != nullptr ? *value : std::string();
}

}  // namespace

bool TryIsoTextToDateTime(std::string_view text, rtl::TDateTime& value) {
    // The "Z" is optional and causes no conversion, matching the local time that IsoDateTimeText
    // writes.
    if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    // The length is tested first because the positions after it are read directly; 19 characters
    // are the date and time without a fraction.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':')
        return false;
    if (!ReadDigits(text, 0, 4, year) || !ReadDigits(text, 5, 2, month) || !ReadDigits(text, 8, 2, day) ||
        !ReadDigits(text, 11, 2, hour) || !ReadDigits(text, 14, 2, minute) || !ReadDigits(text, 17, 2, second))
        return false;
    if (text.size() > 19) {
        const size_t digits = text.size() - 20;
        if (text[19] != '.' || digits < 1 || digits > 3 || !ReadDigits(text, 20, digits, millisecond)) return false;
        // One or two digits are scaled up to milliseconds: ".5" reads as 5 and becomes 500. A
        // point with no digit after it was refused above.
        for (size_t i = digits; i < 3; ++i) millisecond *= 10;
    }
    rtl::TDateTime date = 0, time = 0;
    // The digits alone do not rule out month 13, so the encoders check the ranges. The caller's
    // value is set only when both succeed.
    if (!rtl::TryEncodeDate(year, month, day, date) || !rtl::TryEncodeTime(hour, minute, second, millisecond, time))
        return false;
    value = date + time;
    return true;
}

TParseResult ReadCatalogXml(std::span<const uint8_t> bytes, TCatalogXmlContent& content) {
    TXmlElement root;
    if (TParseResult read = ReadXml(bytes, root); !read) return read;
    if (root.Name != "CONFIG") return {TParseKind::Malformed, "the document is not a catalog (no CONFIG)", 0};
    TCatalogXmlContent result;
    const TXmlElement* cache = root.Child("Cache");
    int64_t count = 0;
    // Without Cache or Count the number stays 0, and the document is a valid catalog with no
    // items.
    if (const std::string countText = ValueOf(cache, "Count"); !countText.empty()) {
        if (!rtl::TryStrToInt64(countText, count) || count < 0)
            return {TParseKind::Malformed, "Cache/Count is not a number of items", 0};
    }
    // Items are looked up by name once; a count beyond the items present names only missing
    // items, which are skipped, so a huge count costs no work.
    std::unordered_map<std::string_view, const TXmlElement*> items;
    // The keys are views of the names inside root, which must stay unchanged while the map is in
    // use. For repeated names emplace keeps the first element.
    if (cache != nullptr)
        for (const auto& child : cache->Children) items.emplace(child->Name, child.get());
    const int64_t present = std::min<int64_t>(count, static_cast<int64_t>(items.size()));
    for (int64_t i = 0; i < present; ++i) {
        const std::string name = "Item" + std::to_string(i);
        const auto found = items.find(name);
        const TXmlElement* item = found != items.end() ? found->second : nullptr;
        TCatalogXmlItem entry;
        // A missing item has an empty address and so ends here as well. The address comes before
        // the sightings, so a skipped item cannot refuse the document.
        if (!TryCatalogHWAddr(ValueOf(item, "HWAddr"), entry.HWAddr)) {
            ++result.Skipped;
            continue;
        }
        // The letter case is ignored, and every other text, even an absent one, means not known.
        entry.Known = rtl::SameText(ValueOf(item, "Known"), "True");
        entry.Comment = ValueOf(item, "Comment");
        if (!TryIsoTextToDateTime(ValueOf(item, "FirstSeen"), entry.FirstSeen) ||
            !TryIsoTextToDateTime(ValueOf(item, "LastSeen"), entry.LastSeen))
            return {TParseKind::Malformed, "Cache/" + name + " has a sighting that is not a date and time", 0};
        result.Items.push_back(std::move(entry));
    }
    // Items that Count promises beyond those looked up are skipped ones: Count 5 with Item0 to
    // Item2 adds 2. The limit keeps the 32-bit total from overflowing.
    result.Skipped += static_cast<int32_t>(std::min<int64_t>(count - present, INT32_MAX - result.Skipped));
    content = std::move(result);
    return {};
}

void MergeCatalogXml(const TCatalogXmlContent& content, TDeviceDict& catalog, TDatabase& database) {
    // The rows as they will be: existing entries copied (icon and e-mailed flag kept).
    std::vector<std::unique_ptr<TDeviceItem>> rows;
    // Maps a device to its position in rows, so that two items with the same address end up in one
    // row.
    std::unordered_map<uint64_t, size_t> rowOf;
    for (const TCatalogXmlItem& item : content.Items) {
        const uint64_t key = net::HWAddrToInt64(item.HWAddr);
        // The position is stored before the row exists, so a new key must push exactly one row
        // before rows is used through it.
        auto [at, added] = rowOf.emplace(key, rows.size());
        if (added) {
            const TDeviceItem* existing = catalog.Find(item.HWAddr);
            auto row = existing != nullptr ? std::make_unique<TDeviceItem>(*existing)
                                           : std::make_unique<TDeviceItem>(item.HWAddr);
            // A new entry's first sighting is the file's, not the moment of the import.
            if (existing == nullptr) row->FirstSeen = item.FirstSeen;
            rows.push_back(std::move(row));
        }
        TDeviceItem& row = *rows[at->second];
        // For a repeated device the later item sets these fields again, while FirstSeen keeps the
        // smallest: first sightings on day 10 and then day 7 leave 7.
        row.Known = item.Known;
        row.Info = item.Comment;
        // The earliest record of the device wins, as SaveDevice keeps it in the row.
        row.FirstSeen = std::min(row.FirstSeen, item.FirstSeen);
        row.LastSeen = item.LastSeen;
    }
    std::vector<const TDeviceItem*> batch;
    batch.reserve(rows.size());
    // The batch just borrows the rows, which have to stay alive until SaveDevices returns.
    for (const auto& row : rows) batch.push_back(row.get());
    database.SaveDevices(batch);
    // FindOrAdd gives the entry to write to, new or existing, and it receives the same row that
    // was saved, so memory and database agree.
    for (const auto& row : rows) catalog.FindOrAdd(row->HWAddr) = *row;
}

}  // namespace quenvail::core
