// The SNMP client's failures that come before any datagram leaves, and its master-key
// cache. Nothing here reaches the network: each request fails at its first Service.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/snmp/Wirelo.Snmp.Async.h"

using namespace quenvail::net;

namespace {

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

    void Record(TWireloSnmpRequest* r, int& counter) {
        ++counter;
        ended_.outcome = r->Outcome;
        ended_.errorText = r->ErrorText;
        ended_.phase = r->Phase;
    }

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
        ended_ = Ended();
        snmp_.Timeout = c.timeout;
        snmp_.Version = c.version;
        snmp_.AuthType = c.auth;
        snmp_.PrivType = c.priv;
        snmp_.AuthPassword.clear();  // the v3 cases fail on it or before it
        snmp_.PrivPassword = "secret-phrase-1";
        TWireloSnmpRequest* request = snmp_.Get(Loopback(), c.oid);
        ASSERT_NE(request, nullptr);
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
        if (c.version != TWireloSnmpVersion::svV3) {
            EXPECT_EQ(ended_.errorText.rfind("SNMP: ", 0), 0u);
        }
        EXPECT_EQ(ended_.errorText.find("secret-phrase-1"), std::string::npos);
        EXPECT_EQ(engine_.HandleCount(), 0u);  // nothing was sent
        EXPECT_EQ(snmp_.PendingCount(), 0u);
    }
}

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
    snmp_.Get(Loopback(), "1.3.6.1.2.1.1.5.0");
    EXPECT_EQ(snmp_.MasterKeyDerivations(), 3u);
}
