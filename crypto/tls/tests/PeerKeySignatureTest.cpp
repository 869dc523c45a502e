// Signatures that openssl makes ("pkeyutl -sign": RSA-PSS with salt and MGF1 of the
// digest's hash, PKCS#1 v1.5, ECDSA, and the TLS 1.0/1.1 RSA form over MD5 || SHA-1) over
// a TLS 1.3 CertificateVerify content and a ServerKeyExchange content verify; the scheme
// rules of TLS 1.3 and the key type refuse the rest; a changed bit anywhere fails. The
// TLS 1.0/1.1 RSA block is also checked on blocks written here and signed raw.

#include "crypto/tls/tests/PeerKeyTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace quenvail::crypto::tls {
namespace {

using namespace testsupport;

// The keys and their "openssl genpkey" options. rsa1025: a modulus whose first byte is
// 01, so a signature plus the modulus still fits in its length.
const std::pair<const char*, const char*> kKeys[] = {
    {"rsa", "-algorithm RSA -pkeyopt rsa_keygen_bits:2048"},
    {"rsa1025", "-algorithm RSA -pkeyopt rsa_keygen_bits:1025"},
    {"p256", "-algorithm EC -pkeyopt ec_paramgen_curve:P-256"},
    {"p384", "-algorithm EC -pkeyopt ec_paramgen_curve:P-384"},
    {"p521", "-algorithm EC -pkeyopt ec_paramgen_curve:P-521"},
};

// One signature to make: its file stem, the key, the signed content ("cv" or "ske"), the
// openssl digest name and the padding options.
struct SignJob {
    const char* name;
    const char* key;
    const char* content;
    const char* digest;
    const char* options;
};

const char* const kPss = "-pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:digest";

const SignJob kJobs[] = {
    {"pss256", "rsa", "cv", "sha256", kPss},
    {"pss384", "rsa", "cv", "sha384", kPss},
    {"pss512", "rsa", "cv", "sha512", kPss},
    {"pss256ske", "rsa", "ske", "sha256", kPss},
    {"pkcs1", "rsa", "ske", "sha1", ""},
    {"pkcs256", "rsa", "ske", "sha256", ""},
    {"pkcs384", "rsa", "ske", "sha384", ""},
    {"pkcs512", "rsa", "ske", "sha512", ""},
    {"legacy", "rsa", "ske", "md5-sha1", ""},
    {"legacy1025", "rsa1025", "ske", "md5-sha1", ""},
    {"p256cv", "p256", "cv", "sha256", ""},
    {"p384cv", "p384", "cv", "sha384", ""},
    {"p521cv", "p521", "cv", "sha512", ""},
    {"p256sha384", "p256", "ske", "sha384", ""},
    {"p256sha1", "p256", "ske", "sha1", ""},
    {"p521sha256", "p521", "ske", "sha256", ""},
};

// TLS 1.0/1.1 RSA blocks written here and signed raw by openssl: the private operation
// without padding, which pkeyutl offers as a raw decryption.
enum class RawBlock { Proper, BlockType2, EarlySeparator, NoSeparator, DigestInfo };
const std::pair<RawBlock, const char*> kRawBlocks[] = {
    {RawBlock::Proper, "raw-proper"},
    {RawBlock::BlockType2, "raw-type2"},
    {RawBlock::EarlySeparator, "raw-early"},
    {RawBlock::NoSeparator, "raw-noseparator"},
    {RawBlock::DigestInfo, "raw-digestinfo"},
};

class PeerKeySignature : public ::testing::Test {
protected:
    // Keys, certificates and every signature in one openssl run for the whole suite.
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        const TBytes transcriptHash = ComputeHash(TWireloCryptoHashAlgorithm::haSHA256, Text("ClientHello...Certificate"));
        contents_["cv"] = ServerCertificateVerifyContent(transcriptHash);
        // client random, server random, ECDHE parameters (named curve x25519, a key).
        contents_["ske"] = Concat({GenerateRandomBytes(64), {0x03, 0x00, 0x1D, 0x20}, GenerateRandomBytes(32)});
        for (const auto& [name, bytes] : contents_) WriteFile(dir_->File(name + ".bin"), bytes.data(), bytes.size());

