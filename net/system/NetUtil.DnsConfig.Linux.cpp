/*
 * Finds the DNS servers for a network interface by reading small system text files. The TDnsConfig
 * constructor parses resolv.conf once and notes whether it lists only the local stub resolver.
 * ServersFor then returns that stored list, or first reads the per-link state files afresh on each
 * call. The parsers work on views of the text they are given and skip entries they cannot use
 * instead of failing. AddAdapterDnsServers is a separate step that corrects scopes and drops
 * unusable addresses while merging servers into an adapter's list.
 */
#include "net/system/NetUtil.DnsConfig.Linux.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace quenvail::net {

namespace {

constexpr size_t kMaxFileSize = 64 * 1024;
constexpr size_t kMaxServers = 32;

// The file's first kMaxFileSize bytes; empty when it cannot be read.
std::string ReadSmallFile(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return text;
    char chunk[4096];
    while (text.size() < kMaxFileSize) {
        // The request is capped at the room left, so the text cannot outgrow kMaxFileSize; a read
        // error midway keeps what has already arrived.
        const ssize_t got = read(fd, chunk, std::min(sizeof chunk, kMaxFileSize - text.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    return text;
}

// Calls fn for each line of text (without its line end).
template <class F>
void ForEachLine(std::string_view text, F fn) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        fn(line);
        // Leaving here is essential: npos + 1 wraps to 0, so the removal below would take nothing
        // and the loop would never end. Text that ends in a line feed yields no extra empty line.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool ParsePort(std::string_view text, uint16_t& port) {
    if (text.empty()) return false;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // Both tests are needed: from_chars reports 65536 as out of range, but stops quietly at the x
    // of "53x", which only the end pointer reveals.
    return ec == std::errc{} && p == text.data() + text.size();
}

// One state-file entry; see ParseServerList.
bool ParseServerEntry(std::string_view entry, TIPAddr& addr) {
    // Suffixes come off from the right: name, then zone, then port. "[ADDR]:53%eth0#NAME" leaves
    // host ADDR, port 53 and zone eth0.
    entry = entry.substr(0, entry.find('#'));
    std::string_view zone;
    if (const size_t pct = entry.find('%'); pct != std::string_view::npos) {
        zone = entry.substr(pct + 1);
        entry = entry.substr(0, pct);
        if (zone.empty()) return false;
    }
    std::string_view host = entry;
    std::string_view port;
    if (!entry.empty() && entry.front() == '[') {
        const size_t close = entry.find(']');
        if (close == std::string_view::npos) return false;
        host = entry.substr(1, close - 1);
        const std::string_view rest = entry.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
            if (port.empty()) return false;
        }
    } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
        // Exactly one colon means ADDR:PORT; a bare IPv6 address has at least two and stays whole
        // as the host.
        const size_t colon = entry.find(':');
        host = entry.substr(0, colon);
        port = entry.substr(colon + 1);
        if (port.empty()) return false;
    }
    if (!port.empty()) {
        uint16_t number = 0;
        // Only the address is handed back, so any port but the DNS default would be lost.
        if (!ParsePort(port, number) || number != 53) return false;
    }
    if (host.empty() || host.find_first_of(" \t%") != std::string_view::npos) return false;
    std::string text(host);
    // An IPv4 server is reached by address alone; only IPv6 link-local servers need the zone.
    if (!zone.empty() && host.find(':') != std::string_view::npos) text.append("%").append(zone);
    return TryStrToIPAddr(text, addr);
}

bool IsOldSiteLocalDefault(const TIPAddr& a) {
    if (a.AddrType != TAddrType::atIPv6) return false;
    static constexpr TIn6_addr kPrefix{0xfe, 0xc0, 0, 0, 0, 0, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0};
    // The first 15 bytes must match and the last must be 1 to 3, so an address ending in ::2 is
    // caught and one ending in ::4 is not.
    if (!std::equal(kPrefix.begin(), kPrefix.begin() + 15, a.V6.begin())) return false;
    return a.V6[15] >= 1 && a.V6[15] <= 3;
}

}  // namespace

