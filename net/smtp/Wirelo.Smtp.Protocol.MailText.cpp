// Encoded words, header folding, quoted-printable and base64 bodies of a mail message.

#include "net/smtp/Wirelo.Smtp.Protocol.MailText.h"

#include "crypto/Wirelo.Crypto.h"
#include "platform/rtl/Rtl.Base64.h"

namespace quenvail::net::mailtext {

namespace {

// Converts header text and bodies into the line-limited forms of mail. Header text goes out as it
// is or through EncodeWords, as NeedsEncoding decides, and FoldHeaderLine then breaks the finished
// line at blanks, including those EncodeWords puts between its words. Bodies go through
// QuotedPrintable or Base64Lines, which set their own line breaks. The functions share no state.
constexpr std::string_view kCrLf = "\r\n";
// "=?UTF-8?B?" + 60 base64 characters + "?=" is 72 characters, within the 75 allowed.
constexpr size_t kEncodedWordBytes = 45;
// A longer word in plain text could not stay within 78 characters when folded.
constexpr size_t kLongestPlainWord = 70;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Text that has to be written as encoded words.
bool NeedsEncoding(std::string_view text) {
    size_t word = 0;
    for (const char c : text) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 32 || b > 126) return true;
        // Only a space ends a word here, because a tab has already returned true above. A run of
        // 70 characters passes and the 71st forces encoding.
        word = c == ' ' ? 0 : word + 1;
        if (word > kLongestPlainWord) return true;
    }
    return false;
}

}  // namespace

std::string EncodeWords(std::string_view text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = std::min(text.size(), pos + kEncodedWordBytes);
        // Back off over UTF-8 continuation bytes so that no character is split; text that
        // is not UTF-8 at all is cut where it is.
        size_t cut = end;
        while (cut > pos && cut < text.size() && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
        // With a three-byte character starting at byte 44, cut moves from 45 to 44 and the
        // character goes whole into the next word. If the back-off reaches pos, end stays put, so
        // the loop always advances.
        if (cut > pos) end = cut;
        if (!out.empty()) out += ' ';
        out += "=?UTF-8?B?";
        out += rtl::Base64Encode(text.substr(pos, end - pos));
        out += "?=";
        pos = end;
    }
    return out;
}

std::string EncodeDisplayName(std::string_view name) {
    CheckNoLineBreak(name, "mail display name");
    if (NeedsEncoding(name)) return EncodeWords(name);
    std::string out = "\"";
    for (const char c : name) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string EncodeHeaderText(std::string_view text) {
    CheckNoLineBreak(text, "mail header");
    return NeedsEncoding(text) ? EncodeWords(text) : std::string(text);
}

std::string FoldHeaderLine(std::string_view line) {
    // A fold goes before a blank that follows a non-blank, past the blank after the colon,
    // and only where non-blank text follows, so that no line is blank.
    const size_t colon = line.find(':');
    // Skips the colon and its blank, so the first line cannot end up holding the name alone. A
    // line without a colon is never folded.
    const size_t first = colon == std::string_view::npos ? line.size() : colon + 2;
    const size_t lastText = line.find_last_not_of(" \t");
    std::string out;
    size_t start = 0;
    size_t candidate = std::string_view::npos;
    auto consider = [&](size_t end) {
        // Breaks at the last candidate once the text up to end is too long. With blanks at 40, 75
        // and 90, the call for 90 sees 90 > 78 and cuts at 75.
        if (end - start > kFoldedLineLength && candidate != std::string_view::npos) {
            out += line.substr(start, candidate - start);
            out += kCrLf;
            // The blank stays as the first character of the next line, which marks it as a
            // continuation.
            start = candidate;
            candidate = std::string_view::npos;
        }
    };
    for (size_t i = first; i < line.size(); ++i) {
        if (!IsBlank(line[i]) || IsBlank(line[i - 1]) || lastText == std::string_view::npos || i > lastText) continue;
        consider(i);
        candidate = i;
    }
    // The text after the last blank has not been measured yet.
    consider(line.size());
    out += line.substr(start);
    out += kCrLf;
    size_t lineStart = 0;
    for (size_t crlf = out.find(kCrLf); crlf != std::string::npos; crlf = out.find(kCrLf, lineStart)) {
        // Catches a piece with no usable blank, which the loop above lets run past 78.
        if (crlf - lineStart > kMaxLineLength) throw EWireloException("mail header line is too long");
        lineStart = crlf + 2;
    }
    return out;
}

std::string QuotedPrintable(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + text.size() / 4 + 2);
    size_t lineLength = 0;
    auto put = [&](std::string_view piece) {
        // Stopping at 75 leaves room for the soft break's "=". An escape arrives as one piece, so
        // it is never split: at length 73 "=20" moves to the next line.
        if (lineLength + piece.size() > 75) {
            out += "=\r\n";
            lineLength = 0;
        }
        out += piece;
        lineLength += piece.size();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b == '\r' || b == '\n') {
            // CR LF, a lone CR and a lone LF each become one CR LF.
            if (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += kCrLf;
            lineLength = 0;
        } else if ((b >= 33 && b <= 60) || (b >= 62 && b <= 126)) {
            put(std::string_view(&text[i], 1));
        } else {
            // '=', blanks, tabs, control bytes and bytes above 126 end up here. A space becomes
            // "=20", so no output line ends in a bare blank that transport could strip.
            const char escaped[3] = {'=', kHex[b >> 4], kHex[b & 0x0F]};
            put(std::string_view(escaped, 3));
        }
    }
    // "abc" and "abc\n" therefore give the same output, which is why BuildMessage adds a line
    // break of its own before a boundary.
    if (out.size() < 2 || out.compare(out.size() - 2, 2, kCrLf) != 0) out += kCrLf;
    return out;
}

std::string Base64Lines(const TSmtpBytes& data) {
    const std::string text = rtl::Base64Encode(std::span<const uint8_t>(data.data(), data.size()));
    if (text.empty()) return std::string(kCrLf);
    std::string out;
    out.reserve(text.size() + text.size() / 76 * 2 + 2);
    for (size_t pos = 0; pos < text.size(); pos += 76) {
        out += std::string_view(text).substr(pos, 76);
        out += kCrLf;
    }
    return out;
}

std::string QuoteParam(std::string_view value) {
    CheckNoLineBreak(value, "MIME parameter");
    std::string out;
    for (const char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string RandomToken(std::string_view prefix) {
    const crypto::TBytes bytes = crypto::GenerateRandomBytes(16);
    return std::string(prefix) + HexLower(bytes.data(), bytes.size());
}

}  // namespace quenvail::net::mailtext
