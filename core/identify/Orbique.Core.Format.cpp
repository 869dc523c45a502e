/*
 * Builds the body of one identification request and names the outcomes of reading a reply. Devices
 * added to the multipart builder pass straight to its protobuf builder, which encodes each one at
 * once and keeps a running count. Building then writes the protobuf header, which needs that
 * count, puts it before the items and wraps both as the file part among short text parts. Add
 * every device before building: the items and the count stay afterwards, so a builder serves one
 * batch.
 */
#include "core/identify/Orbique.Core.Format.h"

#include <time.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <utility>

#include "core/proto/General.Protobuf.h"
#include "crypto/Wirelo.Crypto.Rng.h"
#include "crypto/Wirelo.Crypto.h"
#include "platform/os/OSUtil.h"
#include "platform/rtl/Rtl.ByteWriter.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::core {

namespace {

// Field numbers of the request messages.
constexpr int32_t kHeaderAuthField = 1;
constexpr int32_t kHeaderBatchField = 2;
constexpr int32_t kAuthPhraseField = 1;
constexpr int32_t kAuthVersionField = 2;
constexpr int32_t kBatchClientIdField = 1;
constexpr int32_t kBatchKindField = 2;
constexpr int32_t kBatchCountField = 3;
constexpr int32_t kBatchTimestampField = 4;
constexpr int32_t kItemMacField = 1;
constexpr int32_t kItemAddressField = 2;
constexpr int32_t kItemHostNameField = 4;

// Goes out as a protobuf double, eight fixed bytes, not as a varint like the numbers of the batch
// message.
constexpr double kProtocolVersion = 1.0;
constexpr uint64_t kBatchKind = 1;

// Appends the message's length as a varint, then the message.
void AppendLengthPrefixed(std::vector<uint8_t>& to, std::span<const uint8_t> message) {
    // The prefix counts the message alone, not itself: 300 bytes are preceded by the two bytes AC
    // 02, an empty message by a single 00.
    rtl::TByteWriter out;
    TProtoWriter(out).WriteVarint(message.size());
    out.Bytes(message);
    const std::span<const uint8_t> bytes = out.Data();
    to.insert(to.end(), bytes.begin(), bytes.end());
}

std::string UpperHex(std::string text) {
    for (char& c : text) c = rtl::AsciiUpper(c);
    return text;
}

void AppendText(std::vector<uint8_t>& to, std::string_view text) { to.insert(to.end(), text.begin(), text.end()); }

// One header line and its CR LF.
void AppendLine(std::vector<uint8_t>& to, std::string_view text) {
    AppendText(to, text);
    AppendText(to, "\r\n");
}

}  // namespace

TBatchItem::TBatchItem(const net::THWAddr& mac, const net::TIPAddr& addr, std::string hostName)
    : HWAddr(mac), Addr(addr), HostName(std::move(hostName)) {}

int64_t LocalTimeAsUtcMs() {
    const int64_t utcMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Rounds down also before 1970, so that the milliseconds stay within 0..999: -1 ms gives
    // second -1 and 999 ms, where plain division would give second 0 and -1 ms.
    const int64_t seconds = utcMs >= 0 ? utcMs / 1000 : (utcMs - 999) / 1000;
    const int64_t milliseconds = utcMs - seconds * 1000;
    const auto t = static_cast<time_t>(seconds);
    // The result differs from utcMs by the zone's offset: two hours ahead of UTC it is 7,200,000
    // ms larger. The milliseconds are added back at the end because the calendar fields hold whole
    // seconds only.
    struct tm local {};
    // Without a zone the clock's own reading is the best there is.
    if (localtime_r(&t, &local) == nullptr) return utcMs;
    // The local wall-clock fields read back as if they were UTC.
    return static_cast<int64_t>(timegm(&local)) * 1000 + milliseconds;
}

std::string NewUuidText() {
    std::array<uint8_t, 16> b{};
    crypto::SystemRandom().GetBytes(b.data(), static_cast<int64_t>(b.size()));
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4: random
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // the RFC 4122 variant
    // Sixteen bytes give 32 digits, cut 8-4-4-4-12; the four hyphens make 36 characters. The
    // version digit, from the high half of b[6], opens the third group.
    const std::string hex = rtl::HexLower(b);
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-' +
           hex.substr(20, 12);
}

// ---- The protobuf body ------------------------------------------------------------------

TProtobufBuilder::TProtobufBuilder(std::string clientId, std::string clientPhrase)
    : ClientId(std::move(clientId)), clientPhrase_(std::move(clientPhrase)) {}

// A nested message is preceded by its length, so the MAC and the address are each finished in a
// buffer of their own before the item takes them in.
void TProtobufBuilder::AddDevice(const net::THWAddr& mac, const net::TIPAddr& addr, const std::string& hostName) {
    rtl::TByteWriter macMessage;
    TProtoWriter(macMessage).WriteBytesField(kMacBytesField, std::span<const uint8_t>(mac.Bytes));

    rtl::TByteWriter addressMessage;
    TProtoWriter address(addressMessage);
    address.WriteBytesField(kAddressBytesField, std::span<const uint8_t>(net::IPAddrToBytes(addr)));
    // Every address type other than IPv6 is sent as IPv4. The reply reader holds the family of an
    // answered address to the same two values.
    address.WriteVarintField(kAddressFamilyField, addr.AddrType == net::TAddrType::atIPv6 ? kFamilyIPv6 : kFamilyIPv4);

    rtl::TByteWriter itemMessage;
    TProtoWriter item(itemMessage);
    item.WriteBytesField(kItemMacField, macMessage.Data());
    item.WriteBytesField(kItemAddressField, addressMessage.Data());
    item.WriteBytesField(kItemHostNameField, std::string_view(hostName));  // also when empty

    AppendLengthPrefixed(Items, itemMessage.Data());
    // Keeps step with Items, because Build writes this number into the header as the count of
    // messages that follow.
    ++Count;
}

