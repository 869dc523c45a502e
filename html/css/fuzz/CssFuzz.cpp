// Feeds one text to the CSS code along one of five paths; the first byte picks the path
// (its value modulo 5) and the path's options (the value divided by 5); the rest is the text.
//
//   0  tokens: TokenizeCss, the same tokens one ConsumeToken at a time, and serialising;
//   1  a rule list, top level or not;
//   2  a declaration list;
//   3  component values, with or without building them, with or without white-space
//      removal, with no keep test or the range-operator one;
//   4  a media query list, from the text or from its component values, evaluated on a few
//      feature records and in a media context.
//
// Every path checks the shapes it gets: only functions and blocks hold children; nothing
// nests deeper than the nesting limit allows (a list's items stand at most 257 levels
// deep, a rule's block one level more); texts are valid UTF-8 and numbers finite within
// the engine's limit; no more items come out than tokens went in, and no more tokens than
// the preprocessed text has bytes, so the work stays linear in the input. The tokens'
// source texts, with the comments before each token and at the end, must rebuild the
// preprocessed input exactly, and "url(" is a function token only before a quoted address.
// Parsing a list it may take and a list it must copy must give the same result, and so
// must parsing a flat list and one of ready component values when the nesting is shallow
// enough for the cut not to differ. A media query list parsed from the text and from its
// component values must answer alike; its conditions are well formed, a feature answers
// true or false, a general-enclosed item unknown, the list true exactly when one of its
// queries is, and a media context the same as its list. Every walk is a loop.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html/base/Glimmet.Types.h"
#include "html/base/Glimmet.Utf8.h"
#include "html/css/Glimmet.CssParser.h"
#include "html/css/Glimmet.CssTokenizer.h"
#include "html/css/Glimmet.MediaQuery.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace CssFuzz {

// The items of a list stand at levels 1 to 257: 256 functions or blocks with content and
// one more that the cut leaves empty.
constexpr int kListLevels = kCssMaxNestingDepth + 1;
// A rule's block is read without counting towards the limit, so its content reaches one
// level further.
constexpr int kBlockLevels = kListLevels + 1;
const float kNumberLimit = float(1e30);

using quenvail::fuzzing::Require;

void RequireValidUtf8(std::string_view text) {
    std::string storage;
    Require(RepairUtf8(text, storage).data() == text.data());
}

bool IsFlatCode(int32_t code) {
    return code > 0 || (code <= kCssCdc && code >= kCssIdent);
}

bool IsContainerCode(int32_t code) {
    return code == kCssFunction || code == kCssParenBlock || code == kCssSquareBlock || code == kCssCurlyBlock;
}

// The flat tokens that the parser always turns into component values.
bool IsOpener(int32_t code) { return code == kCssFunctionToken || code == '(' || code == '[' || code == '{'; }

void CheckOwnFields(const TGlimmetCssToken& token) {
    Require(IsFlatCode(token.TokenType) || IsContainerCode(token.TokenType));
    Require(token.HasChildren() == IsContainerCode(token.TokenType));
    if (!token.HasChildren()) Require(token.Children.empty());
    Require(std::isfinite(token.Number) && std::fabs(token.Number) <= kNumberLimit);
    if (token.TokenType == kCssPercentage) Require(token.IsNumberType == 0);
    Require(token.IsNumberType <= 1 && token.IsIdHash <= 1);
    RequireValidUtf8(token.Text);
}

struct TTreeFacts {
    int64_t items = 0;
    int maxLevel = 0;
};

// Walks every item of the list (level 1) and all their children.
TTreeFacts CheckTree(TGlimmetCssTokenSpan list, int maxLevels, bool built) {
    TTreeFacts facts;
    struct Frame {
        TGlimmetCssTokenSpan items;
        size_t next;
    };
    std::vector<Frame> stack{{list, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.items.size()) {
            stack.pop_back();
            continue;
        }
        const TGlimmetCssToken* item = frame.items[frame.next++].get();
        Require(item != nullptr);
        CheckOwnFields(*item);
        if (built) Require(!IsOpener(item->TokenType));
        ++facts.items;
        const int level = int(stack.size());
        Require(level <= maxLevels);
        facts.maxLevel = std::max(facts.maxLevel, level);
        if (item->HasChildren()) stack.push_back({item->Children, 0});
    }
    return facts;
}

