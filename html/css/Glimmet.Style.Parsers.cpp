// The property value parsers: keywords, lengths with the engine's folding of calc(), min(),
// max() and clamp(), angles, colours, URLs, positions, border widths, font weights, the
// four-side lists and the decoration and emphasis bit sets.
//
// Recursion: the calc evaluator recurses through nested calc() and "( )" blocks, which the
// parser cuts at 256 levels.

#include "html/css/Glimmet.Style.Parsers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.CssBytes.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::html {

// Turns single component-value tokens, or short runs of them, into typed lengths, angles, colours,
// addresses and bit sets. ParseCssLength is the hub: it switches on the token type and hands
// calc() to ParseCalc and min(), max() and clamp() to ParseMath, which both use a CalcReader to
// reduce each expression to one pixel part plus one percentage part. Font-relative and viewport
// units inside these functions need the metrics behind CalcMetricsSlot, so those must be set
// before such a value is parsed. The list parsers run one single-value parser over up to four
// tokens and return a count, which StoreFourSides then spreads over four consecutive property ids.
bool IsIdent(const TGlimmetCssToken* value) { return value != nullptr && value->TokenType == kCssIdent; }

bool IsNumber(const TGlimmetCssToken* value) { return value != nullptr && value->TokenType == kCssNumber; }

bool IsFunction(const TGlimmetCssToken* value, std::string_view lowerName) {
    return value != nullptr && value->TokenType == kCssFunction && EqualsLowerAscii(value->Text, lowerName);
}

bool IsIdentNamed(const TGlimmetCssToken* value, std::string_view lowerName) {
    return IsIdent(value) && EqualsLowerAscii(value->Text, lowerName);
}

namespace {

// Bounds the intermediate results of the calc evaluator. It is far below the largest float, about
// 3.4e38, so adding two clamped values cannot overflow, and a product that reaches infinity is
// brought back to 1e30.
constexpr float kSumLimit = 1e30f;
// Bounds finished lengths and percentages. It is tighter than kSumLimit, so a calc() may pass
// through large intermediate values and still end in this range.
constexpr float kLengthLimit = 1e7f;
constexpr float kNumberLimit = 1e9f;

constexpr std::array<char, 1> kListSeparator{';'};

// The 0-based index of text, compared ASCII case-insensitively, in a ";" list; -1 if absent.
int32_t IndexIgnoringCase(std::string_view text, std::string_view list) {
    // An empty text must be refused here, because an empty entry in the list would otherwise match
    // it.
    if (text.empty() || list.empty()) return -1;
    const size_t n = text.size();
    int32_t index = 0;
    size_t start = 0;
    const size_t size = list.size();
    while (start <= size) {
        const size_t end = cssbytes::RunEndBefore(list, start, kListSeparator);
        // Comparing the entry's length first rejects most entries without reading their
        // characters. It also keeps list[start + i] inside the entry, since i stays below n.
        if (end - start == n) {
            // Only the text is lower-cased, so the list itself must be written in lower case or
            // its entry can never match.
            size_t i = 0;
            while (i < n && rtl::AsciiLower(text[i]) == list[start + i]) ++i;
            if (i == n) return index;
        }
        // Steps over the separator. After the last entry end is the list size, so start becomes
        // size + 1 and the loop ends.
        start = end + 1;
        ++index;
    }
    return -1;
}

// Units, read as numbers: up to seven bytes, ASCII lower-cased, with the length in the top
// byte so that trailing NUL bytes tell; 0 for a text that cannot be a unit.
constexpr uint64_t UnitKey(std::string_view unit) {
    constexpr size_t kLongest = 7;
    if (unit.empty() || unit.size() > kLongest) return 0;
    uint64_t key = uint64_t{unit.size()} << 56;
    for (size_t i = 0; i < unit.size(); ++i) {
        const auto c = static_cast<uint8_t>(unit[i]);
        key |= uint64_t{c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c} << (8 * i);
    }
    return key;
}

// The keys of kCssUnitList's units, in its order.
constexpr size_t kUnitCount = [] {
    size_t count = 1;
    for (const char c : std::string_view(kCssUnitList)) count += c == ';' ? 1 : 0;
    return count;
}();
constexpr std::array<uint64_t, kUnitCount> kUnitKeys = [] {
    std::array<uint64_t, kUnitCount> keys{};
    const std::string_view list(kCssUnitList);
    size_t start = 0;
    for (size_t i = 0; i < kUnitCount; ++i) {
        // The last entry has no separator after it, so find returns npos and min turns that into
        // the end of the list.
        const size_t end = std::min(list.find(';', start), list.size());
        keys[i] = UnitKey(list.substr(start, end - start));
        start = end + 1;
    }
    return keys;
}();

// The 0-based index of a unit in kCssUnitList, compared ASCII case-insensitively; -1 if
// absent. Every dimension of a sheet asks, so the list is not walked byte by byte.
int32_t CssUnitIndex(std::string_view unit) {
    const uint64_t key = UnitKey(unit);
    // Must come before the search: an empty or overlong entry in the table would also have key 0
    // and would match here.
    if (key == 0) return -1;
    for (size_t i = 0; i < kUnitCount; ++i)
        if (kUnitKeys[i] == key) return static_cast<int32_t>(i);
    return -1;
}

float ClampTo(float value, float limit) { return std::clamp(value, -limit, limit); }

// ---- the calc evaluator ----

struct CalcTerm {
    float px = 0;
    float percent = 0;
    bool isNumber = false;
};

// A recursive descent reader over one function's arguments: Sum calls Product, Product calls
// Primary, and Primary opens a new reader for a nested block. That layering gives * and /
// precedence over + and -. After a failure the position and the result are not restored, so the
// caller must give up the whole value.
class CalcReader {
public:
    explicit CalcReader(TGlimmetCssTokenSpan items) : items_(items) {}

