// The TLS stack probes: a probe that could not ask its stack is an error that says what
// went wrong, never an empty list; and the GnuTLS peers run under the tests' own policy
// whatever GNUTLS_SYSTEM_PRIORITY_FILE the run inherited, unless the project's own
// variable chooses a file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TlsStacks.h"

namespace quenvail::testsupport {
namespace {

// TLS_DHE_RSA_WITH_AES_128_GCM_SHA256 alone, then with every key exchange on.
const std::string kDhePriority = "NONE:+VERS-TLS1.2:+AES-128-GCM:+AEAD:+SIGN-ALL:+GROUP-ALL:+COMP-NULL:+DHE-RSA";
constexpr uint16_t kDheSuite = 0x009E, kEcdheSuite = 0xC02F;

// A GnuTLS policy that refuses the DHE-RSA key exchange.
std::string WriteNoDhePolicy(const TempFolder& folder) {
    const std::string path = folder / "no-dhe.conf";
    std::ofstream(path) << "[overrides]\ntls-disabled-kx = DHE-RSA\n";
    return path;
}

TEST(TlsStacks, AGnutlsProbeThatCannotAskIsAnErrorThatSaysWhy) {
    // A PATH that has env (which starts gnutls-cli) but no gnutls-cli.
    const TempFolder bin("qv-no-gnutls");
    std::filesystem::create_symlink("/usr/bin/env", bin / "env");
    const std::string noDhe = WriteNoDhePolicy(bin);
    const std::string current = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    struct Probe {
        const char* what;
        std::string priority;
        std::string path;
        std::optional<std::string> policy;  // the project's choice of priority file
        const char* said;                   // in the error
    };
    const Probe probes[] = {
        {"gnutls-cli missing", kDhePriority, bin.Path(), std::nullopt, "gnutls-cli"},
        {"a priority it rejects", "NONE:+VERS-TLS1.2:+NO-SUCH-CIPHER", current, std::nullopt, "NO-SUCH-CIPHER"},
        {"a priority the policy leaves nothing of", kDhePriority, current, noDhe, "listed no suite"},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.what);
        const ScopedEnv path("PATH", probe.path);
        const ScopedEnv policy(kGnutlsPolicyVariable, probe.policy);
        const SuiteList list = GnutlsOfferedSuites(probe.priority);
        EXPECT_FALSE(list.Answered());
        EXPECT_TRUE(list.suites.empty());
        EXPECT_NE(list.error.find(probe.said), std::string::npos) << list.error;
        EXPECT_NE(list.Describe("X").find(list.asked + " failed: "), std::string::npos) << list.Describe("X");
    }
    const SuiteList list = GnutlsOfferedSuites(kDhePriority + ":+KX-ALL");
    ASSERT_TRUE(list.Answered()) << list.error;
    EXPECT_TRUE(list.suites.contains(kEcdheSuite));
    EXPECT_NE(list.asked.find("gnutls-cli --priority " + kDhePriority), std::string::npos) << list.asked;
}

TEST(TlsStacks, GnutlsPeersKeepTheirOwnPolicyUnlessTheProjectChoosesOne) {
    const TempFolder folder("qv-gnutls-hardened");
    const std::string hardened = WriteNoDhePolicy(folder);
    const std::string priority = kDhePriority + ":+KX-ALL";
    {
        // What a profile or an image may hand down: not a choice of these tests.
        const ScopedEnv inherited("GNUTLS_SYSTEM_PRIORITY_FILE", hardened);
        const ScopedEnv unchosen(kGnutlsPolicyVariable, std::nullopt);
        const SuiteList list = GnutlsOfferedSuites(priority);
        ASSERT_TRUE(list.Answered()) << list.error;
        EXPECT_TRUE(list.suites.contains(kDheSuite)) << list.asked;
        EXPECT_EQ(GnutlsPolicyText().find(hardened), std::string::npos) << GnutlsPolicyText();
    }
    {
        const ScopedEnv chosen(kGnutlsPolicyVariable, hardened);
        const SuiteList list = GnutlsOfferedSuites(priority);
        ASSERT_TRUE(list.Answered()) << list.error;
        EXPECT_FALSE(list.suites.contains(kDheSuite)) << list.asked;
        EXPECT_TRUE(list.suites.contains(kEcdheSuite)) << list.asked;
        EXPECT_NE(GnutlsPolicyText().find(hardened), std::string::npos) << GnutlsPolicyText();
        const std::vector<std::string> prefix = GnutlsPolicyPrefix();
        ASSERT_EQ(prefix.size(), 2u);
        EXPECT_EQ(prefix[1], "GNUTLS_SYSTEM_PRIORITY_FILE=" + hardened);
    }
}

}  // namespace
}  // namespace quenvail::testsupport
