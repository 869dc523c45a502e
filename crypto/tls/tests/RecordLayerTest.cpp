// Record protection over every (suite, version) pair of the table: round trips, the record
// layout, tampering, creation checks, the checks shared by all suites, and the sequence
// number.

#include "crypto/tls/tests/RecordLayerTestSupport.h"

#include "crypto/tests/CryptoTestSupport.h"
#include "tests/support/WireBuilder.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace quenvail::crypto::tls {
namespace {

using namespace testsupport;
using crypto::testsupport::Repeat;
using V = TWireloTlsVersion;

// Sequence numbers are 64 bits wide; this one, 2^64 - 1, is still usable, and after it there is no
// next number to move to.
constexpr uint64_t kLastSequence = std::numeric_limits<uint64_t>::max();

// Length of the record Protect must produce: AEAD expansion, or for CBC the explicit IV and
// the shortest padding to a whole block.
std::size_t ExpectedRecordLength(const TWireloTlsCipherSuiteParams& params, std::size_t plaintext) {
    if (params.Version == V::tvTls13) return 5 + plaintext + 1 + 16;
    // AES-GCM sends 8 nonce bytes in front of the ciphertext, while ChaCha20-Poly1305 sends none.
    // For 20 bytes of content that makes records of 49 and 41 bytes.
    if (!params.IsCbc)
        return 5 + (params.Cipher == TWireloCryptoCipherAlgorithm::caAES ? 8 : 0) + plaintext + 16;
    const std::size_t block = std::size_t(params.BlockSize);
    // The 1 is the padding length byte, which is present even when no other padding is needed;
    // adding block - 1 before dividing rounds up. With a 20-byte MAC and 16-byte blocks, 11 bytes
    // of content fill 32 exactly and 12 take 48.
    const std::size_t body = (plaintext + std::size_t(params.MacKeyLength) + 1 + block - 1) / block * block;
    return 5 + (params.Version == V::tvTls10 ? 0 : block) + body;
}

// Writer and reader hold the same keys but count their records separately, so a test can move,
// break or replace one side and leave the other alone.
class RecordRoundTrip : public SuiteVersionTest {
protected:
    void SetUp() override {
        SuiteVersionTest::SetUp();
        writer_ = MakeProtection(params_, keys_);
        reader_ = MakeProtection(params_, keys_);
    }

    std::unique_ptr<TWireloTlsRecordProtection> writer_, reader_;
};

TEST_P(RecordRoundTrip, RecordsOpenToTheirContentWithTheExpectedHeaderAndLength) {
    // Seeded from the parameter alone, so a pair draws the same sizes in every run and a length
    // that fails can be tried again. The content itself is random each time.
    std::mt19937 random(GetParam().suite * 8u + unsigned(GetParam().version));
    std::vector<std::size_t> sizes = {0, 1, 16384};
    for (int i = 0; i < 4; ++i) sizes.push_back(random() % 16385);
    const uint16_t wire = GetParam().version == V::tvTls13 ? 0x0303 : TlsVersionToWire(GetParam().version);
    uint64_t sequence = 0;
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const uint8_t type = uint8_t(21 + sequence % 3);
        const TBytes plaintext = GenerateRandomBytes(int64_t(size));
        TBytes record;
        writer_->Protect(record, type, plaintext);
        ASSERT_EQ(record.size(), ExpectedRecordLength(params_, size));
        const RecordParts parts = SplitRecord(record);
        // TLS 1.3 hides the real type: every record says application data.
        EXPECT_EQ(parts.type, GetParam().version == V::tvTls13 ? content::kApplicationData : type);
        EXPECT_EQ(parts.version, wire);
        const auto [innerType, opened] = Open(*reader_, record);
        EXPECT_EQ(innerType, type);
        EXPECT_EQ(opened, plaintext);
        ++sequence;
        // The counters hold the number for the next record, so after the first round trip both are
        // 1.
        EXPECT_EQ(writer_->SequenceNumber(), sequence);
        EXPECT_EQ(reader_->SequenceNumber(), sequence);
    }
}

