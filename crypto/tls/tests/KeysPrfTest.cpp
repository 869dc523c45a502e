// The derivation functions against the openssl command line: the TLS 1.2 PRF with SHA-256
// and SHA-384 and the TLS 1.0/1.1 MD5/SHA-1 PRF over random secrets (odd lengths such as
// 47 included, where the two halves share a byte), labels, seeds and output lengths;
// HKDF-Expand-Label, Derive-Secret and the key update over random cases, with the label
// structure written here byte by byte. Then the size and range checks of each function.

#include "crypto/tls/Wirelo.Tls.Keys.h"
#include "crypto/tls/tests/KeysTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quenvail::crypto::tls {
namespace {

using crypto::testsupport::Concat;
using crypto::testsupport::Text;
using crypto::testsupport::ToHex;
using testsupport::HkdfExpandCall;
using testsupport::KdfCall;
using testsupport::RandomBytes;
using testsupport::RunOpensslKdf;
using testsupport::Tls1PrfCall;
using testsupport::TlsErrorInfo;
using testsupport::TlsErrorOf;
using HA = TWireloCryptoHashAlgorithm;

// About one label in three is a real TLS label; the others have 1 to maxLength characters.
// maxLength does not bound the real ones, the longest of which has 22 characters. The result is
// never empty, so the empty label needs a case of its own.
std::string RandomLabel(std::mt19937_64& rng, std::size_t maxLength) {
    static const std::string realLabels[] = {"master secret", "key expansion", "client finished",
                                             "extended master secret", "server finished"};
    if (rng() % 3 == 0) return realLabels[rng() % std::size(realLabels)];
    std::string label(1 + rng() % maxLength, ' ');
    // The 95 values run from the space, 32, to the tilde, 126. Staying below 128 matters because
    // the functions under test refuse labels that are not ASCII.
    for (char& c : label) c = static_cast<char>(' ' + rng() % 95);  // printable ASCII
    return label;
}

// HkdfLabel of RFC 8446 section 7.1, written without the code under test.
TBytes HkdfLabelBytes(int64_t length, const std::string& label, const TBytes& context) {
    // The prefix counts towards the label's length byte: "key" becomes the 9 bytes of "tls13 key",
    // and an empty label still gives 6.
    const std::string full = "tls13 " + label;
    // The output length is two bytes, high byte first: 8160 is written as 1F E0. Label and context
    // each get a single length byte, and the casts would silently cut larger sizes, so callers
    // must stay within 249 label characters and 255 context bytes.
    return Concat({{static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)},
                   {static_cast<uint8_t>(full.size())},
                   Text(full),
                   {static_cast<uint8_t>(context.size())},
                   context});
}

// Keeps the library's name and openssl's name of a hash together, so that a case cannot ask the
// two sides for different digests.
struct DigestInfo {
    HA algorithm;
    const char* openssl;
};
constexpr DigestInfo kSha256{HA::haSHA256, "SHA2-256"};
constexpr DigestInfo kSha384{HA::haSHA384, "SHA2-384"};

TWireloTlsCipherSuiteParams Aes128Gcm() {
    TWireloTlsCipherSuiteParams params;
    EXPECT_TRUE(GetCipherSuiteParams(0x1301, TWireloTlsVersion::tvTls13, params));
    return params;
}

