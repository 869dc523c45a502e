#pragma once
// The bytes a later start of the program hands to the first one: its executable path and
// its command-line parameters, each as one line ended by CR LF, in UTF-8 with no byte-order
// mark, no length prefix and no terminating zero.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/rtl/Rtl.ParseResult.h"

namespace quenvail::app {

// The most the first instance reads of one hand-over.
inline constexpr size_t kHandOverLimit = 64 * 1024;

enum class THandOverKind : uint8_t {
    Ok = 0,
    Limit = 1,  // longer than kHandOverLimit
};
using THandOverResult = rtl::TParseResultOf<THandOverKind>;

// The entries joined as lines, each ended by CR LF.
std::string BuildHandOver(const std::vector<std::string>& params);

// The lines of a hand-over, split at CR LF, CR or LF; a last line without an end counts, so
// that no bytes means no entries. Ill-formed UTF-8 becomes U+FFFD. params is replaced.
[[nodiscard]] THandOverResult ParseHandOver(std::span<const uint8_t> bytes, std::vector<std::string>& params);

}  // namespace quenvail::app
