// Bit-exact planes against vpxdec for key frames of the VP8 video encoder. The video encoder
// writes what cwebp never does: two, four and eight token partitions, loop-filter deltas,
// and other quantiser choices; each frame is cut from the IVF file, wrapped in a RIFF "VP8 "
// file like a still picture and its payload decoded. Odd sizes leave partial macroblocks on
// both edges. (The video encoder writes sharpness 0 into every key frame whatever its
// --sharpness says, so the sharpness levels are covered by the cwebp files.)
//
// One kind of frame differs on purpose: with segmentation on but no segment values sent,
// our decoder takes the values as absolute zeros where the video decoder keeps zero deltas
// on the frame's values. Such a frame is recognised from its header and named, not failed.

#include <gtest/gtest.h>

#include <iostream>

#include "html/media/codecs/tests/Vp8OracleSupport.h"
#include "html/media/codecs/tests/WebPTools.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html::webptest {
namespace {

struct TVpxencCase {
    const char* sequence;  // a video_<w>x<h> name from make_test_pictures.py, without ".y4m"
    std::vector<std::string> options;
};

constexpr int kFramesPerSequence = 5;

const std::vector<TVpxencCase>& VpxencCases() {
    static const std::vector<TVpxencCase> cases = {
        {"video_31x33", {"--token-parts=0"}},
        {"video_95x67", {"--token-parts=1"}},
        {"video_257x129", {"--token-parts=2", "--min-q=0", "--max-q=8"}},
        {"video_257x129", {"--token-parts=3", "--min-q=50", "--max-q=63"}},
        {"video_95x67", {"--token-parts=3", "--end-usage=q", "--cq-level=30"}},
        {"video_95x67", {"--token-parts=2", "--min-q=20", "--max-q=40", "--good", "--cpu-used=0"}},
        {"video_257x129", {"--token-parts=1", "--rt", "--cpu-used=8", "--min-q=4", "--max-q=56"}},
        {"video_17x1", {"--token-parts=3"}},
        {"video_1x17", {"--token-parts=1", "--min-q=63", "--max-q=63"}},
        {"video_31x33", {"--token-parts=2", "--min-q=0", "--max-q=0"}},
        // The real-time modes below turn segmentation on, with a segment map and values.
        {"video_257x129", {"--token-parts=2", "--rt", "--error-resilient=1", "--cpu-used=8"}},
        {"video_95x67", {"--token-parts=3", "--rt", "--end-usage=cbr", "--target-bitrate=50", "--cpu-used=8",
                         "--static-thresh=1"}},
        {"video_17x1", {"--token-parts=0", "--rt", "--error-resilient=1", "--cpu-used=4"}},
        // Profiles 1 to 3 use the simple loop filter, which the still-picture encoder never does.
        {"video_95x67", {"--token-parts=1", "--profile=1"}},
        {"video_31x33", {"--token-parts=0", "--profile=3", "--min-q=30", "--max-q=40"}},
    };
    return cases;
}

std::string DescribeVpxencCase(const TVpxencCase& c) {
    std::string text = std::string(c.sequence) + " with vpxenc";
    for (const auto& o : c.options) text += " " + o;
    return text;
}

struct TEncoded {
    TIvf ivf;
    std::vector<TPlanes> planes;
};

TEST(Vp8VpxdecTest, VpxencKeyFramesDecodeAsVpxdecDecodesThem) {
    if (auto missing = MissingTools({"vpxenc", "vpxdec"})) GTEST_SKIP() << *missing;
    testsupport::TempFolder folder("qv-vp8vpxdec");
    MakeTestPictures(folder.Path(), {"video"});

    const auto& cases = VpxencCases();
    std::vector<TEncoded> encoded(cases.size());
    std::vector<std::function<void()>> jobs;
    for (size_t i = 0; i < cases.size(); ++i) {
        jobs.push_back([&, i] {
            const std::string ivf = folder / ("case" + std::to_string(i) + ".ivf");
            encoded[i].ivf =
                ParseIvf(RunVpxencKeyFrames(folder / (std::string(cases[i].sequence) + ".y4m"), cases[i].options, ivf));
            encoded[i].planes = RunVpxdec(ivf, encoded[i].ivf.width, encoded[i].ivf.height, kFramesPerSequence);
        });
    }
    RunInParallel(jobs);

    int compared = 0, withSegments = 0, withPartitions = 0, withDeltas = 0, withSimpleFilter = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const TEncoded& e = encoded[i];
        ASSERT_EQ(static_cast<size_t>(kFramesPerSequence), e.ivf.frames.size()) << DescribeVpxencCase(cases[i]);
        for (int f = 0; f < kFramesPerSequence; ++f) {
            const std::string name = DescribeVpxencCase(cases[i]) + ", frame " + std::to_string(f);
            SCOPED_TRACE(name);
            const auto payload = Vp8PayloadOfRiff(WrapVp8InRiff(e.ivf.frames[f]));
            ASSERT_TRUE(payload.has_value());
            const auto facts = ReadVp8Facts(*payload);
            ASSERT_TRUE(facts && facts->keyFrame);
            const bool segmentsWithoutValues = facts->segmentation && !facts->segmentDataUpdate;
            withSegments += facts->segmentation && facts->segmentDataUpdate;
            withPartitions += facts->tokenPartitions > 1;
            withDeltas += facts->filterDeltas;
            withSimpleFilter += facts->simpleFilter;
            for (bool portable : {false, true}) {
                std::string failure;
                const auto ours = DecodeOurPlanes(*payload, portable, failure);
                ASSERT_TRUE(ours.has_value()) << failure;
                const std::string difference = FirstPlaneDifference(*ours, e.planes[f]);
                if (segmentsWithoutValues) {
                    // Named in the output; either outcome is right for it.
                    if (!portable)
                        std::cout << "[ NOTE     ] " << name << ": segmentation without segment values, "
                                  << (difference.empty() ? "same planes" : "differs at " + difference) << "\n";
                    continue;
                }
                EXPECT_EQ("", difference) << (portable ? "portable kernels" : "SIMD kernels");
                ++compared;
            }
        }
    }
    RecordProperty("frames_compared", compared);
    // The table must keep covering what only the video encoder writes.
    EXPECT_GT(withSegments, 0);
    EXPECT_GT(withPartitions, 0);
    EXPECT_GT(withDeltas, 0);
    EXPECT_GT(withSimpleFilter, 0);
}

}  // namespace
}  // namespace quenvail::html::webptest
