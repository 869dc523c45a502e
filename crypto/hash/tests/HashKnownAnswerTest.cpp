// Published digests, MACs and HKDF outputs, each with the kernels on and off.

#include "crypto/hash/Wirelo.Crypto.Hash.h"
#include "crypto/hash/Wirelo.Crypto.Hmac.h"
#include "crypto/Wirelo.Crypto.h"
#include "crypto/tests/CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quenvail::crypto;
using namespace quenvail::crypto::testsupport;
using HA = TWireloCryptoHashAlgorithm;

namespace {

// Checks hashing, HMAC and HKDF code against fixed expected values written as hex text. Tables of
// inputs and expected outputs are walked by parameterized tests, which turn computed bytes into
// hex and compare them with the table. The one-shot functions are measured against the published
// values, and the object interfaces are then held to the same values or to the one-shot result.
// Parallel arrays are tied together only by position: the order of the algorithms here is the
// column order of the digest table, so the two must change together. The checks are EXPECT rather
// than ASSERT, so one failing case does not hide the ones after it.
constexpr HA AllAlgorithms[] = {HA::haMD5, HA::haSHA1, HA::haSHA224, HA::haSHA256, HA::haSHA384, HA::haSHA512};

// One message with its six expected digests. The name is used only in failure output, since the
// message itself may be empty or a million bytes long.
struct DigestCase {
    const char* name;
    TBytes message;
    const char* digests[6];  // in the order of AllAlgorithms
};

// The table is a function-local static, so the million-byte message is built on the first call and
// reused by later test runs. The returned reference stays valid until static objects are destroyed
// at program exit.
const std::vector<DigestCase>& DigestCases() {
    static const std::vector<DigestCase> cases = {
        {"empty",
         {},
         {"d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
          "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f",
          "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
          "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b",
          "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"}},
        {"abc",
         Text("abc"),
         {"900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
          "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7",
          "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
          "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7",
          "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"}},
        {"448 bits",
         Text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         {"8215ef0796a20bcaaae116d3876c664a", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
          "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525",
          "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
          "3391fdddfc8dc7393707a65b1b4709397cf8b1d162af05abfe8f450de5f36bc6b0455a8520bc4e6f5fe95b1fe3c8452b",
          "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445"}},
        {"896 bits",
         Text("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu"),
         {"03dd8807a93175fb062dfb55dc7d359c", "a49b2446a02c645bf419f995b67091253a04a259",
          "c97ca9a559850ce97a04a96def6d99a9e0e0e2ab14e6b8df265fc0b3",
          "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1",
          "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039",
          "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"}},
        {"one million a",
         Repeat('a', 1000000),
         {"7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
          "20794655980c91d8bbb4c1ea97618a4bf03f42581948b2ee4ee7ad67",
          "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
          "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985",
          "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"}},
    };
    return cases;
}

class HashKnownAnswers : public KernelModeTest {};
QV_KERNEL_MODES(HashKnownAnswers);

// Takes three digests per message and algorithm: one from the free function and two from a single
// hash object.
TEST_P(HashKnownAnswers, Fips180AndRfc1321Digests) {
    for (const auto& c : DigestCases()) {
        // The bound must match the length of both AllAlgorithms and digests. A new algorithm needs
        // a new column in each table row as well as a larger bound here.
        for (std::size_t a = 0; a < 6; ++a) {
            // ToHex gives a string object, so the comparison is on text and not on pointers. The
            // table therefore has to use the same lowercase digits that ToHex writes.
            EXPECT_EQ(ToHex(ComputeHash(AllAlgorithms[a], c.message)), c.digests[a]) << c.name << " alg " << a;
            // The class one-shot agrees and leaves the object ready for the next message.
            auto hash = HashClassOf(AllAlgorithms[a])();
            EXPECT_EQ(ToHex(hash->ComputeDigest(c.message)), c.digests[a]) << c.name << " alg " << a;
            // The repeat on the same object is the real test of the reset: state left from the
            // first message would change this digest while the line above still passed.
            EXPECT_EQ(ToHex(hash->ComputeDigest(c.message)), c.digests[a]) << c.name << " alg " << a;
        }
    }
}

// Covers MD5 strings that the shared digest table lacks. The 62-character string needs 62 + 1 + 8
// = 71 bytes with padding, so its length field falls into a second 64-byte block, and the
// 80-character one fills a block with message bytes alone.
TEST_P(HashKnownAnswers, Rfc1321Suite) {
    const std::pair<std::string, const char*> cases[] = {
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, md5] : cases) EXPECT_EQ(ToHex(ComputeHash(HA::haMD5, Text(text))), md5) << text;
}

