#pragma once
// SNMP messages of versions 1, 2c and 3 (RFC 1157, RFC 3416, RFC 3412 with the user-based
// security parameters of RFC 3414) to BER bytes and back, and the texts with which values,
// types and error-status codes are shown.
//
// The decoder takes hostile input from the LAN: every read checks its bounds, every length
// is compared with its container, counts are limited, and a failure is a typed result with
// a text and an offset, never an exception. The encoder raises EWireloException: its input
// is our own.

#include "net/sockets/Wirelo.Sys.Types.h"
#include "platform/rtl/Rtl.ParseResult.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quenvail::net {

using TSnmpBytes = std::vector<uint8_t>;

// On the wire the version INTEGER is 0, 1 and 3.
enum class TWireloSnmpVersion : uint8_t { svV1 = 0, svV2c = 1, svV3 = 2 };

// PDU types: the low five bits of the context-specific constructed tag 0xA0 + type.
inline constexpr uint8_t kSnmpPduGetRequest = 0;
inline constexpr uint8_t kSnmpPduGetNextRequest = 1;
inline constexpr uint8_t kSnmpPduResponse = 2;
inline constexpr uint8_t kSnmpPduSetRequest = 3;
inline constexpr uint8_t kSnmpPduTrap = 4;
inline constexpr uint8_t kSnmpPduGetBulkRequest = 5;
inline constexpr uint8_t kSnmpPduInformRequest = 6;
inline constexpr uint8_t kSnmpPduTrapV2 = 7;
inline constexpr uint8_t kSnmpPduReport = 8;

// BER tags of values.
inline constexpr uint8_t kSnmpTagInteger = 2;
inline constexpr uint8_t kSnmpTagOctetString = 4;
inline constexpr uint8_t kSnmpTagNull = 5;
inline constexpr uint8_t kSnmpTagOid = 6;
inline constexpr uint8_t kSnmpTagSequence = 0x30;
inline constexpr uint8_t kSnmpTagIpAddress = 64;
inline constexpr uint8_t kSnmpTagTimeTicks = 67;
inline constexpr uint8_t kSnmpTagNoSuchObject = 128;
inline constexpr uint8_t kSnmpTagNoSuchInstance = 129;
inline constexpr uint8_t kSnmpTagEndOfMibView = 130;

// msgFlags bits.
inline constexpr uint8_t kSnmpFlagAuth = 1;
inline constexpr uint8_t kSnmpFlagPriv = 2;
inline constexpr uint8_t kSnmpFlagReportable = 4;

inline constexpr int kSnmpMaxVarBinds = 4096;

struct TWireloSnmpVarBind {
    std::string Oid;       // dotted text
    uint8_t ValueType = 0; // the BER tag byte of the value
    TSnmpBytes Value;      // the value's content bytes, without tag and length
};
using TWireloSnmpVarBindArray = std::vector<TWireloSnmpVarBind>;

// Decode results (ErrorKind), by number.
enum class TSnmpDecodeKind : uint8_t { Ok = 0, Truncated = 1, Malformed = 2, Limit = 3, Unsupported = 4 };
using TSnmpDecodeResult = rtl::TParseResultOf<TSnmpDecodeKind>;

class TWireloSnmpMessage {
public:
    TWireloSnmpMessage() { Clear(); }

    TWireloSnmpVersion Version;
    std::string Community;
    uint8_t PduType;
    int32_t RequestId;
    int32_t ErrorStatus;  // non-repeaters in a GetBulkRequest
    int32_t ErrorIndex;   // max-repetitions in a GetBulkRequest
    TWireloSnmpVarBindArray VarBinds;
    // SNMPv1 Trap PDU
    std::string Enterprise;
    TSnmpBytes AgentAddress;
    int32_t GenericTrap;
    int32_t SpecificTrap;
    uint32_t TimeStamp;
    // SNMPv3 header and user-based security parameters
    int32_t MsgId;
    int32_t MsgMaxSize;
    uint8_t MsgFlags;
    int32_t SecurityModel;
    TSnmpBytes AuthoritativeEngineId;
    int32_t EngineBoots;
    int32_t EngineTime;
    std::string UserName;
    TSnmpBytes AuthParameters;
    TSnmpBytes PrivParameters;
    // scoped PDU
    TSnmpBytes ContextEngineId;
    std::string ContextName;
    TSnmpBytes EncryptedPdu;  // the encryptedPDU of a message with the privacy flag
    // Offset, in the encoded or decoded message, of the first content byte of
    // msgAuthenticationParameters; -1 when there is none.
    int32_t AuthOffset;
    // The first decoding failure.
    TSnmpDecodeKind ErrorKind = TSnmpDecodeKind::Ok;
    std::string ErrorText;

    // Back to the values of a new message; the error is left alone.
    void Clear();
    // Raises "SNMP message already holds %d varbinds" when 4096 are present.
    void AddVarBind(const std::string& oid, uint8_t valueType, const TSnmpBytes& value);
    void AddNullVarBind(const std::string& oid, uint8_t valueType);

    // The whole message; sets AuthOffset. Raises for an OID text that breaks the rules.
    TSnmpBytes Encode();
    // The scopedPDU SEQUENCE alone (contextEngineID, contextName, PDU), for encryption.
    TSnmpBytes EncodeScopedPdu();
    // Clears the message first; on failure clears it again, keeping ErrorKind and ErrorText.
    [[nodiscard]] TSnmpDecodeResult Decode(std::span<const uint8_t> bytes);
    // The plaintext of an encryptedPDU into ContextEngineId, ContextName and the PDU fields;
    // those three are emptied first and again on failure. Bytes after the SEQUENCE (cipher
    // padding) are ignored.
    [[nodiscard]] TSnmpDecodeResult DecodeScopedPdu(std::span<const uint8_t> bytes);
};

// For value types 1, 2, 10, 65, 66, 67 and 70 with 1 to 8 content bytes (or 9 with a
// leading 0): the big-endian number, sign-extended for the signed form; else the default.
int64_t SnmpValueAsInt64(const TWireloSnmpVarBind& binding, int64_t defaultValue);
uint64_t SnmpValueAsUInt64(const TWireloSnmpVarBind& binding, uint64_t defaultValue);
// The value as people read it, by its type.
std::string SnmpValueToText(const TWireloSnmpVarBind& binding);
// "INTEGER", "Counter32", ...; any other tag "[" + two upper-case hex digits + "]".
std::string SnmpTypeName(uint8_t tag);
// "noError", "tooBig", ...; any other code "error(N)".
std::string SnmpErrorStatusName(int32_t code);

// Dotted text to the content bytes of a BER OBJECT IDENTIFIER and back; false for text or
// bytes that break the rules (at least two arcs, at most 128, each below 2^32, ...).
[[nodiscard]] bool OidTextToBytes(const std::string& text, TSnmpBytes& bytes);
[[nodiscard]] bool OidBytesToText(std::span<const uint8_t> bytes, std::string& text);

}  // namespace quenvail::net
