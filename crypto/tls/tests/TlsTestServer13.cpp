/*
 * Plays the server side of a TLS 1.3 handshake in process against the client engine, and builds
 * the P-256 identity it signs with. The running transcript ties the methods together: signatures,
 * Finished values and traffic secrets are computed from its hash, so each message has to be added
 * before the next one is built. The ClientHello is answered first, which yields the handshake
 * keys; the encrypted flight follows, then the client's Finished is checked. Only that check moves
 * both directions to the application keys, which the key update methods later advance.
 */
#include "crypto/tls/tests/TlsTestServer13.h"

#include "crypto/pk/Wirelo.Crypto.Backend.Nist.h"
#include "crypto/tls/Wirelo.Tls.Messages.h"
#include "crypto/tls/tests/PeerKeyTestSupport.h"
#include "crypto/tls/tests/TlsClientTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace quenvail::crypto::tls::testsupport {

namespace {

using ::quenvail::testsupport::WireBuilder;

constexpr uint16_t kX25519 = 29;

// Needs openssl on the machine. A failed run, a missing file or an unexpected key layout throws,
// so a returned identity has both its fields filled in.
TestServerIdentity MakeIdentity() {
    TempDir dir;
    const auto run = RunShell(
        "openssl ecparam -name prime256v1 -genkey -noout -out \"$1/key.pem\" && "
        "openssl req -new -x509 -key \"$1/key.pem\" -subj /CN=tls13.test -days 2 -outform DER "
        "-out \"$1/cert.der\" && "
        "openssl ec -in \"$1/key.pem\" -outform DER -out \"$1/key.der\"",
        dir.Path());
    if (run.exitCode != 0) throw std::runtime_error("openssl could not make the test identity: " + run.Describe());
    TestServerIdentity identity;
    const auto certificate = ReadFileBytes(dir.File("cert.der"));
    const auto keyFile = ReadFileBytes(dir.File("key.der"));
    if (!certificate || !keyFile) throw std::runtime_error("openssl wrote no test identity");
    identity.certificate = *certificate;
    // ECPrivateKey (RFC 5915): SEQUENCE { INTEGER 1, OCTET STRING (32) the scalar, ... }.
    const TBytes& key = *keyFile;
    // The scalar's offset is fixed because the leading fields have fixed sizes: bytes 0 and 1 are
    // the SEQUENCE header, 2 to 4 the INTEGER, 5 the OCTET STRING tag and 6 its length, 0x20. The
    // scalar is therefore bytes 7 to 38, which is why at least 39 bytes are required.
    if (key.size() < 39 || key[5] != 0x04 || key[6] != 0x20)
        throw std::runtime_error("unexpected EC private key layout");
    identity.privateKey.assign(key.begin() + 7, key.begin() + 39);
    return identity;
}

}  // namespace

const TestServerIdentity& EcdsaP256Identity() {
    // Made on the first call and then shared, so openssl runs once per process. If making it
    // throws, the static stays uninitialised and the next call tries again.
    static const TestServerIdentity identity = MakeIdentity();
    return identity;
}

// The ClientHello must be queued before the server starts, since Start reads it from the client.
// On return the ServerHello has been accepted and both sides are ready for the encrypted flight.
TlsTestConnection13::TlsTestConnection13(const std::string& serverName, TWireloTlsCertificateCheck check)
    : client(NewTlsClient(serverName, std::move(check))) {
    client->StartHandshake();
    server.Start(*client);
}

// Uses whichever write keys are current and leaves the transcript alone; handshake messages must
// have been added by the caller.
TWireloTlsProcessResult TlsTestConnection13::Send(const TBytes& messages, size_t maxFragment) {
    return Feed(*client, server.Protect(content::kHandshake, messages, maxFragment));
}

bool TlsTestConnection13::Establish(bool requestCertificate) {
    if (Send(server.Flight(requestCertificate)) != TWireloTlsProcessResult::prProgressed) {
        ADD_FAILURE() << "handshake failed: " << client->ErrorText();
        return false;
    }
    if (server.ReadClientFinished(*client, requestCertificate)) return true;
    ADD_FAILURE() << "the client's Finished did not match";
    return false;
}

// An empty result means the client has not failed, so a test can compare it directly with the
// expected error and alert.
TlsErrorInfo TlsTestConnection13::Failure() const {
    if (client->State() != TWireloTlsState::tlsFailed) return {};
    return {client->ErrorText(), client->AlertCode()};
}

