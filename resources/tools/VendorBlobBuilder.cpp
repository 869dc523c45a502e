/*
 * Turns registry listings in CSV form into one binary blob that maps 24-, 28- and 36-bit prefixes
 * to vendor names. Listing text goes through ParseCsv into records, ReadRegistryCsv turns the
 * usable rows into assignments and reports the others as warnings, and BuildVendorBlob sorts,
 * deduplicates and serialises the result. Serialising takes two passes: the offsets of all
 * sections are computed first, then a zero-filled buffer of the final size is written in place.
 * The order of the assignments matters up to the deduplication, because an earlier listing of a
 * prefix beats a later one.
 */
#include "resources/tools/VendorBlobBuilder.h"

#include "net/addr/NetUtil.VendorLookup.h"
#include "platform/rtl/Rtl.Exceptions.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>

namespace quenvail::resources {
namespace {

using rtl::Exception;

// ---- UTF-8 and white space ---------------------------------------------------------------

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Decodes the character at `pos`; its byte length, or 0 when the bytes are not UTF-8.
size_t DecodeUtf8(std::string_view s, size_t pos, uint32_t& cp) {
    // `pos` must lie inside `s`, as the lead byte is read unchecked. It gives the length and the
    // top bits; each continuation byte adds six more: C2 A0 starts as 2 and becomes 2 << 6 | 0x20
    // = 0xA0.
    const auto b0 = static_cast<uint8_t>(s[pos]);
    size_t len;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (s.size() - pos < len) return 0;
    for (size_t i = 1; i < len; ++i) {
        const auto b = static_cast<uint8_t>(s[pos + i]);
        if (!IsContinuation(b)) return 0;
        cp = cp << 6 | (b & 0x3F);
    }
    return len;
}

// The characters with the Unicode White_Space property.
bool IsWhiteSpace(uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

std::string_view TrimWhiteSpace(std::string_view s) {
    uint32_t cp = 0;
    while (!s.empty()) {
        const size_t len = DecodeUtf8(s, 0, cp);
        if (len == 0 || !IsWhiteSpace(cp)) break;
        s.remove_prefix(len);
    }
    while (!s.empty()) {
        // Steps back over at most three continuation bytes to a possible lead byte, then decodes
        // forwards. The character must end exactly where the string does: for E3 80 80 the start
        // moves back two bytes and the length 3 matches, so U+3000 is removed. Malformed bytes
        // stop the trimming and stay.
        size_t start = s.size() - 1;
        for (int i = 0; i < 3 && start > 0 && IsContinuation(static_cast<uint8_t>(s[start])); ++i) --start;
        const size_t len = DecodeUtf8(s, start, cp);
        if (len != s.size() - start || !IsWhiteSpace(cp)) break;
        s.remove_suffix(len);
    }
    return s;
}

std::string_view TrimAscii(std::string_view s) {
    const auto ws = " \t\r\n";
    const size_t first = s.find_first_not_of(ws);
    if (first == std::string_view::npos) return {};
    // A character outside the set was found above, so the search from the back cannot come up
    // empty.
    return s.substr(first, s.find_last_not_of(ws) - first + 1);
}

// ---- Blob writing ------------------------------------------------------------------------

constexpr uint32_t kHeaderSize = 30;
constexpr uint32_t kVendorIndexHeadSize = 16;
constexpr uint32_t kDirectoryEntrySize = 12;
constexpr uint32_t kBucketHeaderSize = 16;
constexpr uint8_t kPrefixOrder[] = {36, 28, 24};  // search order: longest first

// The Put functions overwrite bytes of a buffer that already has its final size and check no
// bounds, so the layout must have reserved the room. Bits above the written width are dropped.
void PutU8(std::vector<uint8_t>& out, uint64_t at, uint8_t v) { out[at] = v; }
void PutLE(std::vector<uint8_t>& out, uint64_t at, uint64_t v, unsigned width) {
    for (unsigned i = 0; i < width; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutBE(std::vector<uint8_t>& out, uint64_t at, uint64_t v, unsigned width) {
    for (unsigned i = 0; i < width; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * (width - 1 - i)));
}

uint32_t Checked32(uint64_t v, const char* what) {
    if (v > std::numeric_limits<uint32_t>::max()) throw Exception(std::string("Vendor database too large: ") + what);
    return static_cast<uint32_t>(v);
}

// The name is a view into the caller's assignments, which must outlive the entries.
struct TKeyEntry {
    uint64_t Key;
    std::string_view Name;
};

// The keys of one prefix length, ascending, the first listing of each key kept.
std::vector<TKeyEntry> KeysOfLength(std::span<const TVendorAssignment> assignments, uint8_t bits) {
    std::vector<TKeyEntry> entries;
    for (const auto& a : assignments)
        if (a.PrefixBits == bits) entries.push_back({a.Prefix, a.Name});
    // The sort must be stable: entries with equal keys stay in listing order, so the erase below,
    // which keeps the first of each run, keeps the earliest listing.
    std::stable_sort(entries.begin(), entries.end(), [](const TKeyEntry& x, const TKeyEntry& y) { return x.Key < y.Key; });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const TKeyEntry& x, const TKeyEntry& y) { return x.Key == y.Key; }),
                  entries.end());
    return entries;
}

std::string ReadFile(const std::string& path) {
    // Binary mode hands line ends and UTF-8 bytes to the parser unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception("Cannot open " + path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Exception("Cannot read " + path);
    return text;
}

}  // namespace

