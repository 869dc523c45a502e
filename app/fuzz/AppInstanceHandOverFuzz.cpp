// Arbitrary bytes as a hand-over from another start of the program: the reader must answer
// every input without a fault, and what it reads must survive a round trip through the
// writer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "app/AppInstance.HandOver.h"
#include "tests/fuzz/FuzzTarget.h"

QUENVAIL_FUZZ_TARGET(AppInstanceHandOverFuzz) {
    using namespace quenvail::app;
    std::vector<std::string> params;
    if (!ParseHandOver(std::span<const uint8_t>(data, size), params)) return 0;
    const std::string again = BuildHandOver(params);
    std::vector<std::string> reread;
    if (again.size() <= kHandOverLimit) {
        if (!ParseHandOver(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(again.data()), again.size()), reread) ||
            reread != params)
            std::abort();
    }
    return 0;
}
