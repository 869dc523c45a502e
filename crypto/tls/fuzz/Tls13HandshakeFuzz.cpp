// The TLS 1.3 handshake handlers of the client engine under handshake messages from
// outside. The client is put, with fixed secrets, either right after the ServerHello
// (handshake keys installed, EncryptedExtensions expected) or in the established state
// (application keys installed); the input is cut into records that are protected with the
// matching server keys, so the engine decrypts them and hands their content to the
// handlers. Any exception out of ProcessInput, a crash or a leak is a finding.
//
// Input: byte 0 picks the suite (bits 0-1) and whether server_name was sent (bit 2);
// byte 1 bit 0 picks the established state. Then records, each a 1-byte content selector
// (low 2 bits: 0 and 1 handshake, 2 application data, 3 alert), a 2-byte length and that
// many bytes (fewer at the end of the input).

#include "crypto/tls/Wirelo.Tls.Messages.h"
#include "crypto/tls/Wirelo.Tls.h"
#include "crypto/tls/tests/TlsClientTestAccess.h"
#include "crypto/tls/tests/TlsTestPeer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

using namespace quenvail::crypto;
using namespace quenvail::crypto::tls;
using Access = TWireloTlsClientTestAccess;

constexpr uint16_t kSuites[] = {0x1301, 0x1302, 0x1303, 0x1301};

TBytes Fixed(size_t length, uint8_t seed) {
    TBytes bytes(length);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(seed + 13 * i);
    return bytes;
}

// The client as the ServerHello handling leaves it: the hellos in the transcript, the
// handshake keys derived from a fixed shared secret.
void PutAfterServerHello(TWireloTlsClient& client, uint16_t suite, bool sniSent) {
    Access::state(client) = TWireloTlsState::tlsHandshaking;
    Access::version(client) = TWireloTlsVersion::tvTls13;
    Access::cipherSuite(client) = suite;
    GetCipherSuiteParams(suite, TWireloTlsVersion::tvTls13, Access::suiteParams(client));
    Access::sniSent(client) = sniSent;
    Access::transcript(client).AddMessage(BuildHandshakeMessage(1, Fixed(80, 1)));
    Access::transcript(client).AddMessage(BuildHandshakeMessage(2, Fixed(90, 2)));
    Access::DeriveHandshakeKeys(client, Fixed(32, 3));
    Access::step(client) = TWireloTlsStep::tsEncryptedExtensions;
}

// The client after a completed handshake: application keys from fixed secrets.
void PutEstablished(TWireloTlsClient& client) {
    const TWireloTlsCipherSuiteParams& params = Access::suiteParams(client);
    const int32_t hashLength = HashLength(params.PrfHash);
    Access::clientApplicationTrafficSecret(client) = Fixed(static_cast<size_t>(hashLength), 4);
    Access::serverApplicationTrafficSecret(client) = Fixed(static_cast<size_t>(hashLength), 5);
    Access::writeProtection(client) = CreateTls13Protection(params, Access::clientApplicationTrafficSecret(client));
    Access::readProtection(client) = CreateTls13Protection(params, Access::serverApplicationTrafficSecret(client));
    WipeBytes(Access::clientHandshakeTrafficSecret(client));
    WipeBytes(Access::serverHandshakeTrafficSecret(client));
    WipeBytes(Access::masterSecret(client));
    Access::transcript(client).Clear();
    Access::state(client) = TWireloTlsState::tlsEstablished;
    Access::step(client) = TWireloTlsStep::tsDone;
    Access::handshakeComplete(client) = true;
}

// The secret the client currently reads with: the handshake one until the handshake ends
// and wipes it.
const TBytes& ReadSecret(TWireloTlsClient& client) {
    const TBytes& handshake = Access::serverHandshakeTrafficSecret(client);
    return handshake.empty() ? Access::serverApplicationTrafficSecret(client) : handshake;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint16_t suite = kSuites[data[0] & 3];
    TWireloTlsClient client("fuzz.example");
    PutAfterServerHello(client, suite, (data[0] & 4) != 0);
    if ((data[1] & 1) != 0) PutEstablished(client);

    // The server side of the record layer follows the client's read keys (a KeyUpdate or
    // the end of the handshake renews them).
    TBytes serverSecret = ReadSecret(client);
    auto server = CreateTls13Protection(Access::suiteParams(client), serverSecret);

    size_t pos = 2;
    while (pos + 3 <= size && client.State() != TWireloTlsState::tlsFailed) {
        static constexpr uint8_t kTypes[] = {content::kHandshake, content::kHandshake, content::kApplicationData,
                                             content::kAlert};
        const uint8_t type = kTypes[data[pos] & 3];
        size_t length = (size_t{data[pos + 1]} << 8) | data[pos + 2];
        pos += 3;
        if (length > size - pos) length = size - pos;
        if (length > 16384) length = 16384;
        const TBytes plaintext(data + pos, data + pos + length);
        pos += length;

        TBytes record;
        server->Protect(record, type, plaintext);
        TWireloTlsProcessResult result;
        try {
            result = client.ProcessInput(record, 0, static_cast<int64_t>(record.size()));
        } catch (...) {
            std::abort();  // faults of the input fail the engine; nothing may escape
        }
        if (result == TWireloTlsProcessResult::prFailed && client.ErrorText().empty()) std::abort();
        (void)testsupport::DrainOutput(client);
        const TBytes& readSecret = ReadSecret(client);
        if (!readSecret.empty() && readSecret != serverSecret) {
            serverSecret = readSecret;
            server = CreateTls13Protection(Access::suiteParams(client), serverSecret);
        }
    }
    return 0;
}
