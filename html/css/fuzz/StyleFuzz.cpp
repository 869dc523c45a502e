// Feeds arbitrary declaration text to the declared style: the text is cut at byte 0x1E into
// the style texts of a three-element chain (root, middle, leaf), each parsed with
// AddDeclarations; then var() is resolved on each element, parent first, and the deferred
// math values with fuzzed metrics. The first byte chooses the metrics: small whole numbers
// from the next six bytes, or (odd first byte) six raw singles from the next 24 bytes,
// not-a-number and infinities included.
//
// Checks: the quick reading of plain texts gives the general path's declarations whenever it
// answers, and marks every value that may wait for var() or metrics; nothing raises; the
// re-parse scope leaves FixedOrder 0 and the calc metrics slot nil; every value's kind is
// one of the twelve and a token value has its list; every order lies in 1..Counter; no
// stored keyword index lies outside its property's keyword list (an alignment value carries
// at most one flag) and no keyword length outside the list its parser was given; a grid
// template holds 1 to 1000 well-formed tracks; a style merged into an empty one copies every
// value with its kind and keeps Counter; and one element's substitutions stay within the
// var() budget.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "html/css/Glimmet.Style.Parsers.h"
#include "html/css/Glimmet.Style.Shorthands.h"
#include "html/css/Glimmet.Style.h"
#include "html/css/Glimmet.Style.Scan.h"
#include "html/css/tests/StyleFakeElement.h"
#include "html/css/tests/StyleScanCompare.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;
using quenvail::html::styletest::FakeElement;

namespace StyleFuzz {

using quenvail::fuzzing::Require;

int32_t ListCount(std::string_view list) {
    int32_t count = list.empty() ? 0 : 1;
    for (const char c : list) count += c == ';';
    return count;
}

// The keyword lists of the length properties that take keywords.
std::string_view LengthKeywords(int32_t id) {
    switch (id) {
        case psid_z_index: case psid_top: case psid_right: case psid_bottom: case psid_left: case psid_margin_top:
        case psid_margin_right: case psid_margin_bottom: case psid_margin_left:
            return "auto";
        case psid_width: case psid_height: case psid_min_width: case psid_min_height: case psid_max_width:
        case psid_max_height:
            return "a;b;c;d";
        case psid_line_height: case psid_row_gap: case psid_column_gap: return "normal";
        case psid_font_size: return "1;2;3;4;5;6;7;8;9";
        case psid_text_decoration_thickness: return "auto;from-font";
        case psid_flex_basis: return "1;2;3;4;5";
        case psid_font_weight: return kCssFontWeightKeywords;
        // "none" of a grid template, "auto" of a grid line.
        case psid_grid_template_columns: case psid_grid_template_rows: case psid_grid_column_start:
        case psid_grid_column_end: case psid_grid_row_start: case psid_grid_row_end:
            return "auto";
        default: return {};
    }
}

bool IsAlignment(int32_t id) {
    return id == psid_align_items || id == psid_align_self || id == psid_justify_items || id == psid_justify_self;
}

// At most kGridMaxTracks tracks, each a length, a keyword of "auto;min-content;max-content"
// or the minmax() marker with two such entries.
void CheckTrackList(const TGlimmetValueList<TGlimmetCssLength>& list) {
    const auto isTrack = [](const TGlimmetCssLength& l) { return !l.IsPredefined() || l.PredefinedIndex() <= 2; };
    int32_t tracks = 0;
    for (size_t i = 0; i < list.size(); ++tracks) {
        if (list[i].IsPredefined() && list[i].PredefinedIndex() == kGridMinmaxMarker) {
            Require(i + 2 < list.size() && isTrack(list[i + 1]) && isTrack(list[i + 2]));
            i += 3;
        } else {
            Require(isTrack(list[i]));
            ++i;
        }
    }
    Require(tracks >= 1 && tracks <= kGridMaxTracks);
}

void CheckStyle(const TGlimmetStyle& style) {
    Require(style.FixedOrder == 0);
    for (const auto& [id, value] : style.Values) {
        Require(static_cast<uint8_t>(value.Kind) <= 11);
        Require(value.Order >= 1 && value.Order <= style.Counter);
        if (value.Kind == TGlimmetValueKind::Tokens) Require(value.Tokens != nullptr);
        if (value.Kind == TGlimmetValueKind::Keyword && IsAlignment(id)) {
            // A keyword index with at most one of the baseline, unsafe and safe flags.
            const int32_t flags = value.Keyword & ~255;
            Require((value.Keyword & 255) < ListCount(kCssAlignKeywords));
            Require(flags == 0 || flags == kAlignFirstBaseline || flags == kAlignLastBaseline ||
                    flags == kAlignUnsafe || flags == kAlignSafe);
        } else if (value.Kind == TGlimmetValueKind::Keyword && id != psid_text_emphasis_position) {
            std::string_view list;
            if (GetKeywordList(id, list)) Require(value.Keyword >= 0 && value.Keyword < ListCount(list));
        }
        if (value.Kind == TGlimmetValueKind::LengthList &&
            (id == psid_grid_template_columns || id == psid_grid_template_rows))
            CheckTrackList(*value.LengthList);
        if (value.Kind == TGlimmetValueKind::Length && value.Length.IsPredefined()) {
            const std::string_view list = LengthKeywords(id);
            Require(value.Length.PredefinedIndex() >= 0 && value.Length.PredefinedIndex() < ListCount(list));
        }
    }
}

}  // namespace StyleFuzz

