#pragma once
// What every part of the TLS client shares: the error that carries a TLS alert, the
// protocol versions with their wire values, the cipher suite table, and the byte queue
// that holds each byte stream of a connection.

#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/Wirelo.Crypto.Types.h"
#include "crypto/Wirelo.Crypto.h"
#include "platform/rtl/Rtl.Exceptions.h"

#include <cstdint>
#include <span>
#include <string>

namespace quenvail::crypto::tls {

// TLS AlertDescription codes (RFC 8446 section 6) that the TLS units raise.
namespace alert {
inline constexpr uint8_t kCloseNotify = 0;
inline constexpr uint8_t kUnexpectedMessage = 10;
inline constexpr uint8_t kBadRecordMac = 20;
inline constexpr uint8_t kRecordOverflow = 22;
inline constexpr uint8_t kHandshakeFailure = 40;
inline constexpr uint8_t kBadCertificate = 42;
inline constexpr uint8_t kUnsupportedCertificate = 43;
inline constexpr uint8_t kCertificateExpired = 45;
inline constexpr uint8_t kCertificateUnknown = 46;
inline constexpr uint8_t kIllegalParameter = 47;
inline constexpr uint8_t kUnknownCa = 48;
inline constexpr uint8_t kDecodeError = 50;
inline constexpr uint8_t kDecryptError = 51;
inline constexpr uint8_t kProtocolVersion = 70;
inline constexpr uint8_t kInternalError = 80;
inline constexpr uint8_t kMissingExtension = 109;
inline constexpr uint8_t kNoRenegotiation = 100;
inline constexpr uint8_t kUnsupportedExtension = 110;
}  // namespace alert

// Record versions on the wire: TLS 1.0, and TLS 1.2 (also what TLS 1.3 records carry).
inline constexpr uint16_t kRecordVersionTls10 = 0x0301;
inline constexpr uint16_t kRecordVersionTls12 = 0x0303;

// Record content types.
namespace content {
inline constexpr uint8_t kChangeCipherSpec = 20;
inline constexpr uint8_t kAlert = 21;
inline constexpr uint8_t kHandshake = 22;
inline constexpr uint8_t kApplicationData = 23;
}  // namespace content

// Alert levels.
namespace alertlevel {
inline constexpr uint8_t kWarning = 1;
inline constexpr uint8_t kFatal = 2;
}  // namespace alertlevel

// Handshake message types.
namespace handshake {
inline constexpr uint8_t kHelloRequest = 0;
inline constexpr uint8_t kClientHello = 1;
inline constexpr uint8_t kServerHello = 2;
inline constexpr uint8_t kNewSessionTicket = 4;
inline constexpr uint8_t kEncryptedExtensions = 8;
inline constexpr uint8_t kCertificate = 11;
inline constexpr uint8_t kServerKeyExchange = 12;
inline constexpr uint8_t kCertificateRequest = 13;
inline constexpr uint8_t kServerHelloDone = 14;
inline constexpr uint8_t kCertificateVerify = 15;
inline constexpr uint8_t kClientKeyExchange = 16;
inline constexpr uint8_t kFinished = 20;
inline constexpr uint8_t kKeyUpdate = 24;
}  // namespace handshake

// Extension types the client sends or reads.
namespace extension {
inline constexpr uint16_t kServerName = 0;
inline constexpr uint16_t kSupportedGroups = 10;
inline constexpr uint16_t kEcPointFormats = 11;
inline constexpr uint16_t kSignatureAlgorithms = 13;
inline constexpr uint16_t kExtendedMasterSecret = 23;
inline constexpr uint16_t kSupportedVersions = 43;
inline constexpr uint16_t kCookie = 44;
inline constexpr uint16_t kKeyShare = 51;
inline constexpr uint16_t kRenegotiationInfo = 65281;
}  // namespace extension

// The key-agreement groups the client offers.
namespace group {
inline constexpr uint16_t kSecp256r1 = 23;
inline constexpr uint16_t kSecp384r1 = 24;
inline constexpr uint16_t kX25519 = 29;
}  // namespace group

inline bool IsOfferedGroup(uint16_t code) {
    return code == group::kX25519 || code == group::kSecp256r1 || code == group::kSecp384r1;
}
// The curve of secp256r1 (23) or secp384r1 (24).
inline TWireloCryptoCurve GroupCurve(uint16_t code) {
    return code == group::kSecp256r1 ? TWireloCryptoCurve::ecP256 : TWireloCryptoCurve::ecP384;
}

// A TLS failure: the message text and the alert description that reports it to the peer.
class EWireloTlsError : public rtl::Exception {
public:
    EWireloTlsError(const std::string& message, uint8_t alertCode);
    uint8_t AlertCode() const { return alertCode_; }

private:
    uint8_t alertCode_;
};

// True when [offset, offset + count) lies within an array of size bytes (no negatives).
inline bool TlsRangeFits(int64_t offset, int64_t count, int64_t size) {
    return offset >= 0 && count >= 0 && offset <= size && count <= size - offset;
}

// Not in protocol order: 1 is TLS 1.2 and 2 is TLS 1.3.
enum class TWireloTlsVersion : uint8_t {
    tvNone = 0,
    tvTls12 = 1,
    tvTls13 = 2,
    tvTls11 = 3,
    tvTls10 = 4,
};

// 0x0301 to 0x0304; 0 for tvNone and any value outside the enumeration.
uint16_t TlsVersionToWire(TWireloTlsVersion version);
// TLS 1.0 or 1.1: the MD5/SHA-1 PRF and transcript, no signature schemes.
bool IsLegacyTlsVersion(TWireloTlsVersion version);

enum class TWireloTlsKeyExchange : uint8_t {
    kxNone = 0,  // TLS 1.3 suites
    kxEcdhe = 1,
    kxDhe = 2,
    kxRsa = 3,
};

// The key type the server certificate must carry under TLS 1.0 to 1.2.
enum class TWireloTlsAuthentication : uint8_t {
    auNone = 0,  // TLS 1.3 suites leave it open
    auRsa = 1,
    auEcdsa = 2,
};

// One cipher suite as used under one protocol version; all zeros when not filled.
struct TWireloTlsCipherSuiteParams {
    uint16_t Suite = 0;
    TWireloTlsVersion Version = TWireloTlsVersion::tvNone;
    TWireloCryptoCipherAlgorithm Cipher = TWireloCryptoCipherAlgorithm::caAES;
    // The hash of the TLS 1.2 PRF and of the TLS 1.3 key schedule and transcript.
    TWireloCryptoHashAlgorithm PrfHash = TWireloCryptoHashAlgorithm::haMD5;
    int32_t KeyLength = 0;
    // IV bytes the key schedule supplies per direction: 12 for TLS 1.3 and
    // ChaCha20-Poly1305, 4 for AES-GCM under TLS 1.2, 0 for CBC except under TLS 1.0,
    // where it is the block size.
    int32_t FixedIvLength = 0;
    int32_t BlockSize = 0;  // CBC suites only
    TWireloCryptoHashAlgorithm MacHash = TWireloCryptoHashAlgorithm::haMD5;  // CBC suites only
    int32_t MacKeyLength = 0;  // HMAC key and output length of CBC suites
    TWireloTlsKeyExchange KeyExchange = TWireloTlsKeyExchange::kxNone;
    bool IsCbc = false;
    TWireloTlsAuthentication Authentication = TWireloTlsAuthentication::auNone;
};

// One row of the suite table: its code and IANA name.
struct TWireloTlsCipherSuiteName {
    uint16_t Suite;
    const char* Name;
};

// The 33 suites the client knows, in table order.
std::span<const TWireloTlsCipherSuiteName> CipherSuiteTable();
// The IANA name of a suite of the table; nullptr for any other code.
const char* CipherSuiteName(uint16_t suite);
// Clears Params, stores Suite and Version, and fills the rest when the suite is in the
// table and valid under that version; otherwise answers false with the rest left zero.
bool GetCipherSuiteParams(uint16_t suite, TWireloTlsVersion version, TWireloTlsCipherSuiteParams& params);

// A first-in first-out byte buffer for one byte stream of a connection. Every byte that
// leaves the live region (read, discarded, moved by compaction, or the whole buffer on
// clearing) is overwritten with zeros. Range faults raise EWireloTlsError with alert 80
// and leave the queue as it was.
class TWireloTlsByteQueue {
public:
    TWireloTlsByteQueue() = default;
    TWireloTlsByteQueue(const TWireloTlsByteQueue&) = delete;
    TWireloTlsByteQueue& operator=(const TWireloTlsByteQueue&) = delete;
    virtual ~TWireloTlsByteQueue();

    int32_t Count() const { return tail_ - head_; }
    // Makes room for n more bytes behind the tail: compacts first, grows only when needed.
    void Reserve(int64_t n);
    void Append(const TBytes& bytes, int64_t offset, int64_t count);
    void Append(const TBytes& bytes) { Append(bytes, 0, static_cast<int64_t>(bytes.size())); }
    // Moves up to count queued bytes into dest at offset; answers how many were moved.
    int32_t Read(TBytes& dest, int64_t offset, int64_t count);
    // A copy of count bytes from queue position offset; the queue is unchanged.
    TBytes Peek(int64_t offset, int64_t count) const;
    uint8_t PeekByte(int64_t offset) const;
    void Discard(int64_t n);
    // Zero-fills the whole buffer and releases it.
    void Clear();

    // The storage and indexes, for tests of the growth and wiping rules.
    int32_t Capacity() const { return static_cast<int32_t>(data_.size()); }
    std::span<const uint8_t> Storage() const { return data_; }
    int32_t Head() const { return head_; }
    int32_t Tail() const { return tail_; }

private:
    TBytes data_;
    int32_t head_ = 0;
    int32_t tail_ = 0;
};

}  // namespace quenvail::crypto::tls
