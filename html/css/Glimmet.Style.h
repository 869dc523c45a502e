#pragma once
// Declared style (unit Glimmet.Style): the declared values of one style rule or one element,
// one typed value per property string id with its importance and an order number, the
// entry points that turn declaration text into values, var() substitution with its bounds
// and the late re-parse of math values that need font or viewport metrics.
//
// The store's rule: an important value beats any unimportant one; at equal importance the
// later order number wins and a tie goes to the newcomer. Every parser reaches the store
// through StoreValue. Nothing here raises for any CSS input: a declaration that does not
// parse stores nothing and earlier values stay.
//
// The value parsers are in Glimmet.Style.Parsers.h, the dispatcher and the property tables
// in Glimmet.Style.Dispatch.cpp.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html/base/Glimmet.CssLength.h"
#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.WebColor.h"
#include "html/css/Glimmet.CssParser.h"
#include "html/css/Glimmet.CssSelector.h"
#include "html/css/Glimmet.CssTokenizer.h"

namespace quenvail::html {

// What a declared value holds; the numbers are fixed: other code relies on them.
enum class TGlimmetValueKind : uint8_t {
    Empty = 0,        // not declared
    Inherit = 1,      //
    Keyword = 2,      // Keyword: a keyword index, a bit set or an integer
    IntList = 3,      // IntList: one keyword index per background layer
    Length = 4,       // Length
    LengthList = 5,   // LengthList
    Number = 6,       // Number
    Color = 7,        // Color
    Text = 8,         // Text
    TextList = 9,     // TextList
    SizeList = 10,    // SizeList
    Tokens = 11,      // Tokens (unparsed component values), Text = base URL, HoldsVar, Deferred
};
const char* ValueKindName(TGlimmetValueKind kind);

// A declared value's list. Made while a sheet parses, the list (and the box that holds it)
// comes from the sheet's arena with the rule's style, so that freeing a big sheet does not
// free its lists one by one; at any other time from the heap.
template <class T>
using TGlimmetValueList = std::vector<T, TGlimmetSelectorAllocator<T>>;
template <class T>
using TGlimmetValueListBox = TGlimmetSelectorBox<TGlimmetValueList<T>>;

// A value's text (a text value's, or the base URL kept with a value's tokens): most values
// have none, so it takes only a pointer in the value, to a text from the same place as the
// lists below; none while empty. It moves without copying and copies deep.
class TGlimmetValueText {
public:
    TGlimmetValueText() = default;
    explicit TGlimmetValueText(std::string_view text) { *this = text; }
    TGlimmetValueText(const TGlimmetValueText& other) : TGlimmetValueText(other.view()) {}
    TGlimmetValueText(TGlimmetValueText&&) noexcept = default;
    TGlimmetValueText& operator=(const TGlimmetValueText& other);
    TGlimmetValueText& operator=(TGlimmetValueText&&) noexcept = default;
    TGlimmetValueText& operator=(std::string_view text);

