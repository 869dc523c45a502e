// The vendor database reader on small hand-written blobs: look-ups, name cutting and the
// refusal of malformed or hostile blobs.

#include "net/addr/NetUtil.VendorLookup.h"
#include "net/addr/tests/AddrTestHelper.h"
#include "net/addr/tests/VendorLookupTestBlob.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.Resources.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace quenvail::net;
using quenvail::net::testing::BuildTestBlob;
using quenvail::net::testing::PutLE;
using quenvail::net::testing::TTestBlobLayout;
using quenvail::net::testing::TTestBucket;
namespace rtl = quenvail::rtl;

namespace {

// 36-bit 00:1A:2B:3C:4 lies inside the 24-bit block 00:1A:2B of another owner; 28-bit
// 00:1A:2C:5 inside nothing.
std::vector<std::string> SampleNames() { return {"Block Owner", "Small Block", "Medium Block", "Other"}; }
// Buckets go from the longest prefix to the shortest, with ascending keys inside each. A key is
// the top PrefixLen bits of the address as a number, so 0x001A2B3C4000 gives 0x001A2B3C4 in the
// 36-bit bucket. Index 99 lies past the four names, and 0x00FFFF is the 24-bit block around that
// same key, so a wrong fallback would show up as "Other".
std::vector<TTestBucket> SampleBuckets() {
    return {
        {36, 5, {{0x001A2B3C4, 1}, {0x00FFFFFF0, 99}}},
        {28, 4, {{0x001A2C5, 2}}},
        {24, 3, {{0x001A2B, 0}, {0x00FFFF, 3}, {0xFC0000, 3}}},
    };
}

using quenvail::net::testing::Mac;

// Loads bytes from an exactly-sized heap copy, so the sanitizer sees any read past the end.
void Load(TVendorLookup& v, const std::vector<uint8_t>& blob) {
    auto copy = std::make_unique<uint8_t[]>(blob.size() + 1);
    std::copy(blob.begin(), blob.end(), copy.get());
    v.LoadFromStream(std::span<const uint8_t>(copy.get(), blob.size()));
}

// Turns the outcome of a load into one comparable string: "EReadError" stands for a read error
// whatever its text, other rtl exceptions give their message, and an empty string means the blob
// was accepted. Exceptions of other types pass through and fail the calling test.
std::string LoadError(const std::vector<uint8_t>& blob) {
    TVendorLookup v;
    try {
        Load(v, blob);
    } catch (const rtl::EReadError&) {
        return "EReadError";
    } catch (const rtl::Exception& e) {
        return e.Message();
    }
    return "";
}

}  // namespace

TEST(VendorLookup, LongestPrefixWinsAcrossEveryValueWidth) {
    // Every vendor index in the sample, 99 included, fits in one byte, so the same buckets can be
    // written at all three widths and must give the same answers.
    for (uint8_t width : {1, 2, 4}) {
        SCOPED_TRACE(static_cast<int>(width));
        TVendorLookup v;
        Load(v, BuildTestBlob(SampleNames(), SampleBuckets(), width));
        EXPECT_EQ(v.ValueWidth(), width);
        EXPECT_EQ(v.VendorCount(), 4u);
        EXPECT_EQ(v.BucketCount(), 3);
        EXPECT_EQ(v.Stamp(), 0x6A000000u);

        // 0x001A2B3C5000 shows the boundary: its top 36 bits are 0x001A2B3C5, which is no key,
        // while its top 24 bits are 0x001A2B with index 0. 0x00FFFFFF0123 matches the 36-bit key
        // 0x00FFFFFF0 and must stay empty although 0x00FFFF would name "Other".
        struct Case {
            uint64_t mac;
            const char* name;
        } cases[] = {
            {0x001A2B3C4000, "Small Block"},   // first address of the 36-bit block
            {0x001A2B3C4FFF, "Small Block"},   // last
            {0x001A2B3C5000, "Block Owner"},   // just after it: the 24-bit owner
            {0x001A2B000000, "Block Owner"},
            {0x001A2C5ABCDE, "Medium Block"},
            {0x001A2C6ABCDE, ""},              // next 28-bit block: nobody
            {0x00FFFFFF0123, ""},              // 36-bit hit with a bad index decides: no fallback
            {0x00FFFF000001, "Other"},
            {0xFC0000000001, "Other"},         // keys compare unsigned
            {0x000000000000, ""},
            {0x000000000001, ""},
            {0xFFFFFFFFFFFF, ""},
        };
        for (const auto& c : cases) EXPECT_EQ(v.Lookup(Mac(c.mac)), c.name) << std::hex << c.mac;
        // Only the low 48 bits of a value count.
        EXPECT_EQ(v.LookupValue(0xABCD001A2B3C4123), "Small Block");
        // Only bit 48 is set, so the low 48 bits are zero and no bucket has a key for them.
        EXPECT_EQ(v.LookupValue(0x0001000000000000), "");
    }
}

