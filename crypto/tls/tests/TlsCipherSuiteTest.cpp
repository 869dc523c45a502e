// The cipher suite table: its code points and names against the two TLS stacks installed
// on the system, and the rules that tie parameters to protocol versions.

#include "crypto/tls/Wirelo.Tls.Types.h"
#include "tests/netns/Process.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

namespace quenvail::crypto::tls {
namespace {

using ::quenvail::testsupport::RunProcess;
using V = TWireloTlsVersion;
using H = TWireloCryptoHashAlgorithm;

// Two hexadecimal bytes written as "0xC0,0x2F" or "0xc0, 0x2f" at pos; -1 when not there.
int CodeAt(const std::string& line, std::size_t pos) {
    if (pos == std::string::npos || pos + 4 > line.size()) return -1;
    const std::size_t second = line.find("0x", pos + 4);
    if (line.compare(pos, 2, "0x") != 0 || second == std::string::npos || second > pos + 6) return -1;
    try {
        return std::stoi(line.substr(pos + 2, 2), nullptr, 16) << 8 | std::stoi(line.substr(second + 2, 2), nullptr, 16);
    } catch (const std::exception&) {
        return -1;
    }
}

// code -> IANA name, from lines such as "   0xC0,0x2F - TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256 ...".
std::map<uint16_t, std::string> OpensslSuites() {
    const auto run = RunProcess({"openssl", "ciphers", "-V", "-stdname", "ALL:COMPLEMENTOFALL:@SECLEVEL=0"});
    EXPECT_TRUE(run.Ok()) << run.Describe();
    std::map<uint16_t, std::string> suites;
    std::istringstream text(run.out);
    for (std::string line; std::getline(text, line);) {
        const std::size_t at = line.find("0x");
        const std::size_t name = line.find(" - TLS_");
        const int code = at == std::string::npos ? -1 : CodeAt(line, at);
        if (code < 0 || name == std::string::npos) continue;
        const std::size_t end = line.find(' ', name + 3);
        suites[static_cast<uint16_t>(code)] = line.substr(name + 3, end - name - 3);
    }
    return suites;
}

// The 3DES suites by code, from lines such as "TLS_RSA_3DES_EDE_CBC_SHA1   0x00, 0x0a  TLS1.0".
std::set<uint16_t> GnutlsTripleDesSuites() {
    const auto run = RunProcess({"gnutls-cli", "--list"});
    if (!run.Ok()) return {};
    std::set<uint16_t> codes;
    std::istringstream text(run.out);
    for (std::string line; std::getline(text, line);) {
        const std::size_t nameEnd = line.find_first_of(" \t");
        if (line.rfind("TLS_", 0) != 0 || nameEnd == std::string::npos) continue;
        if (line.substr(0, nameEnd).find("3DES_EDE_CBC_SHA1") == std::string::npos) continue;
        const int code = CodeAt(line, line.find("0x", nameEnd));
        if (code >= 0) codes.insert(static_cast<uint16_t>(code));
    }
    return codes;
}

TEST(TlsCipherSuites, CodesAndNamesMatchTheSystemTlsStacks) {
    const auto openssl = OpensslSuites();
    ASSERT_GT(openssl.size(), 30u) << "openssl listed too few suites";
    const auto gnutls = GnutlsTripleDesSuites();
    ASSERT_FALSE(gnutls.empty()) << "gnutls-cli --list gave no 3DES suites (is gnutls-bin installed?)";
    int fromOpenssl = 0;
    int tripleDes = 0;
    for (const auto& [code, name] : CipherSuiteTable()) {
        const std::string ours = name;
        EXPECT_EQ(CipherSuiteName(code), name);
        if (const auto it = openssl.find(code); it != openssl.end()) {
            EXPECT_EQ(ours, it->second) << std::hex << code;
            ++fromOpenssl;
        } else {
            // The system's OpenSSL is built without 3DES; the other stack still lists them.
            EXPECT_NE(ours.find("3DES_EDE_CBC_SHA"), std::string::npos) << ours << " is unknown to openssl";
            EXPECT_TRUE(gnutls.count(code)) << ours << " is unknown to both stacks";
            ++tripleDes;
        }
    }
    EXPECT_EQ(fromOpenssl + tripleDes, 33);
    EXPECT_EQ(tripleDes, 4);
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