    // Folds from left to right, so 10px - 2px - 3px is (10 - 2) - 3 = 5px. It succeeds at the
    // first token that is not + or - and leaves that token unread for the caller, which is how
    // ParseMath finds its commas.
    bool Sum(CalcTerm& result) {
        if (!Product(result)) return false;
        for (;;) {
            const size_t saved = pos_;
            SkipWhitespace();
            const int32_t op = CssDelimiterChar(Peek());
            if (op != '+' && op != '-') {
                // Goes back to before the whitespace, so that nothing after the finished sum
                // counts as read.
                pos_ = saved;
                return true;
            }
            ++pos_;
            CalcTerm right;
            if (!Product(right)) return false;
            // A number and a length do not add up, except that a number equal to 0 passes as a
            // zero length: 0 + 5px gives 5px, while 1 + 5px fails. The outcome is then a length,
            // so isNumber is cleared.
            if (result.isNumber != right.isNumber) {
                const CalcTerm& numeric = result.isNumber ? result : right;
                if (numeric.px != 0) return false;
                result.isNumber = false;
            }
            if (op == '+') {
                result.px = ClampTo(result.px + right.px, kSumLimit);
                result.percent = ClampTo(result.percent + right.percent, kSumLimit);
            } else {
                result.px = ClampTo(result.px - right.px, kSumLimit);
                result.percent = ClampTo(result.percent - right.percent, kSumLimit);
            }
        }
    }

    // Null items are skipped like whitespace, so a null from Peek after this call means that the
    // arguments have ended.
    void SkipWhitespace() {
        while (pos_ < items_.size() && (items_[pos_] == nullptr || items_[pos_]->TokenType == kCssWhitespace)) ++pos_;
    }

    const TGlimmetCssToken* Peek() const { return pos_ < items_.size() ? items_[pos_].get() : nullptr; }
    bool AtEnd() const { return pos_ >= items_.size(); }
    void Advance() { ++pos_; }

private:
    // Multiplication needs a plain number on at least one side, and division needs one on the
    // right. A length times a length would have no unit to carry and fails.
    bool Product(CalcTerm& result) {
        if (!Primary(result)) return false;
        for (;;) {
            const size_t saved = pos_;
            SkipWhitespace();
            const int32_t op = CssDelimiterChar(Peek());
            if (op != '*' && op != '/') {
                pos_ = saved;
                return true;
            }
            ++pos_;
            CalcTerm right;
            if (!Primary(right)) return false;
            if (op == '*') {
                // Scales both parts, so (10px + 5%) * 2 becomes 20px + 10%.
                if (right.isNumber) {
                    result.px *= right.px;
                    result.percent *= right.px;
                } else if (result.isNumber) {
                    // The number stands on the left, as in 2 * 3px. The right term is scaled to
                    // 6px and replaces the result, which also takes over its isNumber of false.
                    right.px *= result.px;
                    right.percent *= result.px;
                    result = right;
                } else {
                    return false;
                }
            } else {
                // Refuses a division by zero here, before an infinity or NaN can enter the sum.
                if (!right.isNumber || right.px == 0) return false;
                result.px /= right.px;
                result.percent /= right.px;
            }
            result.px = ClampTo(result.px, kSumLimit);
            result.percent = ClampTo(result.percent, kSumLimit);
        }
    }

