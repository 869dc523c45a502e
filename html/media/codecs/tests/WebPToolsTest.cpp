// The tool runner the decoder's oracle tests stand on: what it cuts out of the tools' files
// must be what the tools themselves read back.

#include <gtest/gtest.h>

#include "html/media/codecs/tests/WebPTools.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html::webptest {
namespace {

// Encodes a picture, cuts out its "VP8 " payload, wraps that again and decodes both files with
// dwebp: equal pixels show that Vp8PayloadOfRiff and WrapVp8InRiff lose nothing the decoder needs.
TEST(WebPToolsTest, CwebpPayloadWrappedAgainDecodesLikeTheOriginal) {
    if (auto missing = MissingTools({"cwebp", "dwebp"})) GTEST_SKIP() << *missing;
    testsupport::TempFolder folder("qv-webptools");
    MakeTestPictures(folder.Path(), {"small"});
    // Both sides are odd, so the chroma planes have to round up.
    const std::string original = RunCwebp(folder / "edges_31x33.pam", {"-q", "60"}, folder / "a.webp");
    const auto payload = Vp8PayloadOfRiff(original);
    // Fatal, because the payload is dereferenced next.
    ASSERT_TRUE(payload.has_value());
    const auto facts = ReadVp8Facts(*payload);
    ASSERT_TRUE(facts.has_value());
    EXPECT_TRUE(facts->keyFrame);
    EXPECT_EQ(31, facts->width);
    EXPECT_EQ(33, facts->height);
    EXPECT_EQ(1, facts->tokenPartitions);

    WriteWholeFile(folder / "b.webp", WrapVp8InRiff(*payload));
    const TPixels a = RunDwebpPam(folder / "a.webp");
    const TPixels b = RunDwebpPam(folder / "b.webp");
    EXPECT_EQ(31, a.width);
    EXPECT_EQ(4, a.channels);
    EXPECT_EQ(a.bytes, b.bytes);
    const TPlanes planes = RunDwebpYuv(folder / "a.webp", 31, 33);
    // (31 + 1) / 2 = 16 by (33 + 1) / 2 = 17, so 272 bytes; rounding down would give 15 by 16.
    EXPECT_EQ(16u * 17u, planes.u.size());

    // Pictures with alpha come in the extended form, which holds no plain "VP8 " chunk first.
    MakeTestPictures(folder.Path(), {"alpha"});
    EXPECT_FALSE(Vp8PayloadOfRiff(RunCwebp(folder / "alpha_photo_31x33.pam", {}, folder / "c.webp")));
    EXPECT_FALSE(Vp8PayloadOfRiff("RIFF\x10\0\0\0WEBPVP8 \xff\0\0\0abcd"));
}

TEST(WebPToolsTest, IvfFramesOfTheVideoEncoderAreKeyFramesOfItsSize) {
    if (auto missing = MissingTools({"vpxenc", "vpxdec"})) GTEST_SKIP() << *missing;
    testsupport::TempFolder folder("qv-webptools");
    MakeTestPictures(folder.Path(), {"video"});
    // The option is a power of two: 2 asks for 1 << 2 = 4 token partitions, the count checked
    // below.
    const TIvf ivf = ParseIvf(RunVpxencKeyFrames(folder / "video_95x67.y4m", {"--token-parts=2"}, folder / "v.ivf"));
    EXPECT_EQ("VP80", ivf.codec);
    EXPECT_EQ(95, ivf.width);
    EXPECT_EQ(67, ivf.height);
    // Fatal, so that the loop can't pass by running over no frames.
    ASSERT_EQ(5u, ivf.frames.size());
    for (const auto& frame : ivf.frames) {
        const auto facts = ReadVp8Facts(frame);
        ASSERT_TRUE(facts.has_value());
        EXPECT_TRUE(facts->keyFrame);
        EXPECT_EQ(95, facts->width);
        EXPECT_EQ(4, facts->tokenPartitions);
        EXPECT_FALSE(facts->simpleFilter);
    }
    const auto planes = RunVpxdec(folder / "v.ivf", 95, 67, 5);
    // 95 x 67 gives chroma planes of 48 x 34, 1632 bytes.
    EXPECT_EQ(48u * 34u, planes[4].v.size());
    EXPECT_EQ("", FirstPlaneDifference(planes[0], planes[0]));
    // Two different frames must give a text, or a comparison that finds everything equal would
    // pass the line above.
    EXPECT_NE("", FirstPlaneDifference(planes[0], planes[1]));
}

TEST(WebPToolsTest, BadIvfFilesAreRefused) {
    // Four bytes end inside the 32-byte file header.
    EXPECT_THROW(ParseIvf("DKIF"), std::runtime_error);
    // The explicit length keeps the zero bytes, at the first of which a plain literal would end.
    // The header describes one 5 x 5 frame.
    std::string header("DKIF\0\0\x20\0VP80\x05\0\x05\0\x1e\0\0\0\x01\0\0\0\x01\0\0\0\0\0\0\0", 32);
    // The frame header claims 16 bytes but only 3 follow its own 12.
    EXPECT_THROW(ParseIvf(header + std::string("\x10\0\0\0\0\0\0\0\0\0\0\0abc", 15)), std::runtime_error);
    // The same bytes with the true size, 3, parse, so the size alone caused the refusal above.
    EXPECT_EQ(1u, ParseIvf(header + std::string("\x03\0\0\0\0\0\0\0\0\0\0\0abc", 15)).frames.size());
}

}  // namespace
}  // namespace quenvail::html::webptest
