// The store of declared values: the value records, the store rule, merging, the entry
// points from declaration text, and the late re-parse of deferred math values.

#include "html/css/Glimmet.Style.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>

#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.Style.Scan.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::html {

namespace {

const TGlimmetCalcMetrics* g_calcMetrics = nullptr;

// Sets the calc metrics slot and FixedOrder for one re-parse and clears both on every way
// out, an exception included.
class TReparseScope {
public:
    TReparseScope(TGlimmetStyle& style, int32_t order, const TGlimmetCalcMetrics* metrics) : style_(style) {
        style_.FixedOrder = order;
        if (metrics != nullptr) g_calcMetrics = metrics;
    }
    ~TReparseScope() {
        style_.FixedOrder = 0;
        g_calcMetrics = nullptr;
    }
    TReparseScope(const TReparseScope&) = delete;
    TReparseScope& operator=(const TReparseScope&) = delete;

private:
    TGlimmetStyle& style_;
};

// Counter + delta without overflow: order numbers stop growing at the top of the range.
int32_t AddOrders(int32_t a, int32_t b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

TGlimmetPropertyValue MakeValue(TGlimmetValueKind kind, bool important) {
    TGlimmetPropertyValue value;
    value.Kind = kind;
    value.Important = important;
    return value;
}

template <typename T>
TGlimmetValueListBox<T> CopyList(const TGlimmetValueListBox<T>& list) {
    return list ? MakeRecordBox<TGlimmetValueList<T>, TGlimmetSelectorArena>(*list) : nullptr;
}

// The parser's list, moved into a list of the value's own.
template <typename T>
TGlimmetValueListBox<T> TakeList(std::vector<T>& list) {
    return MakeRecordBox<TGlimmetValueList<T>, TGlimmetSelectorArena>(std::make_move_iterator(list.begin()),
                                                                     std::make_move_iterator(list.end()));
}

// The same for a list of plain values, which moving would only copy: the parser keeps its
// list, and may fill it again.
template <typename T>
TGlimmetValueListBox<T> CopyPlainList(const std::vector<T>& list) {
    static_assert(std::is_trivially_copyable_v<T>);
    return MakeRecordBox<TGlimmetValueList<T>, TGlimmetSelectorArena>(list.begin(), list.end());
}

using TTokensBox = TGlimmetSelectorBox<TGlimmetCssTokenList>;

// Takes the token list out of the stored kind-11 value for a re-parse; PutBack returns it
// when the re-parse stored nothing in that value's place (the old record, without its list,
// is still there).
TTokensBox TakeTokens(TGlimmetStyle& style, int32_t id) {
    const auto it = style.Values.find(id);
    if (it == style.Values.end()) return nullptr;
    return std::move(it->second.Tokens);
}

void PutBackTokens(TGlimmetStyle& style, int32_t id, TTokensBox tokens) {
    const auto it = style.Values.find(id);
    if (it != style.Values.end() && it->second.Kind == TGlimmetValueKind::Tokens && it->second.Tokens == nullptr)
        it->second.Tokens = std::move(tokens);
}

// An entry of PropertyIdOf's cache.
struct TPropertyCacheEntry {
    std::string text;  // the interned text, lower case
    int32_t id = kNoStringId;
};

// Out of line: the cache mostly answers, and an answer should not pay for a miss.
[[gnu::noinline]] int32_t RememberPropertyId(TPropertyCacheEntry& entry, std::string_view name) {
    entry.id = GetStringId(name);
    entry.text = StringIdName(entry.id);
    return entry.id;
}

// The id of a declaration's name: ASCII lower-cased (GetStringId does it without copying)
// and normalised, unless it is a custom property's.
int32_t PropertyIdOf(std::string_view name) {
    if (name.size() >= 15 && name.front() == '-' && !name.starts_with("--") &&
        (EqualsLowerAscii(name, "-webkit-user-select") || EqualsLowerAscii(name, "-moz-user-select") ||
         EqualsLowerAscii(name, "-ms-user-select")))
        return psid_user_select;
    // A small cache before the interned-name table: style texts name few properties, again
    // and again. Custom property names are many, and would only push the others out: they
    // go to the table, whose slot the reader has asked for ahead. Main thread only, like the
    // table.
    static TPropertyCacheEntry cache[256];
    if (name.empty() || (name.size() >= 3 && name.starts_with("--"))) return GetStringId(name);
    TPropertyCacheEntry& entry =
        cache[(name.size() * 31 + static_cast<uint8_t>(rtl::AsciiLower(name.back())) * 7 +
               static_cast<uint8_t>(rtl::AsciiLower(name[name.size() / 2]))) &
              255];
    // Names are mostly written in lower case already, so the exact comparison comes first.
    if (entry.id != kNoStringId && (name == entry.text || EqualsLowerAscii(name, entry.text)))
        return entry.id;
    return RememberPropertyId(entry, name);
}

// How many values a declaration of the property stores as a rule: one for each longhand of
// a shorthand, else one; the few parsers that store others besides are counted here. It
// only sizes the style's first allocation, so an estimate off by a few costs nothing more.
size_t StoredValueCount(int32_t id) {
    switch (id) {
        case psid_border_radius: return 8;  // both radii of each corner
        case psid_overflow: return 2;       // overflow-x too
        case psid_background: return 10;    // the image's base URL too
        default: break;
    }
    const std::vector<int32_t>* longhands = ShorthandLonghands(id);
    return longhands != nullptr ? longhands->size() : 1;
}

// Each declaration in order: white space removed at every depth, the name lower-cased and
// normalised unless it is a custom property's, then the dispatcher.
void AddRawDeclarations(TGlimmetStyle& style, TGlimmetCssRawDeclarationList& declarations,
                        std::string_view baseUrl) {
    for (TGlimmetCssRawDeclaration& declaration : declarations) {
        RemoveCssWhitespace(declaration.Value);
        style.AddParsedProperty(PropertyIdOf(declaration.Name), declaration.Value, baseUrl, declaration.Important);
    }
}

// Each name's id, looked up once for both the sizing and the dispatch.
void SetPropertyIds(std::vector<TQuickDeclaration>& declarations) {
    for (TQuickDeclaration& declaration : declarations) declaration.PropertyId = PropertyIdOf(declaration.Name);
}

// Each declaration read, in order, into the style by the ids SetPropertyIds gave; the quick
// reading makes no null item, so a value kept unparsed may take its list.
void DispatchQuickDeclarations(TGlimmetStyle& style, std::vector<TQuickDeclaration>& declarations,
                               std::string_view baseUrl) {
    for (TQuickDeclaration& declaration : declarations)
        style.AddParsedProperty(declaration.PropertyId, std::move(declaration.Value), baseUrl, declaration.Important,
                                declaration.MayDefer, declaration.Name);
}

}  // namespace

void AddQuickDeclarations(TGlimmetStyle& style, std::vector<TQuickDeclaration>& declarations,
                          std::string_view baseUrl) {
    // A rule's style, empty, is given room at once for the values its declarations store: a
    // sheet's rules mostly outgrow the first allocation, and each step of growth leaves
    // memory behind in the sheet's arena. An element's style keeps its usual growth, whose
    // same-sized blocks the allocator hands out again and again.
    SetPropertyIds(declarations);
    if (style.Values.empty()) {
        size_t stored = 0;
        for (const TQuickDeclaration& declaration : declarations) stored += StoredValueCount(declaration.PropertyId);
        style.Values.reserve(stored);
    }
    DispatchQuickDeclarations(style, declarations, baseUrl);
}

const char* ValueKindName(TGlimmetValueKind kind) {
    switch (kind) {
        case TGlimmetValueKind::Empty: return "empty";
        case TGlimmetValueKind::Inherit: return "inherit";
        case TGlimmetValueKind::Keyword: return "keyword";
        case TGlimmetValueKind::IntList: return "int list";
        case TGlimmetValueKind::Length: return "length";
        case TGlimmetValueKind::LengthList: return "length list";
        case TGlimmetValueKind::Number: return "number";
        case TGlimmetValueKind::Color: return "colour";
        case TGlimmetValueKind::Text: return "text";
        case TGlimmetValueKind::TextList: return "text list";
        case TGlimmetValueKind::SizeList: return "size list";
        case TGlimmetValueKind::Tokens: return "tokens";
    }
    return "unknown";
}

TGlimmetValueText& TGlimmetValueText::operator=(const TGlimmetValueText& other) {
    if (this != &other) *this = other.view();
    return *this;
}

TGlimmetValueText& TGlimmetValueText::operator=(std::string_view text) {
    if (text.empty()) {
        text_.reset();
    } else if (text_ != nullptr) {
        text_->assign(text);
    } else {
        text_ = MakeRecordBox<TGlimmetSelectorText, TGlimmetSelectorArena>(text);
    }
    return *this;
}

TGlimmetPropertyValue MakeEmptyValue() { return TGlimmetPropertyValue{}; }

TGlimmetPropertyValue MakeInheritValue(bool important) { return MakeValue(TGlimmetValueKind::Inherit, important); }

TGlimmetPropertyValue MakeKeywordValue(int32_t keyword, bool important) {
    TGlimmetPropertyValue value = MakeValue(TGlimmetValueKind::Keyword, important);
    value.Keyword = keyword;
    return value;
}

TGlimmetPropertyValue MakeIntListValue(const std::vector<int32_t>& list, bool important) {
    TGlimmetPropertyValue value = MakeValue(TGlimmetValueKind::IntList, important);
    value.IntList = CopyPlainList(list);
    return value;
}

TGlimmetPropertyValue MakeLengthValue(const TGlimmetCssLength& length, bool important) {
    TGlimmetPropertyValue value = MakeValue(TGlimmetValueKind::Length, important);
    value.Length = length;
    return value;
}

TGlimmetPropertyValue MakeLengthListValue(const std::vector<TGlimmetCssLength>& list, bool important) {
    TGlimmetPropertyValue value = MakeValue(TGlimmetValueKind::LengthList, important);
    value.LengthList = CopyPlainList(list);
    return value;
}

TGlimmetPropertyValue MakeNumberValue(float number, bool important) {
    TGlimmetPropertyValue value = MakeValue(TGlimmetValueKind::Number, important);
    value.Number = number;
    return value;
}

TGlimmetPropertyValue MakeColorValue(const TGlimmetWebColor& color, bool important) {
    TGlimmetPropertyValue value = MakeValue(TGlimmetValueKind::Color, important);
    value.Color = color;
    return value;
}

TGlimmetPropertyValue MakeTextValue(std::string text, bool important) {
    TGlimmetPropertyValue value = MakeValue(TGlimmetValueKind::Text, important);
    value.Text = std::move(text);
    return value;
}

TGlimmetPropertyValue MakeTextListValue(std::vector<std::string> list, bool important) {
    TGlimmetPropertyValue value = MakeValue(TGlimmetValueKind::TextList, important);
    value.TextList = TakeList(list);
    return value;
}

TGlimmetPropertyValue MakeSizeListValue(const std::vector<TGlimmetCssSize>& list, bool important) {
    TGlimmetPropertyValue value = MakeValue(TGlimmetValueKind::SizeList, important);
    value.SizeList = CopyPlainList(list);
    return value;
}

TGlimmetPropertyValue MakeTokensValue(TGlimmetCssTokenList tokens, bool important, bool holdsVar) {
    TGlimmetPropertyValue value = MakeValue(TGlimmetValueKind::Tokens, important);
    value.HoldsVar = holdsVar;
    KeepCssTokens(tokens);
    value.Tokens = MakeRecordBox<TGlimmetCssTokenList, TGlimmetSelectorArena>(std::move(tokens));
    return value;
}

void FreeValueLists(TGlimmetPropertyValue& value) {
    value.IntList.reset();
    value.LengthList.reset();
    value.TextList.reset();
    value.SizeList.reset();
    value.Tokens.reset();
}

TGlimmetPropertyValue CopyPropertyValue(const TGlimmetPropertyValue& value) {
    TGlimmetPropertyValue copy;
    copy.Kind = value.Kind;
    copy.Important = value.Important;
    copy.HoldsVar = value.HoldsVar;
    copy.Deferred = value.Deferred;
    copy.Order = value.Order;
    copy.Keyword = value.Keyword;
    copy.Number = value.Number;
    copy.Length = value.Length;
    copy.Color = value.Color;
    copy.Text = value.Text;
    copy.IntList = CopyList(value.IntList);
    copy.LengthList = CopyList(value.LengthList);
    copy.TextList = CopyList(value.TextList);
    copy.SizeList = CopyList(value.SizeList);
    if (value.Tokens) {
        copy.Tokens = MakeRecordBox<TGlimmetCssTokenList, TGlimmetSelectorArena>();
        CloneCssTokens(*value.Tokens, *copy.Tokens);
    }
    return copy;
}

namespace {

// A value's list: none, or a box and storage from the arena (and, for texts, short ones).
template <class T>
bool ListLiesIn(const TGlimmetValueListBox<T>& box, const TGlimmetSelectorArena& arena) {
    if (!box) return true;
    if (!arena.Holds(box.get()) || !arena.HoldsElements(*box)) return false;
    if constexpr (std::is_same_v<T, std::string>)
        return std::all_of(box->begin(), box->end(), ElementsInline<std::string>);
    return true;
}

// A value's other fields own nothing: only its text, its lists and its tokens are looked at.
static_assert(std::is_trivially_destructible_v<TGlimmetCssLength> &&
              std::is_trivially_destructible_v<TGlimmetWebColor> && std::is_trivially_destructible_v<TGlimmetCssSize>);

bool ValueLiesIn(const TGlimmetPropertyValue& value, const TGlimmetSelectorArena& arena,
                 const TGlimmetKeptTokenArena& keptTokens) {
    return value.Text.LiesIn(arena) && ListLiesIn(value.IntList, arena) && ListLiesIn(value.LengthList, arena) &&
           ListLiesIn(value.TextList, arena) && ListLiesIn(value.SizeList, arena) &&
           (!value.Tokens || (arena.Holds(value.Tokens.get()) && CssTokensLieIn(*value.Tokens, keptTokens)));
}

}  // namespace

bool StyleLiesIn(const TGlimmetStyle& style, const TGlimmetSelectorArena& arena,
                 const TGlimmetKeptTokenArena& keptTokens) {
    if (!arena.Holds(&style) || !style.Values.LiesIn(arena)) return false;
    return std::all_of(style.Values.begin(), style.Values.end(),
                       [&](const auto& entry) { return ValueLiesIn(entry.second, arena, keptTokens); });
}

const TGlimmetCalcMetrics* CalcMetricsSlot() { return g_calcMetrics; }

std::string NormalizePropertyName(std::string_view name) {
    if (name == "-webkit-user-select" || name == "-moz-user-select" || name == "-ms-user-select")
        return "user-select";
    return std::string(name);
}

void TGlimmetStyle::Clear() {
    HeldBySheetArena = 0;
    Values.clear();
    Counter = 0;
    HasVarValues = false;
    HasDeferredValues = false;
}

std::unique_ptr<TGlimmetStyle> TGlimmetStyle::Clone() const {
    auto copy = std::make_unique<TGlimmetStyle>();
    copy->Values.assign(Values);
    copy->Counter = Counter;
    copy->FixedOrder = FixedOrder;
    copy->HasVarValues = HasVarValues;
    copy->HasDeferredValues = HasDeferredValues;
    return copy;
}

void TGlimmetStyle::AddDeclarations(std::string_view text, std::string_view baseUrl) {
    // Plain texts are read in one pass; the general path gives the same declarations.
    std::vector<TQuickDeclaration> declarations;
    if (ScanQuickDeclarations(text, declarations)) {
        SetPropertyIds(declarations);
        DispatchQuickDeclarations(*this, declarations, baseUrl);
        return;
    }
    AddDeclarationList(ParseCssComponentValues(text, kCssBuildComponentValues), baseUrl);
}

void TGlimmetStyle::AddDeclarationList(TGlimmetCssTokenSpan values, std::string_view baseUrl) {
    TGlimmetCssRawDeclarationList declarations;
    TGlimmetCssRawRuleList rules;  // nested rules are ignored here
    ParseCssDeclarationList(values, declarations, rules);
    AddRawDeclarations(*this, declarations, baseUrl);
}

void TGlimmetStyle::AddDeclarationList(TGlimmetCssTokenList&& values, std::string_view baseUrl) {
    TGlimmetCssRawDeclarationList declarations;
    TGlimmetCssRawRuleList rules;
    ParseCssDeclarationList(std::move(values), declarations, rules);
    AddRawDeclarations(*this, declarations, baseUrl);
}

void TGlimmetStyle::AddProperty(int32_t id, std::string_view valueText, std::string_view baseUrl, bool important) {
    const TGlimmetCssTokenList values =
        ParseCssComponentValues(valueText, kCssBuildComponentValues | kCssRemoveWhitespace);
    AddParsedProperty(id, values, baseUrl, important);
}

void TGlimmetStyle::StoreValue(int32_t id, TGlimmetPropertyValue&& value) {
    int32_t order = FixedOrder;
    if (order == 0) {
        if (Counter < std::numeric_limits<int32_t>::max()) ++Counter;
        order = Counter;
    }
    AddValue(id, std::move(value), order);
}

void TGlimmetStyle::AddValue(int32_t id, TGlimmetPropertyValue&& value, int32_t order) {
    HeldBySheetArena = 0;
    value.Order = order;
    if (value.HoldsVar) HasVarValues = true;
    if (value.Deferred) HasDeferredValues = true;
    // The value is moved in only when id has none yet.
    const auto [it, added] = Values.emplace(id, std::move(value));
    if (added) return;
    TGlimmetPropertyValue& old = it->second;
    // Replacing frees the old value's lists; keeping it lets the new one's go with it.
    if (old.Important && !value.Important) return;
    if (value.Order >= old.Order || old.Important != value.Important) old = std::move(value);
}

void TGlimmetStyle::AddExpanded(int32_t id, bool important) {
    if (const std::vector<int32_t>* longhands = ShorthandLonghands(id)) {
        for (const int32_t longhand : *longhands) StoreValue(longhand, MakeInheritValue(important));
        return;
    }
    StoreValue(id, MakeInheritValue(important));
}

const TGlimmetPropertyValue& TGlimmetStyle::GetProperty(int32_t id) const {
    static const TGlimmetPropertyValue empty;
    const auto it = Values.find(id);
    return it == Values.end() ? empty : it->second;
}

void TGlimmetStyle::Combine(const TGlimmetStyle& other) {
    if (&other == this) return;  // a style merged into itself would change what it walks
    HeldBySheetArena = 0;
    // AddValue's rule, deciding before the copy: a value that loses is never copied.
    for (const auto& [id, value] : other.Values) {
        const int32_t order = AddOrders(Counter, value.Order);
        if (value.HoldsVar) HasVarValues = true;
        if (value.Deferred) HasDeferredValues = true;
        const auto it = Values.find(id);
        if (it == Values.end()) {
            Values.append(id, CopyPropertyValue(value)).Order = order;
            continue;
        }
        TGlimmetPropertyValue& old = it->second;
        if (old.Important && !value.Important) continue;
        if (order >= old.Order || old.Important != value.Important) {
            old = CopyPropertyValue(value);
            old.Order = order;
        }
    }
    Counter = AddOrders(Counter, other.Counter);
}

void TGlimmetStyle::CombineMerged(const TGlimmetStyle& merged) {
    Combine(merged);
    HasVarValues = HasVarValues || merged.HasVarValues;
    HasDeferredValues = HasDeferredValues || merged.HasDeferredValues;
}

int64_t TGlimmetStyle::ResolveVariables(const TGlimmetStyledElement* element) {
    if (!HasVarValues) return 0;
    // The snapshot in declaration order, so that which values the shared budget reaches
    // does not depend on the table's order.
    std::vector<std::pair<int32_t, int32_t>> pending;  // (order, id)
    for (const auto& [id, value] : Values)
        if (value.Kind == TGlimmetValueKind::Tokens && value.HoldsVar && value.Tokens)
            pending.emplace_back(value.Order, id);
    std::sort(pending.begin(), pending.end());

    HeldBySheetArena = 0;
    int32_t budget = kVarBudget;
    for (const auto& [order, id] : pending) {
        const auto it = Values.find(id);
        if (it == Values.end() || it->second.Kind != TGlimmetValueKind::Tokens || !it->second.HoldsVar ||
            !it->second.Tokens)
            continue;
        const bool important = it->second.Important;
        const int32_t valueOrder = it->second.Order;
        std::string baseUrl(it->second.Text);
        TTokensBox tokens = TakeTokens(*this, id);
        TVarSubstState state;
        state.Budget = budget;
        SubstitutePropertyVariables(id, *tokens, element, baseUrl, state);
        budget = state.Budget;
        {
            TReparseScope scope(*this, valueOrder, nullptr);
            AddParsedProperty(id, *tokens, baseUrl, important);
        }
        PutBackTokens(*this, id, std::move(tokens));
    }
    return kVarBudget - budget;
}

void TGlimmetStyle::ResolveDeferred(const TGlimmetCalcMetrics& metrics) {
    if (!HasDeferredValues) return;
    std::vector<std::pair<int32_t, int32_t>> pending;  // (order, id)
    for (const auto& [id, value] : Values)
        if (value.Kind == TGlimmetValueKind::Tokens && value.Deferred && value.Tokens)
            pending.emplace_back(value.Order, id);
    std::sort(pending.begin(), pending.end());
    for (const auto& [order, id] : pending) ResolveDeferredProperty(id, metrics);
}

void TGlimmetStyle::ResolveDeferredProperty(int32_t id, const TGlimmetCalcMetrics& metrics) {
    const auto it = Values.find(id);
    if (it == Values.end() || it->second.Kind != TGlimmetValueKind::Tokens || !it->second.Deferred ||
        !it->second.Tokens)
        return;
    HeldBySheetArena = 0;
    const bool important = it->second.Important;
    const std::string baseUrl(it->second.Text);
    TTokensBox tokens = TakeTokens(*this, id);
    {
        TReparseScope scope(*this, it->second.Order, &metrics);
        AddParsedProperty(id, *tokens, baseUrl, important);
    }
    PutBackTokens(*this, id, std::move(tokens));
}

}  // namespace quenvail::html
