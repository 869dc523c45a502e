#pragma once
// What the probes of one host leave behind and how it becomes a name and a web port: the
// page title of a web reply, the statuses that count as a web server, the choice of the web
// port, and the cleaning every name from the network goes through. Names are data chosen by
// a device on the LAN: nothing in them is interpreted, and every name leaves here as valid
// UTF-8 of bounded length without control characters.
//
// Also the probe of one address: TWorkerThread pings it and reads its neighbour entry (or,
// where no echo may be sent, makes the system resolve it), then, when the host is there,
// asks it for its name in six ways at once on one asynchronous engine (TProbeBatch) for at
// most 30 seconds, and optionally identifies it online. The worker never touches the
// catalog, the database or a window: whoever started it reads its result fields in its
// end-of-thread handler, on the main thread.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/probe/Core.Common.h"
#include "core/probe/Orbique.Core.DeviceId.h"
#include "net/addr/NetUtil.h"
#include "net/system/NetUtil.Route.h"

namespace quenvail::net {
class TIfList;
class TWireloAsyncEngine;
class TWireloAsyncRequestManager;
class TWireloNetBiosAsync;
class TWireloDnsAsync;
class TWireloSnmpAsync;
class TWireloHttpAsync;
}  // namespace quenvail::net

namespace quenvail::core {

// The web ports probed, in the order they count.
inline constexpr std::array<uint16_t, 3> WebPorts = {80, 8000, 8080};

// The first text that is not empty, or the empty text.
std::string FirstNonEmpty(const std::vector<std::string>& texts);
// 200, 301, 302, 303, 307 and 401.
bool IsWebServerStatus(int32_t code);
// The text between "<TITLE>" and "</TITLE>" (ASCII letters in any case, no attributes)
// within the first 8192 bytes of a page: at most 32 bytes, cut before a UTF-8 character
// that would not fit whole, then trimmed. Not entity-decoded; white space inside is kept.
std::string ExtractHtmlTitle(std::string_view body);
// Every character with a code of 32 or less removed at both ends.
std::string_view TrimName(std::string_view name);
// A name from the network as the program keeps it, whatever its source: every ill-formed
// UTF-8 sequence replaced by U+FFFD; every control character (C0, DEL, C1), every
// bidirectional mark, embedding, override or isolate and the line and paragraph separators
// replaced by a space; trimmed; and at most 255 bytes, cut before a character that would
// not fit whole.
std::string CleanNetworkName(std::string_view raw);

// The first port whose status counts as a web server, with its page title (empty unless
// that reply was a 200 with a title). False, port 0 and no title when none counts.
bool FindWebPort(const std::array<int32_t, 3>& statuses, const std::array<std::string, 3>& titles, uint16_t& port,
                 std::string& title);

// ---- The probe batch of one host ------------------------------------------------------

using TProbeManagerArray = std::vector<std::unique_ptr<net::TWireloAsyncRequestManager>>;

// The fixed texts and numbers of the probes.
inline constexpr char kSysNameOid[] = "1.3.6.1.2.1.1.5.0";
inline constexpr char kProbeUserAgent[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/140.0.0.0 "
    "Safari/537.36";

// Asks one live host for its name in every way at once on one engine of its own: NetBIOS
// node status, a unicast mDNS PTR query, LLMNR (IPv4 on-link targets with a source address),
// reverse DNS through the first two of the interface's DNS servers, the SNMPv1 sysName, and,
// when the host answered the echo, the page title on ports 80, 8000 and 8080. Used by one
// thread only. The handlers only write the result fields and never raise; every name they
// store has been through CleanNetworkName.
class TProbeBatch {
public:
    TProbeBatch();
    // Frees the clients in reverse creation order (their running requests are dropped without
    // their handlers), then the engine.
    ~TProbeBatch();
    TProbeBatch(const TProbeBatch&) = delete;
    TProbeBatch& operator=(const TProbeBatch&) = delete;

    // Creates the clients and queues one request per probe; the exchanges proceed in Tick and
    // in the engine's Poll. Once only.
    void Start(const net::TIPAddr& target, bool pingAnswered, const net::TRouteInfo& route,
               std::span<const net::TIPAddr> dnsServers);
    // Services every client in creation order; answers the smallest of their waits (ms until
    // the nearest deadline; INT32_MAX when none is active) and sets pending to the number of
    // requests not finished.
    int32_t Tick(uint64_t now, int32_t& pending);
    // The first port whose status counts as a web server, with its title (see FindWebPort
    // over arrays).
    bool FindWebPort(uint16_t& port, std::string& title) const;
    // The first non-empty of DnsNames[0] and DnsNames[1].
    std::string DnsName() const;

    net::TWireloAsyncEngine& Engine() { return *engine_; }
    // Every client the batch made, in creation order.
    const TProbeManagerArray& Managers() const { return managers_; }

    // The clients (owned through Managers); nullptr for a probe that was not sent.
    net::TWireloNetBiosAsync* NetBiosClient = nullptr;
    net::TWireloDnsAsync* MdnsClient = nullptr;
    net::TWireloDnsAsync* LlmnrClient = nullptr;
    std::array<net::TWireloDnsAsync*, 2> DnsClients{};
    net::TWireloSnmpAsync* SnmpClient = nullptr;
    net::TWireloHttpAsync* HttpClient = nullptr;

    // Results.
    std::string NetBiosName;
    std::string MdnsName;
    std::string LlmnrName;
    std::array<std::string, 2> DnsNames;
    std::string SnmpName;
    std::array<int32_t, 3> HttpStatus{};
    std::array<std::string, 3> HttpTitles;

private:
    std::unique_ptr<net::TWireloAsyncEngine> engine_;  // declared first: destroyed last
    TProbeManagerArray managers_;
    bool started_ = false;
};

// ---- The probe worker ----------------------------------------------------------------

// The DNS servers of one network interface, in the order the adapter lists them.
struct TIfDnsServers {
    uint32_t IfIndex = 0;
    std::vector<net::TIPAddr> Servers;
};
using TDnsTable = std::vector<TIfDnsServers>;

// Re-reads the DNS servers of every adapter of the list, then answers one record per
// adapter in list order.
TDnsTable GetInterfaceDnsServers(net::TIfList& ifList);

// Online identification as the worker sees it: blocks until an answer (true, id filled) or
// giving up (false); gives up within about 100 ms once the calling thread is asked to
// terminate (rtl::TThread::CheckTerminated). Called on worker threads, several at once.
using TIdentifyFunction = std::function<bool(const net::THWAddr& mac, const net::TIPAddr& target,
                                             const std::string& hostName, TDeviceId& id)>;

// Flags bits.
inline constexpr uint8_t kFlagEchoAnswered = 1;  // bit 0
inline constexpr uint8_t kFlagMacFound = 2;      // bit 1

// The longest probe window and its slice.
inline constexpr uint64_t kProbeWindowMs = 30000;
inline constexpr int32_t kProbeSliceMs = 100;

// One address, probed on a thread of its own. Create it, set OnTerminate (and
// FreeOnTerminate), Start it; read the result fields in the end-of-thread handler.
class TWorkerThread : public TWaitableThread {
public:
    // Copies the address, the flag and the count and keeps the table; PingTime starts at -1.
    TWorkerThread(const net::TIPAddr& target, bool identify, int32_t retryAttempts,
                  std::shared_ptr<const TDnsTable> dnsTable);
    ~TWorkerThread() override;

    // The DNS servers of the interface the target is reached by, and that route (all zero
    // but Kind 2 when there is none).
    void FindDnsServers(std::vector<net::TIPAddr>& servers, net::TRouteInfo& route) const;

    net::TIPAddr Target{};
    net::THWAddr HWAddr{};
    std::string HostName;
    uint16_t WebPort = 0;
    int32_t PingTime = -1;
    TDeviceId DeviceId;
    bool Identify = false;
    bool Identified = false;
    int32_t RetryAttempts = 2;
    uint8_t Flags = 0;
    // This user may send no ICMP echo: the MAC came from a nudge that made the system
    // resolve the address (TPing::ResolveNeighbour) in place of the table read, and a host
    // found so counts as present for the name probes.
    bool EchoDenied = false;
    std::shared_ptr<const TDnsTable> DnsTable;
    // The identification service; none means no identification, whatever Identify says.
    TIdentifyFunction Identifier;

protected:
    void DoExecute() override;
    // The probe window and the choice of name.
    void ResolveName();
};

}  // namespace quenvail::core