TEST_P(RecordRoundTrip, OversizedPlaintextIsRefusedAndUsesNoSequenceNumber) {
    // Filled beforehand, so that finding the same bytes afterwards shows that a refused call
    // leaves the output as it was.
    TBytes record = {1, 2, 3};
    EXPECT_EQ(TlsErrorOf([&] { writer_->Protect(record, content::kApplicationData, TBytes(16385, 7)); }),
              (TlsErrorInfo{"TLS plaintext record is too large", alert::kRecordOverflow}));
    EXPECT_EQ(writer_->SequenceNumber(), 0u);
    EXPECT_EQ(record, (TBytes{1, 2, 3}));
}

// A changed byte anywhere fails with alert 20; the reader keeps its sequence number and the
// unchanged record still opens afterwards.
TEST_P(RecordRoundTrip, ChangedRecordsFailAndLeaveTheReaderAsItWas) {
    const TBytes plaintext = GenerateRandomBytes(100);
    TBytes record;
    writer_->Protect(record, content::kHandshake, plaintext);
    const TlsErrorInfo authentication{"TLS record authentication failed", alert::kBadRecordMac};
    // Offset 5 is the first byte after the header, and size - 17 is the last byte before a 16-byte
    // tag. Under TLS 1.3 the record has 5 + 101 + 16 = 122 bytes, so the offsets are 5, 61, 105
    // and 121. In AES CBC, size - 17 ends the block before the last, so the flip lands in the
    // decrypted padding length byte.
    for (std::size_t at : {std::size_t(5), record.size() / 2, record.size() - 17, record.size() - 1}) {
        SCOPED_TRACE(at);
        TBytes changed = record;
        changed[at] ^= 0x01;
        TBytes plaintextOut = {9, 9, 9};
        uint8_t innerType = 99;
        const RecordParts parts = SplitRecord(changed);
        EXPECT_EQ(TlsErrorOf([&] {
                      reader_->Unprotect(parts.type, parts.version, parts.fragment, innerType, plaintextOut);
                  }),
                  authentication);
        EXPECT_TRUE(plaintextOut.empty());
        EXPECT_EQ(reader_->SequenceNumber(), 0u);
    }
    // TLS 1.0 CBC moves its IV on even for a failed record, so it gets a fresh reader.
    if (GetParam().version == V::tvTls10) reader_ = MakeProtection(params_, keys_);
    EXPECT_EQ(Open(*reader_, record).second, plaintext);
}

// The client may hand in one array as input and output: the plaintext to protect as the
// record, the fragment to open as the plaintext.
TEST_P(RecordRoundTrip, InputAndOutputMayBeOneArray) {
    const TBytes plaintext = GenerateRandomBytes(300);
    TBytes buffer = plaintext;
    // Output and plaintext are the same object here, so Protect must be done reading the content
    // before it resizes or overwrites the record.
    writer_->Protect(buffer, content::kHandshake, buffer);
    const RecordParts parts = SplitRecord(buffer);
    buffer = parts.fragment;
    uint8_t innerType = 0;
    reader_->Unprotect(parts.type, parts.version, buffer, innerType, buffer);
    EXPECT_EQ(innerType, content::kHandshake);
    EXPECT_EQ(buffer, plaintext);
}

// A record of one sequence number does not open under another (replay, reordering).
TEST_P(RecordRoundTrip, ARecordOpensOnlyUnderItsOwnSequenceNumber) {
    TBytes record;
    testhooks::SetRecordSequenceNumber(*writer_, 5);
    writer_->Protect(record, content::kApplicationData, TBytes(40, 0x33));
    // Keys and, for TLS 1.0, the IV are right on both sides, so the number is the sole difference:
    // it enters the AEAD nonce or associated data, or the CBC MAC.
    testhooks::SetRecordSequenceNumber(*reader_, 4);
    EXPECT_EQ(TlsErrorOf([&] { (void)Open(*reader_, record); }).alert, alert::kBadRecordMac);
    auto fresh = MakeProtection(params_, keys_);
    testhooks::SetRecordSequenceNumber(*fresh, 5);
    EXPECT_EQ(Open(*fresh, record).second, TBytes(40, 0x33));
}

