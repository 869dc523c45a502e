// Feeds one text to the selector parser. The first byte sets the flags (bits 0 and 1) and the
// quirks mode (bits 2 and 3, modulo 3); the rest is the text, tokenized into component
// values. Every parsed selector's specificity is computed, the list is sorted and freed.
// Checks: a list parsed without the forgiving flag is empty or holds every comma-separated
// item; with the no-pseudo-element flag no selector holds one; specificity never counts
// an a component, never goes negative, and sorting keeps every selector and leaves them in
// order.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "html/css/Glimmet.CssParser.h"
#include "html/css/Glimmet.CssSelector.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace SelectorFuzz {

using quenvail::fuzzing::Require;

}  // namespace SelectorFuzz

QUENVAIL_FUZZ_TARGET(SelectorFuzz) {
    if (size == 0) return 0;
    const int32_t flags = data[0] & 3;
    const auto quirks = static_cast<uint8_t>(((data[0] >> 2) & 3) % 3);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const TGlimmetCssTokenList tokens = ParseCssComponentValues(text, kCssBuildComponentValues);
    auto list = ParseSelectorList(tokens, flags, quirks);
    if (!(flags & kSelectorForgiving) && !list->empty()) Require(list->size() == SplitCssListByComma(tokens).size());
    int32_t order = 0;
    for (auto& selector : *list) {
        if (flags & kSelectorNoPseudoElement) Require(!HasPartKind(*selector, TGlimmetSelectorKind::PseudoElement));
        selector->Order = order--;
        selector->CalcSpecificity();
        const TGlimmetSpecificity& s = selector->Specificity;
        Require(s.a == 0 && s.b >= 0 && s.c >= 0 && s.d >= 0);
    }
    const size_t count = list->size();
    SortCssSelectors(*list);
    Require(list->size() == count);
    for (size_t i = 1; i < count; ++i) {
        const TGlimmetCssSelector& before = *(*list)[i - 1];
        const TGlimmetCssSelector& after = *(*list)[i];
        const int32_t compare = CompareSpecificity(before.Specificity, after.Specificity);
        Require(compare < 0 || (compare == 0 && before.Order < after.Order));
    }
    return 0;
}
