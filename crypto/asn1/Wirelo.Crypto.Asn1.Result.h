#pragma once
// The answer of the DER document reader to bytes from outside, and the error its raising
// callers give for it.

#include "crypto/Wirelo.Crypto.Support.h"
#include "platform/rtl/Rtl.ParseResult.h"

#include <cstdint>

namespace quenvail::crypto {

// Why a document was not read.
enum class TWireloCryptoAsn1ReadKind : uint8_t {
    Ok = 0,
    Refused = 1,        // the bytes do not match the schema (a missing or surplus value)
    Malformed = 2,      // they break the distinguished encoding rules
    Unconvertible = 3,  // a time of a length or instant the reader does not convert
    Limit = 4,          // past a limit of the reader's own
};
using TWireloCryptoAsn1ReadResult = rtl::TParseResultOf<TWireloCryptoAsn1ReadKind>;

// The error the raising readers give for a failed read other than Refused:
// seInvalidDataFormat for Malformed, seCannotConvert and seInternalError with the result's
// text for the others.
EWireloCryptoError Asn1ReadError(const TWireloCryptoAsn1ReadResult& result);

}  // namespace quenvail::crypto
