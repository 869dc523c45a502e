#pragma once
// Protection of TLS records for one direction of one connection: CBC with HMAC
// (MAC-then-encrypt) under TLS 1.0 to 1.2, AES-GCM and ChaCha20-Poly1305 under TLS 1.2
// and 1.3. The object holds that direction's keys and record sequence number; the client
// replaces it whenever new keys are installed.
//
// Every failure raises EWireloTlsError with its alert code. Padding and MAC faults of a
// CBC record share one message and alert 20, and the MAC is computed for every record,
// so that a bad record takes the same work whatever is wrong with it.

#include "crypto/tls/Wirelo.Tls.Types.h"

#include <cstdint>
#include <memory>

namespace quenvail::crypto::tls {

class TWireloTlsRecordProtection {
public:
    // Key, IV and MAC key must have the suite's sizes (alert 80 otherwise); empty MAC key
    // for AEAD suites, empty IV for CBC under TLS 1.1 and 1.2.
    TWireloTlsRecordProtection(TWireloTlsVersion version, const TWireloTlsCipherSuiteParams& params,
                               const TBytes& key, const TBytes& iv, const TBytes& macKey);
    TWireloTlsRecordProtection(const TWireloTlsRecordProtection&) = delete;
    TWireloTlsRecordProtection& operator=(const TWireloTlsRecordProtection&) = delete;
    virtual ~TWireloTlsRecordProtection();

    // One complete record, 5-byte header included.
    void Protect(TBytes& record, uint8_t contentType, const TBytes& plaintext);
    // One record's header fields and body in; its real content type and plaintext out.
    // On any error the plaintext is wiped and empty.
    void Unprotect(uint8_t contentType, uint16_t recordVersion, const TBytes& fragment, uint8_t& innerType,
                   TBytes& plaintext);

    TWireloTlsVersion Version() const { return version_; }
    const TWireloTlsCipherSuiteParams& Params() const { return params_; }
    uint64_t SequenceNumber() const { return sequenceNumber_; }
    bool SequenceExhausted() const { return sequenceExhausted_; }
    // Lets a test start a direction at any record number (the end of the numbers
    // included); the client never calls it.
    void SetSequenceNumber(uint64_t value) { sequenceNumber_ = value; }

private:
    // StaticIv with its last 8 bytes XORed with the sequence number (RFC 8446 section 5.3).
    TBytes BuildNonce() const;
    void AdvanceSequence();

    TWireloTlsVersion version_;
    TWireloTlsCipherSuiteParams params_;
    std::unique_ptr<TWireloCryptoCipher> cipher_;
    TBytes staticIv_;
    TBytes macKey_;
    uint64_t sequenceNumber_ = 0;
    bool sequenceExhausted_ = false;
};

}  // namespace quenvail::crypto::tls
