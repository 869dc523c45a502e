// The one ClientHello this client sends, the ephemeral key share it carries, and the rule
// that decides whether the server name goes out.
#include "crypto/tls/Wirelo.Tls.h"

#include "crypto/Wirelo.Crypto.Support.h"
#include "crypto/tls/Wirelo.Tls.HostName.h"
#include "crypto/tls/Wirelo.Tls.Messages.h"

#include <algorithm>
#include <array>

namespace quenvail::crypto::tls {

namespace {

// Turns the client's stored state into the bytes of its opening handshake message. CreateKeyShare
// fills the private key, public share and group fields, and BuildClientHello reads them together
// with the client random, the session id and the cookie, so a key share has to exist before the
// message is built. The extensions collect in a writer of their own and enter the body last, as
// one length-prefixed block. CreateKeyShare also serves the older handshake, when the server picks
// another group in its ServerKeyExchange.
constexpr int kKeyShareAttempts = 128;

// An international name goes out as its A-labels; any other name exactly as given.
std::string SniHostName(const std::string& serverName) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // as below 0x80.
    if (std::all_of(serverName.begin(), serverName.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; }))
        return serverName;
    // If normalizing fails or yields an IP address, the original text goes on, and
    // EncodeServerName then raises for its non-ASCII bytes.
    const auto host = NormalizeHostName(serverName);
    return host && !host->IsIpAddress() ? host->DnsName : serverName;
}

// Every connection offers the same lists in the same order.
constexpr std::array<uint16_t, 34> kCipherSuites = {
    0x1301, 0x1303, 0x1302, 0xC02F, 0xC02B, 0xCCA8, 0xCCA9, 0xC030, 0xC02C, 0x009E, 0x009F, 0x009C,
    0x009D, 0xC027, 0xC028, 0xC013, 0xC014, 0xC012, 0xC023, 0xC024, 0xC009, 0xC00A, 0xC008, 0x0067,
    0x006B, 0x0033, 0x0039, 0x0016, 0x003C, 0x003D, 0x002F, 0x0035, 0x000A,
    0x00FF,  // renegotiation signalling value
};
constexpr std::array<uint16_t, 3> kGroups = {group::kX25519, group::kSecp256r1, group::kSecp384r1};
constexpr std::array<uint16_t, 11> kSignatureSchemes = {0x0804, 0x0403, 0x0805, 0x0503, 0x0806, 0x0603,
                                                        0x0401, 0x0501, 0x0601, 0x0203, 0x0201};
constexpr std::array<uint16_t, 4> kVersions = {0x0304, 0x0303, 0x0302, 0x0301};

void WriteExtension(TWireloTlsWriter& out, uint16_t type, const TBytes& data) {
    out.WriteUInt16(type);
    out.WriteVector16(data);
}

template <size_t N>
TBytes UInt16List(const std::array<uint16_t, N>& values) {
    // The result has no length prefix, since callers differ: the suites take a 16-bit one, the
    // versions an 8-bit one. Four versions give 8 bytes.
    TWireloTlsWriter list;
    for (const uint16_t value : values) list.WriteUInt16(value);
    return list.TakeBytes();
}

}  // namespace

void TWireloTlsClient::CreateKeyShare(uint16_t code) {
    // Checked before anything is wiped, so a refused group leaves the current pair intact. The
    // code may come from the server, hence illegal_parameter.
    if (!IsOfferedGroup(code))
        throw EWireloTlsError("Unsupported TLS key-share group", alert::kIllegalParameter);
    WipeBytes(keySharePrivate_);
    WipeBytes(keySharePublic_);
    // Zero marks "no pair": if generation throws below, the old group cannot stand beside wiped
    // keys.
    keyShareGroup_ = 0;

    TBytes privateKey;
    TBytes publicKey;
    const TWipeBytesOnExit wipe(privateKey, publicKey);
    if (code == group::kX25519) {
        privateKey = GenerateRandomBytes(32);
        publicKey = X25519PublicKey(privateKey);
    } else {
        const TWireloCryptoCurve curve = GroupCurve(code);
        const int64_t size = code == group::kSecp256r1 ? 32 : 48;
        // Attempts count from 0, so 128 refused scalars end in the throw. X25519 needs no such
        // loop, as any 32 bytes serve as its private key.
        for (int attempt = 0; publicKey.empty(); ++attempt) {
            if (attempt == kKeyShareAttempts)
                throw EWireloTlsError("Unable to generate a TLS key share", alert::kInternalError);
            WipeBytes(privateKey);
            privateKey = GenerateRandomBytes(size);
            try {
                publicKey = EcPublicKey(curve, privateKey);
            } catch (const EWireloCryptoError&) {
                // A scalar of zero or at least the group order: draw another.
                WipeBytes(publicKey);
            }
        }
    }
    // The fields change only once both halves exist. The swap leaves the wiped old values in the
    // locals.
    keySharePrivate_.swap(privateKey);
    keySharePublic_.swap(publicKey);
    keyShareGroup_ = code;
}