TEST(VendorLookup, FindKeyAndNamesStayInBounds) {
    TVendorLookup v;
    Load(v, BuildTestBlob(SampleNames(), SampleBuckets()));
    // Buckets keep the order of the directory, so position 2 is the 24-bit one.
    const auto& b24 = v.Buckets().at(2);
    const uint8_t keys[][3] = {{0x00, 0x1A, 0x2B}, {0x00, 0xFF, 0xFF}, {0xFC, 0x00, 0x00}, {0x00, 0x00, 0x01}, {0xFF, 0xFF, 0xFF}};
    // FindKey returns the position inside the bucket, not the vendor index: 0xFC0000 is found at
    // position 2 although its vendor index is 3. The last two keys lie below the first entry and
    // above the last one, the two ends where a search could leave the table.
    const int64_t want[] = {0, 1, 2, -1, -1};
    for (size_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(TVendorLookup::FindKey(b24, keys[i]), want[i]) << i;
    // Two bytes against a key width of three. They are the start of entry 0, so comparing only the
    // bytes given would report a match instead of -1.
    const uint8_t shortKey[2] = {0x00, 0x1A};
    EXPECT_EQ(TVendorLookup::FindKey(b24, shortKey), -1);

    EXPECT_EQ(v.GetVendorName(3), "Other");
    // Four names make 3 the last index and 4 the first one outside. 0xFFFFFFFF would wrap to 0 if
    // a bounds check added one to it in 32 bits.
    EXPECT_EQ(v.GetVendorName(4), "");
    EXPECT_EQ(v.GetVendorName(0xFFFFFFFF), "");

    // A cleared object still has to answer look-ups, with an empty name even for an address it
    // knew before.
    v.Clear();
    EXPECT_EQ(v.VendorCount(), 0u);
    EXPECT_TRUE(v.Buckets().empty());
    EXPECT_EQ(v.Lookup(Mac(0x001A2B3C4000)), "");
}

TEST(VendorLookup, NameOffsetsOutsideThePoolAndUnendedNames) {
    TTestBlobLayout l;
    // The pool is "Alpha", NUL, "Beta", NUL: 6 + 5 = 11 bytes, with "Beta" at offset 6. Offset 11
    // is therefore the first one outside the pool, and byte 10 is the closing NUL.
    auto blob = BuildTestBlob({"Alpha", "Beta"}, {{24, 3, {{0x000001, 0}, {0x000002, 1}}}}, 2, &l);
    // Name 0 points past the pool; the pool's last NUL is replaced, so name 1 runs to the pool's end.
    PutLE(blob, l.Index + 16, 11, 4);
    blob[l.Pool + 10] = 'X';
    TVendorLookup v;
    Load(v, blob);
    EXPECT_EQ(v.GetVendorName(0), "");
    EXPECT_EQ(v.GetVendorName(1), "BetaX");
    // Key 1 is still found in its bucket and only its name is unusable, so the look-up gives an
    // empty name and does not throw.
    EXPECT_EQ(v.Lookup(Mac(0x000001000000)), "");
}

TEST(VendorLookup, LongNamesAreCutAtA255ByteCharacterBoundary) {
    // 252 bytes of filler bring the characters that follow up to the limit: the last position that
    // can be kept is 254. A character that would cross it is dropped whole, which is why the cut
    // falls anywhere from 252 to 255.
    const std::string a252(252, 'a');
    struct Case {
        std::string name;
        size_t want;
    } cases[] = {
        {std::string(300, 'n'), 255},
        {std::string(255, 'n'), 255},
        {a252 + "ab\xC3\xA9z", 254},          // é at 254..255 straddles: dropped whole
        {a252 + "abc\xC3\xA9z", 255},         // é starts at 255: first byte dropped
        {a252 + "\xE2\x82\xAC" "z", 255},     // € at 252..254 fits
        {a252 + "a\xE2\x82\xAC" "z", 253},    // € at 253..255 straddles
        {a252 + "\xF0\x9F\x98\x80" "z", 252}, // 4-byte character at 252..255
        {a252 + "\x80\x80\x80\x80\x80", 255}, // not UTF-8: cut where the limit falls
    };
    std::vector<std::string> names;
    TTestBucket bucket{24, 3, {}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        names.push_back(cases[i].name);
        // Keys start at 1 and ascend, as the writer expects, and key i + 1 carries name i.
        bucket.Entries.push_back({i + 1, static_cast<uint32_t>(i)});
    }
    TVendorLookup v;
    Load(v, BuildTestBlob(names, {bucket}));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The shift moves the key into the top three bytes of the address, so case 0 is looked up
        // as 0x000001000000.
        const std::string got = v.Lookup(Mac((i + 1) << 24));
        EXPECT_EQ(got, cases[i].name.substr(0, cases[i].want)) << i;
        // The cut is checked on the bare function as well as through a full look-up, so the two
        // cannot drift apart unnoticed.
        EXPECT_EQ(VendorNameCutLength(cases[i].name), cases[i].want) << i;
    }
}