        // One chain of commands per key, the chains side by side: the key, its certificate,
        // then every signature it makes.
        std::string script = "cd \"$1\" || exit 1\npids=\n";
        for (const auto& [key, options] : kKeys) {
            const std::string k = key;
            std::string chain = "openssl genpkey " + std::string(options) + " -out " + k + ".key\n" +
                                "openssl req -x509 -new -key " + k + ".key -subj /CN=peerkey -days 2 -outform DER -out " +
                                k + ".der\n";
            for (const SignJob& job : kJobs) {
                if (k != job.key) continue;
                const std::string name = job.name, content = std::string(job.content) + ".bin", digest = job.digest;
                chain += digest == "md5-sha1"
                             ? "{ openssl dgst -md5 -binary " + content + "; openssl dgst -sha1 -binary " + content + "; }"
                             : "openssl dgst -" + digest + " -binary " + content;
                chain += " >" + name + ".dgst\nopenssl pkeyutl -sign -inkey " + k + ".key -in " + name + ".dgst -out " +
                         name + ".sig -pkeyopt digest:" + digest + " " + job.options + "\n";
            }
            if (k == "rsa") {
                // The raw blocks need the modulus length: 256 bytes for the 2048-bit key.
                for (const auto& [kind, name] : kRawBlocks) {
                    const TBytes block = LegacyBlock(kind, 256);
                    WriteFile(dir_->File(std::string(name) + ".bin"), block.data(), block.size());
                    chain += std::string("openssl pkeyutl -decrypt -inkey rsa.key -pkeyopt rsa_padding_mode:none -in ") +
                             name + ".bin -out " + name + ".sig\n";
                }
            }
            script += "( set -e\n" + chain + ") >/dev/null 2>" + k + ".err &\npids=\"$pids $!\"\n";
        }
        script += "for p in $pids; do wait $p || { cat *.err >&2; exit 1; }; done\n";
        setup_ = new ::quenvail::testsupport::ExecResult(RunShell(script, dir_->Path()));
    }

    static void TearDownTestSuite() {
        delete setup_;
        delete dir_;
        setup_ = nullptr;
        dir_ = nullptr;
        contents_.clear();
    }

    void SetUp() override { ASSERT_TRUE(setup_->Ok()) << setup_->Describe(); }

    // 00 01 FF.. 00 MD5 || SHA-1 of the ServerKeyExchange content, or one fault in it.
    static TBytes LegacyBlock(RawBlock kind, std::size_t size) {
        const TBytes& data = contents_["ske"];
        TBytes digest = Concat({ComputeHash(TWireloCryptoHashAlgorithm::haMD5, data),
                                ComputeHash(TWireloCryptoHashAlgorithm::haSHA1, data)});
        if (kind == RawBlock::DigestInfo)  // the DigestInfo of SHA-1 in front of the digest
            digest.insert(digest.begin(), {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05,
                                           0x00, 0x04, 0x14});
        TBytes block(size, 0xFF);
        block[0] = 0x00;
        block[1] = kind == RawBlock::BlockType2 ? 0x02 : 0x01;
        const std::size_t separator = size - digest.size() - 1;
        block[separator] = kind == RawBlock::NoSeparator ? 0xFF : 0x00;
        if (kind == RawBlock::EarlySeparator) block[20] = 0x00;
        std::copy(digest.begin(), digest.end(), block.begin() + static_cast<std::ptrdiff_t>(separator + 1));
        return block;
    }

    static std::unique_ptr<TWireloTlsPeerKey> Key(const std::string& name) {
        return TWireloTlsPeerKey::CreateFromCertificate(ReadFileBytes(dir_->File(name + ".der")).value_or(TBytes{}));
    }
    static TBytes Signature(const std::string& name) { return ReadFileBytes(dir_->File(name + ".sig")).value_or(TBytes{}); }
    static const TBytes& Content(const std::string& name) { return contents_[name]; }

    static TempDir* dir_;
    static ::quenvail::testsupport::ExecResult* setup_;
    static std::map<std::string, TBytes> contents_;
};

TempDir* PeerKeySignature::dir_ = nullptr;
::quenvail::testsupport::ExecResult* PeerKeySignature::setup_ = nullptr;
std::map<std::string, TBytes> PeerKeySignature::contents_;

TBytes WithBitFlipped(TBytes bytes, std::size_t index) {
    bytes[index] ^= 0x10;
    return bytes;
}

struct VerifyCase {
    const char* key;
    uint16_t scheme;
    const char* signature;  // the job whose signature is checked
    bool isTls13;
    bool valid;
};

