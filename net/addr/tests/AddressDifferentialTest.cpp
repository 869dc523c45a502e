// Checks the address classifiers, subnet bounds, parser and order against python3's
// ipaddress module over a few thousand random addresses, wherever the two define the
// same thing.

#include "net/addr/NetUtil.h"

#include <gtest/gtest.h>

#include "tests/netns/NetnsLab.h"
#include "tests/netns/Process.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

using namespace quenvail::net;

namespace {

// Reads lines "addr prefix"; answers per line: the four memberships we define alike,
// the subnet bounds, the compressed and exploded forms and the packed bytes.
constexpr const char* kOracle = R"PY(
import ipaddress, sys
nets4 = [ipaddress.ip_network(n) for n in ("10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16")]
ll4 = (int(ipaddress.ip_address("169.254.1.0")), int(ipaddress.ip_address("169.254.254.255")))
out = sys.stdout
for line in open(sys.argv[1]):
    text, prefix = line.split()
    a = ipaddress.ip_address(text)
    if a.version == 4:
        private = any(a in n for n in nets4)
        linklocal = ll4[0] <= int(a) <= ll4[1]
        net = ipaddress.ip_network((text, int(prefix)), strict=False)
        bounds = "%s %s" % (net.network_address, net.broadcast_address)
    else:
        private = a in ipaddress.ip_network("fc00::/7")
        linklocal = a.is_link_local
        bounds = "- -"
    out.write("%d %d %d %d %s %s %s %s\n" % (a.is_unspecified, a.is_multicast, private, linklocal,
              bounds, a.compressed, a.exploded, a.packed.hex()))
)PY";

// Half the results are IPv4 and half IPv6. In each family half are fully random and half start
// from a seed block: kinds 0 and 1 are IPv4, kinds 2 and 3 IPv6.
TIPAddr RandomAddress(std::mt19937_64& rng) {
    // Bias towards the interesting blocks so that every class gets many hits.
    static const char* const kSeeds4[] = {"10.0.0.0", "172.16.0.0", "172.31.255.0", "192.168.0.0", "169.254.0.0",
                                          "169.254.255.0", "224.0.0.0", "239.255.255.0", "127.0.0.0", "0.0.0.0"};
    static const char* const kSeeds6[] = {"fe80::", "febf:ffff::", "fc00::", "fdff::", "ff02::", "::", "2001:db8::"};
    const unsigned kind = rng() % 4;
    if (kind == 0) return IPv4Addr(static_cast<uint32_t>(rng()));
    if (kind == 1) {
        TIPAddr a = StrToIPAddr(kSeeds4[rng() % std::size(kSeeds4)]);
        a.V4 = HostToNetLong(NetToHostLong(a.V4) + static_cast<uint32_t>(rng() % 512));
        return a;
    }
    TIn6_addr v6{};
    for (auto& b : v6) b = static_cast<uint8_t>(rng());
    if (kind == 3) {
        v6 = StrToIPAddr(kSeeds6[rng() % std::size(kSeeds6)]).V6;
        // Random bytes in a random subset of the groups, so zero runs of every length occur.
        for (size_t g = 0; g < 8; ++g)
            if (rng() % 3 == 0) {
                // The high byte is forced to zero about half the time, which yields groups with
                // leading zeros to be dropped in print, such as 00ab.
                v6[2 * g] = static_cast<uint8_t>(rng() % 2 ? rng() : 0);
                v6[2 * g + 1] = static_cast<uint8_t>(rng());
            }
    }
    return IPv6Addr(v6);
}

// Looks for two neighbouring 16-bit groups that are both zero. The last pass has g = 6 and reads
// bytes 12 to 15, so the index stays inside the array.
bool HasZeroRunOfTwo(const TIn6_addr& v6) {
    for (size_t g = 0; g + 1 < 8; ++g)
        if (!v6[2 * g] && !v6[2 * g + 1] && !v6[2 * g + 2] && !v6[2 * g + 3]) return true;
    return false;
}

// True for ten zero bytes followed by FF FF, the prefix of ::ffff:0:0/96. The test compares such
// addresses by value but not by their compressed text.
bool IsV4Mapped(const TIn6_addr& v6) {
    return std::all_of(v6.begin(), v6.begin() + 10, [](uint8_t b) { return b == 0; }) && v6[10] == 0xFF &&
           v6[11] == 0xFF;
}

// Writes two lowercase digits per byte, high nibble first, which is the form of Python's
// bytes.hex(), so the strings can be compared directly.
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += d[b >> 4];
        s += d[b & 15];
    }
    return s;
}

}  // namespace

