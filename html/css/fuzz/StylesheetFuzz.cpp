// Feeds one text to a style sheet. The first byte sets the quirks mode (value modulo 3),
// the top-level flag (bit 2) and whether the text is parsed in an adopted media context
// (bit 3); the rest is the text. The sheet is sorted and indexed, its media evaluated under
// two feature sets and compared. Checks: every selector has a style and lands in exactly
// one index place; orders are unique; sorting leaves the selectors in cascade order;
// MediaChanged answers exactly whether some context's evaluation differs; reading the text
// through ParseRules over its whole token list gives the same selectors and styles.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.Stylesheet.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace StylesheetFuzz {

using quenvail::fuzzing::Require;

size_t CountIn(const TGlimmetSelectorRefs* refs, const TGlimmetCssSelector* selector) {
    size_t count = 0;
    if (refs)
        for (const TGlimmetCssSelector* item : *refs) count += item == selector ? 1 : 0;
    return count;
}

// What the sheet holds, in its current order: each selector's order and specificity and
// its style's values (id, kind, order, importance, keyword).
std::vector<int64_t> Signature(const TGlimmetStylesheet& sheet) {
    std::vector<int64_t> out{static_cast<int64_t>(sheet.Styles.size())};
    for (const auto& selector : sheet.Selectors) {
        const TGlimmetSpecificity& s = selector->Specificity;
        out.insert(out.end(), {selector->Order, s.a, s.b, s.c, s.d});
        for (const auto& [id, value] : selector->Style->Values)
            out.insert(out.end(), {id, static_cast<int64_t>(value.Kind), value.Order, value.Important ? 1 : 0,
                                   value.Keyword});
        out.push_back(-1);
    }
    return out;
}

}  // namespace StylesheetFuzz

QUENVAIL_FUZZ_TARGET(StylesheetFuzz) {
    if (size == 0) return 0;
    const auto quirks = static_cast<uint8_t>(data[0] % 3);
    const bool topLevel = (data[0] & 4) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    TGlimmetStylesheet sheet;
    std::unique_ptr<TGlimmetMediaQueryListList> context;
    if (data[0] & 8) {
        context = std::make_unique<TGlimmetMediaQueryListList>();
        context->Add(ParseMediaQueryList("screen and (min-width: 500px)"));
    }
    sheet.Parse(text, "", quirks, std::move(context), topLevel);
    // Parse reads rule by rule and plain blocks straight from the text; the whole token
    // list read through ParseRules must give the same sheet.
    TGlimmetStylesheet fromTokens;
    fromTokens.ParseRules(TokenizeCss(text), "", quirks, nullptr, topLevel);
    Require(Signature(sheet) == Signature(fromTokens));
    sheet.SortAndIndex();
    std::set<int32_t> orders;
    for (size_t i = 0; i < sheet.Selectors.size(); ++i) {
        const TGlimmetCssSelector& selector = *sheet.Selectors[i];
        Require(selector.Style != nullptr);
        Require(orders.insert(selector.Order).second);
        if (i > 0) {
            const TGlimmetCssSelector& before = *sheet.Selectors[i - 1];
            const int32_t compare = CompareSpecificity(before.Specificity, selector.Specificity);
            Require(compare < 0 || (compare == 0 && before.Order < selector.Order));
        }
        const TGlimmetCompoundSelector& compound = *selector.Compound;
        size_t places = CountIn(sheet.GetSelectorsByTag(compound.TagId), &selector) +
                        CountIn(sheet.GetUniversalSelectors(), &selector);
        std::set<int32_t> seen;
        for (const auto& part : compound.Parts) {
            if (!seen.insert(part->NameId * 2 + (part->Kind == TGlimmetSelectorKind::Id ? 1 : 0)).second) continue;
            if (part->Kind == TGlimmetSelectorKind::Id) places += CountIn(sheet.GetSelectorsById(part->NameId), &selector);
            if (part->Kind == TGlimmetSelectorKind::Class)
                places += CountIn(sheet.GetSelectorsByClass(part->NameId), &selector);
        }
        Require(places == 1);
    }
    TGlimmetMediaFeatures wide;
    wide.mediaType = 3;
    wide.width = wide.deviceWidth = 800;
    wide.height = wide.deviceHeight = 600;
    wide.color = 8;
    wide.resolution = 96;
    TGlimmetMediaFeatures narrowDark = wide;
    narrowDark.width = 300;
    narrowDark.darkColorScheme = true;
    sheet.UpdateMedia(wide);
    std::vector<uint8_t> before;
    for (const auto& media : sheet.MediaListLists) before.push_back(media->Active);
    sheet.UpdateMedia(narrowDark);
    bool differs = false;
    for (size_t i = 0; i < sheet.MediaListLists.size(); ++i) differs |= sheet.MediaListLists[i]->Active != before[i];
    Require(sheet.MediaChanged(wide, narrowDark) == differs);
    Require(!sheet.MediaChanged(wide, wide));
    return 0;
}
