// Decodes arbitrary bytes as an SNMP message; a message that decoded must encode again and
// decode to the same content, with the authentication offset where the encoder put it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/snmp/fuzz/SnmpFuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::net;
using namespace quenvail::net::fuzzsupport;

QUENVAIL_FUZZ_TARGET(SnmpDecodeFuzz) {
    TWireloSnmpMessage m;
    const TSnmpDecodeResult result = m.Decode(std::span<const uint8_t>(data, size));
    CheckResult(result, m, size);
    if (!result) {
        // A failed decode leaves a cleared message.
        if (!m.VarBinds.empty() || !m.Community.empty() || !m.UserName.empty() || m.AuthOffset != -1) abort();
        return 0;
    }
    if (m.AuthOffset >= 0 && static_cast<size_t>(m.AuthOffset) + m.AuthParameters.size() > size) abort();
    // Everything the decoder accepts is valid for the encoder: nothing may raise here.
    const TSnmpBytes again = m.Encode();
    TWireloSnmpMessage d;
    if (d.Decode(again) != TSnmpDecodeKind::Ok || !SameMessage(m, d) || d.AuthOffset != m.AuthOffset) abort();
    return 0;
}