// Every split of a message into pieces gives the digest of the whole.
TEST_P(HashKnownAnswers, PiecesGiveTheDigestOfTheWhole) {
    TBytes message(3000);
    // The factor 131 is odd, so the byte values go through all 256 before repeating: 7, 138, 13
    // and so on. Bytes 64 places apart differ by 192 modulo 256, so neighbouring blocks are
    // unequal and a block that is skipped, doubled or swapped with its neighbour changes the
    // input. A constant fill would not show a swap.
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = uint8_t(i * 131 + 7);
    for (HA alg : AllAlgorithms) {
        const TBytes whole = ComputeHash(alg, message);
        // The sizes sit one below, at and one above the 64-byte and 128-byte block lengths. Pieces
        // of 64 never leave a partial block behind in a 64-byte hash, while pieces of 65 leave one
        // more byte over after each call, so the buffer is entered at shifting positions. Size 1
        // fills it byte by byte, and 1000 carries several blocks in one call.
        for (std::size_t piece : {1, 63, 64, 65, 127, 128, 129, 1000}) {
            TWireloCryptoHash hash(alg);
            // The minimum cuts the last piece to what remains. With pieces of 127, 23 full ones
            // cover 2921 bytes and the last call passes 79; without the cut it would run past the
            // end of the message.
            for (std::size_t pos = 0; pos < message.size(); pos += piece)
                hash.UpdateRange(message, int64_t(pos), int64_t(std::min(piece, message.size() - pos)));
            EXPECT_EQ(hash.Final(), whole) << "piece " << piece;
        }
    }
}

