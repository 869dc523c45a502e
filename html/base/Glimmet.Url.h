#pragma once
// The URL record the host uses to split a URL, put one together and resolve a relative
// reference against the document's base; percent-decoding of URL texts; and the decoding
// of data: URIs into a memory stream for inline images. Nothing here raises on malformed
// input: any text parses, resolution always yields a record, a bad data: URI gives nullptr.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/Rtl.Streams.h"

namespace quenvail::html {

// Six texts: the whole URL and its parts. The scheme is kept without its ':', the authority
// without "//", the query without '?', the fragment without '#'; the path keeps its slashes.
// An absent part is empty, and nothing tells an absent part from an empty one.
struct TGlimmetUrl {
    std::string url;
    std::string scheme;
    std::string authority;
    std::string path;
    std::string query;
    std::string fragment;

    // Splits text. A first ':' with one or more scheme characters (and only those) before
    // it ends a scheme, so a drive letter ("c:") or a host and port ("localhost:8080") is
    // taken for one.
    static void Parse(TGlimmetUrl& url, std::string_view text);
    // Stores the parts and writes the whole text from the parts that are not empty.
    static void Build(TGlimmetUrl& url, std::string_view scheme, std::string_view authority, std::string_view path,
                      std::string_view query, std::string_view fragment);

    bool HasScheme() const { return !scheme.empty(); }
    bool HasAuthority() const { return !authority.empty(); }
    bool HasPath() const { return !path.empty(); }
    bool HasQuery() const { return !query.empty(); }

    friend bool operator==(const TGlimmetUrl&, const TGlimmetUrl&) = default;
};

// ASCII letter, digit, '+', '-' or '.'.
bool IsSchemeChar(char c);
// Not empty and begins with '/'.
bool IsAbsolutePath(std::string_view path);
// The path up to and including its last '/'; "." when it holds none.
std::string PathDirectory(std::string_view path);
// base, a '/' when both are non-empty and base does not end in one, then rel.
std::string JoinPath(std::string_view base, std::string_view rel);
// rel when it is absolute, else rel joined to the directory of base.
std::string ResolvePath(std::string_view basePath, std::string_view relPath);
// Removes "." and ".." segments from a path that begins with '/' (a ".." above the root is
// dropped; a trailing "." or ".." leaves a trailing '/'). Other paths come back unchanged.
std::string RemoveDotSegments(std::string_view path);
// Resolves reference against base in the manner of RFC 3986 section 5.2.2, without strict
// parsing quirks: the base's fragment never survives, an empty query or fragment of the
// reference leaves no '?' or '#', and a reference with a scheme is kept as it is except for
// the dot segments of an absolute path under an authority.
void ResolveUrl(TGlimmetUrl& result, const TGlimmetUrl& base, const TGlimmetUrl& reference);

// '%' and two hexadecimal digits become that byte, '+' becomes a blank, everything else
// (a '%' without two hexadecimal digits after it too) is copied.
std::string UrlDecode(std::string_view text);
// Writes the bytes of text from the 0-based offset start on, decoded like UrlDecode, to
// stream; nothing is written when no byte results (start at or past the end).
void PercentDecodeBytes(rtl::TStream& stream, std::string_view text, size_t start);

// The bytes of a data: URI, positioned at 0; nullptr when the URI is not one or holds no
// bytes. Whenever ";base64," occurs, what follows its first occurrence is Base64 in which
// every character outside the alphabet is passed over (the prefix and media type are not
// examined then); otherwise the URI must begin with "data:" and the bytes after its first
// ',' are percent-decoded.
[[nodiscard]] std::unique_ptr<rtl::TMemoryStream> DecodeDataUri(std::string_view uri);

}  // namespace quenvail::html
