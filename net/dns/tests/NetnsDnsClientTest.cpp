// The DNS, mDNS and LLMNR client inside network-namespace labs against real peers:
// dnsmasq for reverse look-ups over UDP and TCP, a silent server that records the source
// ports it sees, avahi-daemon for mDNS, a small LLMNR responder, and a forger on the same
// LAN that learns the query's id and races the real server.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "net/dns/Wirelo.Dns.Async.h"
#include "net/dns/tests/AvahiPeer.h"
#include "net/dns/tests/DnsTestPeer.h"
#include "tests/netns/NetnsLab.h"

using namespace quenvail::net;
using namespace quenvail::net::testing;
using namespace quenvail::testsupport;

namespace {

std::string Program(std::initializer_list<const char*> paths, const char* fallback) {
    for (const char* p : paths)
        if (access(p, X_OK) == 0) return p;
    return fallback;
}

std::string Dnsmasq() { return Program({"/usr/sbin/dnsmasq", "/sbin/dnsmasq"}, "dnsmasq"); }

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Runs one query on a fresh engine inside the current namespace and returns its outcome.
Outcome RunQuery(TWireloDnsMode mode, const std::function<void(TWireloDnsAsync&)>& setup, const std::string& name,
                 uint64_t limitMs = 5000) {
    TWireloAsyncEngine engine;
    TWireloDnsAsync client(&engine, mode);
    Outcome out;
    out.Bind(client);
    setup(client);
    client.Query(name, kDnsTypePTR, kDnsClassIN);
    Pump(client, [&] { return out.ended; }, limitMs);
    return out;
}

// A UDP listener that never answers and prints the source port of every datagram.
const char* const kSilentServer = R"PY(
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((sys.argv[1], 53))
print('ready', flush=True)
while True:
    data, addr = s.recvfrom(4096)
    print('port', addr[1], flush=True)
)PY";

// The LLMNR responder (tests/data/llmnr_responder.py) answers the PTR query for its own
// reverse name and prints sender, port and the TTL each query arrived with.
std::string LlmnrResponder() { return std::string(QUENVAIL_SOURCE_DIR) + "/net/dns/tests/data/llmnr_responder.py"; }

// The real server: records the query (sender and bytes) for the forger, waits until the
// forger has sent its reply (at most 3 s), then answers genuinely.
const char* const kSlowServer = R"PY(
import os, socket, sys, time
import dns.message, dns.rrset
own, folder = sys.argv[1], sys.argv[2]
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((own, 53))
print('ready', flush=True)
while True:
    data, addr = s.recvfrom(4096)
    tmp = os.path.join(folder, 'query.tmp')
    with open(tmp, 'w') as f:
        f.write('%s %d %s\n' % (addr[0], addr[1], data.hex()))
    os.rename(tmp, os.path.join(folder, 'query.txt'))
    end = time.monotonic() + 3
    while not os.path.exists(os.path.join(folder, 'forged')) and time.monotonic() < end:
        time.sleep(0.01)
    q = dns.message.from_wire(data)
    r = dns.message.make_response(q)
    r.answer.append(dns.rrset.from_text(q.question[0].name, 30, 'IN', 'PTR', 'genuine.lab.'))
    s.sendto(r.to_wire(), addr)
    print('answered', flush=True)
)PY";

// The forger: a LAN host that has learnt the query (id, question, client port) and sends a
// matching reply from its own address, port 53, before the real server answers.
const char* const kForger = R"PY(
import os, socket, sys, time
import dns.message, dns.rrset
own, folder = sys.argv[1], sys.argv[2]
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((own, 53))
print('ready', flush=True)
path = os.path.join(folder, 'query.txt')
while not os.path.exists(path):
    time.sleep(0.01)
host, port, wire = open(path).read().split()
q = dns.message.from_wire(bytes.fromhex(wire))
r = dns.message.make_response(q)
r.answer.append(dns.rrset.from_text(q.question[0].name, 30, 'IN', 'PTR', 'forged.lab.'))
for _ in range(3):
    s.sendto(r.to_wire(), (host, int(port)))
