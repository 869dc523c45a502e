#pragma once
// The catalog's XML file on import: a document with the root "CONFIG", one "Cache" element
// with the attribute "Count" and, inside it, "Item0", "Item1", ... with the attributes
// "Known", "HWAddr", "Comment", "FirstSeen" and "LastSeen" (sightings as
// yyyy-mm-ddThh:nn:ss.zzz with a "Z", the stored local time, not converted).
//
// The file may come from anyone, so the merge is checked whole before anything changes and
// then applied whole: every item is read and checked first (a sighting that is no date, a
// count that is no number or a document that cannot be read refuses the file); items whose
// HWAddr is not 12 hexadecimal digits are skipped and counted; then the database takes all
// entries in one transaction, and only after it committed does the catalog in memory.
//
// Main thread only.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/addr/NetUtil.h"
#include "platform/rtl/Rtl.DateTime.h"
#include "platform/rtl/Rtl.ParseResult.h"

namespace quenvail::core {

class TDatabase;
class TDeviceDict;

struct TCatalogXmlItem {
    net::THWAddr HWAddr;
    bool Known = false;
    std::string Comment;
    rtl::TDateTime FirstSeen = 0, LastSeen = 0;
};

struct TCatalogXmlContent {
    std::vector<TCatalogXmlItem> Items;  // in file order
    int32_t Skipped = 0;                 // items without a usable MAC address
};

// yyyy-mm-ddThh:nn:ss with optional milliseconds (1 to 3 digits after ".") and an optional
// "Z", read as it stands (no zone conversion); false for any other text or a date or time
// that does not exist.
[[nodiscard]] bool TryIsoTextToDateTime(std::string_view text, rtl::TDateTime& value);

// Reads and checks the whole file. "Cache/Count" missing reads as 0; an item that is
// missing reads with empty values (and so is skipped).
[[nodiscard]] rtl::TParseResult ReadCatalogXml(std::span<const uint8_t> bytes, TCatalogXmlContent& content);

// Saves every item to the database in one transaction (SaveDevices), then updates the
// catalog: an entry keeps its icon and e-mailed flag, takes the known flag, comment and
// last sighting, and keeps the earlier of its first sighting and the file's (in memory as
// in its row). A later item of the same address wins, but for the first sighting, the
// earliest of all. On a database error nothing changed in memory, and the database rolled
// back; the error is raised.
void MergeCatalogXml(const TCatalogXmlContent& content, TDeviceDict& catalog, TDatabase& database);

}  // namespace quenvail::core
