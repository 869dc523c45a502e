/*
 * Plays the server in TLS handshakes up to version 1.2, so that a real client engine can be driven
 * step by step and its bytes checked. Keys and certificates come from openssl and Python once per
 * suite; the messages are built field by field and signed with those keys. The handshake runs in a
 * fixed order: the hellos, the server's first flight, the client's flight, which yields the
 * session keys, and then the server's ChangeCipherSpec and Finished. A running transcript ties the
 * steps together, so each handshake message must enter it once and in wire order. The fixture at
 * the end wraps this order for the tests.
 */
#include "crypto/tls/tests/TlsTestServer12.h"

#include "crypto/Wirelo.Crypto.h"
#include "crypto/pk/Wirelo.Crypto.Backend.Nist.h"
#include "crypto/tests/CryptoTestSupport.h"
#include "crypto/tls/Wirelo.Tls.Messages.h"
#include "crypto/tls/tests/PeerKeyTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quenvail::crypto::tls::testsupport {

namespace {

using HA = TWireloCryptoHashAlgorithm;
using ::quenvail::crypto::testsupport::Hex;

constexpr uint8_t kCertificateType = 11;
constexpr uint8_t kServerKeyExchangeType = 12;
constexpr uint8_t kCertificateRequestType = 13;
constexpr uint8_t kServerHelloDoneType = 14;
constexpr uint8_t kClientKeyExchangeType = 16;
constexpr uint8_t kFinishedType = 20;
// In the TLS 1.2 algorithm pair the high byte 4 stands for SHA-256 and the low byte 1 for RSA.
constexpr uint16_t kRsaPkcs1Sha256 = 0x0401;

// Keys by openssl; python3 prints the numbers as hex lines in a fixed order.
const char* const kCredentialScript =
    "cd \"$1\" || exit 1\n"
    "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out rsa.pem 2>/dev/null || exit 1\n"
    "openssl req -x509 -new -key rsa.pem -subj /CN=tls12-rsa -days 2 -outform DER -out rsa.der || exit 1\n"
    "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec.pem || exit 1\n"
    "openssl req -x509 -new -key ec.pem -subj /CN=tls12-ec -days 2 -outform DER -out ec.der || exit 1\n"
    "openssl genpkey -genparam -algorithm DH -pkeyopt group:ffdhe2048 -out dh2048.pem || exit 1\n"
    "openssl genpkey -genparam -algorithm DH -pkeyopt group:ffdhe8192 -out dh8192.pem || exit 1\n";

// The directory arrives on standard input, and seven hex lines come out in the order
// MakeServer12Credentials indexes them. h drops leading zero bytes unless given a size, so the RSA
// private exponent is padded to the modulus length and the EC key to 32 bytes.
const char* const kNumbersScript = R"(
import sys
from cryptography.hazmat.primitives import serialization as s
d = sys.stdin.read().strip()
def h(n, size=0): return n.to_bytes(max(size, (n.bit_length() + 7) // 8), 'big').hex()
rsa = s.load_pem_private_key(open(d + '/rsa.pem', 'rb').read(), None).private_numbers()
ec = s.load_pem_private_key(open(d + '/ec.pem', 'rb').read(), None).private_numbers()
print(open(d + '/rsa.der', 'rb').read().hex())
print(h(rsa.public_numbers.n))
print(h(rsa.d, (rsa.public_numbers.n.bit_length() + 7) // 8))
print(open(d + '/ec.der', 'rb').read().hex())
print(h(ec.private_value, 32))
for name in ('dh2048.pem', 'dh8192.pem'):
    print(h(s.load_pem_parameters(open(d + '/' + name, 'rb').read()).parameter_numbers().p))
)";

// Brings a big-endian number to exactly size bytes: {1, 2} at size 4 becomes 00 00 01 02, and {1,
// 2, 3} at size 2 keeps the low end, 02 03.
TBytes FitTo(const TBytes& value, size_t size) {
    TBytes out(size - std::min(size, value.size()), 0);
    out.insert(out.end(), value.end() - static_cast<long>(std::min(size, value.size())), value.end());
    return out;
}

// EMSA-PKCS1-v1_5 block of a digest (with or without DigestInfo) for the private operation.
TBytes Pkcs1SignatureBlock(const TBytes& payload, size_t modulusLength) {
    // The FF run fills whatever is left: a 51-byte payload (19 of DigestInfo, 32 of SHA-256) under
    // a 128-byte modulus gets 128 - 51 - 3 = 74 of them. The payload must be at least three bytes
    // shorter than the modulus, because the subtraction is unsigned.
    TBytes block{0x00, 0x01};
    block.insert(block.end(), modulusLength - payload.size() - 3, 0xFF);
    block.push_back(0x00);
    block.insert(block.end(), payload.begin(), payload.end());
    return block;
}

uint16_t RecordVersionOf(TWireloTlsVersion version) { return TlsVersionToWire(version); }

}  // namespace

TlsServer12Credentials MakeServer12Credentials() {
    TempDir dir;
    TlsServer12Credentials credentials;
    const auto made = RunShell(kCredentialScript, dir.Path());
    EXPECT_TRUE(made.Ok()) << made.Describe();
    // ASSERT macros return void and cannot be used in a function with a result, so a failure is
    // recorded by EXPECT and empty credentials go back. Begin recognises them by the empty
    // rsaModulus.
    if (!made.Ok()) return credentials;
    const std::vector<std::string> lines = PythonOutputLines(kNumbersScript, dir.Path());
    EXPECT_EQ(lines.size(), 7u);
    if (lines.size() != 7) return credentials;
    credentials.rsaCertificate = Hex(lines[0]);
    credentials.rsaModulus = Hex(lines[1]);
    credentials.rsaPrivateExponent = Hex(lines[2]);
    credentials.ecCertificate = Hex(lines[3]);
    credentials.ecPrivateKey = Hex(lines[4]);
    credentials.dhPrime2048 = Hex(lines[5]);
    credentials.dhPrime8192 = Hex(lines[6]);
    return credentials;
}

TlsTestServer12::TlsTestServer12(const TlsServer12Credentials& credentials, const TlsServer12Options& options)
    : credentials_(credentials), options_(options) {
    EXPECT_TRUE(GetCipherSuiteParams(options.suite, options.version, params_)) << "suite " << options.suite;
    serverRandom_ = GenerateRandomBytes(32);
    // Settled once here, so that CertificateMessage and SignParams pick the same key. Anything but
    // ECDSA authentication gets the RSA certificate; a kind set by the test is kept even if it
    // does not suit the suite.
    if (options_.certificate == TestCertificateKind::byAuthentication)
        options_.certificate = params_.Authentication == TWireloTlsAuthentication::auEcdsa ? TestCertificateKind::ec
                                                                                           : TestCertificateKind::rsa;
}

TlsTestServer12::~TlsTestServer12() = default;

void TlsTestServer12::StartClient(TWireloTlsClient& client) {
    client.StartHandshake();
    // This drains the client's queue, so the output read later by ReadClientFlight starts with the
    // client's second flight. The ClientHello must enter the transcript before Flight adds the
    // ServerHello.
    const TestClientHello hello = TakeClientHello(client);
    clientRandom_ = hello.random;
    transcript_.AddMessage(hello.message);
    const TBytes serverHello = ServerHelloMessage(hello.sessionId);
    ASSERT_EQ(Feed(client, Flight({serverHello})), TWireloTlsProcessResult::prProgressed) << client.ErrorText();
    ASSERT_EQ(client.Step(), TWireloTlsStep::tsCertificate12);
}

TBytes TlsTestServer12::ServerHelloMessage(const TBytes& sessionId) const {
    TWireloTlsWriter body;
    body.WriteUInt16(RecordVersion());
    body.WriteBytes(serverRandom_);
    body.WriteVector8(sessionId);
    body.WriteUInt16(options_.suite);
    body.WriteUInt8(0);
    TWireloTlsWriter extensions;
    extensions.WriteUInt16(0xFF01);  // renegotiation_info, empty: a first handshake
    // The single zero is the extension's own inner length, so the wire shows ff01 0001 00.
    extensions.WriteVector16(TBytes{0});
    // InstallKeys uses the same option when it derives the master secret; the two have to agree or
    // the client's Finished will not open.
    if (options_.extendedMasterSecret) {
        extensions.WriteUInt16(23);
        extensions.WriteVector16(TBytes());
    }
    body.WriteVector16(extensions.TakeBytes());
    return BuildHandshakeMessage(2, body.TakeBytes());
}

TBytes TlsTestServer12::CertificateMessage() const {
    const TBytes& der = options_.certificate == TestCertificateKind::ec ? credentials_.ecCertificate
                                                                         : credentials_.rsaCertificate;
    // Two 24-bit lengths are nested: a 500-byte certificate gets 500 in front of it, and the list
    // around it gets 503.
    TWireloTlsWriter entries;
    entries.WriteUInt24(static_cast<uint32_t>(der.size()));
    entries.WriteBytes(der);
    TWireloTlsWriter body;
    const TBytes list = entries.TakeBytes();
    body.WriteUInt24(static_cast<uint32_t>(list.size()));
    body.WriteBytes(list);
    return BuildHandshakeMessage(kCertificateType, body.TakeBytes());
}

TBytes TlsTestServer12::SignParams(const TBytes& params) const {
    // Both randoms are signed ahead of the parameters, which ties the signature to this handshake.
    // clientRandom_ is therefore needed first, and StartClient sets it.
    const TBytes data = Concat({clientRandom_, serverRandom_, params});
    const bool legacy = IsLegacyTlsVersion(options_.version);
    TWireloTlsWriter out;
    if (options_.certificate == TestCertificateKind::ec) {
        const TBytes digest = ComputeHash(legacy ? HA::haSHA1 : HA::haSHA256, data);
        // Only TLS 1.2 names the algorithm in front of the signature; in the older versions the
        // key type alone implies the hash.
        if (!legacy) out.WriteUInt16(kEcdsaP256Sha256);
        out.WriteVector16(NistEcdsaSign(TWireloCryptoCurve::ecP256, digest, credentials_.ecPrivateKey));
    } else {
        // TLS 1.0/1.1: MD5 then SHA-1, no DigestInfo; TLS 1.2: DigestInfo of SHA-256.
        const TBytes payload = legacy ? Concat({ComputeHash(HA::haMD5, data), ComputeHash(HA::haSHA1, data)})
                                      : Concat({Hex("3031300d060960864801650304020105000420"),
                                                ComputeHash(HA::haSHA256, data)});
        const TBytes& n = credentials_.rsaModulus;
        if (!legacy) out.WriteUInt16(kRsaPkcs1Sha256);
        out.WriteVector16(ModPowSecret(Pkcs1SignatureBlock(payload, n.size()), credentials_.rsaPrivateExponent, n));
    }
    return out.TakeBytes();
}

TBytes TlsTestServer12::DheServerKeyExchange(const TBytes& prime, const TBytes& generator,
                                             const TBytes& serverShare) const {
    TWireloTlsWriter params;
    params.WriteVector16(prime);
    params.WriteVector16(generator);
    params.WriteVector16(serverShare);
    // The bytes that are sent are the very bytes that are signed. Prime, generator and share come
    // from the caller, so a test can present other groups with a valid signature.
    const TBytes signedParams = params.TakeBytes();
    return BuildHandshakeMessage(kServerKeyExchangeType, Concat({signedParams, SignParams(signedParams)}));
}

TBytes TlsTestServer12::ServerKeyExchangeMessage() {
    if (params_.KeyExchange == TWireloTlsKeyExchange::kxDhe) {
        // The exponent is kept for Premaster, which raises the client's share to it. Each call
        // replaces it, so only the latest message matches.
        dheExponent_ = GenerateRandomBytes(32);
        const TBytes share = ModPowSecret(TBytes{2}, dheExponent_, credentials_.dhPrime2048);
        return DheServerKeyExchange(credentials_.dhPrime2048, TBytes{2}, share);
    }
    TBytes point;
    switch (options_.group) {
        case 23:
            ecdhePrivate_ = GenerateRandomBytes(32);
            point = EcPublicKey(TWireloCryptoCurve::ecP256, ecdhePrivate_);
            break;
        case 24:
            ecdhePrivate_ = GenerateRandomBytes(48);
            point = EcPublicKey(TWireloCryptoCurve::ecP384, ecdhePrivate_);
            break;
        // Any group other than 23 (P-256) and 24 (P-384) gets an X25519 key, while the message
        // still carries the number from the options. Premaster branches the same way.
        default:
            ecdhePrivate_ = GenerateRandomBytes(32);
            point = X25519PublicKey(ecdhePrivate_);
            break;
    }
    TWireloTlsWriter params;
    params.WriteUInt8(3);
    params.WriteUInt16(options_.group);
    params.WriteVector8(point);
    const TBytes signedParams = params.TakeBytes();
    return BuildHandshakeMessage(kServerKeyExchangeType, Concat({signedParams, SignParams(signedParams)}));
}

TBytes TlsTestServer12::CertificateRequestMessage() const {
    TWireloTlsWriter body;
    body.WriteVector8(TBytes{1, 64});  // rsa_sign, ecdsa_sign
    // TLS 1.2 adds the list of accepted signature algorithms, here 0401 and 0403; the older
    // message has no such field and would not parse with it.
    if (!IsLegacyTlsVersion(options_.version)) body.WriteVector16(TBytes{0x04, 0x01, 0x04, 0x03});
    body.WriteVector16(Concat({TBytes{0, 3}, Hex("414243")}));  // one authority name
    return BuildHandshakeMessage(kCertificateRequestType, body.TakeBytes());
}

TBytes TlsTestServer12::ServerHelloDoneMessage() { return BuildHandshakeMessage(kServerHelloDoneType, TBytes()); }

std::vector<TBytes> TlsTestServer12::FirstFlightMessages() {
    std::vector<TBytes> messages{CertificateMessage()};
    // With static RSA the client encrypts the premaster to the certificate's key, so there are no
    // ephemeral parameters to send. In the other cases this call draws a new ephemeral key, so the
    // flight should be built once per handshake.
    if (params_.KeyExchange != TWireloTlsKeyExchange::kxRsa) messages.push_back(ServerKeyExchangeMessage());
    if (options_.requestCertificate) messages.push_back(CertificateRequestMessage());
    messages.push_back(ServerHelloDoneMessage());
    return messages;
}

TBytes TlsTestServer12::PlaintextRecord(uint8_t contentType, const TBytes& payload) const {
    return BuildPlaintextRecord(contentType, payload, RecordVersionOf(options_.version));
}

TBytes TlsTestServer12::Flight(const std::vector<TBytes>& messages) {
    TBytes payload;
    for (const TBytes& message : messages) {
        // Packing a message counts as sending it: running the same message through Flight twice
        // would hash it twice and break both Finished values. All messages share one record, so
        // together they must stay within 16384 bytes.
        transcript_.AddMessage(message);
        payload.insert(payload.end(), message.begin(), message.end());
    }
    return PlaintextRecord(content::kHandshake, payload);
}

TBytes TlsTestServer12::Premaster(const TBytes& body) const {
    TWireloTlsReader reader(body);
    switch (params_.KeyExchange) {
        case TWireloTlsKeyExchange::kxEcdhe: {
            const TBytes point = reader.ReadVector8();
            reader.ExpectEnd();
            if (options_.group == 23) return EcdhSharedSecret(TWireloCryptoCurve::ecP256, ecdhePrivate_, point);
            if (options_.group == 24) return EcdhSharedSecret(TWireloCryptoCurve::ecP384, ecdhePrivate_, point);
            return X25519SharedSecret(ecdhePrivate_, point);
        }
        case TWireloTlsKeyExchange::kxDhe: {
            const TBytes clientShare = reader.ReadVector16();
            reader.ExpectEnd();
            TBytes shared = ModPowSecret(clientShare, dheExponent_, credentials_.dhPrime2048);
            // TLS up to 1.2 strips leading zero bytes from a finite-field shared secret, so 00 5a
            // 01 becomes 5a 01. Without this about one handshake in 256 would derive different
            // keys. The elliptic curve secrets above keep their full length.
            shared.erase(shared.begin(), std::find_if(shared.begin(), shared.end(), [](uint8_t b) { return b != 0; }));
            return shared;
        }
        default: {
            const TBytes encrypted = reader.ReadVector16();
            reader.ExpectEnd();
            const TBytes& n = credentials_.rsaModulus;
            // The ciphertext is a number, so it is first brought to the modulus length. In a
            // 128-byte block the separator checked below sits at index 79 and the premaster fills
            // 80 to 127.
            const TBytes block = ModPowSecret(FitTo(encrypted, n.size()), credentials_.rsaPrivateExponent, n);
            // 00 02, non-zero padding, 00, then the 48-byte premaster.
            EXPECT_EQ(block[0], 0x00);
            EXPECT_EQ(block[1], 0x02);
            EXPECT_EQ(block[block.size() - 49], 0x00);
            return TBytes(block.end() - 48, block.end());
        }
    }
}

void TlsTestServer12::InstallKeys(const TBytes& premaster) {
    // For the extended master secret this hash has to end with ClientKeyExchange, so the call
    // belongs after that message is added and before the client's Finished is.
    const TBytes sessionHash = TlsHandshakeHash(options_.version, params_.PrfHash, transcript_);
    masterSecret_ = ComputeMasterSecret(options_.version, params_.PrfHash, premaster, options_.extendedMasterSecret,
                                        sessionHash, clientRandom_, serverRandom_);
    const TWireloTlsKeyBlock keys = ComputeKeyBlock(params_, masterSecret_, clientRandom_, serverRandom_);
    // The directions are crossed: the server opens records with the client's keys and seals its
    // own with the server's.
    readProtection_ = std::make_unique<TWireloTlsRecordProtection>(options_.version, params_, keys.ClientKey,
                                                                   keys.ClientIv, keys.ClientMacKey);
    writeProtection_ = std::make_unique<TWireloTlsRecordProtection>(options_.version, params_, keys.ServerKey,
                                                                    keys.ServerIv, keys.ServerMacKey);
}

std::vector<TestRecord> TlsTestServer12::ReadClientFlight(const TBytes& output) {
    std::vector<TestRecord> records = SplitRecords(output);
    // ClientKeyExchange, ChangeCipherSpec and Finished take one record each, and a requested
    // certificate adds one in front. The count has no place for a CertificateVerify. On a mismatch
    // the function returns early, before indexing, and no keys are installed.
    const size_t expected = options_.requestCertificate ? 4 : 3;
    EXPECT_EQ(records.size(), expected);
    if (records.size() != expected) return records;
    size_t next = 0;
    for (const TestRecord& r : records) EXPECT_EQ(r.version, RecordVersion());
    if (options_.requestCertificate) {
        EXPECT_EQ(records[0].type, content::kHandshake);
        transcript_.AddMessage(records[next++].payload);
    }
    const TestRecord& keyExchange = records[next++];
    EXPECT_EQ(keyExchange.type, content::kHandshake);
    EXPECT_EQ(keyExchange.payload[0], kClientKeyExchangeType);
    transcript_.AddMessage(keyExchange.payload);
    // The first four bytes are the handshake type and length; Premaster expects only the body.
    clientKeyExchangeBody_.assign(keyExchange.payload.begin() + 4, keyExchange.payload.end());
    InstallKeys(Premaster(clientKeyExchangeBody_));

    const TestRecord& changeCipherSpec = records[next++];
    EXPECT_EQ(changeCipherSpec.type, content::kChangeCipherSpec);
    EXPECT_EQ(changeCipherSpec.payload, TBytes{1});

    const TestRecord& finishedRecord = records[next];
    EXPECT_EQ(finishedRecord.type, content::kHandshake);
    uint8_t innerType = 0;
    TBytes finished;
    readProtection_->Unprotect(finishedRecord.type, finishedRecord.version, finishedRecord.payload, innerType, finished);
    // The client's Finished covers everything before itself, so the expected value is computed
    // before the message joins the transcript. It is added afterwards because the server's
    // Finished covers it.
    const TBytes expectedVerify =
        ComputeLegacyFinished(options_.version, params_.PrfHash, masterSecret_, "client finished",
                              TlsHandshakeHash(options_.version, params_.PrfHash, transcript_));
    EXPECT_EQ(finished, BuildHandshakeMessage(kFinishedType, expectedVerify)) << "client Finished";
    transcript_.AddMessage(finished);
    return records;
}

TBytes TlsTestServer12::FinishedRecord(bool corrupt) {
    TBytes verify = ComputeLegacyFinished(options_.version, params_.PrfHash, masterSecret_, "server finished",
                                          TlsHandshakeHash(options_.version, params_.PrfHash, transcript_));
    // One flipped bit keeps the length and the record protection valid, so only the verify data
    // itself can be refused.
    if (corrupt) verify.back() ^= 0x01;
    const TBytes finished = BuildHandshakeMessage(kFinishedType, verify);
    transcript_.AddMessage(finished);
    return ProtectedRecord(content::kHandshake, finished);
}

TBytes TlsTestServer12::ProtectedRecord(uint8_t contentType, const TBytes& plaintext) {
    TBytes record;
    // Needs the keys from ReadClientFlight. TLS numbers protected records implicitly, so they must
    // reach the client in the order they were made here.
    writeProtection_->Protect(record, contentType, plaintext);
    return record;
}

std::vector<TestRecord> TlsTestServer12::OpenRecords(const TBytes& output) {
    std::vector<TestRecord> records = SplitRecords(output);
    // Records are opened in arrival order for the same reason, and type and payload are replaced
    // by what was inside.
    for (TestRecord& r : records) {
        uint8_t innerType = r.type;
        TBytes plaintext;
        readProtection_->Unprotect(r.type, r.version, r.payload, innerType, plaintext);
        r.type = innerType;
        r.payload = std::move(plaintext);
    }
    return records;
}

// Shared by the tests of a suite, since making the keys starts external programs.
std::unique_ptr<TlsServer12Credentials> TlsClient12Fixture::credentials_;

void TlsClient12Fixture::SetUpTestSuite() {
    credentials_ = std::make_unique<TlsServer12Credentials>(MakeServer12Credentials());
}

void TlsClient12Fixture::TearDownTestSuite() { credentials_.reset(); }

void TlsClient12Fixture::Begin(const TlsServer12Options& options) {
    // The ASSERT ends only this function, so callers must check for a fatal failure themselves.
    ASSERT_FALSE(Credentials().rsaModulus.empty()) << "no server keys";
    client_ = std::make_unique<TWireloTlsClient>("tls12.test");
    server_ = std::make_unique<TlsTestServer12>(Credentials(), options);
    server_->StartClient(*client_);
}

void TlsClient12Fixture::RunToClientFlight() {
    ASSERT_EQ(Feed(*client_, server_->Flight(server_->FirstFlightMessages())),
              TWireloTlsProcessResult::prProgressed)
        << client_->ErrorText();
    // The client has sent its Finished and now waits for the server's ChangeCipherSpec.
    ASSERT_EQ(client_->Step(), TWireloTlsStep::tsChangeCipherSpec);
    clientFlight_ = server_->ReadClientFlight(DrainOutput(*client_));
}

void TlsClient12Fixture::Establish(const TlsServer12Options& options) {
    ASSERT_NO_FATAL_FAILURE(Begin(options));
    ASSERT_NO_FATAL_FAILURE(RunToClientFlight());
    // ReadClientFlight reports through EXPECT, which the fatal checks above do not notice. After a
    // wrong record count there would be no write keys, and FinishedRecord would dereference a null
    // pointer.
    ASSERT_FALSE(HasFailure());
    // ChangeCipherSpec goes first, because it tells the client that the next record is protected.
    const TBytes finish = Concat({server_->ChangeCipherSpecRecord(), server_->FinishedRecord()});
    ASSERT_EQ(Feed(*client_, finish), TWireloTlsProcessResult::prProgressed) << client_->ErrorText();
    ASSERT_TRUE(client_->HandshakeComplete());
    ASSERT_EQ(client_->State(), TWireloTlsState::tlsEstablished);
    // In a full handshake the client's Finished comes before the server's, so nothing is left for
    // the client to send.
    ASSERT_EQ(client_->PendingOutput(), 0);
}

}  // namespace quenvail::crypto::tls::testsupport
