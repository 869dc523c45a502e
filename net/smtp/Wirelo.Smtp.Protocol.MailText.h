#pragma once
// The text forms of a mail message: encoded words, header lines, quoted-printable and
// base64 bodies. Internal to the message builder; exposed for its tests.

#include <string>
#include <string_view>

#include "net/smtp/Wirelo.Smtp.Protocol.h"

namespace quenvail::net::mailtext {

// Longest header line the builder aims at (RFC 5322 section 2.1.1) and the hard limit.
inline constexpr size_t kFoldedLineLength = 78;
inline constexpr size_t kMaxLineLength = 998;

// RFC 2047 "B" encoded words of UTF-8 text, each at most 75 characters and cut between
// characters, separated by blanks.
std::string EncodeWords(std::string_view text);
// A display name: quoted ("\"" and "\\" escaped), or encoded words when it holds a byte
// outside 32..126 or a word too long for a folded line.
std::string EncodeDisplayName(std::string_view name);
// Unstructured header text: unchanged, or encoded words under the same rule.
std::string EncodeHeaderText(std::string_view text);
// One header line with its CR LF, folded at blanks when it is longer than 78 characters;
// a line that cannot be folded within 998 octets is refused.
std::string FoldHeaderLine(std::string_view line);
// RFC 2045 section 6.7, lines of at most 76 characters, ending in CR LF.
std::string QuotedPrintable(std::string_view text);
// Base64 in lines of 76 characters, each with CR LF; empty data gives one CR LF.
std::string Base64Lines(const TSmtpBytes& data);
// A MIME parameter value for use inside double quotes.
std::string QuoteParam(std::string_view value);
// prefix + 32 lower-case hexadecimal digits of random bytes.
std::string RandomToken(std::string_view prefix);

}  // namespace quenvail::net::mailtext
