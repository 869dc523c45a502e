#pragma once
// The parser tests write their inputs as CSS-like text read by a small lexer of their own,
// so that they do not depend on the tokenizer, and compare results as text.
//
// The lexer knows ASCII only: runs of blanks (white space), names (ident; "name(" a
// function token; "@name" an at-keyword), digits with an optional fraction (number),
// 'text' (string), "<!--" and "-->"; a backquote stands for a bad string and a caret for
// a bad url; any other byte is the delimiter of that code.
//
// Dump writes items separated by one blank: white space as "_", functions and blocks with
// their brackets around their dumped children, every other item as its source text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "html/css/Glimmet.CssParser.h"

namespace quenvail::html::cssparsertext {

inline bool IsNameByte(char c, bool first) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' || (!first && c >= '0' && c <= '9');
}

inline TGlimmetCssTokenList Lex(std::string_view text) {
    TGlimmetCssTokenList list;
    list.reserve(text.size());
    size_t i = 0;
    auto add = [&](int32_t code, size_t start, std::string name = {}) {
        auto token = std::make_unique<TGlimmetCssToken>(code);
        token->Repr = std::string(text.substr(start, i - start));
        token->Text = std::move(name);
        list.push_back(std::move(token));
    };
    while (i < text.size()) {
        const size_t start = i;
        const char c = text[i];
        if (c == ' ' || c == '\n' || c == '\t') {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\t')) ++i;
            add(kCssWhitespace, start);
        } else if (text.substr(i, 4) == "<!--") {
            i += 4;
            add(kCssCdo, start);
        } else if (text.substr(i, 3) == "-->") {
            i += 3;
            add(kCssCdc, start);
        } else if (c == '@' && i + 1 < text.size() && IsNameByte(text[i + 1], true)) {
            ++i;
            while (i < text.size() && IsNameByte(text[i], false)) ++i;
            add(kCssAtKeyword, start, std::string(text.substr(start + 1, i - start - 1)));
        } else if (IsNameByte(c, true)) {
            while (i < text.size() && IsNameByte(text[i], false)) ++i;
            std::string name(text.substr(start, i - start));
            if (i < text.size() && text[i] == '(') {
                ++i;
                add(kCssFunctionToken, start, std::move(name));
            } else {
                add(kCssIdent, start, std::move(name));
            }
        } else if (c >= '0' && c <= '9') {
            while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) ++i;
            add(kCssNumber, start);
            list.back()->Number = std::stof(std::string(list.back()->Repr));
        } else if (c == '\'') {
            const size_t end = text.find('\'', i + 1);
            i = end == std::string_view::npos ? text.size() : end + 1;
            add(kCssString, start, std::string(text.substr(start + 1, end - start - 1)));
        } else {
            ++i;
            add(c == '`' ? kCssBadString : c == '^' ? kCssBadUrl : static_cast<int32_t>(c), start);
        }
    }
    return list;
}

inline std::string Dump(TGlimmetCssTokenSpan list);

inline std::string Dump(const TGlimmetCssToken* token) {
    if (token == nullptr) return "<null>";
    if (token->TokenType == kCssWhitespace) return "_";
    if (token->TokenType == kCssFunction) return std::string(token->Text) + "(" + Dump(token->Children) + ")";
    if (token->HasChildren()) {
        const int32_t opening = -100 - token->TokenType;
        return std::string(1, static_cast<char>(opening)) + Dump(token->Children) +
               static_cast<char>(ClosingBracketOf(opening));
    }
    return std::string(token->Repr);
}

inline std::string Dump(TGlimmetCssTokenSpan list) {
    std::string out;
    for (const auto& item : list) {
        if (!out.empty()) out += ' ';
        out += Dump(item.get());
    }
    return out;
}

// "Q[prelude]{block}" for a qualified rule, "@name[prelude]{block}" or "@name[prelude];"
// for an at-rule; rules separated by " | ".
inline std::string Dump(const TGlimmetCssRawRuleList& rules) {
    std::string out;
    for (const auto& rule : rules) {
        if (!out.empty()) out += " | ";
        out += rule->IsAtRule ? "@" + rule->Name : "Q";
        out += "[" + Dump(rule->Prelude) + "]";
        out += rule->Block ? Dump(rule->Block.get()) : ";";
    }
    return out;
}

// "name=value" with " !" added when important; declarations separated by " | ".
inline std::string Dump(const TGlimmetCssRawDeclarationList& declarations) {
    std::string out;
    for (const auto& declaration : declarations) {
        if (!out.empty()) out += " | ";
        out += declaration.Name + "=" + Dump(declaration.Value) + (declaration.Important ? " !" : "");
    }
    return out;
}

// Every field of every item, for comparing two results exactly.
inline void DumpExact(TGlimmetCssTokenSpan list, std::string& out) {
    out += '[';
    for (const auto& item : list) {
        if (item == nullptr) {
            out += "null,";
            continue;
        }
        out += std::to_string(item->TokenType) + '/' + std::string(item->Text) + '/' + std::to_string(item->Number) +
               '/' + std::to_string(item->IsNumberType) + '/' + std::to_string(item->IsIdHash) + '/' +
               std::string(item->Repr);
        if (item->HasChildren()) DumpExact(item->Children, out);
        out += ',';
    }
    out += ']';
}

inline std::string DumpExact(const TGlimmetCssRawRuleList& rules) {
    std::string out;
    for (const auto& rule : rules) {
        out += std::to_string(rule->IsAtRule) + rule->Name;
        DumpExact(rule->Prelude, out);
        if (rule->Block) {
            TGlimmetCssTokenList one;
            one.push_back(CloneCssToken(rule->Block.get()));
            DumpExact(one, out);
        }
        out += '\n';
    }
    return out;
}

}  // namespace quenvail::html::cssparsertext
