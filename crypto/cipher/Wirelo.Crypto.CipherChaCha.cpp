// ChaCha20-Poly1305: ChaCha20 presented to the base as a 64-byte block cipher whose block
// is the keystream of the current counter, and Poly1305 as the authenticator of the
// base's authenticated mode. Block 0 gives the one-time Poly1305 key, data starts at 1.

#include "crypto/cipher/Wirelo.Crypto.Cipher.h"

#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/Wirelo.Crypto.Support.h"

#include <cstring>

namespace quenvail::crypto {

namespace {

// Byte position of state word 12; the 12 nonce bytes follow at 52.
constexpr std::size_t CounterOffset = 48;

inline void QuarterRound(uint32_t* x, int a, int b, int c, int d) {
    x[a] += x[b];
    x[d] = RotateLeft32(x[d] ^ x[a], 16);
    x[c] += x[d];
    x[b] = RotateLeft32(x[b] ^ x[c], 12);
    x[a] += x[b];
    x[d] = RotateLeft32(x[d] ^ x[a], 8);
    x[c] += x[d];
    x[b] = RotateLeft32(x[b] ^ x[c], 7);
}

// Works in place: block holds the input state on entry and the keystream on return, so callers
// pass a copy of ivBlock_.
void ChachaBlockPortable(uint8_t* block) {
    uint32_t state[16], x[16];
    for (int i = 0; i < 16; ++i) x[i] = state[i] = GetUInt32LE(block + 4 * i);
    // Ten passes of four column and four diagonal quarter rounds make the 20 rounds.
    for (int i = 0; i < 10; ++i) {
        QuarterRound(x, 0, 4, 8, 12);
        QuarterRound(x, 1, 5, 9, 13);
        QuarterRound(x, 2, 6, 10, 14);
        QuarterRound(x, 3, 7, 11, 15);
        QuarterRound(x, 0, 5, 10, 15);
        QuarterRound(x, 1, 6, 11, 12);
        QuarterRound(x, 2, 7, 8, 13);
        QuarterRound(x, 3, 4, 9, 14);
    }
    // Adding the input state back keeps the permutation from simply being run backwards to the
    // key.
    for (int i = 0; i < 16; ++i) PutUInt32LE(x[i] + state[i], block + 4 * i);
    SecureZero(state, sizeof state);
    SecureZero(x, sizeof x);
}

// Radix 2^32 (five words, the fifth from 2^128 up) to five 26-bit limbs and back.
void ToLimbs(const uint32_t* h, uint32_t* limbs) {
    limbs[0] = h[0] & 0x3FFFFFF;
    // Limb 1 covers bits 26 to 51: the top 6 bits of h[0] and the low 20 of h[1].
    limbs[1] = ((h[0] >> 26) | (h[1] << 6)) & 0x3FFFFFF;
    limbs[2] = ((h[1] >> 20) | (h[2] << 12)) & 0x3FFFFFF;
    limbs[3] = ((h[2] >> 14) | (h[3] << 18)) & 0x3FFFFFF;
    limbs[4] = (h[3] >> 8) | (h[4] << 24);
}

void FromLimbs(const uint32_t* limbs, uint32_t* h) {
    // Two folding passes bring every limb below 2^26 (the top one keeps the excess).
    uint64_t l[5];
    for (int i = 0; i < 5; ++i) l[i] = limbs[i];
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 4; ++i) {
            l[i + 1] += l[i] >> 26;
            l[i] &= 0x3FFFFFF;
        }
        // Limb 4 ends at bit 130, and 2^130 is 5 modulo 2^130 - 5, so its overflow returns to limb
        // 0 times five.
        l[0] += (l[4] >> 26) * 5;
        l[4] &= 0x3FFFFFF;
    }
    // The last fold can push limb 0 past 26 bits once more; this carry must be settled before the
    // limbs are packed with OR.
    l[1] += l[0] >> 26;
    l[0] &= 0x3FFFFFF;
    h[0] = uint32_t(l[0] | (l[1] << 26));
    h[1] = uint32_t((l[1] >> 6) | (l[2] << 20));
    h[2] = uint32_t((l[2] >> 12) | (l[3] << 14));
    h[3] = uint32_t((l[3] >> 18) | (l[4] << 8));
    h[4] = uint32_t(l[4] >> 24);
    SecureZero(l, sizeof l);
}

}  // namespace

