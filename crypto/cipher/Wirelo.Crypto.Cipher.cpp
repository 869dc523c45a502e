// AES: the block transform, key expansion, GCM's 32-bit counter and GHASH. The portable
// code computes every S-box value by inversion in GF(2^8), eight byte lanes at a time in
// 64-bit words, so no table is read and no branch or address depends on key or data.

#include "crypto/cipher/Wirelo.Crypto.Cipher.h"

#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/Wirelo.Crypto.Support.h"

#include <cstring>

namespace quenvail::crypto {

namespace {

// A 0/1-per-byte word times a constant below 256 puts that constant in each selected lane without
// carries; Lanes7F clears the top bits first, so a left shift cannot spill into the next lane.
constexpr uint64_t Lanes01 = 0x0101010101010101ULL;
constexpr uint64_t Lanes7F = 0x7F7F7F7F7F7F7F7FULL;

// Doubling in GF(2^8) of every byte lane: shift left, XOR 0x1B under the former top bit.
inline uint64_t XtimeLanes(uint64_t a) { return ((a & Lanes7F) << 1) ^ (((a >> 7) & Lanes01) * 0x1B); }

// a * b in every byte lane: eight masked steps, no branch on the operands.
inline uint64_t MulLanes(uint64_t a, uint64_t b) {
    uint64_t r = 0;
    for (int i = 0; i < 8; ++i) {
        // Multiplying by 0xFF widens bit i of b's lane to 0x00 or 0xFF; Lanes01 drops the bits
        // that the word-wide shift brought in from the neighbouring lane.
        r ^= a & (((b >> i) & Lanes01) * 0xFF);
        a = XtimeLanes(a);
    }
    return r;
}

// x^254, the multiplicative inverse (0 for 0), by the chain x^2, x^3, x^12, x^14, x^15, x^240.
inline uint64_t InvertLanes(uint64_t x) {
    const uint64_t x2 = MulLanes(x, x);
    const uint64_t x3 = MulLanes(x2, x);
    const uint64_t x6 = MulLanes(x3, x3);
    const uint64_t x12 = MulLanes(x6, x6);
    const uint64_t x14 = MulLanes(x12, x2);
    uint64_t t = MulLanes(x12, x3);  // x^15
    // Four squarings take the exponent 15 through 30, 60 and 120 to 240, and the final factor x^14
    // makes 254.
    for (int i = 0; i < 4; ++i) t = MulLanes(t, t);  // x^240
    return MulLanes(t, x14);
}

// Rotation left by k within every byte lane.
inline uint64_t RotlLanes(uint64_t b, int k) {
    // The shifts act on the whole word, so the masks discard what crossed a lane border: for k = 3
    // each lane keeps 0xF8 of the left shift and 0x07 of the right.
    const uint64_t high = ((0xFFu << k) & 0xFFu) * Lanes01;
    const uint64_t low = ((1u << k) - 1u) * Lanes01;
    return ((b << k) & high) | ((b >> (8 - k)) & low);
}

// Inversion first, then the affine step; input 0 inverts to 0 and so yields 0x63.
inline uint64_t SBoxLanes(uint64_t x) {
    const uint64_t b = InvertLanes(x);
    return b ^ RotlLanes(b, 1) ^ RotlLanes(b, 2) ^ RotlLanes(b, 3) ^ RotlLanes(b, 4) ^ (0x63 * Lanes01);
}

// The affine step is undone before inverting, the reverse of SBoxLanes: 0x63 gives 0xC6 ^ 0x1B ^
// 0xD8 ^ 0x05 = 0, whose inverse is 0.
inline uint64_t InvSBoxLanes(uint64_t x) {
    return InvertLanes(RotlLanes(x, 1) ^ RotlLanes(x, 3) ^ RotlLanes(x, 6) ^ (0x05 * Lanes01));
}

inline uint8_t Xtime(uint8_t a) { return uint8_t((a << 1) ^ (((a >> 7) & 1) * 0x1B)); }

// Host byte order does not matter, since lanes are independent and go back to memory the way they
// came.
void SubBytes(uint8_t* s, bool inverse) {
    for (int half = 0; half < 2; ++half) {
        uint64_t w;
        std::memcpy(&w, s + 8 * half, 8);
        w = inverse ? InvSBoxLanes(w) : SBoxLanes(w);
        std::memcpy(s + 8 * half, &w, 8);
    }
}

// Byte r of column c sits at 4c + r; row r moves r columns left (right when inverse).
void ShiftRows(uint8_t* s, bool inverse) {
    uint8_t t[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            // Forward, column 3 of row 1 wraps round to column 0, so t[13] takes s[1]; the inverse
            // uses the same index pair with the assignment turned round.
            const int from = 4 * ((c + r) & 3) + r;
            if (inverse)
                t[from] = s[4 * c + r];
            else
                t[4 * c + r] = s[from];
        }
    std::memcpy(s, t, 16);
    SecureZero(t, sizeof t);
}

void MixColumns(uint8_t* s) {
    for (int c = 0; c < 4; ++c) {
        uint8_t* a = s + 4 * c;
        const uint8_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
        const uint8_t t = a0 ^ a1 ^ a2 ^ a3;
        // a0 ^ t is the sum of the other three bytes, so the line gives 2*a0 + 3*a1 + a2 + a3. For
        // the column DB 13 53 45, t is DE and the first byte is 05 ^ 8B = 8E.
        a[0] = a0 ^ t ^ Xtime(a0 ^ a1);
        a[1] = a1 ^ t ^ Xtime(a1 ^ a2);
        a[2] = a2 ^ t ^ Xtime(a2 ^ a3);
        a[3] = a3 ^ t ^ Xtime(a3 ^ a0);
    }
}

// {0e,0b,0d,09} as a fix-up of each column followed by the forward mix.
void InvMixColumns(uint8_t* s) {
    for (int c = 0; c < 4; ++c) {
        uint8_t* a = s + 4 * c;
        const uint8_t u = Xtime(Xtime(a[0] ^ a[2]));
        const uint8_t v = Xtime(Xtime(a[1] ^ a[3]));
        a[0] ^= u;
        a[1] ^= v;
        a[2] ^= u;
        a[3] ^= v;
    }
    MixColumns(s);
}

void AddRoundKey(uint8_t* s, const uint8_t* roundKey) {
    for (int i = 0; i < 16; ++i) s[i] ^= roundKey[i];
}

void SubWord(uint8_t* w) {
    uint64_t lanes = 0;
    std::memcpy(&lanes, w, 4);
    // The four lanes beyond the word hold zeros going in; their results are not copied back.
    lanes = SBoxLanes(lanes);
    std::memcpy(w, &lanes, 4);
}

void ExpandKey(const uint8_t* key, int nk, int rounds, uint8_t* schedule) {
    std::memcpy(schedule, key, std::size_t(4 * nk));
    uint8_t rcon = 1;
    uint8_t temp[4];
    // Each new word is the one nk places back XOR temp. A 256-bit key has nk = 8 and 14 rounds, so
    // i runs to 59 and the schedule fills 240 bytes.
    for (int i = nk; i < 4 * (rounds + 1); ++i) {
        std::memcpy(temp, schedule + 4 * (i - 1), 4);
        if (i % nk == 0) {
            const uint8_t first = temp[0];
            temp[0] = temp[1];
            temp[1] = temp[2];
            temp[2] = temp[3];
            temp[3] = first;
            SubWord(temp);
            temp[0] ^= rcon;
            // The constants double from 1 to 0x80, then wrap to 0x1B and 0x36; a 128-bit key needs
            // all ten.
            rcon = Xtime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            // Only 256-bit keys (nk = 8) get this extra substitution halfway between two rotated
            // words.
            SubWord(temp);
        }
        for (int j = 0; j < 4; ++j) schedule[4 * i + j] = schedule[4 * (i - nk) + j] ^ temp[j];
    }
    SecureZero(temp, sizeof temp);
}

// X = X * H in GF(2^128), bit by bit with masks (GCM's reflected bit order).
void GhashMultiplyPortable(uint8_t* x, const uint8_t* h) {
    uint64_t zh = 0, zl = 0;
    uint64_t vh = GetUInt64BE(h), vl = GetUInt64BE(h + 8);
    for (int i = 0; i < 128; ++i) {
        // Bit 0 is the top bit of x[0]. x is read until the last step, so the product stays in zh
        // and zl until the loop ends.
        const uint64_t bit = (x[i >> 3] >> (7 - (i & 7))) & 1;
        const uint64_t mask = 0 - bit;
        zh ^= vh & mask;
        zl ^= vl & mask;
        // The bit about to be shifted out is folded back through the reduction constant at the top
        // of vh.
        const uint64_t carry = 0 - (vl & 1);
        vl = (vl >> 1) | (vh << 63);
        vh = (vh >> 1) ^ ((0xE1ULL << 56) & carry);
    }
    PutUInt64BE(zh, x, 0);
    PutUInt64BE(zl, x, 8);
    zh = zl = vh = vl = 0;
    // The empty asm counts as a use of the zeroed variables, which keeps the clearing from being
    // optimised away.
    __asm__ __volatile__("" : : "r"(zh), "r"(zl), "r"(vh), "r"(vl) : "memory");
}

// Only the last four bytes change: 0xFFFFFFFF wraps to 0 with no carry into the 12 nonce bytes.
void IncrementCounter32(uint8_t* block) { PutUInt32BE(GetUInt32BE(block + 12) + 1, block, 12); }

}  // namespace

TCipherAES::TCipherAES() : TSymmetricAlgorithm("TCipherAES", &TCipherAES::DescribeSizes) {}

TCipherAES::~TCipherAES() {
    SecureZero(ghashKey_.data(), ghashKey_.size());
    SecureZero(decryptRoundKeys_.data(), decryptRoundKeys_.size());
    SecureZero(ghashTable_.data(), ghashTable_.size());
    if (ghashAccumulator_) SecureZero(ghashAccumulator_->data(), ghashAccumulator_->size());
}

void TCipherAES::DescribeSizes(int32_t& blockSize, int32_t& keyScheduleLength, TKeySizes& sizes) {
    blockSize = 16;
    keyScheduleLength = 240;
    // Sizes are in bits, largest, smallest and step: 128, 192 or 256. The 240-byte schedule holds
    // the 15 round keys of the largest.
    sizes = TKeySizes{256, 128, 64};
}

void TCipherAES::SetKey(const TBytes& key, const uint8_t* iv) {
    CheckKeySize(key.size());
    rounds_ = key.size() == 16 ? 10 : key.size() == 24 ? 12 : 14;
    // A 128-bit key fills only 176 bytes, so without this wipe the tail of a longer earlier key
    // would remain.
    SecureZero(keySchedule_.data(), keySchedule_.size());
    ExpandKey(key.data(), int(key.size() / 4), rounds_, keySchedule_.data());
    encryptKernel_ = SelectAesEncryptKernel();
    decryptKernel_ = SelectAesDecryptKernel();
    ctrKernel_ = SelectAesCtrKernel();
    ghashKernel_ = SelectGhashKernel();
    SecureZero(decryptRoundKeys_.data(), decryptRoundKeys_.size());
    if (decryptKernel_ != nullptr) {
        // The equivalent inverse cipher's round keys, last round key first.
        std::memcpy(decryptRoundKeys_.data(), keySchedule_.data() + 16 * rounds_, 16);
        for (int i = 1; i < rounds_; ++i) {
            uint8_t* position = decryptRoundKeys_.data() + 16 * i;
            std::memcpy(position, keySchedule_.data() + 16 * (rounds_ - i), 16);
            // Transforming the inner round keys lets the kernel apply the inverse mix before the
            // key addition; the first and last keys have no mix beside them and stay as they are.
            InvMixColumns(position);
        }
        std::memcpy(decryptRoundKeys_.data() + 16 * rounds_, keySchedule_.data(), 16);
    }
    FinishKeySetup(iv);
}

void TCipherAES::EncryptBlock(uint8_t* block) {
    // When the kernel returns false the portable path reads block again, so a refusing kernel must
    // leave it unchanged. DecryptBlock relies on the same.
    if (encryptKernel_ != nullptr && encryptKernel_(block, keySchedule_.data(), rounds_)) return;
    uint8_t s[16];
    std::memcpy(s, block, 16);
    const uint8_t* rk = keySchedule_.data();
    AddRoundKey(s, rk);
    for (int round = 1; round < rounds_; ++round) {
        SubBytes(s, false);
        ShiftRows(s, false);
        MixColumns(s);
        AddRoundKey(s, rk + 16 * round);
    }
    // The last round has no MixColumns, hence its place outside the loop.
    SubBytes(s, false);
    ShiftRows(s, false);
    AddRoundKey(s, rk + 16 * rounds_);
    std::memcpy(block, s, 16);
    SecureZero(s, sizeof s);
}

void TCipherAES::DecryptBlock(uint8_t* block) {
    if (decryptKernel_ != nullptr && decryptKernel_(block, decryptRoundKeys_.data(), rounds_)) return;
    uint8_t s[16];
    std::memcpy(s, block, 16);
    // The portable path walks the plain schedule backwards; decryptRoundKeys_ is for the kernel
    // only, as its inner keys are already transformed.
    const uint8_t* rk = keySchedule_.data();
    AddRoundKey(s, rk + 16 * rounds_);
    for (int round = rounds_ - 1; round >= 1; --round) {
        ShiftRows(s, true);
        SubBytes(s, true);
        AddRoundKey(s, rk + 16 * round);
        InvMixColumns(s);
    }
    ShiftRows(s, true);
    SubBytes(s, true);
    AddRoundKey(s, rk);
    std::memcpy(block, s, 16);
    SecureZero(s, sizeof s);
}

void TCipherAES::SetIV(const uint8_t* buffer, std::size_t offset, std::size_t count) {
    if (mode_ == smGCM) {
        // GCM here takes 12-byte nonces only, leaving the last four bytes of the block for the
        // counter, which starts at 1.
        if (count != 12) throw EWireloCryptoError("The initialization vector is invalid");
        std::memcpy(ivBlock_.data(), buffer + offset, 12);
        PutUInt32BE(1, ivBlock_.data(), 12);
        feedback_ = ivBlock_;
        NonceSet(buffer + offset, 12);
        return;
    }
    if (count == 0 || count > 16) throw EWireloCryptoError("The initialization vector is invalid");
    TSymmetricAlgorithm::SetIV(buffer, offset, count);
}

void TCipherAES::IncrementCounter() {
    if (mode_ == smGCM)
        IncrementCounter32(ivBlock_.data());
    else
        TSymmetricAlgorithm::IncrementCounter();
}

std::size_t TCipherAES::BulkBlockCount(std::size_t blocks) {
    // All blocks or none: 0 means the bulk path is not available for this mode or processor.
    return ctrKernel_ != nullptr && (mode_ == smCTR || mode_ == smGCM) ? blocks : 0;
}

void TCipherAES::BulkKeystream(uint8_t* data, std::size_t blocks, bool authenticated) {
    if (authenticated) {
        // The kernel uses each counter before stepping it; GCM steps first.
        IncrementCounter32(ivBlock_.data());
        ctrKernel_(data, blocks, ivBlock_.data(), keySchedule_.data(), rounds_, true);
        // Stepping back leaves the last counter used, as block-by-block GCM does: from 1, three
        // blocks use 2, 3 and 4, the kernel ends on 5 and this restores 4.
        PutUInt32BE(GetUInt32BE(ivBlock_.data() + 12) - 1, ivBlock_.data(), 12);
    } else {
        ctrKernel_(data, blocks, ivBlock_.data(), keySchedule_.data(), rounds_, mode_ == smGCM);
    }
}

void TCipherAES::GcmPrepare() {
    if (!keyIsSet_) RaiseNotInitialized();
    if (!ghashAccumulator_) ghashAccumulator_ = std::make_unique<std::array<uint8_t, 16>>();
    SecureZero(ghashAccumulator_->data(), 16);
    // The hash key is the encryption of a zero block, and EncryptBlock works in place, so the
    // buffer must be cleared first.
    SecureZero(ghashKey_.data(), 16);
    EncryptBlock(ghashKey_.data());
    SecureZero(ghashTable_.data(), ghashTable_.size());
    // A kernel that cannot prepare its table is dropped, and AeadHash then uses the portable
    // multiplication.
    if (ghashKernel_ != nullptr && !ghashKernel_->Prepare(ghashKey_.data(), ghashTable_.data())) ghashKernel_ = nullptr;
}

void TCipherAES::AeadStart() {
    if (!ghashAccumulator_) GcmPrepare();
    // The tag starts as the encrypted initial counter block, so this must run before any data
    // block steps the counter; AeadFinish XORs the hash into it.
    std::memcpy(tag_.data(), ivBlock_.data(), 16);
    EncryptBlock(tag_.data());
    SecureZero(ghashAccumulator_->data(), 16);
    if (!aad_.empty()) AeadHash(aad_.data(), aad_.size());
}

void TCipherAES::AeadHash(const uint8_t* data, std::size_t count) {
    uint8_t* x = ghashAccumulator_->data();
    const std::size_t whole = count / 16;
    // If the kernel declines, data and count are untouched and the loop below absorbs everything.
    if (whole > 0 && ghashKernel_ != nullptr && ghashKernel_->Absorb(x, ghashTable_.data(), data, whole)) {
        data += 16 * whole;
        count -= 16 * whole;
    }
    while (count > 0) {
        const std::size_t n = count < 16 ? count : 16;
        // A short piece is padded with zeros at once, so a caller feeding a message in parts must
        // keep all but the last part a multiple of 16.
        uint8_t block[16] = {};
        std::memcpy(block, data, n);
        const bool absorbed = ghashKernel_ != nullptr && ghashKernel_->Absorb(x, ghashTable_.data(), block, 1);
        if (!absorbed) {
            for (int i = 0; i < 16; ++i) x[i] ^= block[i];
            GhashMultiplyPortable(x, ghashKey_.data());
        }
        SecureZero(block, sizeof block);
        data += n;
        count -= n;
    }
}

void TCipherAES::AeadFinish(uint64_t totalBytes) {
    uint8_t lengths[16];
    // Lengths go in as big-endian bit counts, additional data first: 20 bytes are written as 160.
    PutUInt64BE(uint64_t(aad_.size()) * 8, lengths, 0);
    PutUInt64BE(totalBytes * 8, lengths, 8);
    AeadHash(lengths, 16);
    const uint8_t* x = ghashAccumulator_->data();
    for (int i = 0; i < 16; ++i) tag_[std::size_t(i)] ^= x[i];
    SecureZero(ghashAccumulator_->data(), 16);
}

}  // namespace quenvail::crypto
