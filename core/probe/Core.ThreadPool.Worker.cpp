// The probe of one address on a thread of its own: echo and neighbour table, then the name
// probes in a bounded window, then online identification.

#include <algorithm>

#include "core/probe/Core.ThreadPool.h"
#include "net/sockets/Wirelo.Async.h"
#include "net/system/NetUtil.Echo.h"
#include "net/system/NetUtil.Interfaces.h"
#include "platform/rtl/Rtl.Tick.h"

namespace quenvail::core {

namespace {

constexpr uint32_t kEchoTimeoutStepMs = 1000;

}  // namespace

TDnsTable GetInterfaceDnsServers(net::TIfList& ifList) {
    ifList.RefreshDnsServers();
    TDnsTable table;
    table.reserve(ifList.Count());
    for (const auto& item : ifList) table.push_back({item->IfIndex, {item->DnsServers.begin(), item->DnsServers.end()}});
    return table;
}

TWorkerThread::TWorkerThread(const net::TIPAddr& target, bool identify, int32_t retryAttempts,
                             std::shared_ptr<const TDnsTable> dnsTable)
    : Target(target), Identify(identify), RetryAttempts(retryAttempts), DnsTable(std::move(dnsTable)) {}

// The work uses this object's members: it must end before they go.
TWorkerThread::~TWorkerThread() { StopAndWait(); }

void TWorkerThread::FindDnsServers(std::vector<net::TIPAddr>& servers, net::TRouteInfo& route) const {
    servers.clear();
    route = {};
    if (!net::NewPlatformRoute()->FindRoute(Target, route)) {
        route = {};
        route.Kind = net::RouteKindGateway;
    }
    if (!DnsTable) return;
    const auto match = std::find_if(DnsTable->begin(), DnsTable->end(),
                                    [&](const TIfDnsServers& entry) { return entry.IfIndex == route.IfIndex; });
    if (match != DnsTable->end()) servers = match->Servers;
}

void TWorkerThread::DoExecute() {
    Flags = 0;
    EchoDenied = false;
    const auto ping = net::NewPlatformPing();
    for (int32_t attempt = 1; attempt <= RetryAttempts; ++attempt) {
        const uint32_t timeoutMs = static_cast<uint32_t>(attempt) * kEchoTimeoutStepMs;
        if (!Terminated()) {
            net::TEchoResult echo;
            if (ping->Echo(Target, timeoutMs, echo)) {
                PingTime = static_cast<int32_t>(net::WholeMilliseconds(echo.RoundTrip));
                Flags |= kFlagEchoAnswered;
            }
            EchoDenied = echo.Status == net::EchoAccessDenied;
        }
        // Read in every attempt, also after an answered echo: the echo usually fills the
        // table. Where this user may send no echo at all, nothing would fill it: a nudge
        // that needs no right makes the system resolve the address in its place, within
        // the time the echo would have had.
        if (!Terminated()) {
            net::THWAddr mac{};
            const bool found = EchoDenied ? ping->ResolveNeighbour(Target, timeoutMs, mac) == net::NeighbourResolved
                                          : net::ResolveHWAddr(Target, mac, 0);
            if (found) {
                HWAddr = mac;
                Flags |= kFlagMacFound;
            }
        }
        if (Flags != 0 || Terminated()) break;
    }
    if (Flags == 0 || Terminated()) return;

    ResolveName();

    // Also after a stop during the window: the identification client gives up by itself
    // soon after a termination request.
    if (Identify && Identifier) {
        DeviceId.Clear();
        Identified = Identifier(HWAddr, Target, HostName, DeviceId);
    }
}

void TWorkerThread::ResolveName() {
    std::vector<net::TIPAddr> servers;
    net::TRouteInfo route;
    FindDnsServers(servers, route);

    TProbeBatch batch;
    // A host the nudge found stands for one that answered: its echo could not be asked.
    const bool present = (Flags & kFlagEchoAnswered) != 0 || (EchoDenied && (Flags & kFlagMacFound) != 0);
    batch.Start(Target, present, route, servers);
    net::TWireloAsyncEngine& engine = batch.Engine();

    const uint64_t start = rtl::GetTickCount64();
    for (;;) {
        const uint64_t now = rtl::GetTickCount64();
        int32_t pending = 0;
        const int32_t next = batch.Tick(now, pending);
        if (pending == 0 && engine.HandleCount() == 0) break;  // every probe is done
        if (now - start > kProbeWindowMs || Terminated()) break;
        const int32_t wait = std::clamp(next, 0, kProbeSliceMs);
        if (engine.HandleCount() > 0)
            engine.Poll(wait);
        else
            WakeEvent().WaitFor(static_cast<uint32_t>(std::max(1, wait)));  // a stop ends the sleep
    }

    std::string title;
    batch.FindWebPort(WebPort, title);
    HostName = FirstNonEmpty(
        {batch.NetBiosName, batch.MdnsName, batch.LlmnrName, batch.SnmpName, batch.DnsName(), title});
}

}  // namespace quenvail::core
