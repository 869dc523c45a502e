// CBC records built by hand (content, MAC and padding chosen byte by byte, encrypted with
// the crypto facade): good paddings of every length open, every bad one fails the same way
// as a bad MAC, and the IV rules of TLS 1.0 (chained) and 1.1/1.2 (fresh, sent) hold.

#include "crypto/tls/tests/RecordLayerTestSupport.h"

#include "crypto/tests/CryptoTestSupport.h"
#include "tests/support/WireBuilder.h"

#include <gtest/gtest.h>

namespace quenvail::crypto::tls {
namespace {

using namespace testsupport;
using crypto::testsupport::Concat;
using crypto::testsupport::Repeat;
using quenvail::testsupport::WireBuilder;
using V = TWireloTlsVersion;

const TlsErrorInfo kAuthenticationFailed{"TLS record authentication failed", alert::kBadRecordMac};

class CbcRecords : public SuiteVersionTest {
protected:
    std::size_t BlockSize() const { return std::size_t(params_.BlockSize); }
    std::size_t MacLength() const { return std::size_t(params_.MacKeyLength); }
    uint16_t Wire() const { return TlsVersionToWire(GetParam().version); }

    // RFC 5246 6.2.3.1: HMAC over sequence number, type, version, length and content.
    TBytes Mac(uint64_t sequence, uint8_t type, const TBytes& content) const {
        const TBytes input =
            WireBuilder().U64(sequence).U8(type).U16(Wire()).U16(uint16_t(content.size())).Raw(content);
        return ComputeHmac(params_.MacHash, keys_.macKey, input);
    }

    // Content, its MAC for sequence 0, and padLength + 1 bytes of value padLength.
    TBytes Block(uint8_t type, const TBytes& content, std::size_t padLength) const {
        return Concat({content, Mac(0, type, content), Repeat(uint8_t(padLength), padLength + 1)});
    }

    // The block encrypted as the first record of the connection: under the key block's IV
    // for TLS 1.0, under a fresh IV sent in front for 1.1 and 1.2.
    TBytes Record(uint8_t type, const TBytes& block) const {
        TWireloCryptoCipher cipher(params_.Cipher, TWireloCryptoCipherMode::cmCBC, keys_.key);
        TBytes fragment;
        if (GetParam().version == V::tvTls10) {
            fragment = cipher.Encrypt(block, keys_.iv);
        } else {
            const TBytes iv = GenerateRandomBytes(params_.BlockSize);
            fragment = Concat({iv, cipher.Encrypt(block, iv)});
        }
        return WireBuilder().TlsRecord(type, Wire(), WireBuilder().Raw(fragment));
    }

    // Content length that makes content, MAC and padLength + 1 bytes whole blocks.
    std::size_t ContentFor(std::size_t padLength, std::size_t atLeast = 0) const {
        const std::size_t fixed = MacLength() + padLength + 1;
        std::size_t content = (BlockSize() - fixed % BlockSize()) % BlockSize();
        while (content < atLeast) content += BlockSize();
        return content;
    }

