// The authenticated ciphers encrypt only under a nonce the caller set since the last
// encryption or key change, and setting the same key again does not reopen the nonce
// last used with it. Every case runs on each kernel combination and on the portable code.

#include "crypto/cipher/Wirelo.Crypto.Cipher.h"
#include "crypto/cipher/tests/CipherAeadCases.h"
#include "crypto/tests/CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quenvail::crypto {
namespace {

using testsupport::AeadCipher;
using testsupport::AeadCiphers;
using testsupport::CryptoErrorOf;
using testsupport::KernelMode;
using testsupport::Pattern;

// Long enough for the bulk kernels' batches and a partial block after them.
const TBytes Plain = Pattern(600, 0x30);
const TBytes Aad = Pattern(13, 0x70);

enum class Step { Key1, Key2, Nonce1, Nonce2, Encrypt, Decrypt };

struct Message {
    TBytes sealed, tag;
};

// What a fresh object makes of Plain under that key and nonce.
Message Reference(const AeadCipher& c, const TBytes& key, const TBytes& nonce) {
    auto cipher = c.make();
    cipher->SetMode(smGCM);
    cipher->SetKeyBytes(key);
    cipher->SetIVBytes(nonce);
    cipher->SetAad(Aad);
    Message m{Plain, {}};
    cipher->Encrypt(m.sealed.data(), 0, m.sealed.size(), m.sealed.data(), 0);
    m.tag = cipher->GetTag();
    return m;
}

// Runs a sequence of calls on one object and says what happened.
class TRun {
public:
    explicit TRun(const AeadCipher& c)
        : c_(c), keys_{Pattern(c.keyLength, 0x11), Pattern(c.keyLength, 0x12)},
          nonces_{Pattern(12, 0x21), Pattern(12, 0x22), Pattern(12, 0x23)}, cipher_(c.make()) {
        cipher_->SetMode(smGCM);
    }

    // Raises what the object raised; on success checks the bytes against a fresh object.
    void Do(Step step) {
        switch (step) {
            case Step::Key1:
            case Step::Key2:
                key_ = keys_[step == Step::Key1 ? 0 : 1];
                cipher_->SetKeyBytes(key_);
                break;
            case Step::Nonce1:
            case Step::Nonce2:
                SetNonce(nonces_[step == Step::Nonce1 ? 0 : 1]);
                break;
            case Step::Encrypt:
                Encrypt();
                break;
            case Step::Decrypt:
                Decrypt();
                break;
        }
    }

    // A nonce never used before on this object, and an encryption under it.
    void EncryptUnderFreshNonce() {
        SetNonce(nonces_[2]);
        Encrypt();
    }

    // The output of the last encryption call, whatever it did.
    const TBytes& Output() const { return output_; }

private:
    void SetNonce(const TBytes& nonce) {
        nonce_ = nonce;
        cipher_->SetIVBytes(nonce);
    }

    void Encrypt() {
        output_.assign(Plain.size(), 0xEE);
        cipher_->SetAad(Aad);
        cipher_->Encrypt(Plain.data(), 0, Plain.size(), output_.data(), 0);
        last_ = Reference(c_, key_, nonce_);
        EXPECT_EQ(output_, last_.sealed) << "ciphertext";
        EXPECT_EQ(cipher_->GetTag(), last_.tag) << "tag";
    }

    // The message of the last encryption, under the nonce now set.
    void Decrypt() {
        TBytes opened = last_.sealed;
        cipher_->SetAad(Aad);
        cipher_->SetExpectedTag(last_.tag.data(), 0, last_.tag.size());
        cipher_->Decrypt(opened.data(), 0, opened.size(), opened.data(), 0);
        EXPECT_EQ(opened, Plain);
    }

