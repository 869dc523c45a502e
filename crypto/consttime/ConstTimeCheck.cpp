// The check's main: runs every registered case on secret inputs. With "--leak" it
// branches on a secret byte on purpose, to show that the check notices.

#include "crypto/consttime/ConstTimeCheck.h"

#include "crypto/Wirelo.Crypto.Backend.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace quenvail::crypto::consttime {
namespace {

struct TCase {
    const char* name;
    TCaseFunction run;
};

std::vector<TCase>& Cases() {
    static std::vector<TCase> cases;
    return cases;
}

volatile uint8_t sink;

}  // namespace

TBytes SecretBytes(std::size_t n, uint8_t seed) {
    TBytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = uint8_t(seed + 13 * i);
    Secret(bytes);
    return bytes;
}

void Consume(const TBytes& bytes) {
    TBytes copy = bytes;
    VALGRIND_MAKE_MEM_DEFINED(copy.data(), copy.size());
    for (uint8_t b : copy) sink = sink ^ b;
}

TCaseRegistration::TCaseRegistration(const char* name, TCaseFunction run) { Cases().push_back({name, run}); }

}  // namespace quenvail::crypto::consttime

int main(int argc, char** argv) {
    using namespace quenvail::crypto;
    // The portable code paths: the processor kernels are not what this check looks at.
    testhooks::SetBackendFeatures(TCpuFeatures{});
    if (argc > 1 && std::strcmp(argv[1], "--leak") == 0) {
        TBytes key = consttime::SecretBytes(16, 1);
        if (key[3] == 0x42) consttime::sink = 1;
        return 0;
    }
    for (const consttime::TCase& c : consttime::Cases()) {
        c.run();
        std::printf("%s ran on secret inputs\n", c.name);
    }
    return 0;
}
