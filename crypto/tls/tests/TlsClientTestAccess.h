/*
 * Forwards static calls to the private fields and methods of TWireloTlsClient and keeps no state
 * of its own. A test passes the client to each call, reads or overwrites fields through the
 * references it gets back, and then runs a single step on the state it has set up. Nothing here
 * checks that such a state is consistent, so a test that skips the handshake must itself set the
 * fields its step reads. The struct's name and namespace have to match the friend declaration in
 * the client.
 */
#pragma once
// Tests and fuzzers reach the engine's internals through this one friend: every field by
// reference and every private step, so a case can set up a state (keys installed, a step
// reached) without a whole handshake in front of it.

#include "crypto/tls/Wirelo.Tls.h"

namespace quenvail::crypto::tls {

struct TWireloTlsClientTestAccess {
// Makes one accessor per field by adding the underscore: state becomes state(c), which returns
// c.state_. With auto& the type follows the member, so changing a field's type needs no edit here,
// while renaming one does. The reference is writable and lasts only as long as the client.
#define QUENVAIL_TLS_TEST_FIELD(name) \
    static auto& name(TWireloTlsClient& c) { return c.name##_; }
    // The macro is undefined after the list so that it does not leak into the files that include
    // this header.
    QUENVAIL_TLS_TEST_FIELD(state)
    QUENVAIL_TLS_TEST_FIELD(step)
    QUENVAIL_TLS_TEST_FIELD(version)
    QUENVAIL_TLS_TEST_FIELD(cipherSuite)
    QUENVAIL_TLS_TEST_FIELD(suiteParams)
    QUENVAIL_TLS_TEST_FIELD(retrySuite)
    QUENVAIL_TLS_TEST_FIELD(retryReceived)
    QUENVAIL_TLS_TEST_FIELD(sniSent)
    QUENVAIL_TLS_TEST_FIELD(extendedMasterSecret)
    QUENVAIL_TLS_TEST_FIELD(certificateRequested)
    QUENVAIL_TLS_TEST_FIELD(peerClosed)
    QUENVAIL_TLS_TEST_FIELD(writeClosed)
    QUENVAIL_TLS_TEST_FIELD(handshakeComplete)
    QUENVAIL_TLS_TEST_FIELD(incoming)
    QUENVAIL_TLS_TEST_FIELD(handshakeBuffer)
    QUENVAIL_TLS_TEST_FIELD(outgoing)
    QUENVAIL_TLS_TEST_FIELD(plaintext)
    QUENVAIL_TLS_TEST_FIELD(transcript)
    QUENVAIL_TLS_TEST_FIELD(readProtection)
    QUENVAIL_TLS_TEST_FIELD(writeProtection)
    QUENVAIL_TLS_TEST_FIELD(clientRandom)
    QUENVAIL_TLS_TEST_FIELD(serverRandom)
    QUENVAIL_TLS_TEST_FIELD(sessionId)
    QUENVAIL_TLS_TEST_FIELD(keyShareGroup)
    QUENVAIL_TLS_TEST_FIELD(keySharePrivate)
    QUENVAIL_TLS_TEST_FIELD(keySharePublic)
    QUENVAIL_TLS_TEST_FIELD(cookie)
    QUENVAIL_TLS_TEST_FIELD(clientHandshakeTrafficSecret)
    QUENVAIL_TLS_TEST_FIELD(serverHandshakeTrafficSecret)
    QUENVAIL_TLS_TEST_FIELD(masterSecret)
    QUENVAIL_TLS_TEST_FIELD(clientApplicationTrafficSecret)
    QUENVAIL_TLS_TEST_FIELD(serverApplicationTrafficSecret)
    QUENVAIL_TLS_TEST_FIELD(serverKeyShare)
    QUENVAIL_TLS_TEST_FIELD(dhePrime)
    QUENVAIL_TLS_TEST_FIELD(dheGenerator)
    QUENVAIL_TLS_TEST_FIELD(pendingServerKey)
    QUENVAIL_TLS_TEST_FIELD(pendingServerIv)
    QUENVAIL_TLS_TEST_FIELD(pendingServerMacKey)
    QUENVAIL_TLS_TEST_FIELD(peerCertificates)
    QUENVAIL_TLS_TEST_FIELD(peerKey)
#undef QUENVAIL_TLS_TEST_FIELD

    static void DispatchHandshake(TWireloTlsClient& c, const TBytes& message) { c.DispatchHandshake(message); }
    // Takes the record's parts already separated, so a test can hand over one record without
    // building its header or going through the input buffer.
    static void HandleRecord(TWireloTlsClient& c, uint8_t type, uint16_t version, const TBytes& payload) {
        c.HandleRecord(type, version, payload);
    }
    static void SendAlert(TWireloTlsClient& c, uint8_t level, uint8_t description) { c.SendAlert(level, description); }
    static void CreateKeyShare(TWireloTlsClient& c, uint16_t group) { c.CreateKeyShare(group); }
    static TBytes BuildClientHello(TWireloTlsClient& c) { return c.BuildClientHello(); }
    static void DeriveHandshakeKeys(TWireloTlsClient& c, const TBytes& shared) { c.DeriveHandshakeKeys(shared); }

    // Records, alerts and the server's certificate list.
    static auto& peerCertificateBytes(TWireloTlsClient& c) { return c.peerCertificateBytes_; }
    static void HandleAlert(TWireloTlsClient& c, const TBytes& payload) { c.HandleAlert(payload); }
    // The caller chooses protection explicitly, through the same flag the client's own method
    // takes.
    static void SendHandshake(TWireloTlsClient& c, const TBytes& message, bool protect) {
        c.SendHandshake(message, protect);
    }
    static void RequireHandshakeBufferEmpty(TWireloTlsClient& c, const char* what) {
        c.RequireHandshakeBufferEmpty(what);
    }
    static void ClearPeerCertificates(TWireloTlsClient& c) { c.ClearPeerCertificates(); }
    static void AddPeerCertificate(TWireloTlsClient& c, const TBytes& der) { c.AddPeerCertificate(der); }
    static void FinishPeerCertificates(TWireloTlsClient& c) { c.FinishPeerCertificates(); }
};

}  // namespace quenvail::crypto::tls
