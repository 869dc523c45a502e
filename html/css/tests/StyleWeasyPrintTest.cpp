// Differential of the dispatcher against WeasyPrint's declaration validation: a few thousand
// generated declarations of the longhands both support, and of the Shorthand forms of
// border, its sides, outline, border-radius, flex, flex-flow, text-decoration, font,
// list-style and background (weasyprint_oracle.py writes them with
// WeasyPrint's answer, normalised) must be accepted or refused alike and store the same
// values. Where the engine's rules decide otherwise, the pair "property form" (or, narrower,
// "property form value") is listed with the deciding rule in
// data/weasyprint-declaration-diffs.txt; a listed pair that no longer differs fails the test
// as surely as an unlisted difference.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.Style.Parsers.h"
#include "html/css/Glimmet.Style.h"
#include "html/css/tests/WeasyPrintText.h"
#include "tests/netns/Process.h"

namespace quenvail::html {
namespace {

using testsupport::kPython3;
using testsupport::RunProcess;

const std::string kStyleOracle = std::string(QUENVAIL_SOURCE_DIR) + "/html/css/tests/weasyprint_oracle.py";
const std::string kDiffs = std::string(QUENVAIL_SOURCE_DIR) + "/html/css/tests/data/weasyprint-declaration-diffs.txt";

// The keywords the dispatcher gives a length property.
std::string_view LengthKeywords(int32_t id) {
    // PredefinedIndex counts positions in these lists, so their order must match the dispatcher's;
    // swapping two keywords would make the test name the wrong one.
    switch (id) {
        case psid_z_index: case psid_top: case psid_right: case psid_bottom: case psid_left: case psid_margin_top:
        case psid_margin_right: case psid_margin_bottom: case psid_margin_left:
            return "auto";
        case psid_width: case psid_height: case psid_min_width: case psid_min_height:
            return "auto;fit-content;min-content;max-content";
        case psid_max_width: case psid_max_height: return "none;fit-content;min-content;max-content";
        case psid_line_height: return "normal";
        case psid_font_size: return "xx-small;x-small;small;medium;large;x-large;xx-large;smaller;larger";
        case psid_font_weight: return kCssFontWeightKeywords;
        case psid_flex_basis: return "auto;content;fit-content;min-content;max-content";
        case psid_background_size: return "auto;cover;contain";
        // A property that starts to store keyword lengths needs its list added above, or its
        // keywords cannot be named.
        default: return {};
    }
}

// Writes a length in the oracle's normalised form: absolute units become px, so 1in and 96px
// compare equal, while relative units keep their own name.
std::string LengthText(int32_t id, const TGlimmetCssLength& l) {
    if (l.IsPredefined()) return ListItem(LengthKeywords(id), l.PredefinedIndex());
    if (l.IsMath()) return "math";
    const TGlimmetCssUnits units = l.Units();
    if (units == TGlimmetCssUnits::cssUnitsCalc)
        return "calc(" + NumberText(l.value) + "px+" + NumberText(l.percentPart) + "%)";
    // Leaves before the zero check below, so 0% stays "0%" and does not become "0".
    if (units == TGlimmetCssUnits::cssUnitsPercentage) return NumberText(l.value) + "%";
    // Starts as the raw value because AbsoluteUnitToPx is not called for px and unitless numbers;
    // for other units it gets the converted value.
    float px = l.value;
    if (units == TGlimmetCssUnits::cssUnitsPx || units == TGlimmetCssUnits::cssUnitsNone ||
        AbsoluteUnitToPx(units, px, l.value)) {
        // Zero drops its unit, so 0, 0px and 0in are all written "0"; 0em is not absolute and
        // keeps its unit.
        if (px == 0) return "0";
        return NumberText(px) + (units == TGlimmetCssUnits::cssUnitsNone ? "" : "px");
    }
    const std::string_view unitList = kCssUnitList;
    // Less one because the unitless enum value 0 has no entry in the list.
    return NumberText(l.value) + ListItem(unitList, static_cast<int32_t>(units) - 1);
}

std::string ValueText(int32_t id, const TGlimmetPropertyValue& v) {
    switch (v.Kind) {
        case TGlimmetValueKind::Inherit: return "inherit";
        case TGlimmetValueKind::Keyword: {
            std::string_view list;
            // Asked before GetKeywordList, so this property's indexes are read against the border
            // styles.
            if (id == psid_outline_style) return ListItem(kCssBorderStyleKeywords, v.Keyword);
            // Without a keyword list the stored index itself is written as a number.
            return GetKeywordList(id, list) ? ListItem(list, v.Keyword) : NumberText(v.Keyword);
        }
        case TGlimmetValueKind::Length: return LengthText(id, v.Length);
        case TGlimmetValueKind::Number: return NumberText(v.Number);
        case TGlimmetValueKind::Color: {
            if (v.Color.isCurrentColor) return "currentcolor";
            char buffer[48];
            // Alpha is a whole number like the other channels, in the form NearColor scans.
            std::snprintf(buffer, sizeof buffer, "rgba(%d,%d,%d,%d)", v.Color.red, v.Color.green, v.Color.blue,
                          v.Color.alpha);
            return buffer;
        }
        case TGlimmetValueKind::Text: {  // blanks as "_", as the oracle writes them
            // SameAnswer splits answers at white space, so a blank left inside a value would break
            // it into two items.
            std::string text(v.Text);
            std::replace(text.begin(), text.end(), ' ', '_');
            return text;
        }
        // Background layers joined by ",".
        case TGlimmetValueKind::IntList: {
            std::string_view list;
            GetKeywordList(id, list);
            std::string text;
            for (const int32_t k : *v.IntList) text += (text.empty() ? "" : ",") + ListItem(list, k);
            return text;
        }
        case TGlimmetValueKind::LengthList: {
            std::string text;
            for (const TGlimmetCssLength& l : *v.LengthList) text += (text.empty() ? "" : ",") + LengthText(id, l);
            return text;
        }
        case TGlimmetValueKind::SizeList: {
            std::string text;
            for (const TGlimmetCssSize& size : *v.SizeList)
                text += (text.empty() ? "" : ",") + LengthText(id, size.width) + "/" + LengthText(id, size.height);
            return text;
        }
        case TGlimmetValueKind::Tokens:
            // Image layers are written out for comparison; other token values, and images deferred
            // or holding var(), answer with a bare word, so their contents are not compared.
            if (id == psid_background_image && !v.Deferred && !v.HoldsVar) {
                std::string text;
                for (const auto& image : *v.Tokens) text += (text.empty() ? "" : ",") + CssTokenToText(*image, false);
                return text;
            }
            return v.Deferred ? "deferred" : "tokens";
        default: return ValueKindName(v.Kind);
    }
}

// Parses into a fresh style and reads back just the compared names, so a shorthand is judged by
// the longhands the oracle lists for it. Importance is not written.
std::string OurAnswer(const std::string& declaration, const std::vector<std::string>& compared) {
    TGlimmetStyle style;
    style.AddDeclarations(declaration, "");
    // Sorted by name, since SameAnswer pairs the items by position.
    std::map<std::string, std::string> stored;
    for (const std::string& name : compared) {
        const int32_t id = GetStringId(name);
        const TGlimmetPropertyValue& v = style.GetProperty(id);
        if (v.Kind != TGlimmetValueKind::Empty) stored[name] = ValueText(id, v);
    }
    // None of the compared properties was stored, which counts as refusing the declaration.
    if (stored.empty()) return "refused";
    std::string text;
    for (const auto& [name, value] : stored) text += (text.empty() ? "" : " ") + name + "=" + value;
    return text;
}

// Numbers within a thousandth (relative to their size) are the same: we store singles,
// WeasyPrint doubles.
bool SameValue(const std::string& a, const std::string& b) {
    if (a == b) return true;
    double x = 0, y = 0;
    const auto ra = std::from_chars(a.data(), a.data() + a.size(), x);
    const auto rb = std::from_chars(b.data(), b.data() + b.size(), y);
    // Both must begin with a number; "calc(1px+2%)" does not, so such values have to match
    // exactly.
    if (ra.ec != std::errc() || rb.ec != std::errc()) return false;
    // What follows the first number must be identical, so 10px never equals 10em, and in
    // "10px/20px" the tolerance covers just the 10.
    if (std::string(ra.ptr, a.data() + a.size()) != std::string(rb.ptr, b.data() + b.size())) return false;
    // The allowance is 0.0015 up to a size of 1 and grows from there: 100 and 100.1 are the same
    // (limit 0.15), 0.5 and 0.502 are not.
    return std::fabs(x - y) <= 1.5e-3 * std::max(1.0, std::fabs(y));
}

// "rgba(r,g,b,a)" values whose channels differ by at most one step: hsl() rounds once more.
bool NearColor(const std::string& a, const std::string& b) {
    int ca[4], cb[4];
    // Text in another form, such as "currentcolor", fails the scan and is not near anything.
    if (std::sscanf(a.c_str(), "rgba(%d,%d,%d,%d)", &ca[0], &ca[1], &ca[2], &ca[3]) != 4 ||
        std::sscanf(b.c_str(), "rgba(%d,%d,%d,%d)", &cb[0], &cb[1], &cb[2], &cb[3]) != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        if (std::abs(ca[i] - cb[i]) > 1) return false;
    return true;
}

bool SameAnswer(const std::string& a, const std::string& b, bool hsl) {
    std::istringstream sa(a), sb(b);
    std::string ia, ib;
    for (;;) {
        // Both streams are read before either result is tested, which keeps them in step; an item
        // left over on one side is a difference.
        const bool moreA = static_cast<bool>(sa >> ia), moreB = static_cast<bool>(sb >> ib);
        if (moreA != moreB) return false;
        if (!moreA) return true;
        const size_t ea = ia.find('='), eb = ib.find('=');
        if (ia.substr(0, ea) != ib.substr(0, eb)) return false;
        // A bare word such as "refused" has no value part and must match whole.
        if (ea == std::string::npos || eb == std::string::npos) {
            if (ia != ib) return false;
            continue;
        }
        const std::string va = ia.substr(ea + 1), vb = ib.substr(eb + 1);
        // The one-step colour allowance applies to hsl() rows alone; elsewhere colours must match
        // exactly.
        if (!SameValue(va, vb) && !(hsl && NearColor(va, vb))) return false;
    }
}

TEST(StyleWeasyPrintDeclarationTest, GeneratedDeclarationsAgreeWithWeasyPrintExceptListedRules) {
    const auto run = RunProcess({kPython3, kStyleOracle, "declarations", "52", "8"}, std::chrono::seconds(120));
    // Tested before the exit status, so a machine where the oracle cannot run skips the test
    // instead of failing it.
    if (run.out.starts_with("unavailable:")) GTEST_SKIP() << run.out;
    ASSERT_TRUE(run.Ok()) << run.Describe();

    std::map<std::string, std::string> listed;  // "property form" -> rule
    {
        std::ifstream in(kDiffs);
        ASSERT_TRUE(in.good()) << kDiffs;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            const size_t tab = line.find('\t');
            ASSERT_TRUE(tab != std::string::npos && tab + 1 < line.size()) << "a listed pair needs its rule: " << line;
            // If a pair is listed twice, the later rule replaces the earlier.
            listed[line.substr(0, tab)] = line.substr(tab + 1);
        }
    }

    std::istringstream lines(run.out);
    std::string line;
    size_t count = 0, agreed = 0, accepted = 0, differing = 0;
    std::set<std::string> differed;
    while (std::getline(lines, line)) {
        // Fields: declaration, property, form, the comma-separated longhands to compare, and
        // WeasyPrint's answer.
        const std::vector<std::string> f = SplitFields(line, '\t');
        ASSERT_EQ(f.size(), 5u) << line;
        ++count;
        const std::string& declaration = f[0];
        // A pair may be listed whole, or narrowed to one value (lower-cased).
        const std::string broad = f[1] + " " + f[2];
        const std::string narrow = broad + " " + LowerCaseAscii(declaration.substr(declaration.find(": ") + 2));
        // The narrow key wins when listed, so its rows do not count as proof that a broad entry
        // for the same pair still differs.
        const std::string key = listed.count(narrow) ? narrow : broad;
        const std::string ours = OurAnswer(declaration, SplitFields(f[3], ','));
        const std::string& theirs = f[4];
        if (SameAnswer(ours, theirs, f[2] == "color-hsl")) {
            ++agreed;
            // Reached on agreement, so this counts declarations both sides accept.
            if (ours != "refused") ++accepted;
            continue;
        }
        ++differing;
        // Unlisted keys go in as well; the closing check just looks up the listed ones.
        differed.insert(key);
        EXPECT_TRUE(listed.count(key)) << "\"" << declaration << "\" (" << key << ")\n  ours       " << ours
                                       << "\n  WeasyPrint " << theirs;
    }
    // These floors keep the test from passing on a nearly empty oracle output, or on one where
    // both sides mostly refuse.
    EXPECT_GT(count, 2500u);
    EXPECT_GT(accepted, 1000u);
    for (const auto& [key, rule] : listed) EXPECT_TRUE(differed.count(key)) << "listed " << key << " no longer differs";
    std::printf("WeasyPrint declarations: %zu generated, %zu agree (%zu accepted by both), %zu differ by %zu listed "
                "rules\n",
                count, agreed, accepted, differing, differed.size());
}

}  // namespace
}  // namespace quenvail::html