TBytes TWireloTlsClient::BuildClientHello() {
    // Kept in a field because HandleEncryptedExtensions accepts a server_name answer only when the
    // name was sent.
    sniSent_ = !serverName_.empty() && !IsIPLiteral(serverName_);

    TWireloTlsWriter extensions;
    if (sniSent_) {
        TWireloTlsWriter entry;
        entry.WriteUInt8(0);  // host_name
        // Three lengths nest here. A 9-byte name makes a 12-byte entry (type, length, name), a
        // 14-byte list and an 18-byte extension.
        entry.WriteVector16(EncodeServerName(SniHostName(serverName_)));
        TWireloTlsWriter list;
        list.WriteVector16(entry.TakeBytes());
        WriteExtension(extensions, extension::kServerName, list.TakeBytes());
    }
    {
        TWireloTlsWriter groups;
        groups.WriteVector16(UInt16List(kGroups));
        WriteExtension(extensions, extension::kSupportedGroups, groups.TakeBytes());
    }
    // A list of one format, uncompressed, which is the only one CheckServerPoint accepts for the P
    // curves.
    WriteExtension(extensions, extension::kEcPointFormats, TBytes{0x01, 0x00});
    {
        TWireloTlsWriter schemes;
        schemes.WriteVector16(UInt16List(kSignatureSchemes));
        WriteExtension(extensions, extension::kSignatureAlgorithms, schemes.TakeBytes());
    }
    WriteExtension(extensions, extension::kExtendedMasterSecret, TBytes{});
    // The single byte is the length of an empty renegotiated_connection, as a first handshake
    // requires.
    WriteExtension(extensions, extension::kRenegotiationInfo, TBytes{0x00});
    {
        TWireloTlsWriter versions;
        versions.WriteVector8(UInt16List(kVersions));
        WriteExtension(extensions, extension::kSupportedVersions, versions.TakeBytes());
    }
    if (!cookie_.empty()) {
        TWireloTlsWriter cookie;
        cookie.WriteVector16(cookie_);
        WriteExtension(extensions, extension::kCookie, cookie.TakeBytes());
    }
    {
        // Just one share is offered: for X25519 a 36-byte entry in a 38-byte extension body.
        TWireloTlsWriter entry;
        entry.WriteUInt16(keyShareGroup_);
        entry.WriteVector16(keySharePublic_);
        TWireloTlsWriter shares;
        shares.WriteVector16(entry.TakeBytes());
        WriteExtension(extensions, extension::kKeyShare, shares.TakeBytes());
    }

    TWireloTlsWriter body;
    body.WriteUInt16(0x0303);  // legacy_version; the real offer is supported_versions
    body.WriteBytes(clientRandom_);
    body.WriteVector8(sessionId_);
    body.WriteVector16(UInt16List(kCipherSuites));
    body.WriteVector8(TBytes{0x00});  // the null compression method only
    body.WriteVector16(extensions.TakeBytes());
    TBytes bodyBytes = body.TakeBytes();
    const TWipeBytesOnExit wipeBody(bodyBytes);
    return BuildHandshakeMessage(handshake::kClientHello, bodyBytes);
}

bool IsIPLiteral(const std::string& text) {
    // A DNS name cannot hold a colon, so one colon is enough to count as IPv6; the rest of the
    // text is not parsed.
    return text.find(':') != std::string::npos || IsIPv4Literal(text);
}

bool IsIPv4Literal(const std::string& text) {
    int parts = 0;
    int digits = 0;
    int value = 0;
    for (const char c : text) {
        if (c == '.') {
            // parts counts the dots. "1..2.3" fails on the empty part and a fourth dot fails at
            // once.
            if (digits == 0 || ++parts == 4) return false;
            digits = 0;
            value = 0;
        } else if (c >= '0' && c <= '9') {
            if (++digits > 3) return false;
            value = value * 10 + (c - '0');
            if (value > 255) return false;
        } else {
            return false;
        }
    }
    return parts == 3 && digits > 0;
}

TBytes EncodeServerName(const std::string& text) {
    // The text is UTF-8 already; its bytes go out as they are (no folding, no IDNA).
    if (text.empty() || text.size() > 253)
        throw EWireloTlsError("TLS server name has an invalid length", alert::kInternalError);
    for (const char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 0x01 || byte > 0x7F)
            throw EWireloTlsError("TLS server name must be an ASCII DNS name", alert::kInternalError);
    }
    return TBytes(text.begin(), text.end());
}

}  // namespace quenvail::crypto::tls