TTreeFacts CheckBlock(const TGlimmetCssToken& block) {
    Require(block.TokenType == kCssCurlyBlock);
    CheckOwnFields(block);
    TTreeFacts facts = CheckTree(block.Children, kBlockLevels - 1, true);
    ++facts.items;
    ++facts.maxLevel;
    return facts;
}

bool SameTokens(TGlimmetCssTokenSpan a, TGlimmetCssTokenSpan b) {
    std::vector<std::pair<TGlimmetCssTokenSpan, TGlimmetCssTokenSpan>> pending{{a, b}};
    while (!pending.empty()) {
        const auto [left, right] = pending.back();
        pending.pop_back();
        if (left.size() != right.size()) return false;
        for (size_t i = 0; i < left.size(); ++i) {
            const TGlimmetCssToken& x = *left[i];
            const TGlimmetCssToken& y = *right[i];
            if (x.TokenType != y.TokenType || x.Text != y.Text || x.Number != y.Number ||
                x.IsNumberType != y.IsNumberType || x.IsIdHash != y.IsIdHash || x.Repr != y.Repr)
                return false;
            pending.push_back({x.Children, y.Children});
        }
    }
    return true;
}

bool SameBlock(const TGlimmetCssToken* a, const TGlimmetCssToken* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return a->TokenType == b->TokenType && SameTokens(a->Children, b->Children);
}

bool SameRules(const TGlimmetCssRawRuleList& a, const TGlimmetCssRawRuleList& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i]->IsAtRule != b[i]->IsAtRule || a[i]->Name != b[i]->Name ||
            !SameTokens(a[i]->Prelude, b[i]->Prelude) || !SameBlock(a[i]->Block.get(), b[i]->Block.get()))
            return false;
    return true;
}

bool SameDeclarations(const TGlimmetCssRawDeclarationList& a, const TGlimmetCssRawDeclarationList& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Name != b[i].Name || a[i].Important != b[i].Important || !SameTokens(a[i].Value, b[i].Value))
            return false;
    return true;
}

// The deepest level of the list's items (1 for a flat list).
int MaxLevel(TGlimmetCssTokenSpan list) { return CheckTree(list, kBlockLevels + 1, false).maxLevel; }

// Shapes of one rule list; answers the number of items it holds.
int64_t CheckRules(const TGlimmetCssRawRuleList& rules) {
    int64_t items = 0;
    for (const auto& rule : rules) {
        Require(rule != nullptr);
        Require(rule->IsAtRule <= 1);
        if (!rule->IsAtRule) {
            Require(rule->Name.empty());
            // A qualified rule cut off before its block is dropped.
            Require(rule->Block != nullptr);
        }
        RequireValidUtf8(rule->Name);
        items += CheckTree(rule->Prelude, kListLevels, true).items;
        for (const auto& item : rule->Prelude) Require(item->TokenType != kCssCurlyBlock);
        if (rule->Block) items += CheckBlock(*rule->Block).items;
    }
    return items;
}

int64_t CheckDeclarations(const TGlimmetCssRawDeclarationList& declarations) {
    int64_t items = 0;
    for (const TGlimmetCssRawDeclaration& declaration : declarations) {
        Require(!declaration.Name.empty());
        RequireValidUtf8(declaration.Name);
        if (declaration.Name.rfind("--", 0) != 0)
            for (const char c : declaration.Name) Require(c < 'A' || c > 'Z');
        if (!declaration.Value.empty()) {
            Require(declaration.Value.front()->TokenType != kCssWhitespace);
            Require(declaration.Value.back()->TokenType != kCssWhitespace);
        }
        items += CheckTree(declaration.Value, kListLevels, true).items;
        // The list utilities must take any value without harm.
        (void)IsValidDeclarationValue(declaration.Value, 0);
        (void)IsValidBlockContents(declaration.Value);
    }
    return items;
}