// The last sequence number is used once; then both directions refuse every record.
TEST_P(RecordRoundTrip, SequenceNumbersEndAfterTheLast) {
    testhooks::SetRecordSequenceNumber(*writer_, kLastSequence);
    testhooks::SetRecordSequenceNumber(*reader_, kLastSequence);
    TBytes record;
    writer_->Protect(record, content::kApplicationData, TBytes(10, 0x44));
    EXPECT_EQ(Open(*reader_, record).second, TBytes(10, 0x44));
    // The counter stays at the last value, and SequenceExhausted tells that it has been used.
    // Wrapping to 0 would bring back numbers already used, and with them AEAD nonces under the
    // same key.
    for (TWireloTlsRecordProtection* side : {writer_.get(), reader_.get()}) {
        EXPECT_TRUE(side->SequenceExhausted());
        EXPECT_EQ(side->SequenceNumber(), kLastSequence);
    }
    const TlsErrorInfo exhausted{"TLS record sequence exhausted", alert::kInternalError};
    TBytes next;
    EXPECT_EQ(TlsErrorOf([&] { writer_->Protect(next, content::kApplicationData, TBytes(10, 0x44)); }), exhausted);
    // The same record opened a moment ago, yet the reader must report exhaustion and not a bad
    // MAC, so the sequence check takes precedence over authentication.
    EXPECT_EQ(TlsErrorOf([&] { (void)Open(*reader_, record); }), exhausted);
}

INSTANTIATE_TEST_SUITE_P(AllSuites, RecordRoundTrip, ::testing::ValuesIn(AllSuiteVersions()), SuiteVersionName);

// The sum is 57. The round-trip tests run over whatever list they are given, so a pair lost from
// it would go unnoticed without this count.
TEST(RecordLayerTable, EverySuiteOfTheTableIsCovered) {
    // 20 CBC suites (12 of them also under 1.0 and 1.1), 10 TLS 1.2 AEAD suites, 3 TLS 1.3.
    EXPECT_EQ(AllSuiteVersions().size(), 12u * 3 + 8 + 10 + 3);
}

// ---- creation ----

struct CreateCase {
    const char* name;
    // The version handed to the constructor; suiteVersion is the one the parameters are looked up
    // with. They differ in the first row alone.
    TWireloTlsVersion version;
    uint16_t suite;
    TWireloTlsVersion suiteVersion;
    int keyDelta, ivDelta, macDelta;  // added to the right sizes
    TlsErrorInfo expected;
};

// Each case also breaks the cipher choice (ChaCha20-Poly1305 in CBC mode, DES as an AEAD,
// both refused by the crypto layer), so a size check that came after making the cipher would show up as a
// crypto error.
TEST(RecordLayerCreate, SizeChecksComeFirstAndInOrder) {
    // The early rows also break the later checks, so the message shows which came first: the first
    // row has all four faults and must report the version, the second must report the key although
    // IV and MAC key are wrong too.
    const CreateCase cases[] = {
        {"version", V::tvTls13, 0x003C, V::tvTls12, 1, 1, 1, {"TLS cipher version mismatch", 80}},
        {"key", V::tvTls12, 0x003C, V::tvTls12, -1, 1, 1, {"TLS traffic key has the wrong size", 80}},
        {"iv", V::tvTls10, 0x002F, V::tvTls10, 0, -1, 1, {"TLS traffic IV has the wrong size", 80}},
        {"iv of 1.2 CBC", V::tvTls12, 0x002F, V::tvTls12, 0, 1, 0, {"TLS traffic IV has the wrong size", 80}},
        {"mac key", V::tvTls11, 0x0035, V::tvTls11, 0, 0, -1,
         {"TLS traffic MAC key has the wrong size", 80}},
        {"aead mac key", V::tvTls12, 0xC02F, V::tvTls12, 0, 0, 16, {"TLS AEAD traffic has an unexpected MAC key", 80}},
        {"tls13 mac key", V::tvTls13, 0x1301, V::tvTls13, 0, 0, 1, {"TLS AEAD traffic has an unexpected MAC key", 80}},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.name);
        TWireloTlsCipherSuiteParams params = SuiteParams(c.suite, c.suiteVersion);
        params.Cipher = params.IsCbc ? TWireloCryptoCipherAlgorithm::caChaCha20Poly1305
                                     : TWireloCryptoCipherAlgorithm::caDES;
        const TBytes key(std::size_t(params.KeyLength + c.keyDelta), 1);
        const TBytes iv(std::size_t(params.FixedIvLength + c.ivDelta), 2);
        const TBytes macKey(std::size_t(params.MacKeyLength + c.macDelta), 3);
        EXPECT_EQ(TlsErrorOf([&] { TWireloTlsRecordProtection(c.version, params, key, iv, macKey); }), c.expected);
    }
}

