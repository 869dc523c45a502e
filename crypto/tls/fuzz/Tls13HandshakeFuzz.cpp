// The TLS 1.3 handshake handlers of the client engine under handshake messages from
// outside. The client is put, with fixed secrets, at one of four places: right after the
// ServerHello (handshake keys installed, EncryptedExtensions expected), at the
// CertificateVerify (a real certificate accepted, its key the peer key), at the server's
// Finished (the CertificateVerify accepted), or in the established state (application keys
// installed). The input is cut into records that are protected with the matching server
// keys, so the engine decrypts them and hands their content to the handlers. Any exception
// out of ProcessInput, a crash or a leak is a finding; so is a correct server Finished that
// does not complete the handshake.
//
// Input: byte 0 picks the suite (bits 0-1) and whether server_name was sent (bit 2).
// Byte 1 bits 0-1 pick the starting place: 0 after the ServerHello, 1 established,
// 2 at the CertificateVerify (bit 2: the peer key is P-256, else RSA), 3 at the Finished.
// At the Finished, bit 2 makes the harness send a correct server Finished first, bit 3
// marks a CertificateRequest as received (the client then sends an empty Certificate),
// and byte 2 is the length of the bytes that follow it: the body of the accepted
// CertificateVerify in the transcript (so the Finished covers a fuzzed transcript).
// Then records, each a 1-byte content selector (low 2 bits: 0 and 1 handshake,
// 2 application data, 3 alert), a 2-byte length and that many bytes (fewer at the end of
// the input).

#include "crypto/tls/Wirelo.Tls.Messages.h"
#include "crypto/tls/Wirelo.Tls.h"
#include "crypto/tls/fuzz/Tls13HandshakeFuzzCertificates.h"
#include "crypto/tls/tests/TlsClientTestAccess.h"
#include "crypto/tls/tests/TlsTestPeer.h"
#include "tests/fuzz/FuzzTarget.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>

namespace Tls13HandshakeFuzz {

using namespace quenvail::crypto;
using namespace quenvail::crypto::tls;
using Access = TWireloTlsClientTestAccess;

constexpr uint16_t kSuites[] = {0x1301, 0x1302, 0x1303, 0x1301};

enum class TStart : uint8_t { AfterServerHello = 0, Established = 1, CertificateVerify = 2, Finished = 3 };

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

// The client after the server's Certificate: a fixed EncryptedExtensions and a real
// certificate in the transcript, the certificate taken through the engine's own list
// handling so the peer key is what a handshake would make of it.
void PutAtCertificateVerify(TWireloTlsClient& client, bool p256) {
    using namespace fuzzdata;
    const TBytes certificate = p256 ? TBytes(std::begin(kP256Certificate), std::end(kP256Certificate))
                                    : TBytes(std::begin(kTraceRsaCertificate), std::end(kTraceRsaCertificate));
    Access::transcript(client).AddMessage(BuildHandshakeMessage(handshake::kEncryptedExtensions, TBytes{0, 0}));
    // Empty context, then the list of one entry: the certificate and no entry extensions.
    const auto size = static_cast<uint32_t>(certificate.size());
    TWireloTlsWriter body;
    body.WriteVector8({});
    body.WriteUInt24(size + 5);
    body.WriteUInt24(size);
    body.WriteBytes(certificate);
    body.WriteVector16({});
    Access::transcript(client).AddMessage(BuildHandshakeMessage(handshake::kCertificate, body.TakeBytes()));
    Access::ClearPeerCertificates(client);
    Access::AddPeerCertificate(client, certificate);
    Access::FinishPeerCertificates(client);
    Access::step(client) = TWireloTlsStep::tsCertificateVerify;
}

// The client after an accepted CertificateVerify whose body the fuzzer gave.
void PutAtFinished(TWireloTlsClient& client, const TBytes& verifyBody, bool certificateRequested) {
    PutAtCertificateVerify(client, false);
    Access::transcript(client).AddMessage(BuildHandshakeMessage(handshake::kCertificateVerify, verifyBody));
    Access::certificateRequested(client) = certificateRequested;
    Access::step(client) = TWireloTlsStep::tsFinished13;
}

// The server's Finished over what the client has hashed so far.
TBytes ServerFinished(TWireloTlsClient& client) {
    const TWireloCryptoHashAlgorithm hash = Access::suiteParams(client).PrfHash;
    const TBytes verifyData = ComputeFinishedVerifyData(hash, Access::serverHandshakeTrafficSecret(client),
                                                        Access::transcript(client).Hash(hash));
    return BuildHandshakeMessage(handshake::kFinished, verifyData);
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

// The server side of the record layer: it follows the client's read keys (a KeyUpdate or
// the end of the handshake renews them).
class TFuzzServer {
public:
    explicit TFuzzServer(TWireloTlsClient& client) : client_(client) { Follow(); }

    // Protects one record for the client and hands it over; false once the client failed.
    bool Send(uint8_t type, const TBytes& plaintext) {
        TBytes record;
        protection_->Protect(record, type, plaintext);
        TWireloTlsProcessResult result;
        try {
            result = client_.ProcessInput(record, 0, static_cast<int64_t>(record.size()));
        } catch (...) {
            std::abort();  // faults of the input fail the engine; nothing may escape
        }
        if (result == TWireloTlsProcessResult::prFailed && client_.ErrorText().empty()) std::abort();
        (void)testsupport::DrainOutput(client_);
        Follow();
        return client_.State() != TWireloTlsState::tlsFailed;
    }

private:
    void Follow() {
        const TBytes& readSecret = ReadSecret(client_);
        if (readSecret.empty() || readSecret == secret_) return;
        secret_ = readSecret;
        protection_ = CreateTls13Protection(Access::suiteParams(client_), secret_);
    }

    TWireloTlsClient& client_;
    TBytes secret_;
    std::unique_ptr<TWireloTlsRecordProtection> protection_;
};

}  // namespace Tls13HandshakeFuzz

QUENVAIL_FUZZ_TARGET(Tls13HandshakeFuzz) {
    if (size < 2) return 0;
    const uint16_t suite = kSuites[data[0] & 3];
    const auto start = static_cast<TStart>(data[1] & 3);
    const bool option = (data[1] & 4) != 0;
    TWireloTlsClient client("fuzz.example");
    PutAfterServerHello(client, suite, (data[0] & 4) != 0);
    size_t pos = 2;
    switch (start) {
        case TStart::AfterServerHello: break;
        case TStart::Established: PutEstablished(client); break;
        case TStart::CertificateVerify: PutAtCertificateVerify(client, option); break;
        case TStart::Finished: {
            if (size < 3) return 0;
            const size_t length = std::min<size_t>(data[2], size - 3);
            PutAtFinished(client, TBytes(data + 3, data + 3 + length), (data[1] & 8) != 0);
            pos = 3 + length;
            break;
        }
    }

    TFuzzServer server(client);
    if (start == TStart::Finished && option) {
        // A correct Finished must complete the handshake whatever came before it.
        if (!server.Send(content::kHandshake, ServerFinished(client)) || !client.HandshakeComplete()) std::abort();
    }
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
        if (!server.Send(type, plaintext)) break;
    }
    return 0;
}
