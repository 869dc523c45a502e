#pragma once
// The MAC vendor database: maps a MAC address to the maker of its network adapter.
//
// The database is a binary blob ("OUI1") linked into the program as the resource
// "VENDOR_LOOKUP_BIN" and generated at build time from the IEEE registries. Layout (all
// integers little-endian unless said; offsets from the blob start unless said):
//   header (30 bytes): "OUI1", two kept bytes, 2 unused, stamp u32, vendor count u32,
//     bucket count u8, value width u8, directory offset u32, vendor index offset u32,
//     total size u32 (not read)
//   vendor index: pool size u32, count u32, offset width u8 (4), 7 unused, then count
//     u32 name offsets into the pool, then the pool of NUL-ended UTF-8 names
//   bucket directory: bucket count entries of 12 bytes, in search order: prefix length
//     u8, key width u8, key count u32, bucket header offset u32, 2 unused
//   bucket header (16 bytes): prefix length u8, key width u8, value width u8, 1 unused,
//     key count u32, keys offset u32, values offset u32 (both from the bucket header);
//     keys are big-endian and ascending, values are vendor indexes
//
// The whole blob is copied into memory on load and every offset, count and width is
// checked against the blob's size first, so a malformed blob is refused with an error
// and never read out of bounds. After loading the object is read-only: look-ups from
// any number of threads need no lock, never raise and allocate only the returned text.

#include "net/addr/NetUtil.h"
#include "platform/rtl/Rtl.ParseResult.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenvail::net {

// The longest vendor name handed out, in bytes.
inline constexpr size_t kMaxVendorNameLength = 255;

// How many bytes of a name stay when it is cut to kMaxVendorNameLength: never in the
// middle of a UTF-8 sequence (backs off to the start of a straddling character).
// Shared by the blob generator, so both sides cut names alike.
inline size_t VendorNameCutLength(std::string_view name) {
    if (name.size() <= kMaxVendorNameLength) return name.size();
    size_t cut = kMaxVendorNameLength;
    // The first dropped byte continues a sequence: drop that sequence's start too.
    // A UTF-8 sequence has at most 3 continuation bytes; more is not UTF-8 and is cut as is.
    for (int i = 0; i < 3 && cut > 0 && (static_cast<uint8_t>(name[cut]) & 0xC0) == 0x80; ++i) --cut;
    if ((static_cast<uint8_t>(name[cut]) & 0xC0) == 0x80) cut = kMaxVendorNameLength;
    return cut;
}

class TVendorLookup {
public:
    // One table of prefixes of one length: keys, then values, in one block.
    struct TBucket {
        uint8_t PrefixLen = 0;   // bits
        uint8_t KeyWidth = 0;    // bytes per key
        uint8_t ValueWidth = 0;  // bytes per value
        uint32_t KeyCount = 0;
        std::vector<uint8_t> Block;

        const uint8_t* Keys() const { return Block.data(); }
        const uint8_t* Values() const { return Block.data() + size_t{KeyWidth} * KeyCount; }
    };

    TVendorLookup() = default;

    // The database linked into the program (resource "VENDOR_LOOKUP_BIN"); raises
    // EResNotFound when it is missing and the load errors when it is malformed.
    static TVendorLookup Create();

    // Clear, then parse the blob. A refused blob leaves the object empty and answers why:
    // Malformed "Not an OUI1 blob", "Vendor index count mismatch", "Bucket header
    // mismatch", "Bucket value width mismatch"; Unsupported "Unsupported vendor index
    // width", "Unsupported value width", "Unsupported bucket key width"; Truncated for an
    // offset or count that points past the end. The offset is where in the blob the
    // offending field (or range) lies.
    [[nodiscard]] rtl::TParseResult Load(std::span<const uint8_t> blob);
    // Load, raising its refusal: EReadError for Truncated, otherwise
    // quenvail::rtl::Exception with the result's text.
    void LoadFromStream(std::span<const uint8_t> blob);

    void Clear();

    // The vendor of a MAC; empty when unknown or zero.
    std::string Lookup(const THWAddr& mac) const;
    // The vendor of a 48-bit MAC value (higher bits are ignored); empty when unknown or zero.
    std::string LookupValue(uint64_t value) const;
    // The name of a vendor index; empty when the index or its offset is out of range.
    std::string GetVendorName(uint32_t index) const;
    // The position of a key in a bucket's sorted keys, or -1 (also for a key of another width).
    static int64_t FindKey(const TBucket& bucket, std::span<const uint8_t> key);

    uint8_t HeaderByte4() const { return headerByte4_; }
    uint8_t HeaderByte5() const { return headerByte5_; }
    uint32_t Stamp() const { return stamp_; }
    uint32_t VendorCount() const { return vendorCount_; }
    uint8_t BucketCount() const { return bucketCount_; }
    uint8_t ValueWidth() const { return valueWidth_; }
    const std::vector<TBucket>& Buckets() const { return buckets_; }

private:
    uint8_t headerByte4_ = 0;
    uint8_t headerByte5_ = 0;
    uint32_t stamp_ = 0;
    uint32_t vendorCount_ = 0;
    uint8_t bucketCount_ = 0;
    uint8_t valueWidth_ = 0;
    std::vector<uint32_t> nameOffsets_;
    std::string namePool_;
    std::vector<TBucket> buckets_;
};

// The program's vendor database, loaded from the resource on first use (thread-safe).
// A load error propagates to the caller; the next call tries again.
const TVendorLookup& VendorLookup();

}  // namespace quenvail::net
