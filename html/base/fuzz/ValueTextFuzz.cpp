// Feeds one text to the engine's value parsers that read what documents and style sheets
// hold: URL splitting and resolution (against a fixed base, and the text's two halves
// against each other), data: URIs, percent-decoding, colours, token splitting and the
// binary-content test. Beyond not crashing, each checks what its result must satisfy.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.Url.h"
#include "html/base/Glimmet.Utils.h"
#include "html/base/Glimmet.WebColor.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace ValueTextFuzz {

using quenvail::fuzzing::Require;

// The parts hold no separator that would have ended them.
void CheckParsed(const TGlimmetUrl& url, std::string_view text) {
    Require(url.url == text);
    for (const char c : url.scheme) Require(IsSchemeChar(c));
    Require(url.authority.find_first_of("/?#") == std::string::npos);
    Require(url.path.find_first_of("?#") == std::string::npos);
    Require(url.query.find('#') == std::string::npos);
    Require(url.scheme.size() + url.authority.size() + url.path.size() + url.query.size() + url.fragment.size() <=
            text.size());
}

bool HasDotSegment(std::string_view path) {
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, slash - start);
        if (start > 0 && (segment == "." || segment == "..")) return true;
        start = slash + 1;
    }
    return false;
}

void CheckResolved(const TGlimmetUrl& base, const TGlimmetUrl& reference) {
    TGlimmetUrl result;
    ResolveUrl(result, base, reference);
    if (reference.HasScheme()) {
        Require(result.scheme == reference.scheme);
        return;
    }
    // Everything else is built from its parts, and an absolute path is clean.
    TGlimmetUrl rebuilt;
    TGlimmetUrl::Build(rebuilt, result.scheme, result.authority, result.path, result.query, result.fragment);
    Require(rebuilt.url == result.url);
    Require(result.scheme == base.scheme);
    if (!reference.HasAuthority() && reference.HasPath() && IsAbsolutePath(result.path))
        Require(!HasDotSegment(result.path));
    // Resolving in place gives the same.
    TGlimmetUrl inPlace = base;
    ResolveUrl(inPlace, inPlace, reference);
    Require(inPlace == result);
}

}  // namespace ValueTextFuzz

QUENVAIL_FUZZ_TARGET(ValueTextFuzz) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    TGlimmetUrl url;
    TGlimmetUrl::Parse(url, text);
    CheckParsed(url, text);

    TGlimmetUrl base;
    TGlimmetUrl::Parse(base, "http://a/b/c/d;p?q");
    CheckResolved(base, url);
    const size_t half = size / 2;
    TGlimmetUrl first, second;
    TGlimmetUrl::Parse(first, text.substr(0, half));
    TGlimmetUrl::Parse(second, text.substr(half));
    CheckResolved(first, second);
    CheckResolved(url, url);

    const std::string cleaned = RemoveDotSegments(url.path);
    Require(RemoveDotSegments(cleaned) == cleaned);

    if (const auto stream = DecodeDataUri(text)) {
        Require(stream->Size() > 0 && stream->Position() == 0);
        Require(static_cast<size_t>(stream->Size()) <= size);
    }
    Require(UrlDecode(text).size() <= size);

    TGlimmetWebColor colour;
    (void)ParseWebColor(text, colour);
    const std::string normalized = NormalizeHexColor(text);
    Require(normalized.size() <= size + 4);

    std::vector<std::string> tokens;
    SplitTokens(text, tokens, kCssWhitespaceChars, {}, "\"");
    size_t total = 0;
    for (const auto& token : tokens) total += token.size();
    Require(total <= size);
    tokens.clear();
    SplitTokens(text, tokens, ",", {}, "([{");
    for (const auto& token : tokens) Require(!token.empty());

    (void)IsBinaryContent(text);
    return 0;
}
