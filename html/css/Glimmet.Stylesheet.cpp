// The rule loop, style and media rules, the indexes and media re-evaluation.

#include "html/css/Glimmet.Stylesheet.h"

#include <algorithm>

#include "html/base/Glimmet.FetchAhead.h"
#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.Style.Scan.h"

namespace quenvail::html {

TGlimmetStylesheet::~TGlimmetStylesheet() {
    ClearIndex();
    // Selectors go first (they point to styles and contexts), then the contexts, then the
    // lists they refer to: the members' declaration order. A chain that lies wholly in the
    // arena is let go with it unvisited: walking every link in cascade order, far from the
    // order the records were made in, cost more than the rest of the freeing.
    VisitFetchingAhead(Selectors, [](std::unique_ptr<TGlimmetCssSelector>& selector) {
        if (selector && selector->HeldBySheetArena) static_cast<void>(selector.release());
    });
    Selectors.clear();
    MediaListLists.clear();
    // The same for styles: most hold only short texts and lists from the arenas, and
    // visiting every value of every style only to find nothing to free cost most of what
    // freeing the sheet still took.
    VisitFetchingAhead(Styles, [](std::unique_ptr<TGlimmetStyle>& style) {
        if (style && style->HeldBySheetArena) static_cast<void>(style.release());
    });
}

namespace {

// Blocks of media, supports and layer rules are read from the tokenizer to this level; a
// deeper one is read as tokens whole. The contents of a block that many levels down lie
// fewer than that many blocks deep for the parser, so the quick reading, which follows
// fewer brackets still, never reaches the parser's nesting limit: both read the same.
constexpr int32_t kMaxStreamedLevel = 32;
static_assert(kMaxStreamedLevel + kMaxQuickDepth + 2 < kCssMaxNestingDepth);

// The parser's depth for the items of a list that many levels down: the sheet's rules and
// the contents of their blocks are read at depth 0, and each block inside those counts.
int32_t DepthOfLevel(int32_t level) { return level > 0 ? level - 1 : 0; }

bool IsGroupingRule(int32_t name) { return name == psid_media || name == psid_supports || name == psid_layer; }

// Reads the rest of a block whose "{" was read, and drops it: over the text when it is
// plain, else as tokens.
void PassOverBlock(TGlimmetCssTokenizer& tokenizer, TGlimmetCssTokenList& scratch) {
    if (SkipCssBlockText(tokenizer)) return;
    ReadCssBlockTokens(tokenizer, scratch);
    scratch.clear();
}

}  // namespace

struct TGlimmetStylesheet::TRuleStream {
    TGlimmetCssTokenizer& tokenizer;
    std::string_view baseUrl;
    uint8_t quirksMode;
    TGlimmetCssTokenList piece;
    std::vector<TQuickDeclaration> declarations;
    TGlimmetCssSelectorList selectors;
    TGlimmetUnresolvedNames unresolvedNames;  // of selectors
};

void TGlimmetStylesheet::Parse(std::string_view text, std::string_view baseUrl, uint8_t quirksMode,
                               std::unique_ptr<TGlimmetMediaQueryListList> media, bool topLevel) {
    TGlimmetMediaQueryListList* context = media.get();
    if (media) {
        for (auto& list : media->ReleaseOwned()) MediaQueryLists.push_back(std::move(list));
        MediaListLists.push_back(std::move(media));
    }
    // One rule's tokens at a time, taken by its rule rather than copied: the tokens of a
    // whole sheet far outgrow the caches, while one rule's are freed and their memory used
    // again for the next. The blocks of media, supports and layer rules are read the same
    // way, rule by rule.
    const TGlimmetSelectorArena::TScope arena(selectorArena_);
    const TGlimmetKeptTokenScope keep(keptTokenArena_);
    TGlimmetCssTokenizer tokenizer(text);
    TRuleStream stream{tokenizer, baseUrl, quirksMode, {}, {}, {}, {}};
    AddRuleStream(stream, topLevel, 0, context);
}

void TGlimmetStylesheet::AddRuleStream(TRuleStream& stream, bool topLevel, int32_t level,
                                       TGlimmetMediaQueryListList* media) {
    TGlimmetCssTokenList& piece = stream.piece;
    for (;;) {
        if (AddQuickRule(stream, media)) continue;
        const TGlimmetCssRuleRead read = ReadCssRuleTokens(stream.tokenizer, topLevel, piece, true, level > 0);
        if (read == TGlimmetCssRuleRead::End || read == TGlimmetCssRuleRead::BlockEnd) return;
        if (read == TGlimmetCssRuleRead::BlockOpen) {
            if (piece.front()->TokenType == kCssAtKeyword) {
                if (AddAtRuleStream(stream, level, media)) continue;
            } else if (AddQuickStyleRule(stream, level, media)) {
                continue;
            }
            ReadCssBlockTokens(stream.tokenizer, piece);
        }
        // Inside a block the rule is one of its component values, as the parser reads the
        // block's contents: built at that depth first.
        if (level > 0) BuildComponentValues(piece, DepthOfLevel(level));
        TGlimmetCssRawRuleList rules = ParseCssRuleList(std::move(piece), topLevel);
        AddRules(rules, stream.baseUrl, stream.quirksMode, media);
    }
}

bool TGlimmetStylesheet::AddAtRuleStream(TRuleStream& stream, int32_t level, TGlimmetMediaQueryListList* media) {
    TGlimmetCssTokenList& piece = stream.piece;
    const int32_t name = GetStringId(LowerCaseAscii(piece.front()->Text));
    if (name == psid_font_face && FontFaces) return false;
    if (!IsGroupingRule(name)) {
        // Key frames, pages and unknown at-rules: the rule loop skips them whatever they hold.
        PassOverBlock(stream.tokenizer, piece);
        return true;
    }
    if (level >= kMaxStreamedLevel) return false;
    // The prelude as the parser makes it: without the at-keyword and the block's "{", as
    // component values at the rule's depth.
    piece.pop_back();
    piece.erase(piece.begin());
    BuildComponentValues(piece, DepthOfLevel(level));
    const std::optional<TGlimmetMediaQueryListList*> context = GroupingContext(name, piece, media);
    if (!context) {
        PassOverBlock(stream.tokenizer, piece);
        return true;
    }
    AddRuleStream(stream, false, level + 1, *context);
    return true;
}

void TGlimmetStylesheet::ParseRules(TGlimmetCssTokenSpan tokens, std::string_view baseUrl, uint8_t quirksMode,
                                    TGlimmetMediaQueryListList* media, bool topLevel) {
    const TGlimmetSelectorArena::TScope arena(selectorArena_);
    const TGlimmetKeptTokenScope keep(keptTokenArena_);
    TGlimmetCssRawRuleList rules = ParseCssRuleList(tokens, topLevel);
    AddRules(rules, baseUrl, quirksMode, media);
}

void TGlimmetStylesheet::AddRules(TGlimmetCssRawRuleList& rules, std::string_view baseUrl, uint8_t quirksMode,
                                  TGlimmetMediaQueryListList* media) {
    for (const auto& rule : rules) {
        if (!rule->IsAtRule) {
            AddStyleRule(*rule, baseUrl, quirksMode, media);
            continue;
        }
        const int32_t name = GetStringId(LowerCaseAscii(rule->Name));
        if (!rule->Block) continue;
        if (IsGroupingRule(name)) {
            if (const auto context = GroupingContext(name, rule->Prelude, media))
                AddBlockRules(*rule, baseUrl, quirksMode, *context);
        } else if (name == psid_font_face && FontFaces) {
            if (auto entry = ParseFontFace(rule->Block->Children, baseUrl)) FontFaces->push_back(std::move(entry));
        }
        // "charset", "import" and unknown at-rules are skipped.
    }
}

std::optional<TGlimmetMediaQueryListList*> TGlimmetStylesheet::GroupingContext(int32_t name,
                                                                                TGlimmetCssTokenSpan prelude,
                                                                                TGlimmetMediaQueryListList* media) {
    switch (name) {
    case psid_media: return AddMediaRule(prelude, media);
    case psid_supports:
        if (EvalSupportsCondition(prelude, 0)) return media;
        return std::nullopt;
    case psid_layer:
        // Layer names are not kept: the rules join the sheet unlayered.
        return media;
    default: return std::nullopt;
    }
}

void TGlimmetStylesheet::AddBlockRules(TGlimmetCssRawRule& rule, std::string_view baseUrl, uint8_t quirksMode,
                                       TGlimmetMediaQueryListList* media) {
    TGlimmetCssRawRuleList nested = ParseCssRuleList(std::move(rule.Block->Children), false);
    AddRules(nested, baseUrl, quirksMode, media);
}

bool TGlimmetStylesheet::AddQuickStyleRule(TRuleStream& stream, int32_t level, TGlimmetMediaQueryListList* media) {
    TGlimmetCssTokenizer& tokenizer = stream.tokenizer;
    size_t end = 0;
    if (!ScanQuickDeclarationBlock(tokenizer.Data, static_cast<size_t>(tokenizer.Pos - 1), stream.declarations, end))
        return false;
    tokenizer.Pos = static_cast<int64_t>(end) + 1;  // past the block's "}"
    TGlimmetCssTokenList& prelude = stream.piece;
    prelude.pop_back();  // the block's "{"
    // The component values the rule list would have made of the prelude.
    BuildComponentValues(prelude, DepthOfLevel(level));
    if (TGlimmetStyle* style = AddStyleRuleSelectors(prelude, stream.quirksMode, media)) {
        AddQuickDeclarations(*style, stream.declarations, stream.baseUrl);
        MarkHeldStyle(*style);
    }
    return true;
}

bool TGlimmetStylesheet::AddQuickRule(TRuleStream& stream, TGlimmetMediaQueryListList* media) {
    TGlimmetCssTokenizer& tokenizer = stream.tokenizer;
    const std::string_view text = tokenizer.Data;
    // White space and comments before the rule are passed over as the rule list passes over
    // them; a comment the end cuts off is left to the tokens.
    size_t pos = static_cast<size_t>(tokenizer.Pos - 1);
    for (;;) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n')) ++pos;
        if (!text.substr(pos).starts_with("/*")) break;
        const size_t close = text.find("*/", pos + 2);
        if (close == std::string_view::npos) return false;
        pos = close + 2;
    }
    TGlimmetCssSelectorList& selectors = stream.selectors;
    selectors.clear();
    size_t end = 0;
    if (!ReadQuickSelectorList(text, pos, stream.quirksMode, selectors, &stream.unresolvedNames) ||
        !ScanQuickDeclarationBlock(text, pos, stream.declarations, end)) {
        stream.unresolvedNames.clear();
        selectors.clear();
        return false;
    }
    // The names' slots were asked for as the selectors were read, and have come while the
    // block was.
    ResolveSelectorNames(stream.unresolvedNames);
    tokenizer.Pos = static_cast<int64_t>(end) + 1;  // past the block's "}"
    TGlimmetStyle& style = *AddStyleSelectors(selectors, media);
    AddQuickDeclarations(style, stream.declarations, stream.baseUrl);
    MarkHeldStyle(style);
    return true;
}

