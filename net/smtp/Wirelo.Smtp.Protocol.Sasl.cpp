// SASL responses of the mechanisms the client speaks and the base64 of challenges.

#include <array>

#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/Wirelo.Crypto.h"
#include "net/smtp/Wirelo.Smtp.Protocol.h"
#include "platform/rtl/Rtl.Base64.h"

namespace quenvail::net {

namespace {

// Builds the client's side of a SASL exchange and converts between raw bytes and base64 or hex
// text. SaslInitialResponse supplies what goes out together with the AUTH command, and
// SaslChallengeResponse answers the numbered challenges that follow, decoding the challenge for
// the CRAM mechanisms. Both check the credentials before using them and return base64 text without
// a line end. No state is kept between calls, so the caller has to count the challenges. Invalid
// input is reported by exceptions.
[[noreturn]] void BadChallenge() { throw EWireloException("invalid SMTP base64 challenge"); }
[[noreturn]] void BadPadding() { throw EWireloException("invalid SMTP base64 padding"); }

// Runs even for mechanisms that then return an empty response. A NUL must be refused as well as CR
// and LF, because PLAIN uses NUL to separate its fields.
void CheckCredentials(std::string_view user, std::string_view secret) {
    CheckNoLineBreak(user, "SMTP username");
    CheckNoLineBreak(secret, "SMTP password");
}

}  // namespace

std::string Base64EncodeBytes(const uint8_t* data, size_t count) {
    // Returns before a span is formed, so data may be null when count is 0.
    if (count == 0) return std::string();
    return rtl::Base64Encode(std::span<const uint8_t>(data, count));
}

std::string Base64EncodeBytes(std::string_view data) { return rtl::Base64Encode(data); }

TSmtpBytes Base64DecodeChallenge(std::string_view text) {
    text = TrimControls(text);
    // The length is tested after trimming. An empty challenge passes, skips the loop and decodes
    // to no bytes.
    if (text.size() % 4 != 0) BadChallenge();
    TSmtpBytes out;
    out.reserve(text.size() / 4 * 3);
    for (size_t g = 0; g < text.size(); g += 4) {
        const int a = rtl::Base64SextetOf(text[g]);
        const int b = rtl::Base64SextetOf(text[g + 1]);
        if (a < 0 || b < 0) BadChallenge();
        const char c3 = text[g + 2];
        const char c4 = text[g + 3];
        const int c = rtl::Base64SextetOf(c3);
        const int d = rtl::Base64SextetOf(c4);
        // A '=' in third place needs another in fourth place: "QQ=Q" is a padding error, while
        // "QQ?=" fails the next test as a bad challenge.
        if (c3 == '=' && c4 != '=') BadPadding();
        if ((c < 0 && c3 != '=') || (d < 0 && c4 != '=')) BadChallenge();
        const bool padded = c4 == '=';
        // Padding may only end the text, so "QQ==QUJD" is refused at its first group.
        if (padded && g + 4 != text.size()) BadPadding();
        // For "TWE=" the sextets are 19, 22 and 4: 19 << 2 | 22 >> 4 gives 77 ('M'), then 6 << 4 |
        // 4 >> 2 gives 97 ('a'), and the '=' drops the third byte.
        out.push_back(static_cast<uint8_t>((a << 2) | (b >> 4)));
        if (c3 != '=') out.push_back(static_cast<uint8_t>(((b & 0x0F) << 4) | (c >> 2)));
        if (c4 != '=') out.push_back(static_cast<uint8_t>(((c & 0x03) << 6) | d));
    }
    return out;
}

std::string HexLower(const uint8_t* data, size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        // High half first, with leading zeros kept: 0x0F becomes "0f".
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0x0F]);
    }
    return out;
}

std::string SaslInitialResponse(TWireloSmtpAuthMechanism mechanism, std::string_view user,
                                std::string_view secret) {
    CheckCredentials(user, secret);
    crypto::TBytes plain;
    // Declared after plain, so it is destroyed first, while the buffer holding the secret still
    // exists.
    const crypto::TWipeBytesOnExit wipe(plain);
    auto append = [&](std::string_view s) { plain.insert(plain.end(), s.begin(), s.end()); };
    switch (mechanism) {
        case TWireloSmtpAuthMechanism::amXOAuth2:
            append("user=");
            append(user);
            // The literal is split because a hex escape takes as many digits as it can: "\x01auth"
            // would start with the single character 0x1A.
            append("\x01" "auth=Bearer ");
            append(secret);
            append("\x01\x01");
            break;
        case TWireloSmtpAuthMechanism::amPlain:
            // An empty authorisation identity: the server derives it from the user.
            plain.push_back(0);
            // User "bob" and secret "pw" give the seven bytes 0 b o b 0 p w, sent as
            // "AGJvYgBwdw==".
            append(user);
            plain.push_back(0);
            append(secret);
            break;
        default:
            // Empty tells Authenticate to send AUTH with the mechanism name alone and wait for a
            // challenge.
            return std::string();
    }
    return Base64EncodeBytes(plain.data(), plain.size());
}

std::string SaslChallengeResponse(TWireloSmtpAuthMechanism mechanism, int32_t n,
                                  std::string_view challenge, std::string_view user,
                                  std::string_view secret) {
    CheckCredentials(user, secret);
    using M = TWireloSmtpAuthMechanism;
    switch (mechanism) {
        case M::amXOAuth2:
            // The only challenge is the server's error report, answered with an empty line.
            if (n > 0) throw EWireloException("SMTP AUTH sent too many challenges");
            return std::string();
        case M::amCramSha1:
        case M::amCramMd5: {
            if (n > 0) throw EWireloException("SMTP CRAM sent too many challenges");
            const TSmtpBytes data = Base64DecodeChallenge(challenge);
            crypto::TBytes key(secret.begin(), secret.end());
            const crypto::TWipeBytesOnExit wipe(key);
            const crypto::TBytes mac = crypto::ComputeHmac(
                mechanism == M::amCramSha1 ? crypto::TWireloCryptoHashAlgorithm::haSHA1
                                           : crypto::TWireloCryptoHashAlgorithm::haMD5,
                key, data);
            // The text before encoding is the user, a blank and the digest in hex: 32 digits for
            // MD5, 40 for SHA-1.
            std::string answer(user);
            answer += ' ';
            answer += HexLower(mac.data(), mac.size());
            return Base64EncodeBytes(answer);
        }
        case M::amLogin:
            // The prompt text is not looked at; the challenge number alone decides that the user
            // goes first and the secret second.
            if (n == 0) return Base64EncodeBytes(user);
            if (n == 1) return Base64EncodeBytes(secret);
            throw EWireloException("SMTP LOGIN sent too many challenges");
        case M::amPlain:
            if (n > 0) throw EWireloException("SMTP AUTH sent too many challenges");
            return SaslInitialResponse(M::amPlain, user, secret);
        default:
            throw EWireloException("SMTP authentication mechanism is invalid");
    }
}

}  // namespace quenvail::net