TEST(VendorLookup, MalformedFieldsGiveTheirErrors) {
    TTestBlobLayout l;
    const auto good = BuildTestBlob(SampleNames(), SampleBuckets(), 2, &l);
    // The unpatched blob must load first; otherwise a case below could be refused for a reason
    // other than its patch.
    ASSERT_EQ(LoadError(good), "");
    // A directory entry takes 12 bytes, so 24 bytes in is the third entry, that of the 24-bit
    // bucket.
    const size_t dir24 = l.Directory + 24, hdr24 = l.BucketHeaders[2];

    // Prefix, key width and key count stand in both the directory entry and the bucket header.
    // Patching one copy gives the mismatch error; patching both alike gets past that comparison to
    // the width check. Prefix 64 with key width 8 agrees with itself, 64 / 8 = 8, so it tests the
    // 48-bit limit of an address on its own.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> patch;
        std::string error;
    } cases[] = {
        {"magic", [](auto& b) { b[3] = '2'; }, "Not an OUI1 blob"},
        {"empty magic", [](auto& b) { std::fill_n(b.begin(), 4, 0); }, "Not an OUI1 blob"},
        {"header vendor count", [](auto& b) { PutLE(b, 12, 5, 4); }, "Vendor index count mismatch"},
        {"index vendor count", [&](auto& b) { PutLE(b, l.Index + 4, 3, 4); }, "Vendor index count mismatch"},
        {"offset width", [&](auto& b) { b[l.Index + 8] = 2; }, "Unsupported vendor index width"},
        {"value width 0", [](auto& b) { b[17] = 0; }, "Unsupported value width"},
        {"value width 3", [](auto& b) { b[17] = 3; }, "Unsupported value width"},
        {"value width 8", [](auto& b) { b[17] = 8; }, "Unsupported value width"},
        {"bucket prefix", [&](auto& b) { b[hdr24] = 25; }, "Bucket header mismatch"},
        {"bucket key width", [&](auto& b) { b[hdr24 + 1] = 4; }, "Bucket header mismatch"},
        {"bucket key count", [&](auto& b) { PutLE(b, hdr24 + 4, 2, 4); }, "Bucket header mismatch"},
        {"entry key count", [&](auto& b) { PutLE(b, dir24 + 2, 4, 4); }, "Bucket header mismatch"},
        {"key width for prefix", [&](auto& b) { b[dir24 + 1] = b[hdr24 + 1] = 4; }, "Unsupported bucket key width"},
        {"prefix 0", [&](auto& b) { b[dir24] = b[hdr24] = 0; }, "Unsupported bucket key width"},
        {"prefix 49", [&](auto& b) { b[dir24] = b[hdr24] = 49; }, "Unsupported bucket key width"},
        {"prefix 64, key width 8", [&](auto& b) { b[dir24] = b[hdr24] = 64, b[dir24 + 1] = b[hdr24 + 1] = 8; },
         "Unsupported bucket key width"},
        {"bucket value width", [&](auto& b) { b[hdr24 + 2] = 4; }, "Bucket value width mismatch"},
    };
    for (const auto& c : cases) {
        auto blob = good;
        c.patch(blob);
        EXPECT_EQ(LoadError(blob), c.error) << c.what;
    }
}

