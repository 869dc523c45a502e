/*
 * Supplies the version mapping, the cipher suite lookups and the byte queue used by the TLS
 * client. One constant table drives the suite functions: the public name list is derived from it
 * at compile time, and GetCipherSuiteParams combines a row with the protocol version to give the
 * record and key schedule parameters. The queue keeps its live bytes between head_ and tail_ in
 * one buffer; Append writes at the tail through Reserve, while Read copies from the head and lets
 * Discard zero and release what it took. Range checks come before any change to the queue, so a
 * range fault leaves it intact.
 */
#include "crypto/tls/Wirelo.Tls.Types.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace quenvail::crypto::tls {

EWireloTlsError::EWireloTlsError(const std::string& message, uint8_t alertCode)
    : rtl::Exception(message), alertCode_(alertCode) {}

// An explicit mapping, since the enumeration is not in protocol order: tvTls12 is 1 and gives
// 0x0303, while tvTls10 is 4 and gives 0x0301.
uint16_t TlsVersionToWire(TWireloTlsVersion version) {
    switch (version) {
        case TWireloTlsVersion::tvTls10: return 0x0301;
        case TWireloTlsVersion::tvTls11: return 0x0302;
        case TWireloTlsVersion::tvTls12: return 0x0303;
        case TWireloTlsVersion::tvTls13: return 0x0304;
        default: return 0;
    }
}

bool IsLegacyTlsVersion(TWireloTlsVersion version) {
    // Tested by equality because the legacy versions have the highest enumeration values, 3 and 4;
    // an ordered comparison with tvTls12 would choose wrongly.
    return version == TWireloTlsVersion::tvTls10 || version == TWireloTlsVersion::tvTls11;
}

