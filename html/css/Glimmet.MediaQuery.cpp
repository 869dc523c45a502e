/*
 * Supplies the shared operations behind media query matching, from combining single results up to
 * switching a whole context on or off. A context's Update asks its lists in turn through Check,
 * and Check folds the results of its queries with Or3. Unknown survives that folding and becomes a
 * plain false only when Check returns its bool. Feature lookup stands apart from this path and
 * serves entries from a static table that is not changed once built.
 */
#include "html/css/Glimmet.MediaQuery.h"

#include <array>
#include <cmath>
#include <initializer_list>

#include "html/base/Glimmet.StringIds.h"

// The three-valued logic, value comparisons, the feature table, query lists and media
// contexts. Parsing lives in Glimmet.MediaQuery.Parse.cpp, evaluation of the parsed
// structure in Glimmet.MediaQuery.Evaluate.cpp.

namespace quenvail::html {

using enum TGlimmetMediaResult;

TGlimmetMediaResult Not3(TGlimmetMediaResult a) {
    if (a == mrTrue) return mrFalse;
    if (a == mrFalse) return mrTrue;
    // Unknown stays unknown when negated, so putting "not" before a construct that can't be judged
    // does not make it match.
    return mrUnknown;
}

TGlimmetMediaResult And3(TGlimmetMediaResult a, TGlimmetMediaResult b) {
    // One false settles the result even beside an unknown: mrFalse with mrUnknown gives mrFalse,
    // while mrTrue with mrUnknown stays mrUnknown.
    if (a == mrFalse || b == mrFalse) return mrFalse;
    if (a == mrTrue && b == mrTrue) return mrTrue;
    return mrUnknown;
}

TGlimmetMediaResult Or3(TGlimmetMediaResult a, TGlimmetMediaResult b) {
    if (a == mrTrue || b == mrTrue) return mrTrue;
    if (a == mrUnknown || b == mrUnknown) return mrUnknown;
    return mrFalse;
}

bool CompareMfValues(TGlimmetMfComparison code, float a, float b) {
    using enum TGlimmetMfComparison;
    // Lengths converted from other units carry rounding noise; such near values are equal,
    // so they satisfy the inclusive tests and fail the strict ones.
    if (std::fabs(a - b) < 1e-5f) return code == mcLessOrEqual || code == mcGreaterOrEqual || code == mcEqual;
    // Equal infinities also get here, since their difference is NaN and fails the tolerance test;
    // mcEqual then still holds for them. mcNone ends in the default and yields false.
    switch (code) {
        case mcLess: return a < b;
        case mcEqual: return a == b;
        case mcGreater: return a > b;
        case mcLessOrEqual: return a <= b;
        case mcGreaterOrEqual: return a >= b;
        case mcNotEqual: return a != b;
        default: return false;
    }
}

// Gives the operator that keeps a test's meaning when its operands trade places: 400 < x becomes x
// > 400. Equality, inequality and mcNone read the same both ways and come back unchanged.
TGlimmetMfComparison FlipComparison(TGlimmetMfComparison code) {
    using enum TGlimmetMfComparison;
    switch (code) {
        case mcLess: return mcGreater;
        case mcGreater: return mcLess;
        case mcLessOrEqual: return mcGreaterOrEqual;
        case mcGreaterOrEqual: return mcLessOrEqual;
        default: return code;
    }
}

// Defined out of line because the header only forward-declares TGlimmetMediaCondition before this
// class, and deleting through the unique_ptr needs the complete type.
TGlimmetMediaInParens::~TGlimmetMediaInParens() = default;

namespace {

struct TMfTableEntry {
    std::string_view Name;
    TMfInfo Info;
};

TMfInfo MakeInfo(TMfFeatureType featureType, TMfValueType valueType,
                 std::initializer_list<std::string_view> keywords = {}) {
    TMfInfo info;
    info.FeatureType = featureType;
    info.ValueType = valueType;
    for (const std::string_view keyword : keywords) info.Keywords.push_back(GetStringId(keyword));
    info.Valid = 1;
    return info;
}

using MediaFeatureTable = std::array<TMfTableEntry, 17>;

// Built once, on first use; the keywords are interned then.
MediaFeatureTable BuildMediaFeatureTable() {
    using enum TMfFeatureType;
    using enum TMfValueType;
    // The array size must follow the number of rows: a surplus row does not compile, while a
    // missing one leaves an entry with an empty name and Valid 0.
    return {{
        {"width", MakeInfo(ftRange, vtLength)},
        {"height", MakeInfo(ftRange, vtLength)},
        {"aspect-ratio", MakeInfo(ftRange, vtRatio)},
        {"orientation", MakeInfo(ftDiscrete, vtKeyword, {"portrait", "landscape"})},
        {"prefers-color-scheme", MakeInfo(ftDiscrete, vtKeyword, {"light", "dark"})},
        {"hover", MakeInfo(ftDiscrete, vtKeyword, {"none", "hover"})},
        {"any-hover", MakeInfo(ftDiscrete, vtKeyword, {"none", "hover"})},
        {"pointer", MakeInfo(ftDiscrete, vtKeyword, {"none", "coarse", "fine"})},
        {"any-pointer", MakeInfo(ftDiscrete, vtKeyword, {"none", "coarse", "fine"})},
        {"prefers-reduced-motion", MakeInfo(ftDiscrete, vtKeyword, {"no-preference", "reduce"})},
        {"resolution", MakeInfo(ftRange, vtResolution)},
        {"color", MakeInfo(ftRange, vtInteger)},
        {"color-index", MakeInfo(ftRange, vtInteger)},
        {"monochrome", MakeInfo(ftRange, vtInteger)},
        {"device-width", MakeInfo(ftRange, vtLength)},
        {"device-height", MakeInfo(ftRange, vtLength)},
        {"device-aspect-ratio", MakeInfo(ftRange, vtRatio)},
    }};
}

}  // namespace

// Names match exactly, so "min-width" finds nothing while "width" does. The returned reference
// points into static storage and stays usable after the call.
const TMfInfo& LookupMediaFeature(std::string_view name) {
    static const MediaFeatureTable table = BuildMediaFeatureTable();
    static const TMfInfo unknown;
    for (const TMfTableEntry& entry : table)
        if (entry.Name == name) return entry.Info;
    return unknown;
}

bool TGlimmetMediaQueryList::Check(const TGlimmetMediaFeatures& features) const {
    if (Queries.empty()) return true;
    TGlimmetMediaResult result = mrFalse;
    for (const auto& query : Queries) {
        result = Or3(result, query->Evaluate(features));
        if (result == mrTrue) break;
    }
    return result == mrTrue;
}

void TGlimmetMediaQueryListList::Add(std::unique_ptr<TGlimmetMediaQueryList> list) {
    if (!list) return;
    // The raw pointer has to be taken before the move below, which leaves list null.
    lists_.push_back(list.get());
    owned_.push_back(std::move(list));
}

void TGlimmetMediaQueryListList::Add(const TGlimmetMediaQueryList* list) {
    if (list) lists_.push_back(list);
}

// The first list that fails decides, and a context without lists becomes active. As Active starts
// at 0, the first call returns true if every list holds and false otherwise.
bool TGlimmetMediaQueryListList::Update(const TGlimmetMediaFeatures& features) {
    for (const TGlimmetMediaQueryList* list : lists_) {
        if (!list->Check(features)) {
            const bool wasActive = Active != 0;
            Active = 0;
            return wasActive;
        }
    }
    const bool wasInactive = Active != 1;
    Active = 1;
    return wasInactive;
}

}  // namespace quenvail::html