    // Reads one operand: a number, percentage, dimension, nested calc() or parenthesised block.
    // Other functions, including min(), max() and clamp(), fail inside an expression.
    bool Primary(CalcTerm& result) {
        SkipWhitespace();
        const TGlimmetCssToken* item = Peek();
        if (item == nullptr) return false;
        ++pos_;
        if (IsFunction(item, "calc") || item->TokenType == kCssParenBlock) {
            CalcReader inner(item->Children);
            return inner.Sum(result);  // anything after the sum inside is ignored
        }
        // Clears all three fields first, because each case below sets only those it needs.
        result = CalcTerm{};
        switch (item->TokenType) {
            case kCssNumber:
                result.px = item->Number;
                result.isNumber = true;
                return true;
            case kCssPercentage:
                result.percent = item->Number;
                return true;
            case kCssDimension:
                return Dimension(*item, result.px);
            default:
                return false;
        }
    }

    // Converts a dimension to pixels at 96 pixels per inch, so 12pt is 12 * 96 / 72 = 16px. An
    // unknown unit fails.
    static bool Dimension(const TGlimmetCssToken& item, float& px) {
        const float v = item.Number;
        const std::string_view unit = item.Text;
        if (EqualsLowerAscii(unit, "px")) px = v;
        else if (EqualsLowerAscii(unit, "pt")) px = v * 96.0f / 72.0f;
        else if (EqualsLowerAscii(unit, "in")) px = v * 96.0f;
        else if (EqualsLowerAscii(unit, "cm")) px = v * 96.0f / 2.54f;
        else if (EqualsLowerAscii(unit, "mm")) px = v * 96.0f / 25.4f;
        else if (EqualsLowerAscii(unit, "pc")) px = v * 96.0f / 6.0f;
        else {
            // Absolute units are handled above and work without metrics. Relative units cannot be
            // folded without them, so the whole expression fails when the slot is null.
            const TGlimmetCalcMetrics* m = CalcMetricsSlot();
            if (m == nullptr) return false;
            if (EqualsLowerAscii(unit, "em")) px = v * m->em;
            else if (EqualsLowerAscii(unit, "rem")) px = v * m->rem;
            else if (EqualsLowerAscii(unit, "ex")) {
                // A zero ex or ch measure counts as not available: the expression fails instead of
                // folding to 0px.
                if (m->ex == 0) return false;
                px = v * m->ex;
            } else if (EqualsLowerAscii(unit, "ch")) {
                if (m->ch == 0) return false;
                px = v * m->ch;
            } else if (EqualsLowerAscii(unit, "vw")) px = v * m->vw / 100.0f;
            else if (EqualsLowerAscii(unit, "vh")) px = v * m->vh / 100.0f;
            else if (EqualsLowerAscii(unit, "vmin")) px = v * std::min(m->vw, m->vh) / 100.0f;
            else if (EqualsLowerAscii(unit, "vmax")) px = v * std::max(m->vw, m->vh) / 100.0f;
            else return false;
        }
        return true;
    }

