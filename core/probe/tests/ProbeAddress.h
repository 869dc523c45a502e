#pragma once
// An address of the probe tests' labs, from its text; a text that does not parse fails the test.

#include <gtest/gtest.h>

#include "net/addr/NetUtil.h"

namespace quenvail::core::testing {

inline net::TIPAddr Addr(const char* text) {
    net::TIPAddr addr{};
    EXPECT_TRUE(net::TryStrToIPAddr(text, addr)) << text;
    return addr;
}

}  // namespace quenvail::core::testing