namespace {

using Hash = TWireloCryptoHashAlgorithm;
using Algo = TWireloCryptoCipherAlgorithm;
using Kx = TWireloTlsKeyExchange;
using Auth = TWireloTlsAuthentication;

// Which versions a suite is valid under.
enum class TSuiteVersions : uint8_t { Tls10To12, Tls12, Tls13 };

// One suite with its properties, lengths in bytes. Rows are positional initialisers, so a change
// in field order must be made in all rows of kSuites too.
struct TSuiteRow {
    uint16_t Suite;
    const char* Name;
    TSuiteVersions Versions;
    Kx KeyExchange;
    Auth Authentication;
    Algo Cipher;
    int32_t KeyLength;
    // CBC rows hold 0 here, and GetCipherSuiteParams puts the block size in its place under TLS
    // 1.0. The TLS 1.3 rows hold 12.
    int32_t FixedIvLength;  // under TLS 1.1 and 1.2
    int32_t BlockSize;      // 0: an AEAD suite
    Hash MacHash;
    int32_t MacKeyLength;
    // Rows valid from TLS 1.0 name the hash that TLS 1.2 uses; the legacy versions have a fixed
    // MD5/SHA-1 PRF instead.
    Hash PrfHash;
};

constexpr TSuiteVersions k10 = TSuiteVersions::Tls10To12;
constexpr TSuiteVersions k12 = TSuiteVersions::Tls12;
constexpr TSuiteVersions k13 = TSuiteVersions::Tls13;
// This value also names a real hash, so MacHash alone cannot show that a suite has no record MAC;
// IsCbc or a MacKeyLength of 0 can.
constexpr Hash kNoMac = Hash::haMD5;  // the zero value: no record MAC

// clang-format off
constexpr std::array<TSuiteRow, 33> kSuites{{
    {0x000A, "TLS_RSA_WITH_3DES_EDE_CBC_SHA",                 k10, Kx::kxRsa,   Auth::auRsa,   Algo::ca3DES, 24, 0,  8, Hash::haSHA1,   20, Hash::haSHA256},
    {0x0016, "TLS_DHE_RSA_WITH_3DES_EDE_CBC_SHA",             k10, Kx::kxDhe,   Auth::auRsa,   Algo::ca3DES, 24, 0,  8, Hash::haSHA1,   20, Hash::haSHA256},
    {0x002F, "TLS_RSA_WITH_AES_128_CBC_SHA",                  k10, Kx::kxRsa,   Auth::auRsa,   Algo::caAES,  16, 0, 16, Hash::haSHA1,   20, Hash::haSHA256},
    {0x0033, "TLS_DHE_RSA_WITH_AES_128_CBC_SHA",              k10, Kx::kxDhe,   Auth::auRsa,   Algo::caAES,  16, 0, 16, Hash::haSHA1,   20, Hash::haSHA256},
    {0x0035, "TLS_RSA_WITH_AES_256_CBC_SHA",                  k10, Kx::kxRsa,   Auth::auRsa,   Algo::caAES,  32, 0, 16, Hash::haSHA1,   20, Hash::haSHA256},
    {0x0039, "TLS_DHE_RSA_WITH_AES_256_CBC_SHA",              k10, Kx::kxDhe,   Auth::auRsa,   Algo::caAES,  32, 0, 16, Hash::haSHA1,   20, Hash::haSHA256},
    {0xC008, "TLS_ECDHE_ECDSA_WITH_3DES_EDE_CBC_SHA",         k10, Kx::kxEcdhe, Auth::auEcdsa, Algo::ca3DES, 24, 0,  8, Hash::haSHA1,   20, Hash::haSHA256},
    {0xC009, "TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA",          k10, Kx::kxEcdhe, Auth::auEcdsa, Algo::caAES,  16, 0, 16, Hash::haSHA1,   20, Hash::haSHA256},
    {0xC00A, "TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA",          k10, Kx::kxEcdhe, Auth::auEcdsa, Algo::caAES,  32, 0, 16, Hash::haSHA1,   20, Hash::haSHA256},
    {0xC012, "TLS_ECDHE_RSA_WITH_3DES_EDE_CBC_SHA",           k10, Kx::kxEcdhe, Auth::auRsa,   Algo::ca3DES, 24, 0,  8, Hash::haSHA1,   20, Hash::haSHA256},
    {0xC013, "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA",            k10, Kx::kxEcdhe, Auth::auRsa,   Algo::caAES,  16, 0, 16, Hash::haSHA1,   20, Hash::haSHA256},
    {0xC014, "TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA",            k10, Kx::kxEcdhe, Auth::auRsa,   Algo::caAES,  32, 0, 16, Hash::haSHA1,   20, Hash::haSHA256},
    {0x003C, "TLS_RSA_WITH_AES_128_CBC_SHA256",               k12, Kx::kxRsa,   Auth::auRsa,   Algo::caAES,  16, 0, 16, Hash::haSHA256, 32, Hash::haSHA256},
    {0x003D, "TLS_RSA_WITH_AES_256_CBC_SHA256",               k12, Kx::kxRsa,   Auth::auRsa,   Algo::caAES,  32, 0, 16, Hash::haSHA256, 32, Hash::haSHA256},
    {0x0067, "TLS_DHE_RSA_WITH_AES_128_CBC_SHA256",           k12, Kx::kxDhe,   Auth::auRsa,   Algo::caAES,  16, 0, 16, Hash::haSHA256, 32, Hash::haSHA256},
    {0x006B, "TLS_DHE_RSA_WITH_AES_256_CBC_SHA256",           k12, Kx::kxDhe,   Auth::auRsa,   Algo::caAES,  32, 0, 16, Hash::haSHA256, 32, Hash::haSHA256},
    {0xC023, "TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA256",       k12, Kx::kxEcdhe, Auth::auEcdsa, Algo::caAES,  16, 0, 16, Hash::haSHA256, 32, Hash::haSHA256},
    {0xC024, "TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA384",       k12, Kx::kxEcdhe, Auth::auEcdsa, Algo::caAES,  32, 0, 16, Hash::haSHA384, 48, Hash::haSHA384},
    {0xC027, "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA256",         k12, Kx::kxEcdhe, Auth::auRsa,   Algo::caAES,  16, 0, 16, Hash::haSHA256, 32, Hash::haSHA256},
    {0xC028, "TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA384",         k12, Kx::kxEcdhe, Auth::auRsa,   Algo::caAES,  32, 0, 16, Hash::haSHA384, 48, Hash::haSHA384},
    {0x009C, "TLS_RSA_WITH_AES_128_GCM_SHA256",               k12, Kx::kxRsa,   Auth::auRsa,   Algo::caAES,  16, 4,  0, kNoMac,         0, Hash::haSHA256},
    {0x009D, "TLS_RSA_WITH_AES_256_GCM_SHA384",               k12, Kx::kxRsa,   Auth::auRsa,   Algo::caAES,  32, 4,  0, kNoMac,         0, Hash::haSHA384},
    {0x009E, "TLS_DHE_RSA_WITH_AES_128_GCM_SHA256",           k12, Kx::kxDhe,   Auth::auRsa,   Algo::caAES,  16, 4,  0, kNoMac,         0, Hash::haSHA256},
    {0x009F, "TLS_DHE_RSA_WITH_AES_256_GCM_SHA384",           k12, Kx::kxDhe,   Auth::auRsa,   Algo::caAES,  32, 4,  0, kNoMac,         0, Hash::haSHA384},
    {0xC02B, "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256",       k12, Kx::kxEcdhe, Auth::auEcdsa, Algo::caAES,  16, 4,  0, kNoMac,         0, Hash::haSHA256},
    {0xC02C, "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384",       k12, Kx::kxEcdhe, Auth::auEcdsa, Algo::caAES,  32, 4,  0, kNoMac,         0, Hash::haSHA384},
    {0xC02F, "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256",         k12, Kx::kxEcdhe, Auth::auRsa,   Algo::caAES,  16, 4,  0, kNoMac,         0, Hash::haSHA256},
    {0xC030, "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384",         k12, Kx::kxEcdhe, Auth::auRsa,   Algo::caAES,  32, 4,  0, kNoMac,         0, Hash::haSHA384},
    {0xCCA8, "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256",   k12, Kx::kxEcdhe, Auth::auRsa,   Algo::caChaCha20Poly1305, 32, 12, 0, kNoMac, 0, Hash::haSHA256},
    {0xCCA9, "TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256", k12, Kx::kxEcdhe, Auth::auEcdsa, Algo::caChaCha20Poly1305, 32, 12, 0, kNoMac, 0, Hash::haSHA256},
    {0x1301, "TLS_AES_128_GCM_SHA256",                        k13, Kx::kxNone,  Auth::auNone,  Algo::caAES,  16, 12, 0, kNoMac,         0, Hash::haSHA256},
    {0x1302, "TLS_AES_256_GCM_SHA384",                        k13, Kx::kxNone,  Auth::auNone,  Algo::caAES,  32, 12, 0, kNoMac,         0, Hash::haSHA384},
    {0x1303, "TLS_CHACHA20_POLY1305_SHA256",                  k13, Kx::kxNone,  Auth::auNone,  Algo::caChaCha20Poly1305, 32, 12, 0, kNoMac, 0, Hash::haSHA256},
}};
// clang-format on

constexpr std::array<TWireloTlsCipherSuiteName, kSuites.size()> MakeNames() {
    std::array<TWireloTlsCipherSuiteName, kSuites.size()> names{};
    // Same index in both arrays, so the public list keeps the table order.
    for (std::size_t i = 0; i < kSuites.size(); ++i) names[i] = {kSuites[i].Suite, kSuites[i].Name};
    return names;
}
// Has static storage, so the span from CipherSuiteTable stays valid for the whole run.
constexpr auto kSuiteNames = MakeNames();

// A linear scan, so rows may stand in any order. The result points into the constant table and
// needs no release.
const TSuiteRow* FindSuite(uint16_t suite) {
    for (const TSuiteRow& row : kSuites)
        if (row.Suite == suite) return &row;
    return nullptr;
}

bool ValidUnder(TSuiteVersions versions, TWireloTlsVersion version) {
    switch (versions) {
        // Lists the accepted versions one by one, so tvNone is refused here as it is in the other
        // cases.
        case TSuiteVersions::Tls10To12: return version == TWireloTlsVersion::tvTls12 || IsLegacyTlsVersion(version);
        case TSuiteVersions::Tls12: return version == TWireloTlsVersion::tvTls12;
        case TSuiteVersions::Tls13: return version == TWireloTlsVersion::tvTls13;
    }
    // Reached only by a value outside the enumeration.
    return false;
}

}  // namespace

