#pragma once
// One parsed style sheet: its selectors with their declaration blocks, the media contexts
// that decide when they apply, and the indexes through which an element finds the
// selectors that can match it. Nothing raises: a rule with an invalid selector is dropped
// whole, unknown at-rules are skipped with their blocks, "import" is never followed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.Types.h"
#include "html/css/Glimmet.CssParser.h"
#include "html/css/Glimmet.CssSelector.h"
#include "html/css/Glimmet.FontFace.h"
#include "html/css/Glimmet.MediaQuery.h"
#include "html/css/Glimmet.SelectorIndex.h"
#include "html/css/Glimmet.Style.h"

namespace quenvail::html {

class TGlimmetStylesheet {
    // The selector records and rule styles the sheet makes while it parses come from here
    // (Selectors and Styles with what they hold): declared first, so that both arenas
    // outlive them all.
    TGlimmetSelectorArena selectorArena_;
    // The tokens the sheet's values keep, moved here as they are stored.
    TGlimmetKeptTokenArena keptTokenArena_;

public:
    TGlimmetStylesheet() = default;
    ~TGlimmetStylesheet();
    TGlimmetStylesheet(const TGlimmetStylesheet&) = delete;
    TGlimmetStylesheet& operator=(const TGlimmetStylesheet&) = delete;

    // Adds the rules of the text; may be called again to add more. The media context, when
    // given, is adopted: the sheet keeps it and its lists. topLevel skips "<!--" and "-->"
    // between top-level rules.
    void Parse(std::string_view text, std::string_view baseUrl, uint8_t quirksMode,
               std::unique_ptr<TGlimmetMediaQueryListList> media, bool topLevel);
    // The rules of a token list under a media context the sheet already holds (or nullptr).
    void ParseRules(TGlimmetCssTokenSpan tokens, std::string_view baseUrl, uint8_t quirksMode,
                    TGlimmetMediaQueryListList* media, bool topLevel);

    // Cascade order, then the indexes; Order numbers stay as they were given.
    void SortAndIndex();
    void BuildIndex();
    void ClearIndex();

    // The index list for that id; nullptr when there is none or the sheet is not indexed.
    const TGlimmetSelectorRefs* GetSelectorsByTag(int32_t id) const;
    const TGlimmetSelectorRefs* GetSelectorsByClass(int32_t id) const;
    const TGlimmetSelectorRefs* GetSelectorsById(int32_t id) const;
    // Selectors in none of the three dictionaries; nullptr before indexing.
    const TGlimmetSelectorRefs* GetUniversalSelectors() const;

    void UpdateMedia(const TGlimmetMediaFeatures& features);
    // True when some media context holds under one feature set and not under the other.
    bool MediaChanged(const TGlimmetMediaFeatures& oldFeatures, const TGlimmetMediaFeatures& newFeatures) const;

    // Declared so that the lists outlive the contexts that refer to them, and the styles the
    // selectors that point to them.
    std::vector<std::unique_ptr<TGlimmetStyle>> Styles;
    std::vector<std::unique_ptr<TGlimmetMediaQueryList>> MediaQueryLists;
    std::vector<std::unique_ptr<TGlimmetMediaQueryListList>> MediaListLists;
    TGlimmetCssSelectorList Selectors;
    int32_t NextOrder = 0;
    uint8_t IsIndexed = 0;
    // Receives the entries of "font-face" rules while set (the document sets it only while
    // it parses its author sheet for the first time); not owned.
    TGlimmetFontFaceList* FontFaces = nullptr;

private:
    // What Parse reads from: the tokenizer and the lists reused from rule to rule.
    struct TRuleStream;

