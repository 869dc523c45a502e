// Where an adapter's DNS servers come from: resolv.conf, the resolver service's per-link
// state files, and the rules for adding them to an adapter.

#include "net/system/NetUtil.DnsConfig.Linux.h"
#include "net/addr/tests/AddrTestHelper.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

using namespace quenvail::net;
using quenvail::net::testing::Addr;

namespace {

// Comparing text instead of TIPAddr values makes a failed expectation print readable addresses,
// and it brings the scope id into the comparison as the part after '%'.
std::vector<std::string> Texts(const TIPAddrList& list) {
    std::vector<std::string> out;
    for (const auto& a : list) out.push_back(IPAddrToStr(a));
    return out;
}

class TTempDir {
public:
    TTempDir() {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/qv-dnsconfig-XXXXXX";
        Path = mkdtemp(name);
    }
    ~TTempDir() { std::filesystem::remove_all(Path); }
    void Write(const std::string& relative, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(Path + "/" + relative).parent_path());
        // The temporary stream is closed at the end of the statement, so the text is in the file
        // before the next step reads it. An existing file is truncated, which lets a test write
        // resolv.conf a second time with other contents.
        std::ofstream(Path + "/" + relative) << text;
    }
    std::string Path;
};

}  // namespace

TEST(DnsConfig, ReadsNameserverLinesOfResolvConf) {
    const std::string text =
        "# generated\n"
        "search lan\n"
        "nameserver 10.77.1.53\n"
        "nameserver\t10.77.1.54   # trailing comment\r\n"
        "; nameserver 10.77.1.99\n"
        "  nameserver 10.77.1.98\n"     // not at the start of the line
        "nameserver10.77.1.97\n"        // no blank after the keyword
        "nameserver fd77:1::53\n"
        "nameserver fe80::1%1\n"
        "nameserver not-an-address\n"
        "nameserver\n"
        "nameserver 10.77.1.55";        // no final line end
    EXPECT_EQ(Texts(ParseResolvConf(text)),
              (std::vector<std::string>{"10.77.1.53", "10.77.1.54", "fd77:1::53", "fe80::1%1", "10.77.1.55"}));
    EXPECT_TRUE(ParseResolvConf("").empty());
}

TEST(DnsConfig, RecognisesTheResolverStub) {
    EXPECT_TRUE(IsResolverStub({Addr("127.0.0.53")}));
    EXPECT_TRUE(IsResolverStub({Addr("127.0.0.53"), Addr("127.0.0.54")}));
    // One ordinary server beside the stub address is enough to make the answer false.
    EXPECT_FALSE(IsResolverStub({Addr("127.0.0.53"), Addr("10.77.1.1")}));
    EXPECT_FALSE(IsResolverStub({Addr("127.0.0.1")}));
    EXPECT_FALSE(IsResolverStub({}));
}

TEST(DnsConfig, ReadsServerListsOfStateFiles) {
    EXPECT_EQ(FindStateValue("# comment\nLLMNR=yes\nSERVERS=10.0.0.1 10.0.0.2\nSERVERS=9.9.9.9\n", "SERVERS"),
              std::optional<std::string_view>("10.0.0.1 10.0.0.2"));
    // The key must match from the start of the line up to the '=', so neither a longer key nor one
    // that merely ends in SERVERS counts.
    EXPECT_FALSE(FindStateValue("SERVERSX=1.1.1.1\nDNS_SERVERS=1\n", "SERVERS"));
    EXPECT_FALSE(FindStateValue("SERVERS\n", "SERVERS"));

    const auto list = ParseServerList(
        "10.77.1.53 10.77.1.54:53 10.77.1.55:5353 [fd77::53]:53%3#dns.lan fe80::1%7 fd77::54 "
        "[fd77::55]:853 [fd77::56 10.77.1.56#name 10.77.1.57%eth0 garbage :53 [] 10.77.1.58:");
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"10.77.1.53", "10.77.1.54", "fd77::53%3", "fe80::1%7", "fd77::54",
                                                     "10.77.1.56", "10.77.1.57"}));
}

