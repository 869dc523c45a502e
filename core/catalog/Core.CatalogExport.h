#pragma once
// The catalog written to files for the user to keep or read elsewhere: the XML file that the
// import reads back, and a CSV file. (The database copy is TDatabase::ExportTo.)
//
// Main thread only. Failures raise: rtl::EOSError when a file cannot be created or written,
// rtl::EReadError when an existing XML file cannot be read.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Rtl.DateTime.h"

namespace quenvail::core {

class TDeviceItem;

// yyyy-mm-ddThh:nn:ss.zzz followed by "Z": the stored local time, not converted.
[[nodiscard]] std::string IsoDateTimeText(rtl::TDateTime value);

// Writes "Cache/Count" and, for entry i, "Cache/Item<i>/Known" ("True" or "False"),
// "/HWAddr" (12 upper-case hexadecimal digits), "/Comment", "/FirstSeen" and "/LastSeen" under
// the root "CONFIG". An existing file is read first and its other content kept.
void ExportCatalogXml(const std::vector<const TDeviceItem*>& entries, const std::string& fileName);

// A CSV cell: quoted (with each double quote doubled) when it holds ",", a double quote, a
// carriage return or a line feed, or begins or ends with a space or a tab; a line break
// inside is written as CR LF.
[[nodiscard]] std::string CsvCell(std::string_view text);

// The heading row, then one row per entry: "True"/"False", the 12 digits, the comment, the
// sightings in the user's date and time format; CR LF after every row, no byte-order mark.
void ExportCatalogCsv(const std::vector<const TDeviceItem*>& entries, const std::string& fileName,
                      const std::array<std::string, 5>& headings);

}  // namespace quenvail::core
