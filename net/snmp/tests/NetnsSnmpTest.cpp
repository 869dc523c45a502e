// The SNMP client against real agents in network namespaces: snmpd, checked value for
// value against snmpget run from the client's namespace, for v1, v2c and SNMPv3 users of
// every authentication protocol and the main privacy protocols; a python3 peer that
// records what arrives and answers from places a reply must not come from; an SNMPv3
// agent made of pysnmp's pieces (tests/data/usm_agent.py) for the answers snmpd does not
// give on request; and targets the system refuses to send to.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net/snmp/Wirelo.Snmp.Async.h"
#include "net/sockets/Wirelo.Sys.Types.h"
#include "platform/rtl/Rtl.Tick.h"
#include "tests/netns/NetnsLab.h"

using namespace quenvail::net;
using namespace quenvail::testsupport;
using quenvail::rtl::GetTickCount64;

namespace {

constexpr const char* kClient = "10.77.61.1";
constexpr const char* kServer = "10.77.61.2";
constexpr const char* kOther = "10.77.61.3";  // a second address of the server
constexpr const char* kCommunity = "qv-lab-ro";
constexpr const char* kSysName = "qv-agent.lab";
constexpr const char* kSysNameOid = "1.3.6.1.2.1.1.5.0";
constexpr const char* kMissingOid = "1.3.6.1.2.1.1.99.0";

// What a test sets on the client for one Get.
struct Query {
    std::string label;
    TWireloSnmpVersion version = TWireloSnmpVersion::svV2c;
    std::string community = kCommunity;
    std::string user;
    TWireloSnmpAuthType auth = TWireloSnmpAuthType::satNone;
    std::string authPass;
    TWireloSnmpPrivType priv = TWireloSnmpPrivType::sptNone;
    std::string privPass;
    std::string address = kServer;
    uint16_t port = 161;
    std::string oid = kSysNameOid;
    int32_t timeout = 3000;
    int32_t attempts = 1;
};

// What came back, copied in the completion event.
struct Result {
    bool done = false;
    bool succeeded = false;
    int32_t errorStatus = -1;
    TWireloSnmpOutcome outcome = TWireloSnmpOutcome::soTimeout;
    std::string errorText;
    TWireloSnmpVarBindArray binds;
    std::string value;  // the first binding as text
};

// Every query on one engine in the client's namespace, pumped until all are done (bounded).
std::vector<Result> RunQueries(NetnsLab& lab, const std::vector<Query>& queries) {
    return lab.RunIn("client", [&] {
        TWireloAsyncEngine engine;
        std::vector<std::unique_ptr<TWireloSnmpAsync>> clients;
        std::vector<Result> results(queries.size());
        size_t pending = queries.size();
        for (size_t i = 0; i < queries.size(); ++i) {
            const Query& q = queries[i];
            auto client = std::make_unique<TWireloSnmpAsync>(&engine);
            client->Version = q.version;
            client->Community = q.community;
            client->UserName = q.user;
            client->AuthType = q.auth;
            client->AuthPassword = q.authPass;
            client->PrivType = q.priv;
            client->PrivPassword = q.privPass;
            client->Timeout = q.timeout;
            client->Attempts = q.attempts;
            client->OnDone = client->OnError = [&results, &pending, i](TWireloSnmpRequest* r) {
                Result& out = results[i];
                out.done = true;
                out.succeeded = r->Succeeded();
                out.outcome = r->Outcome;
                out.errorText = r->ErrorText;
                if (r->Succeeded()) {
                    out.errorStatus = r->ErrorStatus();
                    out.binds = r->GetVarBinds();
                    if (!out.binds.empty()) out.value = SnmpValueToText(out.binds.front());
                }
                --pending;
            };
            TEndpoint target;
            target.Address = q.address;
            target.IsIPv6 = q.address.find(':') != std::string::npos;
            target.Port = q.port;
            client->Get(target, q.oid);
            clients.push_back(std::move(client));
        }
        const uint64_t start = GetTickCount64();
        while (pending > 0 && GetTickCount64() - start < 15000) {
            uint32_t wait = TWireloAsyncRequestManager::kNoWait;
            for (auto& c : clients) wait = std::min(wait, c->Service(GetTickCount64()));
            if (pending == 0) break;
            engine.Poll(static_cast<int>(std::min<uint32_t>(wait, 100)));
        }
        for (auto& c : clients) c->Service(GetTickCount64());  // frees finished requests
        return results;
    });
}

// One SNMPv3 user of the agent: our settings and the words of the agent and snmpget.
struct User {
    std::string name;
    TWireloSnmpAuthType auth;
    const char* authWord;  // createUser and snmpget -a
    TWireloSnmpPrivType priv;
    const char* privWord;  // createUser; nullptr for authNoPriv
    const char* getWord;   // snmpget -x
};

const std::vector<User>& Users() {
    static const std::vector<User> users = {
        {"qvmd5des", TWireloSnmpAuthType::satMd5, "MD5", TWireloSnmpPrivType::sptDes, "DES", "DES"},
        {"qvshaaes", TWireloSnmpAuthType::satSha1, "SHA", TWireloSnmpPrivType::sptAes128, "AES", "AES"},
        {"qvsha224", TWireloSnmpAuthType::satSha224, "SHA-224", TWireloSnmpPrivType::sptNone, nullptr, nullptr},
        {"qvsha256aes256", TWireloSnmpAuthType::satSha256, "SHA-256", TWireloSnmpPrivType::sptAes256, "AES-256",
         "AES-256"},
        {"qvsha384aes192", TWireloSnmpAuthType::satSha384, "SHA-384", TWireloSnmpPrivType::sptAes192, "AES-192",
         "AES-192"},
        // SHA-1 gives 20 bytes: the 24-byte key needs the repeated-localisation extension.
        {"qvshaaes192c", TWireloSnmpAuthType::satSha1, "SHA", TWireloSnmpPrivType::sptAes192Cisco, "AES-192-C",
         "AES-192-C"},
        {"qvsha512aes256c", TWireloSnmpAuthType::satSha512, "SHA-512", TWireloSnmpPrivType::sptAes256Cisco,
         "AES-256-C", "AES-256-C"},
    };
    return users;
}

std::string AuthPass(const User& u) { return u.name + "-auth-phrase"; }
std::string PrivPass(const User& u) { return u.name + "-priv-phrase"; }

Query UserQuery(const User& u) {
    Query q;
    q.label = u.name;
    q.version = TWireloSnmpVersion::svV3;
    q.user = u.name;
    q.auth = u.auth;
    q.authPass = AuthPass(u);
    q.priv = u.priv;
    if (u.privWord != nullptr) q.privPass = PrivPass(u);
    return q;
}

class NetnsSnmp : public testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_NETNS();
        lab_ = std::make_unique<NetnsLab>();
        lab_->AddHost("client");
        lab_->AddHost("server");
        lab_->Link({"client", {std::string(kClient) + "/24"}},
                   {"server", {std::string(kServer) + "/24", std::string(kOther) + "/24"}});
    }

    // snmpd in the foreground with only our configuration and its own persistent folder.
    Peer& StartAgent() {
        const std::string dir = lab_->TempDir() + "/snmpd";
        std::filesystem::create_directories(dir + "/persist");
        std::ofstream conf(dir + "/snmpd.conf");
        conf << "agentAddress udp:" << kServer << ":161\n"
             << "rocommunity " << kCommunity << " default\n"
             << "sysName " << kSysName << "\n";
        for (const User& u : Users()) {
            conf << "createUser " << u.name << " " << u.authWord << " \"" << AuthPass(u) << "\"";
            if (u.privWord != nullptr) conf << " " << u.privWord << " \"" << PrivPass(u) << "\"";
            conf << "\nrouser " << u.name << " " << (u.privWord != nullptr ? "priv" : "auth") << "\n";
        }
        conf.close();
        Peer& agent = lab_->Spawn("server", {"/usr/bin/env", "SNMP_PERSISTENT_DIR=" + dir + "/persist",
                                              "/usr/sbin/snmpd", "-f", "-Lo", "-C", "-c", dir + "/snmpd.conf"});
        EXPECT_TRUE(lab_->WaitForUdpPort(agent, 161)) << agent.Output();
        return agent;
    }

    // snmpget's value of sysName.0 for one user (-Ovq), or its error output.
    std::string SnmpgetValue(const std::vector<std::string>& security) {
        std::vector<std::string> argv = {"/usr/bin/snmpget", "-Ovq", "-r", "1", "-t", "3"};
        argv.insert(argv.end(), security.begin(), security.end());
        argv.push_back(kServer);
        argv.push_back(kSysNameOid);
        const ExecResult r = lab_->Exec("client", argv);
        if (!r.Ok()) return "snmpget failed: " + r.Describe() + " " + r.out;
        std::string out = r.out;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        // It prints an OCTET STRING in double quotes.
        if (out.size() >= 2 && out.front() == '"' && out.back() == '"') out = out.substr(1, out.size() - 2);
        return out;
    }

    std::unique_ptr<NetnsLab> lab_;
};

}  // namespace

