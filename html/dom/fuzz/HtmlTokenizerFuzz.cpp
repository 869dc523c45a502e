// Feeds one text to the HTML tokenizer and to the UTF-8 functions under it.
//
// The first byte sets the tokenizer up: its low seven bits, modulo 65, give the state to
// start in, and whether they are below 65 picks the last start tag (the tag whose content
// that state reads, or another one, so that end tags are sometimes appropriate and sometimes
// not); the top bit allows CDATA sections. The rest is the text. Tokens are pulled to the end
// of file with the state switched after the start tags whose content a tree builder has
// tokenized differently, and each must hold only valid UTF-8, lower-case tag and attribute
// names, no attribute name twice, and a character token's first code point; the count of
// tokens is bounded by the length of the text, so a tokenizer that stops advancing is
// caught. The same bytes are then walked by code points forwards and backwards and by
// grapheme clusters.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.Utf8.h"
#include "html/dom/Glimmet.HtmlTokenizer.h"
#include "html/dom/tests/ContentState.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace HtmlTokenizerFuzz {

constexpr int kStateCount = 65;

using quenvail::fuzzing::Require;

void RequireValidUtf8(const std::string& text) {
    std::string storage;
    Require(RepairUtf8(text, storage).data() == text.data());
}

void RequireLowerCase(const std::string& name) {
    for (const char c : name) Require(c < 'A' || c > 'Z');
}

// The tag whose content the state reads, for the appropriate end tag.
const char* NaturalLastStartTag(int state) {
    if (state == 1 || (state >= 8 && state <= 10)) return "title";
    if (state == 2 || (state >= 11 && state <= 13)) return "style";
    if (state == 3 || (state >= 14 && state <= 30)) return "script";
    if (state == 4) return "plaintext";
    return "";
}

constexpr const char* kOtherLastStartTags[4] = {"a", "textarea", "xmp", "plaintext"};

// namedTags: the tokenizer started in a state a tree builder sets, so no tag is begun
// without a name (one started inside a tag may finish a tag that has none).
void CheckToken(const TGlimmetToken& token, bool namedTags) {
    RequireValidUtf8(token.name);
    RequireValidUtf8(token.publicId);
    RequireValidUtf8(token.systemId);
    RequireValidUtf8(token.text);
    const bool tag = token.kind == TGlimmetTokenKind::tkStartTag || token.kind == TGlimmetTokenKind::tkEndTag;
    if (tag) {
        Require(!namedTags || !token.name.empty());
        RequireLowerCase(token.name);
    }
    if (token.attributes) {
        Require(tag);
        const TGlimmetHtmlAttributes& attributes = *token.attributes;
        for (size_t i = 0; i < attributes.size(); ++i) {
            RequireValidUtf8(attributes[i].name);
            RequireValidUtf8(attributes[i].value);
            RequireLowerCase(attributes[i].name);
            for (size_t j = 0; j < i; ++j) Require(attributes[j].name != attributes[i].name);
        }
    }
    if (token.kind == TGlimmetTokenKind::tkCharacter) {
        // A NUL passed on as code point 0 comes with no text; every other character token
        // starts with its code point.
        int64_t pos = 1;
        Require(token.text.empty() ? token.codePoint == 0 : DecodeUtf8(token.text, pos) == token.codePoint);
    }
}

void Tokenize(uint8_t setup, std::string_view text) {
    const int choice = setup & 0x7F;
    const int state = choice % kStateCount;
    TGlimmetTokenizer tokenizer(text);
    tokenizer.SetState(static_cast<TGlimmetTokenizerState>(state));
    tokenizer.SetCdataAllowed((setup & 0x80) != 0);
    tokenizer.SetLastStartTag(choice < kStateCount ? NaturalLastStartTag(state) : kOtherLastStartTags[state % 4]);

    const int64_t end = int64_t(text.size()) + 1;
    // Every token but the last consumes at least one byte; a character reference or a
    // discarded tag may give two tokens for the bytes of one.
    const int64_t bound = 2 * int64_t(text.size()) + 16;
    const bool namedTags = state <= int(TGlimmetTokenizerState::tsPlaintext) ||
                           state == int(TGlimmetTokenizerState::tsCdataSection);
    TGlimmetToken token;
    int64_t count = 0;
    int64_t position = tokenizer.Position();
    for (;;) {
        Require(++count <= bound);
        tokenizer.NextToken(token);
        CheckToken(token, namedTags);
        Require(tokenizer.Position() >= position && tokenizer.Position() <= end);
        position = tokenizer.Position();
        if (token.kind == TGlimmetTokenKind::tkEndOfFile) break;
        if (token.kind == TGlimmetTokenKind::tkStartTag) tokenizer.SetState(ContentStateAfter(token.name));
    }
    Require(tokenizer.Position() == end);
    // Past the end there are only end-of-file tokens.
    tokenizer.NextToken(token);
    Require(token.kind == TGlimmetTokenKind::tkEndOfFile);
}

void WalkUtf8(std::string_view text) {
    const int64_t end = int64_t(text.size()) + 1;
    std::string storage;
    const std::string_view repaired = RepairUtf8(text, storage);
    const bool valid = repaired.data() == text.data();
    Require(!valid || repaired.size() == text.size());

    // Forwards: every step takes 1 to 4 bytes and gives a scalar value; encoding them again
    // gives the repaired text.
    std::vector<int64_t> starts;
    std::string encoded;
    for (int64_t pos = 1; pos < end;) {
        starts.push_back(pos);
        const int64_t before = pos;
        const int32_t codePoint = DecodeUtf8(text, pos);
        Require(pos > before && pos - before <= 4 && pos <= end);
        Require(codePoint >= 0 && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF));
        AppendUtf8(encoded, codePoint);
    }
    int64_t past = end;
    Require(DecodeUtf8(text, past) == 0 && past == end);
    Require(encoded == repaired);

    // Backwards: each step passes continuation bytes only and stops on a byte that is none
    // (or on the first); in a valid text the steps land on the same starts.
    const auto continuation = [&](int64_t pos) { return (static_cast<uint8_t>(text[size_t(pos - 1)]) & 0xC0) == 0x80; };
    size_t index = starts.size();
    for (int64_t pos = end; pos > 1;) {
        const int64_t before = pos;
        StepBackUtf8(text, pos);
        Require(pos < before && pos >= 1);
        Require(pos == 1 || !continuation(pos));
        for (int64_t between = pos + 1; between < before; ++between) Require(continuation(between));
        if (valid) Require(index > 0 && starts[--index] == pos);
    }
    int64_t first = 1;
    StepBackUtf8(text, first);
    Require(first == 1);

    // Grapheme clusters: each boundary moves forward, and in a valid text onto a code point.
    for (int64_t pos = 1; pos < end;) {
        const int64_t next = NextGraphemeBoundary(text, pos);
        Require(next > pos && next <= end);
        if (valid && next < end) {
            int64_t probe = next;
            StepBackUtf8(text, probe);
            DecodeUtf8(text, probe);
            Require(probe == next);
        }
        pos = next;
    }
}

}  // namespace HtmlTokenizerFuzz

QUENVAIL_FUZZ_TARGET(HtmlTokenizerFuzz) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    Tokenize(data[0], text);
    WalkUtf8(text);
    return 0;
}