    const AeadCipher& c_;
    const TBytes keys_[2];
    const TBytes nonces_[3];
    std::unique_ptr<TSymmetricAlgorithm> cipher_;
    TBytes key_, nonce_, output_;
    Message last_;
};

class CipherAeadNonce : public testsupport::KernelModeTest {
protected:
    // The feature tables of this run: the portable code, or every kernel combination.
    std::vector<std::pair<std::string, TCpuFeatures>> Backends() const {
        auto sets = testsupport::KernelFeatureSets();
        if (GetParam() == KernelMode::Portable)
            sets.resize(1);
        else
            sets.erase(sets.begin());
        return sets;
    }
};
QV_KERNEL_MODES(CipherAeadNonce);

TEST_P(CipherAeadNonce, EncryptionNeedsANonceNotSpentUnderThatKey) {
    using enum Step;
    const struct {
        const char* name;
        std::vector<Step> steps;
        bool lastRefused;
    } cases[] = {
        {"freshly keyed, no nonce", {Key1, Encrypt}, true},
        {"a nonce set before the key", {Nonce1, Key1, Encrypt}, true},
        {"a nonce set before a new key", {Key1, Nonce1, Key2, Encrypt}, true},
        {"same key again, no nonce", {Key1, Nonce1, Encrypt, Key1, Encrypt}, true},
        {"same key again, same nonce", {Key1, Nonce1, Encrypt, Key1, Nonce1, Encrypt}, true},
        {"back to the earlier key, same nonce", {Key1, Nonce1, Encrypt, Key2, Key1, Nonce1, Encrypt}, true},
        {"new key, same nonce", {Key1, Nonce1, Encrypt, Key2, Nonce1, Encrypt}, false},
        {"same key again, fresh nonce", {Key1, Nonce1, Encrypt, Key1, Nonce2, Encrypt}, false},
        {"same key again, decrypting under the spent nonce", {Key1, Nonce1, Encrypt, Key1, Nonce1, Decrypt}, false},
    };
    for (const auto& [backend, features] : Backends()) {
        testhooks::SetBackendFeatures(features);
        for (const AeadCipher& c : AeadCiphers) {
            for (const auto& k : cases) {
                SCOPED_TRACE(std::string(c.name) + " on " + backend + ": " + k.name);
                TRun run(c);
                for (std::size_t i = 0; i + 1 < k.steps.size(); ++i)
                    ASSERT_NO_THROW(run.Do(k.steps[i])) << "step " << i;
                if (!k.lastRefused) {
                    EXPECT_NO_THROW(run.Do(k.steps.back()));
                    continue;
                }
                auto [message, code] = CryptoErrorOf([&] { run.Do(k.steps.back()); });
                EXPECT_EQ(message, "The initialization vector is invalid");
                EXPECT_EQ(code, TWireloCryptoErrorCode::seInternalError);
                EXPECT_EQ(run.Output(), TBytes(Plain.size(), 0xEE)) << "the refused call wrote its output";
                // The refusal costs nothing: a fresh nonce encrypts as on a new object.
                EXPECT_NO_THROW(run.EncryptUnderFreshNonce());
            }
        }
    }
}

// An IV set for another mode is no nonce of the authenticated one.
TEST_P(CipherAeadNonce, ChangingTheModeDropsTheIv) {
    for (const auto& [backend, features] : Backends()) {
        testhooks::SetBackendFeatures(features);
        SCOPED_TRACE(backend);
        TCipherAES aes;
        aes.SetMode(smCTR);
        aes.SetKeyBytes(TBytes(16, 1));
        aes.SetIVBytes(Pattern(12, 0x21));
        aes.SetMode(smGCM);
        TBytes data = Plain;
        auto [message, code] = CryptoErrorOf([&] { aes.Encrypt(data.data(), 0, data.size(), data.data(), 0); });
        EXPECT_EQ(message, "The initialization vector is invalid");
        EXPECT_EQ(data, Plain);
        aes.SetIVBytes(Pattern(12, 0x21));
        EXPECT_NO_THROW(aes.Encrypt(data.data(), 0, data.size(), data.data(), 0));
    }
}

}  // namespace
}  // namespace quenvail::crypto
