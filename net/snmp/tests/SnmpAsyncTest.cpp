// The SNMP client's failures that come before any datagram leaves, and its master-key
// cache. Nothing here reaches the network: each request fails at its first Service.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <utility>

#include "net/snmp/Wirelo.Snmp.Async.h"

using namespace quenvail::net;

namespace {

// Runs the SNMP client by hand: a test sets fields on the fixture's client, queues a Get and,
// where an ending is wanted, calls Service with a tick value of its own choosing. The client's two
// callbacks copy the ending into one shared record, which has to be reset before another request
// is judged. The settings and key-cache tests need no peer, because they look at what Get and the
// first Service do on their own. The clock test adds a small agent on a loopback socket of the
// same engine, so a single Poll loop carries both sides of the exchange.
struct Ended {
    int done = 0;
    int failed = 0;
    TWireloSnmpOutcome outcome = TWireloSnmpOutcome::soOk;
    std::string errorText;
    uint8_t phase = 0;
};

TEndpoint Loopback() {
    TEndpoint target;
    target.Address = "127.0.0.1";
    target.Port = 0;  // the client's DefaultPort
    return target;
}

class SnmpAsync : public testing::Test {
protected:
    SnmpAsync() : snmp_(&engine_) {
        snmp_.OnDone = [this](TWireloSnmpRequest* r) { Record(r, ended_.done); };
        snmp_.OnError = [this](TWireloSnmpRequest* r) { Record(r, ended_.failed); };
    }

    // Both callbacks come through here and differ only in the counter they pass, so a test can
    // tell which one fired and how often. The fields are copied because the client frees finished
    // requests in Service, and the pointer must not be kept past the callback.
    void Record(TWireloSnmpRequest* r, int& counter) {
        ++counter;
        ended_.outcome = r->Outcome;
        ended_.errorText = r->ErrorText;
        ended_.phase = r->Phase;
    }

    // Declared before snmp_, whose constructor takes its address: members are built in this order
    // and destroyed in reverse, so the engine outlives the client.
    TWireloAsyncEngine engine_;
    TWireloSnmpAsync snmp_;
    Ended ended_;
};

}  // namespace

TEST_F(SnmpAsync, StartsWithTheDocumentedSettings) {
    EXPECT_EQ(snmp_.Name(), "SNMP");
    EXPECT_EQ(snmp_.Version, TWireloSnmpVersion::svV2c);
    EXPECT_EQ(snmp_.Community, "public");
    EXPECT_EQ(snmp_.DefaultPort, 161);
    EXPECT_EQ(snmp_.Timeout, 2000);
    EXPECT_EQ(snmp_.Attempts, 2);
    EXPECT_EQ(snmp_.ReceiveBuffer.size(), 65535u);
    // An engine is mandatory, and a null one is refused at construction rather than at the first
    // Get.
    EXPECT_THROW(TWireloSnmpAsync(nullptr), EWireloException);
}

