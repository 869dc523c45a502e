/*
 * Computes MD5, SHA-1 and SHA-2 digests of data that may arrive in pieces. Absorb counts the
 * bytes, fills up a buffered partial block and passes whole blocks to the compression step, which
 * updates the chaining words. The SHA classes offer blocks to a kernel first and use the portable
 * rounds when there is none or it declines. Finish pads the buffered tail, compresses it and
 * copies the digest out of the chaining words. This changes the state for good, so Reset must run
 * before the next message; in the SHA classes it also selects the kernel again.
 */
#include "crypto/hash/Wirelo.Crypto.Hash.h"

#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/hash/Wirelo.Crypto.ShaCore.h"

#include <bit>
#include <cstring>

namespace quenvail::crypto {

// The digests are read out of the chaining words in memory order.
static_assert(std::endian::native == std::endian::little, "little-endian hosts only");

namespace {

// Buffers a partial block, compresses whole blocks straight from the input and keeps the tail.
template <std::size_t B, typename CompressBlock, typename CompressBlocks>
void AbsorbBlocks(int64_t& byteCount, uint8_t* block, const uint8_t* buffer, int32_t offset, int32_t count,
                  CompressBlock compressBlock, CompressBlocks compressBlocks) {
    // A null buffer or a count of zero or less leaves the state as it was, so an empty piece does
    // not affect the digest.
    if (buffer == nullptr || count <= 0) return;
    const uint8_t* p = buffer + offset;
    std::size_t n = std::size_t(count);
    // The fill level is not stored but derived from the byte count, so it must be read before the
    // count grows. With 64-byte blocks and 10 bytes buffered, 200 new bytes first use 54 to
    // complete the block, then two blocks come straight from the input, and 18 are kept; 210 % 64
    // is 18 as well.
    const std::size_t fill = std::size_t(uint64_t(byteCount) % B);
    byteCount += count;
    if (fill > 0) {
        const std::size_t room = B - fill;
        // Strictly less: a piece that exactly fills the block goes on to be compressed, so a full
        // block never stays in the buffer for the padding to deal with.
        if (n < room) {
            std::memcpy(block + fill, p, n);
            return;
        }
        std::memcpy(block + fill, p, room);
        compressBlock(block);
        p += room;
        n -= room;
    }
    if (n >= B) {
        compressBlocks(p, n / B);
        p += n / B * B;
        n %= B;
    }
    // The tail goes to the start of the block, which is free here: either nothing was buffered or
    // the buffered block has just been compressed.
    if (n > 0) std::memcpy(block, p, n);
}

// --- MD5 (RFC 1321) ---

constexpr uint32_t Md5T[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Runs the 64 steps on copies of the four chaining words and adds the result to them at the end.
// Message words are read as little-endian.
void Md5Compress(uint32_t* state, const uint8_t* p) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = GetUInt32LE(p + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
// Each step assigns just its first argument. The calls rotate the argument order instead of moving
// values between variables, and after four steps the names line up again.
#define QV_MD5_STEP(f, a, b, c, d, k, s, i) a = b + RotateLeft32(a + f(b, c, d) + x[k] + Md5T[i], s)
// Picks bits of y where x is set and of z elsewhere, without needing a NOT; the G form does the
// same with z as the selector.
#define QV_MD5_F(x, y, z) (z ^ (x & (y ^ z)))
#define QV_MD5_G(x, y, z) (y ^ (z & (x ^ y)))
#define QV_MD5_H(x, y, z) (x ^ y ^ z)
#define QV_MD5_I(x, y, z) (y ^ (x | ~z))
    for (int i = 0; i < 16; i += 4) {
        QV_MD5_STEP(QV_MD5_F, a, b, c, d, i + 0, 7, i + 0);
        QV_MD5_STEP(QV_MD5_F, d, a, b, c, i + 1, 12, i + 1);
        QV_MD5_STEP(QV_MD5_F, c, d, a, b, i + 2, 17, i + 2);
        QV_MD5_STEP(QV_MD5_F, b, c, d, a, i + 3, 22, i + 3);
    }
    for (int i = 16; i < 32; i += 4) {
        // Each round reads the 16 words in its own order. Here the index advances by 5 per step: i
        // = 16 gives 81 & 15 = 1, and the next steps take words 6, 11 and 0.
        QV_MD5_STEP(QV_MD5_G, a, b, c, d, (5 * i + 1) & 15, 5, i + 0);
        QV_MD5_STEP(QV_MD5_G, d, a, b, c, (5 * i + 6) & 15, 9, i + 1);
        QV_MD5_STEP(QV_MD5_G, c, d, a, b, (5 * i + 11) & 15, 14, i + 2);
        QV_MD5_STEP(QV_MD5_G, b, c, d, a, (5 * i + 16) & 15, 20, i + 3);
    }
    for (int i = 32; i < 48; i += 4) {
        QV_MD5_STEP(QV_MD5_H, a, b, c, d, (3 * i + 5) & 15, 4, i + 0);
        QV_MD5_STEP(QV_MD5_H, d, a, b, c, (3 * i + 8) & 15, 11, i + 1);
        QV_MD5_STEP(QV_MD5_H, c, d, a, b, (3 * i + 11) & 15, 16, i + 2);
        QV_MD5_STEP(QV_MD5_H, b, c, d, a, (3 * i + 14) & 15, 23, i + 3);
    }
    for (int i = 48; i < 64; i += 4) {
        QV_MD5_STEP(QV_MD5_I, a, b, c, d, (7 * i) & 15, 6, i + 0);
        QV_MD5_STEP(QV_MD5_I, d, a, b, c, (7 * i + 7) & 15, 10, i + 1);
        QV_MD5_STEP(QV_MD5_I, c, d, a, b, (7 * i + 14) & 15, 15, i + 2);
        QV_MD5_STEP(QV_MD5_I, b, c, d, a, (7 * i + 21) & 15, 21, i + 3);
    }
#undef QV_MD5_STEP
#undef QV_MD5_F
#undef QV_MD5_G
#undef QV_MD5_H
#undef QV_MD5_I
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    // The array holds message words, so it is wiped before the stack space is given up.
    SecureZero(x, sizeof x);
}

// --- SHA-1 (FIPS 180-4) ---

void Sha1Compress(uint32_t* state, const uint8_t* p) {
    uint32_t w[16];
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t wi;
        if (i < 16) {
            wi = w[i] = GetUInt32BE(p + 4 * i);
        } else {
            // Sixteen words are enough, since each new word depends on those 3, 8, 14 and 16
            // places back. The array is used as a ring: for i = 16 it reads words 13, 8, 2 and 0
            // and overwrites word 0, which is not needed again.
            wi = w[i & 15] = RotateLeft32(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
        }
        uint32_t f, k;
        if (i < 20) {
            f = d ^ (b & (c ^ d));
            k = 0x5a827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ed9eba1;
        } else if (i < 60) {
            // Majority of the three bits.
            f = (b & c) | (d & (b | c));
            k = 0x8f1bbcdc;
        } else {
            f = b ^ c ^ d;
            k = 0xca62c1d6;
        }
        const uint32_t t = RotateLeft32(a, 5) + f + e + k + wi;
        // The order matters: each variable takes the old value of its neighbour before that one is
        // overwritten, and t was computed from the old values beforehand.
        e = d;
        d = c;
        c = RotateLeft32(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    SecureZero(w, sizeof w);
}

// --- SHA-256 (FIPS 180-4) ---

constexpr uint32_t Ror32(uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

// Compresses any number of consecutive blocks. The schedule array is shared by the blocks and
// wiped once at the end.
void Sha256Compress(uint32_t* state, const uint8_t* data, std::size_t blocks) {
    using shacore::K256;
    uint32_t w[16];
#define QV_SHA256_LOAD(i) (w[i] = GetUInt32BE(data + 4 * (i)))
// Updates the 16-word ring in place: the slot still holds the word from 16 rounds back, and +=
// adds the terms from 2, 7 and 15 back. For i = 16 those are words 14, 9 and 1, added to word 0.
#define QV_SHA256_SCHED(i)                                                                        \
    (w[(i) & 15] += (Ror32(w[((i) + 14) & 15], 17) ^ Ror32(w[((i) + 14) & 15], 19) ^                \
                     (w[((i) + 14) & 15] >> 10)) +                                                \
                    w[((i) + 9) & 15] +                                                           \
                    (Ror32(w[((i) + 1) & 15], 7) ^ Ror32(w[((i) + 1) & 15], 18) ^ (w[((i) + 1) & 15] >> 3)))
// W(i) writes to the schedule, so it must be evaluated exactly once per round. Only d and h
// receive new values; the other variables change role through the rotated arguments.
#define QV_SHA256_ROUND(a, b, c, d, e, f, g, h, i, W)                                                \
    do {                                                                                           \
        const uint32_t t1 = h + (Ror32(e, 6) ^ Ror32(e, 11) ^ Ror32(e, 25)) + (g ^ (e & (f ^ g))) +   \
                            K256[i] + W(i);                                                        \
        d += t1;                                                                                   \
        h = t1 + (Ror32(a, 2) ^ Ror32(a, 13) ^ Ror32(a, 22)) + ((a & b) | (c & (a | b)));           \
    } while (0)
// After eight rounds the rotation is complete and each name has its first role again, so this unit
// can be repeated in a loop.
#define QV_SHA256_ROUND8(i, W)                             \
    do {                                                   \
        QV_SHA256_ROUND(a, b, c, d, e, f, g, h, i + 0, W); \
        QV_SHA256_ROUND(h, a, b, c, d, e, f, g, i + 1, W); \
        QV_SHA256_ROUND(g, h, a, b, c, d, e, f, i + 2, W); \
        QV_SHA256_ROUND(f, g, h, a, b, c, d, e, i + 3, W); \
        QV_SHA256_ROUND(e, f, g, h, a, b, c, d, i + 4, W); \
        QV_SHA256_ROUND(d, e, f, g, h, a, b, c, i + 5, W); \
        QV_SHA256_ROUND(c, d, e, f, g, h, a, b, i + 6, W); \
        QV_SHA256_ROUND(b, c, d, e, f, g, h, a, i + 7, W); \
    } while (0)
    for (std::size_t blk = 0; blk < blocks; ++blk, data += 64) {
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        QV_SHA256_ROUND8(0, QV_SHA256_LOAD);
        QV_SHA256_ROUND8(8, QV_SHA256_LOAD);
        // Rounds 0 to 15 take words from the input; from 16 on they are derived from the ring, so
        // rounds must run in ascending order.
        for (unsigned i = 16; i < 64; i += 8) QV_SHA256_ROUND8(i, QV_SHA256_SCHED);
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
#undef QV_SHA256_ROUND8
#undef QV_SHA256_ROUND
#undef QV_SHA256_SCHED
#undef QV_SHA256_LOAD
    SecureZero(w, sizeof w);
}

constexpr uint32_t Sha1Init[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
// These are the low halves of the SHA-384 values below, just as the SHA-256 values are the high
// halves of the SHA-512 ones.
constexpr uint32_t Sha224Init[8] = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
                                    0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
constexpr uint32_t Sha256Init[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
constexpr uint64_t Sha384Init[8] = {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17,
                                    0x152fecd8f70e5939, 0x67332667ffc00b31, 0x8eb44a8768581511,
                                    0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};
constexpr uint64_t Sha512Init[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b,
                                    0xa54ff53a5f1d36f1, 0x510e527fade682d1, 0x9b05688c2b3e6c1f,
                                    0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};

}  // namespace

// --- THashMDBase ---

THashMDBase::~THashMDBase() {
    SecureZero(block_, sizeof block_);
    SecureZero(chain_, sizeof chain_);
    byteCount_ = 0;
}

void THashMDBase::ClearCountAndBlock() {
    byteCount_ = 0;
    SecureZero(block_, sizeof block_);
}

// Loads the five SHA-1 start words. MD5 starts from the same first four and does not use the
// fifth.
void THashMDBase::Reset() {
    std::memcpy(chain_, Sha1Init, sizeof Sha1Init);
    ClearCountAndBlock();
}

void THashMDBase::Absorb(const uint8_t* buffer, int32_t offset, int32_t count) {
    AbsorbBlocks<BlockSize>(
        byteCount_, block_, buffer, offset, count, [this](const uint8_t* b) { CompressBlock(b); },
        [this](const uint8_t* b, std::size_t n) { CompressBlocks(b, n); });
}

// Goes through CompressBlock for each block, which is how the derived classes' single-block step
// is reached when a kernel declines the whole run.
void THashMDBase::CompressBlocks(const uint8_t* blocks, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) CompressBlock(blocks + i * BlockSize);
}

void THashMDBase::Pad(bool bigEndianLength) {
    std::size_t fill = std::size_t(uint64_t(byteCount_) % BlockSize);
    block_[fill++] = 0x80;
    // The length needs the last 8 bytes. A 55-byte tail plus 0x80 makes 56 and still fits; a
    // 56-byte tail makes 57, so this block is zero-filled and compressed and the length goes into
    // a second one.
    if (fill > BlockSize - 8) {
        std::memset(block_ + fill, 0, BlockSize - fill);
        CompressBlock(block_);
        fill = 0;
    }
    std::memset(block_ + fill, 0, BlockSize - 8 - fill);
    const uint64_t bits = uint64_t(byteCount_) * 8;
    if (bigEndianLength) {
        PutUInt64BE(bits, block_, BlockSize - 8);
    } else {
        // MD5 stores the length with the low word first, each word in little-endian order.
        PutUInt32LE(uint32_t(bits), block_ + BlockSize - 8);
        PutUInt32LE(uint32_t(bits >> 32), block_ + BlockSize - 4);
    }
    CompressBlock(block_);
}

void THashMDBase::PadFinal() { Pad(false); }

// Copies the leading OutputLength bytes, so a shortened digest such as SHA-224 simply leaves out
// the last chaining words.
TBytes THashMDBase::Finish() {
    PadFinal();
    const auto* bytes = reinterpret_cast<const uint8_t*>(chain_);
    return TBytes(bytes, bytes + OutputLength());
}

// --- MD5 ---

THashMD5::THashMD5() { Reset(); }

std::unique_ptr<THashAlgorithm> THashMD5::Create() { return std::make_unique<THashMD5>(); }

void THashMD5::CompressBlock(const uint8_t* block) { Md5Compress(chain_, block); }

// --- SHA base: big-endian length, digest words swapped to big-endian in place ---

void THashSHABase::PadFinal() {
    // Padding has to come first, because it still compresses blocks and needs the words in native
    // order. The swap covers eight words for each SHA class here; SHA-1 uses the first five.
    Pad(true);
    SwapBytes32Array(chain_, chain_, 8);
}

// --- SHA-1 ---

THashSHA1::THashSHA1() { Reset(); }

std::unique_ptr<THashAlgorithm> THashSHA1::Create() { return std::make_unique<THashSHA1>(); }

void THashSHA1::Reset() {
    kernel_ = SelectSha1Kernel();
    THashMDBase::Reset();
}

void THashSHA1::CompressBlock(const uint8_t* block) {
    // A kernel that returns false must leave the chaining words unchanged, since the portable code
    // then processes the same block from them.
    if (kernel_ != nullptr && kernel_(chain_, block, 1)) return;
    Sha1Compress(chain_, block);
}

void THashSHA1::CompressBlocks(const uint8_t* blocks, std::size_t count) {
    // The whole run is offered in one call; if it is declined, the base method goes block by block
    // and CompressBlock asks the kernel again.
    if (kernel_ != nullptr && kernel_(chain_, blocks, count)) return;
    THashMDBase::CompressBlocks(blocks, count);
}

// --- SHA-256 and SHA-224 ---

THashSHA256::THashSHA256() { Reset(); }

std::unique_ptr<THashAlgorithm> THashSHA256::Create() { return std::make_unique<THashSHA256>(); }

void THashSHA256::SelectKernelAndClear() {
    kernel_ = SelectSha256Kernel();
    ClearCountAndBlock();
}

void THashSHA256::Reset() {
    SelectKernelAndClear();
    std::memcpy(chain_, Sha256Init, sizeof Sha256Init);
}

void THashSHA256::CompressBlock(const uint8_t* block) {
    if (kernel_ != nullptr && kernel_(chain_, block, 1)) return;
    Sha256Compress(chain_, block, 1);
}

void THashSHA256::CompressBlocks(const uint8_t* blocks, std::size_t count) {
    if (kernel_ != nullptr && kernel_(chain_, blocks, count)) return;
    THashMDBase::CompressBlocks(blocks, count);
}

THashSHA224::THashSHA224() { Reset(); }

std::unique_ptr<THashAlgorithm> THashSHA224::Create() { return std::make_unique<THashSHA224>(); }

void THashSHA224::Reset() {
    SelectKernelAndClear();
    std::memcpy(chain_, Sha224Init, sizeof Sha224Init);
}

// --- SHA-512 and SHA-384 ---

THashSHA512::THashSHA512() { Reset(); }

// Wipes the buffer and chaining words declared for the SHA-512 family, whose blocks and words are
// larger than those of the other hashes.
THashSHA512::~THashSHA512() {
    SecureZero(block_, sizeof block_);
    SecureZero(chain_, sizeof chain_);
    byteCount_ = 0;
}

std::unique_ptr<THashAlgorithm> THashSHA512::Create() { return std::make_unique<THashSHA512>(); }

void THashSHA512::SelectKernelAndClear() {
    kernel_ = SelectSha512Kernel();
    byteCount_ = 0;
    SecureZero(block_, sizeof block_);
}

void THashSHA512::Reset() {
    SelectKernelAndClear();
    std::memcpy(chain_, Sha512Init, sizeof Sha512Init);
}

// Offers the blocks to the kernel; on refusal compresses them one by one, each again
// offered to the kernel first.
void THashSHA512::Compress(const uint8_t* blocks, std::size_t count) {
    if (kernel_ != nullptr && kernel_(chain_, blocks, count)) return;
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* block = blocks + i * BlockSize;
        if (kernel_ == nullptr || !kernel_(chain_, block, 1)) shacore::Sha512Compress(chain_, block, 1);
    }
}

void THashSHA512::Absorb(const uint8_t* buffer, int32_t offset, int32_t count) {
    AbsorbBlocks<BlockSize>(
        byteCount_, block_, buffer, offset, count, [this](const uint8_t* b) { Compress(b, 1); },
        [this](const uint8_t* b, std::size_t n) { Compress(b, n); });
}

TBytes THashSHA512::Finish() {
    // 0x80, zeros and a 128-bit big-endian bit length whose high half is zero.
    std::size_t fill = std::size_t(uint64_t(byteCount_) % BlockSize);
    block_[fill++] = 0x80;
    // Here the length field takes 16 bytes of the 128-byte block: a 111-byte tail still fits with
    // its 0x80, while 112 bytes need an extra block.
    if (fill > BlockSize - 16) {
        std::memset(block_ + fill, 0, BlockSize - fill);
        Compress(block_, 1);
        fill = 0;
    }
    // Stops 8 bytes before the end, so the zeros also cover the high half of the length field; the
    // low half is written next.
    std::memset(block_ + fill, 0, BlockSize - 8 - fill);
    PutUInt64BE(uint64_t(byteCount_) * 8, block_, BlockSize - 8);
    Compress(block_, 1);
    SwapBytes64Array(chain_, chain_, 8);
    const auto* bytes = reinterpret_cast<const uint8_t*>(chain_);
    return TBytes(bytes, bytes + OutputLength());
}

THashSHA384::THashSHA384() { Reset(); }

std::unique_ptr<THashAlgorithm> THashSHA384::Create() { return std::make_unique<THashSHA384>(); }

void THashSHA384::Reset() {
    SelectKernelAndClear();
    std::memcpy(chain_, Sha384Init, sizeof Sha384Init);
}

}  // namespace quenvail::crypto