std::vector<TCsvRecord> ParseCsv(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<TCsvRecord> records;
    TCsvRecord record;
    std::string field;
    // True until the current field has received a character or an opening quote. A quote opens a
    // quoted field just in that state, so ab"c keeps its quote as text.
    bool atFieldStart = true;
    bool inQuotes = false;

    const auto endField = [&] {
        record.push_back(std::move(field));
        // A moved-from string has an unspecified value, so it is cleared before the next field is
        // collected.
        field.clear();
        atFieldStart = true;
    };
    const auto endRecord = [&] {
        endField();
        // An empty line arrives here as a single empty field and is dropped. A line holding
        // nothing but a pair of quotes looks the same and goes too.
        if (!(record.size() == 1 && record[0].empty())) records.push_back(std::move(record));
        record.clear();
    };

    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                // A doubled quote stands for one literal quote; the second is stepped over so that
                // it does not close the field.
                field += '"';
                ++i;
            } else {
                inQuotes = false;
            }
        } else if (c == '"' && atFieldStart) {
            inQuotes = true;
            atFieldStart = false;
        } else if (c == ',') {
            endField();
        } else if (c == '\r' || c == '\n') {
            // CRLF is consumed as one line end.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            endRecord();
        } else {
            field += c;
            atFieldStart = false;
        }
    }
    if (inQuotes) throw Exception("CSV text ends inside a quoted field");
    // Ends a last record that has no line end. After a final line end both conditions are false,
    // so no extra record appears; text ending in "a," still gets its empty second field.
    if (!record.empty() || !atFieldStart) endRecord();
    return records;
}

std::string CleanVendorName(std::string_view raw) {
    std::string_view name = TrimWhiteSpace(raw.substr(0, raw.find('\0')));
    // The second trim is needed because the cut may fall just after a space inside the name,
    // leaving white space at the new end.
    name = TrimWhiteSpace(name.substr(0, net::VendorNameCutLength(name)));
    return std::string(name);
}

std::vector<TVendorAssignment> ReadRegistryCsv(std::string_view text, std::string_view fileName,
                                               std::vector<std::string>& warnings) {
    const std::vector<TCsvRecord> records = ParseCsv(text);
    const std::string file(fileName);
    if (records.empty()) throw Exception(file + ": no header line");
    const TCsvRecord& header = records[0];
    // The header's size serves as "not found", being one past the last valid index. If a title
    // occurs twice, the later column is used.
    size_t keyColumn = header.size();
    size_t nameColumn = header.size();
    for (size_t i = 0; i < header.size(); ++i) {
        const std::string_view h = TrimAscii(header[i]);
        if (h == "Assignment") keyColumn = i;
        if (h == "Organization Name") nameColumn = i;
    }
    if (keyColumn == header.size() || nameColumn == header.size())
        throw Exception(file + ": the header names no \"Assignment\" and \"Organization Name\" columns");

    std::vector<TVendorAssignment> out;
    for (size_t r = 1; r < records.size(); ++r) {
        const TCsvRecord& row = records[r];
        // Counts records from 1 with the header included, so the first data row is record 2.
        // Dropped empty lines and line ends inside quotes make this differ from the line number in
        // the file.
        const std::string where = file + ": record " + std::to_string(r + 1) + ": ";
        if (row.size() <= std::max(keyColumn, nameColumn)) {
            warnings.push_back(where + "too few fields, skipped");
            continue;
        }
        const std::string_view key = TrimAscii(row[keyColumn]);
        TVendorAssignment a;
        // Four bits per hex digit: 6 digits give 24, 7 give 28 and 9 give 36. An empty key gets 0
        // and is rejected below, although the hex test passes for it.
        a.PrefixBits = key.size() == 6 ? 24 : key.size() == 7 ? 28 : key.size() == 9 ? 36 : 0;
        const bool hex = std::all_of(key.begin(), key.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        });
        if (a.PrefixBits == 0 || !hex) {
            warnings.push_back(where + "assignment \"" + std::string(key) + "\" is not 6, 7 or 9 hex digits, skipped");
            continue;
        }
        // The result needs no check: the key is all hex digits and at most 36 bits long. The value
        // is right-aligned, so "00012A" becomes 0x12A with 24 bits.
        std::from_chars(key.data(), key.data() + key.size(), a.Prefix, 16);
        a.Name = CleanVendorName(row[nameColumn]);
        if (a.Name.empty()) {
            warnings.push_back(where + "empty organization name, skipped");
            continue;
        }
        out.push_back(std::move(a));
    }
    return out;
}

