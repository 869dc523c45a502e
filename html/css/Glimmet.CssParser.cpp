// The parser proper: rule lists, rules, blocks, functions, component values and
// declarations over a flat token list or one that already holds component values.
//
// Recursion: ConsumeComponentValue recurses only through the blocks and functions it
// builds, and Depth stops that at kCssMaxNestingDepth; anything deeper is passed over by
// SkipBlock, which keeps its own stack. A ready component value is copied (or moved)
// whole, and copying never recurses.

#include "html/css/Glimmet.CssParser.h"

#include <algorithm>
#include <utility>

#include "html/base/Glimmet.Utils.h"

namespace quenvail::html {

namespace {

int32_t TokenTypeOf(const TGlimmetCssToken* token) { return token != nullptr ? token->TokenType : kCssEndOfInput; }

bool OpensBlock(int32_t code) { return code == '(' || code == '[' || code == '{' || code == kCssFunctionToken; }

bool IsImportantIdent(const TGlimmetCssToken* token) {
    return token->TokenType == kCssIdent && EqualsLowerAscii(token->Text, "important");
}

}  // namespace

TGlimmetCssParser::TGlimmetCssParser(TGlimmetCssTokenSpan tokens) : Tokens(tokens) {}

TGlimmetCssParser TGlimmetCssParser::TakeItems(TGlimmetCssTokenList& tokens) {
    TGlimmetCssParser parser{TGlimmetCssTokenSpan(tokens)};
    parser.takeable_ = &tokens;
    return parser;
}

const TGlimmetCssToken* TGlimmetCssParser::NextToken() {
    if (Index < 0 || Index >= static_cast<int64_t>(Tokens.size())) return nullptr;
    return Tokens[static_cast<size_t>(Index++)].get();
}

const TGlimmetCssToken* TGlimmetCssParser::PeekToken() const {
    if (Index < 0 || Index >= static_cast<int64_t>(Tokens.size())) return nullptr;
    return Tokens[static_cast<size_t>(Index)].get();
}

// The item just read by NextToken, as an owned copy, or moved out of a list the parser
// may take.
static std::unique_ptr<TGlimmetCssToken> TakeOrClone(TGlimmetCssParser& parser, TGlimmetCssTokenList* takeable,
                                                     const TGlimmetCssToken* item) {
    if (item == nullptr) return nullptr;
    if (takeable != nullptr) return std::move((*takeable)[static_cast<size_t>(parser.Index - 1)]);
    return CloneCssToken(item);
}

// Passes over the rest of a block or function whose opening item has been read, up to its
// matching closer or the end. Closers that match nothing open are ignored.
static void SkipBlock(TGlimmetCssParser& parser, int32_t openingCode) {
    std::vector<int32_t> expected;
    expected.reserve(16);
    expected.push_back(ClosingBracketOf(openingCode));
    while (!expected.empty()) {
        const TGlimmetCssToken* item = parser.NextToken();
        if (item == nullptr) break;
        const int32_t code = item->TokenType;
        if (OpensBlock(code))
            expected.push_back(ClosingBracketOf(code));
        else if ((code == ')' || code == ']' || code == '}') && code == expected.back())
            expected.pop_back();
    }
}

// Children up to the closer (consumed) or the end. They gather on the parser's stack of
// pending items and move into the value's list at once, so that each list is allocated
// once at its size rather than grown item by item; a nested value's children are gathered
// and moved off the stack before the outer value's next item is pushed.
void TGlimmetCssParser::ConsumeChildren(int32_t closer, TGlimmetCssToken& into) {
    const size_t mark = pending_.size();
    for (;;) {
        const TGlimmetCssToken* item = PeekToken();
        if (item == nullptr) break;
        if (item->TokenType == closer) {
            ++Index;
            break;
        }
        pending_.push_back(ConsumeComponentValue());
    }
    into.Children.reserve(into.Children.size() + (pending_.size() - mark));
    for (size_t i = mark; i < pending_.size(); ++i) into.Children.push_back(std::move(pending_[i]));
    pending_.resize(mark);
}

std::unique_ptr<TGlimmetCssToken> TGlimmetCssParser::ConsumeSimpleBlock(int32_t openingCode) {
    auto block = std::make_unique<TGlimmetCssToken>(-100 - openingCode);
    ConsumeChildren(ClosingBracketOf(openingCode), *block);
    return block;
}

std::unique_ptr<TGlimmetCssToken> TGlimmetCssParser::ConsumeFunction(std::string_view name) {
    auto function = std::make_unique<TGlimmetCssToken>(kCssFunction);
    function->Text = name;
    ConsumeChildren(')', *function);
    return function;
}

std::unique_ptr<TGlimmetCssToken> TGlimmetCssParser::ConsumeComponentValue() {
    const TGlimmetCssToken* item = NextToken();
    if (item == nullptr) return nullptr;
    const int32_t code = item->TokenType;
    if (!OpensBlock(code)) return TakeOrClone(*this, takeable_, item);
    if (Depth >= kCssMaxNestingDepth) {
        // Too deep: the value keeps its code and name, its contents are passed over.
        auto empty = std::make_unique<TGlimmetCssToken>(code == kCssFunctionToken ? kCssFunction : -100 - code);
        if (code == kCssFunctionToken) empty->Text = item->Text;
        SkipBlock(*this, code);
        return empty;
    }
    ++Depth;
    std::unique_ptr<TGlimmetCssToken> result =
        code == kCssFunctionToken ? ConsumeFunction(item->Text) : ConsumeSimpleBlock(code);
    --Depth;
    return result;
}

std::unique_ptr<TGlimmetCssToken> TGlimmetCssParser::RuleBlockFrom(const TGlimmetCssToken* item) {
    if (item->TokenType == '{') return ConsumeSimpleBlock('{');
    return TakeOrClone(*this, takeable_, item);
}

std::unique_ptr<TGlimmetCssRawRule> TGlimmetCssParser::ConsumeQualifiedRule() {
    auto rule = std::make_unique<TGlimmetCssRawRule>();
    for (;;) {
        const TGlimmetCssToken* item = NextToken();
        if (item == nullptr) return nullptr;  // cut off by the end: dropped
        if (item->TokenType == '{' || item->TokenType == kCssCurlyBlock) {
            rule->Block = RuleBlockFrom(item);
            return rule;
        }
        PutBack();
        rule->Prelude.push_back(ConsumeComponentValue());
    }
}

std::unique_ptr<TGlimmetCssRawRule> TGlimmetCssParser::ConsumeAtRule() {
    auto rule = std::make_unique<TGlimmetCssRawRule>();
    rule->IsAtRule = 1;
    if (const TGlimmetCssToken* keyword = NextToken()) rule->Name = keyword->Text;
    for (;;) {
        const TGlimmetCssToken* item = NextToken();
        if (item == nullptr || item->TokenType == ';') return rule;
        if (item->TokenType == '{' || item->TokenType == kCssCurlyBlock) {
            rule->Block = RuleBlockFrom(item);
            return rule;
        }
        PutBack();
        rule->Prelude.push_back(ConsumeComponentValue());
    }
}

TGlimmetCssRawRuleList TGlimmetCssParser::ConsumeRuleList(bool topLevel) {
    TGlimmetCssRawRuleList rules;
    for (;;) {
        const TGlimmetCssToken* item = NextToken();
        const int32_t code = TokenTypeOf(item);
        if (code == kCssEndOfInput) return rules;
        if (code == kCssWhitespace) continue;
        if ((code == kCssCdo || code == kCssCdc) && topLevel) continue;
        PutBack();
        if (code == kCssAtKeyword) {
            rules.push_back(ConsumeAtRule());
        } else if (auto rule = ConsumeQualifiedRule()) {
            rules.push_back(std::move(rule));
        }
    }
}

// Name lower-cased unless custom; white space and the colon after it consumed. False
// (nothing more consumed) when no colon follows.
static bool ConsumeDeclarationName(TGlimmetCssParser& parser, std::string& name) {
    const TGlimmetCssToken* nameItem = parser.NextToken();
    if (nameItem == nullptr) name.clear();
    else name = nameItem->Text.starts_with("--") ? std::string(nameItem->Text) : LowerCaseAscii(nameItem->Text);
    while (TokenTypeOf(parser.PeekToken()) == kCssWhitespace) ++parser.Index;
    if (TokenTypeOf(parser.PeekToken()) != ':') return false;
    ++parser.Index;
    while (TokenTypeOf(parser.PeekToken()) == kCssWhitespace) ++parser.Index;
    return true;
}

// Trims the value and takes a final "!" "important" off it.
static void FinishDeclarationValue(TGlimmetCssRawDeclaration& declaration) {
    TGlimmetCssTokenList& value = declaration.Value;
    TrimCssWhitespace(value);
    if (value.size() > 1 && IsImportantIdent(value.back().get())) {
        int64_t bang = static_cast<int64_t>(value.size()) - 2;
        while (bang >= 0 && value[static_cast<size_t>(bang)]->TokenType == kCssWhitespace) --bang;
        if (bang >= 0 && value[static_cast<size_t>(bang)]->TokenType == '!') {
            value.erase(value.begin() + bang, value.end());
            declaration.Important = true;
        }
    }
    TrimCssWhitespace(value);
}

TGlimmetCssRawDeclaration TGlimmetCssParser::ConsumeDeclaration() {
    TGlimmetCssRawDeclaration declaration;
    std::string name;
    if (!ConsumeDeclarationName(*this, name)) return declaration;  // invalid: empty Name
    while (PeekToken() != nullptr) declaration.Value.push_back(ConsumeComponentValue());
    FinishDeclarationValue(declaration);
    declaration.Name = std::move(name);
    return declaration;
}

// Passes over items up to the next ";" outside every block, or the end.
static void SkipToSemicolon(TGlimmetCssParser& parser) {
    while (const TGlimmetCssToken* skipped = parser.PeekToken()) {
        if (skipped->TokenType == ';') return;
        ++parser.Index;
        if (OpensBlock(skipped->TokenType)) SkipBlock(parser, skipped->TokenType);
    }
}

void TGlimmetCssParser::ConsumeDeclarationList(TGlimmetCssRawDeclarationList& declarations,
                                               TGlimmetCssRawRuleList& rules) {
    for (;;) {
        const TGlimmetCssToken* item = NextToken();
        const int32_t code = TokenTypeOf(item);
        if (code == kCssEndOfInput) return;
        if (code == kCssWhitespace || code == ';') continue;
        PutBack();
        if (code == '&') {
            if (auto rule = ConsumeQualifiedRule()) rules.push_back(std::move(rule));
        } else if (code == kCssAtKeyword) {
            rules.push_back(ConsumeAtRule());
        } else if (code == kCssIdent) {
            // The declaration runs to the next ";" outside any block, or the end. It is
            // read in place: the same as collecting those items and reading them apart.
            TGlimmetCssRawDeclaration declaration;
            std::string name;
            if (!ConsumeDeclarationName(*this, name)) {
                SkipToSemicolon(*this);
                continue;
            }
            while (PeekToken() != nullptr && PeekToken()->TokenType != ';')
                declaration.Value.push_back(ConsumeComponentValue());
            FinishDeclarationValue(declaration);
            declaration.Name = std::move(name);
            if (!declaration.Name.empty()) declarations.push_back(std::move(declaration));
        } else {
            SkipToSemicolon(*this);  // not a declaration
        }
    }
}

namespace {

// Appends tokens up to the end of the rule: the "}" that empties the closers when it closes
// a block opened outside every bracket, or for an at-rule a ";" outside every bracket, or
// the end; with stopAtBlock, the rule's block "{" ends the piece instead. The closers are
// those of the brackets open, innermost last, matched as the parser matches them: only the
// innermost closer closes, any other is an ordinary item. In a block, a "}" outside every
// bracket closes that block and ends the rule as the end of its contents; it is left
// unread for the next piece.
TGlimmetCssRuleRead ReadRuleRest(TGlimmetCssTokenizer& tokenizer, TGlimmetCssTokenList& tokens,
                                 std::vector<int32_t>& closers, bool atRule, bool stopAtBlock, bool inBlock) {
    for (;;) {
        std::unique_ptr<TGlimmetCssToken> token = tokenizer.ConsumeToken();
        const int32_t code = token->TokenType;
        if (code == kCssEndOfInput) return TGlimmetCssRuleRead::Rule;
        if (inBlock && closers.empty() && code == '}') {
            --tokenizer.Pos;  // a "}" token is its one byte
            return TGlimmetCssRuleRead::Rule;
        }
        tokens.push_back(std::move(token));
        if (OpensBlock(code)) {
            if (closers.empty() && code == '{' && stopAtBlock) return TGlimmetCssRuleRead::BlockOpen;
            closers.push_back(ClosingBracketOf(code));
        } else if (!closers.empty() && code == closers.back()) {
            closers.pop_back();
            if (closers.empty() && code == '}') return TGlimmetCssRuleRead::Rule;
        } else if (closers.empty() && code == ';' && atRule) {
            return TGlimmetCssRuleRead::Rule;
        }
    }
}

}  // namespace

TGlimmetCssRuleRead ReadCssRuleTokens(TGlimmetCssTokenizer& tokenizer, bool topLevel, TGlimmetCssTokenList& tokens,
                                      bool stopAtBlock, bool inBlock) {
    tokens.clear();
    std::unique_ptr<TGlimmetCssToken> token;
    for (;;) {
        token = tokenizer.ConsumeToken();
        const int32_t code = token->TokenType;
        if (code == kCssEndOfInput) return TGlimmetCssRuleRead::End;
        if (inBlock && code == '}') return TGlimmetCssRuleRead::BlockEnd;
        if (code != kCssWhitespace && !((code == kCssCdo || code == kCssCdc) && topLevel)) break;
    }
    std::vector<int32_t> closers;
    if (token->TokenType == kCssAtKeyword) {
        tokens.push_back(std::move(token));
        return ReadRuleRest(tokenizer, tokens, closers, true, stopAtBlock, inBlock);
    }
    // The first item of a qualified rule may itself open its block or a bracket.
    const int32_t code = token->TokenType;
    tokens.push_back(std::move(token));
    if (code == '{' && stopAtBlock) return TGlimmetCssRuleRead::BlockOpen;
    if (OpensBlock(code)) closers.push_back(ClosingBracketOf(code));
    return ReadRuleRest(tokenizer, tokens, closers, false, stopAtBlock, inBlock);
}

void ReadCssBlockTokens(TGlimmetCssTokenizer& tokenizer, TGlimmetCssTokenList& tokens) {
    std::vector<int32_t> closers{'}'};
    (void)ReadRuleRest(tokenizer, tokens, closers, false, false, false);
}

TGlimmetCssRawRuleList ParseCssRuleList(TGlimmetCssTokenSpan tokens, bool topLevel) {
    TGlimmetCssParser parser(tokens);
    return parser.ConsumeRuleList(topLevel);
}

TGlimmetCssRawRuleList ParseCssRuleList(TGlimmetCssTokenList&& tokens, bool topLevel) {
    TGlimmetCssParser parser = TGlimmetCssParser::TakeItems(tokens);
    TGlimmetCssRawRuleList rules = parser.ConsumeRuleList(topLevel);
    tokens.clear();
    return rules;
}

void ParseCssDeclarationList(TGlimmetCssTokenSpan tokens, TGlimmetCssRawDeclarationList& declarations,
                             TGlimmetCssRawRuleList& rules) {
    TGlimmetCssParser parser(tokens);
    parser.ConsumeDeclarationList(declarations, rules);
}

void ParseCssDeclarationList(TGlimmetCssTokenList&& tokens, TGlimmetCssRawDeclarationList& declarations,
                             TGlimmetCssRawRuleList& rules) {
    TGlimmetCssParser parser = TGlimmetCssParser::TakeItems(tokens);
    parser.ConsumeDeclarationList(declarations, rules);
    tokens.clear();
}

void BuildComponentValues(TGlimmetCssTokenList& list, int32_t depth) {
    // Items that open nothing are component values as they are, so a list of only those
    // (most selector preludes) stays as it is; an empty slot ends the parser's list.
    const auto opensOrEnds = [](const std::unique_ptr<TGlimmetCssToken>& item) {
        return item == nullptr || OpensBlock(item->TokenType);
    };
    if (std::none_of(list.begin(), list.end(), opensOrEnds)) return;
    TGlimmetCssTokenList values;
    values.reserve(list.size());  // never more values than items
    {
        TGlimmetCssParser parser = TGlimmetCssParser::TakeItems(list);
        parser.Depth = depth;
        while (auto value = parser.ConsumeComponentValue()) values.push_back(std::move(value));
    }
    list = std::move(values);
}

}  // namespace quenvail::html