// Each case goes to openssl and to the code under test with the same secret, label, seed and
// length. The openssl calls are batched, so results are matched by index.
TEST(KeysPrfTest, PrfsEqualOpensslTls1Prf) {
    std::mt19937_64 rng(0x7153'0001);
    // Secret lengths around the hash block sizes and odd ones, whose halves overlap.
    const std::size_t secretLengths[] = {1, 2, 3, 20, 32, 47, 48, 49, 63, 64, 65, 127, 128, 129, 200};
    // The order matters, because the case loop casts i % 3 to this type. Each of the three gets
    // 110 of the 330 cases.
    enum class Prf { Sha256, Sha384, Legacy };
    struct Case {
        Prf prf;
        TBytes secret;
        std::string label;
        TBytes seed;
        int64_t length;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 330; ++i) {
        Case c;
        c.prf = static_cast<Prf>(i % 3);
        // The first 45 cases walk through all 15 listed lengths, with three consecutive cases, one
        // per PRF, sharing each length: i of 15, 16 and 17 all take entry 5, which is 47 bytes.
        // Later cases draw 1 to 160 bytes.
        c.secret = RandomBytes(rng, i < 45 ? secretLengths[(i / 3) % std::size(secretLengths)] : 1 + rng() % 160);
        c.label = RandomLabel(rng, 40);
        c.seed = RandomBytes(rng, rng() % 4 == 0 ? 64 : rng() % 90);  // 64: two randoms
        // 12 and 48 bytes are the sizes of a Finished value and a master secret. As 11 and 3 have
        // no common factor, each PRF meets both sizes; the other cases ask for 1 to 300 bytes,
        // often ending inside a hash block.
        c.length = i % 11 == 0 ? 12 : i % 11 == 1 ? 48 : 1 + int64_t(rng() % 300);
        cases.push_back(std::move(c));
    }
    std::vector<KdfCall> calls;
    for (const Case& c : cases) {
        const char* digest = c.prf == Prf::Sha256 ? "SHA2-256" : c.prf == Prf::Sha384 ? "SHA2-384" : "MD5-SHA1";
        // The PRF is defined over the label followed by the seed, so openssl receives them joined,
        // whereas the functions under test take them apart.
        calls.push_back(Tls1PrfCall(digest, c.secret, Concat({Text(c.label), c.seed}), c.length));
    }
    const std::vector<TBytes> expected = RunOpensslKdf(calls);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const TBytes actual = c.prf == Prf::Legacy ? TlsPrfLegacy(c.secret, c.label, c.seed, c.length)
                                                   : TlsPrfHash(c.prf == Prf::Sha256 ? HA::haSHA256 : HA::haSHA384,
                                                                c.secret, c.label, c.seed, c.length);
        EXPECT_EQ(ToHex(actual), ToHex(expected[i]))
            << "case " << i << ": secret of " << c.secret.size() << " bytes, label \"" << c.label << "\", "
            << c.length << " bytes out";
    }
}