TCipherChaCha20Poly1305::TCipherChaCha20Poly1305()
    : TSymmetricAlgorithm("TCipherChaCha20Poly1305", &TCipherChaCha20Poly1305::DescribeSizes) {
    mode_ = smGCM;  // the cipher exists only as an AEAD
}

void TCipherChaCha20Poly1305::CheckMode(TSymmetricMode mode) const {
    if (mode != smGCM) throw EWireloCryptoError("ChaCha20-Poly1305 supports only the AEAD mode");
}

TCipherChaCha20Poly1305::~TCipherChaCha20Poly1305() {
    SecureZero(polyH_.data(), sizeof polyH_);
    SecureZero(polyR_.data(), sizeof polyR_);
    SecureZero(polyS_.data(), sizeof polyS_);
    SecureZero(polyKernelPowers_.data(), sizeof polyKernelPowers_);
}

void TCipherChaCha20Poly1305::DescribeSizes(int32_t& blockSize, int32_t& keyScheduleLength, TKeySizes& sizes) {
    blockSize = 64;
    keyScheduleLength = 64;
    // Exactly 256 bits; a step of 0 leaves no other size.
    sizes = TKeySizes{256, 256, 0};
}

void TCipherChaCha20Poly1305::SetKey(const TBytes& key, const uint8_t* iv) {
    CheckKeySize(key.size());
    blockKernel_ = SelectChachaBlockKernel();
    // The call also sets kernelBatch_, which BulkBlockCount divides by.
    multiBlockKernel_ = SelectChachaMultiBlockKernel(kernelBatch_);
    polyKernelLevel_ = Poly1305Level();
    static constexpr uint32_t Constants[4] = {0x61707865, 0x3320646E, 0x79622D32, 0x6B206574};
    for (int i = 0; i < 4; ++i) PutUInt32LE(Constants[i], ivBlock_.data() + 4 * i);
    // The state layout is constants in bytes 0 to 15, key in 16 to 47, counter in 48 to 51, nonce
    // in 52 to 63.
    std::memcpy(ivBlock_.data() + 16, key.data(), 32);
    FinishKeySetup(iv);
}

uint32_t TCipherChaCha20Poly1305::Counter() const { return GetUInt32LE(ivBlock_.data() + CounterOffset); }
void TCipherChaCha20Poly1305::SetCounter(uint32_t value) { PutUInt32LE(value, ivBlock_.data() + CounterOffset); }

void TCipherChaCha20Poly1305::SetIV(const uint8_t* buffer, std::size_t offset, std::size_t count) {
    if (count != 12) throw EWireloCryptoError("The initialization vector is invalid");
    // A new nonce restarts at block 0, which AeadStart spends on the authenticator key.
    SetCounter(0);
    std::memcpy(ivBlock_.data() + 52, buffer + offset, 12);
    NonceSet(buffer + offset, 12);
}

void TCipherChaCha20Poly1305::IncrementCounter() { SetCounter(Counter() + 1); }

void TCipherChaCha20Poly1305::EncryptBlock(uint8_t* block) {
    // Yields keystream, not ciphertext; the XOR with the data happens elsewhere. A kernel
    // returning false must leave block intact for the portable code.
    if (blockKernel_ != nullptr && blockKernel_(block, block)) return;
    ChachaBlockPortable(block);
}

// XOR with the same keystream both encrypts and decrypts, so there is no inverse transform.
void TCipherChaCha20Poly1305::DecryptBlock(uint8_t* block) { EncryptBlock(block); }

std::size_t TCipherChaCha20Poly1305::BulkBlockCount(std::size_t blocks) {
    if (blocks == 0 || multiBlockKernel_ == nullptr || kernelBatch_ == 0) return 0;
    // With a batch of 8, 21 blocks give 16, and the other 5 are left out of the bulk run.
    return blocks - blocks % kernelBatch_;
}

void TCipherChaCha20Poly1305::BulkKeystream(uint8_t* data, std::size_t blocks, bool authenticated) {
    if (multiBlockKernel_ != nullptr) {
        // Authenticated mode steps before use, so the first data block gets counter 1. The kernel
        // uses the counter as it stands, hence one step before and one back after.
        if (authenticated) IncrementCounter();
        multiBlockKernel_(data, ivBlock_.data(), blocks);
        if (authenticated) SetCounter(Counter() - 1);
        return;
    }
    for (std::size_t b = 0; b < blocks; ++b, data += 64) {
        if (authenticated) IncrementCounter();
        // EncryptBlock overwrites its argument, so the state is copied to scratch_ first;
        // otherwise the key in ivBlock_ would be lost.
        std::memcpy(scratch_.data(), ivBlock_.data(), 64);
        EncryptBlock(scratch_.data());
        for (int i = 0; i < 64; ++i) data[i] ^= scratch_[std::size_t(i)];
        if (!authenticated) IncrementCounter();
    }
    SecureZero(scratch_.data(), scratch_.size());
}

