#include "net/snmp/Wirelo.Snmp.Protocol.h"

namespace quenvail::net {

// Placeholder until the codec lands: it links, and every call says it is not there.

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

void TWireloSnmpMessage::AddVarBind(const std::string&, uint8_t, const TSnmpBytes&) {
    throw EWireloException("SNMP codec is not built yet");
}
void TWireloSnmpMessage::AddNullVarBind(const std::string&, uint8_t) {
    throw EWireloException("SNMP codec is not built yet");
}
TSnmpBytes TWireloSnmpMessage::Encode() { throw EWireloException("SNMP codec is not built yet"); }
TSnmpBytes TWireloSnmpMessage::EncodeScopedPdu() { throw EWireloException("SNMP codec is not built yet"); }
TSnmpDecodeResult TWireloSnmpMessage::Decode(std::span<const uint8_t>) {
    return {TSnmpDecodeKind::Unsupported, "SNMP codec is not built yet", 0};
}
TSnmpDecodeResult TWireloSnmpMessage::DecodeScopedPdu(std::span<const uint8_t>) {
    return {TSnmpDecodeKind::Unsupported, "SNMP codec is not built yet", 0};
}

}  // namespace quenvail::net