open(os.path.join(folder, 'forged'), 'w').close()
print('forged', flush=True)
)PY";

std::vector<int> PortsSeen(Peer& peer) {
    std::vector<int> ports;
    std::istringstream in(peer.Output());
    std::string word;
    int port = 0;
    while (in >> word)
        if (word == "port" && in >> port) ports.push_back(port);
    return ports;
}

bool PythonHasDnspython() {
    return RunProcess({kPython3, "-c", "import dns.message"}, std::chrono::seconds(20)).Ok();
}

}  // namespace

TEST(NetnsDnsClient, DnsmasqAnswersReverseLookupsAndALongAnswerComesOverTcp) {
    QV_REQUIRE_NETNS();
    NetnsLab lab;
    lab.AddHost("client");
    lab.AddHost("server");
    lab.Link({"client", {"10.77.53.1/24"}}, {"server", {"10.77.53.2/24"}});
    std::vector<std::string> argv{Dnsmasq(), "--no-daemon", "--conf-file=/dev/null", "--no-resolv", "--no-hosts",
                                  "--bind-interfaces", "--interface=eth0", "--user=root", "--pid-file=",
                                  "--ptr-record=1.53.77.10.in-addr.arpa,client.lab.test"};
    // Fifteen long names for one address: about 1.4 KB, more than a 512-byte UDP reply holds.
    for (int i = 0; i < 15; ++i)
        argv.push_back("--ptr-record=9.53.77.10.in-addr.arpa,name-" + std::to_string(i) +
                       "-with-a-rather-long-label-to-fill-the-reply.lab.test");
    Peer& dns = lab.Spawn("server", argv);
    ASSERT_TRUE(lab.WaitForUdpPort(dns, 53)) << dns.Output();
    ASSERT_TRUE(lab.WaitForTcpPort(dns, 53)) << dns.Output();

    const Outcome small = lab.RunIn("client", [] {
        return RunQuery(TWireloDnsMode::dmDns, [](TWireloDnsAsync& c) { c.AddServer(Ep("10.77.53.2")); c.Timeout = 1000; },
                        ReverseLookupName("10.77.53.1"));
    });
    EXPECT_TRUE(small.succeeded) << small.errorText;
    EXPECT_EQ(small.target, "client.lab.test");
    EXPECT_EQ(SplitDnsName(small.target).front(), "client");
    EXPECT_EQ(small.answeredBy, "10.77.53.2");
    EXPECT_FALSE(small.viaTcp);

    const Outcome large = lab.RunIn("client", [] {
        return RunQuery(TWireloDnsMode::dmDns, [](TWireloDnsAsync& c) { c.AddServer(Ep("10.77.53.2")); c.Timeout = 1000; },
                        ReverseLookupName("10.77.53.9"));
    });
    EXPECT_TRUE(large.succeeded) << large.errorText;
    EXPECT_TRUE(large.viaTcp);
    EXPECT_EQ(large.answerCount, 15);

    // With the fallback off the truncated UDP reply is the answer.
    const Outcome truncated = lab.RunIn("client", [] {
        return RunQuery(TWireloDnsMode::dmDns, [](TWireloDnsAsync& c) {
            c.AddServer(Ep("10.77.53.2"));
            c.Timeout = 1000;
            c.TcpFallback = false;
        }, ReverseLookupName("10.77.53.9"));
    });
    EXPECT_TRUE(truncated.succeeded) << truncated.errorText;
    EXPECT_FALSE(truncated.viaTcp);
    EXPECT_LT(truncated.answerCount, 15);
}