void TCipherChaCha20Poly1305::AeadStart() {
    // The key block must come from counter 0, whatever the counter held before.
    SetCounter(0);
    uint8_t block[64];
    std::memcpy(block, ivBlock_.data(), 64);
    EncryptBlock(block);
    static constexpr uint32_t Clamp[4] = {0x0FFFFFFF, 0x0FFFFFFC, 0x0FFFFFFC, 0x0FFFFFFC};
    for (int i = 0; i < 4; ++i) {
        // Bytes 0 to 15 become the multiplier r, with its top four bits of each word and the low
        // two of words 1 to 3 cleared; bytes 16 to 31 become s, added at the end. The rest of the
        // block is discarded.
        polyR_[std::size_t(i)] = GetUInt32LE(block + 4 * i) & Clamp[i];
        polyS_[std::size_t(i)] = GetUInt32LE(block + 16 + 4 * i);
    }
    polyH_.fill(0);
    SecureZero(block, sizeof block);
    if (polyKernelLevel_ != 0) {
        uint32_t limbs[5];
        uint32_t r[5] = {polyR_[0], polyR_[1], polyR_[2], polyR_[3], 0};
        ToLimbs(r, limbs);
        // The powers depend on r, so they are rebuilt for each message, before any additional data
        // is absorbed.
        Poly1305KernelPowers(limbs, polyKernelPowers_.data(), polyKernelLevel_);
        SecureZero(limbs, sizeof limbs);
        SecureZero(r, sizeof r);
    }
    if (!aad_.empty()) AeadHash(aad_.data(), aad_.size());
}

void TCipherChaCha20Poly1305::PolyBlocks(const uint8_t* data, std::size_t count) {
    const uint64_t r0 = polyR_[0], r1 = polyR_[1], r2 = polyR_[2], r3 = polyR_[3];
    // r_i * 5/4 is exact because the clamp cleared the two low bits of r1..r3.
    const uint64_t rr1 = r1 + (r1 >> 2), rr2 = r2 + (r2 >> 2), rr3 = r3 + (r3 >> 2);
    uint64_t h0 = polyH_[0], h1 = polyH_[1], h2 = polyH_[2], h3 = polyH_[3], h4 = polyH_[4];
    for (; count >= 16; count -= 16, data += 16) {
        // h += block + 2^128, carries through 64-bit sums.
        h0 += GetUInt32LE(data);
        h1 += GetUInt32LE(data + 4) + (h0 >> 32);
        h2 += GetUInt32LE(data + 8) + (h1 >> 32);
        h3 += GetUInt32LE(data + 12) + (h2 >> 32);
        // The 1 is the 2^128 bit that every 16-byte block carries, zero-padded ones included.
        h4 += 1 + (h3 >> 32);
        h0 &= 0xFFFFFFFF;
        h1 &= 0xFFFFFFFF;
        h2 &= 0xFFFFFFFF;
        h3 &= 0xFFFFFFFF;
        // h *= r; products at 2^128 and above come back times 5/4.
        const uint64_t d0 = h0 * r0 + h1 * rr3 + h2 * rr2 + h3 * rr1;
        // The clamp keeps r below 2^28 per word, so these sums of products fit in 64 bits and
        // carries can wait until all are formed.
        uint64_t d1 = h0 * r1 + h1 * r0 + h2 * rr3 + h3 * rr2 + h4 * rr1;
        uint64_t d2 = h0 * r2 + h1 * r1 + h2 * r0 + h3 * rr3 + h4 * rr2;
        uint64_t d3 = h0 * r3 + h1 * r2 + h2 * r1 + h3 * r0 + h4 * rr3;
        uint64_t d4 = h4 * r0;
        d1 += d0 >> 32;
        d2 += d1 >> 32;
        d3 += d2 >> 32;
        d4 += d3 >> 32;
        // Partial reduction: 2^130 = 5.
        const uint64_t c = (d4 >> 2) * 5;
        // d4 counts units of 2^128, so its bits from 2 up are multiples of 2^130 and re-enter at
        // the bottom times five. h4 keeps the low two bits plus a carry, which is small enough for
        // the next round.
        h0 = (d0 & 0xFFFFFFFF) + c;
        h1 = (d1 & 0xFFFFFFFF) + (h0 >> 32);
        h2 = (d2 & 0xFFFFFFFF) + (h1 >> 32);
        h3 = (d3 & 0xFFFFFFFF) + (h2 >> 32);
        h4 = (d4 & 3) + (h3 >> 32);
        h0 &= 0xFFFFFFFF;
        h1 &= 0xFFFFFFFF;
        h2 &= 0xFFFFFFFF;
        h3 &= 0xFFFFFFFF;
    }
    polyH_ = {uint32_t(h0), uint32_t(h1), uint32_t(h2), uint32_t(h3), uint32_t(h4)};
}

