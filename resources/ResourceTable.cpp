// The name table of the embedded resources and the lookup over it. The list of names is
// generated from the resources embedded into this library (QuenvailResourceList.inc);
// each resource's bytes sit between the symbols quenvail_res_<NAME>_begin and _end that
// its assembler object defines.

#include "platform/rtl/Rtl.Resources.h"

#include "platform/rtl/Rtl.Exceptions.h"

#include <string>

#define QUENVAIL_RESOURCE(name)                              \
    extern "C" const uint8_t quenvail_res_##name##_begin[]; \
    extern "C" const uint8_t quenvail_res_##name##_end[];
#include "QuenvailResourceList.inc"
#undef QUENVAIL_RESOURCE

namespace quenvail::rtl {
namespace {

struct TResourceEntry {
    std::string_view Name;
    const uint8_t* Begin;
    const uint8_t* End;
};

// The last entry has no name and only keeps the array non-empty.
constexpr TResourceEntry kResources[] = {
#define QUENVAIL_RESOURCE(name) {#name, quenvail_res_##name##_begin, quenvail_res_##name##_end},
#include "QuenvailResourceList.inc"
#undef QUENVAIL_RESOURCE
    {{}, nullptr, nullptr},
};

}  // namespace

bool TryFindResource(std::string_view name, std::span<const uint8_t>& bytes) noexcept {
    bytes = {};
    if (name.empty()) return false;
    for (const auto& r : kResources) {
        if (r.Name == name) {
            bytes = std::span<const uint8_t>(r.Begin, r.End);
            return true;
        }
    }
    return false;
}

std::span<const uint8_t> FindResource(std::string_view name) {
    std::span<const uint8_t> bytes;
    if (!TryFindResource(name, bytes)) throw EResNotFound("Resource " + std::string(name) + " not found");
    return bytes;
}

}  // namespace quenvail::rtl