    TGlimmetCssTokenSpan items_;
    size_t pos_ = 0;
};

// Folds a calc() to a pixel part and a percentage part that are resolved together later. A nonzero
// plain number, such as calc(2 * 3), passes only where the property takes numbers; calc(0) passes
// as a zero length.
bool ParseCalc(const TGlimmetCssToken& function, bool nonNegative, bool numbersAllowed, TGlimmetCssLength& result) {
    CalcReader reader(function.Children);
    CalcTerm term;
    if (!reader.Sum(term)) return false;  // also an empty calc()
    float px = ClampTo(term.px, kLengthLimit);
    float percent = ClampTo(term.percent, kLengthLimit);
    // Clamps to zero only when neither part is positive, so calc(2px - 5px) becomes 0. With mixed
    // signs, as in calc(10% - 5px), the sign depends on what the percentage refers to, so both
    // parts are kept.
    if (nonNegative && px <= 0 && percent <= 0) px = percent = 0;
    if (term.isNumber && px != 0) {
        if (!numbersAllowed) return false;
        result = MakeCssLength(TGlimmetCssUnits::cssUnitsNone, px);
        return true;
    }
    result = MakeCalcLength(px, percent);
    return true;
}

// Reads comma-separated sums and reduces them to at most three terms, the number of slots passed
// to MakeMathLength. A missing argument, as after a trailing comma, fails because Sum finds no
// operand.
bool ParseMath(const TGlimmetCssToken& function, TGlimmetMathKind kind, TGlimmetCssLength& result) {
    CalcReader reader(function.Children);
    std::vector<CalcTerm> args;
    reader.SkipWhitespace();
    if (!reader.AtEnd()) {
        for (;;) {
            CalcTerm term;
            if (!reader.Sum(term)) return false;
            args.push_back(term);
            reader.SkipWhitespace();
            if (reader.AtEnd()) break;
            if (CssDelimiterChar(reader.Peek()) != ',') return false;
            reader.Advance();
        }
    }
    if (kind == TGlimmetMathKind::mkClamp) {
        if (args.size() != 3) return false;
        const float px[3] = {args[0].px, args[1].px, args[2].px};
        const float percent[3] = {args[0].percent, args[1].percent, args[2].percent};
        // The three arguments keep their order, because each has its own role. The 2 is the index
        // of the last term, not the count.
        result = MakeMathLength(kind, px, 2, percent);
        return true;
    }
    if (args.empty()) return false;
    const bool isMin = kind == TGlimmetMathKind::mkMin;
    std::vector<CalcTerm> terms;
    bool havePx = false, havePercent = false;
    float foldedPx = 0, foldedPercent = 0;
    // Arguments of one kind can be compared now, so pure pixels fold to one term and pure
    // percentages to another: min(10px, 5px, 20%, 30%) leaves 5px and 20%. Arguments with both
    // parts cannot be compared yet and each keeps a term. A zero argument counts as pixels.
    for (const CalcTerm& a : args) {
        if (a.percent == 0) {
            if (!havePx || (isMin ? a.px < foldedPx : a.px > foldedPx)) foldedPx = a.px;
            havePx = true;
        } else if (a.px == 0) {
            if (!havePercent || (isMin ? a.percent < foldedPercent : a.percent > foldedPercent))
                foldedPercent = a.percent;
            havePercent = true;
        } else {
            terms.push_back(a);
            if (terms.size() > 3) return false;
        }
    }
    if (havePx) terms.push_back({foldedPx, 0, false});
    if (havePercent) terms.push_back({0, foldedPercent, false});
    // The folded terms come on top of the mixed ones, so three mixed arguments plus one pure pixel
    // argument make four and fail.
    if (terms.empty() || terms.size() > 3) return false;
    float px[3] = {0, 0, 0}, percent[3] = {0, 0, 0};
    for (size_t i = 0; i < terms.size(); ++i) {
        px[i] = terms[i].px;
        percent[i] = terms[i].percent;
    }
    result = MakeMathLength(kind, px, static_cast<int32_t>(terms.size()) - 1, percent);
    return true;
}

// ---- colours ----

uint8_t RoundByte(float value) { return static_cast<uint8_t>(std::nearbyint(std::clamp(value, 0.0f, 255.0f))); }

// Collects three components and an optional alpha into slots, then builds the colour. Commas,
// slashes and whitespace are skipped wherever they stand, so comma and space syntax take the same
// path. The colour is written only on success.
bool ParseColorFunction(const TGlimmetCssToken& function, bool hsl, TGlimmetWebColor& color) {
    // The fourth slot is preset to opaque, which is what a call with three components keeps.
    float slots[4] = {0, 0, 0, 255};
    int32_t count = 0;
    for (const auto& item : function.Children) {
        if (item == nullptr) continue;
        const int32_t code = item->TokenType;
        if (code == kCssWhitespace || code == ',' || code == '/') continue;
        if (count == 4) return false;
        float& slot = slots[count];
        const bool isNumber = code == kCssNumber, isPercent = code == kCssPercentage;
        if (count == 3) {
            // Alpha is scaled to 0 to 255 here, so 0.5 and 50% both give 127.5.
            if (isNumber) slot = std::clamp(item->Number * 255.0f, 0.0f, 255.0f);
            else if (isPercent) slot = std::clamp(item->Number / 100.0f * 255.0f, 0.0f, 255.0f);
            else return false;
        } else if (!hsl) {
            if (isNumber) slot = std::clamp(item->Number, 0.0f, 255.0f);
            else if (isPercent) slot = std::clamp(item->Number / 100.0f * 255.0f, 0.0f, 255.0f);
            else return false;
        } else if (count == 0) {
            if (isNumber || isPercent) slot = item->Number;
            else if (code != kCssDimension || !ParseCssAngle(item.get(), false, slot)) return false;
        } else {
            if (isNumber || isPercent) slot = std::clamp(item->Number, 0.0f, 100.0f);
            else return false;
        }
        ++count;
    }
    if (count < 3) return false;
    const uint8_t alpha = RoundByte(slots[3]);
    if (!hsl) {
        color = MakeWebColor(RoundByte(slots[0]), RoundByte(slots[1]), RoundByte(slots[2]), alpha);
        return true;
    }
    float hue = slots[0];
    // Brings the hue into one turn. 750 loses two turns and becomes 30; -30 loses none, because
    // trunc rounds toward zero, and the next line lifts it to 330.
    hue = hue - 360.0f * std::trunc(hue / 360.0f);
    if (hue < 0) hue += 360.0f;
    float red, green, blue;
    HslToRgb(hue, slots[1], slots[2], red, green, blue);
    color = MakeWebColor(RoundByte(red * 255.0f), RoundByte(green * 255.0f), RoundByte(blue * 255.0f), alpha);
    return true;
}

// Turns a position keyword into its percentage: left and top 0, right and bottom 100, center 50.
// The table follows the order of kCssPositionKeywords. Other lengths come back unchanged.
TGlimmetCssLength PositionKeywordPercent(const TGlimmetCssLength& length) {
    static constexpr float kPercent[] = {0, 100, 0, 100, 50};
    if (!length.IsPredefined() || length.PredefinedIndex() < 0 || length.PredefinedIndex() > 4) return length;
    return MakeCssLength(TGlimmetCssUnits::cssUnitsPercentage, kPercent[length.PredefinedIndex()]);
}

bool IsPositionKeyword(const TGlimmetCssLength& l, int32_t index) {
    return l.IsPredefined() && l.PredefinedIndex() == index;
}

// Indexes into kCssPositionKeywords; they must change together with that list.
constexpr int32_t kLeft = 0, kRight = 1, kTop = 2, kBottom = 3, kCenter = 4;

bool IsVertical(const TGlimmetCssLength& l) { return IsPositionKeyword(l, kTop) || IsPositionKeyword(l, kBottom); }
bool IsHorizontal(const TGlimmetCssLength& l) { return IsPositionKeyword(l, kLeft) || IsPositionKeyword(l, kRight); }

// Runs one parser over the whole list and returns 0 at the first value that fails. Earlier entries
// of out may already be written by then, so the caller must go by the count.
template <typename T, typename Parse>
int32_t ParseUpToFour(TGlimmetCssTokenSpan list, T (&out)[4], Parse&& parse) {
    if (list.empty() || list.size() > 4) return 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (!parse(list[i].get(), out[i])) return 0;
    return static_cast<int32_t>(list.size());
}

template <typename T, typename Make>
void StoreSides(TGlimmetStyle& style, int32_t firstId, const T* values, int32_t count, bool important, Make&& make) {
    // A count of 0 from a failed list parser stores nothing.
    if (count < 1 || count > 4) return;
    int32_t indexes[4];
    FourSideIndexes(count, indexes);
    for (int32_t side = 0; side < 4; ++side) style.StoreValue(firstId + side, make(values[indexes[side]], important));
}

}  // namespace

