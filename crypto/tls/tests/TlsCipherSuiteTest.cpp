// The cipher suite table: its code points and names against the TLS stacks installed on
// the system, and the rules that tie parameters to protocol versions.

#include "crypto/tls/Wirelo.Tls.Types.h"
#include "tests/support/TlsStacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace quenvail::crypto::tls {
namespace {

using V = TWireloTlsVersion;
using H = TWireloCryptoHashAlgorithm;
namespace ts = ::quenvail::testsupport;

// GnuTLS names a suite without "WITH", says "SHA1" for "SHA" and leaves the hash out of
// its TLS 1.2 ChaCha20 suites: our standard name as GnuTLS writes it.
std::string GnutlsStyleName(std::string name) {
    const std::size_t with = name.find("_WITH_");
    if (with == std::string::npos) return name;  // TLS 1.3: the same
    name.erase(with, 5);
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, "_SHA") == 0) name += "1";
    const std::string chacha = "CHACHA20_POLY1305_SHA256";
    if (name.size() >= chacha.size() && name.compare(name.size() - chacha.size(), chacha.size(), chacha) == 0)
        name.resize(name.size() - 7);
    return name;
}

// Each suite of ours against every stack that lists its code: the names must agree, and
// at least one stack must know it. A stack built or configured without some suites (no
// 3DES, no finite-field DHE) confirms fewer, and the others must make up for it; but each
// stack must answer, and confirm the suites that every current build of it has, so that
// a broken listing cannot leave the other stack checking alone.
TEST(TlsCipherSuites, CodesAndNamesMatchTheSystemTlsStacks) {
    const ts::SuiteList& openssl = ts::OpensslKnownSuites();
    const ts::SuiteList& gnutls = ts::GnutlsKnownSuites();
    ASSERT_TRUE(openssl.Answered()) << openssl.asked << " failed: " << openssl.error;
    ASSERT_TRUE(gnutls.Answered()) << gnutls.asked << " failed: " << gnutls.error;
    // TLS 1.3's three and ECDHE with AES-GCM.
    const std::set<uint16_t> everywhere = {0x1301, 0x1302, 0x1303, 0xC02B, 0xC02C, 0xC02F, 0xC030};
    int ours = 0, byOpenssl = 0, byGnutls = 0;
    for (const auto& [code, cname] : CipherSuiteTable()) {
        const std::string name = cname;
        ++ours;
        EXPECT_EQ(CipherSuiteName(code), cname);
        bool known = false;
        if (const auto it = openssl.suites.find(code); it != openssl.suites.end()) {
            EXPECT_EQ(it->second, name) << "openssl names " << ts::SuiteCodeText(code) << " differently";
            ++byOpenssl;
            known = true;
        } else {
            EXPECT_FALSE(everywhere.contains(code)) << openssl.asked << " leaves out " << name;
        }
        if (const auto it = gnutls.suites.find(code); it != gnutls.suites.end()) {
            EXPECT_EQ(it->second, GnutlsStyleName(name)) << "gnutls names " << ts::SuiteCodeText(code) << " differently";
            ++byGnutls;
            known = true;
        } else {
            EXPECT_FALSE(everywhere.contains(code)) << gnutls.asked << " leaves out " << name;
        }
        EXPECT_TRUE(known) << name << " (" << ts::SuiteCodeText(code) << ") is unknown to every TLS stack here";
    }
    EXPECT_EQ(ours, 33);
    std::printf("[ stacks   ] of our %d suites, openssl confirmed %d, gnutls %d\n", ours, byOpenssl, byGnutls);
    EXPECT_EQ(CipherSuiteName(0x00FF), nullptr);
}

// Everything the name says must be in the parameters: key exchange, authentication,
// cipher and key size, CBC or AEAD, MAC hash, PRF hash.
TEST(TlsCipherSuites, ParametersAgreeWithTheSuiteName) {
    for (const auto& [code, cname] : CipherSuiteTable()) {
        const std::string name = cname;
        const bool tls13 = name.find("_WITH_") == std::string::npos;
        TWireloTlsCipherSuiteParams p;
        ASSERT_TRUE(GetCipherSuiteParams(code, tls13 ? V::tvTls13 : V::tvTls12, p)) << name;
        const auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
        SCOPED_TRACE(name);
        EXPECT_EQ(p.Suite, code);
        EXPECT_EQ(p.IsCbc, has("_CBC_"));
        if (tls13) {
            EXPECT_EQ(p.KeyExchange, TWireloTlsKeyExchange::kxNone);
            EXPECT_EQ(p.Authentication, TWireloTlsAuthentication::auNone);
        } else {
            EXPECT_EQ(p.KeyExchange, has("ECDHE_") ? TWireloTlsKeyExchange::kxEcdhe
                                     : has("DHE_") ? TWireloTlsKeyExchange::kxDhe
                                                   : TWireloTlsKeyExchange::kxRsa);
            EXPECT_EQ(p.Authentication, has("_ECDSA_") ? TWireloTlsAuthentication::auEcdsa
                                                       : TWireloTlsAuthentication::auRsa);
        }
        if (has("3DES")) {
            EXPECT_EQ(p.Cipher, TWireloCryptoCipherAlgorithm::ca3DES);
            EXPECT_EQ(p.KeyLength, 24);
            EXPECT_EQ(p.BlockSize, 8);
        } else if (has("CHACHA20")) {
            EXPECT_EQ(p.Cipher, TWireloCryptoCipherAlgorithm::caChaCha20Poly1305);
            EXPECT_EQ(p.KeyLength, 32);
            EXPECT_EQ(p.FixedIvLength, 12);
        } else {
            EXPECT_EQ(p.Cipher, TWireloCryptoCipherAlgorithm::caAES);
            EXPECT_EQ(p.KeyLength, has("AES_128") ? 16 : 32);
            EXPECT_EQ(p.BlockSize, p.IsCbc ? 16 : 0);
            if (has("_GCM_")) {
                EXPECT_EQ(p.FixedIvLength, tls13 ? 12 : 4);
            }
        }
        if (p.IsCbc) {
            EXPECT_EQ(p.FixedIvLength, 0);
            const bool sha1 = name.size() >= 4 && name.compare(name.size() - 4, 4, "_SHA") == 0;
            EXPECT_EQ(p.MacHash, sha1 ? H::haSHA1 : has("SHA384") ? H::haSHA384 : H::haSHA256);
            EXPECT_EQ(p.MacKeyLength, sha1 ? 20 : has("SHA384") ? 48 : 32);
        } else {
            EXPECT_EQ(p.MacKeyLength, 0);
            EXPECT_EQ(p.MacHash, H::haMD5);  // the zero value
        }
        EXPECT_EQ(p.PrfHash, has("SHA384") ? H::haSHA384 : H::haSHA256);
    }
}

