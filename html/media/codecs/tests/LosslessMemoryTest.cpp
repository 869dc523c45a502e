// The memory bounds of the lossless decoder on generated streams: groups no block names
// are not kept, the kept tables stay within their budget, and a bundled picture too large
// once unbundled fails before its full-size buffer exists.

#include <gtest/gtest.h>

#include "html/media/codecs/Glimmet.WebP.Lossless.h"
#include "html/media/codecs/tests/LosslessMemoryStreams.h"

namespace quenvail::html {
namespace {

TEST(LosslessMemoryTest, UnusedGroupsAreCheckedButNotKept) {
    const std::vector<uint8_t> stream = testing::MakeUnusedGroupsStream();
    EXPECT_GT(stream.size(), 150'000u);
    EXPECT_LT(stream.size(), 170'000u);
    TLosslessPicture picture;
    TLosslessStats stats;
    const TLosslessResult res = DecodeLosslessImageChecked(stream, picture, &stats);
    ASSERT_TRUE(res) << res;
    for (int i = 0; i < 16; ++i) {
        const uint8_t* p = &picture.rgba[static_cast<size_t>(i) * 4];
        EXPECT_EQ((uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]), testing::kUnusedGroupsColour);
    }
    EXPECT_EQ(stats.groupsRead, 65'537u);  // the entropy image's group and all of the picture's
    EXPECT_EQ(stats.groupsKept, 2u);
    EXPECT_LT(stats.peakTableBytes, uint64_t{1} << 20);
    RecordProperty("peakTableBytes", std::to_string(stats.peakTableBytes));
}

TEST(LosslessMemoryTest, DistinctGroupsFailAtTheTableBudget) {
    const std::vector<uint8_t> stream = testing::MakeDistinctGroupsStream();
    TLosslessPicture picture;
    TLosslessStats stats;
    const TLosslessResult res = DecodeLosslessImageChecked(stream, picture, &stats);
    EXPECT_EQ(res.Kind(), TLosslessKind::TableBudget) << res;
    EXPECT_FALSE(picture.rgba);
    EXPECT_LE(stats.peakTableBytes, kLosslessTableBudget);
    EXPECT_GT(stats.peakTableBytes, kLosslessTableBudget - (uint64_t{64} << 10));
    EXPECT_LT(stats.groupsKept, 65'536u);
    RecordProperty("peakTableBytes", std::to_string(stats.peakTableBytes));
}

TEST(LosslessMemoryTest, BundledPictureTooLargeOnceUnbundledFailsFirst) {
    // 16384 × 16384 codes 33,554,432 pixels but unbundles into 2^28: refused at the header,
    // before any pixel buffer.
    const std::vector<uint8_t> huge = testing::MakeBundledStream(16384);
    EXPECT_LT(huge.size(), 16384u);  // a few kilobytes
    TLosslessPicture picture;
    TLosslessStats stats;
    const TLosslessResult res = DecodeLosslessImageChecked(huge, picture, &stats);
    EXPECT_EQ(res.Kind(), TLosslessKind::PixelLimit) << res;
    EXPECT_LE(res.Offset(), 5u);
    EXPECT_EQ(stats.peakTableBytes, 0u);
    EXPECT_EQ(picture.width, 16384);

    // 8192 × 8192 is within the bound and decodes.
    const std::vector<uint8_t> large = testing::MakeBundledStream(8192);
    const TLosslessResult ok = DecodeLosslessImageChecked(large, picture);
    ASSERT_TRUE(ok) << ok;
    ASSERT_EQ(picture.width, 8192);
    const uint8_t* rgba = picture.rgba.get();
    for (uint64_t i = 0; i < uint64_t{8192} * 8192; i += 997) {
        const uint32_t colour = testing::kBundledColours[(testing::kBundledPattern >> (i % 8)) & 1];
        const uint8_t* p = rgba + i * 4;
        ASSERT_EQ((uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]), colour) << "pixel " << i;
    }
}

}  // namespace
}  // namespace quenvail::html
