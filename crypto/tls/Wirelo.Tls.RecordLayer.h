#pragma once
// Protection of TLS records for one direction of one connection: CBC with HMAC
// (MAC-then-encrypt) under TLS 1.0 to 1.2, AES-GCM and ChaCha20-Poly1305 under TLS 1.2
// and 1.3. The object holds that direction's keys and record sequence number; the client
// replaces it whenever new keys are installed.
//
// Every failure raises EWireloTlsError with its alert code. Padding and MAC faults of a
// CBC record share one message and alert 20; the padding is checked in a fixed number of
// masked steps and the MAC is computed for every record. The MAC still runs over the
// content length that the padding leaves, so a CBC record's timing depends a little on
// its padding length (see Wirelo.Tls.RecordLayer.Cbc.cpp).

#include "crypto/tls/Wirelo.Tls.Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace quenvail::crypto::tls {

class TWireloTlsRecordProtection;

namespace testhooks {
// Starts a direction at any record number, the end of the numbers included, for tests,
// fuzzing and benchmarks. Moving a live direction back would reuse AEAD nonces: the
// client never calls this.
void SetRecordSequenceNumber(TWireloTlsRecordProtection& protection, uint64_t value);
}  // namespace testhooks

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

private:
    friend void testhooks::SetRecordSequenceNumber(TWireloTlsRecordProtection&, uint64_t);

    // StaticIv with its last 8 bytes XORed with the sequence number (RFC 8446 section 5.3).
    TBytes BuildNonce() const;
    // TLS 1.2 AES-GCM: the 4-byte salt of the key block, then the 8-byte explicit part.
    TBytes GcmNonce(std::span<const uint8_t> explicitPart) const;
    void AdvanceSequence();
    // The 13 bytes in front of a CBC record's MAC input and the whole additional data of a
    // TLS 1.2 AEAD record: sequence number, content type, version, length (RFC 5246 6.2.3).
    TBytes SequenceHeader(uint8_t contentType, uint16_t version, std::size_t length) const;

    // Unprotect into a result of the caller's (innerType preset to the record's type).
    void UnprotectInto(uint8_t contentType, uint16_t recordVersion, const TBytes& fragment, uint8_t& innerType,
                       TBytes& plaintext);

    // CBC with HMAC, MAC then encrypt (Wirelo.Tls.RecordLayer.Cbc.cpp).
    TBytes ProtectCbc(uint8_t contentType, const TBytes& plaintext);
    void UnprotectCbc(uint8_t contentType, uint16_t recordVersion, const TBytes& fragment, TBytes& plaintext);
    // HMAC over the sequence header and the data.
    TBytes ComputeMac(uint8_t contentType, uint16_t version, const TBytes& data);

    // AEAD records (Wirelo.Tls.RecordLayer.Aead.cpp).
    TBytes ProtectTls13(uint8_t contentType, const TBytes& plaintext);
    TBytes ProtectTls12Aead(uint8_t contentType, const TBytes& plaintext);
    void UnprotectTls13(uint8_t contentType, uint16_t recordVersion, const TBytes& fragment, uint8_t& innerType,
                        TBytes& plaintext);
    void UnprotectTls12Aead(uint8_t contentType, uint16_t recordVersion, const TBytes& fragment,
                            TBytes& plaintext);

    TWireloTlsVersion version_;
    TWireloTlsCipherSuiteParams params_;
    std::unique_ptr<TWireloCryptoCipher> cipher_;
    TBytes staticIv_;
    TBytes macKey_;
    // CBC suites: the HMAC keyed once with macKey_, reset for every record.
    std::unique_ptr<TWireloCryptoHmac> mac_;
    uint64_t sequenceNumber_ = 0;
    bool sequenceExhausted_ = false;
};

}  // namespace quenvail::crypto::tls
