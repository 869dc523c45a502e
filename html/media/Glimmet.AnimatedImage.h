#pragma once
// A decoded animation: what every animation decoder produces (whole-canvas frames of
// straight-alpha pixels) and what the document keeps (one canvas image per frame).

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "html/base/Glimmet.CanvasHandles.h"
#include "html/base/Glimmet.SvgAnimTimeline.h"
#include "html/media/Glimmet.AnimationLimits.h"
#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::html {

// A full copy of the composed canvas after one frame: blue, green, red, alpha bytes,
// straight alpha, rows top-down, stride width x 4.
struct TGlimmetRawAnimFrame {
    std::vector<uint8_t> pixels;
    int32_t delay = 0;  // milliseconds, as the file gave it
};

struct TGlimmetRawAnimation {
    int32_t width = 0;
    int32_t height = 0;
    int32_t loopCount = 0;  // 0 plays endlessly
    std::vector<TGlimmetRawAnimFrame> frames;
};

struct TGlimmetAnimFrame {
    TGlimmetImageHandle image = 0;
    int32_t delay = 0;  // milliseconds, never below 20
};

inline constexpr int32_t kMinAnimFrameDelay = 20;

// Owns its frame list but not the canvas images in it: whoever holds the animation releases
// each frame image through the canvas before clearing or dropping it.
class TGlimmetAnimatedImage {
public:
    int32_t loopCount = 0;  // 0 endless, N > 0 stops after N complete plays
    int32_t width = 0;
    int32_t height = 0;

    // Browsers show frames of 0 to 19 ms at 20 ms.
    void AddFrame(TGlimmetImageHandle image, int32_t delayMs) {
        frames_.push_back({image, delayMs < kMinAnimFrameDelay ? kMinAnimFrameDelay : delayMs});
    }
    void Clear() { frames_.clear(); }
    int32_t FrameCount() const { return static_cast<int32_t>(frames_.size()); }
    // Raises rtl::ERangeError outside 0 .. FrameCount() - 1.
    const TGlimmetAnimFrame& GetFrame(int32_t index) const {
        if (index < 0 || index >= FrameCount()) throw rtl::ERangeError("animation frame index out of range");
        return frames_[static_cast<size_t>(index)];
    }

private:
    std::vector<TGlimmetAnimFrame> frames_;
};

// --- Pixel buffers ---------------------------------------------------------------------
// A decoder's canvas: width x height pixels of blue, green, red, alpha bytes, straight
// alpha, rows top-down, stride width x 4, all zero = transparent. The buffer does not know
// its width; the number of rows is its length div (width x 4).
using TGlimmetPixelBuffer = std::vector<uint8_t>;

// Sets buffer to width x height transparent pixels; false, buffer untouched, when a side is
// not positive or the picture has more than maxPixels pixels (counted in 64 bits).
[[nodiscard]] bool AllocPixelBuffer(TGlimmetPixelBuffer& buffer, int32_t width, int32_t height,
                                    int64_t maxPixels = kAnimationLimits.maxPixels);
void CopyPixelBuffer(std::span<const uint8_t> source, TGlimmetPixelBuffer& dest);
// Makes the part of the rectangle that lies on the canvas transparent; the canvas has
// min(canvasHeight, length div (canvasWidth x 4)) rows.
void ClearPixelRect(TGlimmetPixelBuffer& buffer, int32_t canvasWidth, int32_t canvasHeight, int32_t x, int32_t y,
                    int32_t w, int32_t h);
// Copies saved over buffer when saved is not empty and has the same length.
void RestorePixelBuffer(TGlimmetPixelBuffer& buffer, std::span<const uint8_t> saved);
// Appends a snapshot of canvas. The first frame is always taken; later ones only while the
// animation stays within the limits' frame count and snapshot bytes. False when refused
// (nothing changes) or when memory runs out: then only the first (n + 1) / 2 of the n frames
// already there are kept, and the decoder stops with what it has.
[[nodiscard]] bool AppendRawFrame(std::span<const uint8_t> canvas, int32_t delayMs,
                                  std::vector<TGlimmetRawAnimFrame>& frames,
                                  const TGlimmetAnimationLimits& limits = kAnimationLimits);
// Draws a w x h frame buffer onto the canvas with its top-left corner at (x, y), clipped to
// the canvas. blend false copies all four bytes; blend true composes source-over in straight
// alpha with integer arithmetic.
void BlendPixelRect(TGlimmetPixelBuffer& canvas, int32_t canvasWidth, std::span<const uint8_t> framePixels,
                    int32_t x, int32_t y, int32_t w, int32_t h, bool blend);