void TGlimmetStylesheet::AddStyleRule(TGlimmetCssRawRule& rule, std::string_view baseUrl, uint8_t quirksMode,
                                      TGlimmetMediaQueryListList* media) {
    // The parser gave the prelude as component values already, so it is read in place.
    TGlimmetStyle* style = AddStyleRuleSelectors(rule.Prelude, quirksMode, media);
    if (style == nullptr) return;
    if (rule.Block) style->AddDeclarationList(std::move(rule.Block->Children), baseUrl);
    MarkHeldStyle(*style);
}

void TGlimmetStylesheet::MarkHeldStyle(TGlimmetStyle& style) const {
    style.HeldBySheetArena = StyleLiesIn(style, selectorArena_, keptTokenArena_) ? 1 : 0;
}

TGlimmetStyle* TGlimmetStylesheet::AddStyleRuleSelectors(TGlimmetCssTokenSpan prelude, uint8_t quirksMode,
                                                         TGlimmetMediaQueryListList* media) {
    auto selectors = ParseSelectorList(prelude, 0, quirksMode);
    if (selectors->empty()) return nullptr;
    return AddStyleSelectors(*selectors, media);
}

TGlimmetStyle* TGlimmetStylesheet::AddStyleSelectors(TGlimmetCssSelectorList& selectors,
                                                     TGlimmetMediaQueryListList* media) {
    TGlimmetStyle* style = Styles.emplace_back(std::make_unique<TGlimmetStyle>()).get();
    for (auto& selector : selectors) {
        selector->Style = style;
        selector->MediaLists = media;
        selector->CalcSpecificity();
        AddSelector(std::move(selector));
    }
    selectors.clear();
    return style;
}

