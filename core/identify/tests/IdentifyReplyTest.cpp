// The reply reader on hand-made replies: the status, the matching rule, unknown fields,
// faulty addresses and replies cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/identify/Orbique.Core.Format.h"
#include "core/proto/General.Protobuf.h"
#include "platform/rtl/Rtl.ByteWriter.h"

namespace quenvail::core {
namespace {

using TBytes = std::vector<uint8_t>;

// Messages are built field by field; each helper answers a message's bytes.
class TMsg {
public:
    // Every field helper returns the object itself, so a message is one chain of calls and its
    // fields stand in the bytes in call order. Tests rely on this where the order of fields
    // decides the result.
    TMsg& Bytes(int32_t field, const TBytes& bytes) {
        w_.WriteBytesField(field, bytes);
        return *this;
    }
    TMsg& Text(int32_t field, const std::string& text) {
        w_.WriteBytesField(field, std::string_view(text));
        return *this;
    }
    TMsg& Varint(int32_t field, uint64_t value) {
        w_.WriteVarintField(field, value);
        return *this;
    }
    // Goes past the field writer straight into the shared buffer, which allows bytes that form no
    // valid field, such as a length with too little behind it.
    TMsg& Raw(const TBytes& bytes) {
        out_.Bytes(bytes);
        return *this;
    }
    // One field of each wire type this reader must pass over, 3, 4, 6 and 7 bare keys.
    TMsg& Unknown() {
        // 300 needs two varint bytes (AC 02), so a reader that skips a single byte loses its
        // place.
        w_.WriteVarintField(99, 300);
        w_.WriteFixed64Field(98, 0x0102030405060708);
        w_.WriteBytesField(97, TBytes{0x0A, 0x06, 1, 2, 3, 4, 5, 6});  // looks like a MAC message
        // A bare key has no value after it, so the reader must go on at the very next byte. Field
        // 96 with type 3 is 96 * 8 + 3 = 771, written as 83 06.
        for (uint32_t type : {3u, 4u, 6u, 7u}) w_.WriteVarint(96u << 3 | type);
        // Wire type 5 carries four bytes. The key is written by hand and the value follows in
        // little-endian order as 02 01 06 0A.
        w_.WriteVarint(95u << 3 | 5);
        out_.U32LE(0x0A060102);
        return *this;
    }
    TBytes Done() const { return TBytes(out_.Data().begin(), out_.Data().end()); }

private:
    // Must stay declared before the writer, which is constructed from it; members are initialised
    // in order of declaration.
    rtl::TByteWriter out_;
    TProtoWriter w_{out_};
};

TBytes Mac(const TBytes& mac) { return TMsg().Bytes(1, mac).Done(); }
// The family is given apart from the bytes, so a test can make the two disagree. In the matching
// pairs used here, 1 goes with 4 bytes and 2 with 16. The bytes come before the family; the table
// also tries the reverse order.
TBytes Address(const TBytes& bytes, uint64_t family) { return TMsg().Bytes(1, bytes).Varint(2, family).Done(); }
// Model and type name are derived from the arguments so that each field has a text of its own:
// "ROUTER" and "Brand" give "M-Brand" and "ROUTER name". Two fields swapped by the reader would
// therefore show.
TBytes Details(const std::string& type, const std::string& brand) {
    return TMsg().Text(10, type).Text(11, brand).Text(12, "M-" + brand).Text(13, type + " name").Text(14, "os").Done();
}
// A record with the usual three fields.
TBytes Record(const TBytes& mac, const TBytes& addr, uint64_t family, const std::string& type) {
    return TMsg().Bytes(1, Mac(mac)).Bytes(2, Address(addr, family)).Bytes(42, Details(type, "Brand")).Done();
}

// Lays out a whole reply: a varint, the status field, a length with its block, then the records,
// each behind its length and without a field key. With no records and status 200 this is 8 bytes:
// 07, 08 C8 01, 03, FF FF FF.
TBytes Reply(const std::vector<TBytes>& records, uint64_t status = 200) {
    rtl::TByteWriter out;
    TProtoWriter w(out);
    w.WriteVarint(7);  // leading varint, not used
    w.WriteVarintField(1, status);
    w.WriteVarint(3);  // a block that is skipped
    // Its size must equal the length 3 written just before. Read as data instead of skipped, these
    // bytes would be the start of an unfinished varint.
    out.Bytes(TBytes{0xFF, 0xFF, 0xFF});
    for (const TBytes& record : records) {
        w.WriteVarint(record.size());
        out.Bytes(record);
    }
    return TBytes(out.Data().begin(), out.Data().end());
}

const TBytes kMacA{0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
// The table's short and long MAC cases are cut from or extend this value, so they change along
// with it.
const TBytes kMacB{0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
const TBytes kV4A{192, 168, 1, 10};
const TBytes kV4B{192, 168, 1, 11};
const TBytes kV6{0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34};

// The scope stays 0, the only scope for which a record's address can match an item.
net::TIPAddr Addr(const TBytes& bytes) { return net::BytesToIPAddr(bytes); }

// A batch that owns its items.
struct TBatch {
    // Each item has its own allocation, so the pointers in List and the references given out by
    // Add stay valid when this vector grows.
    std::vector<std::unique_ptr<TBatchItem>> Owned;
    TBatchItemList List;
    TBatchItem& Add(const TBytes& mac, const net::TIPAddr& addr) {
        Owned.push_back(std::make_unique<TBatchItem>(net::BytesToHWAddr(mac), addr, "host"));
        List.push_back(Owned.back().get());
        return *Owned.back();
    }
    // Each item's device type, "-" when unanswered.
    std::vector<std::string> Answers() const {
        // The result follows the order of the Add calls. An item answered without details gives an
        // empty string, which is not the "-" of an unanswered one.
        std::vector<std::string> out;
        for (const TBatchItem* item : List) {
            const bool answered = item->Id.Source == TDeviceIdSource::idsOnline;
            if (!answered) {
                // Having no source is not enough: a reader that filled in some texts and then gave
                // up on the record would be caught here.
                EXPECT_TRUE(item->Id.IsEmpty());
            }
            out.push_back(answered ? item->Id.DeviceType : "-");
        }
        return out;
    }
};

using Answers = std::vector<std::string>;

TEST(IdentifyReply, AnswersTheItemsARecordNames) {
    TBatch batch;
    TBatchItem& a = batch.Add(kMacA, Addr(kV4A));
    batch.Add(kMacA, Addr(kV4B));  // same MAC, other address
    batch.Add(kMacB, Addr(kV4A));  // same address, other MAC
    const TReplyResult result = TProtobufParser(Reply({Record(kMacA, kV4A, 1, "ROUTER")})).Parse(batch.List);
    EXPECT_TRUE(result) << result;
    EXPECT_EQ(batch.Answers(), (Answers{"ROUTER", "-", "-"}));
    EXPECT_EQ(a.Id.Brand, "Brand");
    EXPECT_EQ(a.Id.Model, "M-Brand");
    EXPECT_EQ(a.Id.TypeName, "ROUTER name");
    EXPECT_EQ(a.Id.OsName, "os");
    // The host name belongs to the request, and an answer must leave it alone.
    EXPECT_EQ(a.HostName, "host");
}

TEST(IdentifyReply, TableOfReplies) {
    // Has MAC and address but no field 42. Such a record still counts as an answer, with empty
    // texts.
    const TBytes noDetails = TMsg().Bytes(1, Mac(kMacA)).Bytes(2, Address(kV4A, 1)).Done();
    struct TCase {
        const char* Name;
        TBytes Reply;
        TReplyKind Kind;
        Answers Want;  // items: MAC A at V4 A, MAC A at V4 A again, MAC B at the IPv6 address
    };
    // Some outcomes depend on reading order. A lone 0 is enough for the leading varint and then
    // fails on the status, while an empty reply fails before that, as Truncated. The family is
    // checked when it is read, against an address that starts as IPv4: family 1 ahead of its bytes
    // passes, family 2 ahead of them stops the reading. A stop keeps the answers of earlier
    // records and reads no later ones, so "P" stays and "Y" never arrives.
    const std::vector<TCase> cases = {
        {"status 404 answers nobody", Reply({Record(kMacA, kV4A, 1, "X")}, 404), TReplyKind::BadStatus, {"-", "-", "-"}},
        {"status of another wire type", TMsg().Raw({0}).Bytes(1, {200}).Done(), TReplyKind::BadStatus, {"-", "-", "-"}},
        {"status of another field", TMsg().Raw({0}).Varint(2, 200).Done(), TReplyKind::BadStatus, {"-", "-", "-"}},
        {"no status", TBytes{0}, TReplyKind::BadStatus, {"-", "-", "-"}},
        {"empty reply", TBytes{}, TReplyKind::Truncated, {"-", "-", "-"}},
        {"no records", Reply({}), TReplyKind::Ok, {"-", "-", "-"}},
        {"two items with one MAC and address both answered", Reply({Record(kMacA, kV4A, 1, "R")}), TReplyKind::Ok,
         {"R", "R", "-"}},
        {"IPv6 record", Reply({Record(kMacB, kV6, 2, "PHONE")}), TReplyKind::Ok, {"-", "-", "PHONE"}},
        {"a later record overrides", Reply({Record(kMacA, kV4A, 1, "R1"), Record(kMacA, kV4A, 1, "R2")}),
         TReplyKind::Ok, {"R2", "R2", "-"}},
        {"MAC without address ignored", Reply({TMsg().Bytes(1, Mac(kMacA)).Bytes(42, Details("X", "b")).Done()}),
         TReplyKind::Ok, {"-", "-", "-"}},
        {"address without MAC ignored", Reply({TMsg().Bytes(2, Address(kV4A, 1)).Bytes(42, Details("X", "b")).Done()}),
         TReplyKind::Ok, {"-", "-", "-"}},
        {"no details still answers", Reply({noDetails}), TReplyKind::Ok, {"", "", "-"}},
        {"16 bytes with family 1 stops, earlier answers kept",
         Reply({Record(kMacB, kV6, 2, "P"), Record(kMacA, kV6, 1, "X"), Record(kMacA, kV4A, 1, "Y")}),
         TReplyKind::BadAddress, {"-", "-", "P"}},
        {"4 bytes with family 2 stops", Reply({Record(kMacA, kV4A, 2, "X")}), TReplyKind::BadAddress, {"-", "-", "-"}},
        {"family 1 before any address is IPv4",
         Reply({TMsg().Bytes(1, Mac(kMacA)).Bytes(2, TMsg().Varint(2, 1).Bytes(1, kV4A).Done()).Bytes(42, Details("F", "b")).Done()}),
         TReplyKind::Ok, {"F", "F", "-"}},
        {"family 2 before any address stops",
         Reply({TMsg().Bytes(1, Mac(kMacA)).Bytes(2, TMsg().Varint(2, 2).Bytes(1, kV6).Done()).Done()}),
         TReplyKind::BadAddress, {"-", "-", "-"}},
        {"5-byte address stops", Reply({Record(kMacA, {1, 2, 3, 4, 5}, 1, "X")}), TReplyKind::BadAddress,
         {"-", "-", "-"}},
        {"empty address stops", Reply({Record(kMacA, {}, 1, "X")}), TReplyKind::BadAddress, {"-", "-", "-"}},
        {"short MAC padded with zeros", Reply({Record({0x02, 0xAA}, kV4A, 1, "X")}), TReplyKind::Ok, {"-", "-", "-"}},
        {"long MAC: its first six bytes", Reply({Record({0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x99}, kV6, 2, "L")}),
         TReplyKind::Ok, {"-", "-", "L"}},
        {"record longer than the reply", [] {
             // Only the last byte of the details is missing, so MAC and address are complete. The
             // record's length now reaches one byte past the end, and nothing of the record may be
             // applied.
             TBytes r = Reply({Record(kMacA, kV4A, 1, "X")});
             r.pop_back();
             return r;
         }(), TReplyKind::Truncated, {"-", "-", "-"}},
        {"field running past its record", Reply({TMsg().Raw({0x0A, 0x40}).Raw(Mac(kMacA)).Done(), Record(kMacA, kV4A, 1, "X")}),
         TReplyKind::Truncated, {"-", "-", "-"}},
        {"skipped block longer than the reply", TMsg().Raw({0}).Varint(1, 200).Raw({0x10}).Done(), TReplyKind::Truncated,
         {"-", "-", "-"}},
    };
    // Each case gets a new batch, so an answer cannot carry over to the next. The first two items
    // are equal on purpose: one record has to answer both.
    for (const TCase& c : cases) {
        TBatch batch;
        batch.Add(kMacA, Addr(kV4A));
        batch.Add(kMacA, Addr(kV4A));
        batch.Add(kMacB, Addr(kV6));
        const TReplyResult result = TProtobufParser(c.Reply).Parse(batch.List);
        EXPECT_EQ(result.Kind(), c.Kind) << c.Name << ": " << result;
        EXPECT_EQ(batch.Answers(), c.Want) << c.Name;
    }
}

TEST(IdentifyReply, ARecordNeedsBothAMacAndAnAddress) {
    // Items at the values a record starts with, so that a half record would match them.
    TBatch batch;
    batch.Add(kMacA, net::IPv4Addr(0));
    batch.Add(TBytes(6, 0), Addr(kV4A));
    const TReplyResult result = TProtobufParser(Reply({TMsg().Bytes(1, Mac(kMacA)).Bytes(42, Details("X", "b")).Done(),
                                                       TMsg().Bytes(2, Address(kV4A, 1)).Bytes(42, Details("Y", "b")).Done()}))
                                    .Parse(batch.List);
    // A half record is passed over and is not a fault, so the reply as a whole still succeeds.
    EXPECT_TRUE(result) << result;
    EXPECT_EQ(batch.Answers(), (Answers{"-", "-"}));
    // With empty messages both fields are there: MAC 00-00-00-00-00-00, address 0.0.0.0.
    batch.Add(TBytes(6, 0), net::IPv4Addr(0));
    // What counts is that the fields are present, not that they hold anything. The batch is
    // reused, and its first two items must stay unanswered here too.
    EXPECT_TRUE(TProtobufParser(Reply({TMsg().Bytes(1, {}).Bytes(2, {}).Bytes(42, Details("Z", "b")).Done()})).Parse(batch.List));
    EXPECT_EQ(batch.Answers(), (Answers{"-", "-", "Z"}));
}

TEST(IdentifyReply, UnknownFieldsOfEveryWireTypeAreSkipped) {
    // Unknown fields before and after every known one, in the record and in each message.
    const TBytes mac = TMsg().Unknown().Bytes(1, kMacB).Unknown().Done();
    // Unknown fields also stand between the bytes and the family, so the address read first has to
    // survive them until the family is checked.
    const TBytes addr = TMsg().Unknown().Bytes(1, kV6).Unknown().Varint(2, 2).Unknown().Done();
    // Field 12 comes as a varint here, though the model is a text, so it must be skipped like an
    // unknown field.
    const TBytes details = TMsg().Unknown().Text(10, "NAS").Unknown().Text(11, "Acme").Varint(12, 5).Unknown().Done();
    // Known record fields with another wire type are unknown too.
    const TBytes record = TMsg()
                              .Unknown()
                              .Varint(1, 1)
                              .Bytes(1, mac)
                              .Unknown()
                              .Varint(2, 5)
                              .Bytes(2, addr)
                              .Unknown()
                              .Varint(42, 1)
                              .Bytes(42, details)
                              .Unknown()
                              .Done();
    // With all the padding the record is longer than 127 bytes, so its length prefix takes two
    // bytes, unlike those in the cut-short test.
    TBatch batch;
    TBatchItem& item = batch.Add(kMacB, Addr(kV6));
    const TReplyResult result = TProtobufParser(Reply({record})).Parse(batch.List);
    EXPECT_TRUE(result) << result;
    EXPECT_EQ(item.Id.DeviceType, "NAS");
    EXPECT_EQ(item.Id.Brand, "Acme");
    EXPECT_EQ(item.Id.Model, "");
}

// A record carries address bytes and a family but no scope. Both items have the same MAC and the
// same 16 bytes, and only the one with scope 0 may be answered.
TEST(IdentifyReply, IPv6ScopeMustMatch) {
    TBatch batch;
    net::TIPAddr scoped = Addr(kV6);
    scoped.ScopeId = 3;
    batch.Add(kMacB, scoped);
    batch.Add(kMacB, Addr(kV6));
    EXPECT_TRUE(TProtobufParser(Reply({Record(kMacB, kV6, 2, "P")})).Parse(batch.List));
    EXPECT_EQ(batch.Answers(), (Answers{"-", "P"}));
}

TEST(IdentifyReply, DetailsAreWellFormedUtf8) {
    TBatch batch;
    TBatchItem& item = batch.Add(kMacA, Addr(kV4A));
    // The explicit length 3 keeps the broken text exact. FF never occurs in UTF-8, and C3 opens a
    // two-byte sequence that the end cuts off.
    const TBytes details = TMsg().Text(10, "caf\xC3\xA9").Text(11, std::string("a\xFF\xC3", 3)).Done();
    const TBytes record = TMsg().Bytes(1, Mac(kMacA)).Bytes(2, Address(kV4A, 1)).Bytes(42, details).Done();
    EXPECT_TRUE(TProtobufParser(Reply({record})).Parse(batch.List));
    EXPECT_EQ(item.Id.DeviceType, "caf\xC3\xA9");
    // Each faulty byte becomes its own U+FFFD (EF BF BD), so three bytes grow to seven. The valid
    // text above passes unchanged.
    EXPECT_EQ(item.Id.Brand, "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(IdentifyReply, CutShortAtEveryByte) {
    // Three records; a prefix answers exactly the records that end inside it.
    const std::vector<TBytes> records = {Record(kMacA, kV4A, 1, "R1"), Record(kMacB, kV6, 2, "R2"),
                                         Record(kMacA, kV4B, 1, "R3")};
    const TBytes full = Reply(records);
    std::vector<size_t> recordEnds;
    // Starts behind the 8 bytes that precede the first record. The records take 56, 68 and 56
    // bytes plus one length byte each, so they end at 65, 134 and 191.
    size_t at = Reply({}).size();
    for (const TBytes& r : records) {
        at += 1 + r.size();  // each length fits one byte
        recordEnds.push_back(at);
    }
    // Guards the arithmetic above: a record of 128 bytes or more would need a longer length, and
    // all later ends would be wrong.
    ASSERT_EQ(at, full.size());
    // Runs from the empty reply up to and including the whole one, which must answer all three
    // items.
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        TBatch batch;
        batch.Add(kMacA, Addr(kV4A));
        batch.Add(kMacB, Addr(kV6));
        batch.Add(kMacA, Addr(kV4B));
        const TBytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        const TReplyResult result = TProtobufParser(prefix).Parse(batch.List);
        Answers want;
        // A cut at 100 lies behind the first end, 65, but before the second, 134, so only "R1" is
        // expected.
        for (size_t i = 0; i < records.size(); ++i) want.push_back(cut >= recordEnds[i] ? "R" + std::to_string(i + 1) : "-");
        // The format has no count of records, so a cut exactly between two records reads as a
        // complete, shorter reply. Only the cuts at 8, 65, 134 and 191 succeed.
        const bool whole = cut == Reply({}).size() || std::find(recordEnds.begin(), recordEnds.end(), cut) != recordEnds.end();
        EXPECT_EQ(batch.Answers(), want) << "cut at " << cut;
        EXPECT_EQ(bool(result), whole) << "cut at " << cut << ": " << result;
        // The reported place must lie within the bytes given, also when a length points beyond
        // them.
        EXPECT_LE(result.Offset(), cut);
    }
}

}  // namespace
}  // namespace quenvail::core