TEST(NetnsDnsClient, SilentServerIsLeftAfterItsAttemptsEachFromANewPort) {
    QV_REQUIRE_NETNS();
    NetnsLab lab;
    lab.AddSwitch("lan");
    lab.AddHost("client");
    lab.AddHost("server");
    lab.AddHost("silent");
    lab.Attach("lan", {"client", {"10.77.54.1/24"}});
    lab.Attach("lan", {"server", {"10.77.54.2/24"}});
    lab.Attach("lan", {"silent", {"10.77.54.3/24"}});
    Peer& dns = lab.Spawn("server", {Dnsmasq(), "--no-daemon", "--conf-file=/dev/null", "--no-resolv", "--no-hosts",
                                     "--bind-interfaces", "--interface=eth0", "--user=root", "--pid-file=",
                                     "--ptr-record=1.54.77.10.in-addr.arpa,client.lab.test"});
    WriteFile(lab.TempDir() + "/silent.py", kSilentServer);
    Peer& silent = lab.Spawn("silent", {kPython3, lab.TempDir() + "/silent.py", "10.77.54.3"});
    ASSERT_TRUE(lab.WaitForUdpPort(dns, 53)) << dns.Output();
    ASSERT_TRUE(lab.WaitForUdpPort(silent, 53)) << silent.Output();

    // The first server is silent: after its two attempts the second answers.
    const Outcome second = lab.RunIn("client", [] {
        return RunQuery(TWireloDnsMode::dmDns, [](TWireloDnsAsync& c) {
            c.AddServer(Ep("10.77.54.3"));
            c.AddServer(Ep("10.77.54.2"));
            c.Timeout = 200;
        }, ReverseLookupName("10.77.54.1"));
    });
    EXPECT_TRUE(second.succeeded) << second.errorText;
    EXPECT_EQ(second.target, "client.lab.test");
    EXPECT_EQ(second.answeredBy, "10.77.54.2");
    ASSERT_TRUE(NetnsLab::WaitUntil([&] { return PortsSeen(silent).size() >= 2; }, std::chrono::seconds(5)));

    // Only the silent server: the request fails after three attempts, each from a new port.
    const uint64_t start = quenvail::rtl::GetTickCount64();
    const Outcome none = lab.RunIn("client", [] {
        return RunQuery(TWireloDnsMode::dmDns, [](TWireloDnsAsync& c) {
            c.AddServer(Ep("10.77.54.3"));
            c.Timeout = 200;
            c.Attempts = 3;
        }, ReverseLookupName("10.77.54.1"));
    });
    EXPECT_FALSE(none.succeeded);
    EXPECT_EQ(none.errorCode, 4);
    EXPECT_EQ(none.errorText, "DNS: no reply from 1 server(s) after 3 attempt(s)");
    EXPECT_GE(none.endedAt - start, 600u);
    ASSERT_TRUE(NetnsLab::WaitUntil([&] { return PortsSeen(silent).size() >= 5; }, std::chrono::seconds(5)))
        << silent.Output();
    const std::vector<int> ports = PortsSeen(silent);
    ASSERT_EQ(ports.size(), 5u) << silent.Output();
    EXPECT_EQ(std::set<int>(ports.begin(), ports.end()).size(), 5u) << silent.Output();
}

TEST(NetnsDnsClient, ForgedReplyFromAnotherLanHostIsIgnored) {
    QV_REQUIRE_NETNS();
    if (!PythonHasDnspython()) GTEST_SKIP() << "python3-dnspython is not installed";
    NetnsLab lab;
    lab.AddSwitch("lan");
    lab.AddHost("client");
    lab.AddHost("server");
    lab.AddHost("forger");
    lab.Attach("lan", {"client", {"10.77.55.1/24"}});
    lab.Attach("lan", {"server", {"10.77.55.2/24"}});
    lab.Attach("lan", {"forger", {"10.77.55.3/24"}});
    WriteFile(lab.TempDir() + "/server.py", kSlowServer);
    WriteFile(lab.TempDir() + "/forger.py", kForger);
    Peer& server = lab.Spawn("server", {kPython3, lab.TempDir() + "/server.py", "10.77.55.2", lab.TempDir()});
    Peer& forger = lab.Spawn("forger", {kPython3, lab.TempDir() + "/forger.py", "10.77.55.3", lab.TempDir()});
    ASSERT_TRUE(lab.WaitForUdpPort(server, 53)) << server.Output();
    ASSERT_TRUE(lab.WaitForUdpPort(forger, 53)) << forger.Output();

    const Outcome out = lab.RunIn("client", [] {
        return RunQuery(TWireloDnsMode::dmDns, [](TWireloDnsAsync& c) {
            c.AddServer(Ep("10.77.55.2"));
            c.Timeout = 4000;
            c.Attempts = 1;
        }, ReverseLookupName("10.77.55.1"));
    });
    // The peers say what they did after they sent it: the client may be done before then.
    const auto printed = [](Peer& peer, const char* word) {
        return NetnsLab::WaitUntil([&] { return peer.Output().find(word) != std::string::npos; },
                                   std::chrono::seconds(10));
    };
    EXPECT_TRUE(printed(forger, "forged")) << forger.Output();
    EXPECT_TRUE(printed(server, "answered")) << server.Output();
    EXPECT_TRUE(out.succeeded) << out.errorText;
    EXPECT_EQ(out.target, "genuine.lab");
    EXPECT_EQ(out.replyCount, 1);
}

