#pragma once
// An adapter list that a test fills by hand, in place of the system's.

#include <string>

#include "net/addr/NetUtil.h"
#include "net/system/NetUtil.Interfaces.h"

namespace quenvail::net::testing {

class TTestIfList : public TIfList {
public:
    // An adapter of that name; its MAC address and its first IPv4 address and mask when
    // given (null: none).
    TIfItem& Adapter(const std::string& name, const char* mac, const char* address, const char* mask) {
        TIfItem& item = FindOrAdd(name);
        if (mac) item.HWAddr = StrToHWAddrValue(mac);
        if (address) {
            item.IPv4Addrs.push_back(StrToIPAddr(address).V4);
            item.IPv4Masks.push_back(StrToIPAddr(mask).V4);
        }
        return item;
    }

protected:
    void FillDnsServers() override {}
};

}  // namespace quenvail::net::testing
