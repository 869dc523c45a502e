// The SNMP decoder. Its input comes from the LAN: every element's length is checked
// against the end of the message and against the element that holds it before a byte of
// it is read, counts are limited, and the first failure is kept as a kind, a text and an
// offset; nothing here raises.

#include "net/snmp/Wirelo.Snmp.Protocol.h"

#include "net/snmp/Wirelo.Snmp.Number.h"
#include "platform/rtl/Rtl.ByteReader.h"
#include "platform/rtl/Rtl.Format.h"

#include <limits>

namespace quenvail::net {

namespace {

using K = TSnmpDecodeKind;
using rtl::TByteReader;

// The upper limit for an engine ID in the SNMP standard.
constexpr size_t kMaxEngineId = 32;
constexpr const char* kShortText = "buffer ended inside a value";
// An element without a check of its own that ends past the element holding it.
constexpr const char* kPastContainer = "BER element runs past its container";

// The offsets count from the start of the whole input and not of the current reader, so error
// positions and AuthOffset can be applied to the received bytes directly.
struct THeader {
    uint8_t Tag = 0;
    uint64_t Length = 0;
    uint64_t At = 0;       // offset of the tag in the whole input
    uint64_t Content = 0;  // offset of the first content byte in the whole input
};

// For a sub-reader that begins at byte 20 and has consumed 5, this gives 25.
uint64_t Position(const TByteReader& r) { return r.Origin() + r.Offset(); }

// A placeholder for a reader variable that Child then assigns.
TByteReader EmptyReader() { return TByteReader(std::span<const uint8_t>(), K::Truncated, kShortText); }

// Leaves the v3 header alone (user name, engine ID, authentication fields), because
// DecodeScopedPdu fills in a message whose header was decoded earlier.
void ClearScopedPdu(TWireloSnmpMessage& m) {
    m.ContextEngineId.clear();
    m.ContextName.clear();
    m.PduType = 0;
    m.RequestId = m.ErrorStatus = m.ErrorIndex = 0;
    m.VarBinds.clear();
    m.Enterprise.clear();
    m.AgentAddress.clear();
    m.GenericTrap = m.SpecificTrap = 0;
    m.TimeStamp = 0;
}

// Reads from the outside in, writing straight into the message. A method returns false once
// something failed, and callers chain with && or return at once, so no later element is read after
// a failure.
class TSnmpDecoder {
public:
    TSnmpDecoder(TWireloSnmpMessage& message, uint64_t size) : m_(message), end_(size) {}

    bool Message(TByteReader& input);
    bool ScopedPdu(TByteReader& container, const char* pastText);
    const TSnmpDecodeResult& Result() const { return result_; }

private:
    // Returns false in every case, so that a check can end with "return Fail(...)" or "||
    // Fail(...)".
    bool Fail(K kind, std::string text, uint64_t at) {
        if (result_) result_ = TSnmpDecodeResult(kind, std::move(text), at);
        return false;
    }
    // Tag and length of the next element, whose end must not pass the end of the BER
    // being read (end_).
    bool Header(TByteReader& r, THeader& h);
    // The element must also end within r, its container.
    bool Within(const TByteReader& r, const THeader& h, const char* pastText) {
        // Must follow Header directly, while r stands at the content. In a 100-byte message, with
        // content at 30 and a container ending at 40, a length of 20 passes Header (20 <= 70) but
        // fails here (20 > 10).
        return h.Length <= r.Remaining() || Fail(K::Malformed, pastText, h.At);
    }
    bool Expect(TByteReader& r, uint8_t tag, THeader& h, const char* pastText = kPastContainer);
    // An element of the given tag; its content as a reader of its own.
    bool Child(TByteReader& r, uint8_t tag, TByteReader& content, const char* pastText = kPastContainer);
    bool Octets(TByteReader& r, std::span<const uint8_t>& content, THeader* header = nullptr);
    bool Octets(TByteReader& r, TSnmpBytes& out);
    bool Text(TByteReader& r, std::string& out);
    bool Integer32(TByteReader& r, const char* field, int32_t& out);
    bool Oid(TByteReader& r, std::string& out);
    bool AnyValue(TByteReader& r, uint8_t& tag, std::span<const uint8_t>& content);

    bool V3(TByteReader& outer);
    bool SecurityParameters(TByteReader& params);
    bool Pdu(TByteReader& container);
    bool VarBinds(TByteReader& pdu);