TlsTestServer13::TlsTestServer13(uint16_t suite) {
    if (!GetCipherSuiteParams(suite, TWireloTlsVersion::tvTls13, params_))
        throw std::invalid_argument("not a TLS 1.3 suite");
}

TBytes TlsTestServer13::TranscriptHash() const { return transcript_.Hash(params_.PrfHash); }

// Returns the ServerHello without sending it, so a caller can frame or change the bytes itself.
// After a retry it answers the second ClientHello, on top of what the retry left in the
// transcript.
TBytes TlsTestServer13::AnswerClientHello(TWireloTlsClient& client) {
    const TestClientHello hello = TakeClientHello(client);
    if (hello.keyShareGroup != kX25519) throw std::runtime_error("the client offered no x25519 share");
    const TBytes privateKey = GenerateRandomBytes(32);
    shared_ = X25519SharedSecret(privateKey, hello.keySharePublic);

    WireBuilder extensions;
    // On the wire this is 00 2B 00 02 03 04: type 43, two bytes of data, then the version chosen.
    // TLS 1.3 is selected here because the version field of the body stays at 0x0303.
    extensions.U16(43).Prefixed16(WireBuilder().U16(0x0304));
    // The data is 36 bytes: two for the group, two for the key length and 32 for the public key.
    extensions.U16(51).Prefixed16(WireBuilder().U16(kX25519).Prefixed16(WireBuilder().Raw(X25519PublicKey(privateKey))));
    const TBytes body = WireBuilder()
                            .U16(0x0303)
                            .Raw(GenerateRandomBytes(32))
                            .Prefixed8(WireBuilder().Raw(hello.sessionId))
                            .U16(params_.Suite)
                            .U8(0)
                            .Prefixed16(extensions)
                            .Data();
    clientHello_ = hello.message;
    serverHello_ = BuildHandshakeMessage(2, body);
    // Both hellos go in before any secret is derived, because the handshake traffic secrets cover
    // the hash of ClientHello through ServerHello.
    transcript_.AddMessage(clientHello_);
    transcript_.AddMessage(serverHello_);

    const auto hash = params_.PrfHash;
    const TBytes handshakeSecret = Tls13HandshakeSecret(hash, shared_);
    TWireloTlsTrafficSecrets secrets = Tls13HandshakeTrafficSecrets(hash, handshakeSecret, TranscriptHash());
    clientHandshakeSecret_ = secrets.Client;
    serverHandshakeSecret_ = secrets.Server;
    masterSecret_ = Tls13MasterSecret(hash, handshakeSecret);
    write_ = CreateTls13Protection(params_, serverHandshakeSecret_);
    read_ = CreateTls13Protection(params_, clientHandshakeSecret_);
    return serverHello_;
}

// Must come before the ClientHello is answered, while the transcript is still empty. The retry is
// both recorded and fed to the client here; the returned copy is for inspection.
TBytes TlsTestServer13::RetryWithCookie(TWireloTlsClient& client, const TBytes& cookie) {
    const TestClientHello hello = TakeClientHello(client);
    // RFC 8446 section 4.1.3: the fixed random that marks a retry.
    const TBytes retryRandom = {0xCF, 0x21, 0xAD, 0x74, 0xE5, 0x9A, 0x61, 0x11, 0xBE, 0x1D, 0x8C,
                                0x02, 0x1E, 0x65, 0xB8, 0x91, 0xC2, 0xA2, 0x11, 0x16, 0x7A, 0xBB,
                                0x8C, 0x5E, 0x07, 0x9E, 0x09, 0xE2, 0xC8, 0xA8, 0x33, 0x9C};
    WireBuilder extensions;
    extensions.U16(43).Prefixed16(WireBuilder().U16(0x0304));
    // Two length prefixes are needed, the outer for the extension and the inner for the cookie. A
    // 3-byte cookie gives 00 2C 00 05 00 03 and then the cookie.
    extensions.U16(44).Prefixed16(WireBuilder().Prefixed16(WireBuilder().Raw(cookie)));
    const TBytes body = WireBuilder()
                            .U16(0x0303)
                            .Raw(retryRandom)
                            .Prefixed8(WireBuilder().Raw(hello.sessionId))
                            .U16(params_.Suite)
                            .U8(0)
                            .Prefixed16(extensions)
                            .Data();
    const TBytes retry = BuildHandshakeMessage(2, body);
    firstClientHello_ = hello.message;
    transcript_.AddMessage(hello.message);
    // Replaces the first ClientHello with a message holding its hash, as TLS 1.3 requires after a
    // retry. It has to run before the retry is added, or the retry would be hashed into it too.
    transcript_.ReplaceWithMessageHash(params_.PrfHash);
    transcript_.AddMessage(retry);
    if (Feed(client, BuildPlaintextRecord(content::kHandshake, retry, 0x0303)) == TWireloTlsProcessResult::prFailed)
        throw std::runtime_error("the client refused the retry: " + client.ErrorText());
    return retry;
}