TEST_F(NetnsSnmp, ReadsTheSameSysNameAsSnmpgetForEveryVersionAndUser) {
    if (!std::filesystem::exists("/usr/sbin/snmpd") || !std::filesystem::exists("/usr/bin/snmpget"))
        GTEST_SKIP() << "snmpd or snmpget is not installed";
    Peer& agent = StartAgent();

    std::vector<Query> queries;
    std::vector<std::string> expected;
    for (TWireloSnmpVersion v : {TWireloSnmpVersion::svV1, TWireloSnmpVersion::svV2c}) {
        Query q;
        q.version = v;
        q.label = v == TWireloSnmpVersion::svV1 ? "v1" : "v2c";
        queries.push_back(q);
        expected.push_back(SnmpgetValue({"-v", v == TWireloSnmpVersion::svV1 ? "1" : "2c", "-c", kCommunity}));
    }
    for (const User& u : Users()) {
        queries.push_back(UserQuery(u));
        std::vector<std::string> security = {"-v3", "-u", u.name, "-a", u.authWord, "-A", AuthPass(u)};
        if (u.privWord != nullptr) {
            security.insert(security.end(), {"-l", "authPriv", "-x", u.getWord, "-X", PrivPass(u)});
        } else {
            security.insert(security.end(), {"-l", "authNoPriv"});
        }
        expected.push_back(SnmpgetValue(security));
    }

    const std::vector<Result> results = RunQueries(*lab_, queries);
    for (size_t i = 0; i < queries.size(); ++i) {
        SCOPED_TRACE(queries[i].label);
        const Result& r = results[i];
        ASSERT_TRUE(r.done);
        EXPECT_TRUE(r.succeeded) << r.errorText << "\n" << agent.Output();
        EXPECT_EQ(r.outcome, TWireloSnmpOutcome::soOk);
        EXPECT_EQ(r.errorText, "");
        EXPECT_EQ(r.errorStatus, 0);
        EXPECT_EQ(r.value, expected[i]);
        EXPECT_EQ(r.value, kSysName);
    }
}

