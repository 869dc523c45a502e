// Server bytes from outside into a client engine: ProcessInput must take anything, ending
// in a result or a failed engine with its alert queued, and never raise, crash or leak.
//
// Input: byte 0 picks the starting point (bit 0: a finished TLS 1.2 handshake without read
// keys, so records reach the alert, application-data and post-handshake paths in the
// clear; otherwise the state right after StartHandshake). Bytes 1 and 2 are two split
// points; the rest is fed in three chunks cut there, with the output drained after each.

#include "crypto/tls/Wirelo.Tls.h"
#include "crypto/tls/tests/TlsClientTestAccess.h"
#include "tests/fuzz/FuzzTarget.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace TlsClientInputFuzz {

using namespace quenvail::crypto;
using namespace quenvail::crypto::tls;
using Access = TWireloTlsClientTestAccess;

void Drain(TWireloTlsClient& client) {
    TBytes sink(4096);
    while (client.PendingOutput() > 0) client.TakeOutput(sink, 0, static_cast<int64_t>(sink.size()));
    while (client.PlaintextAvailable() > 0) client.ReadPlaintext(sink, 0, static_cast<int64_t>(sink.size()));
}

}  // namespace TlsClientInputFuzz

QUENVAIL_FUZZ_TARGET(TlsClientInputFuzz) {
    if (size < 3) return 0;
    TWireloTlsClient client("fuzz.example");
    client.StartHandshake();
    if ((data[0] & 1) != 0) {
        Access::version(client) = TWireloTlsVersion::tvTls12;
        Access::state(client) = TWireloTlsState::tlsEstablished;
        Access::step(client) = TWireloTlsStep::tsDone;
        Access::handshakeComplete(client) = true;
    }
    Drain(client);

    const TBytes input(data + 3, data + size);
    const size_t first = std::min<size_t>(data[1] * input.size() / 256, input.size());
    const size_t second = std::max(first, std::min<size_t>(data[2] * input.size() / 256, input.size()));
    size_t at = 0;
    for (const size_t cut : {first, second, input.size()}) {
        const TWireloTlsProcessResult result =
            client.ProcessInput(input, static_cast<int64_t>(at), static_cast<int64_t>(cut - at));
        if ((result == TWireloTlsProcessResult::prFailed) != (client.State() == TWireloTlsState::tlsFailed))
            std::abort();
        if (client.State() == TWireloTlsState::tlsFailed && client.ErrorText().empty()) std::abort();
        Drain(client);
        at = cut;
    }
    client.Close();
    Drain(client);
    return 0;
}
