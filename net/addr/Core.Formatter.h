#pragma once
// The user's choice of how MAC addresses are written in lists and reports.

#include "net/addr/NetUtil.h"

#include <cstdint>
#include <string>

namespace quenvail::net {

class TFormatter {
public:
    // 0: no separator, 1: "-", 2: ":" (the setting ViewMACSeparator).
    uint8_t MACSeparator = 0;

    // Any other separator value writes the twelve digits without separator.
    std::string FormatMAC(const THWAddr& mac) const;
};

// The process-wide formatter, created on first use.
TFormatter& GetFormatter();

}  // namespace quenvail::net