void TlsTestServer13::Start(TWireloTlsClient& client) {
    const TBytes serverHello = AnswerClientHello(client);
    const TWireloTlsProcessResult result = Feed(client, BuildPlaintextRecord(content::kHandshake, serverHello, 0x0303));
    if (result == TWireloTlsProcessResult::prFailed)
        throw std::runtime_error("the client refused the ServerHello: " + client.ErrorText());
}

// Takes extensions that are already encoded; an empty argument gives a body of just the zero
// length 00 00.
TBytes TlsTestServer13::EncryptedExtensions(const TBytes& extensions) const {
    return BuildHandshakeMessage(8, WireBuilder().Prefixed16(WireBuilder().Raw(extensions)).Data());
}

TBytes TlsTestServer13::CertificateRequest() const {
    // Empty context; signature_algorithms with ecdsa_secp256r1_sha256 and rsa_pss_rsae_sha256.
    const WireBuilder algorithms = WireBuilder().Prefixed16(WireBuilder().U16(kEcdsaP256Sha256).U16(0x0804));
    // The body comes to 00, 00 0A, 00 0D, 00 06, 00 04 and the two schemes: empty context, 10
    // bytes of extensions, type 13, 6 bytes of data, a 4-byte list.
    return BuildHandshakeMessage(13, WireBuilder().U8(0).Prefixed16(WireBuilder().U16(13).Prefixed16(algorithms)).Data());
}

TBytes TlsTestServer13::Certificate(const std::vector<TBytes>& chain) const {
    WireBuilder entries;
    // The zero after each certificate is its own empty extension block. An empty chain gives a
    // valid message with an empty list.
    for (const TBytes& certificate : chain) entries.Prefixed24(WireBuilder().Raw(certificate)).U16(0);
    return BuildHandshakeMessage(11, WireBuilder().U8(0).Prefixed24(entries).Data());
}

TBytes TlsTestServer13::Certificate() const { return Certificate({EcdsaP256Identity().certificate}); }

// Signs the transcript as it stands, so the Certificate must already be in it. The digest is
// SHA-256 because the signature scheme fixes it, even when the suite hashes the transcript with
// another algorithm.
TBytes TlsTestServer13::CertificateVerify() const {
    const TBytes digest =
        ComputeHash(TWireloCryptoHashAlgorithm::haSHA256, ServerCertificateVerifyContent(TranscriptHash()));
    const TBytes signature = NistEcdsaSign(TWireloCryptoCurve::ecP256, digest, EcdsaP256Identity().privateKey);
    return BuildHandshakeMessage(15, WireBuilder().U16(kEcdsaP256Sha256).Prefixed16(WireBuilder().Raw(signature)).Data());
}

TBytes TlsTestServer13::Finished() const {
    return BuildHandshakeMessage(20, ComputeFinishedVerifyData(params_.PrfHash, serverHandshakeSecret_, TranscriptHash()));
}

// Fields in order: a lifetime of 7200 seconds, the age offset, a one-byte nonce, the ticket and no
// extensions.
TBytes TlsTestServer13::NewSessionTicket(const TBytes& ticket) {
    return BuildHandshakeMessage(4, WireBuilder()
                                        .U32(7200)
                                        .U32(0x01020304)
                                        .Prefixed8(WireBuilder().U8(0))
                                        .Prefixed16(WireBuilder().Raw(ticket))
                                        .U16(0)
                                        .Data());
}

TBytes TlsTestServer13::KeyUpdate(uint8_t request) { return BuildHandshakeMessage(24, TBytes{request}); }

