// The choice of kernels for this processor.

#include "html/media/codecs/Glimmet.WebP.Vp8.Reconstruct.h"

namespace quenvail::html::vp8 {

const TVP8Kernels& BestKernels() { return PortableKernels(); }

}  // namespace quenvail::html::vp8
