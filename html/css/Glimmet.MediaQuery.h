#pragma once
// Media query lists: parsed from the media attribute of style and link elements and from
// the prelude of "media" rules, evaluated against the features the host reports. Syntax
// and three-valued evaluation follow Media Queries Level 4 over a fixed table of 17
// features; hover, pointer and reduced motion answer a fixed desktop environment. Parsing
// never fails: an unparsable query becomes "not all", an unknown parenthesised construct
// "general enclosed", which is unknown and so never lets a query match on its own.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.Types.h"
#include "html/css/Glimmet.CssTokenizer.h"

namespace quenvail::html {

enum class TGlimmetMediaResult : uint8_t { mrFalse = 0, mrTrue = 1, mrUnknown = 2 };

TGlimmetMediaResult Not3(TGlimmetMediaResult a);
TGlimmetMediaResult And3(TGlimmetMediaResult a, TGlimmetMediaResult b);
TGlimmetMediaResult Or3(TGlimmetMediaResult a, TGlimmetMediaResult b);

enum class TGlimmetMfComparison : int32_t {
    mcNone = 0,  // no second test
    mcLessOrEqual = 1,
    mcGreaterOrEqual = 2,
    mcNotEqual = 3,
    mcLess = 60,
    mcEqual = 61,
    mcGreater = 62,
};

// Values closer than 1e-5 count as equal.
bool CompareMfValues(TGlimmetMfComparison code, float a, float b);
TGlimmetMfComparison FlipComparison(TGlimmetMfComparison code);

// A length written in viewport units keeps its unit, so that it is resolved against the
// viewport of the features being evaluated.
enum class TGlimmetMfViewportUnit : uint8_t { vuNone = 0, vuVw = 1, vuVh = 2, vuVmin = 3, vuVmax = 4 };

class TGlimmetMediaFeature {
public:
    std::string Name;  // lower case, without min- or max-
    float Value1 = 0, Value2 = 0;  // canonical units: pixels, ratios, dots per inch, string ids
    TGlimmetMfComparison Operator1 = TGlimmetMfComparison::mcNone;
    TGlimmetMfComparison Operator2 = TGlimmetMfComparison::mcNone;
    TGlimmetMfViewportUnit Unit1 = TGlimmetMfViewportUnit::vuNone;
    TGlimmetMfViewportUnit Unit2 = TGlimmetMfViewportUnit::vuNone;

    TGlimmetMediaResult Evaluate(const TGlimmetMediaFeatures& features) const;
    // The test against an environment value x, with the values already resolved.
    bool Compare(float x, float value1, float value2) const;
};

class TGlimmetMediaCondition;

enum class TGlimmetMediaInParensKind : uint8_t { mpFeature = 0, mpCondition = 1, mpGeneralEnclosed = 2 };

class TGlimmetMediaInParens {
public:
    explicit TGlimmetMediaInParens(TGlimmetMediaInParensKind kind) : Kind(kind) {}
    ~TGlimmetMediaInParens();

    TGlimmetMediaInParensKind Kind;
    std::unique_ptr<TGlimmetMediaFeature> Feature;
    std::unique_ptr<TGlimmetMediaCondition> Condition;

    TGlimmetMediaResult Evaluate(const TGlimmetMediaFeatures& features) const;
};

class TGlimmetMediaCondition {
public:
    int32_t Operator = 358;  // string id of "not" (168), "and" (358) or "or" (359)
    std::vector<std::unique_ptr<TGlimmetMediaInParens>> Items;

    TGlimmetMediaResult Evaluate(const TGlimmetMediaFeatures& features) const;
};

// Media types by their 1-based position in this list; 0 for a name not in it.
inline constexpr std::string_view kMediaTypeNames =
    "all;print;screen;tty;tv;projection;handheld;braille;embossed;aural;speech";

class TGlimmetMediaQuery {
public:
    // A new query is "not all".
    uint8_t Negated = 1;
    int32_t MediaType = 1;
    std::unique_ptr<TGlimmetMediaCondition> Condition;

    TGlimmetMediaResult Evaluate(const TGlimmetMediaFeatures& features) const;
};

class TGlimmetMediaQueryList {
public:
    std::vector<std::unique_ptr<TGlimmetMediaQuery>> Queries;

    // True for an empty list; otherwise true only when some query is true.
    bool Check(const TGlimmetMediaFeatures& features) const;
};

// A media context of a style sheet: every list that encloses a rule, all of which must
// hold, with the result of the last evaluation cached.
class TGlimmetMediaQueryListList {
public:
    void Add(std::unique_ptr<TGlimmetMediaQueryList> list);  // owned
    void Add(const TGlimmetMediaQueryList* list);             // owned elsewhere
    // Hands the owned lists to the caller, which must keep them alive as long as this
    // context; the context keeps referring to them.
    [[nodiscard]] std::vector<std::unique_ptr<TGlimmetMediaQueryList>> ReleaseOwned() { return std::move(owned_); }

    const std::vector<const TGlimmetMediaQueryList*>& Lists() const { return lists_; }
    bool IsActive() const { return Active != 0; }
    // Re-evaluates; true when Active changed.
    bool Update(const TGlimmetMediaFeatures& features);

    uint8_t Active = 0;

private:
    std::vector<const TGlimmetMediaQueryList*> lists_;
    std::vector<std::unique_ptr<TGlimmetMediaQueryList>> owned_;
};

enum class TMfFeatureType : uint8_t { ftRange = 0, ftDiscrete = 1 };
enum class TMfValueType : uint8_t { vtLength = 0, vtRatio = 1, vtResolution = 2, vtInteger = 3, vtKeyword = 4 };

struct TMfInfo {
    TMfFeatureType FeatureType = TMfFeatureType::ftRange;
    TMfValueType ValueType = TMfValueType::vtLength;
    std::vector<int32_t> Keywords;  // string ids
    uint8_t Valid = 0;              // 1 for every entry of the table
};

// The entry of a lower-case feature name; a record with Valid 0 for an unknown name.
const TMfInfo& LookupMediaFeature(std::string_view name);

// One parsed value.
struct TMfVal {
    int32_t TokenType = 0;  // kCssNumber, kCssDimension or kCssIdent; 0 when absent
    float Number = 0;
    uint8_t IsNumberType = 0;
    std::string Unit;
    std::string Text;
};

// Keeps a white-space item only between "<" or ">" and "=", so "< =" never reads as "<=".
bool KeepRangeOperatorSpace(const TGlimmetCssToken* before, const TGlimmetCssToken* after);

[[nodiscard]] std::unique_ptr<TGlimmetMediaQueryList> ParseMediaQueryList(std::string_view text);
// Over component values (the items are copied); never nullptr.
[[nodiscard]] std::unique_ptr<TGlimmetMediaQueryList> ParseMediaQueryListTokens(TGlimmetCssTokenSpan items);

}  // namespace quenvail::html