TEST_F(NetnsSnmp, ReportsTheAgentsRefusalsAndMissingObjects) {
    if (!std::filesystem::exists("/usr/sbin/snmpd")) GTEST_SKIP() << "snmpd is not installed";
    Peer& agent = StartAgent();
    const User& md5 = Users().front();

    Query wrongPhrase = UserQuery(md5);
    wrongPhrase.label = "wrong pass phrase";
    wrongPhrase.authPass = "not-the-right-phrase";
    Query unknownUser = UserQuery(md5);
    unknownUser.label = "unknown user";
    unknownUser.user = "qvnobody";
    Query v1Missing;
    v1Missing.label = "v1 missing";
    v1Missing.version = TWireloSnmpVersion::svV1;
    v1Missing.oid = kMissingOid;
    Query v2cMissing = v1Missing;
    v2cMissing.label = "v2c missing";
    v2cMissing.version = TWireloSnmpVersion::svV2c;
    Query v3Missing = UserQuery(Users()[1]);
    v3Missing.label = "v3 missing";
    v3Missing.oid = kMissingOid;

    const std::vector<Result> r = RunQueries(*lab_, {wrongPhrase, unknownUser, v1Missing, v2cMissing, v3Missing});
    for (const Result& one : r) ASSERT_TRUE(one.done) << agent.Output();

    EXPECT_FALSE(r[0].succeeded);
    EXPECT_EQ(r[0].outcome, TWireloSnmpOutcome::soWrongDigest);
    EXPECT_EQ(r[0].errorText, "agent reported " + UsmOutcomeName(TWireloSnmpOutcome::soWrongDigest) +
                                  " (1.3.6.1.6.3.15.1.1.5.0)");
    EXPECT_EQ(r[0].errorText.find("not-the-right-phrase"), std::string::npos);

    EXPECT_FALSE(r[1].succeeded);
    EXPECT_EQ(r[1].outcome, TWireloSnmpOutcome::soUnknownUser);
    EXPECT_EQ(r[1].errorText, "agent reported " + UsmOutcomeName(TWireloSnmpOutcome::soUnknownUser) +
                                  " (1.3.6.1.6.3.15.1.1.3.0)");

    // v1: the agent's error status; the request still succeeded.
    EXPECT_TRUE(r[2].succeeded);
    EXPECT_EQ(r[2].errorStatus, 2);
    EXPECT_EQ(r[2].outcome, TWireloSnmpOutcome::soErrorStatus);
    EXPECT_EQ(r[2].errorText, "agent returned noSuchName");

    // v2c and v3: no error status, the binding carries the exception value.
    for (const Result* one : {&r[3], &r[4]}) {
        EXPECT_TRUE(one->succeeded) << one->errorText;
        EXPECT_EQ(one->errorStatus, 0);
        EXPECT_EQ(one->outcome, TWireloSnmpOutcome::soOk);
        ASSERT_EQ(one->binds.size(), 1u);
        EXPECT_EQ(one->binds[0].Oid, kMissingOid);
        EXPECT_EQ(one->binds[0].ValueType, kSnmpTagNoSuchObject);
    }
}