// Lengths around the last place where the length field still fits in the final block.
TEST_P(HashKnownAnswers, PaddingBoundaries) {
    // SHA-256 appends one marker byte and an 8-byte length to the message. At 55 bytes that makes
    // 55 + 1 + 8 = 64, exactly one block; at 56 it makes 65, so a second block is needed. At 64
    // the message fills its block and the padding gets a block of its own.
    const std::pair<std::size_t, const char*> sha256[] = {
        {55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    // The SHA-512 block is 128 bytes and its length field 16, so the edge moves: 111 + 1 + 16 =
    // 128 still fits one block, and 112 spills into a second.
    const std::pair<std::size_t, const char*> sha512[] = {
        {111, "fa9121c7b32b9e01733d034cfc78cbf67f926c7ed83e82200ef86818196921760b4beff48404df811b953828274461673c68d04e297b0eb7b2b4d60fc6b566a2"},
        {112, "c01d080efd492776a1c43bd23dd99d0a2e626d481e16782e75d54c2503b5dc32bd05f0f1ba33e568b88fd2d970929b719ecbb152f58f130a407c8830604b70ca"},
        {128, "b73d1929aa615934e61a871596b3f3b33359f42b8175602e89f7e06e5f658a243667807ed300314b95cacdd579f3e33abdfbe351909519a846d465c59582f321"},
    };
    // MD5 has the same 55 and 56 edge as SHA-256 but stores the length with the low byte first, so
    // it needs its own values.
    const std::pair<std::size_t, const char*> md5[] = {
        {55, "ef1772b6dff9a122358552954ad0df65"},
        {56, "3b0c8ac703f828b04c6c197006d17218"},
    };
    for (const auto& [n, d] : sha256) EXPECT_EQ(ToHex(ComputeHash(HA::haSHA256, Repeat('a', n))), d) << n;
    for (const auto& [n, d] : sha512) EXPECT_EQ(ToHex(ComputeHash(HA::haSHA512, Repeat('a', n))), d) << n;
    for (const auto& [n, d] : md5) EXPECT_EQ(ToHex(ComputeHash(HA::haMD5, Repeat('a', n))), d) << n;
}

// Drives one object per algorithm through three messages in a row. The order matters: a later part
// passes only if the reset before it cleared what the earlier part left.
TEST_P(HashKnownAnswers, StreamingStateAndReset) {
    for (HA alg : AllAlgorithms) {
        auto hash = HashClassOf(alg)();
        const TBytes abc = Text("abc"), xyz = Text("xyz");
        EXPECT_EQ(hash->Pending(), 0);
        hash->Update(abc.data(), 0, 3);
        hash->Update(abc.data(), 0, 0);  // count 0 changes nothing
        hash->Update(nullptr, 0, 5);     // nor does an absent buffer
        // Three bytes have gone in, yet the expected value is 1, so this is not a count of
        // buffered bytes. The two calls above must leave it unchanged.
        EXPECT_EQ(hash->Pending(), 1);
        // A null buffer with count 0 closes the message without adding data, so the digest covers
        // just the bytes given to Update.
        hash->FinalUpdate(nullptr, 0, 0);
        EXPECT_EQ(hash->Pending(), 0);
        EXPECT_EQ(hash->DigestValue(), ComputeHash(alg, abc));
        EXPECT_EQ(int32_t(hash->DigestValue().size()), hash->OutputLength());
        // After a reset only the new data counts.
        hash->Reset();
        // Here the whole message arrives in the closing call, which must take in its data before
        // it pads.
        hash->FinalUpdate(xyz.data(), 0, 3);
        EXPECT_EQ(hash->DigestValue(), ComputeHash(alg, xyz));
        // UpdateAndCopy hashes the input and copies it when the places differ.
        hash->Reset();
        // The output is larger than the copy and starts as zeros, so a write at the wrong offset
        // shows up in the comparison below.
        TBytes out(5, 0);
        // Two bytes from input offset 1, 'b' and 'c', go to output offsets 3 and 4. The return
        // value is the number of bytes taken.
        EXPECT_EQ(hash->UpdateAndCopy(abc.data(), 1, 2, out.data(), 3), 2);
        EXPECT_EQ(out, (TBytes{0, 0, 0, 'b', 'c'}));
        hash->FinalUpdate(nullptr, 0, 0);
        // The expected digest is that of "bc" and not "abc", which shows that the input offset
        // applies to the hashing as well as to the copy.
        EXPECT_EQ(hash->DigestValue(), ComputeHash(alg, Text("bc")));
    }
}

struct MacCase {
    HA alg;
    TBytes key;
    TBytes data;
    const char* mac;  // a shorter value compares the leading bytes (truncated test cases)
};

// Returns a new vector by value on each call. A range-for directly over the result is fine,
// because the loop keeps the temporary alive until it ends.
std::vector<MacCase> MacCases() {
    const TBytes hiThere = Text("Hi There"), jefeData = Text("what do ya want for nothing?");
    const TBytes trunc = Text("Test With Truncation");
    const TBytes bigKey1 = Text("Test Using Larger Than Block-Size Key - Hash Key First");
    const TBytes bigKey2 = Text("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data");
    const TBytes bigKey3 = Text(
        "This is a test using a larger than block-size key and a larger than block-size data. The key needs to "
        "be hashed before being used by the HMAC algorithm.");
    // These rows give algorithm, key, data and MAC in the field order of the struct. The 80-byte
    // keys are longer than the 64-byte block of MD5 and SHA-1, so they take the path that hashes
    // the key first.
    std::vector<MacCase> v = {
        // RFC 2202
        {HA::haMD5, Repeat(0x0b, 16), hiThere, "9294727a3638bb1c13f48ef8158bfc9d"},
        {HA::haMD5, Text("Jefe"), jefeData, "750c783e6ab0b503eaa86e310a5db738"},
        {HA::haMD5, Repeat(0xaa, 16), Repeat(0xdd, 50), "56be34521d144c88dbb8c733f0e8b3f6"},
        {HA::haMD5, Sequence(1, 25), Repeat(0xcd, 50), "697eaf0aca3a3aea3a75164746ffaa79"},
        {HA::haMD5, Repeat(0x0c, 16), trunc, "56461ef2342edc00f9bab995690efd4c"},
        {HA::haMD5, Repeat(0xaa, 80), bigKey1, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {HA::haMD5, Repeat(0xaa, 80), bigKey2, "6f630fad67cda0ee1fb1f562db3aa53e"},
        {HA::haSHA1, Repeat(0x0b, 20), hiThere, "b617318655057264e28bc0b6fb378c8ef146be00"},
        {HA::haSHA1, Text("Jefe"), jefeData, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {HA::haSHA1, Repeat(0xaa, 20), Repeat(0xdd, 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {HA::haSHA1, Sequence(1, 25), Repeat(0xcd, 50), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {HA::haSHA1, Repeat(0x0c, 20), trunc, "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {HA::haSHA1, Repeat(0xaa, 80), bigKey1, "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {HA::haSHA1, Repeat(0xaa, 80), bigKey2, "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    // RFC 4231, cases 1 to 7 for SHA-224, SHA-256, SHA-384 and SHA-512.
    const std::pair<TBytes, TBytes> inputs[] = {
        {Repeat(0x0b, 20), hiThere},          {Text("Jefe"), jefeData},
        {Repeat(0xaa, 20), Repeat(0xdd, 50)}, {Sequence(1, 25), Repeat(0xcd, 50)},
        {Repeat(0x0c, 20), trunc},            {Repeat(0xaa, 131), bigKey1},
        {Repeat(0xaa, 131), bigKey3},
    };
    // Row c belongs to inputs[c] and column a to sha2[a] below. The fifth row holds 32 hex digits
    // per entry, the first 16 bytes of the MAC. The keys of the last two rows have 131 bytes, more
    // than either the 64-byte or the 128-byte block, so they are hashed first under all four
    // algorithms.
    const char* macs[7][4] = {
        {"896fb1128abbdf196832107cd49df33f47b4b1169912ba4f53684b22",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
         "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa9cb6",
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"},
        {"a30e01098bc6dbbf45690f3a7e9e6d0f8bbea2a39e6148008fd05e44",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
         "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab21649",
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
        {"7fb3cb3588c6c1f6ffa9694d7d6ad2649365b0c1f65d69d1ec8333ea",
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe",
         "88062608d3e6ad8a0aa2ace014c8a86f0aa635d947ac9febe83ef4e55966144b2a5ab39dc13814b94e3ab6e101a34f27",
         "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39bf3e848279a722c806b485a47e67c807b946a337bee8942674278859e13292fb"},
        {"6c11506874013cac6a2abc1bb382627cec6a90d86efc012de7afec5a",
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b",
         "3e8a69b7783c25851933ab6290af6ca77a9981480850009cc5577c6e1f573b4e6801dd23c4a7d679ccf8a386c674cffb",
         "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3dba91ca5c11aa25eb4d679275cc5788063a5f19741120c4f2de2adebeb10a298dd"},
        {"0e2aea68a90c8d37c988bcdb9fca6fa8", "a3b6167473100ee06e0c796c2955552b", "3abf34c3503b2a23a46efc619baef897",
         "415fad6271580a531d4179bc891d87a6"},
        {"95e9a0db962095adaebe9b2d6f0dbce2d499f112f2d2b7273fa6870e",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54",
         "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f3cd11f05033ac4c60c2ef6ab4030fe8296248df163f44952",
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"},
        {"3a854166ac5d9f023f54d517d0b39dbd946770db9c2b95c9f6f565d1",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2",
         "6617178e941f020d351e2f254e8fd32c602420feb0b8fb9adccebb82461e99c5a678cc31e799176d3860e6110c46523e",
         "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944b6022cac3c4982b10d5eeb55c3e4de15134676fb6de0446065c97440fa8c6a58"},
    };
    const HA sha2[] = {HA::haSHA224, HA::haSHA256, HA::haSHA384, HA::haSHA512};
    // Joins the two parallel tables into flat rows: 7 inputs times 4 algorithms add 28 cases to
    // the 14 above, 42 in total.
    for (int c = 0; c < 7; ++c)
        for (int a = 0; a < 4; ++a) v.push_back({sha2[a], inputs[c].first, inputs[c].second, macs[c][a]});
    return v;
}

class HmacKnownAnswers : public KernelModeTest {};
QV_KERNEL_MODES(HmacKnownAnswers);

TEST_P(HmacKnownAnswers, Rfc2202AndRfc4231) {
    for (const auto& c : MacCases()) {
        const std::string mac = ToHex(ComputeHmac(c.alg, c.key, c.data));
        // The computed MAC is cut to the length of the expected text: a 64-digit SHA-256 result is
        // compared on its first 32 digits in the truncated case. With full-length values the cut
        // removes nothing. The key size in the message helps to find the failing row.
        EXPECT_EQ(mac.substr(0, std::strlen(c.mac)), c.mac) << "alg " << int(c.alg) << " key " << c.key.size();
        // A second MAC on the same object after its reset equals the first.
        THMAC hmac(HashClassOf(c.alg), c.key);
        // Compared with the complete one-shot MAC and not with the table text, so the truncated
        // cases are checked here over their full length.
        EXPECT_EQ(ToHex(hmac.ComputeDigest(c.data)), mac);
        hmac.Update(c.data.data(), 0, int32_t(c.data.size()));
        hmac.FinalUpdate(nullptr, 0, 0);
        EXPECT_EQ(ToHex(hmac.DigestValue()), mac);
    }
}

// Keys up to the block length are used as they are; one byte more and they are hashed,
// which is what tells the two apart: a key and its digest give the same MAC only then.
TEST_P(HmacKnownAnswers, KeyOfBlockLengthIsUsedAsIs) {
    for (HA alg : AllAlgorithms) {
        // Derives the block length from the digest size: 16, 20, 28 and 32 bytes belong to hashes
        // with 64-byte blocks, and the 48 and 64 bytes of SHA-384 and SHA-512 to 128-byte blocks.
        // The limit has to be "greater than 32" to keep SHA-256 on the 64-byte side.
        const std::size_t block = HashDigestSize(alg) > 32 ? 128 : 64;
        const TBytes msg = Text("message");
        const TBytes exact = Repeat(0x5a, block), longer = Repeat(0x5a, block + 1);
        // If a key of exactly one block were hashed first, both calls would end up with the same
        // effective key and equal MACs. Inequality therefore catches a length test that is off by
        // one.
        EXPECT_NE(ComputeHmac(alg, exact, msg), ComputeHmac(alg, ComputeHash(alg, exact), msg));
        // One byte more, 65 or 129 in total, and the key is replaced by its digest. The digest
        // passed directly is shorter than a block and is used unchanged, so the two MACs must
        // agree.
        EXPECT_EQ(ComputeHmac(alg, longer, msg), ComputeHmac(alg, ComputeHash(alg, longer), msg));
    }
}

// The inner pad goes in although the message is empty (RFC 2104 value).
TEST_P(HmacKnownAnswers, EmptyMessage) {
    EXPECT_EQ(ToHex(ComputeHmac(HA::haSHA256, {}, {})),
              "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
    EXPECT_EQ(ToHex(ComputeHmac(HA::haMD5, Text("key"), {})), "63530468a04e386459855da0063b6596");
    // The object gets no Update call before Final, so the inner pad cannot depend on message data
    // arriving.
    TWireloCryptoHmac hmac(HA::haSHA256, {});
    EXPECT_EQ(ToHex(hmac.Final()), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

// One extract-and-expand case. The length is the number of output bytes, so okm has twice as many
// hex digits; prk is the intermediate key that extract must yield.
struct HkdfCase {
    HA alg;
    TBytes ikm, salt, info;
    int64_t length;
    const char* prk;
    const char* okm;
};

class HkdfKnownAnswers : public KernelModeTest {};
QV_KERNEL_MODES(HkdfKnownAnswers);

TEST_P(HkdfKnownAnswers, Rfc5869) {
    // Both bounds belong to the sequence: 0x00 to 0x4f gives the 80 bytes that the long RFC 5869
    // cases call for.
    const TBytes long1 = Sequence(0x00, 0x4f), long2 = Sequence(0x60, 0xaf), long3 = Sequence(0xb0, 0xff);
    // The lengths are not multiples of the digest size, so expand has to chain blocks and cut the
    // last one. With SHA-256, 42 bytes take two 32-byte blocks, the second cut to 10; with SHA-1
    // they take three 20-byte blocks, the third cut to 2. For 82 bytes the counts are three and
    // five.
    const HkdfCase cases[] = {
        {HA::haSHA256, Repeat(0x0b, 22), Sequence(0, 12), Sequence(0xf0, 0xf9), 42,
         "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {HA::haSHA256, long1, long2, long3, 82, "06a6b88c5853361a06104c9ceb35b45cef760014904671014a193f40c15fc244",
         "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600c2f09b8"
         "367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        {HA::haSHA256, Repeat(0x0b, 22), {}, {}, 42, "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
        {HA::haSHA1, Repeat(0x0b, 11), Sequence(0, 12), Sequence(0xf0, 0xf9), 42,
         "9b6c18c432a7bf8f0e71c8eb88f4b30baa2ba243",
         "085a01ea1b10f36933068b56efa5ad81a4f14b822f5b091568a9cdd4f155fda2c22e422478d305f3f896"},
        {HA::haSHA1, long1, long2, long3, 82, "8adae09a2a307059478d309b26c4115a224cfaf6",
         "0bd770a74d1160f7c9f12cd5912a06ebff6adcae899d92191fe4305673ba2ffe8fa3f1a4e5ad79f3f334b3b202b2173c486ea37ce3d397ed"
         "034c7f9dfeb15c5e927336d0441f4c4300e2cff0d0900b52d3b4"},
        {HA::haSHA1, Repeat(0x0b, 22), {}, {}, 42, "da8c8a73c7fa77288ec6f5e7c297786aa0d32d01",
         "0ac1af7002b3d761d1e55298da9d0506b9ae52057220a306e07b6b87e8df21d0ea00033de03984d34918"},
        {HA::haSHA1, Repeat(0x0c, 22), Repeat(0, 20), {}, 42, "2adccada18779e7c2077ad2eb19d3f3e731385dd",
         "2c91117204d745f3500d636a62f64f0ab3bae548aa53d423b0d1f27ebba6f5e5673a081d70cce7acfc48"},
    };
    for (const auto& c : cases) {
        // Extract takes the salt before the key material, while the struct stores ikm first. Both
        // are TBytes, so a swap would compile and show only as a wrong value.
        const TBytes prk = HkdfExtract(c.alg, c.salt, c.ikm);
        EXPECT_EQ(ToHex(prk), c.prk);
        // Expand runs on the key just computed, not on the table text. When both checks fail the
        // cause lies in extract; when only this one fails, it lies in expand.
        EXPECT_EQ(ToHex(HkdfExpand(c.alg, prk, c.info, c.length)), c.okm);
    }
}

}  // namespace
