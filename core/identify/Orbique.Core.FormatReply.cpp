// The reply reader. Every message (the reply, each record, each nested message) is read by
// a protobuf reader of its own over exactly its bytes, so nothing in a record can reach
// into the next one, and every length is checked against what its message holds before
// anything is read. A record answers its items only once it has been read to its end.
// A known field number that comes with another wire type than its own is passed over like
// an unknown field.
#include <string_view>
#include <utility>

#include "core/identify/Orbique.Core.Format.h"
#include "core/proto/General.Protobuf.h"
#include "crypto/Wirelo.Crypto.Functions.h"
#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::core {

namespace {

constexpr uint64_t kStatusOk = 200;

constexpr int32_t kStatusField = 1;
constexpr int32_t kRecordMacField = 1;
constexpr int32_t kRecordAddressField = 2;
constexpr int32_t kRecordDetailsField = 42;
constexpr int32_t kDetailsTypeField = 10;
constexpr int32_t kDetailsBrandField = 11;
constexpr int32_t kDetailsModelField = 12;
constexpr int32_t kDetailsTypeNameField = 13;
constexpr int32_t kDetailsOsField = 14;


// Why the reading stopped, and where in the reply.
struct TReplyFault {
    TReplyKind Kind;
    std::string Text;
    uint64_t Offset;
};

// One message of the reply: a reader over exactly its bytes and where they start in the
// reply, so that a fault deep inside is reported at its place in the whole reply.
class TMessage {
public:
    TMessage(std::span<const uint8_t> bytes, uint64_t origin) : in_(bytes), origin_(origin), size_(bytes.size()) {}

    // Runs the reading of this message; a read past its end becomes a Truncated fault at
    // the offset where it happened.
    template <typename F>
    void Read(F&& body) {
        try {
            body();
        } catch (const rtl::EReadError&) {
            throw TReplyFault{TReplyKind::Truncated, "the reply ends inside a value", origin_ + in_.FailOffset()};
        }
    }