// Accepts an index outside the list, so a caller can look one token ahead without checking the
// size.
const TGlimmetCssToken* GetCssToken(TGlimmetCssTokenSpan list, int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(list.size())) return nullptr;
    return list[static_cast<size_t>(index)].get();
}

std::string CssValueText(const TGlimmetCssToken* value) { return CssIdentLower(value); }

// A delimiter token uses its character code as its token type, which is why the type itself is
// returned.
int32_t CssDelimiterChar(const TGlimmetCssToken* value) {
    if (value == nullptr || value->TokenType < 1 || value->TokenType > 127) return 0;
    return value->TokenType;
}

// Names starting with "--" are author-defined and never match a keyword.
int32_t CssKeywordIndex(const TGlimmetCssToken* value, std::string_view list) {
    if (!IsIdent(value) || value->Text.starts_with("--")) return -1;
    return IndexIgnoringCase(value->Text, list);
}

// The base shifts the index into the caller's own numbering; the result stays untouched when there
// is no match.
bool ParseCssKeyword(const TGlimmetCssToken* value, std::string_view list, int32_t base, int32_t& result) {
    const int32_t index = CssKeywordIndex(value, list);
    if (index < 0) return false;
    result = base + index;
    return true;
}

// The flags decide which token types are accepted, and a keyword becomes a predefined length
// holding its index in the given list. The result is written only on success.
bool ParseCssLength(const TGlimmetCssToken* value, int32_t flags, std::string_view keywords, TGlimmetCssLength& result) {
    if (value == nullptr) return false;
    const bool nonNegative = (flags & kCssLengthNonNegative) != 0;
    switch (value->TokenType) {
        case kCssIdent: {
            if (keywords.empty()) return false;
            const int32_t index = CssKeywordIndex(value, keywords);
            if (index < 0) return false;
            result = MakePredefinedLength(index);
            return true;
        }
        case kCssNumber: {
            if (nonNegative && value->Number < 0) return false;
            if ((flags & kCssLengthInteger) != 0 && value->IsNumberType != 0) return false;
            // A unitless zero is a valid length, so it becomes 0px even when the flags do not
            // allow numbers.
            if (value->Number == 0) {
                result = MakeCssLength(TGlimmetCssUnits::cssUnitsPx, 0);
                return true;
            }
            if ((flags & (kCssLengthNumber | kCssLengthInteger)) == 0) return false;
            result = MakeCssLength(TGlimmetCssUnits::cssUnitsNone, ClampTo(value->Number, kNumberLimit));
            return true;
        }
        case kCssPercentage:
            if ((flags & kCssLengthPercent) == 0 || (nonNegative && value->Number < 0)) return false;
            result = MakeCssLength(TGlimmetCssUnits::cssUnitsPercentage, ClampTo(value->Number, kLengthLimit));
            return true;
        case kCssDimension: {
            if ((flags & kCssLengthDimension) == 0 || (nonNegative && value->Number < 0)) return false;
            const int32_t unit = CssUnitIndex(value->Text);
            if (unit < 0) return false;
            // The enum value is the list index plus one, so kCssUnitList and TGlimmetCssUnits must
            // keep the same order.
            result = MakeCssLength(static_cast<TGlimmetCssUnits>(unit + 1), ClampTo(value->Number, kLengthLimit));
            return true;
        }
        case kCssFunction: {
            // Functions yield lengths or percentages, so a property that takes neither refuses
            // them, even a calc() of plain numbers.
            if ((flags & (kCssLengthDimension | kCssLengthPercent)) == 0) return false;
            if (EqualsLowerAscii(value->Text, "calc"))
                return ParseCalc(*value, nonNegative, (flags & (kCssLengthNumber | kCssLengthInteger)) != 0, result);
            if (EqualsLowerAscii(value->Text, "min")) return ParseMath(*value, TGlimmetMathKind::mkMin, result);
            if (EqualsLowerAscii(value->Text, "max")) return ParseMath(*value, TGlimmetMathKind::mkMax, result);
            if (EqualsLowerAscii(value->Text, "clamp")) return ParseMath(*value, TGlimmetMathKind::mkClamp, result);
            return false;
        }
        default:
            return false;
    }
}

