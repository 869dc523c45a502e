// How a fuzz target names its entry point. The targets of one library are built into one
// executable, fuzz_<library>, which runs the target it is started as: fuzz_<target> is a link
// to it, and its name picks the target (an executable started under any other name says so
// and stops). A target's file defines
//
//   QUENVAIL_FUZZ_TARGET(LayoutFuzz) { ... }
//
// whose body sees the input as `data` and `size` and returns 0, and, when the target needs
// work done once before its first input, QUENVAIL_FUZZ_SETUP(LayoutFuzz) { ... }. The name is
// the file's (and so the target's) name. The files of one library compile in batches, so a
// target keeps its helpers in the namespace of its name rather than in a file-local one.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace quenvail::fuzzing {

using TFuzzEntry = int (*)(const uint8_t* data, size_t size);
using TFuzzSetup = void (*)();

// Add a target's entry point or setup to the executable's table. They return true, for the
// static initialisers the macros below define.
bool RegisterEntry(const char* name, TFuzzEntry entry);
bool RegisterSetup(const char* name, TFuzzSetup setup);

// A target's check: a broken one ends the run as a crash, so that libFuzzer keeps the input.
inline void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace quenvail::fuzzing

#define QUENVAIL_FUZZ_TARGET(Name)                                        \
    namespace Name {                                                      \
    int TestOneInput(const uint8_t* data, size_t size);                   \
    }                                                                     \
    [[maybe_unused]] static const bool quenvail_fuzz_entry_##Name =       \
        ::quenvail::fuzzing::RegisterEntry(#Name, &::Name::TestOneInput); \
    int Name::TestOneInput(const uint8_t* data, size_t size)

#define QUENVAIL_FUZZ_SETUP(Name)                                   \
    namespace Name {                                                \
    void Setup();                                                   \
    }                                                               \
    [[maybe_unused]] static const bool quenvail_fuzz_setup_##Name = \
        ::quenvail::fuzzing::RegisterSetup(#Name, &::Name::Setup);  \
    void Name::Setup()
