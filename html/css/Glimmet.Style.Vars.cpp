// var() substitution: the scan that replaces one reference at a time, its bounds (a stack
// of at most 256 names with cycles refused, a budget of substituted component values,
// nesting at most 256 deep), fallbacks and the base URL of substituted url() values; and the
// queries over component values that the dispatcher asks.
//
// Recursion: the scan descends into functions and blocks (at most 256 levels, the parser's
// and the depth bound's limit) and into the values it substitutes (at most 256 names), so
// its depth is bounded by their sum.

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.Style.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::html {

namespace {

bool IsFunctionNamed(const TGlimmetCssToken& token, std::string_view lowerName) {
    return token.TokenType == kCssFunction && EqualsLowerAscii(token.Text, lowerName);
}

bool IsRelativeDimension(const TGlimmetCssToken& token) {
    return token.TokenType == kCssDimension && IsRelativeUnit(token.Text);
}

bool IsMathFunction(const TGlimmetCssToken& token) {
    return token.TokenType == kCssFunction &&
           (EqualsLowerAscii(token.Text, "calc") || EqualsLowerAscii(token.Text, "min") ||
            EqualsLowerAscii(token.Text, "max") || EqualsLowerAscii(token.Text, "clamp"));
}

// True when test holds for some item at any depth. The test also learns how many math
// functions enclose the item. Keeps its own stack.
template <typename Test>
bool AnyItem(TGlimmetCssTokenSpan values, Test&& test) {
    struct Frame {
        TGlimmetCssTokenSpan items;
        size_t next;
        int32_t mathDepth;
    };
    // Most values nest a few levels: their frames live here, deeper ones in the vector.
    constexpr size_t kLocalFrames = 16;
    Frame local[kLocalFrames];
    std::vector<Frame> more;
    size_t depth = 0;
    local[depth++] = {values, 0, 0};
    while (depth > 0) {
        Frame& frame = depth <= kLocalFrames ? local[depth - 1] : more[depth - 1 - kLocalFrames];
        if (frame.next == frame.items.size()) {
            if (depth > kLocalFrames) more.pop_back();
            --depth;
            continue;
        }
        const TGlimmetCssToken* item = frame.items[frame.next++].get();
        if (item == nullptr) continue;
        const int32_t mathDepth = frame.mathDepth;
        if (test(*item, mathDepth)) return true;
        if (item->HasChildren() && !item->Children.empty()) {
            const Frame child{item->Children, 0, mathDepth + (IsMathFunction(*item) ? 1 : 0)};
            if (depth < kLocalFrames) local[depth] = child;
            else more.push_back(child);
            ++depth;
        }
    }
    return false;
}

// The number of component values at all depths, and the deepest level, top-level items
// counting as depth.
void CountCssTokens(TGlimmetCssTokenSpan values, int32_t depth, int64_t& count, int32_t& deepest) {
    count = 0;
    deepest = depth;
    std::vector<std::pair<TGlimmetCssTokenSpan, int32_t>> pending{{values, depth}};
    while (!pending.empty()) {
        const auto [items, level] = pending.back();
        pending.pop_back();
        for (const auto& item : items) {
            if (item == nullptr) continue;
            ++count;
            deepest = std::max(deepest, level);
            if (item->HasChildren() && !item->Children.empty()) pending.emplace_back(item->Children, level + 1);
        }
    }
}

bool IsValidVarArguments(const TGlimmetCssTokenList& args) {
    if (args.empty() || args[0] == nullptr || args[0]->TokenType != kCssIdent) return false;
    const std::string_view name = args[0]->Text;
    if (name.size() < 3 || !name.starts_with("--")) return false;
    if (args.size() > 1 && (args[1] == nullptr || args[1]->TokenType != ',')) return false;
    if (args.size() >= 3 && !IsValidDeclarationValue(args, 2)) return false;
    return true;
}

bool ScanList(TGlimmetCssTokenList& list, const TGlimmetStyledElement* element, std::vector<int32_t>& stack,
              int32_t depth, TVarSubstState& state, std::vector<size_t>& path, size_t level, bool resuming);

// The var() function at list[index]: substitutes it and answers true, or answers false
// (Failed set for a cycle, too many names or a bound passed).
bool ExpandVar(TGlimmetCssTokenList& list, size_t index, const TGlimmetStyledElement* element,
               std::vector<int32_t>& stack, int32_t depth, TVarSubstState& state) {
    TGlimmetCssTokenList& args = list[index]->Children;
    if (!IsValidVarArguments(args)) return false;
    const int32_t nameId = GetStringId(args[0]->Text);
    if (std::find(stack.begin(), stack.end(), nameId) != stack.end() ||
        stack.size() >= static_cast<size_t>(kVarMaxNames)) {
        state.Failed = 1;
        return false;
    }
    const TGlimmetPropertyValue* found = element != nullptr ? element->GetCustomProperty(nameId) : nullptr;
    if (found != nullptr && found->Tokens != nullptr) {
        int64_t count;
        int32_t deepest;
        CountCssTokens(*found->Tokens, depth, count, deepest);
        // The budget is shared with the values substituted before; a substitution that would
        // pass it is not made and leaves the budget as it was.
        if (count > state.Budget || deepest > kVarMaxDepth) {
            state.Failed = 1;
            return false;
        }
        state.Budget -= static_cast<int32_t>(count);
        if (state.UrlSeen == 0 && ContainsCssUrl(*found->Tokens)) {
            state.UrlSeen = 1;
            state.BaseUrl = FindCustomPropertyBaseUrl(element, nameId, found->Tokens.get());
        }
        TGlimmetCssTokenList copy;
        CloneCssTokens(*found->Tokens, copy);
        stack.push_back(nameId);
        std::vector<size_t> resume;
        while (SubstituteVarReference(copy, element, stack, depth, state, resume)) {
        }
        stack.pop_back();
        if (state.Failed != 0) return false;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), std::make_move_iterator(copy.begin()),
                    std::make_move_iterator(copy.end()));
        return true;
    }
    if (args.size() == 1) return false;
    // The fallback: the arguments after the name and the comma, in the reference's place.
    TGlimmetCssTokenList fallback(std::make_move_iterator(args.begin() + 2), std::make_move_iterator(args.end()));
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), std::make_move_iterator(fallback.begin()),
                std::make_move_iterator(fallback.end()));
    return true;
}

