#pragma once
// Address literals for tests: a text that does not parse fails the test.

#include "net/addr/NetUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quenvail::net::testing {

inline TIPAddr Addr(std::string_view text) {
    TIPAddr a{};
    EXPECT_TRUE(TryStrToIPAddr(text, a)) << text;
    return a;
}

}  // namespace quenvail::net::testing