// Converts to degrees: 100grad and 0.25turn are both 90. With allowPercent, 100% is a full turn,
// hence the factor 3.6. A bare number is accepted only when it is zero.
bool ParseCssAngle(const TGlimmetCssToken* value, bool allowPercent, float& degrees) {
    if (value == nullptr) return false;
    if (value->TokenType == kCssPercentage && allowPercent) {
        degrees = value->Number * 3.6f;
        return true;
    }
    if (value->TokenType == kCssNumber && value->Number == 0) {
        degrees = 0;
        return true;
    }
    if (value->TokenType != kCssDimension) return false;
    const float v = value->Number;
    const std::string_view unit = value->Text;
    if (EqualsLowerAscii(unit, "deg")) degrees = v;
    else if (EqualsLowerAscii(unit, "grad")) degrees = v * 0.9f;
    else if (EqualsLowerAscii(unit, "rad")) degrees = v * 180.0f / std::numbers::pi_v<float>;
    else if (EqualsLowerAscii(unit, "turn")) degrees = v * 360.0f;
    else return false;
    return true;
}

bool ParseCssColor(const TGlimmetCssToken* value, TGlimmetWebColor& color) {
    if (value == nullptr) return false;
    switch (value->TokenType) {
        case kCssHash: {
            // ParseHexColor writes nothing when it fails.
            return ParseHexColor(value->Text, color);
        }
        case kCssIdent:
            if (EqualsLowerAscii(value->Text, "currentcolor")) {
                color = CurrentColor;
                return true;
            }
            return LookupNamedColor(value->Text, color);
        case kCssFunction: {
            const std::string_view name = value->Text;
            if (EqualsLowerAscii(name, "rgb") || EqualsLowerAscii(name, "rgba"))
                return ParseColorFunction(*value, false, color);
            if (EqualsLowerAscii(name, "hsl") || EqualsLowerAscii(name, "hsla"))
                return ParseColorFunction(*value, true, color);
            return false;
        }
        default:
            return false;
    }
}