// --- Playback cursors ------------------------------------------------------------------
// The document element a cursor repaints; cursors only hand it back to the view.
class TGlimmetElement;

// UINT64_MAX: the cursor needs no further Advance.
inline constexpr uint64_t kNothingDue = ~uint64_t{0};

// One running animation in a view. Times are milliseconds of GetPreciseTickMs; the view
// passes them in, so the cursors run on whatever clock their caller keeps.
class TGlimmetAnimationCursorBase {
public:
    explicit TGlimmetAnimationCursorBase(TGlimmetElement* owner) : owner_(owner) {}
    virtual ~TGlimmetAnimationCursorBase() = default;
    TGlimmetAnimationCursorBase(const TGlimmetAnimationCursorBase&) = delete;
    TGlimmetAnimationCursorBase& operator=(const TGlimmetAnimationCursorBase&) = delete;

    // Moves the cursor's time base later by delta.
    virtual void ShiftSchedule(uint64_t delta) = 0;
    // Moves to what should show at now; true when the owner must be repainted.
    virtual bool Advance(uint64_t now) = 0;
    // When Advance is next needed; kNothingDue when never.
    virtual uint64_t NextDueTime() const = 0;

    // A second Pause keeps the first time.
    void Pause(uint64_t now);
    // Shifts the schedule by the paused time; does nothing without a pause.
    void Resume(uint64_t now);

    TGlimmetElement* Owner() const { return owner_; }  // nullptr: repaint the whole view
    bool Finished() const { return finished_; }
    uint64_t PauseTime() const { return pauseTime_; }  // 0 while running

protected:
    bool finished_ = false;  // a finished cursor never advances again

private:
    TGlimmetElement* owner_;
    uint64_t pauseTime_ = 0;
};

// Steps through the frames of an animated image, one frame per due tick: a timer that
// fires late shows the next frame, never skips ahead to catch up.
class TGlimmetAnimationCursor final : public TGlimmetAnimationCursorBase {
public:
    // The animation is not owned and must outlive the cursor.
    TGlimmetAnimationCursor(const TGlimmetAnimatedImage* animation, TGlimmetElement* owner, uint64_t now);

    void ShiftSchedule(uint64_t delta) override { nextDue_ += delta; }
    bool Advance(uint64_t now) override;
    uint64_t NextDueTime() const override;

    // The frame shown; 0 (no image) without an animation or frame.
    TGlimmetImageHandle CurrentFrameImage() const;
    int32_t FrameIndex() const { return frameIndex_; }
    uint64_t NextDue() const { return nextDue_; }
    int32_t LoopsDone() const { return loopsDone_; }
    const TGlimmetAnimatedImage* Animation() const { return animation_; }

private:
    const TGlimmetAnimatedImage* animation_;
    int32_t frameIndex_ = 0;
    uint64_t nextDue_ = 0;
    int32_t loopsDone_ = 0;
};

// Runs the timeline of an animated SVG picture: the picture is drawn at CurrentTime, and a
// repaint is asked for only when some animated value changes. The due time is kept in 64 bits,
// so a change hours away is scheduled, not mistaken for one due at once.
class TGlimmetTimedAnimationCursor final : public TGlimmetAnimationCursorBase {
public:
    TGlimmetTimedAnimationCursor(TGlimmetElement* owner, uint64_t now, std::unique_ptr<TGlimmetSvgAnimTimeline> timeline);

    void ShiftSchedule(uint64_t delta) override { startTime_ += delta; }
    bool Advance(uint64_t now) override;
    uint64_t NextDueTime() const override;

    // Looks up the next change after the animation time ms; finished when there is none.
    void Seek(double ms);
    // The animation time last shown, in seconds.
    double CurrentTime() const { return elapsedMs_ / 1000; }
    double NextChangeMs() const { return nextChangeMs_; }

private:
    std::unique_ptr<TGlimmetSvgAnimTimeline> timeline_;
    uint64_t startTime_;        // the tick of animation time 0
    double elapsedMs_ = 0;      // animation time last shown
    double nextChangeMs_ = 0;   // +infinity when nothing will change
};

// --- Clock -----------------------------------------------------------------------------
// The animations' millisecond clock (monotonic).
uint64_t GetPreciseTickMs();
// The view timer's interval until due: at least 15 ms, at most 2^31 - 1.
int32_t AnimationTimerInterval(uint64_t now, uint64_t due);

}  // namespace quenvail::html
