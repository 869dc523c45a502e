#pragma once
// Checks shared by the SNMP fuzz targets: the decode result and the message's error fields
// agree, and two messages hold the same content.

#include <cstdlib>

#include "net/snmp/Wirelo.Snmp.Protocol.h"

namespace quenvail::net::fuzzsupport {

inline void CheckResult(const TSnmpDecodeResult& result, const TWireloSnmpMessage& m, size_t size) {
    if (result.Kind() != m.ErrorKind || result.Text() != m.ErrorText || result.Offset() > size) abort();
    if (!result && m.ErrorText.empty()) abort();
}

// The scoped PDU's fields; a NULL binding's value bytes are not carried by the encoder.
inline bool SameScopedPdu(const TWireloSnmpMessage& a, const TWireloSnmpMessage& b) {
    if (a.ContextEngineId != b.ContextEngineId || a.ContextName != b.ContextName || a.PduType != b.PduType ||
        a.RequestId != b.RequestId || a.ErrorStatus != b.ErrorStatus || a.ErrorIndex != b.ErrorIndex ||
        a.Enterprise != b.Enterprise || a.AgentAddress != b.AgentAddress || a.GenericTrap != b.GenericTrap ||
        a.SpecificTrap != b.SpecificTrap || a.TimeStamp != b.TimeStamp || a.VarBinds.size() != b.VarBinds.size())
        return false;
    for (size_t i = 0; i < a.VarBinds.size(); ++i) {
        const TWireloSnmpVarBind& x = a.VarBinds[i];
        const TWireloSnmpVarBind& y = b.VarBinds[i];
        if (x.Oid != y.Oid || x.ValueType != y.ValueType) return false;
        if (x.ValueType == kSnmpTagNull ? !y.Value.empty() : x.Value != y.Value) return false;
        (void)SnmpValueToText(x);  // every value has a text, whatever its bytes
    }
    return true;
}

inline bool SameMessage(const TWireloSnmpMessage& a, const TWireloSnmpMessage& b) {
    return a.Version == b.Version && a.Community == b.Community && a.MsgId == b.MsgId &&
           a.MsgMaxSize == b.MsgMaxSize && a.MsgFlags == b.MsgFlags && a.SecurityModel == b.SecurityModel &&
           a.AuthoritativeEngineId == b.AuthoritativeEngineId && a.EngineBoots == b.EngineBoots &&
           a.EngineTime == b.EngineTime && a.UserName == b.UserName && a.AuthParameters == b.AuthParameters &&
           a.PrivParameters == b.PrivParameters && a.EncryptedPdu == b.EncryptedPdu && SameScopedPdu(a, b);
}

}  // namespace quenvail::net::fuzzsupport