// Returns its argument so a message can be built, recorded and appended in one expression. With a
// temporary argument the reference is valid only until that expression ends.
const TBytes& TlsTestServer13::Add(const TBytes& message) {
    transcript_.AddMessage(message);
    return message;
}

// The application secrets cover the transcript up to the server's Finished, so they are derived
// here, before any client message is added. They are only stored; the handshake keys stay in use
// for the client's reply.
const TBytes& TlsTestServer13::AddFinished(const TBytes& finished) {
    transcript_.AddMessage(finished);
    TWireloTlsTrafficSecrets secrets = Tls13ApplicationTrafficSecrets(params_.PrfHash, masterSecret_, TranscriptHash());
    clientApplicationSecret_ = secrets.Client;
    serverApplicationSecret_ = secrets.Server;
    return finished;
}

TBytes TlsTestServer13::Flight(bool requestCertificate) {
    TBytes flight = Add(EncryptedExtensions());
    auto append = [&flight](const TBytes& message) { flight.insert(flight.end(), message.begin(), message.end()); };
    if (requestCertificate) append(Add(CertificateRequest()));
    append(Add(Certificate()));
    append(Add(CertificateVerify()));
    append(AddFinished(Finished()));
    return flight;
}

// Cuts the data into records of at most maxFragment bytes: 10 bytes with a limit of 4 become
// records of 4, 4 and 2. Empty data still yields one empty record, as the loop body runs before
// the test. maxFragment must be above zero, or the position would not advance.
TBytes TlsTestServer13::Protect(uint8_t contentType, const TBytes& data, size_t maxFragment) {
    TBytes out;
    size_t pos = 0;
    do {
        const size_t n = std::min(maxFragment, data.size() - pos);
        const TBytes record = ServerRecord(
            *write_, contentType, TBytes(data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos + n)));
        out.insert(out.end(), record.begin(), record.end());
        pos += n;
    } while (pos < data.size());
    return out;
}

std::vector<TestRecord> TlsTestServer13::Open(TWireloTlsClient& client) { return OpenClientRecords(client, *read_); }

bool TlsTestServer13::ReadClientFinished(TWireloTlsClient& client, bool certificateRequested) {
    TBytes messages;
    for (const TestRecord& r : Open(client)) {
        if (r.type != content::kHandshake) return false;
        messages.insert(messages.end(), r.payload.begin(), r.payload.end());
    }
    // Eight bytes in all: the 4-byte header, an empty context and a 3-byte list length of zero. It
    // is the reply of a client that has no certificate to offer.
    const TBytes emptyCertificate = BuildHandshakeMessage(11, TBytes{0, 0, 0, 0});
    size_t pos = 0;
    if (certificateRequested) {
        if (messages.size() < emptyCertificate.size() ||
            !std::equal(emptyCertificate.begin(), emptyCertificate.end(), messages.begin()))
            return false;
        // Recorded before the expected Finished is computed, because the client's Finished covers
        // its own Certificate.
        Add(emptyCertificate);
        pos = emptyCertificate.size();
    }
    const TBytes expected = BuildHandshakeMessage(
        20, ComputeFinishedVerifyData(params_.PrfHash, clientHandshakeSecret_, TranscriptHash()));
    // Compares all that is left, so a wrong value, a missing message or extra bytes after the
    // Finished return false and the handshake keys stay installed.
    if (TBytes(messages.begin() + static_cast<long>(pos), messages.end()) != expected) return false;
    Add(expected);
    write_ = CreateTls13Protection(params_, serverApplicationSecret_);
    read_ = CreateTls13Protection(params_, clientApplicationSecret_);
    return true;
}

// Call it after the KeyUpdate message has been protected, since that message itself still travels
// under the old keys. Each step derives from the stored secret and overwrites it.
void TlsTestServer13::UpdateWriteKeys() {
    serverApplicationSecret_ = Tls13NextTrafficSecret(params_.PrfHash, serverApplicationSecret_);
    write_ = CreateTls13Protection(params_, serverApplicationSecret_);
}

// The counterpart for the client's direction: open the client's KeyUpdate first, then call this
// before opening what follows it.
void TlsTestServer13::UpdateReadKeys() {
    clientApplicationSecret_ = Tls13NextTrafficSecret(params_.PrfHash, clientApplicationSecret_);
    read_ = CreateTls13Protection(params_, clientApplicationSecret_);
}

}  // namespace quenvail::crypto::tls::testsupport
