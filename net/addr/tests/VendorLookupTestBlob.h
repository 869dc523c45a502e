#pragma once
// A small "OUI1" blob writer for the vendor database tests. It writes well-formed blobs
// and tells where each field sits, so a test can break exactly one field.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quenvail::net::testing {

struct TTestBucket {
    uint8_t PrefixLen = 24;
    uint8_t KeyWidth = 3;
    std::vector<std::pair<uint64_t, uint32_t>> Entries;  // key, vendor index; ascending keys
};

// Where the fields of a written blob are (offsets from the blob start).
struct TTestBlobLayout {
    size_t Index = 0;                 // vendor index head
    size_t Pool = 0;                  // name pool
    size_t Directory = 0;             // first directory entry
    std::vector<size_t> BucketHeaders;
};

inline void PutLE(std::vector<uint8_t>& b, size_t at, uint64_t v, unsigned width) {
    for (unsigned i = 0; i < width; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// Pool names are written as given, each followed by a NUL.
inline std::vector<uint8_t> BuildTestBlob(const std::vector<std::string>& names, const std::vector<TTestBucket>& buckets,
                                          uint8_t valueWidth = 2, TTestBlobLayout* layout = nullptr) {
    TTestBlobLayout l;
    std::vector<uint8_t> b(30, 0);
    b[0] = 'O', b[1] = 'U', b[2] = 'I', b[3] = '1';
    PutLE(b, 8, 0x6A000000, 4);
    PutLE(b, 12, names.size(), 4);
    b[16] = static_cast<uint8_t>(buckets.size());
    b[17] = valueWidth;

    l.Index = b.size();
    std::string pool;
    std::vector<uint32_t> offsets;
    for (const auto& n : names) {
        offsets.push_back(static_cast<uint32_t>(pool.size()));
        pool += n;
        pool += '\0';
    }
    b.resize(b.size() + 16 + 4 * names.size());
    PutLE(b, l.Index, pool.size(), 4);
    PutLE(b, l.Index + 4, names.size(), 4);
    b[l.Index + 8] = 4;
    for (size_t i = 0; i < offsets.size(); ++i) PutLE(b, l.Index + 16 + 4 * i, offsets[i], 4);
    l.Pool = b.size();
    b.insert(b.end(), pool.begin(), pool.end());

    l.Directory = b.size();
    b.resize(b.size() + 12 * buckets.size());
    for (size_t i = 0; i < buckets.size(); ++i) {
        const TTestBucket& k = buckets[i];
        const size_t entry = l.Directory + 12 * i;
        const size_t header = b.size();
        const size_t count = k.Entries.size();
        l.BucketHeaders.push_back(header);
        b[entry] = k.PrefixLen;
        b[entry + 1] = k.KeyWidth;
        PutLE(b, entry + 2, count, 4);
        PutLE(b, entry + 6, header, 4);
        b.resize(header + 16 + (k.KeyWidth + valueWidth) * count);
        b[header] = k.PrefixLen;
        b[header + 1] = k.KeyWidth;
        b[header + 2] = valueWidth;
        PutLE(b, header + 4, count, 4);
        PutLE(b, header + 8, 16, 4);
        PutLE(b, header + 12, 16 + k.KeyWidth * count, 4);
        for (size_t j = 0; j < count; ++j) {
            for (unsigned w = 0; w < k.KeyWidth; ++w)
                b[header + 16 + k.KeyWidth * j + w] = static_cast<uint8_t>(k.Entries[j].first >> (8 * (k.KeyWidth - 1 - w)));
            PutLE(b, header + 16 + k.KeyWidth * count + valueWidth * j, k.Entries[j].second, valueWidth);
        }
    }
    PutLE(b, 18, l.Directory, 4);
    PutLE(b, 22, l.Index, 4);
    PutLE(b, 26, b.size(), 4);
    if (layout) *layout = l;
    return b;
}

}  // namespace quenvail::net::testing
