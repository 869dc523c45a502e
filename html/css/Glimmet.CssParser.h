#pragma once
// CSS parsing over token lists: rule lists, qualified rules, at-rules, blocks, functions,
// component values, declarations with "!important" and declaration lists with nested "&"
// rules, plus the list utilities the style code shares. The input may be a flat token list
// or one that already holds component values (which are copied unchanged). Blocks and
// functions nest at most 256 deep: a deeper one keeps its code and name but no children.
// Nothing raises for any input; invalid pieces are dropped as CSS Syntax prescribes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/css/Glimmet.CssTokenizer.h"

namespace quenvail::html {

inline constexpr int32_t kCssMaxNestingDepth = 256;

struct TGlimmetCssRawRule {
    uint8_t IsAtRule = 0;
    std::string Name;  // an at-rule's name as written, case kept; empty for qualified rules
    TGlimmetCssTokenList Prelude;
    // The curly-bracket block; nullptr for an at-rule ended by ";" or by the end of input.
    std::unique_ptr<TGlimmetCssToken> Block;
};
using TGlimmetCssRawRuleList = std::vector<std::unique_ptr<TGlimmetCssRawRule>>;

struct TGlimmetCssRawDeclaration {
    std::string Name;            // ASCII lower-cased unless it begins with "--"; never empty
    TGlimmetCssTokenList Value;  // trimmed of white space, "!important" removed
    bool Important = false;
};
using TGlimmetCssRawDeclarationList = std::vector<TGlimmetCssRawDeclaration>;

// Decides whether a white-space token stays, from the items before and after it (either
// may be nullptr at the ends of a list).
using TGlimmetCssKeepTest = std::function<bool(const TGlimmetCssToken* before, const TGlimmetCssToken* after)>;

// One parse over one list. Items are copied out of the list; a parser made over a list it
// may take (TakeItems) moves the flat tokens instead, with the same result.
class TGlimmetCssParser {
public:
    explicit TGlimmetCssParser(TGlimmetCssTokenSpan tokens);
    // The parser may move items out of the list, which is left with empty slots.
    static TGlimmetCssParser TakeItems(TGlimmetCssTokenList& tokens);

    TGlimmetCssRawRuleList ConsumeRuleList(bool topLevel);
    std::unique_ptr<TGlimmetCssRawRule> ConsumeQualifiedRule();
    std::unique_ptr<TGlimmetCssRawRule> ConsumeAtRule();
    void ConsumeDeclarationList(TGlimmetCssRawDeclarationList& declarations, TGlimmetCssRawRuleList& rules);
    // Over the items of one declaration; an invalid one comes back with an empty Name.
    TGlimmetCssRawDeclaration ConsumeDeclaration();
    // nullptr at the end of the list.
    std::unique_ptr<TGlimmetCssToken> ConsumeComponentValue();

    // nullptr at the end.
    const TGlimmetCssToken* NextToken();
    const TGlimmetCssToken* PeekToken() const;
    void PutBack() { --Index; }

    TGlimmetCssTokenSpan Tokens;
    int64_t Index = 0;
    int32_t Depth = 0;

private:
    void ConsumeChildren(int32_t closer, TGlimmetCssToken& into);
    std::unique_ptr<TGlimmetCssToken> ConsumeSimpleBlock(int32_t openingCode);
    std::unique_ptr<TGlimmetCssToken> ConsumeFunction(std::string_view name);
    // The rule's block when the item just read opens one: a "{" is consumed, a ready
    // curly-bracket block is taken as it is.
    std::unique_ptr<TGlimmetCssToken> RuleBlockFrom(const TGlimmetCssToken* item);

