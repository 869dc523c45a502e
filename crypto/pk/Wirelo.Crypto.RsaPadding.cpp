// EMSA-PKCS1-v1_5 by building the one expected block and comparing it whole; EMSA-PSS by
// unmasking the data block and hashing the salt with the digest again. The arrays made
// on the way are zero-filled on every exit.

#include "crypto/pk/Wirelo.Crypto.RsaPadding.h"

#include "crypto/Wirelo.Crypto.Functions.h"

#include <algorithm>

namespace quenvail::crypto {
namespace {

// The DER DigestInfo in front of the digest (RFC 8017 section 9.2, note 1).
const char* DigestInfoPrefix(TWireloCryptoHashAlgorithm hash) {
    // The text is hexadecimal and EmsaPkcs1v15Matches turns it into bytes. There is no default
    // label, so a value outside the six cases leaves the switch and reaches the throw.
    switch (hash) {
        case TWireloCryptoHashAlgorithm::haMD5: return "3020300c06082a864886f70d020505000410";
        case TWireloCryptoHashAlgorithm::haSHA1: return "3021300906052b0e03021a05000414";
        case TWireloCryptoHashAlgorithm::haSHA224: return "302d300d06096086480165030402040500041c";
        case TWireloCryptoHashAlgorithm::haSHA256: return "3031300d060960864801650304020105000420";
        case TWireloCryptoHashAlgorithm::haSHA384: return "3041300d060960864801650304020205000430";
        case TWireloCryptoHashAlgorithm::haSHA512: return "3051300d060960864801650304020305000440";
    }
    throw EWireloCryptoError("Unsupported hash algorithm");
}

}  // namespace

// Appends one hash block per counter value and cuts the last one to fit. With SHA-256 and
// maskLength 223, counters 0 to 6 run: six whole blocks give 192 bytes and the seventh gives 31. A
// length of 0 gives an empty mask.
TBytes Mgf1(TWireloCryptoHashAlgorithm hash, const TBytes& seed, int64_t maskLength) {
    if (maskLength < 0) throw EWireloCryptoError("Mask length must not be negative");
    TWireloCryptoHash hasher(hash);
    const auto wanted = static_cast<std::size_t>(maskLength);
    TBytes mask;
    mask.reserve(wanted);
    for (uint32_t counter = 0; mask.size() < wanted; ++counter) {
        uint8_t counterBytes[4];
        PutUInt32BE(counter, counterBytes, 0);
        // One hasher serves all rounds, so the loop relies on Final leaving it ready for a new
        // message.
        hasher.Update(seed);
        hasher.UpdateBuffer(counterBytes, sizeof counterBytes);
        TBytes block = hasher.Final();
        const std::size_t take = std::min(block.size(), wanted - mask.size());
        mask.insert(mask.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(take));
        WipeBytes(block);
    }
    return mask;
}

bool EmsaPkcs1v15Matches(TWireloCryptoHashAlgorithm hash, const TBytes& digest, const TBytes& encoded) {
    const auto hashLength = std::size_t(HashDigestSize(hash));
    if (digest.size() != hashLength) return false;
    TBytes prefix = HexToBytes(DigestInfoPrefix(hash));
    TBytes expected;
    const TWipeBytesOnExit wipe(prefix, expected);
    // The 3 counts the fixed bytes 00, 01 and 00. For SHA-256 in a 256-byte block this is 256 -
    // (19 + 32) - 3 = 202. The signed type lets a block that is too short come out negative and
    // fail the next check instead of wrapping.
    const int64_t padLength = int64_t(encoded.size()) - int64_t(prefix.size() + hashLength) - 3;
    if (padLength < 8) return false;

    // Reserving the full size keeps the buffer from moving as it grows, which would leave a
    // partial copy in freed memory.
    expected.reserve(encoded.size());
    expected.push_back(0x00);
    expected.push_back(0x01);
    expected.insert(expected.end(), static_cast<std::size_t>(padLength), 0xFF);
    expected.push_back(0x00);
    expected.insert(expected.end(), prefix.begin(), prefix.end());
    expected.insert(expected.end(), digest.begin(), digest.end());
    return ConstantTimeEqual(expected, encoded);
}

bool EmsaPssMatches(TWireloCryptoHashAlgorithm hash, const TBytes& digest, const TBytes& encoded, int32_t modBits,
                    int32_t saltLength) {
    const int64_t hashLength = HashDigestSize(hash);
    if (int64_t(digest.size()) != hashLength) return false;
    if (saltLength == -1) saltLength = int32_t(hashLength);
    if (saltLength < 0) return false;

    // With modBits 2048, emBits is 2047 and emLength 256; with 2049, emBits is 2048 and emLength
    // still 256, so a 257-byte block has one extra byte.
    const int64_t emBits = int64_t(modBits) - 1;
    if (emBits < 1) return false;
    const int64_t emLength = (emBits + 7) / 8;
    if (int64_t(encoded.size()) < emLength) return false;
    // A modulus of 8k + 1 bits leaves a whole leading byte outside the encoding: zero.
    const std::size_t extra = encoded.size() - std::size_t(emLength);
    for (std::size_t i = 0; i < extra; ++i)
        if (encoded[i] != 0) return false;
    const uint8_t* em = encoded.data() + extra;

    if (em[emLength - 1] != 0xBC) return false;
    // The encoding is the masked data block, the hash, then BC. SHA-256 with emLength 256 and a
    // 32-byte salt gives dbLength 223 and padLength 190. A padLength of at least 0 also keeps the
    // slices of em and the access to db[0] in range.
    const int64_t dbLength = emLength - hashLength - 1;
    const int64_t padLength = dbLength - saltLength - 1;
    if (padLength < 0) return false;
    // The bits above emBits in the first byte must be clear.
    const auto topBits = uint8_t(0xFF00u >> (8 * emLength - emBits));
    if ((em[0] & topBits) != 0) return false;

    TBytes h(em + dbLength, em + dbLength + hashLength);
    TBytes db = Mgf1(hash, h, dbLength);
    TBytes message, computed;
    const TWipeBytesOnExit wipe(h, db, message, computed);
    for (int64_t i = 0; i < dbLength; ++i) db[std::size_t(i)] ^= em[i];
    // The mask fills whole bytes, so the XOR can set bits above emBits; left in place, they would
    // make the zero check below refuse a valid block.
    db[0] &= uint8_t(~topBits);
    for (int64_t i = 0; i < padLength; ++i)
        if (db[std::size_t(i)] != 0) return false;
    if (db[std::size_t(padLength)] != 0x01) return false;

    // H' = hash(8 zero bytes ‖ digest ‖ salt).
    message.assign(8, 0x00);
    message.insert(message.end(), digest.begin(), digest.end());
    // The salt is what follows the 01 marker: the last saltLength bytes of db, possibly none.
    message.insert(message.end(), db.end() - saltLength, db.end());
    computed = ComputeHash(hash, message);
    return ConstantTimeEqual(computed, h);
}

}  // namespace quenvail::crypto
