#pragma once
// A decoded animation: what every animation decoder produces (whole-canvas frames of
// straight-alpha pixels) and what the document keeps (one canvas image per frame).

#include <cstdint>
#include <vector>

#include "html/canvas/Glimmet.CanvasHandles.h"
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

}  // namespace quenvail::html