    TGlimmetCssTokenList* takeable_ = nullptr;
    // The children of the values being consumed, innermost last (ConsumeChildren).
    TGlimmetCssTokenList pending_;
};

[[nodiscard]] TGlimmetCssRawRuleList ParseCssRuleList(TGlimmetCssTokenSpan tokens, bool topLevel);
// The same, taking the list's tokens rather than copying them; the list is left empty.
[[nodiscard]] TGlimmetCssRawRuleList ParseCssRuleList(TGlimmetCssTokenList&& tokens, bool topLevel);

// What ReadCssRuleTokens read.
enum class TGlimmetCssRuleRead : uint8_t {
    End = 0,        // nothing but passed-over tokens remained
    Rule = 1,       // one rule, or what the end of input left of one
    BlockOpen = 2,  // with stopAtBlock: a rule's prelude and its block's "{"
    BlockEnd = 3,   // with inBlock: the "}" that closes the block, before any rule
};

// The tokens of the next rule of a rule list, read from the tokenizer, so that a long sheet
// is parsed holding one rule's tokens at a time: the white space before it (and CDO and CDC
// when topLevel) is passed over as the rule list passes over it, then the rule's tokens up
// to the end of its "{}" block, an at-rule's up to its ";" outside every bracket, or up to
// the end. Parsing the pieces in turn gives the rules of parsing the whole list. With
// stopAtBlock a rule stops after its block's "{", so that the caller may read the block
// another way or go on with ReadCssBlockTokens. With inBlock the list is the contents of a
// "{}" block whose "{" was read: its "}" ends the list as the end of input ends a sheet,
// is left unread when it cuts a rule off, and is read (BlockEnd) when no rule is before it.
[[nodiscard]] TGlimmetCssRuleRead ReadCssRuleTokens(TGlimmetCssTokenizer& tokenizer, bool topLevel,
                                                    TGlimmetCssTokenList& tokens, bool stopAtBlock = false,
                                                    bool inBlock = false);
// Appends the rest of a block whose "{" was read: up to its "}" or the end.
void ReadCssBlockTokens(TGlimmetCssTokenizer& tokenizer, TGlimmetCssTokenList& tokens);
// Moves the tokenizer past the rest of a block whose "{" was read, to where
// ReadCssBlockTokens would leave it, reading the text alone, when the block holds only a
// plain subset of CSS: no escapes outside strings, strings on one line, unquoted url()
// addresses of printable ASCII, brackets fewer than 64 deep. False, nothing read, for
// anything else or when the text ends first.
[[nodiscard]] bool SkipCssBlockText(TGlimmetCssTokenizer& tokenizer);

void ParseCssDeclarationList(TGlimmetCssTokenSpan tokens, TGlimmetCssRawDeclarationList& declarations,
                             TGlimmetCssRawRuleList& rules);
void ParseCssDeclarationList(TGlimmetCssTokenList&& tokens, TGlimmetCssRawDeclarationList& declarations,
                             TGlimmetCssRawRuleList& rules);

inline constexpr int32_t kCssBuildComponentValues = 1;
inline constexpr int32_t kCssRemoveWhitespace = 2;

// TokenizeCss, then NormalizeCssTokens.
[[nodiscard]] TGlimmetCssTokenList ParseCssComponentValues(std::string_view text, int32_t flags,
                                                           const TGlimmetCssKeepTest& keep = {});
// kCssBuildComponentValues runs BuildComponentValues, kCssRemoveWhitespace then runs
// RemoveCssWhitespace with the keep test.
void NormalizeCssTokens(TGlimmetCssTokenList& list, int32_t flags, const TGlimmetCssKeepTest& keep = {});
// Replaces the list's flat tokens by the component values they form. depth is the number of
// blocks the list lies in, which count toward the nesting limit as they do when the list is
// read as those blocks' contents.
void BuildComponentValues(TGlimmetCssTokenList& list, int32_t depth = 0);
// Removes white-space tokens at every depth, unless the keep test keeps them.
void RemoveCssWhitespace(TGlimmetCssTokenList& list, const TGlimmetCssKeepTest& keep = {});
// Sub-ranges of the list between top-level "," items; always at least one (maybe empty).
[[nodiscard]] std::vector<TGlimmetCssTokenSpan> SplitCssListByComma(TGlimmetCssTokenSpan list);

[[nodiscard]] std::unique_ptr<TGlimmetCssToken> CloneCssToken(const TGlimmetCssToken* token);
void CloneCssTokens(TGlimmetCssTokenSpan source, TGlimmetCssTokenList& destination);

bool IsValidBlockContents(TGlimmetCssTokenSpan list);
bool IsValidDeclarationValue(TGlimmetCssTokenSpan list, int64_t start);
// Moves index past white-space items; true when it moved.
bool SkipCssWhitespace(TGlimmetCssTokenSpan list, int64_t& index);
// The item or nullptr; a negative index counts from the end (-1 the last item).
const TGlimmetCssToken* CssTokenAt(TGlimmetCssTokenSpan list, int64_t index);
// A negative start counts from the end, an out-of-range start deletes nothing, the count
// is clipped to the list.
void DeleteCssTokens(TGlimmetCssTokenList& list, int64_t start, int64_t count);
// White-space items off the end, then off the start.
void TrimCssWhitespace(TGlimmetCssTokenList& list);
// "]" for "[", "}" for "{", ")" for anything else (a function too).
int32_t ClosingBracketOf(int32_t code);

}  // namespace quenvail::html