// The keyword auto yields the same CurrentColor marker as currentcolor, so the caller cannot tell
// the two apart afterwards.
bool ParseColorOrAuto(const TGlimmetCssToken* value, TGlimmetWebColor& color) {
    if (ParseCssColor(value, color)) return true;
    if (IsIdentNamed(value, "auto") || IsIdentNamed(value, "currentcolor")) {
        color = CurrentColor;
        return true;
    }
    return false;
}

// The pointer refers into the token or its child, so it must not outlive them. For the function
// form the string must be the only child.
const TGlimmetCssTokenText* CssUrlText(const TGlimmetCssToken* value) {
    if (value == nullptr) return nullptr;
    if (value->TokenType == kCssUrl) return &value->Text;
    if ((IsFunction(value, "url") || IsFunction(value, "src")) && value->Children.size() == 1 &&
        value->Children[0] != nullptr && value->Children[0]->TokenType == kCssString)
        return &value->Children[0]->Text;
    return nullptr;
}

bool ParseCssUrl(const TGlimmetCssToken* value, std::string& url) {
    const TGlimmetCssTokenText* text = CssUrlText(value);
    if (text == nullptr) return false;
    url = TrimChars(*text, kCssWhitespaceChars);
    return true;
}

// The keyword none succeeds with an empty address, so the return value, not the text, tells
// whether the value was valid.
bool ParseImageAddress(const TGlimmetCssToken* value, std::string& url) {
    if (IsIdentNamed(value, "none")) {
        url.clear();
        return true;
    }
    return ParseCssUrl(value, url);
}

// Parses into locals, so index, x and y change only on success. Once a second value parses, the
// pair must be valid: a bad pair fails and is not retried as a single value.
bool ParseCssPosition(TGlimmetCssTokenSpan list, int64_t& index, bool toPercent, TGlimmetCssLength& x,
                      TGlimmetCssLength& y) {
    TGlimmetCssLength first, second;
    if (!ParseCssLength(GetCssToken(list, index), kCssLengthOrPercent, kCssPositionKeywords, first)) return false;
    int64_t used;
    if (ParseCssLength(GetCssToken(list, index + 1), kCssLengthOrPercent, kCssPositionKeywords, second)) {
        // Puts the horizontal value first: "top left" becomes left, top and "center left" becomes
        // left, center. Two keywords may come in either order, but "top 10px" is not swapped and
        // fails on the next line, as does "left right".
        if ((IsVertical(first) && second.IsPredefined()) || (first.IsPredefined() && IsHorizontal(second)))
            std::swap(first, second);
        if (IsVertical(first) || IsHorizontal(second)) return false;
        used = 2;
    } else {
        // A single value leaves the other axis centred. It is taken as horizontal unless it is top
        // or bottom, which move to the second place.
        second = MakePredefinedLength(kCenter);
        if (IsVertical(first)) {
            second = first;
            first = MakePredefinedLength(kCenter);
        }
        used = 1;
    }
    index += used;
    if (toPercent) {
        first = PositionKeywordPercent(first);
        second = PositionKeywordPercent(second);
    }
    x = first;
    y = second;
    return true;
}

bool ParseBorderWidth(const TGlimmetCssToken* value, TGlimmetCssLength& width) {
    TGlimmetCssLength length;
    if (!ParseCssLength(value, kCssNonNegativeLength, kCssBorderWidthKeywords, length)) return false;
    if (length.IsPredefined()) {
        // Pixel widths for thin, medium and thick, in the order of kCssBorderWidthKeywords.
        // Resolving them here means callers never receive a predefined length.
        static constexpr float kWidths[] = {1, 3, 5};
        length = MakeCssLength(TGlimmetCssUnits::cssUnitsPx, kWidths[length.PredefinedIndex()]);
    }
    width = length;
    return true;
}

