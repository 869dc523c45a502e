// The choice of kernels for this processor: SSE2 where the processor has it (always on
// x86-64), the portable kernels elsewhere.

#include "html/media/codecs/Glimmet.WebP.Vp8.Reconstruct.h"

namespace quenvail::html::vp8 {

const TVP8Kernels* Sse2Kernels();

const TVP8Kernels& BestKernels() {
    static const TVP8Kernels* const best = [] {
        const TVP8Kernels* sse2 = Sse2Kernels();
        return sse2 != nullptr ? sse2 : &PortableKernels();
    }();
    return *best;
}

}  // namespace quenvail::html::vp8