TEST(DnsConfig, AddsServersToAnAdapterByItsRules) {
    TIPAddrList out;
    AddAdapterDnsServers({Addr("fe80::1"), Addr("fe80::2%3"), Addr("fd77::1%5"), Addr("0.0.0.0"), Addr("::"),
                          Addr("fec0:0:0:ffff::1"), Addr("fec0:0:0:ffff::2"), Addr("fec0:0:0:ffff::3"),
                          Addr("fec0:0:0:ffff::4"), Addr("10.77.1.53"), Addr("10.77.1.53")},
                         12, out);
    // Only the link-local fe80::1 takes the adapter's index 12; fe80::2 keeps its own scope 3, and
    // fd77::1 loses its 5. Both unspecified addresses go, as do fec0:0:0:ffff::1 to ::3, but not
    // ::4.
    EXPECT_EQ(Texts(out), (std::vector<std::string>{"fe80::1%12", "fe80::2%3", "fd77::1", "fec0:0:0:ffff::4", "10.77.1.53"}));
    // Adding again adds nothing twice.
    AddAdapterDnsServers({Addr("10.77.1.53"), Addr("fe80::1")}, 12, out);
    // The unscoped fe80::1 has to be matched as fe80::1%12, the form it was stored in, or the list
    // would grow to six.
    EXPECT_EQ(out.size(), 5u);
}

TEST(DnsConfig, TakesPerLinkServersOnlyBehindTheResolverStub) {
    TTempDir dir;
    TDnsSources sources{dir.Path + "/resolv.conf", dir.Path + "/resolve/netif/", dir.Path + "/netif/links/"};
    // The files are named by interface index. Link 2 has a SERVERS list and link 3 a DNS list in
    // the other directory; link 4 has no such key, link 5 an empty value and link 9 no file, so
    // these three fall back to resolv.conf.
    dir.Write("resolve/netif/2", "# private\nSERVERS=10.77.2.53 fe80::53%2\nDOMAINS=lan\n");
    dir.Write("netif/links/3", "ADMIN_STATE=configured\nDNS=10.77.3.53\n");
    dir.Write("netif/links/4", "ADMIN_STATE=configured\n");
    dir.Write("resolve/netif/5", "SERVERS=\n");

    dir.Write("resolv.conf", "nameserver 127.0.0.53\noptions edns0\n");
    {
        const TDnsConfig config(sources);
        EXPECT_EQ(Texts(config.ServersFor(2)), (std::vector<std::string>{"10.77.2.53", "fe80::53%2"}));
        EXPECT_EQ(Texts(config.ServersFor(3)), (std::vector<std::string>{"10.77.3.53"}));
        EXPECT_EQ(Texts(config.ServersFor(4)), (std::vector<std::string>{"127.0.0.53"})) << "no list: the stub";
        EXPECT_EQ(Texts(config.ServersFor(5)), (std::vector<std::string>{"127.0.0.53"}));
        EXPECT_EQ(Texts(config.ServersFor(9)), (std::vector<std::string>{"127.0.0.53"}));
    }

    // With a real server in front of the stub, the lists of links 2 and 3 are ignored although
    // their files are still there, and the stub address stays in the answer.
    dir.Write("resolv.conf", "nameserver 10.77.1.53\nnameserver 127.0.0.53\n");
    {
        const TDnsConfig config(sources);
        for (uint32_t index : {2u, 3u, 9u})
            EXPECT_EQ(Texts(config.ServersFor(index)), (std::vector<std::string>{"10.77.1.53", "127.0.0.53"})) << index;
    }

    // Link 2 still has its SERVERS file, so the empty result shows that a lacking resolv.conf does
    // not count as the stub.
    std::filesystem::remove(dir.Path + "/resolv.conf");
    EXPECT_TRUE(TDnsConfig(sources).ServersFor(2).empty()) << "no resolv.conf: no servers";
}