// Comments before each token and after the last one are the only text the tokens leave out.
void CheckSourceCovered(std::string_view input, const TGlimmetCssTokenList& tokens) {
    size_t at = 0;
    const auto skipComments = [&] {
        while (at + 1 < input.size() && input[at] == '/' && input[at + 1] == '*') {
            const size_t end = input.find("*/", at + 2);
            at = end == std::string_view::npos ? input.size() : end + 2;
        }
    };
    std::string joined;
    for (const auto& token : tokens) {
        skipComments();
        Require(!token->Repr.empty());
        Require(input.substr(at, token->Repr.size()) == token->Repr);
        at += token->Repr.size();
        joined += token->Repr;
    }
    skipComments();
    Require(at == input.size());
    Require(CssTokensToText(tokens, 0, -1, false) == joined);
    if (!tokens.empty()) {
        const std::string spaced = CssTokensToText(tokens, 0, -1, true);
        Require(spaced.size() == joined.size() + tokens.size() - 1);
        const int64_t half = int64_t(tokens.size() / 2);
        std::string tail;
        for (size_t i = size_t(half); i < tokens.size(); ++i) tail += tokens[i]->Repr;
        Require(CssTokensToText(tokens, half, -1, false) == tail);
    }
}

bool IsUrlName(std::string_view name) {
    return name.size() == 3 && (name[0] | 0x20) == 'u' && (name[1] | 0x20) == 'r' && (name[2] | 0x20) == 'l';
}

// "url(" becomes a function token only before a quote, with at most one white-space token
// (of one byte) between them.
void CheckUrlFunctions(const TGlimmetCssTokenList& tokens) {
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i]->TokenType != kCssFunctionToken || !IsUrlName(tokens[i]->Text)) continue;
        size_t next = i + 1;
        if (next < tokens.size() && tokens[next]->TokenType == kCssWhitespace) {
            Require(tokens[next]->Repr.size() == 1);
            ++next;
        }
        Require(next < tokens.size());
        Require(tokens[next]->TokenType == kCssString || tokens[next]->TokenType == kCssBadString);
    }
}

// Answers the number of tokens.
int64_t CheckTokens(std::string_view text) {
    std::string preprocessed;
    const std::string_view input = PreprocessCss(text, preprocessed) ? std::string_view(preprocessed) : text;
    TGlimmetCssTokenList tokens = TokenizeCss(text);
    Require(int64_t(tokens.size()) <= int64_t(input.size()));
    for (const auto& token : tokens) {
        Require(token != nullptr && !token->HasChildren());
        CheckOwnFields(*token);
    }
    CheckSourceCovered(input, tokens);
    CheckUrlFunctions(tokens);

    TGlimmetCssTokenizer tokenizer(text);
    Require(tokenizer.Size == int64_t(input.size()));
    for (const auto& expected : tokens) {
        const auto token = tokenizer.ConsumeToken();
        Require(token->TokenType == expected->TokenType && token->Repr == expected->Repr);
    }
    Require(tokenizer.ConsumeToken()->TokenType == kCssEndOfInput);
    Require(tokenizer.ConsumeToken()->TokenType == kCssEndOfInput);
    return int64_t(tokens.size());
}

void RuleListPath(std::string_view text, unsigned options) {
    const bool topLevel = (options & 1) != 0;
    TGlimmetCssTokenList tokens = TokenizeCss(text);
    const int64_t count = int64_t(tokens.size());
    const TGlimmetCssRawRuleList copied = ParseCssRuleList(TGlimmetCssTokenSpan(tokens), topLevel);
    Require(CheckRules(copied) <= count);

    // The same over ready component values, unless the cut may fall elsewhere.
    TGlimmetCssTokenList built;
    CloneCssTokens(tokens, built);
    BuildComponentValues(built);
    if (MaxLevel(built) < kCssMaxNestingDepth - 1)
        Require(SameRules(copied, ParseCssRuleList(TGlimmetCssTokenSpan(built), topLevel)));

    const TGlimmetCssRawRuleList taken = ParseCssRuleList(std::move(tokens), topLevel);
    Require(SameRules(copied, taken));
}

