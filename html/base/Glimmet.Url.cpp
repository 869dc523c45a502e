/*
 * Splits URL text into scheme, authority, path, query and fragment, joins such parts again,
 * resolves a reference against a base and decodes percent escapes and data URIs. Resolution works
 * on records that are already split: it chooses each part from the reference or the base, cleans
 * the path where needed and has the text built anew from the result. The path helpers are purely
 * textual and never touch a file system. One byte decoder serves both plain text decoding and data
 * URIs that are not base64.
 */
#include "html/base/Glimmet.Url.h"

#include <algorithm>

namespace quenvail::html {

// ---- The record -------------------------------------------------------------------------

void TGlimmetUrl::Parse(TGlimmetUrl& url, std::string_view text) {
    // The record is reset before text is read, so text must not be a view into url's own strings.
    url = TGlimmetUrl{};
    url.url.assign(text);
    std::string_view rest = text;

    // The first colon ends a scheme only if every character before it may stand in one. "a/b:c"
    // therefore stays a path, because of the slash, while "page:1" gives scheme "page" and path
    // "1".
    const size_t colon = rest.find(':');
    if (colon != std::string_view::npos && colon > 0 &&
        std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(colon), IsSchemeChar)) {
        url.scheme.assign(rest.substr(0, colon));
        rest.remove_prefix(colon + 1);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const size_t end = std::min(rest.find_first_of("/?#"), rest.size());
        url.authority.assign(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    // The fragment is cut off before the query is looked for, so a '?' behind the '#' belongs to
    // the fragment: "a#b?c" has path "a", fragment "b?c" and no query.
    if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment.assign(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const size_t question = rest.find('?'); question != std::string_view::npos) {
        url.query.assign(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    url.path.assign(rest);
}

void TGlimmetUrl::Build(TGlimmetUrl& url, std::string_view scheme, std::string_view authority, std::string_view path,
                        std::string_view query, std::string_view fragment) {
    // The parts may be views into url itself, so the new record is made apart first.
    TGlimmetUrl built;
    built.scheme.assign(scheme);
    built.authority.assign(authority);
    built.path.assign(path);
    built.query.assign(query);
    built.fragment.assign(fragment);
    std::string& text = built.url;
    // The 5 covers the delimiters: one for ':', two for "//", one each for '?' and '#'.
    text.reserve(scheme.size() + authority.size() + path.size() + query.size() + fragment.size() + 5);
    // An empty part drops its delimiter too, so "a?" parsed and built again becomes "a".
    if (!scheme.empty()) text.append(scheme).push_back(':');
    if (!authority.empty()) text.append("//").append(authority);
    text.append(path);
    if (!query.empty()) text.append("?").append(query);
    if (!fragment.empty()) text.append("#").append(fragment);
    url = std::move(built);
}

// ---- Paths ------------------------------------------------------------------------------

bool IsSchemeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

bool IsAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

// Keeps the trailing slash: "/a/b" gives "/a/" and "/b" gives "/". Without a slash the result is
// ".", which JoinPath then extends to "./name".
std::string PathDirectory(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    return std::string(path.substr(0, slash + 1));
}

std::string JoinPath(std::string_view base, std::string_view rel) {
    std::string joined(base);
    if (!base.empty() && !rel.empty() && base.back() != '/') joined.push_back('/');
    joined.append(rel);
    return joined;
}

std::string ResolvePath(std::string_view basePath, std::string_view relPath) {
    if (IsAbsolutePath(relPath)) return std::string(relPath);
    return JoinPath(PathDirectory(basePath), relPath);
}

// Builds the result segment by segment, and ".." cuts off the last one written: "/a/b/../c" grows
// to "/a/b", shrinks to "/a" and ends as "/a/c". At the root there is nothing to cut, so extra
// ".." segments vanish. Empty segments are kept, which preserves double and trailing slashes.
std::string RemoveDotSegments(std::string_view path) {
    if (!IsAbsolutePath(path)) return std::string(path);
    std::string result;
    result.reserve(path.size());
    bool lastWasDot = false;
    size_t start = 1;  // the first character of the segment after each '/'
    while (true) {
        const size_t slash = path.find('/', start);
        const std::string_view segment = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        lastWasDot = segment == "." || segment == "..";
        if (segment == "..") {
            if (const size_t cut = result.rfind('/'); cut != std::string::npos) result.resize(cut);
        } else if (segment != ".") {
            result.push_back('/');
            result.append(segment);
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    // A final "." or ".." names a directory, so the slash is put back: "/a/b/.." becomes "/a/",
    // and "/a/.." becomes "/" instead of an empty path.
    if (lastWasDot) result.push_back('/');
    return result;
}

namespace {

// A path under an authority loses its dot segments only when it is absolute and holds one.
std::string CleanAuthorityPath(const std::string& path) {
    // The search is only a cheap filter; it also matches a name such as "/.x", which
    // RemoveDotSegments returns unchanged.
    if (IsAbsolutePath(path) && path.find("/.") != std::string::npos) return RemoveDotSegments(path);
    return path;
}

}  // namespace

void ResolveUrl(TGlimmetUrl& result, const TGlimmetUrl& base, const TGlimmetUrl& reference) {
    // result may be base or reference itself, so every case reads its inputs before it writes.
    if (reference.HasScheme()) {
        // With a scheme but no authority the path may not be hierarchical, as in a data URI, so
        // the reference is taken over untouched.
        if (!reference.HasAuthority()) {
            result = reference;
            return;
        }
        std::string cleaned = CleanAuthorityPath(reference.path);
        // An already clean path keeps the reference's original text, which Build might spell
        // differently, for instance by dropping an empty query's '?'.
        if (cleaned == reference.path) {
            result = reference;
            return;
        }
        const TGlimmetUrl ref = reference;
        TGlimmetUrl::Build(result, ref.scheme, ref.authority, cleaned, ref.query, ref.fragment);
        return;
    }
    TGlimmetUrl built;
    if (reference.HasAuthority()) {
        TGlimmetUrl::Build(built, base.scheme, reference.authority, CleanAuthorityPath(reference.path),
                           reference.query, reference.fragment);
    } else if (!reference.HasPath()) {
        // A reference without a path stays on the base's path and inherits its query only when it
        // brings none itself. The base's fragment is never inherited.
        TGlimmetUrl::Build(built, base.scheme, base.authority, base.path,
                           reference.HasQuery() ? reference.query : base.query, reference.fragment);
    } else if (IsAbsolutePath(reference.path)) {
        TGlimmetUrl::Build(built, base.scheme, base.authority, RemoveDotSegments(reference.path), reference.query,
                           reference.fragment);
    } else {
        // A base with an authority but no path counts as the root, so "a" becomes "/a". Otherwise
        // the base's last segment is replaced: base path "/x/y" with "../z" merges to "/x/../z",
        // which the next step reduces to "/z".
        std::string merged = base.HasAuthority() && !base.HasPath() ? "/" + reference.path
                                                                      : ResolvePath(base.path, reference.path);
        if (IsAbsolutePath(merged)) merged = RemoveDotSegments(merged);
        TGlimmetUrl::Build(built, base.scheme, base.authority, merged, reference.query, reference.fragment);
    }
    result = std::move(built);
}

// ---- Percent-decoding -------------------------------------------------------------------

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Appends the decoded bytes of text to out.
void AppendDecoded(std::string_view text, std::string& out) {
    out.reserve(out.size() + text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An escape needs two characters after the '%'. A cut-off or non-hex one is not an error:
        // its '%' is copied as it stands and decoding goes on with the next character.
        if (c == '%' && text.size() - i > 2) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // Pushed directly, so an escaped plus survives: "%2B" gives 2 << 4 | 11 = 43, a
                // '+', while a bare '+' becomes a space below.
                out.push_back(static_cast<char>(high << 4 | low));
                i += 2;
                continue;
            }
        }
        out.push_back(c == '+' ? ' ' : c);
    }
}

}  // namespace

std::string UrlDecode(std::string_view text) {
    std::string out;
    AppendDecoded(text, out);
    return out;
}

// Decodes from start to the end of text and writes the bytes at the stream's current position; a
// start at or past the end writes nothing.
void PercentDecodeBytes(rtl::TStream& stream, std::string_view text, size_t start) {
    if (start >= text.size()) return;
    std::string bytes;
    AppendDecoded(text.substr(start), bytes);
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), bytes.size());
}

// ---- data: URIs -------------------------------------------------------------------------

std::unique_ptr<rtl::TMemoryStream> DecodeDataUri(std::string_view uri) {
    // Null stands for every failure, including a payload that decodes to nothing, so a returned
    // stream holds at least one byte.
    auto stream = std::make_unique<rtl::TMemoryStream>();
    constexpr std::string_view kBase64Marker = ";base64,";
    if (const size_t marker = uri.find(kBase64Marker); marker != std::string_view::npos) {
        const std::string_view payload = uri.substr(marker + kBase64Marker.size());
        if (payload.empty()) return nullptr;
        rtl::TReadOnlyStream source(payload.data(), payload.size());
        rtl::TBase64DecodingStream decoder(source, rtl::TBase64DecodingStream::TMode::SkipOthers);
        // The decoded size is known within two bytes; one allocation instead of a growing one.
        stream->Reserve(payload.size() / 4 * 3 + 3);
        uint8_t chunk[4096];
        for (size_t n; (n = decoder.Read(chunk, sizeof chunk)) != 0;) stream->WriteBuffer(chunk, n);
    } else {
        if (uri.size() < 6 || !uri.starts_with("data:")) return nullptr;
        const size_t comma = uri.find(',');
        if (comma == std::string_view::npos) return nullptr;
        // The payload starts behind the first comma; later commas are data.
        PercentDecodeBytes(*stream, uri, comma + 1);
    }
    if (stream->Size() == 0) return nullptr;
    // Writing left the position at the end, so it is rewound for the caller to read from the first
    // byte.
    stream->SetPosition(0);
    return stream;
}

}  // namespace quenvail::html
