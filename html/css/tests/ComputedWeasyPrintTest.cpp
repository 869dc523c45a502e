// Differential of the cascade and the computed-value step against WeasyPrint's computed
// styles: computed_oracle.py generates a few hundred documents with their author sheets and
// writes WeasyPrint's computed values; each document is built with the element tests' tree
// builder, the sheet applied and every element computed, and each compared property must
// agree after normalisation wherever the document declares it on the element or, for an
// inherited property, on an ancestor. A difference passes only when one of the engine's
// own rules explains it (Explain below); the test counts them by rule.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.Style.h"
#include "html/css/tests/WeasyPrintText.h"
#include "html/dom/tests/StyledTree.h"
#include "tests/netns/Process.h"

namespace quenvail::html {
namespace {

using testsupport::kPython3;
using testsupport::RunProcess;
using U = TGlimmetCssUnits;

const std::string kComputedOracle = std::string(QUENVAIL_SOURCE_DIR) + "/html/css/tests/computed_oracle.py";

// One row of the comparison. The name is both the key in the oracle's output and what OurValue and
// Explain branch on, while cssName serves only the text search in StyleAttributeAgainstId.
struct Compared {
    const char* name;     // WeasyPrint's
    const char* cssName;
    // Besides making the row compared, this id is the one UsesVar and StyleAttributeAgainstId look
    // up; alsoId widens DeclaringElement alone.
    int32_t declaredId;   // the declaration that makes it compared
    int32_t alsoId;       // a second one (border style beside width), or -1
    bool inherited;
};

// The order matters in one place: Explain takes kCompared[1] as the font-size row, so font_size
// has to stay second. A new row also needs a branch in OurValue, which otherwise answers "?". The
// border row searches the sheet for "border-top:", the shorthand, and not for "border-top-width:".
const Compared kCompared[] = {
    {"color", "color", psid_color, -1, true},
    {"font_size", "font-size", psid_font_size, -1, true},
    {"font_weight", "font-weight", psid_font_weight, -1, true},
    {"line_height", "line-height", psid_line_height, -1, true},
    {"width", "width", psid_width, -1, false},
    {"margin_left", "margin-left", psid_margin_left, -1, false},
    {"padding_top", "padding-top", psid_padding_top, -1, false},
    {"border_top_width", "border-top", psid_border_top_width, psid_border_top_style, false},
    {"display", "display", psid_display, -1, false},
    {"float", "float", psid_float, -1, false},
    {"position", "position", psid_position, -1, false},
    {"text_align_all", "text-align", psid_text_align, -1, true},
    {"visibility", "visibility", psid_visibility, -1, true},
    {"white_space", "white-space", psid_white_space, -1, true},
    {"font_style", "font-style", psid_font_style, -1, true},
    {"opacity", "opacity", psid_opacity, -1, false},
    {"z_index", "z-index", psid_z_index, -1, false},
    {"order", "order", psid_order, -1, false},
};

// An id of -1 answers false, so rows without a second declaration need no special case. It reads
// the declared values in Style(), not the computed ones in Css().
bool Declares(const TGlimmetHtmlTag& element, int32_t id) {
    return id >= 0 && element.Style().GetProperty(id).Kind != TGlimmetValueKind::Empty;
}

// The element that declares the property: the element, or for an inherited property the
// nearest ancestor that does; nullptr when none.
const TGlimmetHtmlTag* DeclaringElement(const TGlimmetHtmlTag& element, const Compared& property) {
    // For a property that is not inherited the step yields nullptr, so the loop looks at the
    // element alone. A parent that is not a TGlimmetHtmlTag is passed over without ending the
    // walk.
    for (const TGlimmetElement* e = &element; e; e = property.inherited ? e->Parent() : nullptr) {
        const auto* tag = dynamic_cast<const TGlimmetHtmlTag*>(e);
        if (tag && (Declares(*tag, property.declaredId) || Declares(*tag, property.alsoId))) return tag;
    }
    return nullptr;
}

// The (element, property id) pairs whose declared value held a var() reference before
// substitution, the style attribute's included.
using TVarDeclarations = std::set<std::pair<const TGlimmetElement*, int32_t>>;

// The set is keyed by element address, so it is valid only as long as the tree it was collected
// from and has to be rebuilt for each document. A declaration found both in the element's style
// and in its attribute takes one entry.
TVarDeclarations CollectVarDeclarations(const std::vector<TGlimmetHtmlTag*>& elements) {
    TVarDeclarations found;
    for (const TGlimmetHtmlTag* element : elements) {
        const auto note = [&](const TGlimmetStyle& style) {
            for (const auto& [id, value] : style.Values)
                if (value.HoldsVar) found.insert({element, id});
        };
        note(element->Style());
        TGlimmetStyle inlineStyle;
        inlineStyle.AddDeclarations(element->GetAttribute("style", ""), "");
        note(inlineStyle);
    }
    return found;
}

// Reads the parent's computed display, so it means something only after ComputeStyles has run. The
// root has no parent and is never an item.
bool IsFlexOrGridItem(const TGlimmetElement& element) {
    if (!element.Parent()) return false;
    const TGlimmetDisplay d = element.Parent()->Css().display;
    return d == TGlimmetDisplay::Flex || d == TGlimmetDisplay::InlineFlex || d == TGlimmetDisplay::Grid ||
           d == TGlimmetDisplay::InlineGrid;
}

// Writes a computed value in the oracle's text form, because the test compares the two as plain
// strings. Colours become four comma-separated channels, keywords go back to their names and
// lengths go through CssLengthText.
std::string OurValue(const TGlimmetCssProperties& p, const std::string& name) {
    if (name == "color")
        return std::to_string(p.color.red) + "," + std::to_string(p.color.green) + "," +
               std::to_string(p.color.blue) + "," + std::to_string(p.color.alpha);
    if (name == "font_size") return NumberText(p.GetFontSize());
    if (name == "font_weight") return NumberText(p.fontWeight.Value());
    // Three forms are kept apart: the keyword, a bare factor and a length. A factor of 1.5 is
    // written with a leading "x", so it can't pass for a line height of 1.5 pixels.
    if (name == "line_height") {
        if (p.lineHeight.IsPredefined()) return "normal";
        if (p.lineHeight.units == U::cssUnitsNone) return "x" + NumberText(p.lineHeight.value);
        return NumberText(p.lineHeight.value);
    }
    if (name == "width") return CssLengthText(p.width);
    if (name == "margin_left") return CssLengthText(p.margins.left);
    if (name == "padding_top") return CssLengthText(p.paddings.top);
    if (name == "border_top_width") return NumberText(p.borders.top.width.Value());
    if (name == "display") return KeywordName(psid_display, static_cast<int32_t>(p.display));
    if (name == "float") return KeywordName(psid_float, static_cast<int32_t>(p.cssFloat));
    if (name == "position") return KeywordName(psid_position, static_cast<int32_t>(p.position));
    if (name == "text_align_all") return KeywordName(psid_text_align, p.textAlign);
    if (name == "visibility") return KeywordName(psid_visibility, p.visibility);
    if (name == "white_space") return KeywordName(psid_white_space, p.whiteSpace);
    if (name == "font_style") return KeywordName(psid_font_style, p.fontStyle);
    if (name == "opacity") return NumberText(p.opacity);
    if (name == "z_index") return p.zIndex.IsPredefined() ? "auto" : std::to_string(p.GetZIndex());
    if (name == "order") return std::to_string(p.order);
    return "?";
}

// Whether the element's font size comes, through relative sizes, from a font-size keyword.
bool SizeFromKeyword(const TGlimmetElement* element) {
    // Starts at the element and climbs while sizes are relative. With 2em inside a parent sized by
    // a keyword the answer is true; with 2em inside a parent of 10px it is false. Elements without
    // a font-size length of their own, including those that declare inherit, are skipped.
    for (const TGlimmetElement* e = element; e; e = e->Parent()) {
        const auto* tag = dynamic_cast<const TGlimmetHtmlTag*>(e);
        if (!tag) continue;
        const TGlimmetPropertyValue& size = tag->Style().GetProperty(psid_font_size);
        if (size.Kind != TGlimmetValueKind::Length) continue;
        if (size.Length.IsPredefined()) return true;
        const U units = size.Length.units;
        // These three units depend on the parent's size, so the walk goes on. A length in any
        // other unit settles the question.
        if (units != U::cssUnitsEm && units != U::cssUnitsPercentage && units != U::cssUnitsEx) return false;
    }
    return false;
}

// The properties whose pixel value can hang on the font size. A font-size difference carries over
// to them, so Explain lets the font-size rules account for them too.
bool SizeIsEmOrFont(const std::string& name) {
    return name == "font_size" || name == "line_height" || name == "width" || name == "margin_left" ||
           name == "padding_top" || name == "border_top_width";
}

// Whether the element, or an ancestor its value comes from (an inherited property, or a
// declared "inherit"), declared the property with var().
bool UsesVar(const TGlimmetHtmlTag& element, const Compared& property, const TVarDeclarations& varDeclarations) {
    // An inherited property is followed up to the root. Any other one moves to the parent only
    // while the current element declares inherit, so without that just the element itself is
    // checked.
    for (const TGlimmetElement* e = &element; e; e = e->Parent()) {
        if (varDeclarations.count({e, property.declaredId})) return true;
        const auto* tag = dynamic_cast<const TGlimmetHtmlTag*>(e);
        const bool inherits = tag && tag->Style().GetProperty(property.declaredId).Kind == TGlimmetValueKind::Inherit;
        if (!property.inherited && !inherits) return false;
    }
    return false;
}

// Whether the declaring element's style attribute gives the property while a rule of the
// sheet names the element's id and the property too.
bool StyleAttributeAgainstId(const TGlimmetHtmlTag& element, const Compared& property, const std::string& sheet) {
    const TGlimmetHtmlTag* declaring = DeclaringElement(element, property);
    if (!declaring) return false;
    // Parsing the attribute by itself tells its declaration apart from one that reached the
    // element through the sheet.
    TGlimmetStyle inlineStyle;
    inlineStyle.AddDeclarations(declaring->GetAttribute("style", ""), "");
    if (inlineStyle.GetProperty(property.declaredId).Kind == TGlimmetValueKind::Empty) return false;
    // A text search that relies on the sheet writing the rule as the id, one space and a brace.
    // For "#a { color: red }" the block runs from "#" up to the closing brace and holds "color:",
    // so the answer is true.
    const size_t rule = sheet.find("#" + declaring->GetAttribute("id", "") + " {");
    if (rule == std::string::npos) return false;
    const std::string block = sheet.substr(rule, sheet.find('}', rule) - rule);
    return block.find(std::string(property.cssName) + ":") != std::string::npos;
}

// em lengths are measured against the font's size, a whole number of pixels.
bool FollowsWholePixelFont(const TGlimmetCssProperties& css, const std::string& ours, const std::string& theirs) {
    // Rescales WeasyPrint's length from the exact font size to the rounded one. At 13.6 pixels,
    // 2em is 27.2 for WeasyPrint; 27.2 * 14 / 13.6 gives 28, which is what the whole-pixel font
    // yields. Percentages are left out because they don't follow the font.
    const double size = css.GetFontSize();
    if (size <= 0 || ours.empty() || theirs.empty() || ours.back() == '%' || theirs.back() == '%') return false;
    char* end = nullptr;
    const double a = std::strtod(ours.c_str(), &end);
    // Both texts must be numbers to the last character, which turns away "auto", "normal" and
    // factors such as "x1.5". Empty text would pass this test as 0, hence the check for it above.
    if (*end != 0) return false;
    const double b = std::strtod(theirs.c_str(), &end);
    if (*end != 0) return false;
    return std::fabs(b * std::nearbyint(size) / size - a) < 0.01;
}

// The engine's rule behind a difference, or empty when none explains it.
std::string Explain(const TGlimmetHtmlTag& element, const Compared& property, const std::string& ours,
                    const std::string& theirs, const TVarDeclarations& varDeclarations, const std::string& sheet) {
    // The first rule that fits wins, so the order of the tests decides which rule a difference is
    // counted under. The returned sentence is also the key of the tally the test prints.
    const std::string name = property.name;
    if (StyleAttributeAgainstId(element, property, sheet))
        return "the style attribute comes after every rule (WeasyPrint 57 lets an id selector beat it)";
    // A var() in the font size moves every length measured in em, so the font-size row is checked
    // for those properties as well.
    if (UsesVar(element, property, varDeclarations) ||
        (SizeIsEmOrFont(name) && UsesVar(element, kCompared[1], varDeclarations)))
        return "var() with a fallback or an undefined or cyclic name (WeasyPrint 57 takes the next declaration "
               "of the cascade instead of the fallback)";
    if (name == "display" && IsFlexOrGridItem(element) && ours != theirs &&
        (theirs.rfind("inline", 0) == 0 || theirs == "table-cell"))
        return "flex and grid items are blockified (WeasyPrint 57 keeps their display)";
    const TGlimmetCssProperties& css = element.Css();
    const bool outOfFlow = css.cssFloat != TGlimmetElementFloat::efNone ||
                           css.position == TGlimmetPositionKind::Absolute || css.position == TGlimmetPositionKind::Fixed;
    if (name == "display" && outOfFlow && theirs == "block" &&
        (ours == "table" || ours == "flex" || ours == "grid" || ours == "inline-flex" || ours == "inline-grid"))
        return "floats and absolutely positioned boxes: inline-table becomes table, inline-flex and inline-grid "
               "stay (WeasyPrint 57 makes them block)";
    if (name == "border_top_width") {
        const double width = std::stod(theirs);
        // A width of 0.4 becomes 1, 2.7 becomes 2 and 0 stays 0.
        const double snapped = width > 0 && width < 1 ? 1 : std::floor(width);
        if (ours == NumberText(snapped)) return "border widths are whole pixels, a hairline 1";
    }
    if (SizeIsEmOrFont(name) && SizeFromKeyword(&element))
        return "font-size keywords follow the legacy table of bases 9 to 16 (small 13, large 18)";
    if (name == "float" && element.Css().display == TGlimmetDisplay::None && ours == "none")
        return "display none sets float to none";
    if (name == "display" && (ours.find("grid") != std::string::npos || theirs.find("grid") != std::string::npos ||
                              (theirs == "inline" && IsFlexOrGridItem(element))))
        return "grid and inline-grid displays (WeasyPrint 57 has no grid layout and drops them)";
    // The font size itself is left out, so a wrong font size can't be excused by its own rounding.
    if (SizeIsEmOrFont(name) && name != "font_size" && FollowsWholePixelFont(element.Css(), ours, theirs))
        return "em lengths are measured against the font's whole-pixel size";
    if (ours == "calc") return "calc() lengths (WeasyPrint 57 drops the declaration)";
    return {};
}

// The oracle prints tab-separated lines: a "doc" line with sheet and body, then "el" lines with an
// element id and its name=value pairs. Each "el" line belongs to the latest "doc" line, whose
// tree, texts and var() set are kept between iterations.
TEST(ComputedWeasyPrintTest, GeneratedDocumentsComputeAsWeasyPrintExceptListedRules) {
    const auto run = RunProcess({kPython3, kComputedOracle, "documents", "60", "200"}, std::chrono::seconds(120));
    // Checked before the exit status, so a machine where the oracle can't run skips the test and
    // doesn't fail it.
    if (run.out.starts_with("unavailable:")) GTEST_SKIP() << run.out;
    ASSERT_TRUE(run.Ok()) << run.Describe();

    std::istringstream lines(run.out);
    std::string line;
    std::unique_ptr<testing::StyledTree> styled;
    std::string sheetText, bodyText;
    TVarDeclarations varDeclarations;
    size_t documents = 0, compared = 0, agreed = 0, unexplained = 0;
    std::map<std::string, size_t> byRule;
    while (std::getline(lines, line)) {
        const std::vector<std::string> f = SplitFields(line, '\t');
        if (f.size() == 3 && f[0] == "doc") {
            ++documents;
            sheetText = f[1];
            bodyText = f[2];
            styled = testing::MakeStyledTree(
                "<html><head><style>" + f[1] + "</style></head><body>" + f[2] + "</body></html>", f[1], 16, true,
                false);
            // Has to come before ComputeStyles, while the declared values still show their var()
            // references. It also replaces the entries that point into the previous document's
            // tree, which is gone by now.
            varDeclarations = CollectVarDeclarations(styled->tree.Elements());
            styled->tree.root->ComputeStyles(true);
            continue;
        }
        // An "el" line before any "doc" line has no tree to look in and stops the test here.
        ASSERT_TRUE(f.size() == 3 && f[0] == "el" && styled) << line;
        const TGlimmetHtmlTag* element = styled->ById(f[1]);
        ASSERT_NE(element, nullptr) << f[1] << " in " << sheetText;
        std::map<std::string, std::string> theirs;
        for (const std::string& pair : SplitFields(f[2], ' ')) {
            // Splits at the first "=", so "width=50%" gives "width" and "50%". Values can't
            // contain a space, since spaces separate the pairs.
            const size_t eq = pair.find('=');
            theirs[pair.substr(0, eq)] = pair.substr(eq + 1);
        }
        for (const Compared& property : kCompared) {
            // Without a declaration the value would be an initial one, and differences between the
            // engines' defaults are not what is tested.
            if (!DeclaringElement(*element, property)) continue;
            ++compared;
            const std::string ours = OurValue(element->Css(), property.name);
            // A property the oracle left out is read as empty text, so it shows up as a difference
            // and is not silently passed over.
            const std::string& their = theirs[property.name];
            if (ours == their) {
                ++agreed;
                continue;
            }
            const std::string rule = Explain(*element, property, ours, their, varDeclarations, sheetText);
            if (!rule.empty()) {
                ++byRule[rule];
                continue;
            }
            // Only the first six are printed in full, but all are counted and fail the test below.
            if (++unexplained <= 6)
                ADD_FAILURE() << f[1] << " " << property.name << ": ours " << ours << ", WeasyPrint " << their
                              << "\n  sheet " << sheetText << "\n  body " << bodyText;
        }
    }
    // Output that breaks off early would otherwise pass on the documents that did arrive.
    EXPECT_EQ(documents, 200u);
    EXPECT_EQ(unexplained, 0u);
    // Keeps the rules from explaining away most of the comparison: over eight tenths must agree
    // outright. It also fails when nothing was compared, as 0 is not greater than 0.
    EXPECT_GT(agreed, compared * 8 / 10);
    std::printf("WeasyPrint computed styles: %zu documents, %zu values compared, %zu agree\n", documents, compared,
                agreed);
    for (const auto& [rule, count] : byRule) std::printf("  %zu differ by rule: %s\n", count, rule.c_str());
}

}  // namespace
}  // namespace quenvail::html