    bool NextField(int32_t& field, uint32_t& wireType) {
        fieldStart_ = in_.Offset();
        return in_.ReadTag(field, wireType);
    }
    uint64_t Varint() { return in_.ReadVarint(); }
    std::span<const uint8_t> Bytes() { return in_.ReadBytesView(); }
    // The next length-delimited field as a message of its own.
    TMessage Nested() {
        const std::span<const uint8_t> bytes = in_.ReadBytesView();
        return TMessage(bytes, origin_ + in_.Offset() - bytes.size());
    }
    // Passes over a field that is not read: by its wire type, and nothing for the types
    // that carry no value this reader knows (3, 4, 6, 7).
    void Skip(uint32_t wireType) {
        switch (wireType) {
            case kWireVarint: in_.ReadVarint(); break;
            case kWireFixed64: in_.ReadFixed64(); break;
            case kWireLengthDelimited: in_.ReadBytesView(); break;
            case kWireFixed32: in_.ReadFixed32(); break;
            default: break;
        }
    }
    bool AtEnd() const { return in_.Offset() >= size_; }
    [[noreturn]] void Fail(TReplyKind kind, std::string text) const {
        throw TReplyFault{kind, std::move(text), origin_ + fieldStart_};
    }

private:
    TProtoReader in_;
    uint64_t origin_;
    uint64_t fieldStart_ = 0;
    uint64_t size_ = 0;
};

std::string Utf8Text(std::span<const uint8_t> bytes) {
    return crypto::Utf8BytesToString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// What one record says; it starts as MAC 00-00-00-00-00-00, IPv4 0.0.0.0, no details.
struct TRecord {
    net::THWAddr Mac{};
    net::TIPAddr Addr = net::IPv4Addr(0);
    TDeviceId Id;
    bool HasMac = false;
    bool HasAddr = false;
};

void ReadMac(TMessage message, TRecord& record) {
    message.Read([&] {
        int32_t field = 0;
        uint32_t wireType = 0;
        while (message.NextField(field, wireType)) {
            if (field == kMacBytesField && wireType == kWireLengthDelimited)
                record.Mac = net::BytesToHWAddr(message.Bytes());  // fewer than six bytes leave zeros
            else
                message.Skip(wireType);
        }
    });
}

void ReadAddress(TMessage message, TRecord& record) {
    message.Read([&] {
        int32_t field = 0;
        uint32_t wireType = 0;
        while (message.NextField(field, wireType)) {
            if (field == kAddressBytesField && wireType == kWireLengthDelimited) {
                const std::span<const uint8_t> bytes = message.Bytes();
                if (bytes.size() != 4 && bytes.size() != 16)
                    message.Fail(TReplyKind::BadAddress,
                                 "an address of " + std::to_string(bytes.size()) + " bytes");
                record.Addr = net::BytesToIPAddr(bytes);
            } else if (field == kAddressFamilyField && wireType == kWireVarint) {
                // The family must fit the address read so far (IPv4 0.0.0.0 before any).
                const uint64_t family = message.Varint();
                const uint64_t expected = record.Addr.AddrType == net::TAddrType::atIPv6 ? kFamilyIPv6 : kFamilyIPv4;
                if (family != expected)
                    message.Fail(TReplyKind::BadAddress, "family " + std::to_string(family) + " for an address of " +
                                                             (expected == kFamilyIPv6 ? "16" : "4") + " bytes");
            } else {
                message.Skip(wireType);
            }
        }
    });
}

void ReadDetails(TMessage message, TDeviceId& id) {
    message.Read([&] {
        int32_t field = 0;
        uint32_t wireType = 0;
        while (message.NextField(field, wireType)) {
            std::string* text = nullptr;
            if (wireType == kWireLengthDelimited) {
                switch (field) {
                    case kDetailsTypeField: text = &id.DeviceType; break;
                    case kDetailsBrandField: text = &id.Brand; break;
                    case kDetailsModelField: text = &id.Model; break;
                    case kDetailsTypeNameField: text = &id.TypeName; break;
                    case kDetailsOsField: text = &id.OsName; break;
                    default: break;
                }
            }
            if (text != nullptr)
                *text = Utf8Text(message.Bytes());
            else
                message.Skip(wireType);
        }
    });
}

TRecord ReadRecord(TMessage message) {
    TRecord record;
    message.Read([&] {
        int32_t field = 0;
        uint32_t wireType = 0;
        while (message.NextField(field, wireType)) {
            if (wireType != kWireLengthDelimited) {
                message.Skip(wireType);
                continue;
            }
            switch (field) {
                case kRecordMacField:
                    ReadMac(message.Nested(), record);
                    record.HasMac = true;
                    break;
                case kRecordAddressField:
                    ReadAddress(message.Nested(), record);
                    record.HasAddr = true;
                    break;
                case kRecordDetailsField: ReadDetails(message.Nested(), record.Id); break;
                default: message.Skip(wireType); break;
            }
        }
    });
    return record;
}

void Answer(const TRecord& record, const TBatchItemList& batch) {
    if (!record.HasMac || !record.HasAddr) return;
    for (TBatchItem* item : batch) {
        if (item == nullptr) continue;
        if (!net::HWAddrEqual(item->HWAddr, record.Mac) || !net::IPAddrEqual(item->Addr, record.Addr)) continue;
        item->Id = record.Id;
        item->Id.Source = TDeviceIdSource::idsOnline;
    }
}

}  // namespace

TProtobufParser::TProtobufParser(std::vector<uint8_t> reply) : Reply(std::move(reply)) {}

TReplyResult TProtobufParser::Parse(const TBatchItemList& batch) const {
    TMessage reply(Reply, 0);
    try {
        reply.Read([&] {
            reply.Varint();  // not used
            int32_t field = 0;
            uint32_t wireType = 0;
            if (!reply.NextField(field, wireType)) reply.Fail(TReplyKind::BadStatus, "the reply has no status");
            if (field != kStatusField || wireType != kWireVarint)
                reply.Fail(TReplyKind::BadStatus, "the reply does not start with its status");
            const uint64_t status = reply.Varint();
            if (status != kStatusOk) reply.Fail(TReplyKind::BadStatus, "status " + std::to_string(status));
        });
        reply.Read([&] {
            reply.Bytes();  // a length and that many bytes, not used
            // Records, each a length and its fields; each answers its items once read whole.
            while (!reply.AtEnd()) Answer(ReadRecord(reply.Nested()), batch);
        });
    } catch (TReplyFault& fault) {
        return TReplyResult(fault.Kind, std::move(fault.Text), fault.Offset);
    }
    return TReplyResult();
}

}  // namespace quenvail::core
