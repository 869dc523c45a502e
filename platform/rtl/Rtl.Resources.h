#pragma once
// Read-only blobs linked into the program at build time under a name ("VENDOR_LOOKUP_BIN",
// "LANGUAGES", icons). The bytes live for the whole run of the program.
//
// Only declared here: the definitions and the name table are in the quenvail_resources
// library, next to the blobs themselves, so linking that library is what makes the
// resources available (see cmake/EmbedResource.cmake).

#include <cstdint>
#include <span>
#include <string_view>

namespace quenvail::rtl {

// The bytes of the named resource; false (and an empty span) when none has that name.
bool TryFindResource(std::string_view name, std::span<const uint8_t>& bytes) noexcept;

// As TryFindResource; a missing resource raises EResNotFound "Resource <NAME> not found".
std::span<const uint8_t> FindResource(std::string_view name);

}  // namespace quenvail::rtl
