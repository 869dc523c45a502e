// Hostile vendor database blobs: loading either succeeds or is refused with a reason and
// leaves the object empty, and look-ups on whatever loaded stay in bounds. An input whose
// first byte is even is loaded as it stands; an odd one patches a small valid blob (pairs
// of position and byte, then a length to cut it to), which reaches the deeper checks
// quickly.

#include "net/addr/NetUtil.VendorLookup.h"
#include "net/addr/tests/VendorLookupTestBlob.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace VendorBlobFuzz {

using quenvail::net::testing::BuildTestBlob;

const std::vector<uint8_t>& Template() {
    static const std::vector<uint8_t> blob = BuildTestBlob(
        {"Owner", "Small", "Medium"},
        {{36, 5, {{0x001A2B3C4, 1}, {0x001A2B3C5, 2}}}, {28, 4, {{0x001A2C5, 2}}}, {24, 3, {{0x001A2B, 0}, {0xFC0000, 1}}}});
    return blob;
}

}  // namespace VendorBlobFuzz

QUENVAIL_FUZZ_TARGET(VendorBlobFuzz) {
    std::vector<uint8_t> blob;
    if (size > 0 && (data[0] & 1)) {
        blob = Template();
        size_t i = 1;
        for (; i + 2 < size; i += 2) blob[data[i] % blob.size()] = data[i + 1];
        if (i < size) blob.resize(blob.size() - data[i] % blob.size());
    } else {
        blob.assign(data, data + size);
    }

    quenvail::net::TVendorLookup v;
    const quenvail::rtl::TParseResult result = v.Load(blob);
    if (!result) {
        if (result.Text().empty() || result.Offset() > blob.size() || v.VendorCount() != 0 || !v.Buckets().empty())
            abort();
        return 0;
    }
    const uint64_t probes[] = {0, 1, 0x001A2B3C4D5E, 0x001A2C5ABCDE, 0xFC0000000001, 0xFFFFFFFFFFFF};
    for (uint64_t p : probes) (void)v.LookupValue(p);
    for (uint32_t i = 0; i < 4 && i < v.VendorCount(); ++i) (void)v.GetVendorName(i);
    return 0;
}
