// Operation streams read from bytes: the tree's bookkeeping must match a recount after every
// step, and every user-data object must be freed exactly once.

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <span>

#include "tests/fuzz/FuzzTarget.h"
#include "tree/core/tests/TreeOpStream.h"

QUENVAIL_FUZZ_TARGET(TreeOps) {
    using quenvail::tree::testing::TTreeOpStream;
    std::span<const uint8_t> bytes(data, std::min<size_t>(size, 3 * 600));
    TTreeOpStream stream;
    while (stream.Step(bytes)) {
        const std::string problem = stream.Check();
        if (!problem.empty()) {
            std::fprintf(stderr, "tree op stream: %s\n", problem.c_str());
            std::abort();
        }
    }
    const std::string problem = stream.Finish();
    if (!problem.empty()) {
        std::fprintf(stderr, "tree op stream at the end: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
