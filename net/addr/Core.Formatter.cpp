/*
 * Writes a MAC address with the separator the user chose, read at each call from one formatter
 * that the whole process shares.
 */
#include "net/addr/Core.Formatter.h"

namespace quenvail::net {

std::string TFormatter::FormatMAC(const THWAddr& mac) const {
    switch (MACSeparator) {
        case 1:
            return HWAddrToStr(mac, '-');
        case 2:
            return HWAddrToStr(mac, ':');
        default:
            return HWAddrToStr(mac, '\0');
    }
}

TFormatter& GetFormatter() {
    static TFormatter formatter;
    return formatter;
}

}  // namespace quenvail::net