    bool empty() const { return text_ == nullptr; }
    size_t size() const { return text_ != nullptr ? text_->size() : 0; }
    std::string_view view() const { return text_ != nullptr ? std::string_view(*text_) : std::string_view(); }
    operator std::string_view() const { return view(); }
    bool operator==(const TGlimmetValueText& other) const { return view() == other.view(); }
    bool operator==(std::string_view other) const { return view() == other; }
    // Whether the text's storage lies in the arena (or there is none).
    bool LiesIn(const TGlimmetSelectorArena& arena) const {
        return text_ == nullptr || (arena.Holds(text_.get()) && arena.HoldsElements(*text_));
    }

private:
    TGlimmetSelectorBox<TGlimmetSelectorText> text_;
};

// One declared value. It owns its lists (at most the one of its kind is set); it moves but
// does not copy: CopyPropertyValue makes a deep copy.
struct TGlimmetPropertyValue {
    TGlimmetValueKind Kind = TGlimmetValueKind::Empty;
    bool Important = false;
    bool HoldsVar = false;  // kind 11: the tokens still hold a var() reference
    bool Deferred = false;  // kind 11: the tokens hold math with font- or viewport-relative units
    int32_t Order = 0;      // given by the store; higher = declared later
    int32_t Keyword = 0;
    float Number = 0;
    TGlimmetCssLength Length;
    TGlimmetWebColor Color;
    TGlimmetValueText Text;
    TGlimmetValueListBox<int32_t> IntList;
    TGlimmetValueListBox<TGlimmetCssLength> LengthList;
    TGlimmetValueListBox<std::string> TextList;
    TGlimmetValueListBox<TGlimmetCssSize> SizeList;
    // The box from the same place as the lists above; a sheet's tokens from its kept-token
    // arena (Glimmet.CssTokenizer.h).
    TGlimmetSelectorBox<TGlimmetCssTokenList> Tokens;
};

TGlimmetPropertyValue MakeEmptyValue();
TGlimmetPropertyValue MakeInheritValue(bool important);
TGlimmetPropertyValue MakeKeywordValue(int32_t keyword, bool important);
TGlimmetPropertyValue MakeIntListValue(const std::vector<int32_t>& list, bool important);
TGlimmetPropertyValue MakeLengthValue(const TGlimmetCssLength& length, bool important);
TGlimmetPropertyValue MakeLengthListValue(const std::vector<TGlimmetCssLength>& list, bool important);
TGlimmetPropertyValue MakeNumberValue(float number, bool important);
TGlimmetPropertyValue MakeColorValue(const TGlimmetWebColor& color, bool important);
TGlimmetPropertyValue MakeTextValue(std::string text, bool important);
TGlimmetPropertyValue MakeTextListValue(std::vector<std::string> list, bool important);
TGlimmetPropertyValue MakeSizeListValue(const std::vector<TGlimmetCssSize>& list, bool important);
// Always with a token list, empty or not.
TGlimmetPropertyValue MakeTokensValue(TGlimmetCssTokenList tokens, bool important, bool holdsVar);
// Frees all five lists.
void FreeValueLists(TGlimmetPropertyValue& value);
// The record with lists of its own (tokens copied deep).
TGlimmetPropertyValue CopyPropertyValue(const TGlimmetPropertyValue& value);

// The declared values of one style by property id: entries kept flat in the order they were
// first stored (one allocation for many values, where a node-based map makes one per
// value), found by a scan while few and through an open-addressing index of entry numbers
// once many. Nothing is ever erased but by clear(). References and iterators stay valid
// until the next emplace() or clear().
class TGlimmetPropertyMap {
public:
    using value_type = std::pair<int32_t, TGlimmetPropertyValue>;
    // The entries of a style made while a sheet parses live in that sheet's arena.
    using TEntries = std::vector<value_type, TGlimmetSelectorAllocator<value_type>>;
    using iterator = TEntries::iterator;
    using const_iterator = TEntries::const_iterator;

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear();
    // Room for that many entries at once: a style whose size is known beforehand is then
    // allocated once, at its size.
    void reserve(size_t count) { entries_.reserve(count); }

    iterator find(int32_t id) { return entries_.begin() + static_cast<std::ptrdiff_t>(IndexOf(id)); }
    const_iterator find(int32_t id) const { return entries_.begin() + static_cast<std::ptrdiff_t>(IndexOf(id)); }
    // Adds the entry when id has none; the entry for id and whether it was added.
    std::pair<iterator, bool> emplace(int32_t id, TGlimmetPropertyValue&& value);
    // Adds the entry of an id known to have none; its value.
    TGlimmetPropertyValue& append(int32_t id, TGlimmetPropertyValue&& value);
    // Every entry of other, values copied deep, in other's order and with its index.
    void assign(const TGlimmetPropertyMap& other);
    // Whether the storage of the entries and of the index lies in the arena.
    bool LiesIn(const TGlimmetSelectorArena& arena) const;

private:
    // The entry's number, or size() when id has none.
    size_t IndexOf(int32_t id) const;
    void AddToIndex(size_t entry);
    void Reindex();