// One scan of one list at one level. path[level] is set to the index of the item being
// looked at, so that a substitution leaves the path to where it happened. When resuming,
// the scan starts at path[level] and, if the previous substitution lay deeper, resumes
// inside that item too.
bool ScanList(TGlimmetCssTokenList& list, const TGlimmetStyledElement* element, std::vector<int32_t>& stack,
              int32_t depth, TVarSubstState& state, std::vector<size_t>& path, size_t level, bool resuming) {
    size_t i = 0;
    bool resumeInside = false;
    if (resuming && level < path.size()) {
        i = path[level];
        resumeInside = path.size() > level + 1;
    }
    for (; i < list.size(); ++i) {
        TGlimmetCssToken* item = list[i].get();
        const bool inside = resumeInside;
        resumeInside = false;
        if (item == nullptr) continue;
        if (IsFunctionNamed(*item, "var")) {
            path.resize(level + 1);
            path[level] = i;
            return ExpandVar(list, i, element, stack, depth, state);
        }
        if (item->HasChildren() && !item->Children.empty()) {
            if (!inside) {
                path.resize(level + 1);
                path[level] = i;
            }
            if (ScanList(item->Children, element, stack, depth + 1, state, path, level + 1, inside)) return true;
            if (state.Failed != 0) return false;
        }
    }
    return false;
}

}  // namespace

