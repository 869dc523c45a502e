#pragma once
// Engines in a chosen state for the engine tests, without a network: a client after a real
// StartHandshake, a client with application keys installed on both sides (and the server's
// matching pair, to read what the client queued or to protect what it should read), and
// records written from the wire format.

#include "crypto/tests/CryptoTestSupport.h"
#include "crypto/tls/Wirelo.Tls.h"
#include "crypto/tls/tests/RecordLayerTestSupport.h"
#include "crypto/tls/tests/TlsClientTestAccess.h"
#include "crypto/tls/tests/TlsTestPeer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quenvail::crypto::tls::testsupport {

// The cipher suites the client tests negotiate most.
inline constexpr uint16_t kGcm128 = 0xC02F;    // TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256
inline constexpr uint16_t kTls13Aes = 0x1301;  // TLS_AES_128_GCM_SHA256

using Access = TWireloTlsClientTestAccess;
using ::quenvail::crypto::testsupport::Concat;
using ::quenvail::crypto::testsupport::Hex;
using ::quenvail::crypto::testsupport::ToHex;

// Header and payload, any length (the 16-bit field takes the low bits).
inline TBytes RecordBytes(uint8_t type, uint16_t version, const TBytes& payload) {
    TBytes record{type, static_cast<uint8_t>(version >> 8), static_cast<uint8_t>(version),
                  static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size())};
    record.insert(record.end(), payload.begin(), payload.end());
    return record;
}

// After StartHandshake, with the ClientHello taken out of Outgoing.
inline std::unique_ptr<TWireloTlsClient> StartedClient(const std::string& serverName = "server.test") {
    auto client = NewTlsClient(serverName);
    client->StartHandshake();
    DrainOutput(*client);
    return client;
}

// A client whose handshake finished under one suite and version, and the server's side of
// the same keys: serverRead opens what the client writes, serverWrite protects for it.
struct EstablishedPair {
    std::unique_ptr<TWireloTlsClient> client;
    std::unique_ptr<TWireloTlsRecordProtection> serverRead;
    std::unique_ptr<TWireloTlsRecordProtection> serverWrite;
};

inline EstablishedPair EstablishedClient(uint16_t suite, TWireloTlsVersion version) {
    EstablishedPair pair;
    pair.client = StartedClient();
    TWireloTlsClient& c = *pair.client;
    const TWireloTlsCipherSuiteParams params = SuiteParams(suite, version);
    const TrafficKeys clientKeys = RandomKeys(params);
    const TrafficKeys serverKeys = RandomKeys(params);
    Access::version(c) = version;
    Access::cipherSuite(c) = suite;
    Access::suiteParams(c) = params;
    Access::writeProtection(c) = MakeProtection(params, clientKeys);
    Access::readProtection(c) = MakeProtection(params, serverKeys);
    Access::state(c) = TWireloTlsState::tlsEstablished;
    Access::step(c) = TWireloTlsStep::tsDone;
    Access::handshakeComplete(c) = true;
    pair.serverRead = MakeProtection(params, clientKeys);
    pair.serverWrite = MakeProtection(params, serverKeys);
    return pair;
}

// A record as the server would send it under its write keys.
inline TBytes ServerRecord(TWireloTlsRecordProtection& serverWrite, uint8_t type, const TBytes& plaintext) {
    TBytes record;
    serverWrite.Protect(record, type, plaintext);
    return record;
}

// The client's queued records opened with the server's read keys: (type, plaintext) each.
inline std::vector<TestRecord> OpenClientRecords(TWireloTlsClient& client, TWireloTlsRecordProtection& serverRead) {
    std::vector<TestRecord> opened;
    for (TestRecord& r : SplitRecords(DrainOutput(client))) {
        TestRecord o;
        o.version = r.version;
        serverRead.Unprotect(r.type, r.version, r.payload, o.type, o.payload);
        opened.push_back(std::move(o));
    }
    return opened;
}

}  // namespace quenvail::crypto::tls::testsupport