TGlimmetMediaQueryListList* TGlimmetStylesheet::AddMediaRule(TGlimmetCssTokenSpan prelude,
                                                             TGlimmetMediaQueryListList* parent) {
    const TGlimmetMediaQueryList* list = MediaQueryLists.emplace_back(ParseMediaQueryListTokens(prelude)).get();
    auto& context = MediaListLists.emplace_back(std::make_unique<TGlimmetMediaQueryListList>());
    if (parent)
        for (const TGlimmetMediaQueryList* enclosing : parent->Lists()) context->Add(enclosing);
    context->Add(list);
    return context.get();
}

namespace {

// Only the subject compound decides: the first id, else the first class, else the tag.
void SetIndexKey(TGlimmetCssSelector& selector) {
    const TGlimmetCompoundSelector& compound = *selector.Compound;
    const TGlimmetAttrSelector* firstClass = nullptr;
    for (const auto& part : compound.Parts) {
        if (part->Kind == TGlimmetSelectorKind::Id) {
            selector.IndexList = TGlimmetSelectorIndexList::Id;
            selector.IndexKey = part->NameId;
            return;
        }
        if (part->Kind == TGlimmetSelectorKind::Class && !firstClass) firstClass = part.get();
    }
    if (firstClass) {
        selector.IndexList = TGlimmetSelectorIndexList::Class;
        selector.IndexKey = firstClass->NameId;
    } else if (compound.TagId != UniversalTagId) {
        selector.IndexList = TGlimmetSelectorIndexList::Tag;
        selector.IndexKey = compound.TagId;
    } else {
        selector.IndexList = TGlimmetSelectorIndexList::Universal;
        selector.IndexKey = 0;
    }
}

}  // namespace