// clang-format off
const VerifyCase kVerifyCases[] = {
    // TLS 1.3 CertificateVerify: RSA-PSS and ECDSA on the key's own curve.
    {"rsa",  0x0804, "pss256",     true,  true},
    {"rsa",  0x0805, "pss384",     true,  true},
    {"rsa",  0x0806, "pss512",     true,  true},
    {"p256", 0x0403, "p256cv",     true,  true},
    {"p384", 0x0503, "p384cv",     true,  true},
    {"p521", 0x0603, "p521cv",     true,  true},
    // TLS 1.2 ServerKeyExchange: PKCS#1 v1.5 and SHA-1 too, and any ECDSA hash on any curve.
    {"rsa",  0x0804, "pss256ske",  false, true},
    {"rsa",  0x0201, "pkcs1",      false, true},
    {"rsa",  0x0401, "pkcs256",    false, true},
    {"rsa",  0x0501, "pkcs384",    false, true},
    {"rsa",  0x0601, "pkcs512",    false, true},
    {"p256", 0x0503, "p256sha384", false, true},
    {"p256", 0x0203, "p256sha1",   false, true},
    {"p521", 0x0403, "p521sha256", false, true},
    // The same signatures where TLS 1.3 does not allow the scheme or the curve.
    {"rsa",  0x0401, "pkcs256",    true,  false},
    {"rsa",  0x0201, "pkcs1",      true,  false},
    {"p256", 0x0503, "p256sha384", true,  false},
    {"p256", 0x0203, "p256sha1",   true,  false},
    {"p521", 0x0403, "p521sha256", true,  false},
    // A scheme of the other key type (with a signature of this key over the scheme's
    // hash), the other padding, or a code outside the table.
    {"p256", 0x0804, "p256cv",     false, false},
    {"p256", 0x0401, "p256cv",     false, false},
    {"rsa",  0x0403, "pkcs256",    false, false},
    {"rsa",  0x0401, "pss256ske",  false, false},
    {"rsa",  0x0804, "pkcs256",    false, false},
    {"rsa",  0x0807, "pss256ske",  false, false},
    {"rsa",  0x0808, "pss256ske",  false, false},
    {"rsa",  0x0000, "pkcs256",    false, false},
    {"p256", 0x0402, "p256cv",     false, false},
};
// clang-format on

const char* ContentOf(const std::string& job) {
    for (const SignJob& j : kJobs)
        if (job == j.name) return j.content;
    return "?";
}

TEST_F(PeerKeySignature, SchemesVerifyUnderTheirVersionRulesAndAnyChangedBitFails) {
    std::map<std::string, std::unique_ptr<TWireloTlsPeerKey>> keys;
    for (const auto& [name, options] : kKeys) keys[name] = Key(name);
    for (const VerifyCase& c : kVerifyCases) {
        SCOPED_TRACE(std::string(c.key) + " scheme " + ToHex({uint8_t(c.scheme >> 8), uint8_t(c.scheme)}) + " " +
                     c.signature + (c.isTls13 ? " TLS 1.3" : " TLS 1.2"));
        const TWireloTlsPeerKey& key = *keys.at(c.key);
        const TBytes& data = Content(ContentOf(c.signature));
        const TBytes signature = Signature(c.signature);
        ASSERT_FALSE(signature.empty());
        EXPECT_EQ(key.VerifySignature(c.scheme, data, signature, c.isTls13), c.valid);
        if (!c.valid) continue;
        for (const std::size_t at : {std::size_t(0), signature.size() / 2, signature.size() - 1})
            EXPECT_FALSE(key.VerifySignature(c.scheme, data, WithBitFlipped(signature, at), c.isTls13)) << "signature byte " << at;
        for (const std::size_t at : {std::size_t(0), data.size() - 1})
            EXPECT_FALSE(key.VerifySignature(c.scheme, WithBitFlipped(data, at), signature, c.isTls13)) << "data byte " << at;
        TBytes shorter = signature;
        shorter.pop_back();
        EXPECT_FALSE(key.VerifySignature(c.scheme, data, shorter, c.isTls13));
        EXPECT_FALSE(key.VerifySignature(c.scheme, data, {}, c.isTls13));
    }
}

