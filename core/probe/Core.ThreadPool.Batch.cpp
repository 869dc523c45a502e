// The name probes of one host, all at once on one engine, and how each answer becomes a name.

#include <algorithm>
#include <string>

#include "core/probe/Core.ThreadPool.h"
#include "net/dns/Wirelo.Dns.Async.h"
#include "net/http/Wirelo.Http.Async.h"
#include "net/netbios/Wirelo.NetBios.Async.h"
#include "net/snmp/Wirelo.Snmp.Async.h"
#include "net/sockets/Wirelo.Async.h"

namespace quenvail::core {

namespace {

constexpr uint16_t kNetBiosPort = 137;
constexpr uint16_t kMdnsPort = 5353;
constexpr uint16_t kSnmpPort = 161;

constexpr int32_t kNetBiosTimeoutMs = 1000;
constexpr int32_t kMdnsTimeoutMs = 1000;
constexpr int32_t kDnsTimeoutMs = 500;
constexpr int32_t kSnmpTimeoutMs = 1000;
// One retry after a time-out: the request goes out at most twice.
constexpr int32_t kSnmpTransmissions = 2;
constexpr int32_t kHttpConnectTimeoutMs = 1000;
constexpr int32_t kHttpTimeoutMs = 2000;
constexpr int32_t kHttpTotalTimeoutMs = 4000;
constexpr int64_t kHttpResponseCap = 262144;
constexpr size_t kDnsServersAsked = 2;

// The target (or a DNS server) as the clients address it.
net::TEndpoint EndpointOf(const net::TIPAddr& addr, uint16_t port) {
    net::TEndpoint endpoint;
    endpoint.IsIPv6 = addr.AddrType == net::TAddrType::atIPv6;
    if (endpoint.IsIPv6) {
        endpoint.Address = net::IPv6ToStr(addr.V6);
        endpoint.ScopeId = addr.ScopeId;
    } else {
        endpoint.Address = net::IPv4ToStr(addr.V4);
    }
    endpoint.Port = port;
    return endpoint;
}

// The target name of the first PTR record of the first accepted reply, cleaned; empty when
// the request failed or no PTR came.
std::string PtrNameOf(const net::TWireloDnsRequest& request) {
    if (!request.Succeeded()) return {};
    const net::TWireloDnsMessage* reply = request.FirstReply();
    if (reply == nullptr) return {};
    const int index = net::FindDnsRecord(reply->Answers, net::kDnsTypePTR, 0);
    if (index < 0) return {};
    return CleanNetworkName(reply->Answers[static_cast<size_t>(index)].Target);
}

// A handler runs inside a client's service pass or the engine's poll: whatever goes wrong
// in it leaves its result empty and must not reach the client.
template <class F>
void Guarded(F&& body) noexcept {
    try {
        body();
    } catch (...) {}
}

}  // namespace

TProbeBatch::TProbeBatch() : engine_(std::make_unique<net::TWireloAsyncEngine>()) {}

TProbeBatch::~TProbeBatch() {
    // Each client's requests hold handles of the engine, so the clients go first, newest
    // first; the engine goes last with the members.
    while (!managers_.empty()) managers_.pop_back();
}

void TProbeBatch::Start(const net::TIPAddr& target, bool pingAnswered, const net::TRouteInfo& route,
                        std::span<const net::TIPAddr> dnsServers) {
    if (started_) return;
    started_ = true;
    const net::TEndpoint targetEndpoint = EndpointOf(target, 0);
    const std::string queryName = net::ReverseLookupName(targetEndpoint.Address);
    const auto to = [&](uint16_t port) {
        net::TEndpoint endpoint = targetEndpoint;
        endpoint.Port = port;
        return endpoint;
    };
    // Appends the client to the owned list at once, so that it is freed with the batch even
    // when a later step raises.
    const auto adopt = [this](auto client) {
        auto* raw = client.get();
        managers_.push_back(std::move(client));
        return raw;
    };

    NetBiosClient = adopt(std::make_unique<net::TWireloNetBiosAsync>(engine_.get()));
    NetBiosClient->Timeout = kNetBiosTimeoutMs;
    NetBiosClient->OnDone = [this](net::TWireloNetBiosRequest* request) {
        Guarded([&] {
            if (request != nullptr && request->Succeeded())
                NetBiosName = CleanNetworkName(net::NetBiosMachineName(request->Reply.Entries));
        });
    };
    NetBiosClient->QueryNodeStatus(to(kNetBiosPort));

    MdnsClient = adopt(std::make_unique<net::TWireloDnsAsync>(engine_.get(), net::TWireloDnsMode::dmMdns));
    MdnsClient->Timeout = kMdnsTimeoutMs;
    MdnsClient->MaxReplies = 1;
    MdnsClient->AddServer(to(kMdnsPort));
    MdnsClient->OnDone = MdnsClient->OnError = [this](net::TWireloDnsRequest* request) {
        Guarded([&] {
            if (request != nullptr) MdnsName = PtrNameOf(*request);
        });
    };
    MdnsClient->Query(queryName, net::kDnsTypePTR, net::kDnsClassIN);

    // LLMNR answers only on the local link, and its group is IPv4 here: it needs a source
    // address on the link the target is on.
    const bool llmnr = target.AddrType == net::TAddrType::atIPv4 && route.Kind == net::RouteKindOnLink &&
                       !net::IsUnspecifiedAddr(route.Source);
    if (llmnr) {
        LlmnrClient = adopt(std::make_unique<net::TWireloDnsAsync>(engine_.get(), net::TWireloDnsMode::dmLlmnr));
        LlmnrClient->InterfaceAddress = net::IPAddrToStr(route.Source);
        LlmnrClient->OnDone = LlmnrClient->OnError = [this](net::TWireloDnsRequest* request) {
            Guarded([&] {
                if (request != nullptr) LlmnrName = PtrNameOf(*request);
            });
        };
        LlmnrClient->Query(queryName, net::kDnsTypePTR, net::kDnsClassIN);
    }

    const size_t dnsCount = std::min(dnsServers.size(), kDnsServersAsked);
    for (size_t i = 0; i < dnsCount; ++i) {
        net::TWireloDnsAsync* client =
            adopt(std::make_unique<net::TWireloDnsAsync>(engine_.get(), net::TWireloDnsMode::dmDns));
        DnsClients[i] = client;
        client->Timeout = kDnsTimeoutMs;
        client->TcpFallback = false;
        client->AddServer(EndpointOf(dnsServers[i], 0));  // port 0: the client's default, 53
        client->OnDone = client->OnError = [this](net::TWireloDnsRequest* request) {
            Guarded([&] {
                if (request == nullptr || request->Tag < 0 || request->Tag >= static_cast<int64_t>(DnsNames.size()))
                    return;
                // A reverse name is a host name in a domain: only its host label names it.
                const net::TWireloDnsTextArray labels = net::SplitDnsName(PtrNameOf(*request));
                if (!labels.empty()) DnsNames[static_cast<size_t>(request->Tag)] = CleanNetworkName(labels.front());
            });
        };
        client->Query(queryName, net::kDnsTypePTR, net::kDnsClassIN)->Tag = static_cast<int64_t>(i);
    }

    SnmpClient = adopt(std::make_unique<net::TWireloSnmpAsync>(engine_.get()));
    SnmpClient->Version = net::TWireloSnmpVersion::svV1;
    SnmpClient->Community = "public";
    SnmpClient->Timeout = kSnmpTimeoutMs;
    SnmpClient->Attempts = kSnmpTransmissions;
    SnmpClient->OnDone = SnmpClient->OnError = [this](net::TWireloSnmpRequest* request) {
        Guarded([&] {
            // The response is there only after success; the error status and bindings
            // read it.
            if (request == nullptr || !request->Succeeded() || !request->Response) return;
            if (request->ErrorStatus() != 0) return;
            const net::TWireloSnmpVarBindArray bindings = request->GetVarBinds();
            // A sysName is a string: any other value (a number, a nested structure) names
            // nothing, and the next source names the host. Its bytes are the name as they
            // are, cleaned like every other name, rather than the hexadecimal text that a
            // value with bytes outside printable ASCII would give.
            if (bindings.empty() || bindings.front().ValueType != net::kSnmpTagOctetString) return;
            const net::TSnmpBytes& value = bindings.front().Value;
            SnmpName = CleanNetworkName(std::string(value.begin(), value.end()));
        });
    };
    SnmpClient->Get(to(kSnmpPort), kSysNameOid);

    // Only a host that answered the echo is asked for its pages: connects to a silent host
    // would only wait out their time-outs.
    if (pingAnswered) {
        HttpClient = adopt(std::make_unique<net::TWireloHttpAsync>(engine_.get()));
        HttpClient->ConnectTimeout = kHttpConnectTimeoutMs;
        HttpClient->Timeout = kHttpTimeoutMs;
        HttpClient->TotalTimeout = kHttpTotalTimeoutMs;
        HttpClient->MaxBodySize = kHttpResponseCap;
        HttpClient->UserAgent = kProbeUserAgent;
        HttpClient->OnDone = HttpClient->OnError = [this](net::TWireloHttpAsyncRequest* request) {
            Guarded([&] {
                if (request == nullptr || request->Tag < 0 || request->Tag >= static_cast<int64_t>(HttpStatus.size()))
                    return;
                const auto j = static_cast<size_t>(request->Tag);
                HttpStatus[j] = request->StatusCode();
                if (HttpStatus[j] == 200) HttpTitles[j] = CleanNetworkName(ExtractHtmlTitle(request->BodyText()));
            });
        };
        const std::string host = net::IPAddrToURLHost(target);
        for (size_t j = 0; j < WebPorts.size(); ++j) {
            const std::string url =
                WebPorts[j] == 80 ? "http://" + host : "http://" + host + ":" + std::to_string(WebPorts[j]);
            HttpClient->Get(url)->Tag = static_cast<int64_t>(j);
        }
    }
}

int32_t TProbeBatch::Tick(uint64_t now, int32_t& pending) {
    int32_t wait = INT32_MAX;
    int64_t total = 0;
    for (const auto& manager : managers_) {
        const uint32_t next = manager->Service(now);
        if (next < static_cast<uint32_t>(wait)) wait = static_cast<int32_t>(next);
        total += static_cast<int64_t>(manager->PendingCount());
    }
    pending = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    return wait;
}

bool TProbeBatch::FindWebPort(uint16_t& port, std::string& title) const {
    return core::FindWebPort(HttpStatus, HttpTitles, port, title);
}

std::string TProbeBatch::DnsName() const { return FirstNonEmpty({DnsNames[0], DnsNames[1]}); }

}  // namespace quenvail::core
