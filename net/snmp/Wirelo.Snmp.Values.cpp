// The texts with which SNMP values, value types and error-status codes are shown.

#include "net/snmp/Wirelo.Snmp.Protocol.h"

#include "net/snmp/Wirelo.Snmp.Number.h"
#include "platform/rtl/Rtl.Format.h"

namespace quenvail::net {

namespace {

bool IsNumericType(uint8_t type) {
    switch (type) {
        case 1: case 2: case 10: case 65: case 66: case 67: case 70:
            return true;
        default:
            return false;
    }
}

// The type is tested first, so the bytes of a string or an OID are never read as a number. On
// false the callers ignore number.
bool ReadNumber(const TWireloSnmpVarBind& binding, TSnmpNumber& number) {
    return IsNumericType(binding.ValueType) && ReadSnmpNumber(binding.Value, number);
}

// True for an empty value, and false for any byte above 126, so accented text in UTF-8 ends up as
// hex.
bool Printable(const TSnmpBytes& bytes) {
    for (uint8_t b : bytes)
        if ((b < 32 || b > 126) && b != '\t' && b != '\n' && b != '\r') return false;
    return true;
}

std::string LowerHex(const TSnmpBytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace

// The default covers both a non-numeric type and unreadable bytes; a caller cannot tell it from a
// real value that happens to be equal.
int64_t SnmpValueAsInt64(const TWireloSnmpVarBind& binding, int64_t defaultValue) {
    TSnmpNumber number;
    return ReadNumber(binding, number) ? number.Signed : defaultValue;
}

uint64_t SnmpValueAsUInt64(const TWireloSnmpVarBind& binding, uint64_t defaultValue) {
    TSnmpNumber number;
    return ReadNumber(binding, number) ? number.Unsigned : defaultValue;
}

// Does not report bad content: an unreadable number shows as "0" or "false", and a bad OID or an
// address that is not 4 bytes long as empty text.
std::string SnmpValueToText(const TWireloSnmpVarBind& binding) {
    const TSnmpBytes& v = binding.Value;
    switch (binding.ValueType) {
        case 1:
            return SnmpValueAsInt64(binding, 0) != 0 ? "true" : "false";
        case 2:
        case 10:
            return std::to_string(SnmpValueAsInt64(binding, 0));
        case kSnmpTagNull:
            return {};
        case kSnmpTagOid: {
            std::string text;
            return OidBytesToText(v, text) ? text : std::string();
        }
        case kSnmpTagIpAddress:
            if (v.size() != 4) return {};
            return rtl::Format("%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
        case 65:
        case 66:
        case kSnmpTagTimeTicks:
        case 70:
            // The unsigned reading keeps large counters from showing as negative, for example a
            // Counter64 with its top bit set.
            return std::to_string(SnmpValueAsUInt64(binding, 0));
        case kSnmpTagNoSuchObject:
            return "noSuchObject";
        case kSnmpTagNoSuchInstance:
            return "noSuchInstance";
        case kSnmpTagEndOfMibView:
            return "endOfMibView";
        default:
            // Octet strings and unlisted types arrive here: the bytes 48 69 show as "Hi", while 00
            // 1a shows as "001a", without separators.
            if (Printable(v)) return std::string(v.begin(), v.end());
            return LowerHex(v);
    }
}

std::string SnmpTypeName(uint8_t tag) {
    switch (tag) {
        case 1: return "BOOLEAN";
        case 2: return "INTEGER";
        case 4: return "OCTET STRING";
        case 5: return "NULL";
        case 6: return "OBJECT IDENTIFIER";
        case 10: return "ENUMERATED";
        case 48: return "SEQUENCE";
        case 49: return "SET";
        case 64: return "IpAddress";
        case 65: return "Counter32";
        case 66: return "Gauge32";
        case 67: return "TimeTicks";
        case 68: return "Opaque";
        case 70: return "Counter64";
        case 128: return "noSuchObject";
        case 129: return "noSuchInstance";
        case 130: return "endOfMibView";
        // At least two hex digits: tag 3 gives "[03]" and tag 162 gives "[a2]".
        default: return rtl::Format("[%.2x]", tag);
    }
}

// The code is the index into the table, so the order of the names must not change: 0 is noError, 5
// is genErr and 18, the last, is inconsistentName.
std::string SnmpErrorStatusName(int32_t code) {
    static const char* const kNames[] = {
        "noError",    "tooBig",          "noSuchName",        "badValue",           "readOnly",
        "genErr",     "noAccess",        "wrongType",         "wrongLength",        "wrongEncoding",
        "wrongValue", "noCreation",      "inconsistentValue", "resourceUnavailable", "commitFailed",
        "undoFailed", "authorizationError", "notWritable",    "inconsistentName"};
    // The size is cast to a signed type to match code. Values outside the table keep their number:
    // 19 gives "error(19)" and -1 gives "error(-1)".
    if (code >= 0 && code < static_cast<int32_t>(std::size(kNames))) return kNames[code];
    return "error(" + std::to_string(code) + ")";
}

}  // namespace quenvail::net