    TWireloSnmpMessage& m_;
    uint64_t end_;  // end of the BER being read, as an offset in the whole input
    TSnmpDecodeResult result_;
};

// Consumes the tag and the length and leaves r at the first content byte. It does not check the
// container, since callers have their own texts for that.
bool TSnmpDecoder::Header(TByteReader& r, THeader& h) {
    h.At = Position(r);
    if (r.Remaining() < 2) return Fail(K::Truncated, kShortText, h.At);
    h.Tag = r.U8();
    const uint8_t first = r.U8();
    // Below 0x80 the byte is the length itself; otherwise its low seven bits tell how many length
    // bytes follow.
    if (first < 0x80) {
        h.Length = first;
    } else {
        // 0x80 is the indefinite form, and more than four length bytes are refused, so Length
        // stays within 32 bits.
        if (first == 0x80 || first > 0x84) return Fail(K::Malformed, "unsupported BER length form", h.At);
        const unsigned width = first & 0x7Fu;
        if (r.Remaining() < width) return Fail(K::Truncated, kShortText, h.At);
        h.Length = 0;
        // Big-endian: 82 01 2C has width 2 and gives 1 << 8 | 0x2C = 300.
        for (unsigned i = 0; i < width; ++i) h.Length = h.Length << 8 | r.U8();
    }
    h.Content = Position(r);
    // The subtraction cannot wrap, because r has no bytes beyond end_ and Content is therefore at
    // most end_.
    if (h.Length > end_ - h.Content) return Fail(K::Truncated, "BER length runs past the end of the message", h.At);
    return true;
}

// The tag is compared before the container check, so a wrong and overlong element is reported as a
// wrong tag. On failure r is already past the header; there is no going back to try another type.
bool TSnmpDecoder::Expect(TByteReader& r, uint8_t tag, THeader& h, const char* pastText) {
    if (!Header(r, h)) return false;
    if (h.Tag != tag)
        return Fail(K::Malformed, rtl::Format("expected tag %s, found %s", SnmpTypeName(tag), SnmpTypeName(h.Tag)),
                    h.At);
    return Within(r, h, pastText);
}

// r moves on past the whole element, so whatever the caller leaves unread in content is skipped
// without an error.
bool TSnmpDecoder::Child(TByteReader& r, uint8_t tag, TByteReader& content, const char* pastText) {
    THeader h;
    if (!Expect(r, tag, h, pastText)) return false;
    content = r.Sub(h.Length);
    return true;
}

// content is a view into the input, not a copy, and is valid as long as those bytes are. Callers
// that need the position of the content pass header.
bool TSnmpDecoder::Octets(TByteReader& r, std::span<const uint8_t>& content, THeader* header) {
    THeader h;
    if (!Expect(r, kSnmpTagOctetString, h)) return false;
    content = r.Bytes(h.Length);
    if (header != nullptr) *header = h;
    return true;
}

bool TSnmpDecoder::Octets(TByteReader& r, TSnmpBytes& out) {
    std::span<const uint8_t> content;
    if (!Octets(r, content)) return false;
    out.assign(content.begin(), content.end());
    return true;
}

bool TSnmpDecoder::Text(TByteReader& r, std::string& out) {
    std::span<const uint8_t> content;
    if (!Octets(r, content)) return false;
    out.assign(content.begin(), content.end());
    return true;
}

// The range is checked before the cast, so a value such as 2147483648 fails with the field's name
// and is not cut down to a negative number.
bool TSnmpDecoder::Integer32(TByteReader& r, const char* field, int32_t& out) {
    THeader h;
    if (!Expect(r, kSnmpTagInteger, h)) return false;
    TSnmpNumber n;
    if (!ReadSnmpNumber(r.Bytes(h.Length), n)) return Fail(K::Malformed, "INTEGER of unsupported width", h.At);
    const bool fits = n.Wide ? n.Unsigned <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                             : n.Signed >= std::numeric_limits<int32_t>::min() &&
                                   n.Signed <= std::numeric_limits<int32_t>::max();
    if (!fits) return Fail(K::Malformed, std::string(field) + " does not fit in 32 bits", h.At);
    out = static_cast<int32_t>(n.Signed);
    return true;
}

bool TSnmpDecoder::Oid(TByteReader& r, std::string& out) {
    THeader h;
    if (!Expect(r, kSnmpTagOid, h)) return false;
    return OidBytesToText(r.Bytes(h.Length), out) || Fail(K::Malformed, "malformed object identifier", h.At);
}

// For places where the type is open: the tag is handed back and not compared with an expected one.
bool TSnmpDecoder::AnyValue(TByteReader& r, uint8_t& tag, std::span<const uint8_t>& content) {
    THeader h;
    if (!Header(r, h) || !Within(r, h, kPastContainer)) return false;
    tag = h.Tag;
    content = r.Bytes(h.Length);
    return true;
}

// The version decides the layout of the rest: community and PDU for v1 and v2c, header data,
// security parameters and scoped PDU for v3. Bytes after the outer SEQUENCE are not looked at.
bool TSnmpDecoder::Message(TByteReader& input) {
    TByteReader outer = EmptyReader();
    if (!Child(input, kSnmpTagSequence, outer)) return false;
    // Taken before the read, because reading the integer moves the reader past it.
    const uint64_t versionAt = Position(outer);
    int32_t version = 0;
    if (!Integer32(outer, "version", version)) return false;
    // The numbers on the wire differ from the names: 0 is v1, 1 is v2c and 3 is v3.
    switch (version) {
        case 0: m_.Version = TWireloSnmpVersion::svV1; break;
        case 1: m_.Version = TWireloSnmpVersion::svV2c; break;
        case 3: m_.Version = TWireloSnmpVersion::svV3; return V3(outer);
        default: return Fail(K::Unsupported, rtl::Format("SNMP version %d is not supported", version), versionAt);
    }
    return Text(outer, m_.Community) && Pdu(outer);
}

bool TSnmpDecoder::V3(TByteReader& outer) {
    TByteReader global = EmptyReader();
    std::span<const uint8_t> flags;
    if (!Child(outer, kSnmpTagSequence, global) || !Integer32(global, "msgID", m_.MsgId) ||
        !Integer32(global, "msgMaxSize", m_.MsgMaxSize) || !Octets(global, flags) ||
        !Integer32(global, "msgSecurityModel", m_.SecurityModel))
        return false;
    // Whatever follows inside msgGlobalData is of no use here and is skipped.
    m_.MsgFlags = flags.empty() ? 0 : flags[0] & (kSnmpFlagAuth | kSnmpFlagPriv | kSnmpFlagReportable);

    THeader paramsHeader;
    if (!Expect(outer, kSnmpTagOctetString, paramsHeader)) return false;
    TByteReader params = outer.Sub(paramsHeader.Length);
    // Checked before the parameters are parsed, since their layout depends on the security model;
    // 3 is USM.
    if (m_.SecurityModel != 3)
        return Fail(K::Unsupported, rtl::Format("security model %d is not USM", m_.SecurityModel), paramsHeader.At);
    if (params.Size() == 0) return Fail(K::Malformed, "empty msgSecurityParameters", paramsHeader.At);
    // The parameters are BER of their own inside the OCTET STRING: their end is its end.
    const uint64_t messageEnd = end_;
    // With content at 30 and length 50, end_ becomes 80 even if the message runs to 200, so a
    // length inside the parameters that passes 80 is reported as truncated.
    end_ = paramsHeader.Content + paramsHeader.Length;
    const bool read = SecurityParameters(params);
    // Restored before the PDU is read, whose offsets lie beyond the inner end and would make the
    // subtraction in Header wrap.
    end_ = messageEnd;
    if (!read) return false;

    // The encrypted bytes are kept as they are. The scoped fields stay empty until the decrypted
    // bytes go through DecodeScopedPdu.
    if ((m_.MsgFlags & kSnmpFlagPriv) != 0) return Octets(outer, m_.EncryptedPdu);
    return ScopedPdu(outer, "scopedPDU runs past the message");
}

// The fields have a fixed order: engine ID, boots, time, user name, authentication parameters,
// privacy parameters.
bool TSnmpDecoder::SecurityParameters(TByteReader& params) {
    TByteReader usm = EmptyReader();
    THeader engineHeader, authHeader;
    std::span<const uint8_t> engineId, auth;
    if (!Child(params, kSnmpTagSequence, usm) || !Octets(usm, engineId, &engineHeader)) return false;
    if (engineId.size() > kMaxEngineId)
        return Fail(K::Malformed, "msgAuthoritativeEngineID longer than 32 octets", engineHeader.At);
    m_.AuthoritativeEngineId.assign(engineId.begin(), engineId.end());
    if (!Integer32(usm, "msgAuthoritativeEngineBoots", m_.EngineBoots) ||
        !Integer32(usm, "msgAuthoritativeEngineTime", m_.EngineTime) || !Text(usm, m_.UserName) ||
        !Octets(usm, auth, &authHeader) || !Octets(usm, m_.PrivParameters))
        return false;
    m_.AuthParameters.assign(auth.begin(), auth.end());
    // USM computes the digest with this field set to zeros, so the place of its content in the
    // whole message has to be known.
    m_.AuthOffset = static_cast<int32_t>(authHeader.Content);
    return true;
}

// Used both for a plain v3 message, as the last part of V3, and for decrypted bytes, as their
// outermost element.
bool TSnmpDecoder::ScopedPdu(TByteReader& container, const char* pastText) {
    TByteReader scoped = EmptyReader();
    return Child(container, kSnmpTagSequence, scoped, pastText) && Octets(scoped, m_.ContextEngineId) &&
           Text(scoped, m_.ContextName) && Pdu(scoped);
}

// Tag 0xA0 plus the PDU type: 0xA2 gives type 2, a response.
bool TSnmpDecoder::Pdu(TByteReader& container) {
    THeader h;
    if (!Header(container, h)) return false;
    if (h.Tag < 0xA0 || h.Tag > 0xA0 + kSnmpPduReport)
        return Fail(K::Malformed, rtl::Format("unknown PDU tag %s", SnmpTypeName(h.Tag)), h.At);
    if (!Within(container, h, "PDU runs past its container")) return false;
    TByteReader pdu = container.Sub(h.Length);
    m_.PduType = static_cast<uint8_t>(h.Tag - 0xA0);
    // The v1 trap has a layout of its own, read below; the other types share this one. In a
    // GetBulk the same two places hold non-repeaters and max-repetitions, which then end up in
    // ErrorStatus and ErrorIndex.
    if (m_.PduType != kSnmpPduTrap)
        return Integer32(pdu, "request-id", m_.RequestId) && Integer32(pdu, "error-status", m_.ErrorStatus) &&
               Integer32(pdu, "error-index", m_.ErrorIndex) && VarBinds(pdu);

    uint8_t tag = 0;
    std::span<const uint8_t> agent, stamp;
    // Agent address and time stamp are taken by position, and their bytes are kept whatever the
    // tag says.
    if (!Oid(pdu, m_.Enterprise) || !AnyValue(pdu, tag, agent) ||
        !Integer32(pdu, "generic-trap", m_.GenericTrap) || !Integer32(pdu, "specific-trap", m_.SpecificTrap) ||
        !AnyValue(pdu, tag, stamp))
        return false;
    m_.AgentAddress.assign(agent.begin(), agent.end());
    uint32_t time = 0;
    // Big-endian, keeping the low 32 bits: 01 2C gives 300, and 00 FF FF FF FF gives 4294967295
    // because the leading zero is shifted out. An empty value gives 0.
    for (uint8_t b : stamp) time = time << 8 | b;
    m_.TimeStamp = time;
    return VarBinds(pdu);
}

// An empty list is valid and leaves VarBinds empty.
bool TSnmpDecoder::VarBinds(TByteReader& pdu) {
    TByteReader list = EmptyReader();
    if (!Child(pdu, kSnmpTagSequence, list, "varbind list runs past its PDU")) return false;
    m_.VarBinds.reserve(16);
    while (list.Remaining() > 0) {
        // Checked before the next element is read, so a message with exactly the maximum number
        // passes.
        if (m_.VarBinds.size() >= static_cast<size_t>(kSnmpMaxVarBinds))
            return Fail(K::Limit, "too many varbinds", Position(list));
        TByteReader bind = EmptyReader();
        TWireloSnmpVarBind b;
        std::span<const uint8_t> value;
        if (!Child(list, kSnmpTagSequence, bind, "varbind runs past its list") || !Oid(bind, b.Oid) ||
            !AnyValue(bind, b.ValueType, value))
            return false;
        // A varbind is one OID and one value, and here, unlike in the header data, leftover bytes
        // are an error.
        if (bind.Remaining() > 0) return Fail(K::Malformed, "varbind holds unexpected trailing data", Position(bind));
        // Copied, because value points into the input, which may be a receive buffer that is soon
        // overwritten.
        b.Value.assign(value.begin(), value.end());
        m_.VarBinds.push_back(std::move(b));
    }
    return true;
}

}  // namespace

// The message is cleared first, so an object used for several datagrams shows nothing of an
// earlier one.
TSnmpDecodeResult TWireloSnmpMessage::Decode(std::span<const uint8_t> bytes) {
    Clear();
    TByteReader input(bytes, K::Truncated, kShortText);
    TSnmpDecoder decoder(*this, bytes.size());
    const bool ok = decoder.Message(input);
    TSnmpDecodeResult result = decoder.Result();
    // Drops fields read before the failure. The error kind and text are stored after this, so that
    // clearing cannot remove them.
    if (!ok) Clear();
    ErrorKind = result.Kind();
    ErrorText = result.Text();
    return result;
}

// Takes the decrypted bytes of a v3 message. The offset in the result counts from the start of
// these bytes, not of the datagram.
TSnmpDecodeResult TWireloSnmpMessage::DecodeScopedPdu(std::span<const uint8_t> bytes) {
    ClearScopedPdu(*this);
    TByteReader input(bytes, K::Truncated, kShortText);
    TSnmpDecoder decoder(*this, bytes.size());
    // Bytes after the SEQUENCE are not examined, so padding left by a block cipher does no harm.
    const bool ok = decoder.ScopedPdu(input, "scopedPDU runs past the message");
    TSnmpDecodeResult result = decoder.Result();
    if (!ok) ClearScopedPdu(*this);
    ErrorKind = result.Kind();
    ErrorText = result.Text();
    return result;
}

}  // namespace quenvail::net