    TlsErrorInfo FailureOf(const TBytes& record) {
        auto fresh = MakeProtection(params_, keys_);
        TBytes plaintext = {1, 2, 3};
        uint8_t innerType = 0;
        const RecordParts parts = SplitRecord(record);
        const TlsErrorInfo failure =
            TlsErrorOf([&] { fresh->Unprotect(parts.type, parts.version, parts.fragment, innerType, plaintext); });
        if (!failure.message.empty()) {
            EXPECT_TRUE(plaintext.empty());
            EXPECT_EQ(fresh->SequenceNumber(), 0u);
        }
        return failure;
    }
};

// Any padding length the block allows is accepted, the longest (255) included, with
// content both empty and not.
TEST_P(CbcRecords, EveryValidPaddingLengthOpens) {
    for (std::size_t padLength : {std::size_t(0), std::size_t(1), BlockSize() - 1, BlockSize() + 3, std::size_t(254),
                                  std::size_t(255)}) {
        for (std::size_t minimum : {std::size_t(0), std::size_t(100)}) {
            SCOPED_TRACE(::testing::Message() << "padding " << padLength << ", content >= " << minimum);
            const TBytes content = GenerateRandomBytes(int64_t(ContentFor(padLength, minimum)));
            auto reader = MakeProtection(params_, keys_);
            const auto [type, plaintext] = Open(*reader, Record(content::kHandshake, Block(22, content, padLength)));
            EXPECT_EQ(type, content::kHandshake);
            EXPECT_EQ(plaintext, content);
        }
    }
}

// Bad padding and a bad MAC look the same: one message, alert 20.
TEST_P(CbcRecords, BadPaddingAndBadMacFailAlike) {
    const std::size_t padLength = BlockSize() + 2;
    const TBytes content = GenerateRandomBytes(int64_t(ContentFor(padLength, 40)));
    const TBytes good = Block(23, content, padLength);
    const std::size_t macAt = content.size();
    const std::size_t padAt = macAt + MacLength();

    std::vector<std::pair<const char*, TBytes>> blocks;
    TBytes b = good;
    b[padAt] ^= 0x01;  // the padding byte farthest from the end
    blocks.emplace_back("first padding byte wrong", b);
    b = good;
    b[b.size() - 2] ^= 0x80;
    blocks.emplace_back("last padding byte wrong", b);
    b = good;
    b.back() = uint8_t(padLength + 1);  // one more byte than the padding holds
    blocks.emplace_back("padding length one too long", b);
    b = good;
    b[macAt] ^= 0x01;
    blocks.emplace_back("MAC first byte wrong", b);
    b = good;
    b[padAt - 1] ^= 0x40;
    blocks.emplace_back("MAC last byte wrong", b);
    b = good;
    b[0] ^= 0x01;
    blocks.emplace_back("content changed", b);
    // Length 255 with a block shorter than 256 bytes.
    blocks.emplace_back("padding length 255, short block", Repeat(0xFF, 3 * BlockSize()));
    b = Repeat(0xFF, 3 * BlockSize());
    b[0] = 0x01;
    blocks.emplace_back("padding length 255, short block, other bytes", b);
    // Consistent padding that leaves no room for the MAC.
    const std::size_t tight = (MacLength() / BlockSize() + 1) * BlockSize();
    blocks.emplace_back("padding eats the MAC", Repeat(uint8_t(tight - 1), tight));
    blocks.emplace_back("padding one short of the MAC", Repeat(uint8_t(tight - MacLength()), tight));
    // Right padding and MAC, but for another type, sequence number or content.
    blocks.emplace_back("MAC of another type", Block(22, content, padLength));
    blocks.emplace_back("MAC of another sequence number",
                        Concat({content, Mac(1, 23, content), Repeat(uint8_t(padLength), padLength + 1)}));
    blocks.emplace_back("MAC of the content with its last byte cut",
                        Concat({content, Mac(0, 23, TBytes(content.begin(), content.end() - 1)),
                                Repeat(uint8_t(padLength), padLength + 1)}));

    ASSERT_EQ(FailureOf(Record(23, good)), TlsErrorInfo{});
    for (const auto& [name, block] : blocks) {
        SCOPED_TRACE(name);
        ASSERT_EQ(block.size() % BlockSize(), 0u);
        EXPECT_EQ(FailureOf(Record(23, block)), kAuthenticationFailed);
    }
}

TEST_P(CbcRecords, OverlongPlaintextFailsAfterTheMac) {
    const TBytes content(ContentFor(0, 16385), 0x61);
    ASSERT_LE(content.size() + MacLength() + 1 + BlockSize(), 18432u);
    EXPECT_EQ(FailureOf(Record(23, Block(23, content, 0))),
              (TlsErrorInfo{"TLS CBC plaintext overflow", alert::kRecordOverflow}));
}

INSTANTIATE_TEST_SUITE_P(Suites, CbcRecords,
                         ::testing::Values(SuiteVersion{0x002F, V::tvTls10}, SuiteVersion{0x000A, V::tvTls10},
                                           SuiteVersion{0xC012, V::tvTls11}, SuiteVersion{0x0035, V::tvTls12},
                                           SuiteVersion{0x003C, V::tvTls12}, SuiteVersion{0xC028, V::tvTls12}),
                         SuiteVersionName);

// TLS 1.0: the first record is encrypted under the key block's IV, each later one under
// the last ciphertext block of the record before; the reader follows the same chain.
TEST(CbcIv, Tls10ChainsTheIvFromRecordToRecord) {
    const TWireloTlsCipherSuiteParams params = SuiteParams(0xC013, V::tvTls10);
    const TrafficKeys keys = RandomKeys(params);
    const auto writer = MakeProtection(params, keys);
    const auto reader = MakeProtection(params, keys);
    TWireloCryptoCipher cipher(params.Cipher, TWireloCryptoCipherMode::cmCBC, keys.key);
    TBytes iv = keys.iv;
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const TBytes content = GenerateRandomBytes(33 + n);
        TBytes record;
        writer->Protect(record, content::kApplicationData, content);
        const TBytes fragment = SplitRecord(record).fragment;
        const TBytes block = cipher.Decrypt(fragment, iv);
        EXPECT_EQ(TBytes(block.begin(), block.begin() + 33 + n), content);
        EXPECT_EQ(Open(*reader, record).second, content);
        iv.assign(fragment.end() - 16, fragment.end());
    }
}

// TLS 1.1 and 1.2: a fresh random IV of one block in front of every record.
TEST(CbcIv, Tls11And12SendAFreshIvPerRecord) {
    for (const SuiteVersion pair : {SuiteVersion{0x0016, V::tvTls11}, SuiteVersion{0x0067, V::tvTls12}}) {
        SCOPED_TRACE(::testing::PrintToString(pair));
        const TWireloTlsCipherSuiteParams params = SuiteParams(pair.suite, pair.version);
        const TrafficKeys keys = RandomKeys(params);
        TWireloCryptoCipher cipher(params.Cipher, TWireloCryptoCipherMode::cmCBC, keys.key);
        const std::size_t block = std::size_t(params.BlockSize);
        const TBytes content(24, 0x55);
        TBytes ivs;
        for (int n = 0; n < 2; ++n) {
            // Same keys, same sequence number, same content: only the IV can differ.
            const auto writer = MakeProtection(params, keys);
            TBytes record;
            writer->Protect(record, content::kApplicationData, content);
            const TBytes fragment = SplitRecord(record).fragment;
            const TBytes iv(fragment.begin(), fragment.begin() + std::ptrdiff_t(block));
            const TBytes body = cipher.Decrypt(TBytes(fragment.begin() + std::ptrdiff_t(block), fragment.end()), iv);
            EXPECT_EQ(TBytes(body.begin(), body.begin() + 24), content);
            EXPECT_NE(iv, ivs);
            ivs = iv;
        }
    }
}

}  // namespace
}  // namespace quenvail::crypto::tls
