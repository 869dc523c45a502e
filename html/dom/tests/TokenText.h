#pragma once
// The tokenizer tests compare token sequences as text, written the same way as
// tokenizer_oracle.py writes them: texts quoted with every byte outside printable ASCII
// (and the quote and the backslash) as \xHH; C"text" for characters (adjacent ones
// merged), #"data" comment, S"name" "attr"="value"... [/] start tag, E"name" end tag,
// D"name" "public" "system" [quirks] DOCTYPE. The end of file is not written; a token that
// carries fields of another kind is written as a line of its own, which no oracle writes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.Utf8.h"
#include "html/dom/Glimmet.HtmlTokenizer.h"
#include "html/dom/tests/ContentState.h"
#include "tests/support/SharedTestData.h"

namespace quenvail::html::tokentext {

inline const std::string kTokenizerOracle = std::string(QUENVAIL_SOURCE_DIR) + "/html/dom/tests/tokenizer_oracle.py";

inline std::string Quote(std::string_view bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
            out += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        }
    }
    return out + "\"";
}

// The bytes of a quoted text (quotes included); nullopt when it is not one.
inline std::optional<std::string> Unquote(std::string_view quoted) {
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
    std::string out;
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        if (quoted[i] != '\\') {
            out += quoted[i];
            continue;
        }
        if (i + 3 >= quoted.size() || quoted[i + 1] != 'x') return std::nullopt;
        out += static_cast<char>(std::stoi(std::string(quoted.substr(i + 2, 2)), nullptr, 16));
        i += 3;
    }
    return out;
}

inline std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

inline std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

inline std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    while (true) {
        const size_t end = text.find(separator);
        parts.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) return parts;
        text.remove_prefix(end + 1);
    }
}

struct TokenizeOptions {
    TGlimmetTokenizerState initial = TGlimmetTokenizerState::tsData;
    std::string lastStartTag;
    bool cdataAllowed = false;
    // Switch to RCDATA, RAWTEXT, script data or PLAINTEXT after the start tags whose
    // content a tree builder reads that way.
    bool switchAfterStartTags = false;
};

// What a token carries that its kind does not own (the token object is reused from call to
// call, so stale fields would show here), or a character token whose code point is not the
// first of its text; empty when the token is clean.
inline std::string TokenResidue(const TGlimmetToken& token) {
    using K = TGlimmetTokenKind;
    const bool tag = token.kind == K::tkStartTag || token.kind == K::tkEndTag;
    std::string residue;
    if (!tag && token.kind != K::tkDoctype && !token.name.empty()) residue += " name";
    if (token.kind != K::tkDoctype && (!token.publicId.empty() || !token.systemId.empty() || token.forceQuirks))
        residue += " DOCTYPE fields";
    if (!tag && (token.selfClosing || token.attributes)) residue += " tag fields";
    if (tag && !token.attributes) residue += " no attribute list";
    if (token.kind != K::tkComment && token.kind != K::tkCharacter && !token.text.empty()) residue += " text";
    if (token.kind == K::tkCharacter) {
        int64_t pos = 1;
        const int32_t first = token.text.empty() ? 0 : DecodeUtf8(token.text, pos);
        if (first != token.codePoint) residue += " code point " + std::to_string(token.codePoint);
    } else if (token.codePoint != 0) {
        residue += " code point";
    }
    return residue;
}

// The input's tokens, written as above; a run that does not reach the end of file within
// a generous number of tokens ends with the line "(no end of file)".
inline std::vector<std::string> Tokenize(std::string_view input, const TokenizeOptions& options) {
    TGlimmetTokenizer tokenizer(input);
    tokenizer.SetState(options.initial);
    tokenizer.SetLastStartTag(options.lastStartTag);
    tokenizer.SetCdataAllowed(options.cdataAllowed);
    std::vector<std::string> out;
    std::optional<std::string> characters;
    const auto flush = [&] {
        if (characters) out.push_back("C" + Quote(*characters));
        characters.reset();
    };
    TGlimmetToken token;
    const size_t limit = input.size() * 4 + 16;
    for (size_t count = 0;; ++count) {
        if (count > limit) {
            flush();
            out.push_back("(no end of file)");
            return out;
        }
        tokenizer.NextToken(token);
        if (const std::string residue = TokenResidue(token); !residue.empty()) {
            flush();
            out.push_back("(token kind " + std::to_string(static_cast<int>(token.kind)) + " carries" + residue + ")");
        }
        switch (token.kind) {
            case TGlimmetTokenKind::tkCharacter:
                if (!characters) characters.emplace();
                // A NUL is delivered as code point 0 with no text.
                if (token.text.empty() && token.codePoint == 0) *characters += '\0';
                else *characters += token.text;
                break;
            case TGlimmetTokenKind::tkComment:
                flush();
                out.push_back("#" + Quote(token.text));
                break;
            case TGlimmetTokenKind::tkStartTag: {
                flush();
                std::string line = "S" + Quote(token.name);
                if (token.attributes)
                    for (const TGlimmetHtmlAttribute& a : *token.attributes)
                        line += " " + Quote(a.name) + "=" + Quote(a.value);
                if (token.selfClosing) line += " /";
                out.push_back(std::move(line));
                if (options.switchAfterStartTags) {
                    const TGlimmetTokenizerState next = ContentStateAfter(token.name);
                    if (next != TGlimmetTokenizerState::tsData) tokenizer.SetState(next);
                }
                break;
            }
            case TGlimmetTokenKind::tkEndTag:
                flush();
                out.push_back("E" + Quote(token.name));
                break;
            case TGlimmetTokenKind::tkDoctype:
                flush();
                out.push_back("D" + Quote(token.name) + " " + Quote(token.publicId) + " " + Quote(token.systemId) +
                              (token.forceQuirks ? " quirks" : ""));
                break;
            case TGlimmetTokenKind::tkEndOfFile:
                flush();
                return out;
        }
    }
}

// A folder of the shared test data.
inline std::optional<std::filesystem::path> TestData(const std::string& folder) {
    return testsupport::SharedTestData(folder);
}

}  // namespace quenvail::html::tokentext