QUENVAIL_FUZZ_TARGET(StyleFuzz) {
    if (size < 1) return 0;
    const uint8_t options = data[0];
    size_t pos = 1;
    TGlimmetCalcMetrics metrics;
    float* fields[] = {&metrics.em, &metrics.rem, &metrics.ex, &metrics.ch, &metrics.vw, &metrics.vh};
    if (options & 1) {
        for (float* field : fields) {
            if (pos + 4 > size) break;
            std::memcpy(field, data + pos, 4);
            pos += 4;
        }
    } else {
        for (float* field : fields) {
            if (pos >= size) break;
            *field = static_cast<float>(data[pos++]);
        }
    }
    const std::string_view text(reinterpret_cast<const char*>(data) + pos, size - pos);
    std::string_view parts[3];
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t cut = i < 2 ? text.find('\x1e', start) : std::string_view::npos;
        parts[i] = text.substr(std::min(start, text.size()), cut == std::string_view::npos ? std::string_view::npos : cut - start);
        if (cut == std::string_view::npos) {
            start = text.size();
        } else {
            start = cut + 1;
        }
    }

    FakeElement root, middle(&root), leaf(&middle);
    FakeElement* chain[] = {&root, &middle, &leaf};
    const char* bases[] = {"r/", "m/", "l/"};
    for (int i = 0; i < 3; ++i) {
        // The quick reading, where it answers, answers as the general path.
        TGlimmetCssRawDeclarationList quick;
        if (ScanSimpleDeclarations(parts[i], quick))
            Require(styletest::DeclarationsDiffer(quick, styletest::GeneralDeclarations(parts[i])).empty());
        else
            Require(quick.empty());
        // A value the reader says cannot wait holds nothing the dispatcher would wait for.
        std::vector<TQuickDeclaration> scanned;
        if (ScanQuickDeclarations(parts[i], scanned))
            for (const TQuickDeclaration& d : scanned)
                Require(d.MayDefer || FindDeferredValue(d.Value, true) == TGlimmetDeferredValue::None);
        chain[i]->style.AddDeclarations(parts[i], bases[i]);
    }
    for (FakeElement* e : chain) {
        const int64_t substituted = e->style.ResolveVariables(e);
        Require(substituted >= 0 && substituted <= kVarBudget);
        Require(CalcMetricsSlot() == nullptr);
        CheckStyle(e->style);
    }
    for (FakeElement* e : chain) {
        e->style.ResolveDeferred(metrics);
        Require(CalcMetricsSlot() == nullptr);
        CheckStyle(e->style);
    }
    TGlimmetStyle merged;
    merged.Combine(leaf.style);
    Require(merged.Counter == leaf.style.Counter);
    Require(merged.Values.size() == leaf.style.Values.size());
    for (const auto& [id, value] : leaf.style.Values) Require(merged.GetProperty(id).Kind == value.Kind);
    CheckStyle(merged);
    (void)SubstituteCssVariables(parts[2], &leaf);
    return 0;
}
