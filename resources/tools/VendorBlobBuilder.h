#pragma once
// Builds the MAC vendor database blob ("OUI1", read by net/NetUtil.VendorLookup) from the
// IEEE registry listings as CSV (columns "Assignment" and "Organization Name"): MA-L
// (6 hex digits, 24-bit prefixes), MA-M (7 digits, 28-bit), MA-S and IAB (9 digits,
// 36-bit). Runs at build time; the output depends only on the inputs and the stamp.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenvail::resources {

using TCsvRecord = std::vector<std::string>;

// Splits CSV text into records of unquoted fields: an optional UTF-8 byte-order mark;
// CRLF, LF or CR line ends; fields in double quotes may hold commas, line ends and
// doubled quotes; text after a closing quote is kept as it stands; empty lines are
// skipped. An unterminated quoted field raises quenvail::rtl::Exception.
[[nodiscard]] std::vector<TCsvRecord> ParseCsv(std::string_view text);

// A vendor name as stored: cut at the first NUL, Unicode white space trimmed at both
// ends, cut to the longest name the reader hands out at a UTF-8 character boundary.
std::string CleanVendorName(std::string_view raw);

struct TVendorAssignment {
    uint8_t PrefixBits = 0;  // 24, 28 or 36
    uint64_t Prefix = 0;     // the assigned prefix, PrefixBits wide
    std::string Name;        // cleaned
};

// The assignments of one registry listing, in file order. The first record is the header
// and must name the columns "Assignment" and "Organization Name". Rows with a malformed
// assignment or an empty name are skipped with a line added to `warnings`.
std::vector<TVendorAssignment> ReadRegistryCsv(std::string_view text, std::string_view fileName,
                                               std::vector<std::string>& warnings);

struct TVendorBlobSummary {
    uint32_t NameCount = 0;
    uint32_t KeyCount36 = 0;
    uint32_t KeyCount28 = 0;
    uint32_t KeyCount24 = 0;
};

// The blob for the assignments. When a prefix is listed more than once, the first
// listing wins. Names are shared among keys and stored in byte order; values are 2 bytes
// wide when the names fit in 16 bits, else 4. Buckets in search order 36, 28, 24 bits.
std::vector<uint8_t> BuildVendorBlob(std::span<const TVendorAssignment> assignments, uint32_t stamp,
                                     TVendorBlobSummary* summary = nullptr);

// The blob's stamp: SOURCE_DATE_EPOCH when it is set, else the newest modification time
// of the inputs; never the current time. Raises on an unreadable epoch or input.
uint32_t ReproducibleStamp(std::span<const std::string> inputPaths);

// Reads the listings in the given order (which decides among duplicate prefixes) and
// builds the blob.
std::vector<uint8_t> BuildVendorBlobFromFiles(std::span<const std::string> inputPaths, uint32_t stamp,
                                              std::vector<std::string>& warnings,
                                              TVendorBlobSummary* summary = nullptr);

}  // namespace quenvail::resources