TEST(VendorLookup, OffsetsAndCountsPastTheEndAreReadErrors) {
    TTestBlobLayout l;
    const auto good = BuildTestBlob(SampleNames(), SampleBuckets(), 2, &l);
    const size_t size = good.size();
    const size_t dir0 = l.Directory, hdr0 = l.BucketHeaders[0];

    // Counts that are stored twice are set together, because changing one copy alone would end in
    // a mismatch message instead of a read error.
    struct Field {
        const char* what;
        std::vector<size_t> at;  // 32-bit fields set together
    } fields[] = {
        {"directory offset", {18}},
        {"vendor index offset", {22}},
        {"pool size", {l.Index}},
        {"vendor counts", {12, l.Index + 4}},
        {"bucket header offset", {dir0 + 6}},
        {"key counts", {dir0 + 2, hdr0 + 4}},
        {"keys offset", {hdr0 + 8}},
        {"values offset", {hdr0 + 12}},
    };
    // Just past the end, far past it, and values whose 32-bit sums would wrap around.
    const uint64_t values[] = {size, size - 15, 0x40000000, 0x7FFFFFFF, 0xFFFFFFF0, 0xFFFFFFFF};
    // With size - 15 a 16-byte head lacks its last byte. 0x40000000 offsets of four bytes make
    // 2^32, and so does 0xFFFFFFF0 + 16; in 32-bit arithmetic both become 0 and would seem to fit.
    for (const auto& f : fields) {
        for (uint64_t value : values) {
            auto blob = good;
            for (size_t at : f.at) PutLE(blob, at, value, 4);
            EXPECT_EQ(LoadError(blob), "EReadError") << f.what << " = " << value;
        }
    }
    // The bucket count is one byte: 255 directory entries run past the end.
    auto blob = good;
    // 255 entries of 12 bytes need 3060 bytes, while the whole sample blob has 224.
    blob[16] = 255;
    EXPECT_EQ(LoadError(blob), "EReadError");
}

TEST(VendorLookup, EveryTruncationIsAReadErrorAndLeavesTheObjectEmpty) {
    const auto good = BuildTestBlob(SampleNames(), SampleBuckets(), 2);
    TVendorLookup v;
    for (size_t len = 0; len < good.size(); ++len) {
        // Loading the good blob in every round gives the refused load something to clear; without
        // it the checks for emptiness would prove nothing.
        Load(v, good);
        const std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(len));
        EXPECT_THROW(Load(v, part), rtl::EReadError) << len;
        EXPECT_EQ(v.VendorCount(), 0u) << len;
        EXPECT_TRUE(v.Buckets().empty()) << len;
    }
    // The same object must still accept a good blob after all those refusals.
    Load(v, good);
    EXPECT_EQ(v.Lookup(Mac(0x001A2B3C4000)), "Small Block");
}

