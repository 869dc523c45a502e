// The rule loop, style and media rules, the indexes and media re-evaluation.

#include "html/css/Glimmet.Stylesheet.h"

#include <algorithm>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.Style.Scan.h"

namespace quenvail::html {

TGlimmetStylesheet::~TGlimmetStylesheet() {
    ClearIndex();
    // Selectors go first (they point to styles and contexts), then the contexts, then the
    // lists they refer to: the members' declaration order.
    Selectors.clear();
    MediaListLists.clear();
}

void TGlimmetStylesheet::Parse(std::string_view text, std::string_view baseUrl, uint8_t quirksMode,
                               std::unique_ptr<TGlimmetMediaQueryListList> media, bool topLevel) {
    TGlimmetMediaQueryListList* context = media.get();
    if (media) {
        for (auto& list : media->ReleaseOwned()) MediaQueryLists.push_back(std::move(list));
        MediaListLists.push_back(std::move(media));
    }
    // One rule's tokens at a time, taken by its rule rather than copied: the tokens of a
    // whole sheet far outgrow the caches, while one rule's are freed and their memory used
    // again for the next.
    TGlimmetCssTokenizer tokenizer(text);
    TGlimmetCssTokenList piece;
    std::vector<TQuickDeclaration> declarations;
    for (;;) {
        const TGlimmetCssRuleRead read = ReadCssRuleTokens(tokenizer, topLevel, piece, true);
        if (read == TGlimmetCssRuleRead::End) break;
        if (read == TGlimmetCssRuleRead::BlockOpen) {
            if (AddQuickStyleRule(tokenizer, piece, declarations, baseUrl, quirksMode, context)) continue;
            ReadCssBlockTokens(tokenizer, piece);
        }
        TGlimmetCssRawRuleList rules = ParseCssRuleList(std::move(piece), topLevel);
        AddRules(rules, baseUrl, quirksMode, context);
    }
}

void TGlimmetStylesheet::ParseRules(TGlimmetCssTokenSpan tokens, std::string_view baseUrl, uint8_t quirksMode,
                                    TGlimmetMediaQueryListList* media, bool topLevel) {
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
        switch (name) {
        case psid_media: AddMediaRule(*rule, baseUrl, quirksMode, media); break;
        case psid_supports:
            if (EvalSupportsCondition(rule->Prelude, 0)) AddBlockRules(*rule, baseUrl, quirksMode, media);
            break;
        case psid_layer:
            // Layer names are not kept: the rules join the sheet unlayered.
            AddBlockRules(*rule, baseUrl, quirksMode, media);
            break;
        case psid_font_face:
            if (FontFaces)
                if (auto entry = ParseFontFace(rule->Block->Children, baseUrl)) FontFaces->push_back(std::move(entry));
            break;
        default:
            // "charset", "import" and unknown at-rules are skipped.
            break;
        }
    }
}

void TGlimmetStylesheet::AddBlockRules(TGlimmetCssRawRule& rule, std::string_view baseUrl, uint8_t quirksMode,
                                       TGlimmetMediaQueryListList* media) {
    TGlimmetCssRawRuleList nested = ParseCssRuleList(std::move(rule.Block->Children), false);
    AddRules(nested, baseUrl, quirksMode, media);
}

bool TGlimmetStylesheet::AddQuickStyleRule(TGlimmetCssTokenizer& tokenizer, TGlimmetCssTokenList& prelude,
                                           std::vector<TQuickDeclaration>& declarations, std::string_view baseUrl,
                                           uint8_t quirksMode, TGlimmetMediaQueryListList* media) {
    size_t end = 0;
    if (!ScanQuickDeclarationBlock(tokenizer.Data, static_cast<size_t>(tokenizer.Pos - 1), declarations, end))
        return false;
    tokenizer.Pos = static_cast<int64_t>(end) + 1;  // past the block's "}"
    prelude.pop_back();                             // the block's "{"
    // The component values the rule list would have made of the prelude.
    BuildComponentValues(prelude);
    if (TGlimmetStyle* style = AddStyleRuleSelectors(prelude, quirksMode, media))
        AddQuickDeclarations(*style, declarations, baseUrl);
    return true;
}

