// The TLS message writer and reader: exact bytes, the size limits of each field, growth of
// the writer's storage, and the reader's refusal to read past its end or leave bytes over.

#include "crypto/tls/Wirelo.Tls.Messages.h"
#include "crypto/tests/CryptoTestSupport.h"
#include "crypto/tls/tests/TlsErrorSupport.h"

#include <gtest/gtest.h>

namespace quenvail::crypto::tls {
namespace {

using crypto::testsupport::Hex;
using crypto::testsupport::ToHex;
using testsupport::TlsErrorOf;
using testsupport::TlsErrorInfo;

// The expected hex splits into 16, 0303, ffffff, 01 aa, 0002 bbcc and 020304: integers go out high
// byte first, a vector carries its length in front, and offset 1 with count 3 picks 2, 3, 4 out of
// the five bytes.
TEST(TlsWriter, WritesBigEndianFieldsAndVectors) {
    TWireloTlsWriter w;
    w.WriteUInt8(0x16);
    w.WriteUInt16(0x0303);
    w.WriteUInt24(0xFFFFFF);
    w.WriteVector8({0xAA});
    w.WriteVector16({0xBB, 0xCC});
    w.WriteBytes({1, 2, 3, 4, 5}, 1, 3);
    w.WriteBytes({});
    EXPECT_EQ(ToHex(w.TakeBytes()), "160303ffffff01aa0002bbcc020304");
    EXPECT_EQ(w.Length(), 0);
    // Capacity falls to 0 along with the length, so the storage leaves with the taken bytes and
    // the next write has to allocate again.
    EXPECT_EQ(w.Capacity(), 0);
    EXPECT_TRUE(w.TakeBytes().empty());
    w.WriteUInt8(7);
    EXPECT_EQ(w.TakeBytes(), TBytes{7});  // only what was written since the last take
}

// 255 and 65535 bytes are the longest bodies that one-byte and two-byte length fields can state;
// the totals of 256 and 65537 include those fields.
TEST(TlsWriter, FieldLimits) {
    TWireloTlsWriter w;
    w.WriteVector8(TBytes(255, 1));
    EXPECT_EQ(w.Length(), 256);
    w.WriteVector16(TBytes(65535, 2));
    EXPECT_EQ(w.Length(), 256 + 65537);
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    // Each oversized value is one past what its field can hold, and offset 1 with count 2 over two
    // bytes would end at 3. Offset 3 is refused even with count 0, so copying nothing does not
    // excuse a bad offset.
    const Case cases[] = {
        {"uint24 2^24", [&] { w.WriteUInt24(16777216); }, "TLS uint24 value is out of range"},
        {"vector8 256", [&] { w.WriteVector8(TBytes(256)); }, "TLS vector8 is too long"},
        {"vector16 65536", [&] { w.WriteVector16(TBytes(65536)); }, "TLS vector16 is too long"},
        {"offset < 0", [&] { w.WriteBytes({1, 2}, -1, 1); }, "TLS message input range is out of bounds"},
        {"count < 0", [&] { w.WriteBytes({1, 2}, 0, -1); }, "TLS message input range is out of bounds"},
        {"past the end", [&] { w.WriteBytes({1, 2}, 1, 2); }, "TLS message input range is out of bounds"},
        {"offset past the end", [&] { w.WriteBytes({1, 2}, 3, 0); }, "TLS message input range is out of bounds"},
    };
    for (const Case& c : cases) {
        const auto fault = TlsErrorOf(c.call);
        EXPECT_EQ(fault.message, c.message) << c.what;
        // 80 is the TLS internal_error alert: a bad write is the caller's fault, while the reader
        // faults below carry 50, decode_error.
        EXPECT_EQ(fault.alert, 80) << c.what;
    }
    // The lambdas share w, so one length check covers all the refused calls; a length field
    // written before its size check would show up here as extra bytes.
    EXPECT_EQ(w.Length(), 256 + 65537);  // nothing half-written
}

TEST(TlsWriter, StorageGrowsByDoublingFrom64) {
    TWireloTlsWriter w;
    w.WriteUInt8(1);
    EXPECT_EQ(w.Capacity(), 64);
    // 1 + 63 fills the 64 bytes exactly and must not grow them; growth comes with byte 65.
    w.WriteBytes(TBytes(63));
    EXPECT_EQ(w.Capacity(), 64);
    w.WriteUInt8(1);
    EXPECT_EQ(w.Capacity(), 128);
    // 65 + 1000 = 1065 bytes do not fit in 128, so the doubling passes 256, 512 and 1024 and
    // reaches 2048 in one call.
    w.WriteBytes(TBytes(1000));
    EXPECT_EQ(w.Capacity(), 2048);
    EXPECT_EQ(w.Length(), 1065);
}

TEST(TlsReader, ReadsFieldsAndVectors) {
    const TBytes message = Hex("01" "0203" "040506" "0708090a" "02aabb" "0001cc" "000002ddee" "ff");
    TWireloTlsReader r(message);
    EXPECT_EQ(r.ReadUInt8(), 0x01);
    EXPECT_EQ(r.ReadUInt16(), 0x0203);
    EXPECT_EQ(r.ReadUInt24(), 0x040506u);
    EXPECT_EQ(r.ReadUInt32(), 0x0708090Au);
    EXPECT_EQ(r.ReadVector8(), Hex("aabb"));
    EXPECT_EQ(r.ReadVector16(), Hex("cc"));
    EXPECT_EQ(r.ReadVector24(), Hex("ddee"));
    EXPECT_EQ(r.Remaining(), 1);
    EXPECT_EQ(TlsErrorOf([&] { r.ExpectEnd(); }).message, "Trailing data in TLS message");
    // The refused ExpectEnd moved nothing, so the leftover byte can still be read.
    EXPECT_EQ(r.ReadBytes(1), Hex("ff"));
    r.ExpectEnd();
    EXPECT_TRUE(r.ReadBytes(0).empty());
}

TEST(TlsReader, TruncationLeavesFixedReadsWhereTheyWere) {
    TWireloTlsReader r(Hex("010203"));
    EXPECT_EQ(r.ReadUInt16(), 0x0102);
    const auto fault = TlsErrorOf([&] { r.ReadUInt16(); });
    EXPECT_EQ(fault.message, "Truncated TLS message");
    EXPECT_EQ(fault.alert, 50);
    EXPECT_EQ(r.Remaining(), 1);
    // A negative count is reported as truncation, and neither refused ReadBytes moves the
    // position: 03 is still there afterwards.
    EXPECT_EQ(TlsErrorOf([&] { r.ReadBytes(-1); }).message, "Truncated TLS message");
    EXPECT_EQ(TlsErrorOf([&] { r.ReadBytes(2); }).message, "Truncated TLS message");
    EXPECT_EQ(r.ReadUInt8(), 0x03);

    // A vector whose body is short has consumed its length field.
    TWireloTlsReader v(Hex("0003aabb"));
    EXPECT_EQ(TlsErrorOf([&] { v.ReadVector16(); }).message, "Truncated TLS message");
    EXPECT_EQ(v.Remaining(), 2);
}

TEST(TlsReader, RangeOverAPartOfTheBytes) {
    const TBytes bytes = Hex("00112233");
    // The range holds 11 22, and its end is the reader's end: ExpectEnd passes although 33 follows
    // in the buffer.
    TWireloTlsReader part(bytes, 1, 2);
    EXPECT_EQ(part.Remaining(), 2);
    EXPECT_EQ(part.ReadUInt16(), 0x1122);
    part.ExpectEnd();
    for (const auto& range : std::vector<std::pair<int64_t, int64_t>>{{2, 3}, {-1, 1}, {0, -1}, {5, 0}}) {
        // Lambdas cannot capture structured bindings before C++20, so the lambda below uses range
        // itself and these names serve the failure text.
        const auto [offset, count] = range;
        const auto fault = TlsErrorOf([&] { TWireloTlsReader r(bytes, range.first, range.second); });
        EXPECT_EQ(fault.message, "TLS message range is out of bounds") << offset << "," << count;
        EXPECT_EQ(fault.alert, 50);
    }
    // Offset 4 equals the size, so an empty range right at the end is valid, whereas {5, 0} above
    // is refused.
    TWireloTlsReader empty(bytes, 4, 0);
    empty.ExpectEnd();
}

// A parser reads one structure level per reader: a length that claims too much fails as
// truncation, one that claims too little as trailing data.
TEST(TlsReader, NestedLevelsCatchBothLengthFaults) {
    const auto parse = [](const TBytes& message) {
        TWireloTlsReader outer(message);
        TWireloTlsReader inner(outer.ReadVector16());
        (void)inner.ReadUInt16();
        // Each level needs its own check. 000301020304 puts 01 02 03 in inner and leaves 03 unread
        // there; 000201020304 satisfies inner and leaves 03 04 in outer.
        inner.ExpectEnd();
        outer.ExpectEnd();
    };
    EXPECT_EQ(TlsErrorOf([&] { parse(Hex("00020102")); }), TlsErrorInfo{});
    EXPECT_EQ(TlsErrorOf([&] { parse(Hex("000301020304")); }).message, "Trailing data in TLS message");
    EXPECT_EQ(TlsErrorOf([&] { parse(Hex("0001010203")); }).message, "Truncated TLS message");
    EXPECT_EQ(TlsErrorOf([&] { parse(Hex("000201020304")); }).message, "Trailing data in TLS message");
}

TEST(TlsFraming, HandshakeMessagesAndPlaintextRecords) {
    EXPECT_EQ(ToHex(BuildHandshakeMessage(20, Hex("aabbcc"))), "14000003aabbcc");
    EXPECT_EQ(ToHex(BuildHandshakeMessage(2, {})), "02000000");
    EXPECT_EQ(ToHex(BuildPlaintextRecord(22, Hex("0102"), 0x0301)), "160301000201" "02");
    // 16384 bytes is the largest plaintext a record may carry, and 5 header bytes make 16389. One
    // byte more raises alert 22, record_overflow.
    EXPECT_EQ(BuildPlaintextRecord(23, TBytes(16384), 0x0303).size(), 16389u);
    const auto tooLarge = TlsErrorOf([] { (void)BuildPlaintextRecord(23, TBytes(16385), 0x0303); });
    EXPECT_EQ(tooLarge.message, "TLS plaintext record is too large");
    EXPECT_EQ(tooLarge.alert, 22);
    // The 24-bit length in the 4-byte header ends at 16777215, so a body of that size builds to
    // 16777219 bytes and one byte more is refused.
    const auto hugeMessage = TlsErrorOf([] { (void)BuildHandshakeMessage(11, TBytes(16777216)); });
    EXPECT_EQ(hugeMessage.message, "TLS handshake message is too large");
    EXPECT_EQ(hugeMessage.alert, 50);
    EXPECT_EQ(BuildHandshakeMessage(11, TBytes(16777215)).size(), 16777219u);
}

}  // namespace
}  // namespace quenvail::crypto::tls