std::vector<uint8_t> BuildVendorBlob(std::span<const TVendorAssignment> assignments, uint32_t stamp,
                                     TVendorBlobSummary* summary) {
    // Without this check other prefix lengths would match no bucket and vanish silently, and bits
    // above the key width would be lost in PutBE. The length is tested first, which keeps the
    // shift below 64.
    for (const auto& a : assignments)
        if ((a.PrefixBits != 24 && a.PrefixBits != 28 && a.PrefixBits != 36) || a.Prefix >> a.PrefixBits != 0)
            throw Exception("Assignment outside the 24-, 28- and 36-bit tables");

    std::vector<std::vector<TKeyEntry>> buckets;
    for (uint8_t bits : kPrefixOrder) buckets.push_back(KeysOfLength(assignments, bits));

    // Names shared among keys, in byte order, so the output does not depend on input order.
    std::vector<std::string_view> names;
    // Collected after deduplication, so a name that occurs just in losing duplicates is not
    // stored.
    for (const auto& b : buckets)
        for (const auto& e : b) names.push_back(e.Name);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    const uint32_t nameCount = Checked32(names.size(), "names");
    // Values are indexes into the names: 0x10000 names have 0xFFFF as their highest index, which
    // still fits in two bytes.
    const uint8_t valueWidth = names.size() <= 0x10000 ? 2 : 4;

    uint64_t poolSize = 0;
    for (auto n : names) poolSize += n.size() + 1;

    // Sections follow each other as header, index head, name offsets, name pool, directory and
    // buckets. With the single name "Acme" on one 24-bit key, the pool starts at 30 + 16 + 4 = 50,
    // the directory at 55 and the buckets at 91, 107 and 123; the total is 144.
    const uint64_t indexOffset = kHeaderSize;
    const uint64_t poolOffset = indexOffset + kVendorIndexHeadSize + 4 * uint64_t{nameCount};
    const uint64_t directoryOffset = poolOffset + poolSize;
    uint64_t size = directoryOffset + kDirectoryEntrySize * uint64_t{buckets.size()};
    std::vector<uint64_t> bucketOffsets;
    for (size_t i = 0; i < buckets.size(); ++i) {
        bucketOffsets.push_back(size);
        const uint64_t keyWidth = (kPrefixOrder[i] + 7) / 8;
        size += kBucketHeaderSize + (keyWidth + valueWidth) * buckets[i].size();
    }
    // Sums are kept in 64 bits until here. The section offsets lie within the total, so this one
    // check covers them as well.
    const uint32_t totalSize = Checked32(size, "blob size");

    // The zero fill is part of the format: it supplies the NUL after each name and the header
    // bytes that are not written below.
    std::vector<uint8_t> out(totalSize, 0);
    std::copy_n("OUI1", 4, out.begin());
    PutLE(out, 8, stamp, 4);
    PutLE(out, 12, nameCount, 4);
    PutU8(out, 16, static_cast<uint8_t>(buckets.size()));
    PutU8(out, 17, valueWidth);
    PutLE(out, 18, directoryOffset, 4);
    PutLE(out, 22, indexOffset, 4);
    PutLE(out, 26, totalSize, 4);

    PutLE(out, indexOffset, Checked32(poolSize, "name pool"), 4);
    PutLE(out, indexOffset + 4, nameCount, 4);
    PutU8(out, indexOffset + 8, 4);
    uint64_t at = poolOffset;
    for (uint32_t i = 0; i < nameCount; ++i) {
        // Name offsets count from the start of the pool, not of the blob.
        PutLE(out, indexOffset + kVendorIndexHeadSize + 4 * uint64_t{i}, at - poolOffset, 4);
        std::copy(names[i].begin(), names[i].end(), out.begin() + static_cast<std::ptrdiff_t>(at));
        at += names[i].size() + 1;  // the NUL is already there
    }

    // An empty bucket still gets its directory entry and header, with a count of 0.
    for (size_t i = 0; i < buckets.size(); ++i) {
        const uint8_t bits = kPrefixOrder[i];
        const uint8_t keyWidth = static_cast<uint8_t>((bits + 7) / 8);
        const uint32_t count = Checked32(buckets[i].size(), "keys");
        const uint64_t entry = directoryOffset + kDirectoryEntrySize * i;
        const uint64_t header = bucketOffsets[i];
        PutU8(out, entry, bits);
        PutU8(out, entry + 1, keyWidth);
        PutLE(out, entry + 2, count, 4);
        PutLE(out, entry + 6, header, 4);

        // Key and value offsets are relative to the bucket's header, whereas the directory stores
        // the header's offset from the start of the blob.
        const uint64_t keysAt = kBucketHeaderSize;
        const uint64_t valuesAt = keysAt + uint64_t{keyWidth} * count;
        PutU8(out, header, bits);
        PutU8(out, header + 1, keyWidth);
        PutU8(out, header + 2, valueWidth);
        PutLE(out, header + 4, count, 4);
        PutLE(out, header + 8, keysAt, 4);
        PutLE(out, header + 12, valuesAt, 4);
        for (uint32_t k = 0; k < count; ++k) {
            const TKeyEntry& e = buckets[i][k];
            // The search needs `names` sorted and finds an exact match, since every kept entry's
            // name was put there.
            const auto index = std::lower_bound(names.begin(), names.end(), e.Name) - names.begin();
            // Big-endian keys of equal width compare bytewise in the same order as their numbers,
            // so the ascending order holds for the stored bytes too.
            PutBE(out, header + keysAt + uint64_t{keyWidth} * k, e.Key, keyWidth);
            PutLE(out, header + valuesAt + uint64_t{valueWidth} * k, static_cast<uint64_t>(index), valueWidth);
        }
    }

    if (summary) {
        summary->NameCount = nameCount;
        // The fixed indexes rely on the order in kPrefixOrder and must change with it.
        summary->KeyCount36 = static_cast<uint32_t>(buckets[0].size());
        summary->KeyCount28 = static_cast<uint32_t>(buckets[1].size());
        summary->KeyCount24 = static_cast<uint32_t>(buckets[2].size());
    }
    return out;
}

