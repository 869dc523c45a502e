// DES and triple DES. Each S-box is held as 64 four-bit entries packed into four 64-bit
// words; a lookup reads all four words, keeps the wanted one by a mask and shifts the entry
// out of it, so neither the addresses read nor the branches depend on the key or the data
// (a shift by a register amount takes the same time for every amount on x86-64 and
// AArch64). P is a fixed bit permutation applied once to the eight outputs together.

#include "crypto/cipher/Wirelo.Crypto.Cipher.h"

#include "crypto/Wirelo.Crypto.Functions.h"

#include <array>
#include <cstring>

namespace quenvail::crypto {

namespace {

constexpr uint8_t SBoxes[8][64] = {
    {14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7, 0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8,
     4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0, 15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13},
    {15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10, 3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15, 13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9},
    {10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8, 13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1,
     13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7, 1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12},
    {7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15, 13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9,
     10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4, 3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14},
    {2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9, 14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6,
     4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14, 11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3},
    {12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11, 10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8,
     9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6, 4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13},
    {4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1, 13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6,
     1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2, 6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12},
    {13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2,
     7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8, 2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11},
};

// P: output bit i (1 = most significant) is input bit P[i - 1].
constexpr uint8_t PBox[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
                              2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30, 6, 22, 11, 4, 25};

// Word w of S-box n holds entries 16w to 16w + 15, entry i at bits 4 (i mod 16) up. Entry i
// is the S-box of the six input bits i (first bit most significant): the outer bits pick the
// row, the inner four the column.
constexpr std::array<std::array<uint64_t, 4>, 8> BuildPackedSBoxes() {
    std::array<std::array<uint64_t, 4>, 8> packed{};
    for (int n = 0; n < 8; ++n)
        for (int i = 0; i < 64; ++i) {
            const int row = ((i >> 4) & 2) | (i & 1);
            const int column = (i >> 1) & 15;
            packed[std::size_t(n)][std::size_t(i >> 4)] |= uint64_t(SBoxes[n][16 * row + column]) << (4 * (i & 15));
        }
    return packed;
}

constexpr auto PackedSBoxes = BuildPackedSBoxes();

// Entry index (0 to 63) of S-box n.
inline uint32_t SBox(int n, uint32_t index) {
    const uint64_t* words = PackedSBoxes[std::size_t(n)].data();
    const uint32_t high = index >> 4;
    uint64_t word = 0;
    for (uint32_t w = 0; w < 4; ++w) word |= words[w] & (0 - uint64_t(((w ^ high) - 1u) >> 31));
    return uint32_t(word >> (4 * (index & 15))) & 15;
}

// P over the eight S-box outputs (S-box n in bits 31 - 4n down to 28 - 4n), rotated left by
// one as the round works on rotated halves.
inline uint32_t PermuteRotated(uint32_t s) {
    uint32_t p = 0;
    for (int bit = 0; bit < 32; ++bit) p |= ((s >> (32 - PBox[bit])) & 1u) << (31 - bit);
    return (p << 1) | (p >> 31);
}

constexpr uint8_t Pc1[56] = {56, 48, 40, 32, 24, 16, 8,  0,  57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42,
                             34, 26, 18, 10, 2,  59, 51, 43, 35, 62, 54, 46, 38, 30, 22, 14, 6,  61, 53,
                             45, 37, 29, 21, 13, 5,  60, 52, 44, 36, 28, 20, 12, 4,  27, 19, 11, 3};
constexpr uint8_t TotalRotations[16] = {1, 2, 4, 6, 8, 10, 12, 14, 15, 17, 19, 21, 23, 25, 27, 28};
constexpr uint8_t Pc2[48] = {13, 16, 10, 23, 0,  4,  2,  27, 14, 5,  20, 9,  22, 18, 11, 3,
                             25, 7,  15, 6,  26, 19, 12, 1,  40, 51, 30, 36, 46, 54, 29, 39,
                             50, 44, 32, 47, 43, 48, 38, 55, 33, 52, 45, 41, 49, 35, 28, 31};

uint32_t* ScheduleAt(TBytes& keySchedule, std::size_t position) {
    return reinterpret_cast<uint32_t*>(keySchedule.data() + 128 * position);
}

}  // namespace

TCipherDES::TCipherDES() : TCipherDES("TCipherDES", &TCipherDES::DescribeSizes) {}

TCipherDES::TCipherDES(const char* className, TDescribeSizes describeSizes)
    : TSymmetricAlgorithm(className, describeSizes) {}

void TCipherDES::DescribeSizes(int32_t& blockSize, int32_t& keyScheduleLength, TKeySizes& sizes) {
    blockSize = 8;
    keyScheduleLength = 256;
    sizes = TKeySizes{64, 64, 0};
}

void TCipherDES::BuildSchedule(const uint8_t* key8, std::size_t position, bool decrypt) {
    uint8_t selected[56], rotated[56];
    uint32_t raw[32];
    // PC-1 never reads bit 8 of a byte (the parity bit).
    for (int j = 0; j < 56; ++j) selected[j] = uint8_t((key8[Pc1[j] >> 3] >> (7 - (Pc1[j] & 7))) & 1);
    for (int i = 0; i < 16; ++i) {
        const int m = decrypt ? (15 - i) * 2 : i * 2;
        for (int j = 0; j < 28; ++j) {
            const int l = j + TotalRotations[i];
            rotated[j] = selected[l < 28 ? l : l - 28];
        }
        for (int j = 28; j < 56; ++j) {
            const int l = j + TotalRotations[i];
            rotated[j] = selected[l < 56 ? l : l - 28];
        }
        raw[m] = raw[m + 1] = 0;
        for (int j = 0; j < 24; ++j) {
            raw[m] |= uint32_t(rotated[Pc2[j]]) << (23 - j);
            raw[m + 1] |= uint32_t(rotated[Pc2[j + 24]]) << (23 - j);
        }
    }
    // Each subkey: 6-bit groups 1, 3, 5, 7 in the first word, 2, 4, 6, 8 in the second.
    uint32_t* out = ScheduleAt(keySchedule_, position);
    for (int i = 0; i < 16; ++i) {
        const uint32_t a = raw[2 * i], b = raw[2 * i + 1];
        out[2 * i] = ((a & 0x00FC0000u) << 6) | ((a & 0x00000FC0u) << 10) | ((b & 0x00FC0000u) >> 10) |
                     ((b & 0x00000FC0u) >> 6);
        out[2 * i + 1] = ((a & 0x0003F000u) << 12) | ((a & 0x0000003Fu) << 16) | ((b & 0x0003F000u) >> 4) |
                         (b & 0x0000003Fu);
    }
    SecureZero(selected, sizeof selected);
    SecureZero(rotated, sizeof rotated);
    SecureZero(raw, sizeof raw);
}

void TCipherDES::Pass(uint8_t* block, std::size_t position) {
    const uint32_t* keys = ScheduleAt(keySchedule_, position);
    uint32_t left = GetUInt32BE(block), right = GetUInt32BE(block + 4), work;
    work = ((left >> 4) ^ right) & 0x0F0F0F0Fu;
    right ^= work;
    left ^= work << 4;
    work = ((left >> 16) ^ right) & 0x0000FFFFu;
    right ^= work;
    left ^= work << 16;
    work = ((right >> 2) ^ left) & 0x33333333u;
    left ^= work;
    right ^= work << 2;
    work = ((right >> 8) ^ left) & 0x00FF00FFu;
    left ^= work;
    right ^= work << 8;
    right = (right << 1) | (right >> 31);
    work = (left ^ right) & 0xAAAAAAAAu;
    left ^= work;
    right ^= work;
    left = (left << 1) | (left >> 31);

    // S-boxes 0, 2, 4, 6 take the rotated half's groups, 1, 3, 5, 7 the plain half's.
    auto f = [&](uint32_t half, const uint32_t* k) {
        const uint32_t a = ((half << 28) | (half >> 4)) ^ k[0];
        const uint32_t b = half ^ k[1];
        const uint32_t s = SBox(0, (a >> 24) & 0x3F) << 28 | SBox(1, (b >> 24) & 0x3F) << 24 |
                           SBox(2, (a >> 16) & 0x3F) << 20 | SBox(3, (b >> 16) & 0x3F) << 16 |
                           SBox(4, (a >> 8) & 0x3F) << 12 | SBox(5, (b >> 8) & 0x3F) << 8 |
                           SBox(6, a & 0x3F) << 4 | SBox(7, b & 0x3F);
        return PermuteRotated(s);
    };
    for (int round = 0; round < 8; ++round) {
        left ^= f(right, keys + 4 * round);
        right ^= f(left, keys + 4 * round + 2);
    }

    right = (right << 31) | (right >> 1);
    work = (left ^ right) & 0xAAAAAAAAu;
    left ^= work;
    right ^= work;
    left = (left << 31) | (left >> 1);
    work = ((left >> 8) ^ right) & 0x00FF00FFu;
    right ^= work;
    left ^= work << 8;
    work = ((left >> 2) ^ right) & 0x33333333u;
    right ^= work;
    left ^= work << 2;
    work = ((right >> 16) ^ left) & 0x0000FFFFu;
    left ^= work;
    right ^= work << 16;
    work = ((right >> 4) ^ left) & 0x0F0F0F0Fu;
    left ^= work;
    right ^= work << 4;
    PutUInt32BE(right, block, 0);
    PutUInt32BE(left, block, 4);
    left = right = work = 0;
    __asm__ __volatile__("" : : "r"(left), "r"(right), "r"(work) : "memory");
}

void TCipherDES::SetKey(const TBytes& key, const uint8_t* iv) {
    CheckKeySize(key.size());
    BuildSchedule(key.data(), 0, false);
    BuildSchedule(key.data(), 1, true);
    FinishKeySetup(iv);
}

void TCipherDES::EncryptBlock(uint8_t* block) { Pass(block, 0); }
void TCipherDES::DecryptBlock(uint8_t* block) { Pass(block, 1); }

TCipherTripleDES::TCipherTripleDES() : TCipherDES("TCipherTripleDES", &TCipherTripleDES::DescribeSizes) {}

void TCipherTripleDES::DescribeSizes(int32_t& blockSize, int32_t& keyScheduleLength, TKeySizes& sizes) {
    blockSize = 8;
    keyScheduleLength = 768;
    sizes = TKeySizes{192, 128, 64};
}

void TCipherTripleDES::SetKey(const TBytes& key, const uint8_t* iv) {
    CheckKeySize(key.size());
    const uint8_t* k1 = key.data();
    const uint8_t* k2 = key.data() + 8;
    const uint8_t* k3 = key.size() == 24 ? key.data() + 16 : k1;
    BuildSchedule(k1, 0, false);
    BuildSchedule(k2, 1, true);
    BuildSchedule(k3, 2, false);
    BuildSchedule(k3, 3, true);
    BuildSchedule(k2, 4, false);
    BuildSchedule(k1, 5, true);
    FinishKeySetup(iv);
}

void TCipherTripleDES::EncryptBlock(uint8_t* block) {
    Pass(block, 0);
    Pass(block, 1);
    Pass(block, 2);
}

void TCipherTripleDES::DecryptBlock(uint8_t* block) {
    Pass(block, 3);
    Pass(block, 4);
    Pass(block, 5);
}

}  // namespace quenvail::crypto