void TGlimmetStylesheet::AddStyleRule(TGlimmetCssRawRule& rule, std::string_view baseUrl, uint8_t quirksMode,
                                      TGlimmetMediaQueryListList* media) {
    // The parser gave the prelude as component values already, so it is read in place.
    TGlimmetStyle* style = AddStyleRuleSelectors(rule.Prelude, quirksMode, media);
    if (style != nullptr && rule.Block) style->AddDeclarationList(std::move(rule.Block->Children), baseUrl);
}

TGlimmetStyle* TGlimmetStylesheet::AddStyleRuleSelectors(TGlimmetCssTokenSpan prelude, uint8_t quirksMode,
                                                         TGlimmetMediaQueryListList* media) {
    auto selectors = ParseSelectorList(prelude, 0, quirksMode);
    if (selectors->empty()) return nullptr;
    TGlimmetStyle* style = Styles.emplace_back(std::make_unique<TGlimmetStyle>()).get();
    for (auto& selector : *selectors) {
        selector->Style = style;
        selector->MediaLists = media;
        selector->CalcSpecificity();
        AddSelector(std::move(selector));
    }
    return style;
}

void TGlimmetStylesheet::AddMediaRule(TGlimmetCssRawRule& rule, std::string_view baseUrl, uint8_t quirksMode,
                                      TGlimmetMediaQueryListList* parent) {
    const TGlimmetMediaQueryList* list = MediaQueryLists.emplace_back(ParseMediaQueryListTokens(rule.Prelude)).get();
    auto& context = MediaListLists.emplace_back(std::make_unique<TGlimmetMediaQueryListList>());
    if (parent)
        for (const TGlimmetMediaQueryList* enclosing : parent->Lists()) context->Add(enclosing);
    context->Add(list);
    AddBlockRules(rule, baseUrl, quirksMode, context.get());
}

void TGlimmetStylesheet::AddSelector(std::unique_ptr<TGlimmetCssSelector> selector) {
    selector->Order = NextOrder++;
    Selectors.push_back(std::move(selector));
}

void TGlimmetStylesheet::SortAndIndex() {
    SortCssSelectors(Selectors);
    BuildIndex();
}

void TGlimmetStylesheet::ClearIndex() {
    tagIndex_.clear();
    classIndex_.clear();
    idIndex_.clear();
    universalSelectors_.clear();
    IsIndexed = 0;
}

void TGlimmetStylesheet::AddToIndex(TIndex& index, int32_t key, TGlimmetCssSelector* selector) {
    index[key].push_back(selector);
}

void TGlimmetStylesheet::BuildIndex() {
    ClearIndex();
    for (const auto& selector : Selectors) {
        // Only the subject compound decides: the first id, else the first class, else the tag.
        const TGlimmetCompoundSelector& compound = *selector->Compound;
        const auto firstOf = [&compound](TGlimmetSelectorKind kind) -> const TGlimmetAttrSelector* {
            for (const auto& part : compound.Parts)
                if (part->Kind == kind) return part.get();
            return nullptr;
        };
        if (const TGlimmetAttrSelector* id = firstOf(TGlimmetSelectorKind::Id))
            AddToIndex(idIndex_, id->NameId, selector.get());
        else if (const TGlimmetAttrSelector* cls = firstOf(TGlimmetSelectorKind::Class))
            AddToIndex(classIndex_, cls->NameId, selector.get());
        else if (compound.TagId != UniversalTagId)
            AddToIndex(tagIndex_, compound.TagId, selector.get());
        else
            universalSelectors_.push_back(selector.get());
    }
    IsIndexed = 1;
}

const TGlimmetSelectorRefs* TGlimmetStylesheet::Find(const TIndex& index, int32_t key, uint8_t indexed) {
    if (!indexed) return nullptr;
    const auto found = index.find(key);
    return found == index.end() ? nullptr : &found->second;
}

const TGlimmetSelectorRefs* TGlimmetStylesheet::GetSelectorsByTag(int32_t id) const {
    return Find(tagIndex_, id, IsIndexed);
}

const TGlimmetSelectorRefs* TGlimmetStylesheet::GetSelectorsByClass(int32_t id) const {
    return Find(classIndex_, id, IsIndexed);
}

const TGlimmetSelectorRefs* TGlimmetStylesheet::GetSelectorsById(int32_t id) const {
    return Find(idIndex_, id, IsIndexed);
}

const TGlimmetSelectorRefs* TGlimmetStylesheet::GetUniversalSelectors() const {
    return IsIndexed ? &universalSelectors_ : nullptr;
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