void DeclarationListPath(std::string_view text) {
    TGlimmetCssTokenList tokens = TokenizeCss(text);
    const int64_t count = int64_t(tokens.size());
    TGlimmetCssRawDeclarationList declarations;
    TGlimmetCssRawRuleList rules;
    ParseCssDeclarationList(TGlimmetCssTokenSpan(tokens), declarations, rules);
    Require(CheckDeclarations(declarations) + CheckRules(rules) <= count);

    TGlimmetCssRawDeclarationList takenDeclarations;
    TGlimmetCssRawRuleList takenRules;
    ParseCssDeclarationList(std::move(tokens), takenDeclarations, takenRules);
    Require(SameDeclarations(declarations, takenDeclarations));
    Require(SameRules(rules, takenRules));
}

void ComponentValuesPath(std::string_view text, unsigned options) {
    const int32_t flags = int32_t(options & 3);
    const bool rangeKeep = (options & 4) != 0;
    const TGlimmetCssKeepTest keep = rangeKeep ? TGlimmetCssKeepTest(KeepRangeOperatorSpace) : TGlimmetCssKeepTest();
    const TGlimmetCssTokenList flat = TokenizeCss(text);
    TGlimmetCssTokenList list = ParseCssComponentValues(text, flags, keep);
    const bool built = (flags & kCssBuildComponentValues) != 0;
    const TTreeFacts facts = CheckTree(list, built ? kListLevels : 1, built);
    Require(facts.items <= int64_t(flat.size()));
    if (flags == 0) Require(SameTokens(flat, list));

    if (flags & kCssRemoveWhitespace) {
        // What stays is only what the keep test keeps, at every depth.
        std::vector<TGlimmetCssTokenSpan> pending{list};
        while (!pending.empty()) {
            const TGlimmetCssTokenSpan items = pending.back();
            pending.pop_back();
            for (size_t i = 0; i < items.size(); ++i) {
                if (items[i]->HasChildren()) pending.push_back(items[i]->Children);
                if (items[i]->TokenType != kCssWhitespace) continue;
                Require(rangeKeep);
                Require(i > 0 && i + 1 < items.size());
                Require(items[i - 1]->TokenType == '<' || items[i - 1]->TokenType == '>');
                Require(items[i + 1]->TokenType == '=');
            }
        }
    }

    TGlimmetCssTokenList copy;
    CloneCssTokens(list, copy);
    Require(SameTokens(list, copy));

    const std::vector<TGlimmetCssTokenSpan> pieces = SplitCssListByComma(list);
    size_t commas = 0;
    for (const auto& item : list) commas += item->TokenType == ',';
    Require(pieces.size() == commas + 1);
    size_t covered = commas;
    for (const TGlimmetCssTokenSpan piece : pieces) covered += piece.size();
    Require(covered == list.size());

    (void)IsValidBlockContents(list);
    TrimCssWhitespace(copy);
    if (!copy.empty())
        Require(copy.front()->TokenType != kCssWhitespace && copy.back()->TokenType != kCssWhitespace);
    const int64_t before = int64_t(copy.size());
    DeleteCssTokens(copy, int64_t(options >> 3) - 8, 3);
    Require(int64_t(copy.size()) <= before && int64_t(copy.size()) >= before - 3);
}

void CheckInParens(const TGlimmetMediaInParens& item, const TGlimmetMediaFeatures& features) {
    const TGlimmetMediaResult result = item.Evaluate(features);
    Require(result <= TGlimmetMediaResult::mrUnknown);
    switch (item.Kind) {
        case TGlimmetMediaInParensKind::mpFeature: {
            Require(item.Feature != nullptr && item.Condition == nullptr);
            const TGlimmetMediaFeature& feature = *item.Feature;
            Require(LookupMediaFeature(feature.Name).Valid == 1);
            Require(feature.Operator1 != TGlimmetMfComparison::mcNone);
            Require(result != TGlimmetMediaResult::mrUnknown);
            break;
        }
        case TGlimmetMediaInParensKind::mpCondition:
            Require(item.Feature == nullptr && item.Condition != nullptr);
            break;
        case TGlimmetMediaInParensKind::mpGeneralEnclosed:
            Require(item.Feature == nullptr && item.Condition == nullptr);
            Require(result == TGlimmetMediaResult::mrUnknown);
            break;
        default:
            Require(false);
    }
}

