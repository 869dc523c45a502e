// The full TLS 1.0 to 1.2 handshake of the client: the server's Certificate,
// ServerKeyExchange, optional CertificateRequest and ServerHelloDone; the client's flight
// (empty Certificate when asked, ClientKeyExchange, ChangeCipherSpec, Finished); then the
// server's ChangeCipherSpec and Finished. No resumption, no renegotiation: a HelloRequest
// after the handshake is declined with a no_renegotiation warning.

#include "crypto/tls/Wirelo.Tls.h"

#include "crypto/Wirelo.Crypto.Support.h"
#include "crypto/tls/Wirelo.Tls.Messages.h"

#include <algorithm>
#include <utility>

namespace quenvail::crypto::tls {

namespace {


// Runs the older handshake as a sequence of steps held in step_: the dispatcher checks that a
// message fits the current step, and the handlers parse and check it before adding it to the
// transcript. ServerHelloDone triggers the client's whole flight, which derives the keys, switches
// writing to protected records and parks the server's keys until its ChangeCipherSpec arrives. The
// transcript ties the parts together, as the master secret (when extended) and both Finished
// values depend on exactly which messages it holds at that moment. The server's Finished is
// checked last and opens the connection.
constexpr int64_t kHandshakeHeaderLength = 4;
constexpr uint8_t kNamedCurve = 3;
// One format byte and two coordinates: 1 + 2 * 32 = 65 here, 1 + 2 * 48 = 97 for P-384.
constexpr size_t kP256PointLength = 65;
constexpr size_t kP384PointLength = 97;
constexpr size_t kX25519KeyLength = 32;
constexpr uint8_t kUncompressedPoint = 0x04;
constexpr size_t kMinDhePrimeLength = 128;   // 1024 bits
constexpr size_t kMaxDhePrimeLength = 1024;  // 8192 bits
constexpr size_t kFinishedLength = 12;

// DHE values are public: plain big-endian comparisons on them are fine.
// Compares two big-endian unsigned numbers that carry no leading zero bytes.
int CompareUnsigned(const TBytes& a, const TBytes& b) {
    // Without leading zeros the longer number is the larger: {1, 0} (256) beats {255}, though its
    // first byte is smaller. A leading zero would break this.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // The sizes are equal by now, so the walk cannot run past the end of b.
    const auto diff = std::mismatch(a.begin(), a.end(), b.begin());
    if (diff.first == a.end()) return 0;
    return *diff.first < *diff.second ? -1 : 1;
}

// 1 < value < p - 1, for a value without leading zeros and the odd prime p.
bool IsInsideDheRange(const TBytes& value, const TBytes& prime) {
    // For p = 23 the values 2 to 21 pass. 0, 1 and p - 1 are refused because their powers take
    // only trivial values, which would make the shared secret predictable. A zero arrives here as
    // an empty array and fails the first comparison. The prime must not be empty, as back() is
    // used on it.
    TBytes primeMinusOne = prime;
    primeMinusOne.back() = static_cast<uint8_t>(primeMinusOne.back() - 1);  // p is odd: no borrow
    return CompareUnsigned(value, TBytes{1}) > 0 && CompareUnsigned(value, primeMinusOne) < 0;
}

size_t PointLengthOf(uint16_t group) {
    switch (group) {
        case group::kSecp256r1: return kP256PointLength;
        case group::kSecp384r1: return kP384PointLength;
        // An unknown group also lands here; CheckServerPoint refuses it by its own default case.
        default: return kX25519KeyLength;
    }
}

void CheckServerPoint(uint16_t group, const TBytes& point) {
    const bool sizeFits = point.size() == PointLengthOf(group);
    switch (group) {
        case group::kSecp256r1:
            // The size test comes first, so point[0] is not read from an empty share.
            if (!sizeFits || point[0] != kUncompressedPoint)
                throw EWireloTlsError("Invalid P-256 server key share", alert::kIllegalParameter);
            break;
        case group::kSecp384r1:
            if (!sizeFits || point[0] != kUncompressedPoint)
                throw EWireloTlsError("Invalid P-384 server key share", alert::kIllegalParameter);
            break;
        case group::kX25519:
            if (!sizeFits) throw EWireloTlsError("Invalid X25519 server key share", alert::kIllegalParameter);
            break;
        default: throw EWireloTlsError("Unsupported TLS ECDHE group", alert::kIllegalParameter);
    }
}

bool KeyFitsSuite(TWireloTlsAuthentication authentication, TWireloTlsPeerKeyType keyType) {
    return (authentication == TWireloTlsAuthentication::auRsa && keyType == TWireloTlsPeerKeyType::pkRsa) ||
           (authentication == TWireloTlsAuthentication::auEcdsa && keyType == TWireloTlsPeerKeyType::pkEc);
}

void AppendBytes(TBytes& to, const TBytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

}  // namespace

void TWireloTlsClient::HandleLegacyHandshakeMessage(const TBytes& message) {
    // The message still carries its 4-byte header, whose first byte is the type; it must not be
    // empty.
    const uint8_t type = message[0];
    // Tested ahead of step_, since a finished handshake has no step that expects a message.
    // Anything but a bare HelloRequest ends the connection here.
    if (ReadsAfterHandshake()) {
        // Declined without touching the transcript; the connection goes on. After our own
        // close_notify nothing may be sent, so it is just ignored then.
        if (type == handshake::kHelloRequest && message.size() == static_cast<size_t>(kHandshakeHeaderLength)) {
            if (!writeClosed_) SendAlert(alertlevel::kWarning, alert::kNoRenegotiation);
            return;
        }
        throw EWireloTlsError("TLS renegotiation is unsupported", alert::kUnexpectedMessage);
    }
    // step_ names the message that must come next, so a skipped, repeated or early message fails
    // here instead of reaching a handler.
    switch (step_) {
        case TWireloTlsStep::tsCertificate12:
            if (type != handshake::kCertificate)
                throw EWireloTlsError("Expected TLS Certificate", alert::kUnexpectedMessage);
            HandleLegacyCertificate(message);
            return;
        case TWireloTlsStep::tsServerKeyExchange:
            if (type != handshake::kServerKeyExchange)
                throw EWireloTlsError("Expected TLS ServerKeyExchange", alert::kUnexpectedMessage);
            HandleServerKeyExchange(message);
            return;
        case TWireloTlsStep::tsServerHelloDone:
            // The request is optional and leaves step_ as it is, so ServerHelloDone is still
            // awaited afterwards.
            if (type == handshake::kCertificateRequest)
                HandleLegacyCertificateRequest(message);
            else if (type == handshake::kServerHelloDone)
                HandleServerHelloDone(message);
            else
                throw EWireloTlsError("Expected TLS ServerHelloDone", alert::kUnexpectedMessage);
            return;
        case TWireloTlsStep::tsFinished12:
            if (type != handshake::kFinished) throw EWireloTlsError("Expected TLS Finished", alert::kUnexpectedMessage);
            HandleLegacyFinished(message);
            return;
        default: throw EWireloTlsError("Unexpected legacy TLS handshake message", alert::kUnexpectedMessage);
    }
}

void TWireloTlsClient::HandleLegacyCertificate(const TBytes& message) {
    // Certificates of an earlier message must not mix with this list.
    ClearPeerCertificates();
    TWireloTlsReader body = HandshakeBodyReader(message);
    const TBytes list = body.ReadVector24();
    body.ExpectEnd();
    TWireloTlsReader entries(list);
    while (entries.Remaining() > 0) AddPeerCertificate(entries.ReadVector24());
    FinishPeerCertificates();
    // Has to follow FinishPeerCertificates, as peerKey_ must be set by now. An ECDSA suite with an
    // RSA certificate, for instance, stops here.
    if (!KeyFitsSuite(suiteParams_.Authentication, peerKey_->KeyType()))
        throw EWireloTlsError("Certificate key does not match the selected cipher suite", alert::kIllegalParameter);
    transcript_.AddMessage(message);
    // With RSA key exchange the client encrypts the premaster to the certificate's key, so the
    // server has no parameters to send and that step is skipped.
    step_ = suiteParams_.KeyExchange == TWireloTlsKeyExchange::kxRsa ? TWireloTlsStep::tsServerHelloDone
                                                                     : TWireloTlsStep::tsServerKeyExchange;
}

void TWireloTlsClient::HandleServerKeyExchange(const TBytes& message) {
    TWireloTlsReader body = HandshakeBodyReader(message);
    // The signed parameters are the fields written again as they came.
    TWireloTlsWriter signedParams;
    uint16_t group = 0;
    TBytes serverShare;
    TBytes prime;
    TBytes generator;
    switch (suiteParams_.KeyExchange) {
        case TWireloTlsKeyExchange::kxEcdhe: {
            // Only named curves: any other curve type lays out its fields differently.
            if (body.ReadUInt8() != kNamedCurve)
                throw EWireloTlsError("Unsupported TLS ECDHE curve type", alert::kIllegalParameter);
            group = body.ReadUInt16();
            serverShare = body.ReadVector8();
            // Written before the point is checked, but nothing is kept in the fields until the
            // signature has been verified.
            signedParams.WriteUInt8(kNamedCurve);
            signedParams.WriteUInt16(group);
            signedParams.WriteVector8(serverShare);
            CheckServerPoint(group, serverShare);
            break;
        }
        case TWireloTlsKeyExchange::kxDhe: {
            const TBytes rawPrime = body.ReadVector16();
            const TBytes rawGenerator = body.ReadVector16();
            const TBytes rawShare = body.ReadVector16();
            // The signature covers the numbers as sent, leading zeros and lengths included, so the
            // raw forms go in here. A prime sent as a zero byte and 256 more is signed as 257
            // bytes, yet measured as 256 below.
            signedParams.WriteVector16(rawPrime);
            signedParams.WriteVector16(rawGenerator);
            signedParams.WriteVector16(rawShare);
            prime = WithoutLeadingZeros(rawPrime);
            // The size test also keeps back() off an empty array. The prime must be odd because
            // IsInsideDheRange subtracts one from the last byte without a borrow.
            if (prime.size() < kMinDhePrimeLength || prime.size() > kMaxDhePrimeLength || (prime.back() & 1) == 0)
                throw EWireloTlsError("Unsupported TLS DHE modulus", alert::kIllegalParameter);
            generator = WithoutLeadingZeros(rawGenerator);
            if (!IsInsideDheRange(generator, prime))
                throw EWireloTlsError("Invalid TLS DHE generator", alert::kIllegalParameter);
            serverShare = WithoutLeadingZeros(rawShare);
            if (!IsInsideDheRange(serverShare, prime))
                throw EWireloTlsError("Invalid TLS DHE server share", alert::kIllegalParameter);
            break;
        }
        default: throw EWireloTlsError("Unexpected TLS ServerKeyExchange", alert::kUnexpectedMessage);
    }
    const bool legacySignature = IsLegacyTlsVersion(version_);
    // Only TLS 1.2 puts a signature scheme before the signature. Reading one in an older version
    // would swallow the signature's length.
    const uint16_t scheme = legacySignature ? 0 : body.ReadUInt16();
    const TBytes signature = body.ReadVector16();
    body.ExpectEnd();
    if (signature.empty()) throw EWireloTlsError("Empty ServerKeyExchange signature", alert::kDecodeError);

    // Both randoms are signed along with the parameters, so a signature recorded from another
    // connection does not verify here.
    const TBytes signedData = ConcatBytes(ConcatBytes(clientRandom_, serverRandom_), signedParams.TakeBytes());
    const bool verified = legacySignature ? peerKey_->VerifyLegacySignature(signedData, signature)
                                          : peerKey_->VerifySignature(scheme, signedData, signature, false);
    if (!verified) throw EWireloTlsError("TLS ServerKeyExchange signature failed", alert::kDecryptError);

    if (suiteParams_.KeyExchange == TWireloTlsKeyExchange::kxEcdhe) {
        // The ClientHello's pair was for our preferred group; the server may pick another.
        if (group != keyShareGroup_) CreateKeyShare(group);
    } else {
        // The ClientHello's pair has no use in finite-field DHE. The client's DHE public value
        // comes from ComputePremaster instead.
        WipeBytes(keySharePrivate_);
        WipeBytes(keySharePublic_);
        keyShareGroup_ = 0;
        WipeBytes(dhePrime_);
        WipeBytes(dheGenerator_);
        // Moved without their leading zeros, and only after the signature held.
        dhePrime_ = std::move(prime);
        dheGenerator_ = std::move(generator);
    }
    WipeBytes(serverKeyShare_);
    serverKeyShare_ = std::move(serverShare);
    transcript_.AddMessage(message);
    step_ = TWireloTlsStep::tsServerHelloDone;
}

void TWireloTlsClient::HandleLegacyCertificateRequest(const TBytes& message) {
    // step_ does not move on a request, so this flag is what catches a second one. It also makes
    // SendClientKeyExchange answer with an empty Certificate.
    if (certificateRequested_)
        throw EWireloTlsError("Duplicate TLS CertificateRequest", alert::kUnexpectedMessage);
    TWireloTlsReader body = HandshakeBodyReader(message);
    const TBytes certificateTypes = body.ReadVector8();
    TBytes signatureAlgorithms;
    // Only TLS 1.2 has this list; in older versions the authorities follow the types directly.
    if (!IsLegacyTlsVersion(version_)) signatureAlgorithms = body.ReadVector16();
    const TBytes authorities = body.ReadVector16();
    body.ExpectEnd();
    if (certificateTypes.empty()) throw EWireloTlsError("Empty TLS certificate-type list", alert::kDecodeError);
    // Each algorithm takes two bytes, so an odd length cannot be a whole list.
    if (!IsLegacyTlsVersion(version_) && (signatureAlgorithms.empty() || signatureAlgorithms.size() % 2 != 0))
        throw EWireloTlsError("Malformed TLS signature-algorithm list", alert::kDecodeError);
    // The names are not used (the client never offers a certificate), only checked for shape.
    TWireloTlsReader names(authorities);
    while (names.Remaining() > 0) names.ReadVector16();
    transcript_.AddMessage(message);
    certificateRequested_ = true;
}

void TWireloTlsClient::HandleServerHelloDone(const TBytes& message) {
    HandshakeBodyReader(message).ExpectEnd();
    // The turn passes to the client here, so leftover handshake bytes behind this message are an
    // error.
    RequireHandshakeBufferEmpty("TLS ServerHelloDone");
    // Must precede the client's flight, whose hashes cover this message.
    transcript_.AddMessage(message);
    SendClientKeyExchange();
}

void TWireloTlsClient::SendClientKeyExchange() {
    const uint16_t recordVersion = TlsVersionToWire(version_);
    // The records gather here and reach outgoing_ in one append at the end, so an exception on the
    // way sends none of them.
    TBytes flight;
    if (certificateRequested_) {
        // We hold no client certificate: an empty list, and the server decides.
        const TBytes certificate = BuildHandshakeMessage(handshake::kCertificate, TBytes{0, 0, 0});
        transcript_.AddMessage(certificate);
        AppendBytes(flight, BuildPlaintextRecord(content::kHandshake, certificate, recordVersion));
    }

    TWireloTlsPremaster premaster;
    {
        TWireloTlsKeyExchangeInput input;
        input.Group = keyShareGroup_;
        input.ClientPrivateKey = keySharePrivate_;
        input.ServerPublic = serverKeyShare_;
        input.DhPrime = dhePrime_;
        input.DhGenerator = dheGenerator_;
        const bool agreement = suiteParams_.KeyExchange == TWireloTlsKeyExchange::kxEcdhe ||
                               suiteParams_.KeyExchange == TWireloTlsKeyExchange::kxDhe;
        try {
            premaster = ComputePremaster(suiteParams_, input);
        } catch (const EWireloCryptoError&) {
            // In ECDHE and DHE the server's share is an input, so a failed computation is blamed
            // on it and reported as illegal_parameter. With RSA no server share takes part, and
            // the error passes on unchanged.
            if (!agreement) throw;
            throw EWireloTlsError("Invalid TLS server key share", alert::kIllegalParameter);
        }
    }

    TWireloTlsWriter body;
    switch (suiteParams_.KeyExchange) {
        // The length prefix depends on the exchange: 8 bits for an EC point, 16 bits for a DHE
        // value or an encrypted premaster.
        case TWireloTlsKeyExchange::kxEcdhe: body.WriteVector8(keySharePublic_); break;
        case TWireloTlsKeyExchange::kxDhe: body.WriteVector16(premaster.ClientPublic); break;
        default: body.WriteVector16(peerKey_->EncryptPremaster(premaster.Secret)); break;
    }
    const TBytes clientKeyExchange = BuildHandshakeMessage(handshake::kClientKeyExchange, body.TakeBytes());
    transcript_.AddMessage(clientKeyExchange);
    AppendBytes(flight, BuildPlaintextRecord(content::kHandshake, clientKeyExchange, recordVersion));
    // Wiped only now, because the message above still needed the public share. The premaster
    // carries all that the derivation needs from here on.
    WipeBytes(keySharePrivate_);
    WipeBytes(keySharePublic_);
    WipeBytes(serverKeyShare_);
    WipeBytes(dhePrime_);
    WipeBytes(dheGenerator_);

    const TWireloCryptoHashAlgorithm prfHash = suiteParams_.PrfHash;
    // The extended master secret binds to the messages up to and including ClientKeyExchange.
    // Taking this hash before that message is added, or after Finished, would give a secret the
    // server does not share.
    const TBytes sessionHash = extendedMasterSecret_ ? TlsHandshakeHash(version_, prfHash, transcript_) : TBytes();
    WipeBytes(masterSecret_);
    masterSecret_ = ComputeMasterSecret(version_, prfHash, premaster.Secret, extendedMasterSecret_, sessionHash,
                                        clientRandom_, serverRandom_);

    const TWireloTlsKeyBlock keys = ComputeKeyBlock(suiteParams_, masterSecret_, clientRandom_, serverRandom_);
    // Held in a local for now: the ChangeCipherSpec still goes out in plaintext, and only Finished
    // is the first record under these keys.
    auto protection = std::make_unique<TWireloTlsRecordProtection>(version_, suiteParams_, keys.ClientKey,
                                                                   keys.ClientIv, keys.ClientMacKey);
    WipeBytes(pendingServerKey_);
    WipeBytes(pendingServerIv_);
    WipeBytes(pendingServerMacKey_);
    // Parked rather than used, because the server's records stay in plaintext until its own
    // ChangeCipherSpec.
    pendingServerKey_ = keys.ServerKey;
    pendingServerIv_ = keys.ServerIv;
    pendingServerMacKey_ = keys.ServerMacKey;

    // A record type of its own, not a handshake message, so it stays out of the transcript.
    AppendBytes(flight, BuildPlaintextRecord(content::kChangeCipherSpec, TBytes{1}, recordVersion));

    // Hashes everything up to ClientKeyExchange. The client's Finished joins the transcript only
    // afterwards, so it does not cover itself, while the server's Finished does cover it.
    TBytes verifyData = ComputeLegacyFinished(version_, prfHash, masterSecret_, "client finished",
                                              TlsHandshakeHash(version_, prfHash, transcript_));
    TBytes finished = BuildHandshakeMessage(handshake::kFinished, verifyData);
    const TWipeBytesOnExit wipeFinished(verifyData, finished);
    TBytes finishedRecord;
    protection->Protect(finishedRecord, content::kHandshake, finished);
    transcript_.AddMessage(finished);
    AppendBytes(flight, finishedRecord);

    outgoing_.Append(flight);
    // The object that protected Finished is kept, so the records that follow continue from its
    // state. A fresh one would restart the sequence numbers and the server would reject them.
    writeProtection_ = std::move(protection);
    step_ = TWireloTlsStep::tsChangeCipherSpec;
}

void TWireloTlsClient::HandleChangeCipherSpec(const TBytes& payload) {
    // Accepted once, at this step alone, as the single byte 1. Buffered handshake bytes are
    // refused because a message split across the key change would be half plaintext and half
    // protected. An early one fails too, since no read keys exist yet.
    if (step_ != TWireloTlsStep::tsChangeCipherSpec || readProtection_ || payload.size() != 1 || payload[0] != 1 ||
        handshakeBuffer_.Count() != 0)
        throw EWireloTlsError("Unexpected TLS ChangeCipherSpec", alert::kUnexpectedMessage);
    // Confirms that SendClientKeyExchange left keys of the suite's sizes. A size of zero is
    // matched by an empty array.
    if (pendingServerKey_.size() != static_cast<size_t>(suiteParams_.KeyLength) ||
        pendingServerIv_.size() != static_cast<size_t>(suiteParams_.FixedIvLength) ||
        pendingServerMacKey_.size() != static_cast<size_t>(suiteParams_.MacKeyLength))
        throw EWireloTlsError("TLS read keys are unavailable", alert::kInternalError);
    readProtection_ = std::make_unique<TWireloTlsRecordProtection>(version_, suiteParams_, pendingServerKey_,
                                                                   pendingServerIv_, pendingServerMacKey_);
    WipeBytes(pendingServerKey_);
    WipeBytes(pendingServerIv_);
    WipeBytes(pendingServerMacKey_);
    // Finished is accepted only in this step, so the server cannot send it before switching to
    // protected records.
    step_ = TWireloTlsStep::tsFinished12;
}

void TWireloTlsClient::HandleLegacyFinished(const TBytes& message) {
    TWireloTlsReader body = HandshakeBodyReader(message);
    TBytes verifyData = body.ReadBytes(body.Remaining());
    TBytes expected;
    const TWipeBytesOnExit wipeFinished(verifyData, expected);
    // verify_data has 12 bytes in these versions; any other size is a malformed message rather
    // than a failed check.
    if (verifyData.size() != kFinishedLength) throw EWireloTlsError("Invalid TLS Finished size", alert::kDecodeError);
    RequireHandshakeBufferEmpty("TLS Finished");
    // Computed before this message is added, so the hash ends with the client's own Finished, as
    // the server's did.
    expected = ComputeLegacyFinished(version_, suiteParams_.PrfHash, masterSecret_, "server finished",
                                     TlsHandshakeHash(version_, suiteParams_.PrfHash, transcript_));
    // Compared in constant time, so the duration does not tell how many leading bytes were right.
    if (!ConstantTimeEqual(expected, verifyData))
        throw EWireloTlsError("TLS Finished verification failed", alert::kDecryptError);
    transcript_.AddMessage(message);
    // The record keys are already derived, and without resumption nothing needs the master secret
    // or the transcript again.
    WipeBytes(masterSecret_);
    transcript_.Clear();
    step_ = TWireloTlsStep::tsDone;
    // Set only after the check has passed; a throw above leaves the connection unestablished.
    handshakeComplete_ = true;
    state_ = TWireloTlsState::tlsEstablished;
}

}  // namespace quenvail::crypto::tls