// All addresses go to one input file and a single Python run answers them, one output line per
// input line. Answers are matched to addresses by position, so both sides must keep the same
// order.
TEST(AddressDifferential, AgreesWithPythonIpaddress) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("qv-addr-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto in = dir / "in.txt";
    const auto script = dir / "oracle.py";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before Python opens it.
    std::ofstream(script) << kOracle;

    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937_64 rng(20261213);
    std::vector<TIPAddr> addrs;
    std::vector<int> prefixes;
    {
        // The enclosing block closes the stream, which flushes the last lines before the script
        // reads the file.
        std::ofstream f(in);
        for (int i = 0; i < 4000; ++i) {
            addrs.push_back(RandomAddress(rng));
            // The prefix runs from 1 to 32, which keeps the later shift by 32 minus prefix between
            // 0 and 31; shifting a 32-bit value by 32 is undefined. IPv6 lines carry a prefix too
            // because the script splits each line into two fields, but it is not used there.
            prefixes.push_back(1 + static_cast<int>(rng() % 32));
            f << IPAddrToStr(addrs.back()) << ' ' << prefixes.back() << '\n';
        }
    }
    using namespace quenvail::testsupport;
    if (!std::filesystem::exists(kPython3)) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "python3 is not available";
    }
    const ExecResult r = RunProcess({kPython3, script.string(), in.string()});
    // Removed before the assertion, which would leave the test on failure and keep the directory
    // behind.
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(r.Ok()) << r.Describe();

    std::istringstream f(r.out);
    std::string line;
    size_t i = 0;
    for (; std::getline(f, line) && i < addrs.size(); ++i) {
        std::istringstream ls(line);
        int unspecified, multicast, isPrivate, linkLocal;
        std::string network, broadcast, compressed, exploded, packed;
        // For IPv6 the script prints two dashes as bounds, so both families have the same nine
        // fields.
        ls >> unspecified >> multicast >> isPrivate >> linkLocal >> network >> broadcast >> compressed >> exploded >>
            packed;
        const TIPAddr& a = addrs[i];
        const std::string text = IPAddrToStr(a);
        SCOPED_TRACE(text);
        EXPECT_EQ(IsUnspecifiedAddr(a), unspecified == 1);
        EXPECT_EQ(IsMulticastAddr(a), multicast == 1);
        EXPECT_EQ(IsPrivateAddr(a), isPrivate == 1);
        EXPECT_EQ(IsLinkLocalAddr(a), linkLocal == 1);
        EXPECT_EQ(Hex(IPAddrToBytes(a)), packed);

        TIPAddr back{};
        // The exploded form writes out all eight groups with four digits each for IPv6, so this
        // parses text that IPAddrToStr need not produce.
        ASSERT_TRUE(TryStrToIPAddr(exploded, back));
        EXPECT_TRUE(IPAddrEqual(back, a));
        ASSERT_TRUE(TryStrToIPAddr(compressed, back));
        EXPECT_TRUE(IPAddrEqual(back, a));

        if (a.AddrType == TAddrType::atIPv4) {
            EXPECT_EQ(text, compressed);
            const uint32_t mask = HostToNetLong(0xFFFFFFFFu << (32 - prefixes[i]));
            uint32_t net = 0, bcast = 0;
            if (SubnetBounds(a.V4, mask, net, bcast)) {
                EXPECT_EQ(IPv4ToStr(net), network);
                EXPECT_EQ(IPv4ToStr(bcast), broadcast);
            }
        } else if (HasZeroRunOfTwo(a.V6) && !IsV4Mapped(a.V6)) {
            // Both compress the first longest run of two or more zero groups alike.
            EXPECT_EQ(text, compressed);
        }
    }
    // If the script stops early the loop ends with a smaller index, which would otherwise pass
    // unnoticed.
    EXPECT_EQ(i, addrs.size());

    // Order: python sorts by (version, integer value); ties only for equal addresses.
    std::vector<TIPAddr> sorted = addrs;
    std::sort(sorted.begin(), sorted.end(), [](const TIPAddr& x, const TIPAddr& y) { return CompareIPAddr(x, y) < 0; });
    // Checking neighbours is enough, since an ordered sequence has no adjacent pair out of order.
    // Where the family changes, the earlier address must be IPv4, so a step back from IPv6 to IPv4
    // fails.
    for (size_t k = 1; k < sorted.size(); ++k) {
        const TIPAddr& x = sorted[k - 1];
        const TIPAddr& y = sorted[k];
        if (x.AddrType != y.AddrType) {
            EXPECT_EQ(x.AddrType, TAddrType::atIPv4);
            continue;
        }
        EXPECT_LE(Hex(IPAddrToBytes(x)), Hex(IPAddrToBytes(y)));  // same-length hex sorts numerically
    }
}