// Answers the number of parts (queries, conditions and in-parens items) of the list.
int64_t CheckMediaList(const TGlimmetMediaQueryList& list, const TGlimmetMediaFeatures& features) {
    int64_t parts = 0;
    bool anyTrue = false;
    for (const auto& query : list.Queries) {
        Require(query != nullptr);
        ++parts;
        Require(query->Negated <= 1 && query->MediaType >= 0 && query->MediaType <= 11);
        const TGlimmetMediaResult result = query->Evaluate(features);
        Require(result <= TGlimmetMediaResult::mrUnknown);
        anyTrue = anyTrue || result == TGlimmetMediaResult::mrTrue;
        if (!query->Condition) continue;
        // Conditions nest through parenthesis blocks, so no deeper than the blocks.
        std::vector<std::pair<const TGlimmetMediaCondition*, int>> pending{{query->Condition.get(), 1}};
        while (!pending.empty()) {
            const auto [condition, level] = pending.back();
            pending.pop_back();
            ++parts;
            Require(level <= kListLevels);
            Require(condition->Operator == 168 || condition->Operator == 358 || condition->Operator == 359);
            Require(!condition->Items.empty());
            if (condition->Operator == 168) Require(condition->Items.size() == 1);
            Require(condition->Evaluate(features) <= TGlimmetMediaResult::mrUnknown);
            for (const auto& item : condition->Items) {
                Require(item != nullptr);
                ++parts;
                CheckInParens(*item, features);
                if (item->Condition) pending.push_back({item->Condition.get(), level + 1});
            }
        }
    }
    Require(list.Check(features) == (list.Queries.empty() || anyTrue));
    return parts;
}

TGlimmetMediaFeatures Features(uint8_t mediaType, float width, float height, bool dark, int32_t color,
                               float resolution) {
    TGlimmetMediaFeatures features;
    features.mediaType = mediaType;
    features.width = width;
    features.height = height;
    features.deviceWidth = width * 2;
    features.deviceHeight = height * 2;
    features.color = color;
    features.monochrome = color == 0 ? 1 : 0;
    features.resolution = resolution;
    features.darkColorScheme = dark;
    return features;
}

void MediaQueryPath(std::string_view text, unsigned options) {
    const TGlimmetMediaFeatures records[] = {
        Features(3, 1000, 400, false, 8, 96), Features(3, 400, 1000, true, 8, 192),
        Features(2, 0, 0, false, 0, 300), Features(3, 600, 600, true, 10, 96),
        Features(1, 1e6f, 1, false, 1, 0)};
    const int64_t tokens = int64_t(TokenizeCss(text).size());
    const auto fromText = ParseMediaQueryList(text);
    Require(fromText != nullptr);
    // From component values the list is the same; compared by what it answers.
    const TGlimmetCssTokenList values = ParseCssComponentValues(text, options & 1 ? kCssBuildComponentValues : 0);
    const auto fromValues = ParseMediaQueryListTokens(values);
    Require(fromValues != nullptr && fromValues->Queries.size() == fromText->Queries.size());
    Require(int64_t(fromText->Queries.size()) <= tokens + 1);

    for (const TGlimmetMediaFeatures& features : records) {
        Require(CheckMediaList(*fromText, features) <= 4 * tokens + 2);
        for (size_t i = 0; i < fromText->Queries.size(); ++i)
            Require(fromText->Queries[i]->Evaluate(features) == fromValues->Queries[i]->Evaluate(features));
        TGlimmetMediaQueryListList context;
        context.Add(fromText.get());
        context.Update(features);
        Require(context.IsActive() == fromText->Check(features));
        Require(!context.Update(features));
    }
}

}  // namespace CssFuzz

QUENVAIL_FUZZ_TARGET(CssFuzz) {
    if (size == 0) return 0;
    const unsigned path = data[0] % 5;
    const unsigned options = data[0] / 5;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (path) {
        case 0:
            CheckTokens(text);
            break;
        case 1:
            RuleListPath(text, options);
            break;
        case 2:
            DeclarationListPath(text);
            break;
        case 3:
            ComponentValuesPath(text, options);
            break;
        default:
            MediaQueryPath(text, options);
            break;
    }
    return 0;
}
