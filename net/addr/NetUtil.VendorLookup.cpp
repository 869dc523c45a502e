#include "net/addr/NetUtil.VendorLookup.h"

#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.Resources.h"

#include <cstring>
#include <utility>

namespace quenvail::net {
namespace {

constexpr size_t kHeaderSize = 30;
constexpr size_t kVendorIndexHeadSize = 16;
constexpr size_t kDirectoryEntrySize = 12;
constexpr size_t kBucketHeaderSize = 16;
constexpr uint8_t kNameOffsetWidth = 4;
constexpr unsigned kMacBits = 48;

// Bounds-checked little-endian reads over the blob. Every range is checked with 64-bit
// arithmetic before it is touched; a range past the end is a short blob.
class TBlobReader {
public:
    explicit TBlobReader(std::span<const uint8_t> blob) : FBlob(blob) {}

    void Require(uint64_t offset, uint64_t length) const {
        if (offset > FBlob.size() || length > FBlob.size() - offset) throw rtl::EReadError("Stream read error");
    }
    const uint8_t* At(uint64_t offset, uint64_t length) const {
        Require(offset, length);
        return FBlob.data() + offset;
    }
    uint8_t U8(uint64_t offset) const { return *At(offset, 1); }
    uint32_t U32(uint64_t offset) const {
        const uint8_t* p = At(offset, 4);
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }

private:
    std::span<const uint8_t> FBlob;
};

TVendorLookup::TBucket LoadBucket(const TBlobReader& in, uint64_t entryOffset, uint8_t valueWidth) {
    const uint8_t prefixLen = in.U8(entryOffset);
    const uint8_t keyWidth = in.U8(entryOffset + 1);
    const uint32_t keyCount = in.U32(entryOffset + 2);
    const uint64_t headerOffset = in.U32(entryOffset + 6);

    in.Require(headerOffset, kBucketHeaderSize);
    if (in.U8(headerOffset) != prefixLen || in.U8(headerOffset + 1) != keyWidth ||
        in.U32(headerOffset + 4) != keyCount)
        throw rtl::Exception("Bucket header mismatch");
    // A key is the prefix written big-endian in as few bytes as hold it.
    if (prefixLen < 1 || prefixLen > kMacBits || keyWidth != (prefixLen + 7) / 8)
        throw rtl::Exception("Unsupported bucket key width");
    // Look-ups read every value with the header's width.
    if (in.U8(headerOffset + 2) != valueWidth) throw rtl::Exception("Bucket value width mismatch");

    const uint64_t keyBytes = uint64_t{keyWidth} * keyCount;
    const uint64_t valueBytes = uint64_t{valueWidth} * keyCount;
    const uint64_t keysOffset = headerOffset + in.U32(headerOffset + 8);
    const uint64_t valuesOffset = headerOffset + in.U32(headerOffset + 12);
    in.Require(keysOffset, keyBytes);
    in.Require(valuesOffset, valueBytes);

    TVendorLookup::TBucket bucket;
    bucket.PrefixLen = prefixLen;
    bucket.KeyWidth = keyWidth;
    bucket.ValueWidth = valueWidth;
    bucket.KeyCount = keyCount;
    bucket.Block.resize(keyBytes + valueBytes);  // both ranges lie inside the blob
    if (keyBytes != 0) std::memcpy(bucket.Block.data(), in.At(keysOffset, keyBytes), keyBytes);
    if (valueBytes != 0) std::memcpy(bucket.Block.data() + keyBytes, in.At(valuesOffset, valueBytes), valueBytes);
    return bucket;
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
    Clear();
    const TBlobReader in(blob);
    TVendorLookup loaded;

    in.Require(0, kHeaderSize);
    if (std::memcmp(in.At(0, 4), "OUI1", 4) != 0) throw rtl::Exception("Not an OUI1 blob");
    loaded.FHeaderByte4 = in.U8(4);
    loaded.FHeaderByte5 = in.U8(5);
    loaded.FStamp = in.U32(8);
    loaded.FVendorCount = in.U32(12);
    loaded.FBucketCount = in.U8(16);
    loaded.FValueWidth = in.U8(17);
    const uint64_t directoryOffset = in.U32(18);
    const uint64_t indexOffset = in.U32(22);
    if (loaded.FValueWidth != 1 && loaded.FValueWidth != 2 && loaded.FValueWidth != 4)
        throw rtl::Exception("Unsupported value width");

    // Vendor index: name offsets, then the pool.
    in.Require(indexOffset, kVendorIndexHeadSize);
    const uint64_t poolSize = in.U32(indexOffset);
    if (in.U32(indexOffset + 4) != loaded.FVendorCount) throw rtl::Exception("Vendor index count mismatch");
    if (in.U8(indexOffset + 8) != kNameOffsetWidth) throw rtl::Exception("Unsupported vendor index width");
    const uint64_t offsetsStart = indexOffset + kVendorIndexHeadSize;
    const uint64_t offsetsBytes = uint64_t{kNameOffsetWidth} * loaded.FVendorCount;
    in.Require(offsetsStart, offsetsBytes);
    const uint64_t poolStart = offsetsStart + offsetsBytes;
    in.Require(poolStart, poolSize);
    loaded.FNameOffsets.resize(loaded.FVendorCount);
    for (uint32_t i = 0; i < loaded.FVendorCount; ++i) loaded.FNameOffsets[i] = in.U32(offsetsStart + 4 * uint64_t{i});
    const auto* pool = reinterpret_cast<const char*>(in.At(poolStart, poolSize));
    loaded.FNamePool.assign(pool, poolSize);

    // Bucket directory, in search order.
    in.Require(directoryOffset, kDirectoryEntrySize * uint64_t{loaded.FBucketCount});
    loaded.FBuckets.reserve(loaded.FBucketCount);
    for (uint32_t i = 0; i < loaded.FBucketCount; ++i)
        loaded.FBuckets.push_back(LoadBucket(in, directoryOffset + kDirectoryEntrySize * i, loaded.FValueWidth));

    *this = std::move(loaded);
}

std::string TVendorLookup::Lookup(const THWAddr& mac) const {
    return LookupValue(HWAddrToInt64(mac));
}

std::string TVendorLookup::LookupValue(uint64_t value) const {
    value &= (uint64_t{1} << kMacBits) - 1;
    if (value == 0) return {};
    uint8_t key[8];
    for (const TBucket& bucket : FBuckets) {
        if (bucket.KeyCount == 0) continue;
        // The loader guarantees 1 <= prefix length <= 48 and key width = its byte count.
        const uint64_t prefix = value >> (kMacBits - bucket.PrefixLen);
        for (unsigned i = 0; i < bucket.KeyWidth; ++i)
            key[i] = static_cast<uint8_t>(prefix >> (8 * (bucket.KeyWidth - 1 - i)));
        const int64_t pos = FindKey(bucket, std::span<const uint8_t>(key, bucket.KeyWidth));
        if (pos < 0) continue;
        // The first hit decides, even when its index names nothing.
        const uint8_t* v = bucket.Values() + static_cast<size_t>(pos) * FValueWidth;
        uint32_t index = 0;
        for (unsigned i = 0; i < FValueWidth; ++i) index |= uint32_t{v[i]} << (8 * i);
        return GetVendorName(index);
    }
    return {};
}

std::string TVendorLookup::GetVendorName(uint32_t index) const {
    if (index >= FVendorCount || index >= FNameOffsets.size()) return {};
    const size_t offset = FNameOffsets[index];
    if (offset >= FNamePool.size()) return {};
    std::string_view name(FNamePool.data() + offset, FNamePool.size() - offset);
    name = name.substr(0, name.find('\0'));
    return std::string(name.substr(0, VendorNameCutLength(name)));
}

int64_t TVendorLookup::FindKey(const TBucket& bucket, std::span<const uint8_t> key) {
    if (key.size() != bucket.KeyWidth || bucket.KeyCount == 0) return -1;
    const uint8_t* keys = bucket.Keys();
    const size_t width = bucket.KeyWidth;
    int64_t low = 0;
    int64_t high = int64_t{bucket.KeyCount} - 1;
    while (low <= high) {
        const int64_t middle = (low + high) / 2;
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