TEST(NetnsDnsClient, AvahiAnswersTheMdnsReverseQueryWithItsLocalName) {
    QV_REQUIRE_NETNS();
    if (!std::filesystem::exists(kAvahiDaemon)) GTEST_SKIP() << "avahi-daemon is not installed";
    NetnsLab lab;
    lab.AddHost("client");
    lab.AddHost("peer");
    lab.Link({"client", {"10.77.56.1/24"}}, {"peer", {"10.77.56.2/24"}});
    Peer& daemon = SpawnAvahi(lab, "peer", "labpeer");
    ASSERT_TRUE(lab.WaitForUdpPort(daemon, 5353)) << daemon.Output();

    // The daemon answers once its name is established; ask until then (bounded).
    Outcome out;
    const bool answered = NetnsLab::WaitUntil([&] {
        out = lab.RunIn("client", [] {
            return RunQuery(TWireloDnsMode::dmMdns, [](TWireloDnsAsync& c) {
                c.AddServer(Ep("10.77.56.2", 5353));
                c.MaxReplies = 1;
                c.Timeout = 300;
            }, ReverseLookupName("10.77.56.2"));
        });
        return !out.target.empty() || !daemon.Running();
    }, std::chrono::seconds(15));
    ASSERT_TRUE(answered) << daemon.Output();
    EXPECT_TRUE(out.succeeded) << out.errorText;
    EXPECT_EQ(out.target, "labpeer.local");
}

TEST(NetnsDnsClient, LlmnrResponderAnswersTheMulticastQuery) {
    QV_REQUIRE_NETNS();
    if (!PythonHasDnspython()) GTEST_SKIP() << "python3-dnspython is not installed";
    NetnsLab lab;
    lab.AddHost("client");
    lab.AddHost("peer");
    lab.Link({"client", {"10.77.57.1/24"}}, {"peer", {"10.77.57.2/24"}});
    Peer& responder = lab.Spawn("peer", {kPython3, LlmnrResponder(), "10.77.57.2"});
    ASSERT_TRUE(lab.WaitForUdpPort(responder, 5355)) << responder.Output();
    ASSERT_TRUE(NetnsLab::WaitUntil([&] { return responder.Output().find("ready") != std::string::npos; },
                                    std::chrono::seconds(10)));

    const Outcome out = lab.RunIn("client", [] {
        return RunQuery(TWireloDnsMode::dmLlmnr, [](TWireloDnsAsync& c) {
            c.InterfaceAddress = "10.77.57.1";
            c.Timeout = 600;
        }, ReverseLookupName("10.77.57.2"));
    });
    EXPECT_TRUE(out.succeeded) << out.errorText;
    EXPECT_EQ(out.target, "llmnrpeer");
    EXPECT_EQ(out.answeredBy, "224.0.0.252");
    EXPECT_FALSE(out.conflict);
    // One query (the reply stopped the repeats), from the interface address with TTL 1.
    ASSERT_TRUE(NetnsLab::WaitUntil([&] { return responder.Output().find("query") != std::string::npos; },
                                    std::chrono::seconds(5)));
    const std::string log = responder.Output();
    EXPECT_NE(log.find("query 10.77.57.1 "), std::string::npos) << log;
    EXPECT_NE(log.find(" 1\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("query", log.find("query") + 1), std::string::npos) << log;
}
