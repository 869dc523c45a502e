// Address, MAC and range text from settings, imports and the network must never crash
// the parsers, and whatever parses must print and parse back to the same value.
#include "net/addr/Core.CustomRange.h"
#include "net/addr/NetUtil.h"

#include "platform/rtl/Rtl.Exceptions.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string_view>

using namespace quenvail::net;

QUENVAIL_FUZZ_TARGET(AddressTextFuzz) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    TIPAddr addr{};
    if (TryStrToIPAddr(text, addr)) {
        TIPAddr back{};
        // Zones by interface name print back as numbers, which parse again.
        if (!TryStrToIPAddr(IPAddrToStr(addr), back) || !IPAddrEqual(addr, back)) std::abort();
        (void)IPAddrToURLHost(addr);
        (void)IsHostAddr(addr);
    }

    const THWAddr mac = StrToHWAddrValue(text);
    if (StrToHWAddrValue(HWAddrToStr(mac, ':')) != mac) std::abort();

    TCustomRange ranges;
    try {
        ranges.LoadFromText(text);
    } catch (const quenvail::rtl::Exception&) {
    }
    (void)ranges.TotalCount();
    (void)ranges.ToText();
    return 0;
}