    // The rule loop over raw rules the sheet may take apart: blocks and preludes are moved
    // into what the sheet keeps, never copied.
    void AddRules(TGlimmetCssRawRuleList& rules, std::string_view baseUrl, uint8_t quirksMode,
                  TGlimmetMediaQueryListList* media);
    // The rules of the block of a nested rule (media, supports, layer), top-level flag clear.
    void AddBlockRules(TGlimmetCssRawRule& rule, std::string_view baseUrl, uint8_t quirksMode,
                       TGlimmetMediaQueryListList* media);
    // The rules read from the tokenizer one at a time: at level 0 those of the sheet, up to
    // the end; at a deeper level those of the block of a media, supports or layer rule that
    // many levels down, up to its "}" (or the end).
    void AddRuleStream(TRuleStream& stream, bool topLevel, int32_t level, TGlimmetMediaQueryListList* media);
    // An at-rule whose block the tokenizer stands at the start of (the piece holds the rule
    // up to its "{"): for media, supports and layer its block's rules read on from the
    // tokenizer, up to its "}"; for at-rules that add nothing to the sheet the block passed
    // over. False, nothing read, for a font face while FontFaces is set, and for a grouping
    // rule at a level too deep to be read this way.
    bool AddAtRuleStream(TRuleStream& stream, int32_t level, TGlimmetMediaQueryListList* media);
    // A style rule whose block the tokenizer stands at the start of, when that block is a
    // plain declaration text: read straight from the text as style attributes are, with the
    // same result as its tokens, and the tokenizer moved past its "}". False, nothing read,
    // for any other block. The piece holds the rule's flat tokens and its block's "{".
    bool AddQuickStyleRule(TRuleStream& stream, int32_t level, TGlimmetMediaQueryListList* media);
    // A plain style rule read straight from the text, its selectors and its declaration
    // block both, with the same result as its tokens, and the tokenizer moved past its "}".
    // False, nothing read, for any other rule (and at-rules, the end of a block or input).
    bool AddQuickRule(TRuleStream& stream, TGlimmetMediaQueryListList* media);
    // The selectors of a style rule, each with a new style for the rule: that style, or
    // nullptr when one selector is invalid and the rule is dropped.
    TGlimmetStyle* AddStyleRuleSelectors(TGlimmetCssTokenSpan prelude, uint8_t quirksMode,
                                         TGlimmetMediaQueryListList* media);
    // A valid rule's selectors taken into the sheet with a new style for the rule: that style.
    TGlimmetStyle* AddStyleSelectors(TGlimmetCssSelectorList& selectors, TGlimmetMediaQueryListList* media);
    void AddStyleRule(TGlimmetCssRawRule& rule, std::string_view baseUrl, uint8_t quirksMode,
                      TGlimmetMediaQueryListList* media);
    // The media context of the rules in the block of a media (a new context: the parent's
    // lists plus the prelude's), supports (the enclosing one, when the condition holds) or
    // layer rule (the enclosing one); nullopt when the block's rules are not added.
    std::optional<TGlimmetMediaQueryListList*> GroupingContext(int32_t name, TGlimmetCssTokenSpan prelude,
                                                               TGlimmetMediaQueryListList* media);
    TGlimmetMediaQueryListList* AddMediaRule(TGlimmetCssTokenSpan prelude, TGlimmetMediaQueryListList* parent);
    void AddSelector(std::unique_ptr<TGlimmetCssSelector> selector);
    // Marks a rule's style, once its declarations are in, as let go with the arenas unvisited
    // when everything it holds lies in them.
    void MarkHeldStyle(TGlimmetStyle& style) const;

    TGlimmetSelectorIndex tagIndex_;
    TGlimmetSelectorIndex classIndex_;
    TGlimmetSelectorIndex idIndex_;
    std::vector<TGlimmetCssSelector*> universalSelectors_;
    TGlimmetSelectorRefs universalRefs_;  // the list above, as the look-ups hand it out
};

// A "supports" condition over component values: "not", and a chain of one operator ("and"
// or "or") over parenthesised tests; every operand is evaluated, mixed operators are false.
bool EvalSupportsCondition(TGlimmetCssTokenSpan list, int32_t depth);
// One operand: "selector(...)", a declaration test "(name: value)", or a nested condition.
bool EvalSupportsInParens(const TGlimmetCssToken& item, int32_t depth);

}  // namespace quenvail::html