void TCipherChaCha20Poly1305::AeadHash(const uint8_t* data, std::size_t count) {
    // The kernel works on 26-bit limbs, so the accumulator is converted both ways; the kernel
    // reports how many bytes it took and the portable code absorbs the rest.
    if (polyKernelLevel_ != 0 && count >= 32) {
        uint32_t limbs[5];
        ToLimbs(polyH_.data(), limbs);
        const std::size_t done = Poly1305KernelAbsorb(limbs, polyKernelPowers_.data(), data, count, polyKernelLevel_);
        FromLimbs(limbs, polyH_.data());
        SecureZero(limbs, sizeof limbs);
        data += done;
        count -= done;
    }
    const std::size_t whole = count & ~std::size_t(15);
    PolyBlocks(data, whole);
    if (count > whole) {
        // Zero padding closes the section, so additional data and message each start on a 16-byte
        // border. Input split into parts must therefore be cut at multiples of 16.
        uint8_t block[16] = {};
        std::memcpy(block, data + whole, count - whole);
        PolyBlocks(block, 16);
        SecureZero(block, sizeof block);
    }
}

void TCipherChaCha20Poly1305::AeadFinish(uint64_t totalBytes) {
    uint8_t lengths[16];
    const uint64_t aadLength = aad_.size();
    for (int i = 0; i < 8; ++i) {
        // Little-endian byte counts, not bits as in GCM: 20 bytes of additional data are written
        // as 20.
        lengths[i] = uint8_t(aadLength >> (8 * i));
        lengths[8 + i] = uint8_t(totalBytes >> (8 * i));
    }
    PolyBlocks(lengths, 16);
    // Full reduction: fold the bits from 2^130 up once more, then take h - p when h >= p.
    uint64_t h[5];
    for (int i = 0; i < 5; ++i) h[i] = polyH_[std::size_t(i)];
    uint64_t carry = (h[4] >> 2) * 5;
    h[4] &= 3;
    for (int i = 0; i < 4; ++i) {
        h[i] += carry;
        carry = h[i] >> 32;
        h[i] &= 0xFFFFFFFF;
    }
    h[4] += carry;
    uint64_t g[5];
    // g = h + 5 reaches 2^130 exactly when h >= p, and its low bits are then h - p. For h = p,
    // g[4] becomes 4 and the lower words 0.
    carry = 5;
    for (int i = 0; i < 4; ++i) {
        g[i] = h[i] + carry;
        carry = g[i] >> 32;
        g[i] &= 0xFFFFFFFF;
    }
    g[4] = h[4] + carry;
    // Bit 2 of g[4] marks 2^130 and becomes an all-ones or all-zero mask, so the choice needs no
    // branch on secret data.
    const uint64_t useG = 0 - ((g[4] >> 2) & 1);
    carry = 0;
    for (int i = 0; i < 4; ++i) {
        const uint64_t value = (g[i] & useG) | (h[i] & ~useG);
        // s is added modulo 2^128: the carry out of the fourth word is dropped, and h[4] plays no
        // part in the tag.
        const uint64_t sum = value + polyS_[std::size_t(i)] + carry;
        PutUInt32LE(uint32_t(sum), tag_.data() + 4 * i);
        carry = sum >> 32;
    }
    SecureZero(h, sizeof h);
    SecureZero(g, sizeof g);
    polyH_.fill(0);
}

}  // namespace quenvail::crypto
