#pragma once
// Whether a text holds a part, for tests that look for a phrase in a page or message.

#include <string_view>

namespace quenvail::testsupport {

inline bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace quenvail::testsupport
