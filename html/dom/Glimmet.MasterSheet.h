#pragma once
// The built-in master style sheet: the default look of every document, and the sheet the
// HTML view passes as its master CSS.

#include <string_view>

namespace quenvail::html {

// 89 rules, 5,321 characters, nothing between the rules.
extern const std::string_view kMasterStyleSheet;

}  // namespace quenvail::html