uint32_t ReproducibleStamp(std::span<const std::string> inputPaths) {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    // An empty variable counts as unset. Otherwise the whole text must be decimal digits, so a
    // trailing space or a minus sign raises, as does 4294967296, one past the limit.
    if (epoch && *epoch) {
        const std::string_view text(epoch);
        uint64_t v = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
        if (ec != std::errc() || end != text.data() + text.size() || v > std::numeric_limits<uint32_t>::max())
            throw Exception("SOURCE_DATE_EPOCH is not a Unix time of 32 bits: " + std::string(text));
        return static_cast<uint32_t>(v);
    }
    // Starting at 0 keeps the stamp from going negative and yields 0 for an empty list.
    int64_t newest = 0;
    for (const auto& path : inputPaths) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) throw Exception("Cannot read the time of " + path);
        newest = std::max<int64_t>(newest, st.st_mtim.tv_sec);
    }
    if (newest > std::numeric_limits<uint32_t>::max()) throw Exception("Input modification time past 32 bits");
    return static_cast<uint32_t>(newest);
}

std::vector<uint8_t> BuildVendorBlobFromFiles(std::span<const std::string> inputPaths, uint32_t stamp,
                                              std::vector<std::string>& warnings, TVendorBlobSummary* summary) {
    // Holds the names that the builder's views point to; the blob receives copies of their bytes,
    // so this may go when the function returns.
    std::vector<TVendorAssignment> all;
    for (const auto& path : inputPaths) {
        auto part = ReadRegistryCsv(ReadFile(path), path, warnings);
        std::move(part.begin(), part.end(), std::back_inserter(all));
    }
    return BuildVendorBlob(all, stamp, summary);
}

}  // namespace quenvail::resources
