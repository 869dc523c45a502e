// The SNMP message: its defaults, its bindings and the encoder. The decoder is in
// Wirelo.Snmp.Decode.cpp.

#include "net/snmp/Wirelo.Snmp.Protocol.h"

#include "net/snmp/Wirelo.Snmp.Writer.h"
#include "platform/rtl/Rtl.Format.h"

namespace quenvail::net {

namespace {

// The enumeration numbers svV3 as 2 but the wire wants 3, so a plain cast would be wrong. Any
// value outside the enumeration is sent as 1, like svV2c.
int64_t WireVersion(TWireloSnmpVersion version) {
    switch (version) {
        case TWireloSnmpVersion::svV1: return 0;
        case TWireloSnmpVersion::svV3: return 3;
        default: return 1;
    }
}

// The text is converted before anything of this element is written. A bad OID raises out of
// Encode, which then leaves AuthOffset at its earlier value.
void WriteOid(TSnmpWriter& w, const std::string& oid) {
    TSnmpBytes bytes;
    if (!OidTextToBytes(oid, bytes))
        throw EWireloException(rtl::Format("SNMP OID \"%s\" is not a valid object identifier", oid));
    w.Element(kSnmpTagOid, bytes);
}

void WritePdu(TSnmpWriter& w, const TWireloSnmpMessage& m) {
    // The type is added to the context-specific constructed base: a GetBulkRequest, type 5, gets
    // tag 0xA5.
    const size_t pdu = w.Open(static_cast<uint8_t>(0xA0 + m.PduType));
    // Only type 4 has the version 1 trap fields. kSnmpPduTrapV2 takes the other branch and needs a
    // RequestId like a request.
    if (m.PduType == kSnmpPduTrap) {
        WriteOid(w, m.Enterprise);
        w.Element(kSnmpTagIpAddress, m.AgentAddress);
        w.Integer(m.GenericTrap);
        w.Integer(m.SpecificTrap);
        w.Unsigned(kSnmpTagTimeTicks, m.TimeStamp);
    } else {
        w.Integer(m.RequestId);
        w.Integer(m.ErrorStatus);
        w.Integer(m.ErrorIndex);
    }
    const size_t list = w.Open(kSnmpTagSequence);
    for (const TWireloSnmpVarBind& b : m.VarBinds) {
        const size_t bind = w.Open(kSnmpTagSequence);
        WriteOid(w, b.Oid);
        // A Null binding is written with no content even if its Value holds bytes; for other tags
        // Value goes out as it stands.
        if (b.ValueType == kSnmpTagNull)
            w.Element(kSnmpTagNull, std::span<const uint8_t>());
        else
            w.Element(b.ValueType, b.Value);
        w.Close(bind);
    }
    w.Close(list);
    w.Close(pdu);
}

void WriteScopedPdu(TSnmpWriter& w, const TWireloSnmpMessage& m) {
    const size_t scoped = w.Open(kSnmpTagSequence);
    w.Element(kSnmpTagOctetString, m.ContextEngineId);
    w.Element(kSnmpTagOctetString, m.ContextName);
    WritePdu(w, m);
    w.Close(scoped);
}

void WriteV3Header(TSnmpWriter& w, const TWireloSnmpMessage& m) {
    const size_t global = w.Open(kSnmpTagSequence);
    w.Integer(m.MsgId);
    w.Integer(m.MsgMaxSize);
    // Bits outside the three defined flags are dropped, so 0xFF is sent as 7. MsgFlags itself
    // keeps them.
    const uint8_t flags = m.MsgFlags & (kSnmpFlagAuth | kSnmpFlagPriv | kSnmpFlagReportable);
    w.Element(kSnmpTagOctetString, std::span<const uint8_t>(&flags, 1));
    w.Integer(m.SecurityModel);
    w.Close(global);

    // The security parameters are an OCTET STRING whose content is itself a BER SEQUENCE, hence
    // two nested elements that are closed innermost first.
    const size_t params = w.Open(kSnmpTagOctetString);
    const size_t usm = w.Open(kSnmpTagSequence);
    w.Element(kSnmpTagOctetString, m.AuthoritativeEngineId);
    w.Integer(m.EngineBoots);
    w.Integer(m.EngineTime);
    w.Element(kSnmpTagOctetString, m.UserName);
    const size_t auth = w.Open(kSnmpTagOctetString);
    // The mark must stand between opening the string and writing its bytes, so that AuthOffset
    // names the first content byte.
    w.MarkAuth();
    w.Raw(m.AuthParameters);
    w.Close(auth);
    w.Element(kSnmpTagOctetString, m.PrivParameters);
    w.Close(usm);
    w.Close(params);
}

}  // namespace

// The constructor relies on this for the first values of the members without an initialiser, so a
// new member of that kind must be set here too.
void TWireloSnmpMessage::Clear() {
    Version = TWireloSnmpVersion::svV2c;
    Community.clear();
    PduType = 0;
    RequestId = ErrorStatus = ErrorIndex = 0;
    VarBinds.clear();
    Enterprise.clear();
    AgentAddress.clear();
    GenericTrap = SpecificTrap = 0;
    TimeStamp = 0;
    MsgId = 0;
    MsgMaxSize = 65507;
    MsgFlags = 0;
    SecurityModel = 3;
    AuthoritativeEngineId.clear();
    EngineBoots = EngineTime = 0;
    UserName.clear();
    AuthParameters.clear();
    PrivParameters.clear();
    ContextEngineId.clear();
    ContextName.clear();
    EncryptedPdu.clear();
    AuthOffset = -1;
}

void TWireloSnmpMessage::AddVarBind(const std::string& oid, uint8_t valueType, const TSnmpBytes& value) {
    // With 4095 bindings one more is accepted; with 4096 the call raises and the list stays
    // unchanged.
    if (VarBinds.size() >= static_cast<size_t>(kSnmpMaxVarBinds))
        throw EWireloException(rtl::Format("SNMP message already holds %d varbinds", kSnmpMaxVarBinds));
    VarBinds.push_back(TWireloSnmpVarBind{oid, valueType, value});
}

void TWireloSnmpMessage::AddNullVarBind(const std::string& oid, uint8_t valueType) {
    AddVarBind(oid, valueType, {});
}

TSnmpBytes TWireloSnmpMessage::Encode() {
    TSnmpWriter w;
    const size_t message = w.Open(kSnmpTagSequence);
    w.Integer(WireVersion(Version));
    if (Version == TWireloSnmpVersion::svV3) {
        WriteV3Header(w, *this);
        // Nothing is encrypted here: EncryptedPdu must already hold the ciphertext of what
        // EncodeScopedPdu gave, and the PDU and context fields are not read.
        if ((MsgFlags & kSnmpFlagPriv) != 0)
            w.Element(kSnmpTagOctetString, EncryptedPdu);
        else
            WriteScopedPdu(w, *this);
    } else {
        w.Element(kSnmpTagOctetString, Community);
        WritePdu(w, *this);
    }
    w.Close(message);
    AuthOffset = static_cast<int32_t>(w.AuthOffset());
    return w.Take();
}

// Uses the same writer function as the unencrypted branch of Encode, so both forms have the same
// layout. MsgFlags and AuthOffset play no part.
TSnmpBytes TWireloSnmpMessage::EncodeScopedPdu() {
    TSnmpWriter w;
    WriteScopedPdu(w, *this);
    return w.Take();
}

}  // namespace quenvail::net
