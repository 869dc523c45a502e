// Column operation streams read from bytes: the display order, the left edges and the
// indexes the header keeps must stay consistent after every step.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "tests/fuzz/FuzzTarget.h"
#include "tree/core/tests/ColumnOpStream.h"

QUENVAIL_FUZZ_TARGET(ColumnOps) {
    std::span<const uint8_t> bytes(data, std::min<size_t>(size, 3 * 600));
    quenvail::tree::testing::TColumnOpStream stream;
    while (stream.Step(bytes)) {
        const std::string problem = stream.Check();
        if (!problem.empty()) {
            std::fprintf(stderr, "column op stream: %s\n", problem.c_str());
            std::abort();
        }
    }
    return 0;
}