TEST(KeysPrfTest, HkdfExpandLabelEqualsOpensslHkdfExpand) {
    std::mt19937_64 rng(0x7153'0002);
    struct Case {
        DigestInfo digest;
        TBytes secret;
        std::string label;
        TBytes context;
        int64_t length;
        // Selects the function to call at the end. All three come down to one HKDF-Expand with a
        // label structure, so a single way of computing the expected value serves them all.
        enum { Label, Derive, Update } form;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 120; ++i) {
        const DigestInfo digest = i % 2 == 0 ? kSha256 : kSha384;
        const auto hashLength = static_cast<std::size_t>(HashLength(digest.algorithm));
        // One secret in five gets a random length from 1 to 100 bytes, since HkdfExpandLabel
        // itself does not insist on the hash length. Outputs of up to 700 bytes take many HKDF
        // blocks.
        Case c{digest, RandomBytes(rng, i % 5 == 0 ? 1 + rng() % 100 : hashLength), RandomLabel(rng, 60),
               RandomBytes(rng, i % 4 == 0 ? hashLength : rng() % 80), 1 + int64_t(rng() % 700), Case::Label};
        // The random sizes are replaced here because DeriveSecret refuses a secret or transcript
        // hash that is not exactly as long as the hash. It also takes no length argument, so the
        // case must record the hash length for openssl.
        if (i % 6 == 1) {  // Derive-Secret: a secret and a transcript hash of hash length
            c.secret = RandomBytes(rng, hashLength);
            c.context = RandomBytes(rng, hashLength);
            c.length = int64_t(hashLength);
            c.form = Case::Derive;
        } else if (i % 6 == 3) {  // key update: "traffic upd", no context
            // Tls13NextTrafficSecret receives only the hash and the secret. Label, empty context
            // and length are stored in the case so that the expected value is built from what the
            // function has to use internally.
            c.secret = RandomBytes(rng, hashLength);
            c.label = "traffic upd";
            c.context.clear();
            c.length = int64_t(hashLength);
            c.form = Case::Update;
        }
        cases.push_back(std::move(c));
    }
    // The longest output SHA-256 allows, and labels and contexts at their 255-byte limits.
    cases.push_back({kSha256, RandomBytes(rng, 32), "key", {}, 8160, Case::Label});
    // 249 characters and the 6 of "tls13 " make 255, the most a length byte can hold, and the
    // context is at the same limit.
    cases.push_back({kSha384, RandomBytes(rng, 48), std::string(249, 'x'), RandomBytes(rng, 255), 48, Case::Label});
    cases.push_back({kSha256, RandomBytes(rng, 32), "", {}, 16, Case::Label});

    std::vector<KdfCall> calls;
    // The structure is built from the final fields of each case, after the special forms have
    // replaced theirs.
    for (const Case& c : cases)
        calls.push_back(HkdfExpandCall(c.digest.openssl, c.secret, HkdfLabelBytes(c.length, c.label, c.context),
                                       c.length));
    const std::vector<TBytes> expected = RunOpensslKdf(calls);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const HA algorithm = c.digest.algorithm;
        // Derive and Update are called without a length, so a result of the wrong size also shows
        // up in the comparison below.
        const TBytes actual = c.form == Case::Derive   ? DeriveSecret(algorithm, c.secret, c.label, c.context)
                              : c.form == Case::Update ? Tls13NextTrafficSecret(algorithm, c.secret)
                                                       : HkdfExpandLabel(algorithm, c.secret, c.label, c.context, c.length);
        EXPECT_EQ(ToHex(actual), ToHex(expected[i])) << "case " << i << ": label \"" << c.label << "\", " << c.length
                                                     << " bytes out";
    }
}

// A length of zero is a valid request that gives an empty result; only negative lengths are
// refused, as the next test shows.
TEST(KeysPrfTest, ZeroLengthOutputsAreEmpty) {
    const TBytes secret(32, 0x11);
    EXPECT_TRUE(TlsPrfHash(HA::haSHA256, secret, "master secret", {}, 0).empty());
    EXPECT_TRUE(TlsPrfLegacy(secret, "master secret", {}, 0).empty());
    EXPECT_TRUE(HkdfExpandLabel(HA::haSHA256, secret, "key", {}, 0).empty());
}

