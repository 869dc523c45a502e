#pragma once
// How much memory one decoded animation may take. A few bytes of a picture file can name a
// canvas of millions of pixels and thousands of frames, so every decoder checks these before
// it allocates. The fuzz targets pass the lowered set, so that the fuzzer finds faults rather
// than its own memory limit.

#include <cstdint>

namespace quenvail::html {

struct TGlimmetAnimationLimits {
    int64_t maxPixels = int64_t{1} << 26;          // one canvas: 2^26 pixels, 256 MiB
    int64_t maxFrames = 4096;                      // snapshots of one animation
    int64_t maxSnapshotBytes = int64_t{1} << 30;   // all snapshots together: 1 GiB
};

inline constexpr TGlimmetAnimationLimits kAnimationLimits{};
inline constexpr TGlimmetAnimationLimits kFuzzAnimationLimits{int64_t{1} << 20, 64, int64_t{1} << 26};

}  // namespace quenvail::html