bool IsRelativeUnit(std::string_view unit) {
    // Asked of every dimension inside a function a sheet holds: the unit is lower-cased into
    // a small buffer once, rather than compared ignoring case with each name in turn.
    constexpr size_t kLongest = 4;
    if (unit.size() < 2 || unit.size() > kLongest) return false;
    char buffer[kLongest];
    for (size_t i = 0; i < unit.size(); ++i) buffer[i] = rtl::AsciiLower(unit[i]);
    const std::string_view lower(buffer, unit.size());
    return lower == "em" || lower == "rem" || lower == "ex" || lower == "ch" || lower == "vw" || lower == "vh" ||
           lower == "vmin" || lower == "vmax";
}

TGlimmetDeferredValue FindDeferredValue(TGlimmetCssTokenSpan values, bool relativeMath) {
    bool relativeMathSeen = false;
    const bool varCall = AnyItem(values, [&](const TGlimmetCssToken& item, int32_t mathDepth) {
        if (IsFunctionNamed(item, "var")) return true;
        if (relativeMath && mathDepth > 0 && IsRelativeDimension(item)) relativeMathSeen = true;
        return false;
    });
    if (varCall) return TGlimmetDeferredValue::VarCall;
    return relativeMathSeen ? TGlimmetDeferredValue::RelativeMath : TGlimmetDeferredValue::None;
}

bool ContainsVarCall(TGlimmetCssTokenSpan values) {
    return FindDeferredValue(values, false) == TGlimmetDeferredValue::VarCall;
}

bool ContainsRelativeUnit(TGlimmetCssTokenSpan values) {
    return AnyItem(values, [](const TGlimmetCssToken& item, int32_t) { return IsRelativeDimension(item); });
}

bool ContainsRelativeMath(TGlimmetCssTokenSpan values) {
    return AnyItem(values,
                   [](const TGlimmetCssToken& item, int32_t mathDepth) { return mathDepth > 0 && IsRelativeDimension(item); });
}

bool ContainsCssUrl(TGlimmetCssTokenSpan values) {
    return AnyItem(values, [](const TGlimmetCssToken& item, int32_t) {
        return item.TokenType == kCssUrl || IsFunctionNamed(item, "url");
    });
}

std::string FindCustomPropertyBaseUrl(const TGlimmetStyledElement* element, int32_t id,
                                      const TGlimmetCssTokenList* tokens) {
    // The look-up walks from the element up to the first element that has the property, so
    // the value it answers is the one that owns the list when any does.
    if (element == nullptr) return {};
    const TGlimmetPropertyValue* value = element->GetCustomProperty(id);
    if (value == nullptr || value->Tokens.get() != tokens) return {};
    return std::string(value->Text);
}

bool SubstituteVarReference(TGlimmetCssTokenList& list, const TGlimmetStyledElement* element,
                            std::vector<int32_t>& stack, int32_t depth, TVarSubstState& state,
                            std::vector<size_t>& resume) {
    return ScanList(list, element, stack, depth, state, resume, 0, !resume.empty());
}

void SubstitutePropertyVariables(int32_t id, TGlimmetCssTokenList& tokens, const TGlimmetStyledElement* element,
                                 std::string& baseUrl, TVarSubstState& state) {
    state.Failed = 0;
    state.UrlSeen = 0;
    state.BaseUrl.clear();
    std::vector<int32_t> stack{id};
    std::vector<size_t> resume;
    while (SubstituteVarReference(tokens, element, stack, 0, state, resume)) {
    }
    if (state.UrlSeen != 0) baseUrl = state.BaseUrl;
}

std::string SubstituteCssVariables(std::string_view text, const TGlimmetStyledElement* element) {
    if (element == nullptr) return std::string(text);
    bool hasVar = false;
    for (size_t i = 0; i + 4 <= text.size() && !hasVar; ++i)
        hasVar = text[i + 3] == '(' && EqualsLowerAscii(text.substr(i, 3), "var");
    if (!hasVar) return std::string(text);
    TGlimmetCssTokenList tokens = ParseCssComponentValues(text, kCssBuildComponentValues);
    TVarSubstState state;
    std::vector<int32_t> stack;
    std::vector<size_t> resume;
    while (SubstituteVarReference(tokens, element, stack, 0, state, resume)) {
    }
    return CssTokensToText(tokens, 0, -1, false);
}

}  // namespace quenvail::html
