#pragma once
// The non-finite floats the tests feed to parsers and painters that must refuse them.

#include <limits>

namespace quenvail::html::nonfinite {

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();

}  // namespace quenvail::html::nonfinite