TIPAddrList ParseResolvConf(std::string_view text) {
    TIPAddrList servers;
    constexpr std::string_view kKeyword = "nameserver";
    ForEachLine(text, [&](std::string_view line) {
        if (servers.size() >= kMaxServers) return;
        if (line.substr(0, kKeyword.size()) != kKeyword) return;
        line.remove_prefix(kKeyword.size());
        // A blank must follow the keyword, or a longer word such as "nameservers" would match too.
        if (line.empty() || !IsBlank(line.front())) return;
        while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
        size_t end = 0;
        while (end < line.size() && !IsBlank(line[end])) ++end;
        TIPAddr addr{};
        if (end > 0 && TryStrToIPAddr(line.substr(0, end), addr)) servers.push_back(addr);
    });
    return servers;
}

bool IsResolverStub(const TIPAddrList& servers) {
    // all_of is true for an empty range, so a file without servers would otherwise count as the
    // stub.
    if (servers.empty()) return false;
    return std::all_of(servers.begin(), servers.end(), [](const TIPAddr& a) {
        if (a.AddrType != TAddrType::atIPv4) return false;
        const uint32_t host = NetToHostLong(a.V4);
        return host == 0x7F000035u || host == 0x7F000036u;  // 127.0.0.53 and 127.0.0.54
    });
}

// The result is a view into text, which must outlive it. A line "KEY=" gives an empty value, not
// nullopt.
std::optional<std::string_view> FindStateValue(std::string_view text, std::string_view key) {
    std::optional<std::string_view> value;
    ForEachLine(text, [&](std::string_view line) {
        // ForEachLine cannot stop early, so the first test keeps the first match. Requiring '='
        // right after the key stops "DNS" from matching "DNSSEC=".
        if (value || line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=')
            return;
        value = line.substr(key.size() + 1);
    });
    return value;
}

TIPAddrList ParseServerList(std::string_view value) {
    TIPAddrList servers;
    while (!value.empty() && servers.size() < kMaxServers) {
        while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
        size_t end = 0;
        while (end < value.size() && !IsBlank(value[end])) ++end;
        // Only trailing blanks were left.
        if (end == 0) break;
        TIPAddr addr{};
        if (ParseServerEntry(value.substr(0, end), addr)) servers.push_back(addr);
        value.remove_prefix(end);
    }
    return servers;
}

void AddAdapterDnsServers(const TIPAddrList& servers, uint32_t ifIndex, TIPAddrList& out) {
    for (TIPAddr addr : servers) {
        if (IsUnspecifiedAddr(addr) || IsOldSiteLocalDefault(addr)) continue;
        if (addr.AddrType == TAddrType::atIPv6 && IsLinkLocalAddr(addr)) {
            if (addr.ScopeId == 0) addr.ScopeId = ifIndex;
        } else {
            addr.ScopeId = 0;
        }
        out.AddUnique(addr);
    }
}

TDnsConfig::TDnsConfig(const TDnsSources& sources) : sources_(sources) {
    global_ = ParseResolvConf(ReadSmallFile(sources_.ResolvConf));
    useResolved_ = IsResolverStub(global_);
}

TIPAddrList TDnsConfig::ServersFor(uint32_t ifIndex) const {
    if (useResolved_) {
        const std::string index = std::to_string(ifIndex);
        const struct {
            const std::string& dir;
            std::string_view key;
        } lists[] = {{sources_.ResolvedLinkDir, "SERVERS"}, {sources_.NetworkdLinkDir, "DNS"}};
        for (const auto& list : lists) {
            // The index is appended as it is, so the directory strings must end in a slash:
            // interface 3 reads the file "3" there. A missing file gives empty text and the search
            // moves on.
            const std::string text = ReadSmallFile(list.dir + index);
            if (auto value = FindStateValue(text, list.key)) {
                TIPAddrList servers = ParseServerList(*value);
                // A list that is present but yields no usable server falls through to the next
                // source, and at last to global_.
                if (!servers.empty()) return servers;
            }
        }
    }
    return global_;
}

}  // namespace quenvail::net