TEST_F(NetnsSnmp, RetransmitsByteForByteAndTakesRepliesOnlyFromTheTarget) {
    // Port 2161 records each datagram (source port and bytes) and never answers. Ports
    // 3161 to 3163 turn the GetRequest into its Response: 3161 answers from the other
    // address, 3162 from another port of the right address, 3163 from the right place.
    const std::string log = lab_->TempDir() + "/datagrams.txt";
    const std::string script = lab_->TempDir() + "/peer.py";
    std::ofstream(script) << R"PY(import select, socket, sys
server, other, log = sys.argv[1], sys.argv[2], sys.argv[3]
def bound(addr, port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((addr, port))
    return s
def as_response(data):
    # SEQUENCE, version, community: short-form lengths in these small messages.
    at = 2 + 3 + 2 + data[6]
    assert data[at] == 0xA0
    return data[:at] + b'\xa2' + data[at + 1:]
recorder = bound(server, 2161)
liars = {bound(server, 3161): bound(other, 3161), bound(server, 3162): bound(server, 3170)}
honest = bound(server, 3163)
with open(log, 'w') as out:
    while True:
        ready, _, _ = select.select([recorder, honest] + list(liars), [], [])
        for s in ready:
            data, peer = s.recvfrom(2048)
            if s is recorder:
                out.write('%d %s\n' % (peer[1], data.hex()))
                out.flush()
            elif s is honest:
                s.sendto(as_response(data), peer)
            else:
                liars[s].sendto(as_response(data), peer)
)PY";
    Peer& peer = lab_->Spawn("server", {kPython3, script, kServer, kOther, log});
    for (uint16_t port : {2161, 3161, 3162, 3163}) ASSERT_TRUE(lab_->WaitForUdpPort(peer, port)) << peer.Output();

    Query silentOnce;
    silentOnce.label = "silent, 1 attempt";
    silentOnce.version = TWireloSnmpVersion::svV1;
    silentOnce.port = 2169;  // nothing there: the port-unreachable answer does not end the wait
    silentOnce.timeout = 1000;
    Query silentTwice = silentOnce;
    silentTwice.label = "silent, 2 attempts";
    silentTwice.port = 2161;
    silentTwice.timeout = 600;
    silentTwice.attempts = 2;
    Query fromOther = silentOnce;
    fromOther.label = "reply from the other address";
    fromOther.port = 3161;
    fromOther.timeout = 600;
    Query fromOtherPort = fromOther;
    fromOtherPort.label = "reply from another port";
    fromOtherPort.port = 3162;
    Query honest = fromOther;
    honest.label = "reply from the target";
    honest.port = 3163;
    honest.oid = "1.3.6.1.2.1.1.5.0";

    const std::vector<Result> r = RunQueries(*lab_, {silentOnce, silentTwice, fromOther, fromOtherPort, honest});
    for (const Result& one : r) ASSERT_TRUE(one.done);

    EXPECT_FALSE(r[0].succeeded);
    EXPECT_EQ(r[0].outcome, TWireloSnmpOutcome::soTimeout);
    EXPECT_EQ(r[0].errorText, std::string("SNMP: no response from ") + kServer + " after 1 attempt(s)");
    EXPECT_EQ(r[1].errorText, std::string("SNMP: no response from ") + kServer + " after 2 attempt(s)");
    for (const Result* dropped : {&r[2], &r[3]}) {
        EXPECT_FALSE(dropped->succeeded);
        EXPECT_EQ(dropped->outcome, TWireloSnmpOutcome::soTimeout);
    }
    // The same crafted reply is good when it comes from the target.
    EXPECT_TRUE(r[4].succeeded) << r[4].errorText;
    EXPECT_EQ(r[4].outcome, TWireloSnmpOutcome::soOk);
    ASSERT_EQ(r[4].binds.size(), 1u);
    EXPECT_EQ(r[4].binds[0].ValueType, kSnmpTagNull);

    std::ifstream in(log);
    std::vector<std::pair<int, std::string>> seen;
    int sourcePort = 0;
    std::string hex;
    while (in >> sourcePort >> hex) seen.emplace_back(sourcePort, hex);
    ASSERT_EQ(seen.size(), 2u) << peer.Output();
    EXPECT_EQ(seen[0].second, seen[1].second);
    EXPECT_NE(seen[0].first, seen[1].first);
}