TEST(KeysPrfTest, SizeAndRangeChecks) {
    // 32 and 48 bytes are the right sizes for SHA-256 and SHA-384, so each case can get one
    // argument wrong and keep the rest valid.
    const TBytes s32(32, 0x42);
    const TBytes s48(48, 0x42);
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    // The expected messages also pin the order of the checks. 8161 is 255 * 32 + 1 and fails the
    // hash limit, while 65536 breaks both limits and must report the 16-bit one. Under SHA-384 the
    // 48-byte transcript hash is right and the 32-byte secret is wrong, so the message has to name
    // the secret.
    const Case cases[] = {
        {"HKDF: 255 blocks of SHA-256 and one byte", [&] { (void)HkdfExpandLabel(HA::haSHA256, s32, "key", {}, 8161); },
         "TLS 1.3 HKDF output is too long"},
        {"HKDF: negative length", [&] { (void)HkdfExpandLabel(HA::haSHA256, s32, "key", {}, -1); },
         "TLS 1.3 HKDF output size is out of range"},
        {"HKDF: more than 16 bits, checked before the hash limit",
         [&] { (void)HkdfExpandLabel(HA::haSHA256, s32, "key", {}, 65536); }, "TLS 1.3 HKDF output size is out of range"},
        {"HKDF: context of 256 bytes", [&] { (void)HkdfExpandLabel(HA::haSHA256, s32, "key", TBytes(256), 16); },
         "TLS 1.3 HKDF context is too long"},
        {"HKDF: label of 250 characters, 256 with its prefix",
         [&] { (void)HkdfExpandLabel(HA::haSHA256, s32, std::string(250, 'a'), {}, 16); },
         "TLS 1.3 HKDF label is too long"},
        {"HKDF: label with a byte above 127", [&] { (void)HkdfExpandLabel(HA::haSHA256, s32, "caf\xC3\xA9", {}, 16); },
         "TLS label is not ASCII"},
        {"AsciiBytes: byte 128", [&] { (void)AsciiBytes("ab\x80"); }, "TLS label is not ASCII"},
        {"Derive-Secret: secret one byte short", [&] { (void)DeriveSecret(HA::haSHA256, TBytes(31), "derived", s32); },
         "TLS 1.3 secret has the wrong size"},
        {"Derive-Secret: hash one byte long", [&] { (void)DeriveSecret(HA::haSHA256, s32, "derived", TBytes(33)); },
         "TLS 1.3 transcript hash has the wrong size"},
        {"Derive-Secret: SHA-256 sizes under SHA-384", [&] { (void)DeriveSecret(HA::haSHA384, s32, "derived", s48); },
         "TLS 1.3 secret has the wrong size"},
        {"Finished: traffic secret one byte long",
         [&] { (void)ComputeFinishedVerifyData(HA::haSHA256, TBytes(33), s32); },
         "TLS 1.3 traffic secret has the wrong size"},
        {"Finished: empty transcript hash", [&] { (void)ComputeFinishedVerifyData(HA::haSHA384, s48, {}); },
         "TLS 1.3 transcript hash has the wrong size"},
        {"traffic keys: a wiped secret", [&] { (void)Tls13TrafficKeys(Aes128Gcm(), TBytes()); },
         "TLS 1.3 traffic secret has the wrong size"},
        {"key update: SHA-384 secret under SHA-256", [&] { (void)Tls13NextTrafficSecret(HA::haSHA256, s48); },
         "TLS 1.3 traffic secret has the wrong size"},
        {"PRF: negative length", [&] { (void)TlsPrfHash(HA::haSHA256, s32, "master secret", {}, -1); },
         "Negative TLS PRF output size"},
        {"legacy PRF: negative length", [&] { (void)TlsPrfLegacy(s32, "master secret", {}, -1); },
         "Negative TLS PRF output size"},
        {"PRF: 2^31 bytes", [&] { (void)TlsPrfHash(HA::haSHA256, s32, "master secret", {}, int64_t(1) << 31); },
         "TLS PRF output size is out of range"},
        {"PRF: label with a byte above 127", [&] { (void)TlsPrfLegacy(s32, "\xFFlabel", {}, 12); },
         "TLS label is not ASCII"},
    };
    // The calls are wrapped in lambdas so that each one runs inside TlsErrorOf, which turns the
    // error raised into a message and alert to compare.
    for (const Case& c : cases) {
        EXPECT_EQ(TlsErrorOf(c.call), (TlsErrorInfo{c.message, alert::kInternalError})) << c.what;
    }
    // The limits themselves are accepted.
    EXPECT_EQ(HkdfExpandLabel(HA::haSHA256, s32, "key", {}, 8160).size(), 8160u);
    // One character or one context byte more is refused in the table above, so these sizes mark
    // the exact edge.
    EXPECT_EQ(HkdfExpandLabel(HA::haSHA256, s32, std::string(249, 'a'), TBytes(255), 16).size(), 16u);
    // 7F is the last ASCII value and passes, while 80 is refused above. The space after it ends
    // the hex escape, so the literal holds the byte 7F and then " key".
    EXPECT_EQ(AsciiBytes("\x7F key"), Concat({{0x7F}, Text(" key")}));
}

}  // namespace
}  // namespace quenvail::crypto::tls
