#pragma once
// Where the DNS servers of an interface come from on this system.
//
// When /etc/resolv.conf names only the local stub of systemd-resolved, the real servers
// are per link: resolved keeps those that were given to it (by NetworkManager and others)
// in /run/systemd/resolve/netif/<index> ("SERVERS="), and systemd-networkd keeps those of
// the links it manages in /run/systemd/netif/links/<index> ("DNS="). Reading these small
// state files is cheap and needs no D-Bus library; a link that has no list there gets the
// stub, which answers too. Otherwise every interface gets the nameservers of
// /etc/resolv.conf, read at that path so that a process started by `ip netns exec` sees
// its namespace's own file.

#include "net/addr/NetUtil.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenvail::net {

struct TDnsSources {
    std::string ResolvConf = "/etc/resolv.conf";
    std::string ResolvedLinkDir = "/run/systemd/resolve/netif/";
    std::string NetworkdLinkDir = "/run/systemd/netif/links/";
};

class TDnsConfig {
public:
    // Reads resolv.conf; the per-link files are read by ServersFor.
    explicit TDnsConfig(const TDnsSources& sources = {});
    // The DNS servers for one interface, in the order the system lists them.
    TIPAddrList ServersFor(uint32_t ifIndex) const;

private:
    TDnsSources sources_;
    TIPAddrList global_;
    bool useResolved_ = false;
};

// The addresses of the "nameserver" lines of resolv.conf text (lines that do not parse
// are passed over).
[[nodiscard]] TIPAddrList ParseResolvConf(std::string_view text);
// True when the list is not empty and holds only resolved's local stub addresses.
bool IsResolverStub(const TIPAddrList& servers);
// The value of the first "KEY=value" line of a state file.
[[nodiscard]] std::optional<std::string_view> FindStateValue(std::string_view text, std::string_view key);
// A space-separated server list of a state file: "ADDR", "ADDR:PORT", "[ADDR]:PORT", each
// optionally followed by "%ZONE" and "#NAME". Entries for a port other than 53 and
// entries that do not parse are passed over.
[[nodiscard]] TIPAddrList ParseServerList(std::string_view value);

// Adds servers to an adapter's DNS list: an IPv6 link-local server keeps its scope (or
// gets the adapter's index when it has none), other addresses lose theirs; unspecified
// addresses and the old site-local defaults fec0:0:0:ffff::1..3 are dropped; duplicates
// are not added again.
void AddAdapterDnsServers(const TIPAddrList& servers, uint32_t ifIndex, TIPAddrList& out);

}  // namespace quenvail::net