TEST(RecordLayerCreate, CbcBlockSizeMustMatchTheCipher) {
    // Suite 0x003C uses AES with 16-byte blocks. 8 would be right for 3DES and 32 is a whole
    // multiple, so neither another cipher's size nor a multiple may pass; 0 and -16 would break
    // the block arithmetic.
    for (int32_t blockSize : {0, -16, 8, 32}) {
        SCOPED_TRACE(blockSize);
        TWireloTlsCipherSuiteParams params = SuiteParams(0x003C, V::tvTls12);
        params.BlockSize = blockSize;
        const TrafficKeys keys = RandomKeys(params);
        EXPECT_EQ(TlsErrorOf([&] { (void)MakeProtection(params, keys); }),
                  (TlsErrorInfo{"TLS CBC block size mismatch", alert::kInternalError}));
    }
}

TEST(RecordLayerCreate, KeepsVersionParametersAndStartsAtSequenceZero) {
    const TWireloTlsCipherSuiteParams params = SuiteParams(0xC009, V::tvTls11);
    const auto protection = MakeProtection(params, RandomKeys(params));
    EXPECT_EQ(protection->Version(), V::tvTls11);
    EXPECT_EQ(protection->Params().Suite, 0xC009);
    EXPECT_EQ(protection->Params().MacKeyLength, 20);
    EXPECT_EQ(protection->SequenceNumber(), 0u);
    EXPECT_FALSE(protection->SequenceExhausted());
}

// ---- checks shared by every record ----

struct ShapeCase {
    const char* name;
    uint16_t suite;
    TWireloTlsVersion version;
    uint8_t type;
    uint16_t recordVersion;
    std::size_t fragmentLength;
    TlsErrorInfo expected;
};

