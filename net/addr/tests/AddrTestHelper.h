#pragma once
// Address literals for tests: a text that does not parse fails the test; an adapter address
// from the 48-bit number it spells.

#include "net/addr/NetUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace quenvail::net::testing {

inline TIPAddr Addr(std::string_view text) {
    TIPAddr a{};
    EXPECT_TRUE(TryStrToIPAddr(text, a)) << text;
    return a;
}

inline THWAddr Mac(uint64_t v) {
    THWAddr m;
    for (int i = 0; i < 6; ++i) m.Bytes[i] = static_cast<uint8_t>(v >> (40 - 8 * i));
    return m;
}

}  // namespace quenvail::net::testing
