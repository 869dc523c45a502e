// The handshake transcript: the header checks of AddMessage (a refused message leaves the
// transcript as it was), the 32 MiB limit, the growth rule, the hashes of an empty and a
// filled transcript, the MD5/SHA-1 pair of TLS 1.0/1.1, and the message_hash form that
// replaces the first ClientHello after a HelloRetryRequest.

#include "crypto/tls/Wirelo.Tls.Keys.h"
#include "crypto/tls/tests/KeysTestSupport.h"
#include "tests/support/WireBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace quenvail::crypto::tls {
namespace {

using crypto::testsupport::Concat;
using crypto::testsupport::Text;
using quenvail::testsupport::WireBuilder;
using testsupport::TlsErrorInfo;
using testsupport::TlsErrorOf;
using HA = TWireloCryptoHashAlgorithm;

// Writes the type byte, a 24-bit length and the body. The declared length is separate from the
// real one so that a test can make them disagree: Message(2, 6, 5) is 9 bytes long, but its header
// promises a body of 6.
TBytes Message(uint8_t type, uint32_t declaredLength, std::size_t bodyLength, uint8_t fill = 0xAB) {
    return WireBuilder().U8(type).U24(declaredLength).Fill(bodyLength, fill).Data();
}

TEST(KeysTranscriptTest, AddMessageChecksTheHeaderAndKeepsWhatItHad) {
    TWireloTlsTranscript transcript;
    const TBytes first = Message(1, 3, 3);
    transcript.AddMessage(first);
    struct Case {
        const char* what;
        TBytes message;
        const char* error;
    };
    // The first two rows are too short to hold the four header bytes. The last declares 0x010005
    // over a 5-byte body, so its low 16 bits match and only a check that reads all three length
    // bytes refuses it.
    const Case cases[] = {
        {"empty", {}, "Truncated TLS handshake header"},
        {"three bytes", {2, 0, 0}, "Truncated TLS handshake header"},
        {"length one more than the body", Message(2, 6, 5), "Invalid TLS handshake message length"},
        {"length one less than the body", Message(2, 4, 5), "Invalid TLS handshake message length"},
        {"length in the top byte", Message(2, 0x010005, 5), "Invalid TLS handshake message length"},
    };
    // One transcript serves every row, so a refusal that left bytes behind would also show in the
    // rows after it.
    for (const Case& c : cases) {
        EXPECT_EQ(TlsErrorOf([&] { transcript.AddMessage(c.message); }),
                  (TlsErrorInfo{c.error, alert::kDecodeError}))
            << c.what;
        EXPECT_EQ(transcript.Bytes(), first) << c.what;
    }
    // A header with no body is a valid message and adds just its four bytes.
    const TBytes empty = Message(20, 0, 0);
    const TBytes second = Message(2, 5, 5, 0xCD);
    transcript.AddMessage(empty);
    transcript.AddMessage(second);
    EXPECT_EQ(transcript.Bytes(), Concat({first, empty, second}));
    // Each message counts with its header: 4 + 3, 4 + 0 and 4 + 5.
    EXPECT_EQ(transcript.Length(), 7 + 4 + 9);
}

TEST(KeysTranscriptTest, HoldsAtMost32MiB) {
    TWireloTlsTranscript transcript;
    // Two handshake messages of the largest size pass the limit by six bytes.
    const TBytes largest = Message(11, 16777215, 16777215);
    transcript.AddMessage(largest);
    EXPECT_EQ(TlsErrorOf([&] { transcript.AddMessage(largest); }),
              (TlsErrorInfo{"TLS handshake transcript is too large", alert::kDecodeError}));
    // One message of 4 + 16777215 bytes; the refused second one added nothing.
    EXPECT_EQ(transcript.Length(), 16777219);
    // 33554432 - 16777219 leaves 16777213 bytes.
    const int64_t room = TWireloTlsTranscript::kMaxLength - transcript.Length();
    EXPECT_EQ(TlsErrorOf([&] { transcript.Reserve(room + 1); }).message, "TLS handshake transcript is too large");
    // A negative count is refused with the same error as one that is too large.
    EXPECT_EQ(TlsErrorOf([&] { transcript.Reserve(-1); }).message, "TLS handshake transcript is too large");
    transcript.Reserve(room);
    EXPECT_EQ(transcript.Capacity(), TWireloTlsTranscript::kMaxLength);
    // The header takes four bytes of the room, so a body of room - 4 ends exactly on the limit.
    transcript.AddMessage(Message(11, uint32_t(room - 4), std::size_t(room - 4)));
    EXPECT_EQ(transcript.Length(), TWireloTlsTranscript::kMaxLength);
    // With the transcript full, even the smallest message, a bare header, no longer fits.
    EXPECT_EQ(TlsErrorOf([&] { transcript.AddMessage(Message(20, 0, 0)); }).message,
              "TLS handshake transcript is too large");
}

TEST(KeysTranscriptTest, GrowsByDoublingFrom1024AndExactlyAbove16MiB) {
    TWireloTlsTranscript transcript;
    EXPECT_EQ(transcript.Capacity(), 0);
    transcript.AddMessage(Message(1, 0, 0));
    EXPECT_EQ(transcript.Capacity(), 1024);
    // 4 bytes are in use and this message adds 4 + 1016, which makes 1024.
    transcript.AddMessage(Message(1, 1016, 1016));  // exactly full
    EXPECT_EQ(transcript.Capacity(), 1024);
    transcript.AddMessage(Message(1, 0, 0));
    EXPECT_EQ(transcript.Capacity(), 2048);
    // Reserve counts from the length in use, not from the capacity: 6028 bytes are needed, 4096 is
    // too small, so 8192 follows.
    transcript.Reserve(5000);  // 1028 + 5000 bytes: two more doublings
    EXPECT_EQ(transcript.Capacity(), 8192);
    const TBytes before = transcript.Bytes();
    // Subtracting the length makes the total asked for exactly 16777216.
    transcript.Reserve(16777216 - transcript.Length());  // 16 MiB itself is still a doubling
    EXPECT_EQ(transcript.Capacity(), 16777216);
    // One byte more in total; another doubling would have given 33554432 here.
    transcript.Reserve(16777216 - transcript.Length() + 1);  // past it: exactly what is asked
    EXPECT_EQ(transcript.Capacity(), 16777217);
    EXPECT_EQ(transcript.Bytes(), before);  // growing keeps the messages
    // Clear gives up the capacity as well as the messages, back to the state of a new transcript.
    transcript.Clear();
    EXPECT_EQ(transcript.Length(), 0);
    EXPECT_EQ(transcript.Capacity(), 0);
}

TEST(KeysTranscriptTest, HashesTheMessagesInUse) {
    TWireloTlsTranscript transcript;
    // An empty transcript hashes as empty input and raises no error.
    for (HA algorithm : {HA::haSHA256, HA::haSHA384})
        EXPECT_EQ(transcript.Hash(algorithm), ComputeHash(algorithm, {})) << "empty transcript";
    EXPECT_EQ(transcript.HashMd5Sha1(), Concat({ComputeHash(HA::haMD5, {}), ComputeHash(HA::haSHA1, {})}));

    const TBytes hello = Concat({{1, 0, 0, 5}, Text("hello")});
    const TBytes done = {14, 0, 0, 0};
    transcript.AddMessage(hello);
    transcript.AddMessage(done);
    const TBytes all = Concat({hello, done});
    // Only the 13 bytes of the two messages may enter the hash, not the rest of the larger buffer.
    // Taking a hash leaves the transcript usable: it was hashed while empty, and is hashed again
    // below.
    EXPECT_EQ(transcript.Hash(HA::haSHA256), ComputeHash(HA::haSHA256, all));
    EXPECT_EQ(transcript.HashMd5Sha1(), Concat({ComputeHash(HA::haMD5, all), ComputeHash(HA::haSHA1, all)}));
    // 16 bytes of MD5 followed by 20 of SHA-1.
    EXPECT_EQ(transcript.HashMd5Sha1().size(), 36u);
}

TEST(KeysTranscriptTest, MessageHashReplacesTheMessages) {
    // The two digests differ in size, 32 and 48 bytes, so the length byte of the replacement
    // header must follow the algorithm.
    for (HA algorithm : {HA::haSHA256, HA::haSHA384}) {
        TWireloTlsTranscript transcript;
        const TBytes clientHello = Message(1, 300, 300, 0x5A);
        transcript.AddMessage(clientHello);
        transcript.ReplaceWithMessageHash(algorithm);
        // The digest covers the whole ClientHello, its four header bytes included.
        const TBytes digest = ComputeHash(algorithm, clientHello);
        EXPECT_EQ(transcript.Bytes(), Concat({{254, 0, 0, uint8_t(digest.size())}, digest}));
        EXPECT_EQ(transcript.Length(), 4 + HashLength(algorithm));
        // Later messages are appended after the replacement, so the final hash covers the digest
        // form and the retry but no longer the ClientHello itself.
        const TBytes retry = Message(2, 6, 6);
        transcript.AddMessage(retry);
        EXPECT_EQ(transcript.Hash(algorithm),
                  ComputeHash(algorithm, Concat({{254, 0, 0, uint8_t(digest.size())}, digest, retry})));
    }
}

}  // namespace
}  // namespace quenvail::crypto::tls