// Keywords stay predefined lengths, so relative ones such as bolder can be resolved later. Numbers
// from 1 to 1000 are taken as they are, fractions included.
bool ParseFontWeight(const TGlimmetCssToken* value, TGlimmetCssLength& weight) {
    if (value == nullptr) return false;
    if (value->TokenType == kCssIdent) {
        const int32_t index = CssKeywordIndex(value, kCssFontWeightKeywords);
        if (index < 0) return false;
        weight = MakePredefinedLength(index);
        return true;
    }
    if (value->TokenType == kCssNumber && value->Number >= 1 && value->Number <= 1000) {
        weight = MakeCssLength(TGlimmetCssUnits::cssUnitsNone, value->Number);
        return true;
    }
    return false;
}

int32_t ParseLengths(TGlimmetCssTokenSpan list, int32_t flags, std::string_view keywords, TGlimmetCssLength (&out)[4]) {
    return ParseUpToFour(list, out, [&](const TGlimmetCssToken* v, TGlimmetCssLength& l) {
        return ParseCssLength(v, flags, keywords, l);
    });
}

int32_t ParseKeywords(TGlimmetCssTokenSpan list, std::string_view keywords, int32_t (&out)[4]) {
    return ParseUpToFour(list, out,
                         [&](const TGlimmetCssToken* v, int32_t& k) { return ParseCssKeyword(v, keywords, 0, k); });
}

int32_t ParseColors(TGlimmetCssTokenSpan list, TGlimmetWebColor (&out)[4]) {
    return ParseUpToFour(list, out, [](const TGlimmetCssToken* v, TGlimmetWebColor& c) { return ParseCssColor(v, c); });
}

int32_t ParseBorderWidths(TGlimmetCssTokenSpan list, TGlimmetCssLength (&out)[4]) {
    return ParseUpToFour(list, out,
                         [](const TGlimmetCssToken* v, TGlimmetCssLength& l) { return ParseBorderWidth(v, l); });
}

bool ParseLengthPair(TGlimmetCssTokenSpan list, int32_t flags, TGlimmetCssLength& first, TGlimmetCssLength& second) {
    if (list.empty() || list.size() > 2) return false;
    // Both values go into locals first, so a bad second value leaves first and second unchanged.
    TGlimmetCssLength a, b;
    if (!ParseCssLength(list[0].get(), flags, {}, a)) return false;
    if (list.size() == 2) {
        if (!ParseCssLength(list[1].get(), flags, {}, b)) return false;
    } else {
        b = a;
    }
    first = a;
    second = b;
    return true;
}

// Computes the CSS shorthand rule by integer division. One value gives 0,0,0,0; two give 0,1,0,1;
// three give 0,1,2,1; four give 0,1,2,3. It holds only for counts from 1 to 4, which StoreSides
// checks first.
void FourSideIndexes(int32_t count, int32_t (&indexes)[4]) {
    indexes[0] = 0;
    indexes[1] = count >= 2 ? 1 : 0;
    indexes[2] = (count / 3) * 2;
    indexes[3] = count / 2 + count / 4;
}

void StoreFourSides(TGlimmetStyle& style, int32_t firstId, const TGlimmetCssLength* values, int32_t count,
                    bool important) {
    StoreSides(style, firstId, values, count, important, MakeLengthValue);
}

void StoreFourSides(TGlimmetStyle& style, int32_t firstId, const int32_t* values, int32_t count, bool important) {
    StoreSides(style, firstId, values, count, important, MakeKeywordValue);
}

void StoreFourSides(TGlimmetStyle& style, int32_t firstId, const TGlimmetWebColor* values, int32_t count,
                    bool important) {
    StoreSides(style, firstId, values, count, important, MakeColorValue);
}

uint32_t ParseDecorationLine(TGlimmetCssTokenSpan list) {
    uint32_t bits = 0;
    for (const auto& item : list) {
        const int32_t index = CssKeywordIndex(item.get(), "none;underline;overline;line-through");
        // The keyword none has index 0 and adds no bit, and unknown words are ignored. "underline
        // line-through" gives 1 | 4 = 5, and repeating a word changes nothing.
        if (index > 0) bits |= 1u << (index - 1);
    }
    return bits;
}

uint32_t ParseEmphasisPosition(TGlimmetCssTokenSpan list) {
    uint32_t bits = 0;
    for (const auto& item : list) {
        const int32_t index = CssKeywordIndex(item.get(), "over;under;left;right");
        // For over, index 0, the subtraction gives -1, and the mask turns that into bit 31;
        // without it the shift would be undefined. "over right" gives 0x80000004.
        if (index >= 0) bits |= 1u << (static_cast<uint32_t>(index - 1) & 31u);
    }
    return bits;
}

}  // namespace quenvail::html
