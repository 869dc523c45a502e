#pragma once
// Interface names to indexes, for the address parser's IPv6 zones ("fe80::1%eth0") and the
// adapter list. Answers for the calling thread's network namespace.

#include <cstdint>
#include <string_view>

namespace quenvail::os {

// The index of the interface with this name or alternative name; 0 when there is none.
// Alternative names may be up to 127 characters, longer than the classic 15.
uint32_t InterfaceNameToIndex(std::string_view name);

}  // namespace quenvail::os