// Records of the wrong type, version or size are refused by their shape alone, before any
// decryption (the fragments are zeros).
TEST(RecordLayerUnprotect, RecordShapeChecks) {
    // Expecting this one means that the record got through the shape checks and its zeros then
    // failed to authenticate.
    const TlsErrorInfo auth{"TLS record authentication failed", 20};
    const TlsErrorInfo truncated{"Truncated protected TLS record", 20};
    const TlsErrorInfo malformed{"Malformed TLS CBC record", 20};
    // The limits are tried from both sides. TLS 1.3 allows 16384 + 256 = 16640 bytes and earlier
    // versions 16384 + 2048 = 18432; for CBC, 18448 is the next whole number of 16-byte blocks
    // above that. The smallest GCM fragment is 8 nonce bytes plus a 16-byte tag, 24, and
    // ChaCha20-Poly1305 needs the tag's 16. CBC needs at least one block, plus the explicit IV
    // from TLS 1.1 on: a lone 8-byte block is malformed for 3DES under 1.1 but reaches
    // authentication under 1.0.
    const ShapeCase cases[] = {
        // Record version: 0x0303 under TLS 1.3, the negotiated one otherwise.
        {"1.3 version 0x0304", 0x1301, V::tvTls13, 23, 0x0304, 40, {"Invalid protected TLS record version", 70}},
        {"1.3 version 0x0301", 0x1303, V::tvTls13, 23, 0x0301, 40, {"Invalid protected TLS record version", 70}},
        {"1.2 version 0x0301", 0xC02F, V::tvTls12, 23, 0x0301, 40, {"Invalid protected TLS record version", 70}},
        {"1.0 version 0x0303", 0x002F, V::tvTls10, 23, 0x0303, 48, {"Invalid protected TLS record version", 70}},
        {"1.1 version 0x0301", 0x000A, V::tvTls11, 23, 0x0301, 48, {"Invalid protected TLS record version", 70}},
        // TLS 1.3: length first, then the outer type, then the upper limit.
        {"1.3 short", 0x1301, V::tvTls13, 23, 0x0303, 15, truncated},
        {"1.3 short, wrong type", 0x1301, V::tvTls13, 22, 0x0303, 15, truncated},
        {"1.3 outer handshake", 0x1301, V::tvTls13, 22, 0x0303, 16, {"Invalid TLS 1.3 outer content type", 10}},
        {"1.3 outer alert", 0x1302, V::tvTls13, 21, 0x0303, 40, {"Invalid TLS 1.3 outer content type", 10}},
        {"1.3 at the limit", 0x1301, V::tvTls13, 23, 0x0303, 16640, auth},
        {"1.3 overflow", 0x1301, V::tvTls13, 23, 0x0303, 16641, {"TLS 1.3 record overflow", 22}},
        {"1.3 tag only", 0x1303, V::tvTls13, 23, 0x0303, 16, auth},
        // TLS 1.2 AEAD.
        {"1.2 short", 0xCCA8, V::tvTls12, 23, 0x0303, 15, truncated},
        {"1.2 ccs", 0xCCA8, V::tvTls12, 20, 0x0303, 16, {"Invalid protected TLS content type", 10}},
        {"1.2 unknown type", 0xC02F, V::tvTls12, 24, 0x0303, 40, {"Invalid protected TLS content type", 10}},
        {"1.2 overflow", 0xC02F, V::tvTls12, 23, 0x0303, 18433, {"TLS 1.2 record overflow", 22}},
        {"1.2 at the limit", 0xCCA9, V::tvTls12, 23, 0x0303, 18432, auth},
        {"1.2 GCM without room for its nonce", 0xC02F, V::tvTls12, 23, 0x0303, 23, {"Truncated TLS 1.2 GCM record", 20}},
        {"1.2 GCM nonce and tag", 0x009D, V::tvTls12, 23, 0x0303, 24, auth},
        {"1.2 ChaCha tag only", 0xCCA8, V::tvTls12, 23, 0x0303, 16, auth},
        // CBC: type, then upper limit, then the block structure.
        {"CBC ccs", 0x002F, V::tvTls12, 20, 0x0303, 48, {"Invalid protected TLS content type", 10}},
        {"CBC type before overflow", 0x002F, V::tvTls12, 0, 0x0303, 18433, {"Invalid protected TLS content type", 10}},
        {"CBC overflow", 0x002F, V::tvTls12, 23, 0x0303, 18448, {"TLS CBC record overflow", 22}},
        {"1.0 empty", 0x002F, V::tvTls10, 23, 0x0301, 0, malformed},
        {"1.0 not whole blocks", 0x002F, V::tvTls10, 23, 0x0301, 47, malformed},
        {"1.0 3DES not whole blocks", 0x000A, V::tvTls10, 23, 0x0301, 44, malformed},
        {"1.2 IV only", 0x003C, V::tvTls12, 23, 0x0303, 16, malformed},
        {"1.2 not whole blocks", 0x003C, V::tvTls12, 23, 0x0303, 40, malformed},
        {"1.1 3DES IV only", 0x000A, V::tvTls11, 22, 0x0302, 8, malformed},
        {"1.0 one block", 0x000A, V::tvTls10, 21, 0x0301, 8, auth},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TWireloTlsCipherSuiteParams params = SuiteParams(c.suite, c.version);
        const auto reader = MakeProtection(params, RandomKeys(params));
        uint8_t innerType = 0;
        TBytes plaintext;
        EXPECT_EQ(TlsErrorOf([&] {
                      reader->Unprotect(c.type, c.recordVersion, TBytes(c.fragmentLength, 0), innerType, plaintext);
                  }),
                  c.expected);
        // This holds for the rows that got as far as decryption too: a failed record uses up no
        // number.
        EXPECT_EQ(reader->SequenceNumber(), 0u);
    }
}

TEST(RecordLayerProtect, OnlyAlertHandshakeAndApplicationDataAreProtected) {
    // One pair for each way of building a record: TLS 1.3, TLS 1.2 GCM, TLS 1.2 ChaCha20-Poly1305
    // and CBC.
    for (const SuiteVersion pair : {SuiteVersion{0x1301, V::tvTls13}, SuiteVersion{0xC02F, V::tvTls12},
                                    SuiteVersion{0xCCA8, V::tvTls12}, SuiteVersion{0x002F, V::tvTls10}}) {
        SCOPED_TRACE(::testing::PrintToString(pair));
        const TWireloTlsCipherSuiteParams params = SuiteParams(pair.suite, pair.version);
        const auto writer = MakeProtection(params, RandomKeys(params));
        // 20 and 24 lie directly outside the accepted 21 to 23; 0 and 255 are the ends of the
        // byte's range.
        for (uint8_t type : {0, 20, 24, 255}) {
            TBytes record;
            // Unprotect gives the same message with alert 10, because there the peer chose the
            // type. Here the caller did, so it is an internal error.
            EXPECT_EQ(TlsErrorOf([&] { writer->Protect(record, type, TBytes(5, 1)); }),
                      (TlsErrorInfo{"Invalid protected TLS content type", alert::kInternalError}));
        }
        EXPECT_EQ(writer->SequenceNumber(), 0u);
    }
}