std::span<const TWireloTlsCipherSuiteName> CipherSuiteTable() { return kSuiteNames; }

const char* CipherSuiteName(uint16_t suite) {
    const TSuiteRow* row = FindSuite(suite);
    return row != nullptr ? row->Name : nullptr;
}

// Joins the table row with the version asked for. For example, 0x002F has a FixedIvLength of 16
// under TLS 1.0 but 0 under TLS 1.2, 0x009C has 4 under TLS 1.2, and 0x1301 under TLS 1.2 answers
// false.
bool GetCipherSuiteParams(uint16_t suite, TWireloTlsVersion version, TWireloTlsCipherSuiteParams& params) {
    // Cleared before the lookup, so that a refused suite leaves no values from an earlier call in
    // a reused params.
    params = TWireloTlsCipherSuiteParams{};
    params.Suite = suite;
    params.Version = version;
    const TSuiteRow* row = FindSuite(suite);
    if (row == nullptr || !ValidUnder(row->Versions, version)) return false;
    params.Cipher = row->Cipher;
    params.PrfHash = row->PrfHash;
    params.KeyLength = row->KeyLength;
    // Must be set before FixedIvLength below, which reads it.
    params.IsCbc = row->BlockSize > 0;
    params.BlockSize = row->BlockSize;
    params.MacHash = row->MacHash;
    params.MacKeyLength = row->MacKeyLength;
    params.KeyExchange = row->KeyExchange;
    params.Authentication = row->Authentication;
    // TLS 1.0 takes each direction's first CBC IV from the key block and chains it after;
    // 1.1 and 1.2 send a fresh IV in every record.
    params.FixedIvLength = params.IsCbc && version == TWireloTlsVersion::tvTls10 ? row->BlockSize : row->FixedIvLength;
    return true;
}