TEST_F(SnmpAsync, SettingsThatCannotWorkFailAtTheFirstService) {
    struct Case {
        const char* label;
        int32_t timeout;
        const char* oid;
        TWireloSnmpVersion version;
        TWireloSnmpAuthType auth;
        TWireloSnmpPrivType priv;
        std::string expected;  // empty: only the "SNMP: " prefix and outcome are checked
    };
    const std::vector<Case> cases = {
        {"timeout 0", 0, "1.3.6.1.2.1.1.5.0", TWireloSnmpVersion::svV1, TWireloSnmpAuthType::satNone,
         TWireloSnmpPrivType::sptNone, "SNMP: Timeout must be positive, not 0 -- 0 does not mean \"wait forever\""},
        {"timeout -5", -5, "1.3.6.1.2.1.1.5.0", TWireloSnmpVersion::svV2c, TWireloSnmpAuthType::satNone,
         TWireloSnmpPrivType::sptNone, "SNMP: Timeout must be positive, not -5 -- 0 does not mean \"wait forever\""},
        {"trailing dot", 1000, "1.3.6.1.2.1.1.5.", TWireloSnmpVersion::svV1, TWireloSnmpAuthType::satNone,
         TWireloSnmpPrivType::sptNone, ""},
        {"not an OID", 1000, "sysName.0", TWireloSnmpVersion::svV2c, TWireloSnmpAuthType::satNone,
         TWireloSnmpPrivType::sptNone, ""},
        {"privacy without authentication", 1000, "1.3.6.1.2.1.1.5.0", TWireloSnmpVersion::svV3,
         TWireloSnmpAuthType::satNone, TWireloSnmpPrivType::sptAes128, ""},
        {"empty authentication pass phrase", 1000, "1.3.6.1.2.1.1.5.0", TWireloSnmpVersion::svV3,
         TWireloSnmpAuthType::satSha256, TWireloSnmpPrivType::sptNone, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The client and the record are shared by all cases. Without this reset the second case
        // would start with failed at 1 and break the check made before Service.
        ended_ = Ended();
        snmp_.Timeout = c.timeout;
        snmp_.Version = c.version;
        snmp_.AuthType = c.auth;
        snmp_.PrivType = c.priv;
        snmp_.AuthPassword.clear();  // the v3 cases fail on it or before it
        // A recognisable text, set even for the versions that do not use it, so that the search
        // further down can show that no error message quotes a pass phrase.
        snmp_.PrivPassword = "secret-phrase-1";
        TWireloSnmpRequest* request = snmp_.Get(Loopback(), c.oid);
        ASSERT_NE(request, nullptr);
        // The port is already filled in when Get returns, 0 having become DefaultPort. The request
        // is read only up to this point; after Service the test relies on the copied record
        // instead.
        EXPECT_EQ(request->Target.Port, 161);
        EXPECT_EQ(ended_.failed, 0);  // nothing before the first Service
        snmp_.Service(1000);
        EXPECT_EQ(ended_.failed, 1);
        EXPECT_EQ(ended_.done, 0);
        EXPECT_EQ(ended_.phase, kSnmpPhaseFailed);
        EXPECT_EQ(ended_.outcome, TWireloSnmpOutcome::soMalformed);
        if (!c.expected.empty()) {
            EXPECT_EQ(ended_.errorText, c.expected);
        }
        // The prefix is demanded of the v1 and v2c cases only; the v3 cases are held to the
        // outcome and to not leaking the phrase. Calling rfind with position 0 matches at the very
        // start or not at all.
        if (c.version != TWireloSnmpVersion::svV3) {
            EXPECT_EQ(ended_.errorText.rfind("SNMP: ", 0), 0u);
        }
        EXPECT_EQ(ended_.errorText.find("secret-phrase-1"), std::string::npos);
        EXPECT_EQ(engine_.HandleCount(), 0u);  // nothing was sent
        EXPECT_EQ(snmp_.PendingCount(), 0u);
    }
}

// The counter is cumulative and is read right after Get, without any Service, so the keys must be
// made or found in the cache within Get itself. It goes 2, 2, 3.
TEST_F(SnmpAsync, MakesEachMasterKeyOncePerPassPhraseAndType) {
    snmp_.Version = TWireloSnmpVersion::svV3;
    snmp_.UserName = "someone";
    snmp_.AuthType = TWireloSnmpAuthType::satSha1;
    snmp_.AuthPassword = "authentication-phrase";
    snmp_.PrivType = TWireloSnmpPrivType::sptAes128;
    snmp_.PrivPassword = "privacy-phrase";
    snmp_.Get(Loopback(), "1.3.6.1.2.1.1.5.0");
    snmp_.Get(Loopback(), "1.3.6.1.2.1.1.5.0");
    EXPECT_EQ(snmp_.MasterKeyDerivations(), 2u);  // one authentication, one privacy key

    snmp_.PrivPassword = snmp_.AuthPassword;  // the privacy key is the authentication key
    snmp_.Get(Loopback(), "1.3.6.1.2.1.1.5.0");
    EXPECT_EQ(snmp_.MasterKeyDerivations(), 2u);

    snmp_.AuthType = TWireloSnmpAuthType::satMd5;  // another type: both are made anew
    // With equal phrases one MD5 derivation serves both authentication and privacy, so the count
    // rises from 2 to 3 and not to 4.
    snmp_.Get(Loopback(), "1.3.6.1.2.1.1.5.0");
    EXPECT_EQ(snmp_.MasterKeyDerivations(), 3u);
}

namespace {

// An agent on a loopback socket of the same engine, built from the codec: it answers the
// discovery with its engine ID and every request with a notInTimeWindows report carrying
// a new clock, authenticated or not, and records the clock each request carried.
class ClockAgent {
public:
    // The test gives the client this same phrase, so both sides arrive at the same localised key
    // and the client can verify a signed report.
    static constexpr const char* kPhrase = "clock-agent-phrase";

    ClockAgent(TWireloAsyncEngine& engine, bool authenticReports) : authentic_(authenticReports) {
        handle_ = engine.NewUdp();
        TEndpoint local;
        local.Address = "127.0.0.1";
        handle_->Bind(local);
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        // The system picks the port, so it is read back from the socket; it comes in network byte
        // order, hence ntohs.
        getsockname(handle_->Socket(), reinterpret_cast<sockaddr*>(&bound), &length);
        port_ = ntohs(bound.sin_port);
        keys_.AuthType = TWireloSnmpAuthType::satSha1;
        // Localising needs engineId_, which is ready here because default member initialisers run
        // before the constructor body. The key fits only reports that carry this same engine ID.
        keys_.AuthKey = UsmLocalizeKey(keys_.AuthType, UsmPasswordToMasterKey(keys_.AuthType, kPhrase), engineId_);
        handle_->OnRead = [this](TWireloAsyncHandle*) { Answer(); };
    }
    ~ClockAgent() { handle_->Release(); }

    TEndpoint Endpoint() const {
        TEndpoint e;
        e.Address = "127.0.0.1";
        e.Port = port_;
        return e;
    }

    std::vector<std::pair<int32_t, int32_t>> requestClocks;  // boots and time of each request

private:
    void Answer() {
        std::vector<uint8_t> buffer(4096);
        TEndpoint from;
        const size_t n = handle_->ReceiveFrom(from, buffer.data(), buffer.size());
        if (handle_->LastStatus() != ssOk) return;
        TWireloSnmpMessage in;
        if (in.Decode(std::span<const uint8_t>(buffer.data(), n)) != TSnmpDecodeKind::Ok) return;
        // A client that does not know the agent's engine yet sends an empty authoritative engine
        // ID. Such messages are kept out of requestClocks, so its size counts real requests only.
        const bool discovery = in.AuthoritativeEngineId.empty();
        if (!discovery) requestClocks.emplace_back(in.EngineBoots, in.EngineTime);
        TWireloSnmpMessage out;
        out.MsgId = in.MsgId;
        out.PduType = kSnmpPduReport;
        out.RequestId = in.RequestId;
        out.AuthoritativeEngineId = engineId_;
        out.ContextEngineId = engineId_;
        out.UserName = in.UserName;
        // The two clocks differ so that a recorded request shows which one it ran on. Every later
        // request gets 7 and 5000 again, even one already using them, so a resend meets a second
        // refusal.
        out.EngineBoots = discovery ? 5 : 7;
        out.EngineTime = discovery ? 100 : 5000;
        out.AddVarBind(discovery ? "1.3.6.1.6.3.15.1.1.4.0" : "1.3.6.1.6.3.15.1.1.2.0", 0x41 /* Counter32 */,
                       {1});
        TWireloSnmpUsmKeys none;
        // The discovery answer is never signed, since the client needs the engine ID in it before
        // it can localise a key. Only the later reports depend on the authentic flag.
        const bool sign = !discovery && authentic_;
        uint64_t salt = 0;
        const TSnmpBytes bytes = UsmEncodeMessage(out, sign ? keys_ : none, salt, false);
        handle_->SendTo(from, bytes.data(), bytes.size());
    }

    bool authentic_;
    TWireloAsyncUdp* handle_;
    uint16_t port_ = 0;
    TSnmpBytes engineId_ = {0x80, 0x00, 0x1f, 0x88, 0x04, 'q', 'v'};
    TWireloSnmpUsmKeys keys_;
};

}  // namespace

TEST_F(SnmpAsync, ResendsOnceOnTheClockOfAnAuthenticatedNotInTimeWindowReport) {
    // Signed reports should give discovery, a request at 5/100, a report, a resend at 7/5000 and a
    // second report that ends it. Unsigned ones should end at the first report. Outcome and error
    // text are the same in both rounds, so only the recorded clocks tell them apart.
    for (const bool authentic : {true, false}) {
        SCOPED_TRACE(authentic ? "authenticated reports" : "unauthenticated reports");
        ended_ = Ended();
        ClockAgent agent(engine_, authentic);
        snmp_.Version = TWireloSnmpVersion::svV3;
        snmp_.UserName = "clock";
        snmp_.AuthType = TWireloSnmpAuthType::satSha1;
        snmp_.AuthPassword = ClockAgent::kPhrase;
        snmp_.PrivType = TWireloSnmpPrivType::sptNone;
        snmp_.Timeout = 5000;
        snmp_.Get(agent.Endpoint(), "1.3.6.1.2.1.1.5.0");
        uint64_t now = 1000000;
        // Each round lets the client act and then delivers datagrams to whichever side has them.
        // The bound of 50 keeps a stalled exchange from hanging the test, and it moves the
        // invented clock by at most 50 against a Timeout of 5000.
        for (int i = 0; i < 50 && ended_.failed + ended_.done == 0; ++i) {
            snmp_.Service(now);
            engine_.Poll(100);
            now += 1;  // well inside one timeout: only replies move the request on
        }
        ASSERT_EQ(ended_.failed, 1);
        EXPECT_EQ(ended_.outcome, TWireloSnmpOutcome::soNotInTimeWindow);
        EXPECT_EQ(ended_.errorText, "agent reported " + UsmOutcomeName(TWireloSnmpOutcome::soNotInTimeWindow) +
                                        " (1.3.6.1.6.3.15.1.1.2.0)");
        if (authentic) {
            // The first request runs on the discovered clock, the one resend on the reported one.
            ASSERT_EQ(agent.requestClocks.size(), 2u);
            EXPECT_EQ(agent.requestClocks[0], std::make_pair(5, 100));
            EXPECT_EQ(agent.requestClocks[1], std::make_pair(7, 5000));
        } else {
            ASSERT_EQ(agent.requestClocks.size(), 1u);  // an unproven clock is no reason to resend
            EXPECT_EQ(agent.requestClocks[0], std::make_pair(5, 100));
        }
        // Lets the client free the finished request before this round's agent goes away and the
        // next round reuses the client.
        snmp_.Service(now);
    }
}