    TEntries entries_;
    // Entry number + 1 per slot, 0 when free; empty while few. From where the entries come.
    std::vector<uint32_t, TGlimmetSelectorAllocator<uint32_t>> slots_;
    // One bit per id modulo 64 for every id held: most look-ups are for an id the style does
    // not hold yet, which a clear bit answers without a scan.
    uint64_t idBits_ = 0;
};

// em, rem, ex, ch, vw, vh in pixels: what the late re-parse of math values folds.
struct TGlimmetCalcMetrics {
    float em = 0, rem = 0, ex = 0, ch = 0, vw = 0, vh = 0;
};

// em, rem, ex, ch, vw, vh, vmin and vmax in any case: the units whose math waits for the
// metrics.
bool IsRelativeUnit(std::string_view unit);

// The calc metrics slot: nil except while ResolveDeferredProperty re-parses a value. The
// calc evaluator reads relative units from it; the dispatcher defers math only while it is
// nil.
const TGlimmetCalcMetrics* CalcMetricsSlot();

// What var() substitution sees of an HTML tag element (the styled element of the document):
// one look-up. The element's own kind-11 value under the id, else the nearest HTML tag
// ancestor's; nullptr when none has one. The answer stays valid until a style changes.
class TGlimmetStyledElement {
public:
    virtual const TGlimmetPropertyValue* GetCustomProperty(int32_t id) const = 0;

protected:
    ~TGlimmetStyledElement() = default;
};

// The bounds of var() substitution.
inline constexpr int32_t kVarBudget = 65536;      // substituted component values
inline constexpr int32_t kVarMaxNames = 256;      // names being expanded at once
inline constexpr int32_t kVarMaxDepth = 256;      // nesting of substituted values

class TGlimmetStyle {
public:
    TGlimmetStyle() = default;
    ~TGlimmetStyle() = default;
    // A rule's style made while its sheet parses comes from the sheet's arena with the
    // sheet's selectors, so that freeing the sheet frees them at once.
    static void* operator new(std::size_t size) {
        static_assert(alignof(TGlimmetStyle) <= TGlimmetSelectorArena::kRecordAlignment);
        return TGlimmetSelectorArena::AllocateRecord(size);
    }
    static void operator delete(void* block, std::size_t size) noexcept {
        TGlimmetSelectorArena::FreeRecord(block, size);
    }
    TGlimmetStyle(const TGlimmetStyle&) = delete;
    TGlimmetStyle& operator=(const TGlimmetStyle&) = delete;

    // Frees every value, Counter := 0, both flags false (FixedOrder unchanged).
    void Clear();
    // A style equal to this one in every value, order number, counter and flag.
    std::unique_ptr<TGlimmetStyle> Clone() const;

    // A declaration-block text (a style attribute, a built-in style text).
    void AddDeclarations(std::string_view text, std::string_view baseUrl);
    // A rule's block as component values; the second form may take the list's items.
    void AddDeclarationList(TGlimmetCssTokenSpan values, std::string_view baseUrl);
    void AddDeclarationList(TGlimmetCssTokenList&& values, std::string_view baseUrl);
    // One property from value text (presentational attributes).
    void AddProperty(int32_t id, std::string_view valueText, std::string_view baseUrl, bool important);
    // The dispatcher (Glimmet.Style.Dispatch.cpp): values have no white space at any depth and
    // are only read.
    void AddParsedProperty(int32_t id, TGlimmetCssTokenSpan values, std::string_view baseUrl, bool important);
    // The same over a list the caller gives up, with no null item at any depth: a value kept
    // unparsed (var(), late math, a custom property) takes the list's items instead of a copy.
    // mayDefer false tells that the values hold no var() function and no dimension in a
    // relative unit inside any function or block, so that neither wait needs looking for.
    // name, when given, is the declaration's name as written, which spares looking up the
    // text of an id that is not built in. Inline: a sheet's every declaration passes here.
    void AddParsedProperty(int32_t id, TGlimmetCssTokenList&& values, std::string_view baseUrl, bool important,
                           bool mayDefer = true, std::string_view name = {}) {
        DispatchProperty(id, values, &values, baseUrl, important, mayDefer, name);
    }

    // The one way in for the parsers: the order is FixedOrder when not 0, else ++Counter.
    void StoreValue(int32_t id, TGlimmetPropertyValue&& value);
    // The store rule; takes the value's lists.
    void AddValue(int32_t id, TGlimmetPropertyValue&& value, int32_t order);
    // Inherit for each longhand of id (shorthand table order), or for id itself.
    void AddExpanded(int32_t id, bool important);

    // A read-only view of the stored value, or of an empty one. Valid until the style changes.
    const TGlimmetPropertyValue& GetProperty(int32_t id) const;

    // Every value of other, copied, with orders offset by Counter; then Counter grows by
    // other's.
    void Combine(const TGlimmetStyle& other);
    // Combine for a style built by merging others (or by parsing): also keeps its flags, set
    // by values that lost inside it, so that the result equals merging those one by one.
    void CombineMerged(const TGlimmetStyle& merged);

