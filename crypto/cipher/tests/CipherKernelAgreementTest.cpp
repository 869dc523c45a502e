// Every length around block and kernel batch boundaries gives the same bytes on the
// portable code and under each kernel combination the backend can choose, including
// counters that wrap inside a kernel batch.

#include "crypto/cipher/Wirelo.Crypto.Cipher.h"
#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/Wirelo.Crypto.h"
#include "crypto/tests/CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quenvail::crypto {
namespace {

using testsupport::Hex;
using testsupport::ToHex;
using A = TWireloCryptoCipherAlgorithm;
using M = TWireloCryptoCipherMode;

const std::size_t Lengths[] = {0, 1, 15, 16, 17, 63, 64, 65, 255, 256, 257, 511, 512, 513};

TBytes AgreementPattern(std::size_t n, uint8_t seed) {
    TBytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = uint8_t(seed + i * 29 + (i >> 3));
    return out;
}

// Runs produce() under every feature set and expects the portable bytes from each.
void ExpectSameEverywhere(const std::string& what, const std::function<std::string()>& produce) {
    std::string reference;
    for (const auto& [name, features] : testsupport::KernelFeatureSets()) {
        testhooks::SetBackendFeatures(features);
        const std::string result = produce();
        testhooks::RestoreBackendFeatures();
        if (reference.empty())
            reference = result;
        else
            EXPECT_EQ(result, reference) << what << " with " << name;
    }
}

std::string RunFacade(A algorithm, M mode, const TBytes& key, const TBytes& iv) {
    std::string all;
    TWireloCryptoCipher cipher(algorithm, mode, key);
    const std::size_t block = std::size_t(cipher.BlockSize());
    for (std::size_t length : Lengths) {
        TBytes plain = AgreementPattern(length, uint8_t(length));
        if (mode == M::cmCBC || mode == M::cmECB) plain.resize(length - length % block);
        if (mode == M::cmAEAD) {
            const TBytes aad = AgreementPattern(length % 37, 7);
            TBytes cipherText, tag, opened;
            cipher.Seal(plain, iv, aad, cipherText, tag);
            EXPECT_TRUE(cipher.Open(cipherText, iv, aad, tag, opened));
            EXPECT_EQ(opened, plain) << length;
            all += ToHex(cipherText) + "/" + ToHex(tag) + ";";
        } else {
            const TBytes cipherText = cipher.Encrypt(plain, iv);
            EXPECT_EQ(cipher.Decrypt(cipherText, iv), plain) << length;
            all += ToHex(cipherText) + ";";
        }
    }
    return all;
}

struct BoundaryCase {
    const char* name;
    A algorithm;
    M mode;
    TBytes key, iv;
};

std::vector<BoundaryCase> BoundaryCases() {
    const TBytes key32 = AgreementPattern(32, 1), key16 = AgreementPattern(16, 2), key24 = AgreementPattern(24, 3);
    const TBytes wrapIv = Hex("fffffffffffffffffffffffffffffffd");
    return {
        {"AES-128-CBC", A::caAES, M::cmCBC, key16, AgreementPattern(16, 9)},
        {"AES-256-CBC", A::caAES, M::cmCBC, key32, AgreementPattern(16, 9)},
        {"AES-192-ECB", A::caAES, M::cmECB, key24, {}},
        {"AES-128-CTR wrapping", A::caAES, M::cmCTR, key16, wrapIv},
        {"AES-256-CTR", A::caAES, M::cmCTR, key32, AgreementPattern(16, 4)},
        {"AES-128-CFB128", A::caAES, M::cmCFB128, key16, AgreementPattern(16, 5)},
        {"AES-128-GCM", A::caAES, M::cmAEAD, key16, AgreementPattern(12, 6)},
        {"AES-256-GCM", A::caAES, M::cmAEAD, key32, AgreementPattern(12, 6)},
        {"ChaCha20-Poly1305", A::caChaCha20Poly1305, M::cmAEAD, key32, AgreementPattern(12, 8)},
        {"3DES-CBC", A::ca3DES, M::cmCBC, key24, AgreementPattern(8, 10)},
        {"DES-CTR", A::caDES, M::cmCTR, AgreementPattern(8, 11), AgreementPattern(8, 12)},
    };
}

TEST(CipherKernelAgreement, EveryLengthAroundTheBoundaries) {
    for (const BoundaryCase& c : BoundaryCases())
        ExpectSameEverywhere(c.name, [&] { return RunFacade(c.algorithm, c.mode, c.key, c.iv); });
}

// The SHA-256 of all the outputs above as the x86-64 build gave them: a build for another
// processor (ARM64 under emulation) must give the very same bytes.
TEST(CipherKernelAgreement, SameBytesAsTheSavedX64Run) {
    std::string all;
    for (const BoundaryCase& c : BoundaryCases()) all += RunFacade(c.algorithm, c.mode, c.key, c.iv);
    EXPECT_EQ(ToHex(ComputeHash(TWireloCryptoHashAlgorithm::haSHA256, TBytes(all.begin(), all.end()))),
              "fdb82480e32ac2bfe5e03419e59cf2637ab390b89045787e1e29cdd798419b19");
}

// Exposes the counter so that tests can start it just below a wrap.
template <typename Cipher>
class CounterProbe : public Cipher {
public:
    using Cipher::BulkKeystream;
    using Cipher::ivBlock_;
};

TEST(CipherKernelAgreement, GcmCounterWrapsInItsLastFourBytes) {
    CounterProbe<TCipherAES> aes;
    aes.SetMode(smGCM);
    aes.SetKeyBytes(AgreementPattern(16, 1));
    aes.SetIVBytes(AgreementPattern(12, 2));
    for (int i = 12; i < 16; ++i) aes.ivBlock_[std::size_t(i)] = 0xFF;
    aes.IncrementCounter();
    EXPECT_EQ(ToHex(aes.ivBlock_), ToHex(AgreementPattern(12, 2)) + "00000000");

    // A message whose counter wraps in the middle of a kernel batch.
    ExpectSameEverywhere("GCM wrap", [] {
        CounterProbe<TCipherAES> gcm;
        gcm.SetMode(smGCM);
        gcm.SetKeyBytes(AgreementPattern(16, 1));
        gcm.SetIVBytes(AgreementPattern(12, 2));
        PutUInt32BE(0xFFFFFFFC, gcm.ivBlock_.data(), 12);
        TBytes data = AgreementPattern(300, 3);
        gcm.Encrypt(data.data(), 0, data.size(), data.data(), 0);
        return ToHex(data) + ToHex(gcm.GetTag()) + ToHex(gcm.ivBlock_);
    });
}

TEST(CipherKernelAgreement, ChaChaCounterWrapsWithoutTouchingTheNonce) {
    ExpectSameEverywhere("ChaCha20 wrap", [] {
        // The authenticated keystream path (incremented before use) from block FFFFFFFD
        // over 16 blocks: the wrap falls inside a kernel batch.
        CounterProbe<TCipherChaCha20Poly1305> chacha;
        chacha.SetKeyBytes(AgreementPattern(32, 1));
        chacha.SetIVBytes(AgreementPattern(12, 2));
        PutUInt32LE(0xFFFFFFFC, chacha.ivBlock_.data() + 48);
        TBytes data = AgreementPattern(1024, 3);
        chacha.BulkKeystream(data.data(), 16, true);
        EXPECT_EQ(GetUInt32LE(chacha.ivBlock_.data() + 48), 12u);
        EXPECT_EQ(ToHex(TBytes(chacha.ivBlock_.begin() + 52, chacha.ivBlock_.end())), ToHex(AgreementPattern(12, 2)));
        return ToHex(data) + ToHex(chacha.ivBlock_);
    });
}

// All-ones input keeps every 26-bit limb of the Poly1305 kernels at its largest.
TEST(CipherKernelAgreement, Poly1305KernelsOnLargestLimbs) {
    ExpectSameEverywhere("Poly1305 on 0xFF", [] {
        TWireloCryptoCipher aead(A::caChaCha20Poly1305, M::cmAEAD, TBytes(32, 0xFF));
        TBytes cipher, tag;
        aead.Seal(TBytes(1000, 0xFF), TBytes(12, 0xFF), TBytes(4096 + 64 + 32, 0xFF), cipher, tag);
        return ToHex(tag);
    });
}

// Every length from empty to two kernel batches and a partial block past them, so that
// each count of whole batches, leftover blocks and tail bytes occurs: AES counter mode and
// GHASH take eight 16-byte blocks at a time, ChaCha20 four 64-byte blocks and Poly1305
// 64 bytes a step. Each message is encrypted in place at an odd offset in its buffer, with
// additional data of another length, and must decrypt again and leave its neighbours alone.
struct LengthSweep {
    const char* name;
    std::function<std::unique_ptr<TSymmetricAlgorithm>()> make;
    TSymmetricMode mode;
    TBytes key, iv;
    std::size_t longest;
};

std::string SweepLengths(const LengthSweep& sweep) {
    std::unique_ptr<TSymmetricAlgorithm> cipher = sweep.make();
    cipher->SetMode(sweep.mode);
    cipher->SetKeyBytes(sweep.key);
    const bool aead = sweep.mode == smGCM;
    constexpr uint8_t Guard = 0xA5;
    std::string all;
    for (std::size_t length = 0; length <= sweep.longest; ++length) {
        const std::size_t offset = 1 + length % 7;
        const TBytes plain = AgreementPattern(length, uint8_t(length));
        const TBytes aad = aead ? AgreementPattern(length * 5 % (sweep.longest + 1), 3) : TBytes{};
        TBytes buffer(offset + length + 16, Guard);
        std::copy(plain.begin(), plain.end(), buffer.begin() + long(offset));
        cipher->SetIVBytes(sweep.iv);
        if (aead) cipher->SetAad(aad);
        cipher->Encrypt(buffer.data(), offset, length, buffer.data(), offset);
        const TBytes sealed(buffer.begin() + long(offset), buffer.begin() + long(offset + length));
        const TBytes tag = aead ? cipher->GetTag() : TBytes{};
        all += ToHex(sealed) + "/" + ToHex(tag) + ";";

        cipher->SetIVBytes(sweep.iv);
        if (aead) {
            cipher->SetAad(aad);
            cipher->SetExpectedTag(tag.data(), 0, tag.size());
        }
        cipher->Decrypt(buffer.data(), offset, length, buffer.data(), offset);
        EXPECT_EQ(TBytes(buffer.begin() + long(offset), buffer.begin() + long(offset + length)), plain)
            << sweep.name << ", " << length << " bytes";
        EXPECT_EQ(std::count(buffer.begin(), buffer.begin() + long(offset), Guard), long(offset))
            << sweep.name << ", " << length << " bytes";
        EXPECT_EQ(std::count(buffer.end() - 16, buffer.end(), Guard), 16) << sweep.name << ", " << length << " bytes";
    }
    return all;
}

TEST(CipherKernelAgreement, EveryLengthUpToTwoBatchesInPlaceAtOddOffsets) {
    const auto aes = [] { return std::unique_ptr<TSymmetricAlgorithm>(new TCipherAES); };
    const auto chacha = [] { return std::unique_ptr<TSymmetricAlgorithm>(new TCipherChaCha20Poly1305); };
    const LengthSweep sweeps[] = {
        {"AES-128-CTR", aes, smCTR, AgreementPattern(16, 1), AgreementPattern(16, 2), 2 * 128 + 15},
        {"AES-192-GCM", aes, smGCM, AgreementPattern(24, 3), AgreementPattern(12, 4), 2 * 128 + 15},
        {"ChaCha20-Poly1305", chacha, smGCM, AgreementPattern(32, 5), AgreementPattern(12, 6), 2 * 256 + 15},
    };
    for (const LengthSweep& sweep : sweeps) ExpectSameEverywhere(sweep.name, [&] { return SweepLengths(sweep); });
}

// The whole 16-byte block is the counter in CTR mode: a step past 2^32 carries into the
// fourth byte from the end, one past 2^64 into the upper half, one past 2^128 wraps to
// zero. Each carry falls in the middle of an eight-block batch, for every key length.
TEST(CipherKernelAgreement, CtrCounterCarriesInsideABatch) {
    const char* const ivs[] = {
        "000102030405060708090a0bfffffffd",
        "0001020304050607fffffffffffffffd",
        "fffffffffffffffffffffffffffffffd",
    };
    for (const std::size_t keyLength : {16, 24, 32})
        for (const char* iv : ivs)
            ExpectSameEverywhere(std::to_string(keyLength * 8) + "-bit key, counter " + iv, [&] {
                CounterProbe<TCipherAES> aes;
                aes.SetMode(smCTR);
                aes.SetKeyBytes(AgreementPattern(keyLength, 7));
                aes.SetIVBytes(Hex(iv));
                TBytes data = AgreementPattern(300, 8);
                aes.Encrypt(data.data(), 0, data.size(), data.data(), 0);
                return ToHex(data) + "/" + ToHex(aes.ivBlock_);
            });
    // The counter after 19 blocks (the last one partial) from the first start value.
    CounterProbe<TCipherAES> aes;
    aes.SetMode(smCTR);
    aes.SetKeyBytes(AgreementPattern(16, 7));
    aes.SetIVBytes(Hex(ivs[0]));
    TBytes data(300);
    aes.Encrypt(data.data(), 0, data.size(), data.data(), 0);
    EXPECT_EQ(ToHex(aes.ivBlock_), "000102030405060708090a0c00000010");
}

TEST(CipherKernelAgreement, SelectorsFollowTheTable) {
    TCpuFeatures f{};
    testhooks::SetBackendFeatures(f);
    std::size_t batch = 99;
    EXPECT_EQ(SelectAesEncryptKernel(), nullptr);
    EXPECT_EQ(SelectAesCtrKernel(), nullptr);
    EXPECT_EQ(SelectGhashKernel(), nullptr);
    EXPECT_EQ(SelectChachaBlockKernel(), nullptr);
    EXPECT_EQ(SelectChachaMultiBlockKernel(batch), nullptr);
    EXPECT_EQ(batch, 0u);
#if defined(__x86_64__)
    f[cfSSE2] = 1;
    f[cfPCLMULQDQ] = 1;
    testhooks::SetBackendFeatures(f);
    EXPECT_EQ(Poly1305Level(), 1);
    EXPECT_NE(SelectChachaMultiBlockKernel(batch), nullptr);
    EXPECT_EQ(batch, 4u);
    EXPECT_EQ(SelectGhashKernel(), nullptr);  // the byte reversal needs SSSE3 as well
    f[cfSSSE3] = f[cfAVX2] = f[cfAES] = 1;
    testhooks::SetBackendFeatures(f);
    EXPECT_EQ(Poly1305Level(), 2);
    EXPECT_NE(SelectChachaMultiBlockKernel(batch), nullptr);
    EXPECT_EQ(batch, 8u);
    EXPECT_NE(SelectGhashKernel(), nullptr);
    EXPECT_NE(SelectAesEncryptKernel(), nullptr);
    EXPECT_NE(SelectAesDecryptKernel(), nullptr);
#elif defined(__aarch64__)
    // NEON alone: the vector-permute AES (no counter-mode kernel), the bit-serial GHASH,
    // ChaCha20 four blocks at a time and Poly1305 at level 3.
    f[cfNEON] = 1;
    testhooks::SetBackendFeatures(f);
    EXPECT_EQ(SelectAesEncryptKernel(), &AesNeonEncryptBlock);
    EXPECT_EQ(SelectAesDecryptKernel(), &AesNeonDecryptBlock);
    EXPECT_EQ(SelectAesCtrKernel(), nullptr);
    ASSERT_NE(SelectGhashKernel(), nullptr);
    EXPECT_EQ(SelectGhashKernel()->Absorb, &GhashNeonAbsorb);
    EXPECT_EQ(SelectChachaBlockKernel(), &ChachaNeonBlock);
    EXPECT_EQ(SelectChachaMultiBlockKernel(batch), &ChachaNeonFourBlocks);
    EXPECT_EQ(batch, 4u);
    EXPECT_EQ(Poly1305Level(), 3);
    // The cryptography extension's instructions win over NEON, AES and PMULL each alone.
    f[cfAES] = 1;
    testhooks::SetBackendFeatures(f);
    EXPECT_EQ(SelectAesEncryptKernel(), &AesArmv8EncryptBlock);
    EXPECT_EQ(SelectAesDecryptKernel(), &AesArmv8DecryptBlock);
    EXPECT_EQ(SelectAesCtrKernel(), &AesArmv8CtrKernel);
    EXPECT_EQ(SelectGhashKernel()->Absorb, &GhashNeonAbsorb);
    f[cfAES] = 0;
    f[cfPMULL] = 1;
    testhooks::SetBackendFeatures(f);
    EXPECT_EQ(SelectAesEncryptKernel(), &AesNeonEncryptBlock);
    EXPECT_EQ(SelectGhashKernel()->Absorb, &GhashPmullAbsorb);
#endif
    testhooks::RestoreBackendFeatures();
}

}  // namespace
}  // namespace quenvail::crypto
