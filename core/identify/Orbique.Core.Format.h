#pragma once
// What travels between the program and the online identification service. A request is
// multipart form data: two small identifying parts, a file part holding length-prefixed
// protobuf messages (one header, one per device), and a fixed trailer part. The reply is a
// protobuf status followed by length-prefixed device records, matched back to the request's
// devices by MAC and address.
//
// The reply comes from the network and is read as hostile: every length is checked against
// what remains before anything is read or allocated, and a reply that cannot be read to
// its end keeps the answers of the records before the fault.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/probe/Orbique.Core.DeviceId.h"
#include "net/addr/NetUtil.h"
#include "platform/rtl/Rtl.ParseResult.h"

namespace quenvail::core {

// Field numbers and values that the request and the reply share: a MAC's and an address's
// bytes, an address's family.
inline constexpr int32_t kMacBytesField = 1;
inline constexpr int32_t kAddressBytesField = 1;
inline constexpr int32_t kAddressFamilyField = 2;
inline constexpr uint64_t kFamilyIPv4 = 1;
inline constexpr uint64_t kFamilyIPv6 = 2;

// One device of a request, and the answer the reply gave for it.
class TBatchItem {
public:
    TBatchItem(const net::THWAddr& mac, const net::TIPAddr& addr, std::string hostName);
    virtual ~TBatchItem() = default;

    net::THWAddr HWAddr{};
    net::TIPAddr Addr{};
    std::string HostName;
    TDeviceId Id;  // empty until the reply answers the item (Source idsOnline)
};

// Items of one request, in the order they were added; not owned.
using TBatchItemList = std::vector<TBatchItem*>;

// The local date and time of one reading of the clock, taken as if it were UTC, in
// milliseconds since 1970-01-01 00:00:00.
int64_t LocalTimeAsUtcMs();
// A new random (version 4) UUID as 36 lower-case characters, from the system's random bytes.
std::string NewUuidText();

class TGenericBuilder {
public:
    virtual ~TGenericBuilder() = default;
    virtual void Build(std::vector<uint8_t>& body) = 0;
    virtual void AddDevice(const net::THWAddr& mac, const net::TIPAddr& addr, const std::string& hostName) = 0;
};

// The protobuf body: the header message (authentication and batch) and the item messages,
// each preceded by its length.
class TProtobufBuilder : public TGenericBuilder {
public:
    // clientPhrase: the service's 21-character client phrase as given by the settings.
    TProtobufBuilder(std::string clientId, std::string clientPhrase);

    void Build(std::vector<uint8_t>& body) override;
    void AddDevice(const net::THWAddr& mac, const net::TIPAddr& addr, const std::string& hostName) override;

    std::string ClientId;
    int32_t Count = 0;
    std::vector<uint8_t> Items;   // the length-prefixed item messages
    std::vector<uint8_t> Header;  // the length-prefixed header message, made by Build
    // The batch's timestamp; tests fix it.
    std::function<int64_t()> Clock = LocalTimeAsUtcMs;

private:
    std::string clientPhrase_;
};

// The whole request body around a TProtobufBuilder.
class TMultipartBuilder : public TGenericBuilder {
public:
    // A new boundary; the identifiers from this computer's name.
    explicit TMultipartBuilder(std::string clientPhrase);
    // Fixed boundary and computer name, for tests.
    TMultipartBuilder(std::string clientPhrase, std::string boundary, const std::string& computerName);

    void Build(std::vector<uint8_t>& body) override;
    void AddDevice(const net::THWAddr& mac, const net::TIPAddr& addr, const std::string& hostName) override;

    std::string Boundary;
    std::string MachineTag;  // "MA-" and 16 lower-case hexadecimal digits
    std::string ClientId;    // "quen-" and 12 upper-case hexadecimal digits
    std::unique_ptr<TProtobufBuilder> Proto;
};

// How far a reply was read.
enum class TReplyKind : uint8_t {
    Ok = 0,
    BadStatus = 1,   // the status field is missing, of another kind, or not 200: nobody answered
    Truncated = 2,   // the reply ends inside a value
    BadAddress = 3,  // an address of another length than 4 or 16 bytes, or a family that does not fit
};
const char* ReplyKindName(TReplyKind kind);
using TReplyResult = rtl::TParseResultOf<TReplyKind>;

class TProtobufParser {
public:
    explicit TProtobufParser(std::vector<uint8_t> reply);
    // Fills the Id (Source idsOnline) of every item that a complete record with a MAC and an
    // address names (same MAC, same family, bytes and IPv6 scope). On a fault the items
    // answered by earlier records keep their answers.
    [[nodiscard]] TReplyResult Parse(const TBatchItemList& batch) const;

    std::vector<uint8_t> Reply;
};

}  // namespace quenvail::core