// Parameters made by hand, outside what the suite table gives, reach the version checks
// of the record paths.
TEST(RecordLayerProtect, ParametersOutsideTheTableAreRefused) {
    TWireloTlsCipherSuiteParams cbc13 = SuiteParams(0x003C, V::tvTls12);
    cbc13.Version = V::tvTls13;
    TWireloTlsCipherSuiteParams aead11 = SuiteParams(0xC02F, V::tvTls12);
    aead11.Version = V::tvTls11;
    TWireloTlsCipherSuiteParams shortIv13 = SuiteParams(0x1303, V::tvTls13);
    // The sequence number takes up 8 bytes of the nonce, so a 7-byte IV has no room for it.
    // RandomKeys is given the same changed length, which lets the constructor's size check pass.
    shortIv13.FixedIvLength = 7;
    const struct {
        const char* name;
        TWireloTlsCipherSuiteParams params;
        // Agrees with the row's version, so that Unprotect gets past its record version check and
        // reaches the expected error.
        uint16_t recordVersion;
        TlsErrorInfo expected;
    } cases[] = {
        {"CBC under 1.3", cbc13, 0x0303, {"TLS CBC has an invalid version", 80}},
        {"AEAD under 1.1", aead11, 0x0302, {"TLS record protection has no version", 80}},
        {"IV shorter than 8 bytes", shortIv13, 0x0303, {"TLS traffic IV is too short", 80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This stands outside TlsErrorOf: creation accepts these parameters, and the refusal is
        // expected from both record paths.
        const auto protection = MakeProtection(c.params, RandomKeys(c.params));
        TBytes record, plaintext = {1};
        uint8_t innerType = 0;
        EXPECT_EQ(TlsErrorOf([&] { protection->Protect(record, content::kApplicationData, TBytes(3, 1)); }),
                  c.expected);
        EXPECT_EQ(TlsErrorOf([&] {
                      protection->Unprotect(content::kApplicationData, c.recordVersion, TBytes(64, 0), innerType,
                                            plaintext);
                  }),
                  c.expected);
        EXPECT_TRUE(plaintext.empty());
        EXPECT_EQ(protection->SequenceNumber(), 0u);
    }
}

// ---- TLS 1.2 AES-GCM ----

// The explicit nonce is the sequence number: zeros first, then 00..01.
TEST(RecordLayerGcm, ExplicitNonceIsTheSequenceNumber) {
    const TWireloTlsCipherSuiteParams params = SuiteParams(0xC02F, V::tvTls12);
    const auto writer = MakeProtection(params, RandomKeys(params));
    TBytes first, second, last;
    writer->Protect(first, content::kApplicationData, TBytes(20, 1));
    writer->Protect(second, content::kApplicationData, TBytes(20, 1));
    testhooks::SetRecordSequenceNumber(*writer, 0x0102030405060708);
    writer->Protect(last, content::kApplicationData, TBytes(20, 1));
    EXPECT_EQ(TBytes(first.begin() + 5, first.begin() + 13), TBytes(8, 0));
    EXPECT_EQ(TBytes(second.begin() + 5, second.begin() + 13), (TBytes{0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(TBytes(last.begin() + 5, last.begin() + 13), (TBytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

// ---- TLS 1.3 inner plaintext ----

// A TLS 1.3 record sealed by hand with the given inner plaintext.
TBytes SealTls13(const TrafficKeys& keys, uint64_t sequence, const TBytes& inner) {
    // AES is fixed here, so the keys must belong to an AES suite; records for 0x1303 cannot be
    // made this way.
    TWireloCryptoCipher cipher(TWireloCryptoCipherAlgorithm::caAES, TWireloCryptoCipherMode::cmAEAD, keys.key);
    TBytes nonce = keys.iv;
    // XORs the number, big-endian, into the last 8 of the 12 IV bytes: i = 0 takes the top byte
    // into nonce[4], i = 7 the lowest into nonce[11]. For sequence 1 only nonce[11] changes, for
    // sequence 0 nothing does.
    for (int i = 0; i < 8; ++i) nonce[4 + i] ^= uint8_t(sequence >> (56 - 8 * i));
    // The header is authenticated along with the content, so its length must already count the
    // 16-byte tag that Seal has yet to produce. Three inner bytes give 19.
    const std::size_t length = inner.size() + 16;
    const TBytes header = quenvail::testsupport::WireBuilder().U8(23).U16(0x0303).U16(uint16_t(length));
    TBytes ciphertext, tag;
    cipher.Seal(inner, nonce, header, ciphertext, tag);
    return crypto::testsupport::Concat({header, ciphertext, tag});
}

class RecordLayerTls13Inner : public ::testing::Test {
protected:
    // Members are initialised in the order of declaration; keys_ needs params_ and reader_ needs
    // both, so these three cannot be reordered.
    TWireloTlsCipherSuiteParams params_ = SuiteParams(0x1302, V::tvTls13);
    TrafficKeys keys_ = RandomKeys(params_);
    std::unique_ptr<TWireloTlsRecordProtection> reader_ = MakeProtection(params_, keys_);
};

TEST_F(RecordLayerTls13Inner, PaddingZerosAreStripped) {
    const TBytes content = {0x01, 0x00, 0x00, 0x02, 0x00};  // zeros inside the content stay
    // The type is the last non-zero byte. Here 5 + 1 + 300 = 306 inner bytes are sealed, the 300
    // zeros at the end are dropped, 21 is taken as the type, and the 0x00 before it belongs to the
    // content. The second record is sealed for sequence 1, as the first moved the reader on.
    const auto [type, plaintext] = Open(*reader_, SealTls13(keys_, 0, crypto::testsupport::Concat(
                                                                          {content, {21}, Repeat(0, 300)})));
    EXPECT_EQ(type, content::kAlert);
    EXPECT_EQ(plaintext, content);
    // A type byte with nothing before it is an empty record of that type.
    const auto [emptyType, empty] = Open(*reader_, SealTls13(keys_, 1, {23, 0, 0}));
    EXPECT_EQ(emptyType, content::kApplicationData);
    EXPECT_TRUE(empty.empty());
}

// Each inner plaintext is sealed with the right keys and number, so authentication passes and the
// error comes from what is inside.
TEST_F(RecordLayerTls13Inner, InnerPlaintextFaults) {
    // The oversized row stays under the outer limit: 16385 + 1 + 16 = 16402 is below 16640, so the
    // content length alone is at fault. The empty row gives a fragment of just the tag, the
    // shortest that passes the length check.
    const struct {
        const char* name;
        TBytes inner;
        TlsErrorInfo expected;
    } cases[] = {
        {"all zeros", Repeat(0, 40), {"TLS 1.3 inner plaintext has no content type", 10}},
        {"empty", {}, {"TLS 1.3 inner plaintext has no content type", 10}},
        {"change cipher spec inside", {1, 20, 0, 0}, {"Invalid TLS 1.3 inner content type", 10}},
        {"unknown type", {1, 2, 3, 0x99}, {"Invalid TLS 1.3 inner content type", 10}},
        {"content over 16384", crypto::testsupport::Concat({Repeat(7, 16385), {23}}),
         {"TLS 1.3 plaintext overflow", 22}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TBytes record = SealTls13(keys_, 0, c.inner);
        TBytes plaintext = {5, 5};
        uint8_t innerType = 7;
        const RecordParts parts = SplitRecord(record);
        EXPECT_EQ(TlsErrorOf([&] { reader_->Unprotect(parts.type, parts.version, parts.fragment, innerType, plaintext); }),
                  c.expected);
        EXPECT_TRUE(plaintext.empty());
        EXPECT_EQ(reader_->SequenceNumber(), 0u);
    }
    // After all the failures the same reader still opens a proper record 0, a handshake of one
    // byte.
    EXPECT_EQ(Open(*reader_, SealTls13(keys_, 0, {0x42, 22})).second, (TBytes{0x42}));
}

}  // namespace
}  // namespace quenvail::crypto::tls
