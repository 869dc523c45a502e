// Pixel buffers, frame snapshots and the frame cursor on a clock the test keeps.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "html/media/Glimmet.AnimatedImage.h"

namespace quenvail::html {
namespace {

std::vector<uint8_t> Pixels(std::initializer_list<std::array<uint8_t, 4>> pixels) {
    std::vector<uint8_t> out;
    for (const auto& p : pixels) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(AnimatedImagePixels, AllocPixelBufferKeepsTheBound) {
    struct Case {
        int32_t width, height;
        bool ok;
    };
    for (const Case& c : {Case{8192, 8192, true}, Case{8193, 8192, false}, Case{0, 5, false}, Case{5, -1, false},
                          Case{INT32_MAX, INT32_MAX, false}, Case{3, 2, true}}) {
        TGlimmetPixelBuffer buffer{7};
        EXPECT_EQ(AllocPixelBuffer(buffer, c.width, c.height), c.ok) << c.width << " x " << c.height;
        if (c.ok) {
            EXPECT_EQ(buffer.size(), size_t(c.width) * size_t(c.height) * 4);
        } else {
            EXPECT_EQ(buffer, TGlimmetPixelBuffer{7}) << "a refused allocation leaves the buffer";
        }
    }
}

TEST(AnimatedImagePixels, ClearRestoreAndCopyStayInBounds) {
    TGlimmetPixelBuffer canvas(4 * 3 * 4, 0xFF);  // 4 x 3, opaque white
    ClearPixelRect(canvas, 4, 3, -1, 1, 3, 5);     // columns 0-1 of rows 1-2
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(canvas[(y * 4 + x) * 4 + 3], (y >= 1 && x <= 1) ? 0 : 255) << x << "," << y;
    // The nominal height beyond the buffer's rows and rectangles off the canvas touch nothing.
    TGlimmetPixelBuffer small(4 * 4, 0xFF);
    ClearPixelRect(small, 4, 100, 0, 1, 4, 50);
    ClearPixelRect(small, 4, 1, 4, 0, 3, 1);
    ClearPixelRect(small, 0, 1, 0, 0, 3, 1);
    EXPECT_EQ(small, TGlimmetPixelBuffer(16, 0xFF));

    TGlimmetPixelBuffer saved;
    CopyPixelBuffer(canvas, saved);
    EXPECT_EQ(saved, canvas);
    TGlimmetPixelBuffer other(canvas.size(), 9);
    RestorePixelBuffer(other, saved);
    EXPECT_EQ(other, canvas);
    TGlimmetPixelBuffer shorter(8, 9);
    RestorePixelBuffer(shorter, saved);  // different length: nothing
    RestorePixelBuffer(shorter, {});
    EXPECT_EQ(shorter, TGlimmetPixelBuffer(8, 9));
}

TEST(AnimatedImagePixels, AppendRawFrameLimitsCountAndBytes) {
    // 1 GiB of 1,000,000-byte canvases is 1073 frames; the same rule at a thousandth of the
    // scale keeps the test's memory small.
    const TGlimmetAnimationLimits scaled{kAnimationLimits.maxPixels, kAnimationLimits.maxFrames,
                                         kAnimationLimits.maxSnapshotBytes / 1000};
    const std::vector<uint8_t> thousand(1000, 3);
    std::vector<TGlimmetRawAnimFrame> frames;
    for (int i = 0; i < 1073; ++i) ASSERT_TRUE(AppendRawFrame(thousand, i, frames, scaled)) << i;
    EXPECT_FALSE(AppendRawFrame(thousand, 0, frames, scaled));
    EXPECT_EQ(frames.size(), 1073u);
    EXPECT_EQ(frames[1072].delay, 1072);
    EXPECT_EQ(frames[5].pixels, thousand);

    std::vector<TGlimmetRawAnimFrame> tiny;
    const std::vector<uint8_t> pixel(4, 1);
    for (int i = 0; i < 4096; ++i) ASSERT_TRUE(AppendRawFrame(pixel, 20, tiny)) << i;
    EXPECT_FALSE(AppendRawFrame(pixel, 20, tiny));
    EXPECT_EQ(tiny.size(), 4096u);

    // The first frame is taken whatever its size.
    std::vector<TGlimmetRawAnimFrame> first;
    const TGlimmetAnimationLimits none{1, 1, 1};
    EXPECT_TRUE(AppendRawFrame(thousand, 0, first, none));
    EXPECT_FALSE(AppendRawFrame(pixel, 0, first, none));
}

TEST(AnimatedImagePixels, BlendPixelRectComposesAndClips) {
    // Over a transparent canvas every visible source pixel lands unchanged; alpha 0 leaves 0.
    const auto source = Pixels({{10, 20, 30, 1}, {40, 50, 60, 128}, {70, 80, 90, 255}, {1, 2, 3, 0}});
    TGlimmetPixelBuffer clear(16, 0);
    BlendPixelRect(clear, 4, source, 0, 0, 4, 1, true);
    EXPECT_EQ(clear, Pixels({{10, 20, 30, 1}, {40, 50, 60, 128}, {70, 80, 90, 255}, {0, 0, 0, 0}}));

    // Half alpha over opaque: alpha 255 and colours between.
    TGlimmetPixelBuffer opaque = Pixels({{200, 100, 0, 255}});
    BlendPixelRect(opaque, 1, Pixels({{0, 100, 200, 128}}), 0, 0, 1, 1, true);
    // ((200 x 255 x 127) div 255 + 0 + 127) div 255 = 100, and so on.
    EXPECT_EQ(opaque, Pixels({{100, 100, 100, 255}}));

    // Copying writes every byte, alpha 0 too.
    TGlimmetPixelBuffer copy(16, 0xEE);
    BlendPixelRect(copy, 4, source, 0, 0, 4, 1, false);
    EXPECT_EQ(copy, source);

    // A 2 x 2 frame at x = -2 draws nothing, at x = -1 only its last column.
    const auto frame = Pixels({{1, 1, 1, 255}, {2, 2, 2, 255}, {3, 3, 3, 255}, {4, 4, 4, 255}});
    TGlimmetPixelBuffer canvas(3 * 2 * 4, 0);
    BlendPixelRect(canvas, 3, frame, -2, 0, 2, 2, false);
    BlendPixelRect(canvas, 3, frame, 0, -2, 2, 2, false);
    BlendPixelRect(canvas, 3, frame, 3, 0, 2, 2, false);
    BlendPixelRect(canvas, 3, frame, 0, 2, 2, 2, false);
    EXPECT_EQ(canvas, TGlimmetPixelBuffer(24, 0));
    BlendPixelRect(canvas, 3, frame, -1, 0, 2, 2, false);
    EXPECT_EQ(canvas, Pixels({{2, 2, 2, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}, {4, 4, 4, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
    // Bottom-right corner: only the frame's first pixel fits; a frame shorter than its
    // height draws the rows it has.
    TGlimmetPixelBuffer corner(3 * 2 * 4, 0);
    BlendPixelRect(corner, 3, frame, 2, 1, 2, 2, true);
    BlendPixelRect(corner, 3, std::span(frame).first(8), 0, 0, 2, 2, false);
    EXPECT_EQ(corner, Pixels({{1, 1, 1, 255}, {2, 2, 2, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 255}}));
}

// An animation of frames with the given delays (images 1, 2, 3, ...).
TGlimmetAnimatedImage MakeAnimation(std::initializer_list<int32_t> delays, int32_t loopCount) {
    TGlimmetAnimatedImage animation;
    animation.loopCount = loopCount;
    TGlimmetImageHandle image = 1;
    for (int32_t delay : delays) animation.AddFrame(image++, delay);
    return animation;
}

TEST(AnimationCursor, PlaysLoopsAndStopsOnTheLastFrame) {
    const TGlimmetAnimatedImage once = MakeAnimation({100, 200, 300}, 1);
    TGlimmetAnimationCursor cursor(&once, nullptr, 1000);
    EXPECT_EQ(cursor.NextDueTime(), 1100u);
    EXPECT_FALSE(cursor.Advance(1099));
    EXPECT_TRUE(cursor.Advance(1100));
    EXPECT_EQ(cursor.CurrentFrameImage(), 2u);
    EXPECT_EQ(cursor.NextDueTime(), 1300u);
    EXPECT_TRUE(cursor.Advance(1300));
    EXPECT_EQ(cursor.CurrentFrameImage(), 3u);
    EXPECT_FALSE(cursor.Advance(1600)) << "the end of the last play asks for no repaint";
    EXPECT_TRUE(cursor.Finished());
    EXPECT_EQ(cursor.CurrentFrameImage(), 3u);
    EXPECT_EQ(cursor.NextDueTime(), kNothingDue);
    EXPECT_FALSE(cursor.Advance(999999));

    const TGlimmetAnimatedImage endless = MakeAnimation({20, 20, 20}, 0);
    TGlimmetAnimationCursor loop(&endless, nullptr, 0);
    std::vector<int32_t> shown;
    for (uint64_t now = 20; now <= 200; now += 20) {
        EXPECT_TRUE(loop.Advance(now));
        shown.push_back(loop.FrameIndex());
    }
    EXPECT_EQ(shown, (std::vector<int32_t>{1, 2, 0, 1, 2, 0, 1, 2, 0, 1}));
    EXPECT_EQ(loop.LoopsDone(), 3);
    EXPECT_FALSE(loop.Finished());

    // No animation or a single frame: nothing ever due.
    const TGlimmetAnimatedImage still = MakeAnimation({50}, 0);
    TGlimmetAnimationCursor single(&still, nullptr, 0);
    EXPECT_FALSE(single.Advance(1000));
    EXPECT_EQ(single.NextDueTime(), kNothingDue);
    EXPECT_EQ(single.CurrentFrameImage(), 1u);
    TGlimmetAnimationCursor empty(nullptr, nullptr, 0);
    EXPECT_EQ(empty.CurrentFrameImage(), 0u);
    EXPECT_EQ(empty.NextDue(), 0u);
    EXPECT_EQ(empty.NextDueTime(), kNothingDue);
}

TEST(AnimationCursor, LateTimerAdvancesOneFrame) {
    const TGlimmetAnimatedImage animation = MakeAnimation({100, 40, 60}, 0);
    TGlimmetAnimationCursor cursor(&animation, nullptr, 0);
    EXPECT_TRUE(cursor.Advance(600));  // due at 100, 500 ms late
    EXPECT_EQ(cursor.FrameIndex(), 1);
    EXPECT_EQ(cursor.NextDueTime(), 640u);
    // Slightly late but the next due time is still ahead: the schedule keeps its rhythm.
    EXPECT_TRUE(cursor.Advance(650));
    EXPECT_EQ(cursor.NextDueTime(), 700u);
}

TEST(AnimationCursor, PauseAndResumeShiftTheSchedule) {
    const TGlimmetAnimatedImage animation = MakeAnimation({1000, 1000}, 0);
    TGlimmetAnimationCursor cursor(&animation, nullptr, 0);
    cursor.Resume(3000);  // without a pause: nothing
    EXPECT_EQ(cursor.NextDueTime(), 1000u);
    cursor.Pause(1000);
    cursor.Pause(2000);
    EXPECT_EQ(cursor.PauseTime(), 1000u);
    cursor.Resume(5000);
    EXPECT_EQ(cursor.PauseTime(), 0u);
    EXPECT_EQ(cursor.NextDueTime(), 5000u);
    cursor.Pause(6000);
    cursor.Resume(6000);  // no time passed
    EXPECT_EQ(cursor.NextDueTime(), 5000u);
}

TEST(AnimationCursor, TimerIntervalAndAddFrameFloor) {
    struct Case {
        uint64_t now, due;
        int32_t interval;
    };
    for (const Case& c : {Case{1000, 1010, 15}, Case{1000, 1015, 15}, Case{1000, 1016, 16}, Case{1000, 500, 15},
                          Case{0, uint64_t{INT32_MAX} + 1, INT32_MAX}, Case{0, kNothingDue - 1, INT32_MAX}})
        EXPECT_EQ(AnimationTimerInterval(c.now, c.due), c.interval) << c.now << " " << c.due;

    TGlimmetAnimatedImage animation;
    animation.AddFrame(1, 0);
    animation.AddFrame(2, 10);
    animation.AddFrame(3, 21);
    EXPECT_EQ(animation.GetFrame(0).delay, 20);
    EXPECT_EQ(animation.GetFrame(1).delay, 20);
    EXPECT_EQ(animation.GetFrame(2).delay, 21);
    const uint64_t before = GetPreciseTickMs();
    EXPECT_GE(GetPreciseTickMs(), before);
}

}  // namespace
}  // namespace quenvail::html