TEST_F(PeerKeySignature, LegacySignaturesOfRsaOverMd5Sha1AndOfEcdsaOverSha1) {
    const std::unique_ptr<TWireloTlsPeerKey> rsa = Key("rsa");
    const std::unique_ptr<TWireloTlsPeerKey> p256 = Key("p256");
    const TBytes& data = Content("ske");
    const TBytes legacy = Signature("legacy");
    const TBytes ecdsa = Signature("p256sha1");
    EXPECT_TRUE(rsa->VerifyLegacySignature(data, legacy));
    EXPECT_TRUE(p256->VerifyLegacySignature(data, ecdsa));
    for (const std::size_t at : {std::size_t(0), std::size_t(50)}) {
        EXPECT_FALSE(rsa->VerifyLegacySignature(data, WithBitFlipped(legacy, at)));
        EXPECT_FALSE(p256->VerifyLegacySignature(data, WithBitFlipped(ecdsa, at % ecdsa.size())));
        EXPECT_FALSE(rsa->VerifyLegacySignature(WithBitFlipped(data, at), legacy));
        EXPECT_FALSE(p256->VerifyLegacySignature(WithBitFlipped(data, at), ecdsa));
    }
    // The other key type's signature, and the PKCS#1 v1.5 form with its DigestInfo.
    EXPECT_FALSE(rsa->VerifyLegacySignature(data, ecdsa));
    EXPECT_FALSE(p256->VerifyLegacySignature(data, legacy));
    EXPECT_FALSE(rsa->VerifyLegacySignature(data, Signature("pkcs1")));
}

TEST_F(PeerKeySignature, LegacyRsaSignatureMustBeAsLongAsTheModulusAndBelowIt) {
    const std::unique_ptr<TWireloTlsPeerKey> rsa = Key("rsa");
    const TBytes& data = Content("ske");
    const TBytes legacy = Signature("legacy");
    TBytes shorter = legacy;
    shorter.erase(shorter.begin());
    const TBytes longer = Concat({{0x00}, legacy});
    for (const TBytes& signature : {shorter, longer, rsa->Modulus(), TBytes(legacy.size(), 0xFF), TBytes{}})
        EXPECT_FALSE(rsa->VerifyLegacySignature(data, signature)) << signature.size() << " bytes";
    // The smallest signature value, 0, is below the modulus and gives a block of zeros.
    EXPECT_FALSE(rsa->VerifyLegacySignature(data, TBytes(legacy.size(), 0x00)));

    // Signature plus modulus: the same value modulo the modulus, and of its length.
    const std::unique_ptr<TWireloTlsPeerKey> small = Key("rsa1025");
    const TBytes signature = Signature("legacy1025");
    ASSERT_TRUE(small->VerifyLegacySignature(data, signature));
    const TBytes& modulus = small->Modulus();
    ASSERT_EQ(signature.size(), modulus.size());
    TBytes sum(signature.size());
    unsigned carry = 0;
    for (std::size_t i = sum.size(); i-- > 0;) {
        carry += unsigned(signature[i]) + modulus[i];
        sum[i] = uint8_t(carry);
        carry >>= 8;
    }
    ASSERT_EQ(carry, 0u);
    EXPECT_FALSE(small->VerifyLegacySignature(data, sum));
}

TEST_F(PeerKeySignature, LegacyRsaBlockIsCheckedByteForByte) {
    const std::unique_ptr<TWireloTlsPeerKey> rsa = Key("rsa");
    for (const auto& [kind, name] : kRawBlocks) {
        SCOPED_TRACE(name);
        EXPECT_EQ(rsa->VerifyLegacySignature(Content("ske"), Signature(name)), kind == RawBlock::Proper);
    }
}

TEST(PeerKeySchemeTable, CodesOutsideTheTableAnswerFalseWithAnEmptyRecord) {
    TWireloTlsSignatureScheme info;
    ASSERT_TRUE(GetSignatureSchemeInfo(0x0603, info));
    EXPECT_EQ(info.Curve, TWireloCryptoCurve::ecP521);
    for (const uint16_t code : {0x0000, 0x0202, 0x0402, 0x0807, 0x0809, 0x0904, 0xFFFF}) {
        EXPECT_FALSE(GetSignatureSchemeInfo(code, info)) << code;
        EXPECT_EQ(info.KeyType, 0);
        EXPECT_EQ(info.Hash, TWireloCryptoHashAlgorithm::haMD5);
        EXPECT_EQ(info.Curve, TWireloCryptoCurve::ecP256);
        EXPECT_FALSE(info.UsesPss || info.AllowedInTls13);
        info = {1, TWireloCryptoHashAlgorithm::haSHA512, TWireloCryptoCurve::ecP521, true, true};
    }
}

}  // namespace
}  // namespace quenvail::crypto::tls