    // Substitutes var() in every value that holds one with the custom properties visible at
    // the element, and re-parses it in its place. One budget of kVarBudget substituted
    // component values covers the whole call. Answers how many it substituted.
    int64_t ResolveVariables(const TGlimmetStyledElement* element);
    // Re-parse deferred math values with the metrics.
    void ResolveDeferred(const TGlimmetCalcMetrics& metrics);
    void ResolveDeferredProperty(int32_t id, const TGlimmetCalcMetrics& metrics);

    TGlimmetPropertyMap Values;
    int32_t Counter = 0;     // last order number handed out
    int32_t FixedOrder = 0;  // while not 0, the order of every stored value
    bool HasVarValues = false;
    bool HasDeferredValues = false;
    // Set by the sheet that parsed the style when everything it holds lies in the sheet's
    // arenas (see StyleLiesIn), which then free it without a visit; any later change clears it.
    uint8_t HeldBySheetArena = 0;

private:
    // Both dispatcher forms; owned, when given, is the list values spans. mayDefer and
    // writtenName: as for AddParsedProperty.
    void DispatchProperty(int32_t id, TGlimmetCssTokenSpan values, TGlimmetCssTokenList* owned,
                          std::string_view baseUrl, bool important, bool mayDefer = true,
                          std::string_view writtenName = {});
};

// Whether the style, its entries and every list and token its values hold lie in the two
// arenas, with no text long enough to need a block of its own.
bool StyleLiesIn(const TGlimmetStyle& style, const TGlimmetSelectorArena& arena,
                 const TGlimmetKeptTokenArena& keptTokens);

// "-webkit-user-select", "-moz-user-select" and "-ms-user-select" become "user-select".
std::string NormalizePropertyName(std::string_view name);

// The text with var() replaced as visible at the element; unchanged when the element is
// nullptr or the text holds no "var(".
std::string SubstituteCssVariables(std::string_view text, const TGlimmetStyledElement* element);

// The base URL of the custom property value found for id at the element whose token list
// is tokens: the Text of the value that owns that very list; empty when none.
std::string FindCustomPropertyBaseUrl(const TGlimmetStyledElement* element, int32_t id,
                                      const TGlimmetCssTokenList* tokens);

// Queries over component values, at any depth.
bool ContainsVarCall(TGlimmetCssTokenSpan values);
// What a value must wait for before it can be read, found in one walk: a var() reference,
// which comes first, else (when relativeMath is set) math with relative units.
enum class TGlimmetDeferredValue { None, VarCall, RelativeMath };
TGlimmetDeferredValue FindDeferredValue(TGlimmetCssTokenSpan values, bool relativeMath);
// A dimension in em, rem, ex, ch, vw, vh, vmin or vmax.
bool ContainsRelativeUnit(TGlimmetCssTokenSpan values);
// A calc(), min(), max() or clamp() whose arguments hold such a dimension.
bool ContainsRelativeMath(TGlimmetCssTokenSpan values);
// A url token or a url() function.
bool ContainsCssUrl(TGlimmetCssTokenSpan values);

// The var() substitution state of one property.
struct TVarSubstState {
    int32_t Budget = kVarBudget;
    uint8_t Failed = 0;
    uint8_t UrlSeen = 0;
    std::string BaseUrl;
};

// Scans the list and makes at most one substitution; true when it made one. The stack
// holds the names being expanded. resume carries where the previous call of a loop over
// the same list substituted (empty at the first call): the items before it are known to
// give nothing, so the scan resumes there with the same result as a scan from the start.
bool SubstituteVarReference(TGlimmetCssTokenList& list, const TGlimmetStyledElement* element,
                            std::vector<int32_t>& stack, int32_t depth, TVarSubstState& state,
                            std::vector<size_t>& resume);
// The loop of one property: SubstituteVarReference while it substitutes, with the stack
// holding id; the base URL becomes the custom property's when a url was substituted.
void SubstitutePropertyVariables(int32_t id, TGlimmetCssTokenList& tokens, const TGlimmetStyledElement* element,
                                 std::string& baseUrl, TVarSubstState& state);

// The keyword lists and the shorthand table (whose longhands "inherit" expands to), built
// once.
bool GetKeywordList(int32_t id, std::string_view& list);
// The longhands of a shorthand, in table order; nullptr when id has no entry.
const std::vector<int32_t>* ShorthandLonghands(int32_t id);

}  // namespace quenvail::html
