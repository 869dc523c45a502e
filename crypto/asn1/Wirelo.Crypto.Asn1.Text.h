#pragma once
// Character-string rules and decoding of ASN.1 string types, and ASN.1 times.

#include "crypto/asn1/Wirelo.Crypto.Asn1.h"
#include "platform/rtl/Rtl.DateTime.h"

#include <cstdint>
#include <span>
#include <string>

namespace quenvail::crypto::asn1detail {

using TOctets = std::span<const uint8_t>;

// Well-formed UTF-8 as RFC 3629 defines it.
bool IsValidUtf8(TOctets content);
// Even length and no surrogate unit.
bool IsValidBmp(TOctets content);
// The alphabet of the string type (UTF-8 and BMP by their own rules; teletex, videotex,
// graphic and general strings accept any octet).
bool IsValidString(TWireloCryptoASN1DataType type, TOctets content);

// Whole four-octet units, none a surrogate or above U+10FFFF.
bool IsValidUniversal(TOctets content);

// Each raises seInvalidDataFormat for content that breaks its rule; the result is UTF-8.
std::string DecodeUtf8String(TOctets content);
std::string DecodeBmpString(TOctets content);
std::string DecodeUniversalString(TOctets content);
// Octets of an 8-bit string taken as Latin-1.
std::string Latin1ToUtf8(TOctets content);

struct TAsn1CivilTime {
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// How a time's content reads: the forms below, another type or length, or other
// characters or an impossible date or time.
enum class TAsn1TimeForm : uint8_t { Ok, Unconvertible, Malformed };
// YYMMDDhhmmssZ (UTCTime, years 1950 to 2049) or YYYYMMDDhhmmssZ (GeneralizedTime), without
// raising.
[[nodiscard]] TAsn1TimeForm ReadAsn1Time(TWireloCryptoASN1DataType type, TOctets content, TAsn1CivilTime& time);
// The same raising seCannotConvert for another type or length, seInvalidDataFormat for a
// malformed time.
TAsn1CivilTime ParseAsn1Time(TWireloCryptoASN1DataType type, TOctets content);
// Seconds since 1970-01-01 00:00:00 UTC of a UTC civil time (negative before 1970).
int64_t UnixSeconds(const TAsn1CivilTime& time);
// The date-time value of a civil time, no time-zone conversion.
rtl::TDateTime EncodeCivilTime(const TAsn1CivilTime& time);
// The computer's local civil time of the UTC instant; false with the reason
// "Failed to convert ASN.1 UTC time to local time: <reason>" when that fails.
[[nodiscard]] bool UtcToLocal(const TAsn1CivilTime& utc, TAsn1CivilTime& local, std::string& failure);
// The same raising seCannotConvert with that reason.
TAsn1CivilTime UtcToLocal(const TAsn1CivilTime& utc);

}  // namespace quenvail::crypto::asn1detail
