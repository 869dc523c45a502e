// The server's first answer: the ServerHello (or a HelloRetryRequest, which is a ServerHello
// with a fixed random). It settles the version and the suite, and either answers a retry
// with a second ClientHello, starts the TLS 1.3 key schedule, or hands over to the
// TLS 1.0 to 1.2 handshake.

#include "crypto/tls/Wirelo.Tls.Extensions.h"
#include "crypto/tls/Wirelo.Tls.Messages.h"
#include "crypto/tls/Wirelo.Tls.h"

#include <algorithm>
#include <array>
#include <optional>

namespace quenvail::crypto::tls {

namespace {

namespace ext = extension;

// RFC 8446 section 4.1.3.
constexpr std::array<uint8_t, 32> kHelloRetryRequestRandom = {
    0xCF, 0x21, 0xAD, 0x74, 0xE5, 0x9A, 0x61, 0x11, 0xBE, 0x1D, 0x8C, 0x02, 0x1E, 0x65, 0xB8, 0x91,
    0xC2, 0xA2, 0x11, 0x16, 0x7A, 0xBB, 0x8C, 0x5E, 0x07, 0x9E, 0x09, 0xE2, 0xC8, 0xA8, 0x33, 0x9C};
// "DOWNGRD" followed by 0x01 (TLS 1.2) or 0x00 (TLS 1.1 and below).
constexpr std::array<uint8_t, 7> kDowngradePrefix = {'D', 'O', 'W', 'N', 'G', 'R', 'D'};

// What the ServerHello says, read and checked field by field and extension by extension.
struct TServerHello {
    uint16_t legacyVersion = 0;
    TBytes random;
    TBytes sessionId;
    uint16_t suite = 0;
    bool isRetry = false;
    TWireloTlsExtensionTypes extensions;
    uint16_t selectedVersion = 0;
    TBytes cookie;
    TBytes keyShareData;  // read once the version says whether it is a retry
};

// One length-prefixed value that fills the extension's data; anything else, like a value
// that breaks the extension's rule, is refused with the extension's own text.
TBytes ReadWholeVector(const TBytes& data, bool lengthIs16Bit, const char* text, uint8_t alertCode) {
    try {
        TWireloTlsReader reader(data);
        TBytes value = lengthIs16Bit ? reader.ReadVector16() : reader.ReadVector8();
        reader.ExpectEnd();
        return value;
    } catch (const EWireloTlsError&) {
        throw EWireloTlsError(text, alertCode);
    }
}

void ReadExtension(TServerHello& hello, uint16_t type, const TBytes& data) {
    switch (type) {
        case ext::kServerName:
            if (!data.empty()) throw EWireloTlsError("Malformed server-name response", alert::kDecodeError);
            break;
        case ext::kEcPointFormats: {
            constexpr const char* kText = "Unsupported EC point format";
            const TBytes formats = ReadWholeVector(data, false, kText, alert::kIllegalParameter);
            if (std::find(formats.begin(), formats.end(), uint8_t{0}) == formats.end())
                throw EWireloTlsError(kText, alert::kIllegalParameter);
            break;
        }
        case ext::kExtendedMasterSecret:
            if (!data.empty())
                throw EWireloTlsError("Malformed extended-master-secret extension", alert::kDecodeError);
            break;
        case ext::kSupportedVersions:
            // Anything but one version is not a version we offered.
            try {
                TWireloTlsReader reader(data);
                hello.selectedVersion = reader.ReadUInt16();
                reader.ExpectEnd();
            } catch (const EWireloTlsError&) {
                throw EWireloTlsError("Unsupported selected TLS version", alert::kProtocolVersion);
            }
            break;
        case ext::kCookie: {
            constexpr const char* kText = "Empty TLS retry cookie";
            hello.cookie = ReadWholeVector(data, true, kText, alert::kIllegalParameter);
            if (hello.cookie.empty()) throw EWireloTlsError(kText, alert::kIllegalParameter);
            break;
        }
        case ext::kKeyShare:
            hello.keyShareData = data;
            break;
        case ext::kRenegotiationInfo: {
            constexpr const char* kText = "TLS renegotiation is unsupported";
            if (!ReadWholeVector(data, false, kText, alert::kHandshakeFailure).empty())
                throw EWireloTlsError(kText, alert::kHandshakeFailure);
            break;
        }
        default:
            throw EWireloTlsError("Unsolicited TLS ServerHello extension", alert::kUnsupportedExtension);
    }
}

TServerHello ParseServerHello(const TBytes& message) {
    TServerHello hello;
    TWireloTlsReader reader = HandshakeBodyReader(message);
    hello.legacyVersion = reader.ReadUInt16();
    if (hello.legacyVersion < 0x0301 || hello.legacyVersion > 0x0303)
        throw EWireloTlsError("Invalid TLS ServerHello version", alert::kProtocolVersion);
    hello.random = reader.ReadBytes(32);
    hello.isRetry = std::equal(hello.random.begin(), hello.random.end(), kHelloRetryRequestRandom.begin());
    hello.sessionId = reader.ReadVector8();
    hello.suite = reader.ReadUInt16();
    if (reader.ReadUInt8() != 0) throw EWireloTlsError("TLS compression is unsupported", alert::kIllegalParameter);
    if (reader.Remaining() > 0)
        hello.extensions = ReadExtensionBlock(
            reader, [&hello](uint16_t type, const TBytes& data) { ReadExtension(hello, type, data); });
    reader.ExpectEnd();
    return hello;
}

TWireloTlsVersion NegotiatedVersion(const TServerHello& hello) {
    if (hello.extensions.Has(ext::kSupportedVersions)) {
        if (hello.selectedVersion != 0x0304 || hello.legacyVersion != 0x0303)
            throw EWireloTlsError("Unsupported selected TLS version", alert::kProtocolVersion);
        return TWireloTlsVersion::tvTls13;
    }
    if (hello.isRetry) throw EWireloTlsError("HelloRetryRequest has no TLS version", alert::kMissingExtension);
    switch (hello.legacyVersion) {
        case 0x0303: return TWireloTlsVersion::tvTls12;
        case 0x0302: return TWireloTlsVersion::tvTls11;
        default: return TWireloTlsVersion::tvTls10;
    }
}

// The TLS 1.3 key_share: the selected group, and for a ServerHello the server's value.
struct TServerKeyShare {
    uint16_t group = 0;
    TBytes value;
};

TServerKeyShare ReadServerKeyShare(const TServerHello& hello) {
    TWireloTlsReader reader(hello.keyShareData);
    TServerKeyShare share;
    share.group = reader.ReadUInt16();
    if (!hello.isRetry) share.value = reader.ReadVector16();
    reader.ExpectEnd();
    return share;
}

bool HasDowngradeMarker(const TBytes& random) {
    const auto tail = random.end() - 8;
    return std::equal(kDowngradePrefix.begin(), kDowngradePrefix.end(), tail) && (tail[7] == 0x00 || tail[7] == 0x01);
}

// The (EC)DHE result of our private key and the server's share.
TBytes SharedSecretOf(uint16_t code, const TBytes& privateKey, const TBytes& serverValue) {
    if (code == group::kX25519 && serverValue.size() != 32)
        throw EWireloTlsError("Invalid X25519 server key share", alert::kIllegalParameter);
    try {
        return GroupSharedSecret(code, privateKey, serverValue);
    } catch (const EWireloCryptoError&) {
        throw EWireloTlsError("Invalid TLS server key share", alert::kIllegalParameter);
    }
}

}  // namespace

void TWireloTlsClient::HandleServerHello(const TBytes& message) {
    TServerHello hello = ParseServerHello(message);
    TWipeBytesOnExit wipeHello(hello.random, hello.sessionId, hello.cookie);

    version_ = NegotiatedVersion(hello);
    // A retry fixes TLS 1.3: a server that then answers with another version is refused
    // (RFC 8446 section 4.1.4).
    if (retryReceived_ && version_ != TWireloTlsVersion::tvTls13)
        throw EWireloTlsError("TLS retry changed the version", alert::kIllegalParameter);
    if (!GetCipherSuiteParams(hello.suite, version_, suiteParams_))
        throw EWireloTlsError("Server selected an unoffered cipher", alert::kIllegalParameter);

    if (version_ != TWireloTlsVersion::tvTls13) {
        if (hello.sessionId.size() > 32) throw EWireloTlsError("TLS session ID is too long", alert::kIllegalParameter);
        if (hello.extensions.Has(ext::kKeyShare) || hello.extensions.Has(ext::kCookie))
            throw EWireloTlsError("Invalid legacy ServerHello extension", alert::kUnsupportedExtension);
        if (hello.extensions.Has(ext::kServerName) && !sniSent_)
            throw EWireloTlsError("Unsolicited server-name response", alert::kUnsupportedExtension);
        // We always offer TLS 1.3, so a server that could speak it marks any older answer.
        if (HasDowngradeMarker(hello.random))
            throw EWireloTlsError("TLS downgrade marker received", alert::kIllegalParameter);
        cipherSuite_ = hello.suite;
        WipeBytes(serverRandom_);
        serverRandom_ = hello.random;
        extendedMasterSecret_ = hello.extensions.Has(ext::kExtendedMasterSecret);
        transcript_.AddMessage(message);
        step_ = TWireloTlsStep::tsCertificate12;
        return;
    }

    if (!ConstantTimeEqual(hello.sessionId, sessionId_))
        throw EWireloTlsError("TLS 1.3 session ID was not echoed", alert::kIllegalParameter);
    // A retry may leave the key share alone and only ask for its cookie back
    // (RFC 8446 section 4.1.4); a ServerHello always carries the server's share.
    const bool hasKeyShare = hello.extensions.Has(ext::kKeyShare);
    if (!hasKeyShare && !hello.isRetry)
        throw EWireloTlsError("TLS ServerHello has no key share", alert::kMissingExtension);
    for (const uint16_t type :
         {ext::kExtendedMasterSecret, ext::kRenegotiationInfo, ext::kServerName, ext::kEcPointFormats})
        if (hello.extensions.Has(type))
            throw EWireloTlsError("Invalid TLS 1.3 ServerHello extension", alert::kUnsupportedExtension);
    TServerKeyShare share = hasKeyShare ? ReadServerKeyShare(hello) : TServerKeyShare{};
    TWipeBytesOnExit wipeShare(share.value);

    if (hello.isRetry) {
        RequireHandshakeBufferEmpty("TLS HelloRetryRequest");
        if (retryReceived_) throw EWireloTlsError("Second TLS HelloRetryRequest", alert::kUnexpectedMessage);
        if (hasKeyShare && (!IsOfferedGroup(share.group) || share.group == keyShareGroup_))
            throw EWireloTlsError("Invalid TLS retry key-share group", alert::kIllegalParameter);
        // Neither a new group nor a cookie: the second ClientHello would be the first again.
        if (!hasKeyShare && hello.cookie.empty())
            throw EWireloTlsError("TLS HelloRetryRequest asks for no change", alert::kIllegalParameter);
        transcript_.ReplaceWithMessageHash(suiteParams_.PrfHash);
        transcript_.AddMessage(message);
        retryReceived_ = true;
        retrySuite_ = hello.suite;
        WipeBytes(cookie_);
        cookie_ = hello.cookie;
        if (hasKeyShare) CreateKeyShare(share.group);  // else the same share goes again
        const TBytes clientHello = BuildClientHello();
        transcript_.AddMessage(clientHello);
        SendHandshake(clientHello, false);
        return;
    }

    if (hello.extensions.Has(ext::kCookie))
        throw EWireloTlsError("Cookie in final TLS ServerHello", alert::kUnsupportedExtension);
    if (retryReceived_ && hello.suite != retrySuite_)
        throw EWireloTlsError("TLS retry changed cipher suite", alert::kIllegalParameter);
    if (share.group != keyShareGroup_)
        throw EWireloTlsError("Server selected the wrong key share", alert::kIllegalParameter);
    RequireHandshakeBufferEmpty("TLS ServerHello");
    cipherSuite_ = hello.suite;
    WipeBytes(serverRandom_);
    serverRandom_ = hello.random;
    transcript_.AddMessage(message);

    TBytes sharedSecret = SharedSecretOf(share.group, keySharePrivate_, share.value);
    TWipeBytesOnExit wipeShared(sharedSecret);
    DeriveHandshakeKeys(sharedSecret);
    WipeBytes(keySharePrivate_);
    step_ = TWireloTlsStep::tsEncryptedExtensions;
}

}  // namespace quenvail::crypto::tls
