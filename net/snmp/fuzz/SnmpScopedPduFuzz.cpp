// Decodes arbitrary bytes as the plaintext of an encryptedPDU; what decoded must encode
// again and decode to the same content, and a failure leaves the header alone.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/snmp/fuzz/SnmpFuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::net;
using namespace quenvail::net::fuzzsupport;

QUENVAIL_FUZZ_TARGET(SnmpScopedPduFuzz) {
    TWireloSnmpMessage m;
    m.UserName = "header";
    const TSnmpDecodeResult result = m.DecodeScopedPdu(std::span<const uint8_t>(data, size));
    CheckResult(result, m, size);
    if (m.UserName != "header") abort();
    if (!result) {
        if (!m.VarBinds.empty() || !m.ContextEngineId.empty() || !m.ContextName.empty() || m.PduType != 0) abort();
        return 0;
    }
    const TSnmpBytes again = m.EncodeScopedPdu();
    TWireloSnmpMessage d;
    if (d.DecodeScopedPdu(again) != TSnmpDecodeKind::Ok || !SameScopedPdu(m, d)) abort();
    return 0;
}
