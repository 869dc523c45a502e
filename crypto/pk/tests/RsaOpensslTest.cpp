// RSA signature verification against signatures made by openssl: keys of 1024, 1025,
// 2048, 3072 and 4096 bits generated at test time (each once per test binary, all that a
// test asks for in one parallel run), PKCS#1 v1.5 and PSS signatures for MD5 (v1.5 only)
// and SHA-1 to SHA-512; every one verifies, and a flipped bit in the signature or the
// digest makes it fail. Malformed keys and signatures answer false without raising.

#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/Wirelo.Crypto.h"
#include "crypto/tests/CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace quenvail::crypto {
namespace {

using testsupport::TempDir;
using testsupport::WriteFile;
using HA = TWireloCryptoHashAlgorithm;
using Padding = TWireloCryptoRsaPadding;

struct THashCase {
    HA hash;
    const char* name;  // openssl's digest name
};
const THashCase kHashes[] = {{HA::haMD5, "md5"},       {HA::haSHA1, "sha1"},     {HA::haSHA224, "sha224"},
                             {HA::haSHA256, "sha256"}, {HA::haSHA384, "sha384"}, {HA::haSHA512, "sha512"}};

struct TKey {
    int32_t bits = 0;
    std::string pem;
    TBytes n, e;
};

// PSS with a salt as long as the hash needs emLen >= 2·hLen + 2: SHA-512 does not fit a
// 1024-bit modulus. MD5 is signed with PKCS#1 v1.5 only.
bool PssFits(int32_t bits, std::size_t hashLength) { return std::size_t(bits - 1 + 7) / 8 >= 2 * hashLength + 2; }
bool PssWanted(bool withPss, int32_t bits, const std::string& hash, std::size_t hashLength) {
    return withPss && hash != "md5" && PssFits(bits, hashLength);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TBytes ReadBytes(const std::string& path) {
    const std::string text = ReadText(path);
    return TBytes(text.begin(), text.end());
}

// Background jobs of a shell script: each one's pid is kept, and the script fails when
// any of them failed.
const char* const kRememberJob = "jobs=\"$jobs $!\"\n";
const char* const kWaitForJobs = "for job in $jobs; do wait $job || exit 1; done\n";

::quenvail::testsupport::ExecResult RunShell(const std::string& script) {
    return ::quenvail::testsupport::RunProcess({"/bin/sh", "-c", script}, std::chrono::seconds(120));
}

// "Modulus=HEX" and "publicExponent: 65537 (0x10001)" as openssl prints them.
TBytes ParseModulus(const std::string& text) {
    const std::size_t at = text.find("Modulus=");
    if (at == std::string::npos) return {};
    std::istringstream rest(text.substr(at + 8));
    std::string hex;
    rest >> hex;
    return HexToBytes(hex);
}

TBytes ParseExponent(const std::string& text) {
    const std::size_t at = text.find("publicExponent:");
    const std::size_t open = text.find("(0x", at);
    const std::size_t close = text.find(')', open);
    if (at == std::string::npos || open == std::string::npos || close == std::string::npos) return {};
    return HexToBytes(text.substr(open + 3, close - open - 3));
}

class RsaOpenssl : public ::testing::Test {
protected:
    // The keys of the given sizes, made on first use and kept for the rest of the binary.
    // The 3072-bit key has exponent 3, the others 65537.
    static std::vector<const TKey*> Keys(const std::vector<int32_t>& sizes) {
        Store& store = TheStore();
        std::string script;
        for (int32_t bits : sizes) {
            if (store.keys.count(bits) != 0) continue;
            const std::string base = store.dir.File("k" + std::to_string(bits));
            script += "(set -e; openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" + std::to_string(bits) +
                      (bits == 3072 ? " -pkeyopt rsa_keygen_pubexp:3" : "") + " -out " + base + ".pem 2>/dev/null; openssl rsa -in " + base +
                      ".pem -noout -modulus -text > " + base + ".txt) &\n" + kRememberJob;
        }
        if (!script.empty()) {
            const auto run = RunShell(script + kWaitForJobs);
            EXPECT_TRUE(run.Ok()) << "openssl key generation: " << run.Describe();
        }
        std::vector<const TKey*> keys;
        for (int32_t bits : sizes) {
            auto found = store.keys.find(bits);
            if (found == store.keys.end()) {
                TKey key;
                key.bits = bits;
                key.pem = store.dir.File("k" + std::to_string(bits) + ".pem");
                const std::string text = ReadText(store.dir.File("k" + std::to_string(bits) + ".txt"));
                key.n = ParseModulus(text);
                key.e = ParseExponent(text);
                EXPECT_FALSE(key.n.empty() || key.e.empty()) << "no key of " << bits << " bits from openssl";
                found = store.keys.emplace(bits, std::move(key)).first;
            }
            keys.push_back(&found->second);
        }
        return keys;
    }

    // Signatures of each key over the digest of each hash, keyed by (bits, hash name, pss).
    using TSignatures = std::map<std::tuple<int32_t, std::string, bool>, TBytes>;
    static TSignatures Sign(const std::vector<const TKey*>& keys, const std::map<std::string, TBytes>& digests,
                            bool withPss) {
        Store& store = TheStore();
        std::string script;
        for (const TKey* key : keys) {
            script += "(set -e";
            for (const auto& [name, digest] : digests) {
                const std::string in = store.dir.File("d-" + name + ".bin");
                EXPECT_TRUE(WriteFile(in, digest.data(), digest.size()));
                for (bool pss : {false, true}) {
                    if (pss && !PssWanted(withPss, key->bits, name, digest.size())) continue;
                    script += "; openssl pkeyutl -sign -inkey " + key->pem + " -in " + in + " -out " +
                              SignatureFile(key->bits, name, pss) + " -pkeyopt digest:" + name +
                              (pss ? " -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:digest" : "");
                }
            }
            script += ") &\n" + std::string(kRememberJob);
        }
        const auto run = RunShell(script + kWaitForJobs);
        EXPECT_TRUE(run.Ok()) << "openssl signing: " << run.Describe();
        TSignatures signatures;
        for (const TKey* key : keys)
            for (const auto& [name, digest] : digests)
                for (bool pss : {false, true})
                    if (!pss || PssWanted(withPss, key->bits, name, digest.size()))
                        signatures[{key->bits, name, pss}] = ReadBytes(SignatureFile(key->bits, name, pss));
        return signatures;
    }

private:
    struct Store {
        TempDir dir;
        std::map<int32_t, TKey> keys;
    };
    static Store& TheStore() {
        static Store store;
        return store;
    }
    static std::string SignatureFile(int32_t bits, const std::string& hash, bool pss) {
        return TheStore().dir.File("s-" + std::to_string(bits) + "-" + hash + (pss ? "-pss" : "-v15") + ".bin");
    }
};

std::map<std::string, TBytes> DigestsOf(const std::string& message) {
    std::map<std::string, TBytes> digests;
    for (const THashCase& h : kHashes) digests[h.name] = ComputeHash(h.hash, TBytes(message.begin(), message.end()));
    return digests;
}

TBytes FlipBit(TBytes bytes, std::size_t bit) {
    bytes[(bit / 8) % bytes.size()] ^= uint8_t(1u << (bit % 8));
    return bytes;
}

TEST_F(RsaOpenssl, EverySignatureVerifiesAndFailsWithOneBitChanged) {
    const auto keys = Keys({1024, 1025, 2048, 3072, 4096});
    ASSERT_FALSE(HasFailure());
    const auto digests = DigestsOf("signed by openssl");
    const TSignatures signatures = Sign(keys, digests, true);
    ASSERT_FALSE(HasFailure());

    std::size_t bit = 0;
    for (const TKey* key : keys) {
        for (const THashCase& h : kHashes) {
            const TBytes& digest = digests.at(h.name);
            for (bool pss : {false, true}) {
                if (pss && !PssWanted(true, key->bits, h.name, digest.size())) continue;
                const Padding padding = pss ? Padding::rpPss : Padding::rpPkcs1v15;
                const TBytes& sig = signatures.at({key->bits, h.name, pss});
                SCOPED_TRACE(std::to_string(key->bits) + " bits, " + h.name + (pss ? ", PSS" : ", PKCS#1 v1.5"));
                ASSERT_EQ(sig.size(), key->n.size());
                EXPECT_TRUE(RsaVerify(h.hash, padding, digest, sig, key->n, key->e, -1));
                // A different bit each time, spread over the whole signature and digest.
                bit += 8 * 37 + 3;
                EXPECT_FALSE(RsaVerify(h.hash, padding, digest, FlipBit(sig, bit), key->n, key->e, -1));
                EXPECT_FALSE(RsaVerify(h.hash, padding, FlipBit(digest, bit), sig, key->n, key->e, -1));
                // The other padding never accepts it.
                const Padding other = pss ? Padding::rpPkcs1v15 : Padding::rpPss;
                EXPECT_FALSE(RsaVerify(h.hash, other, digest, sig, key->n, key->e, -1));
                if (pss) {
                    // The salt is as long as the hash: naming that length works, others fail.
                    const auto hashLength = int32_t(digest.size());
                    EXPECT_TRUE(RsaVerify(h.hash, padding, digest, sig, key->n, key->e, hashLength));
                    EXPECT_FALSE(RsaVerify(h.hash, padding, digest, sig, key->n, key->e, hashLength - 1));
                    EXPECT_FALSE(RsaVerify(h.hash, padding, digest, sig, key->n, key->e, 0));
                }
            }
        }
    }
}

// 1025 bits: emBits = 1024 fills emLen = 128 bytes exactly, so the 129-byte result of
// the public operation carries one extra leading zero byte in front of the encoding.
TEST_F(RsaOpenssl, PssWithModulusOfOneBitPastAByte) {
    const TKey& key = *Keys({1025})[0];
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(key.n.size(), 129u);
    const auto digests = DigestsOf("one bit past a byte");
    const TSignatures signatures = Sign({&key}, digests, true);
    ASSERT_FALSE(HasFailure());
    int checked = 0;
    for (const THashCase& h : kHashes) {
        if (!PssWanted(true, 1025, h.name, digests.at(h.name).size())) continue;
        ++checked;
        const TBytes& sig = signatures.at({1025, h.name, true});
        const TBytes encoded = RsaPublicOperation(sig, key.e, key.n);
        ASSERT_EQ(encoded.size(), 129u) << h.name;
        EXPECT_EQ(encoded[0], 0x00) << h.name;
        EXPECT_EQ(encoded[128], 0xBC) << h.name;
        EXPECT_TRUE(RsaVerify(h.hash, Padding::rpPss, digests.at(h.name), sig, key.n, key.e, -1)) << h.name;
    }
    EXPECT_EQ(checked, 4);  // SHA-1 to SHA-384
}

TBytes Prefixed(const TBytes& bytes, std::size_t zeros) {
    TBytes out(zeros, 0x00);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// a + b for big-endian numbers of equal length, carried into one more leading byte.
TBytes AddBigEndian(const TBytes& a, const TBytes& b) {
    TBytes sum(a.size() + 1);
    unsigned carry = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        const unsigned v = unsigned(a[i]) + b[i] + carry;
        sum[i + 1] = uint8_t(v);
        carry = v >> 8;
    }
    sum[0] = uint8_t(carry);
    return sum;
}

TEST_F(RsaOpenssl, MalformedKeysAndSignaturesGiveFalse) {
    const TKey& key = *Keys({1025})[0];
    ASSERT_FALSE(HasFailure());
    const auto digests = DigestsOf("malformed inputs");
    const TSignatures signatures = Sign({&key}, digests, true);
    ASSERT_FALSE(HasFailure());
    const TBytes& digest = digests.at("sha256");
    const TBytes& sig = signatures.at({1025, "sha256", false});
    const TBytes& pssSig = signatures.at({1025, "sha256", true});
    const TBytes& n = key.n;
    const TBytes& e = key.e;
    // The encoded block itself, which exponent 1 would pass through unchanged.
    const TBytes encoded = RsaPublicOperation(sig, e, n);
    // sig + n is the same residue; 1025 bits leave room for it in 129 bytes.
    const TBytes sigPlusN = AddBigEndian(sig, n);
    ASSERT_EQ(sigPlusN[0], 0);
    const TBytes wrapped(sigPlusN.begin() + 1, sigPlusN.end());
    TBytes evenN = n;
    evenN.back() &= 0xFE;
    TBytes shortDigest = digest;
    shortDigest.pop_back();

    struct Case {
        const char* what;
        Padding padding;
        TBytes digest, signature, n, e;
        int32_t salt;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"valid", Padding::rpPkcs1v15, digest, sig, n, e, -1, true},
        {"leading zero bytes on modulus and exponent", Padding::rpPkcs1v15, digest, sig, Prefixed(n, 3), Prefixed(e, 2), -1, true},
        {"valid PSS", Padding::rpPss, digest, pssSig, n, e, -1, true},
        {"signature one byte short", Padding::rpPkcs1v15, digest, TBytes(sig.begin() + 1, sig.end()), n, e, -1, false},
        {"signature with a leading zero byte", Padding::rpPkcs1v15, digest, Prefixed(sig, 1), n, e, -1, false},
        {"signature equal to the modulus", Padding::rpPkcs1v15, digest, n, n, e, -1, false},
        {"signature plus the modulus", Padding::rpPkcs1v15, digest, wrapped, n, e, -1, false},
        {"exponent 1 with the encoded block as signature", Padding::rpPkcs1v15, digest, encoded, n, {0x01}, -1, false},
        {"exponent 2", Padding::rpPkcs1v15, digest, sig, n, {0x02}, -1, false},
        {"even exponent", Padding::rpPkcs1v15, digest, sig, n, {0x01, 0x00, 0x00}, -1, false},
        {"zero exponent", Padding::rpPkcs1v15, digest, sig, n, {0x00, 0x00}, -1, false},
        {"empty exponent", Padding::rpPkcs1v15, digest, sig, n, {}, -1, false},
        {"even modulus", Padding::rpPkcs1v15, digest, sig, evenN, e, -1, false},
        {"empty modulus", Padding::rpPkcs1v15, digest, sig, {}, e, -1, false},
        {"zero modulus", Padding::rpPkcs1v15, digest, TBytes(), TBytes(4, 0), e, -1, false},
        {"digest one byte short", Padding::rpPkcs1v15, shortDigest, sig, n, e, -1, false},
        {"PSS digest one byte short", Padding::rpPss, shortDigest, pssSig, n, e, -1, false},
        {"PSS salt length -2", Padding::rpPss, digest, pssSig, n, e, -2, false},
        {"PSS salt longer than the block", Padding::rpPss, digest, pssSig, n, e, 1000, false},
        {"unknown padding", Padding(2), digest, sig, n, e, -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RsaVerify(HA::haSHA256, c.padding, c.digest, c.signature, c.n, c.e, c.salt), c.expected) << c.what;

    EXPECT_EQ(testsupport::CryptoErrorOf([&] { (void)RsaVerify(HA(6), Padding::rpPkcs1v15, digest, sig, n, e, -1); })
                  .first,
              "Unsupported hash algorithm");
}

}  // namespace
}  // namespace quenvail::crypto