void TGlimmetStylesheet::AddSelector(std::unique_ptr<TGlimmetCssSelector> selector) {
    selector->Order = NextOrder++;
    selector->HeldBySheetArena = ChainLiesIn(*selector, selectorArena_) ? 1 : 0;
    SetIndexKey(*selector);
    Selectors.push_back(std::move(selector));
}

void TGlimmetStylesheet::SortAndIndex() {
    SortCssSelectors(Selectors);
    BuildIndex();
}

void TGlimmetStylesheet::ClearIndex() {
    tagIndex_.Clear();
    classIndex_.Clear();
    idIndex_.Clear();
    universalSelectors_.clear();
    universalRefs_ = {};
    IsIndexed = 0;
}

void TGlimmetStylesheet::BuildIndex() {
    ClearIndex();
    std::vector<TGlimmetSelectorIndex::TItem> byTag;
    std::vector<TGlimmetSelectorIndex::TItem> byClass;
    std::vector<TGlimmetSelectorIndex::TItem> byId;
    // Each selector's key was found as the sheet took it (SetIndexKey). Sorted, the
    // selectors are read in an order far from where they lie.
    VisitFetchingAhead(Selectors, [&](const std::unique_ptr<TGlimmetCssSelector>& selector) {
        switch (selector->IndexList) {
            case TGlimmetSelectorIndexList::Id: byId.push_back({selector->IndexKey, selector.get()}); break;
            case TGlimmetSelectorIndexList::Class: byClass.push_back({selector->IndexKey, selector.get()}); break;
            case TGlimmetSelectorIndexList::Tag: byTag.push_back({selector->IndexKey, selector.get()}); break;
            case TGlimmetSelectorIndexList::Universal: universalSelectors_.push_back(selector.get()); break;
        }
    });
    tagIndex_.Build(byTag);
    classIndex_.Build(byClass);
    idIndex_.Build(byId);
    universalRefs_ = universalSelectors_;
    IsIndexed = 1;
}

const TGlimmetSelectorRefs* TGlimmetStylesheet::GetSelectorsByTag(int32_t id) const {
    return IsIndexed ? tagIndex_.Find(id) : nullptr;
}

const TGlimmetSelectorRefs* TGlimmetStylesheet::GetSelectorsByClass(int32_t id) const {
    return IsIndexed ? classIndex_.Find(id) : nullptr;
}

const TGlimmetSelectorRefs* TGlimmetStylesheet::GetSelectorsById(int32_t id) const {
    return IsIndexed ? idIndex_.Find(id) : nullptr;
}

const TGlimmetSelectorRefs* TGlimmetStylesheet::GetUniversalSelectors() const {
    return IsIndexed ? &universalRefs_ : nullptr;
}

void TGlimmetStylesheet::UpdateMedia(const TGlimmetMediaFeatures& features) {
    for (const auto& context : MediaListLists) context->Update(features);
}

bool TGlimmetStylesheet::MediaChanged(const TGlimmetMediaFeatures& oldFeatures,
                                      const TGlimmetMediaFeatures& newFeatures) const {
    for (const auto& context : MediaListLists) {
        bool before = true;
        bool after = true;
        for (const TGlimmetMediaQueryList* list : context->Lists()) {
            before = list->Check(oldFeatures) && before;
            after = list->Check(newFeatures) && after;
        }
        if (before != after) return true;
    }
    return false;
}

}  // namespace quenvail::html