TEST_F(NetnsSnmp, FailsAtOnceWhenTheSystemRefusesToSend) {
    // Nothing leaves the client: its segment's broadcast address without SO_BROADCAST
    // (without a default route the limited broadcast has no route at all), addresses of
    // both families with no route in its namespace (one /24, no default route) and a text
    // that is no address.
    struct Refused {
        const char* address;
        int code;
    };
    const std::vector<Refused> refused = {{"10.77.61.255", EACCES},
                                          {"198.18.7.7", ENETUNREACH},
                                          {"fd77:99::7", ENETUNREACH},
                                          {"agent.invalid", EINVAL}};
    std::vector<Query> queries;
    for (const Refused& one : refused) {
        for (TWireloSnmpVersion v : {TWireloSnmpVersion::svV1, TWireloSnmpVersion::svV3}) {
            Query q = v == TWireloSnmpVersion::svV1 ? Query() : UserQuery(Users()[1]);
            q.label = std::string(one.address) + (v == TWireloSnmpVersion::svV1 ? " v1" : " v3");
            q.version = v;
            q.address = one.address;
            q.timeout = 2000;  // waiting for the deadline instead would end in "no response"
            queries.push_back(q);
        }
    }
    const std::vector<Result> r = RunQueries(*lab_, queries);
    for (size_t i = 0; i < queries.size(); ++i) {
        SCOPED_TRACE(queries[i].label);
        const Refused& one = refused[i / 2];
        ASSERT_TRUE(r[i].done);
        EXPECT_FALSE(r[i].succeeded);
        EXPECT_EQ(r[i].outcome, TWireloSnmpOutcome::soTransportError);
        EXPECT_EQ(r[i].errorText, std::string("SNMP: cannot send to ") + one.address + " [" +
                                      std::to_string(one.code) + "]: " + SysErrorText(one.code));
    }
}

