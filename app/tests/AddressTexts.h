#pragma once
// The addresses of the main view's tests, written as the user reads them.

#include "net/addr/Core.Formatter.h"

namespace quenvail::app::testing {

inline net::TIPAddr Ip(const char* text) { return net::StrToIPAddr(text); }
inline net::THWAddr Mac(const char* text) { return net::StrToHWAddrValue(text); }

}  // namespace quenvail::app::testing