// Leaves Items and Count as they are, so a second call sends the same devices again under a newly
// read timestamp.
void TProtobufBuilder::Build(std::vector<uint8_t>& body) {
    rtl::TByteWriter authMessage;
    TProtoWriter auth(authMessage);
    auth.WriteBytesField(kAuthPhraseField, std::string_view(clientPhrase_));
    auth.WriteDoubleField(kAuthVersionField, kProtocolVersion);

    rtl::TByteWriter batchMessage;
    TProtoWriter batch(batchMessage);
    batch.WriteBytesField(kBatchClientIdField, std::string_view(ClientId));
    batch.WriteVarintField(kBatchKindField, kBatchKind);
    batch.WriteVarintField(kBatchCountField, static_cast<uint64_t>(static_cast<int64_t>(Count)));
    // The clock is read here, not when devices are added, so the whole batch carries one time. An
    // empty Clock would throw std::bad_function_call.
    batch.WriteVarintField(kBatchTimestampField, static_cast<uint64_t>(Clock()));

    rtl::TByteWriter headerMessage;
    TProtoWriter header(headerMessage);
    header.WriteBytesField(kHeaderAuthField, authMessage.Data());
    header.WriteBytesField(kHeaderBatchField, batchMessage.Data());

    // Header is made afresh on each call; without the clearing, a second Build would send two
    // headers.
    Header.clear();
    AppendLengthPrefixed(Header, headerMessage.Data());

    body.clear();
    body.reserve(Header.size() + Items.size());
    body.insert(body.end(), Header.begin(), Header.end());
    body.insert(body.end(), Items.begin(), Items.end());
}

// ---- The request body -------------------------------------------------------------------

TMultipartBuilder::TMultipartBuilder(std::string clientPhrase)
    : TMultipartBuilder(std::move(clientPhrase), NewUuidText(), os::GetOSUtil().ComputerName()) {}

TMultipartBuilder::TMultipartBuilder(std::string clientPhrase, std::string boundary, const std::string& computerName)
    : Boundary(std::move(boundary)) {
    // Both identifiers come from the computer's name, so they stay the same from one
    // request to the next without anything stored.
    const crypto::TBytes digest = crypto::ComputeHash(crypto::TWireloCryptoHashAlgorithm::haSHA1,
                                                      crypto::TBytes(computerName.begin(), computerName.end()));
    // SHA-1 gives 40 digits: the first 12 go to ClientId, the next 16 to MachineTag, so the two
    // share none, and the last 12 stay unused.
    const std::string h = rtl::HexLower(digest);
    ClientId = "quen-" + UpperHex(h.substr(0, 12));
    MachineTag = "MA-" + h.substr(12, 16);
    // Must follow the setting of ClientId, which the protobuf builder takes as its own copy.
    // Changing ClientId later would alter the form parts but not the batch header.
    Proto = std::make_unique<TProtobufBuilder>(ClientId, std::move(clientPhrase));
}

void TMultipartBuilder::AddDevice(const net::THWAddr& mac, const net::TIPAddr& addr, const std::string& hostName) {
    Proto->AddDevice(mac, addr, hostName);
}

void TMultipartBuilder::Build(std::vector<uint8_t>& body) {
    std::vector<uint8_t> file;
    // The file comes first because its size must stand in the part's Content-Length, ahead of its
    // bytes.
    Proto->Build(file);
    const std::string delimiter = "--" + Boundary;
    const std::string disposition = "Content-Disposition: form-data; name=";
    auto length = [](size_t n) { return "Content-Length: " + std::to_string(n); };

    body.clear();
    // The 512 bytes are room for the text around the file; a longer text only makes the vector
    // grow.
    body.reserve(file.size() + 512);
    AppendLine(body, delimiter);
    AppendLine(body, disposition + "\"ci\"");
    // Counts the value without the CR LF after it, which in multipart data belongs to the next
    // delimiter: 19 for "MA-" and 16 digits.
    AppendLine(body, length(MachineTag.size()));
    // The empty line ends the part's headers; whatever follows is its value.
    AppendLine(body, "");
    AppendLine(body, MachineTag);
    AppendLine(body, delimiter);
    AppendLine(body, disposition + "\"s\"");
    AppendLine(body, length(ClientId.size()));
    AppendLine(body, "");
    AppendLine(body, ClientId);
    AppendLine(body, delimiter);
    AppendLine(body, disposition + "\"f\"; filename=\"" + ClientId + "\"");
    AppendLine(body, "Content-Type: application/octet-stream");
    AppendLine(body, length(file.size()));
    AppendLine(body, "");
    // The service expects the next delimiter right after the file's bytes, with no line
    // break between them.
    body.insert(body.end(), file.begin(), file.end());
    AppendLine(body, delimiter);
    AppendLine(body, disposition + "\"pid\"");
    // The length of "FREE" below; the two must change together.
    AppendLine(body, length(4));
    AppendLine(body, "");
    AppendLine(body, "FREE");
    // The two extra hyphens mark the last delimiter, after which no part follows.
    AppendLine(body, delimiter + "--");
}

const char* ReplyKindName(TReplyKind kind) {
    switch (kind) {
        case TReplyKind::Ok: return "ok";
        case TReplyKind::BadStatus: return "bad status";
        case TReplyKind::Truncated: return "truncated";
        case TReplyKind::BadAddress: return "bad address";
    }
    // Reached only by a value outside the enumeration. With no default case above, a compiler can
    // warn when a new kind has no name.
    return "unknown";
}

}  // namespace quenvail::core
