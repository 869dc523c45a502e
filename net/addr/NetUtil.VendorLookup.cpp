/*
 * Loads the vendor blob into owned tables and answers MAC look-ups from them. Load reads the
 * header, the vendor index and then the buckets through LoadBucket into a local object, which
 * replaces the current one only after the last check has passed. A look-up takes the MAC as a
 * 48-bit number, cuts it to each bucket's prefix length in directory order, finds the key by
 * binary search and turns the stored index into a name from the pool. VendorLookup shares one
 * instance built on first use.
 */
#include "net/addr/NetUtil.VendorLookup.h"

#include "platform/rtl/Rtl.ByteReader.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.Resources.h"

#include <cstring>
#include <utility>

namespace quenvail::net {
namespace {

// The fixed parts of the blob (see the layout in the header), in bytes.
constexpr size_t kHeaderSize = 30;
constexpr size_t kVendorIndexHeadSize = 16;
constexpr size_t kDirectoryEntrySize = 12;
constexpr size_t kBucketHeaderSize = 16;
// The one name offset width this reader knows.
constexpr uint8_t kNameOffsetWidth = 4;
constexpr unsigned kMacBits = 48;

// One bucket from its directory entry (at the directory reader's cursor); the bucket
// header and its keys and values lie at offsets of the whole blob (`in`). False when the
// blob is refused; the failure is recorded in `in`.
bool LoadBucket(rtl::TByteReader& in, rtl::TByteReader& directory, uint8_t valueWidth,
                TVendorLookup::TBucket& bucket) {
    // These reads and the final skip use 1 + 1 + 4 + 4 + 2 = 12 bytes, one whole directory entry,
    // so the next call starts at the next entry.
    const uint8_t prefixLen = directory.U8();
    const uint8_t keyWidth = directory.U8();
    const uint32_t keyCount = directory.U32LE();
    const uint64_t headerOffset = directory.U32LE();
    directory.Skip(2);

    in.Seek(headerOffset);
    rtl::TByteReader header = in.Sub(kBucketHeaderSize);
    if (in.Failed()) return false;
    const uint8_t headerPrefixLen = header.U8();
    const uint8_t headerKeyWidth = header.U8();
    const uint8_t headerValueWidth = header.U8();
    header.Skip(1);
    const uint32_t headerKeyCount = header.U32LE();
    // Both offsets count from the bucket header, and the 64-bit sum cannot wrap as a 32-bit one
    // could.
    const uint64_t keysOffset = headerOffset + header.U32LE();
    const uint64_t valuesOffset = headerOffset + header.U32LE();
    if (headerPrefixLen != prefixLen || headerKeyWidth != keyWidth || headerKeyCount != keyCount) {
        in.FailAt(headerOffset, rtl::TParseKind::Malformed, "Bucket header mismatch");
        return false;
    }
    // A key is the prefix written big-endian in as few bytes as hold it.
    if (prefixLen < 1 || prefixLen > kMacBits || keyWidth != (prefixLen + 7) / 8) {
        in.FailAt(headerOffset, rtl::TParseKind::Unsupported, "Unsupported bucket key width");
        return false;
    }
    // Look-ups read every value with the header's width.
    if (headerValueWidth != valueWidth) {
        in.FailAt(headerOffset + 2, rtl::TParseKind::Malformed, "Bucket value width mismatch");
        return false;
    }

    in.Seek(keysOffset);
    // The product is taken in 64 bits so that a huge key count cannot wrap to a small size. A
    // range outside the blob marks `in` as failed, which is tested before either span is used.
    const std::span<const uint8_t> keys = in.Bytes(uint64_t{keyWidth} * keyCount);
    in.Seek(valuesOffset);
    const std::span<const uint8_t> values = in.Bytes(uint64_t{valueWidth} * keyCount);
    if (in.Failed()) return false;

    bucket.PrefixLen = prefixLen;
    bucket.KeyWidth = keyWidth;
    bucket.ValueWidth = valueWidth;
    bucket.KeyCount = keyCount;
    // Values() finds the values at KeyWidth * KeyCount, so they must follow the keys without a
    // gap: 1000 keys of 3 bytes put the first value at byte 3000.
    bucket.Block.reserve(keys.size() + values.size());
    bucket.Block.assign(keys.begin(), keys.end());
    bucket.Block.insert(bucket.Block.end(), values.begin(), values.end());
    return true;
}

}  // namespace

TVendorLookup TVendorLookup::Create() {
    TVendorLookup lookup;
    lookup.LoadFromStream(rtl::FindResource("VENDOR_LOOKUP_BIN"));
    return lookup;
}

void TVendorLookup::Clear() {
    *this = TVendorLookup();
}

void TVendorLookup::LoadFromStream(std::span<const uint8_t> blob) {
    const rtl::TParseResult result = Load(blob);
    // Truncation gets its own exception type, so a caller can tell a blob that ends early from one
    // with bad contents.
    if (result == rtl::TParseKind::Truncated) throw rtl::EReadError("Stream read error");
    if (!result) throw rtl::Exception(result.Text());
}

rtl::TParseResult TVendorLookup::Load(std::span<const uint8_t> blob) {
    // Clearing first means a refused blob leaves an empty database rather than the previous one.
    Clear();
    rtl::TByteReader in(blob, rtl::TParseKind::Truncated, "a range runs past the end of the blob");
    // Records the refusal with its blob offset in the reader and hands back the result, so each
    // check can return in one step.
    const auto refuse = [&in](uint64_t at, rtl::TParseKind kind, const char* text) {
        in.FailAt(at, kind, text);
        return in.Result<rtl::TParseResult>();
    };
    TVendorLookup loaded;

    rtl::TByteReader header = in.Sub(kHeaderSize);
    // Once the 30 bytes are known to be there, the header reads below stay inside them.
    if (in.Failed()) return in.Result<rtl::TParseResult>();
    const std::span<const uint8_t> magic = header.Bytes(4);
    if (std::memcmp(magic.data(), "OUI1", 4) != 0) return refuse(0, rtl::TParseKind::Malformed, "Not an OUI1 blob");
    loaded.headerByte4_ = header.U8();
    loaded.headerByte5_ = header.U8();
    header.Skip(2);
    loaded.stamp_ = header.U32LE();
    loaded.vendorCount_ = header.U32LE();
    loaded.bucketCount_ = header.U8();
    loaded.valueWidth_ = header.U8();
    const uint64_t directoryOffset = header.U32LE();
    const uint64_t indexOffset = header.U32LE();
    // LookupValue puts an index together from this many bytes into 32 bits. The width is byte 17
    // of the header, after 4 + 2 + 2 + 4 + 4 + 1 bytes, hence the offset reported below.
    if (loaded.valueWidth_ != 1 && loaded.valueWidth_ != 2 && loaded.valueWidth_ != 4)
        return refuse(17, rtl::TParseKind::Unsupported, "Unsupported value width");

    // Vendor index: name offsets, then the pool.
    in.Seek(indexOffset);
    rtl::TByteReader index = in.Sub(kVendorIndexHeadSize);
    if (in.Failed()) return in.Result<rtl::TParseResult>();
    const uint64_t poolSize = index.U32LE();
    // The offset table is sized from the header's count, so a differing count here would misplace
    // the pool that follows it.
    if (index.U32LE() != loaded.vendorCount_)
        return refuse(indexOffset + 4, rtl::TParseKind::Malformed, "Vendor index count mismatch");
    if (index.U8() != kNameOffsetWidth)
        return refuse(indexOffset + 8, rtl::TParseKind::Unsupported, "Unsupported vendor index width");
    rtl::TByteReader offsets = in.Sub(uint64_t{kNameOffsetWidth} * loaded.vendorCount_);
    const std::span<const uint8_t> pool = in.Bytes(poolSize);
    // This test must come before the resize: it proves that the offset table fits in the blob, so
    // a false vendor count cannot cause a huge allocation.
    if (in.Failed()) return in.Result<rtl::TParseResult>();
    loaded.nameOffsets_.resize(loaded.vendorCount_);
    // The offsets are stored as they are; GetVendorName checks each against the pool when it is
    // used.
    for (uint32_t& offset : loaded.nameOffsets_) offset = offsets.U32LE();
    loaded.namePool_.assign(pool.begin(), pool.end());

    // Bucket directory, in search order.
    in.Seek(directoryOffset);
    rtl::TByteReader directory = in.Sub(kDirectoryEntrySize * uint64_t{loaded.bucketCount_});
    if (in.Failed()) return in.Result<rtl::TParseResult>();
    loaded.buckets_.resize(loaded.bucketCount_);
    // The directory reader keeps its cursor between calls, so the buckets must be loaded in this
    // order, which is also the search order.
    for (TBucket& bucket : loaded.buckets_)
        if (!LoadBucket(in, directory, loaded.valueWidth_, bucket)) return in.Result<rtl::TParseResult>();

    *this = std::move(loaded);
    return {};
}

std::string TVendorLookup::Lookup(const THWAddr& mac) const {
    return LookupValue(HWAddrToInt64(mac));
}

std::string TVendorLookup::LookupValue(uint64_t value) const {
    value &= (uint64_t{1} << kMacBits) - 1;
    if (value == 0) return {};
    uint8_t key[8];
    for (const TBucket& bucket : buckets_) {
        if (bucket.KeyCount == 0) continue;
        // The loader guarantees 1 <= prefix length <= 48 and key width = its byte count.
        const uint64_t prefix = value >> (kMacBits - bucket.PrefixLen);
        // Writes the prefix big-endian to match the stored keys. MAC 00:1A:2B:3C:4D:5E with a
        // 28-bit prefix is shifted right by 20 to 0x01A2B3, and the 4-byte key is 00 01 A2 B3.
        for (unsigned i = 0; i < bucket.KeyWidth; ++i)
            key[i] = static_cast<uint8_t>(prefix >> (8 * (bucket.KeyWidth - 1 - i)));
        const int64_t pos = FindKey(bucket, std::span<const uint8_t>(key, bucket.KeyWidth));
        if (pos < 0) continue;
        // The first hit decides, even when its index names nothing.
        const uint8_t* v = bucket.Values() + static_cast<size_t>(pos) * valueWidth_;
        uint32_t index = 0;
        // Values are little-endian, so with width 2 the bytes 34 12 give index 0x1234.
        for (unsigned i = 0; i < valueWidth_; ++i) index |= uint32_t{v[i]} << (8 * i);
        return GetVendorName(index);
    }
    return {};
}

std::string TVendorLookup::GetVendorName(uint32_t index) const {
    // Indexes in the value tables are not checked on load, so one that is too large ends here as
    // an empty name.
    if (index >= vendorCount_ || index >= nameOffsets_.size()) return {};
    const size_t offset = nameOffsets_[index];
    if (offset >= namePool_.size()) return {};
    std::string_view name(namePool_.data() + offset, namePool_.size() - offset);
    // When no NUL follows, find answers npos and the name runs to the end of the pool.
    name = name.substr(0, name.find('\0'));
    return std::string(name.substr(0, VendorNameCutLength(name)));
}

int64_t TVendorLookup::FindKey(const TBucket& bucket, std::span<const uint8_t> key) {
    if (key.size() != bucket.KeyWidth || bucket.KeyCount == 0) return -1;
    const uint8_t* keys = bucket.Keys();
    const size_t width = bucket.KeyWidth;
    int64_t low = 0;
    // Signed bounds let high fall to -1 when the key sorts before the first entry, which ends the
    // loop.
    int64_t high = int64_t{bucket.KeyCount} - 1;
    while (low <= high) {
        const int64_t middle = (low + high) / 2;
        // Comparing bytes gives numeric order because the keys are big-endian and of one width.
        // The search relies on the blob holding them in ascending order.
        const int c = std::memcmp(keys + static_cast<size_t>(middle) * width, key.data(), width);
        if (c < 0)
            low = middle + 1;
        else if (c > 0)
            high = middle - 1;
        else
            return middle;
    }
    return -1;
}

const TVendorLookup& VendorLookup() {
    static const TVendorLookup instance = TVendorLookup::Create();
    return instance;
}

}  // namespace quenvail::net