// ---- byte queue ----

TWireloTlsByteQueue::~TWireloTlsByteQueue() { Clear(); }

// Tries three ways in order of cost: use the free space behind the tail, move the live bytes to
// the front, or allocate a larger buffer. Afterwards at least n bytes are free from tail_ on, but
// tail_ itself may have moved.
void TWireloTlsByteQueue::Reserve(int64_t n) {
    if (n < 0) throw EWireloTlsError("Negative TLS buffer growth", alert::kInternalError);
    // Written as a subtraction because Count() + n could overflow for a huge n. It also keeps the
    // total within the int32_t indexes.
    if (std::numeric_limits<int32_t>::max() - Count() < n)
        throw EWireloTlsError("TLS buffer size overflow", alert::kInternalError);
    const int64_t capacity = static_cast<int64_t>(data_.size());
    if (capacity - tail_ >= n) return;
    if (head_ > 0) {
        const int32_t live = Count();
        // The two ranges may overlap, hence memmove. With head_ 100 and tail_ 250, the 150 live
        // bytes move to 0 to 149, and the old copies left at 150 to 249 are then zeroed.
        std::memmove(data_.data(), data_.data() + head_, static_cast<std::size_t>(live));
        SecureZero(data_.data() + live, static_cast<std::size_t>(tail_ - live));
        head_ = 0;
        tail_ = live;
        if (capacity - tail_ >= n) return;
    }
    // From here head_ is 0, either from the start or through the compaction above, so the live
    // bytes are exactly the first tail_ bytes.
    const int64_t required = Count() + n;
    // Doubles from the current capacity, or from 256 if that is larger. With 200 live bytes in a
    // buffer of 256 and n = 400, required is 600 and the size goes 256, 512, 1024.
    int64_t grown = std::max<int64_t>(capacity, 256);
    while (grown < required) {
        // Doubling a value above 2^30 - 1 would pass the int32_t maximum, so the exact size is
        // taken instead; the check at the top has already shown that it fits.
        if (grown > 1073741823) {
            grown = required;
            break;
        }
        grown *= 2;
    }
    // A fresh buffer rather than a resize, so the old storage is zero-filled before it goes.
    TBytes next(static_cast<std::size_t>(grown));
    // Skipped for an empty queue, whose storage may be a null pointer. The allocation comes before
    // the old buffer is wiped, so if it throws, the queued bytes are still there.
    if (tail_ > 0) std::memcpy(next.data(), data_.data(), static_cast<std::size_t>(tail_));
    SecureWipe(data_);
    data_ = std::move(next);
}