namespace {

constexpr const char* kNeighbour = "10.77.61.4";  // a third host on the segment

// The pysnmp agent's ports (see tests/data/usm_agent.py).
constexpr uint16_t kAgentPlain = 4161;
constexpr uint16_t kAgentClockOnce = 4162;
constexpr uint16_t kAgentClock = 4163;
constexpr uint16_t kAgentElsewhere = 4164;
constexpr uint16_t kAgentNewEngine = 4165;
constexpr uint16_t kAgentNoEngine = 4166;

// Client, agent and a neighbour that sends what the agent hands it, on one switch.
class NetnsSnmpAgent : public testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_NETNS();
        lab_ = std::make_unique<NetnsLab>();
        lab_->AddSwitch("lan");
        for (const auto& [host, address] : {std::pair{"client", kClient}, {"server", kServer}, {"other", kNeighbour}}) {
            lab_->AddHost(host);
            lab_->Attach("lan", {host, {std::string(address) + "/24"}});
        }
        const std::string script = std::string(QUENVAIL_SOURCE_DIR) + "/net/snmp/tests/data/usm_agent.py";
        Peer& relay = lab_->Spawn("other", {kPython3, script, "relay", kNeighbour});
        Peer& agent = lab_->Spawn("server", {kPython3, script, "agent", kServer, kNeighbour});
        relay_ = &relay;
        agent_ = &agent;
        ASSERT_TRUE(lab_->WaitForUdpPort(relay, 5000)) << relay.Output();
        for (uint16_t port = kAgentPlain; port <= kAgentNoEngine; ++port)
            ASSERT_TRUE(lab_->WaitForUdpPort(agent, port)) << agent.Output();
    }

    // The agent's one user: SHA authentication, 3DES privacy, pass phrases as snmpd's users.
    static Query AgentQuery(const std::string& label, uint16_t port) {
        Query q = UserQuery({"qv3des", TWireloSnmpAuthType::satSha1, "SHA", TWireloSnmpPrivType::spt3Des, "3DES",
                             "3DES"});
        q.label = label;
        q.port = port;
        return q;
    }

    std::unique_ptr<NetnsLab> lab_;
    Peer* relay_ = nullptr;
    Peer* agent_ = nullptr;
};

}  // namespace

TEST_F(NetnsSnmpAgent, FollowsTheAgentsReportsAndTakesRepliesOnlyFromIt) {
    Query elsewhere = AgentQuery("reply from the neighbour", kAgentElsewhere);
    elsewhere.timeout = 1500;
    elsewhere.attempts = 2;
    const std::vector<Query> queries = {
        AgentQuery("3DES", kAgentPlain),
        AgentQuery("clock changed once", kAgentClockOnce),
        AgentQuery("clock never right", kAgentClock),
        elsewhere,
        AgentQuery("new engine ID", kAgentNewEngine),
        AgentQuery("discovery without engine ID", kAgentNoEngine),
    };
    const std::vector<Result> r = RunQueries(*lab_, queries);
    for (const Result& one : r) ASSERT_TRUE(one.done) << agent_->Output();

    // The values count the agent's discoveries (d) and authenticated requests (r).
    const std::vector<std::pair<size_t, std::string>> succeeded = {
        {0, "qv-pysnmp d1 r1"},
        {1, "qv-pysnmp d1 r2"},  // resent on the reported clock
        {3, "qv-pysnmp d1 r2"},  // the neighbour's copy of the first answer was dropped
        {4, "qv-pysnmp d2 r2"},  // discovered again, keys localised to the new engine
    };
    for (const auto& [i, value] : succeeded) {
        SCOPED_TRACE(queries[i].label);
        EXPECT_TRUE(r[i].succeeded) << r[i].errorText << "\n" << agent_->Output();
        EXPECT_EQ(r[i].outcome, TWireloSnmpOutcome::soOk);
        EXPECT_EQ(r[i].value, value);
    }
    // The neighbour did send its copy of the first answer.
    EXPECT_NE(relay_->Output().find(std::string("relayed to ") + kClient + ":"), std::string::npos)
        << relay_->Output();

    // A second notInTimeWindow report ends the request.
    EXPECT_FALSE(r[2].succeeded);
    EXPECT_EQ(r[2].outcome, TWireloSnmpOutcome::soNotInTimeWindow);
    EXPECT_EQ(r[2].errorText, "agent reported " + UsmOutcomeName(TWireloSnmpOutcome::soNotInTimeWindow) +
                                  " (1.3.6.1.6.3.15.1.1.2.0)");

    EXPECT_FALSE(r[5].succeeded);
    EXPECT_EQ(r[5].outcome, TWireloSnmpOutcome::soMalformed);
    EXPECT_EQ(r[5].errorText, "SNMP: agent answered discovery with no engine ID");
}