TEST(VendorLookup, ARefusedBlobSaysWhatAndWhere) {
    TTestBlobLayout l;
    const auto good = BuildTestBlob(SampleNames(), SampleBuckets(), 2, &l);
    const size_t hdr24 = l.BucketHeaders[2];
    // The offset is that of the refused field or, for a truncation, the start of the range that
    // did not fit. A 29-byte blob lacks the last byte of the 30-byte header, and that range starts
    // at 0.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> patch;
        rtl::TParseKind kind;
        uint64_t offset;
        std::string text;
    } cases[] = {
        {"magic", [](auto& b) { b[0] = 'X'; }, rtl::TParseKind::Malformed, 0, "Not an OUI1 blob"},
        {"value width", [](auto& b) { b[17] = 3; }, rtl::TParseKind::Unsupported, 17, "Unsupported value width"},
        {"index count", [&](auto& b) { PutLE(b, l.Index + 4, 3, 4); }, rtl::TParseKind::Malformed, l.Index + 4,
         "Vendor index count mismatch"},
        {"bucket value width", [&](auto& b) { b[hdr24 + 2] = 4; }, rtl::TParseKind::Malformed, hdr24 + 2,
         "Bucket value width mismatch"},
        {"cut inside the header", [](auto& b) { b.resize(29); }, rtl::TParseKind::Truncated, 0,
         "a range runs past the end of the blob"},
        {"index at the end", [&](auto& b) { PutLE(b, 22, b.size(), 4); }, rtl::TParseKind::Truncated, good.size(),
         "a range runs past the end of the blob"},
    };
    for (const auto& c : cases) {
        auto blob = good;
        c.patch(blob);
        TVendorLookup v;
        Load(v, good);
        // Load reports through its result where LoadFromStream throws; the object ends up empty in
        // both cases.
        const rtl::TParseResult result = v.Load(blob);
        EXPECT_EQ(result, c.kind) << c.what;
        EXPECT_EQ(result.Offset(), c.offset) << c.what;
        EXPECT_EQ(result.Text(), c.text) << c.what;
        EXPECT_EQ(v.VendorCount(), 0u) << c.what;
    }
    TVendorLookup v;
    EXPECT_TRUE(v.Load(good));
    EXPECT_EQ(v.Lookup(Mac(0x001A2B3C4000)), "Small Block");
}

TEST(VendorLookup, EmptyTablesLoadAndAnswerNothing) {
    TVendorLookup v;
    Load(v, BuildTestBlob({}, {}));
    EXPECT_EQ(v.Lookup(Mac(0x001A2B3C4000)), "");
    // The 36-bit bucket exists but holds no keys, so the search has to pass over it and find the
    // owner in the 24-bit one.
    Load(v, BuildTestBlob({"Only"}, {{36, 5, {}}, {24, 3, {{0x001A2B, 0}}}}));
    EXPECT_EQ(v.Lookup(Mac(0x001A2B3C4000)), "Only");
}

TEST(VendorLookup, BuiltInDatabaseIsAResource) {
    std::span<const uint8_t> bytes;
    ASSERT_TRUE(rtl::TryFindResource("VENDOR_LOOKUP_BIN", bytes));
    ASSERT_GE(bytes.size(), 30u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "OUI1");
    // Both finders must point at the same bytes, so neither hands out a copy.
    EXPECT_EQ(rtl::FindResource("VENDOR_LOOKUP_BIN").data(), bytes.data());

    // The span still refers to the database found above, so this also shows that a miss resets it.
    EXPECT_FALSE(rtl::TryFindResource("NO_SUCH_RESOURCE", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(rtl::TryFindResource("", bytes));
    try {
        rtl::FindResource("NO_SUCH_RESOURCE");
        FAIL() << "no exception";
    } catch (const rtl::EResNotFound& e) {
        EXPECT_EQ(e.Message(), "Resource NO_SUCH_RESOURCE not found");
    }

    const TVendorLookup& db = VendorLookup();
    // Repeated calls must return one shared object.
    EXPECT_EQ(&db, &VendorLookup());
    EXPECT_EQ(db.BucketCount(), 3);
    EXPECT_EQ(db.Buckets().at(0).PrefixLen, 36);
    EXPECT_EQ(db.Buckets().at(1).PrefixLen, 28);
    EXPECT_EQ(db.Buckets().at(2).PrefixLen, 24);
}