TEST(TlsCipherSuites, ValidityByVersion) {
    struct Case {
        uint16_t suite;
        V version;
        bool valid;
    };
    const Case cases[] = {
        {0x002F, V::tvTls10, true},  {0x002F, V::tvTls11, true},  {0x002F, V::tvTls12, true},
        {0x002F, V::tvTls13, false}, {0xC00A, V::tvTls11, true},  {0xC024, V::tvTls11, false},
        {0xC024, V::tvTls12, true},  {0x009C, V::tvTls11, false}, {0x009C, V::tvTls12, true},
        {0x1301, V::tvTls12, false}, {0x1301, V::tvTls13, true},  {0x00FF, V::tvTls12, false},
        {0x002F, V::tvNone, false},  {0xCCA8, V::tvTls10, false}, {0x0000, V::tvTls12, false},
    };
    for (const Case& c : cases) {
        TWireloTlsCipherSuiteParams p;
        p.KeyLength = 99;  // must be cleared either way
        EXPECT_EQ(GetCipherSuiteParams(c.suite, c.version, p), c.valid) << std::hex << c.suite;
        EXPECT_EQ(p.Suite, c.suite);
        EXPECT_EQ(p.Version, c.version);
        if (!c.valid) {
            EXPECT_EQ(p.KeyLength, 0) << std::hex << c.suite;
        }
    }
    // Only the twelve SHA-1 CBC suites work below TLS 1.2.
    int legacy = 0;
    for (const auto& [code, name] : CipherSuiteTable()) {
        TWireloTlsCipherSuiteParams p;
        if (GetCipherSuiteParams(code, V::tvTls10, p)) {
            ++legacy;
            EXPECT_TRUE(p.IsCbc);
            EXPECT_EQ(p.MacHash, H::haSHA1);
            EXPECT_EQ(p.PrfHash, H::haSHA256);
        }
    }
    EXPECT_EQ(legacy, 12);
}

TEST(TlsCipherSuites, Tls10CbcTakesItsFirstIvFromTheKeyBlock) {
    TWireloTlsCipherSuiteParams p;
    ASSERT_TRUE(GetCipherSuiteParams(0x002F, V::tvTls10, p));
    EXPECT_EQ(p.FixedIvLength, 16);
    EXPECT_EQ(p.BlockSize, 16);
    ASSERT_TRUE(GetCipherSuiteParams(0x000A, V::tvTls10, p));
    EXPECT_EQ(p.FixedIvLength, 8);
    ASSERT_TRUE(GetCipherSuiteParams(0x002F, V::tvTls11, p));
    EXPECT_EQ(p.FixedIvLength, 0);
    ASSERT_TRUE(GetCipherSuiteParams(0x002F, V::tvTls12, p));
    EXPECT_EQ(p.FixedIvLength, 0);
}

TEST(TlsVersions, WireValues) {
    EXPECT_EQ(TlsVersionToWire(V::tvNone), 0);
    EXPECT_EQ(TlsVersionToWire(V::tvTls10), 0x0301);
    EXPECT_EQ(TlsVersionToWire(V::tvTls11), 0x0302);
    EXPECT_EQ(TlsVersionToWire(V::tvTls12), 0x0303);
    EXPECT_EQ(TlsVersionToWire(V::tvTls13), 0x0304);
    EXPECT_EQ(TlsVersionToWire(static_cast<V>(9)), 0);
    EXPECT_EQ(static_cast<int>(V::tvTls12), 1);
    EXPECT_EQ(static_cast<int>(V::tvTls13), 2);
}

TEST(TlsBytes, ConstantTimeEqual) {
    EXPECT_TRUE(ConstantTimeEqual({}, {}));
    EXPECT_FALSE(ConstantTimeEqual({1}, {}));
    EXPECT_FALSE(ConstantTimeEqual({1, 2}, {1, 2, 3}));
    EXPECT_TRUE(ConstantTimeEqual({1, 2, 3}, {1, 2, 3}));
    EXPECT_FALSE(ConstantTimeEqual({1, 2, 3}, {1, 2, 4}));
    EXPECT_FALSE(ConstantTimeEqual({0, 2, 3}, {1, 2, 3}));
    TBytes secret{1, 2, 3};
    WipeBytes(secret);
    EXPECT_TRUE(secret.empty());
}

}  // namespace
}  // namespace quenvail::crypto::tls
