// The libFuzzer entry points of an executable that holds several fuzz targets: the name the
// executable was started under (fuzz_<target>, a link beside it) picks the target once, before
// the first input, and every input goes to that target alone. libFuzzer starts its own child
// processes (-fork, -jobs, -merge) under the same name, so they run the same target.

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "tests/fuzz/FuzzTarget.h"

namespace quenvail::fuzzing {
namespace {

struct TFuzzTarget {
    TFuzzEntry entry = nullptr;
    TFuzzSetup setup = nullptr;
};

// Filled by the targets' static initialisers, so made on first use.
std::map<std::string, TFuzzTarget, std::less<>>& Targets() {
    static std::map<std::string, TFuzzTarget, std::less<>> targets;
    return targets;
}

TFuzzEntry chosenEntry = nullptr;

constexpr std::string_view kPrefix = "fuzz_";

// The target the program name names: the base name without its "fuzz_" prefix.
std::string_view TargetName(std::string_view program) {
    if (const size_t slash = program.rfind('/'); slash != std::string_view::npos) program.remove_prefix(slash + 1);
    if (!program.starts_with(kPrefix)) return {};
    program.remove_prefix(kPrefix.size());
    return program;
}

// Picks the target the program name names, runs its setup, or stops with the names there are.
void ChooseTarget(std::string_view program) {
    const auto found = Targets().find(TargetName(program));
    if (found == Targets().end() || found->second.entry == nullptr) {
        std::fprintf(stderr, "%.*s: no fuzz target of this name in this executable; start it as one of:",
                     static_cast<int>(program.size()), program.data());
        for (const auto& [name, target] : Targets())
            if (target.entry != nullptr) std::fprintf(stderr, " fuzz_%s", name.c_str());
        std::fprintf(stderr, "\n");
        std::exit(2);
    }
    if (found->second.setup != nullptr) found->second.setup();
    chosenEntry = found->second.entry;
}

}  // namespace

bool RegisterEntry(const char* name, TFuzzEntry entry) {
    Targets()[name].entry = entry;
    return true;
}

bool RegisterSetup(const char* name, TFuzzSetup setup) {
    Targets()[name].setup = setup;
    return true;
}

}  // namespace quenvail::fuzzing

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    quenvail::fuzzing::ChooseTarget(*argc > 0 ? (*argv)[0] : "");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return quenvail::fuzzing::chosenEntry(data, size);
}

// fontconfig keeps a pattern's elements through offsets from the pattern, which the leak
// checker takes for lost while a canvas's fonts live; the targets that draw text keep their
// canvas through the whole run. Only fontconfig's own allocations are left out. The sanitizer's
// runtime looks the hook up by this name.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
