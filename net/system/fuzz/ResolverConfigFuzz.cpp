// resolv.conf and the resolver service's state files are read from disk and may hold
// anything: the parsers must not crash, and what they return must be addresses the
// adapter rules accept.
#include "net/system/NetUtil.DnsConfig.Linux.h"
#include "net/system/netlink/NetUtil.Nl80211.Linux.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string_view>

using namespace quenvail::net;

QUENVAIL_FUZZ_TARGET(ResolverConfigFuzz) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TIPAddrList servers = ParseResolvConf(text);
    if (auto value = FindStateValue(text, "SERVERS")) {
        const TIPAddrList more = ParseServerList(*value);
        servers.insert(servers.end(), more.begin(), more.end());
    }
    const TIPAddrList listed = ParseServerList(text);
    servers.insert(servers.end(), listed.begin(), listed.end());
    TIPAddrList adapter;
    AddAdapterDnsServers(servers, 7, adapter);
    for (const auto& a : adapter)
        if (IsUnspecifiedAddr(a) || (a.AddrType == TAddrType::atIPv4 && a.ScopeId != 0)) std::abort();
    (void)IsResolverStub(servers);
    // Network names are arbitrary bytes too.
    if (size <= 32) (void)SsidToText(text);
    return 0;
}
