#pragma once
// The program's name as windows, boxes, pop-ups and the version check show it.

namespace quenvail::app {

inline constexpr const char* kProductName = "Quenvail";

}  // namespace quenvail::app