void TWireloTlsByteQueue::Append(const TBytes& bytes, int64_t offset, int64_t count) {
    if (!TlsRangeFits(offset, count, static_cast<int64_t>(bytes.size())))
        throw EWireloTlsError("TLS input range is out of bounds", alert::kInternalError);
    // Returns before Reserve, so an empty append allocates nothing and passes no null pointer to
    // memcpy.
    if (count == 0) return;
    Reserve(count);
    // The address is worked out after Reserve, which may have replaced data_ or lowered tail_.
    std::memcpy(data_.data() + tail_, bytes.data() + offset, static_cast<std::size_t>(count));
    tail_ += static_cast<int32_t>(count);
}

int32_t TWireloTlsByteQueue::Read(TBytes& dest, int64_t offset, int64_t count) {
    // Checks the full count asked for, not the number of bytes queued: dest must have room for
    // count bytes even when fewer will be moved. Read does not resize dest.
    if (!TlsRangeFits(offset, count, static_cast<int64_t>(dest.size())))
        throw EWireloTlsError("TLS output range is out of bounds", alert::kInternalError);
    // A short read is normal: asking for 10 with 4 queued moves 4, and an empty queue gives 0. The
    // result fits int32_t because Count() does.
    const int32_t moved = static_cast<int32_t>(std::min<int64_t>(count, Count()));
    if (moved == 0) return 0;
    std::memcpy(dest.data() + offset, data_.data() + head_, static_cast<std::size_t>(moved));
    // Comes after the copy, since Discard zeroes the source bytes.
    Discard(moved);
    return moved;
}

TBytes TWireloTlsByteQueue::Peek(int64_t offset, int64_t count) const {
    // Unlike Read, this gives all count bytes or throws; callers check Count() first if the data
    // may not have arrived yet.
    if (!TlsRangeFits(offset, count, Count()))
        throw EWireloTlsError("TLS buffer range is out of bounds", alert::kInternalError);
    // Offsets count from the head, not from the start of storage: with head_ at 100, offset 5 is
    // storage index 105.
    const auto first = data_.begin() + head_ + offset;
    return TBytes(first, first + count);
}

uint8_t TWireloTlsByteQueue::PeekByte(int64_t offset) const {
    // On an empty queue Count() is 0, so no offset passes, not even 0.
    if (offset < 0 || offset >= Count())
        throw EWireloTlsError("TLS buffer offset is out of bounds", alert::kInternalError);
    return data_[static_cast<std::size_t>(head_ + offset)];
}

void TWireloTlsByteQueue::Discard(int64_t n) {
    if (n < 0 || n > Count()) throw EWireloTlsError("TLS discard range is out of bounds", alert::kInternalError);
    if (n == 0) return;
    // Zeroed while head_ still points at the bytes being dropped. Together with the zeroing in
    // Reserve, this keeps the storage outside the live region at zero.
    SecureZero(data_.data() + head_, static_cast<std::size_t>(n));
    head_ += static_cast<int32_t>(n);
    // An emptied queue starts again at index 0, so the next append has the whole buffer without a
    // compaction. A head_ above 0 therefore means that live bytes remain.
    if (head_ == tail_) head_ = tail_ = 0;
}

void TWireloTlsByteQueue::Clear() {
    SecureWipe(data_);
    // The indexes must be reset along with the storage, or Count() would still report bytes that
    // are gone. The queue can be filled again afterwards.
    head_ = tail_ = 0;
}

}  // namespace quenvail::crypto::tls
