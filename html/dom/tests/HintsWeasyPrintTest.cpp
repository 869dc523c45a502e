// Differential of the presentational hints against WeasyPrint's: hints_oracle.py generates a
// few hundred documents whose body, font, hr, list, div, p and table elements carry legacy
// attributes and writes WeasyPrint's computed values with its presentational hints on; each
// document is built here with the built-in master sheet, and every compared property that
// the element's own hints declare must agree after normalisation. Where the two differ the
// difference must be one of the committed list, each with the rule this engine follows
// (data/hints-weasyprint-differences.txt); a listed difference that no longer happens fails
// too, so that the list stays true.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/css/tests/WeasyPrintText.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/dom/tests/HintedStyle.h"
#include "html/dom/tests/RecordingContainer.h"
#include "html/media/Glimmet.Background.h"
#include "tests/netns/Process.h"

namespace quenvail::html {
namespace {

using testsupport::kPython3;
using testsupport::RunProcess;

const std::string kHintsFolder = std::string(QUENVAIL_SOURCE_DIR) + "/html/dom/tests";

struct Compared {
    const char* name;  // WeasyPrint's
    int32_t declaredId;
};

const Compared kCompared[] = {
    {"color", psid_color},
    {"background_color", psid_background_color},
    {"font_size", psid_font_size},
    {"font_family", psid_font_family},
    {"border_top_width", psid_border_top_width},
    {"border_left_width", psid_border_left_width},
    {"border_top_style", psid_border_top_style},
    {"border_left_style", psid_border_left_style},
    {"padding_top", psid_padding_top},
    {"border_spacing", psid_border_spacing},
    {"margin_left", psid_margin_left},
    {"width", psid_width},
    {"height", psid_height},
    {"text_align_all", psid_text_align},
    {"vertical_align", psid_vertical_align},
    {"list_style_type", psid_list_style_type},
    {"border_collapse", psid_border_collapse},
};

std::string HintColorText(const TGlimmetWebColor& c) {
    return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," +
           std::to_string(c.alpha);
}

// A border side's used width: none when its style is none.
std::string BorderWidthText(const TGlimmetCssBorder& side) {
    return side.style == 0 ? "0" : NumberText(side.width.Value());
}

// Families without quotes, joined by commas.
std::string FamilyText(const std::string& family) {
    std::string text;
    for (const char c : family)
        if (c != '"' && c != '\'') text += c;
    std::string joined;
    for (const std::string& part : SplitFields(text, ',')) {
        const size_t first = part.find_first_not_of(' ');
        const size_t last = part.find_last_not_of(' ');
        if (first == std::string::npos) continue;
        joined += (joined.empty() ? "" : ",") + part.substr(first, last - first + 1);
    }
    return joined;
}

std::string OurValue(const TGlimmetCssProperties& p, const std::string& name) {
    if (name == "color") return HintColorText(p.color);
    if (name == "background_color") return p.background ? HintColorText(p.background->color) : "0,0,0,0";
    if (name == "font_size") return NumberText(p.GetFontSize());
    if (name == "font_family") return FamilyText(p.fontFamily);
    if (name == "border_top_width") return BorderWidthText(p.borders.top);
    if (name == "border_left_width") return BorderWidthText(p.borders.left);
    if (name == "border_top_style") return KeywordName(psid_border_top_style, p.borders.top.style);
    if (name == "border_left_style") return KeywordName(psid_border_left_style, p.borders.left.style);
    if (name == "padding_top") return CssLengthText(p.paddings.top);
    if (name == "border_spacing") return CssLengthText(p.borderSpacingX) + "_" + CssLengthText(p.borderSpacingY);
    if (name == "margin_left") return CssLengthText(p.margins.left);
    if (name == "width") return CssLengthText(p.width);
    if (name == "height") return CssLengthText(p.height);
    if (name == "text_align_all") return KeywordName(psid_text_align, p.textAlign);
    if (name == "vertical_align") return KeywordName(psid_vertical_align, p.verticalAlign);
    if (name == "list_style_type") return KeywordName(psid_list_style_type, p.listStyleType);
    if (name == "border_collapse") return KeywordName(psid_border_collapse, p.borderCollapse);
    return "?";
}

// The committed differences: "TAG PROPERTY OURS THEIRS | rule" lines, # comments.
std::map<std::string, std::string> ListedDifferences() {
    std::map<std::string, std::string> listed;
    std::ifstream in(kHintsFolder + "/data/hints-weasyprint-differences.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t bar = line.find(" | ");
        if (bar != std::string::npos) listed[line.substr(0, bar)] = line.substr(bar + 3);
    }
    return listed;
}

TEST(HintsWeasyPrintTest, GeneratedDocumentsHintAsWeasyPrintExceptListedRules) {
    const auto run =
        RunProcess({kPython3, kHintsFolder + "/hints_oracle.py", "documents", "67", "300"}, std::chrono::seconds(120));
    if (run.out.starts_with("unavailable:")) GTEST_SKIP() << run.out;
    ASSERT_TRUE(run.Ok()) << run.Describe();
    const std::map<std::string, std::string> listed = ListedDifferences();

    std::istringstream lines(run.out);
    std::string line, markup;
    testing::RecordingContainer container, hintsContainer;
    std::unique_ptr<TGlimmetDocument> document, hintsOnly;
    size_t documents = 0, compared = 0, agreed = 0;
    std::map<std::string, size_t> seen;
    std::map<std::string, std::string> unlisted;  // a difference and its first document
    while (std::getline(lines, line)) {
        const std::vector<std::string> f = SplitFields(line, '\t');
        if (f.size() == 2 && f[0] == "doc") {
            ++documents;
            markup = f[1];
            document = TGlimmetDocument::CreateFromString(markup, &container, "", "");
            // The same page under a master sheet that declares nothing: its declared styles
            // are the hints alone.
            hintsOnly = TGlimmetDocument::CreateFromString(markup, &hintsContainer, testing::kEmptyMaster, "");
            container.Log.clear();
            hintsContainer.Log.clear();
            continue;
        }
        ASSERT_TRUE(f.size() == 3 && f[0] == "el" && document) << line;
        const auto* element = dynamic_cast<const TGlimmetHtmlTag*>(document->GetElementById(f[1]));
        const auto* hinted = dynamic_cast<const TGlimmetHtmlTag*>(hintsOnly->GetElementById(f[1]));
        ASSERT_TRUE(element && hinted) << f[1] << " in " << markup;
        std::map<std::string, std::string> theirs;
        for (const std::string& pair : SplitFields(f[2], ' ')) {
            const size_t eq = pair.find('=');
            theirs[pair.substr(0, eq)] = pair.substr(eq + 1);
        }
        for (const Compared& property : kCompared) {
            if (hinted->Style().GetProperty(property.declaredId).Kind == TGlimmetValueKind::Empty) continue;
            ++compared;
            std::string ours = OurValue(element->Css(), property.name);
            std::replace(ours.begin(), ours.end(), ' ', '_');  // as the oracle writes blanks
            const std::string& their = theirs[property.name];
            if (ours == their) {
                ++agreed;
                continue;
            }
            const std::string key = element->GetTagName() + " " + property.name + " " + ours + " " + their;
            ++seen[key];
            if (!listed.count(key)) unlisted.emplace(key, f[1] + " of " + markup);
        }
    }
    EXPECT_EQ(documents, 300u);
    for (const auto& [key, where] : unlisted) ADD_FAILURE() << "an unlisted difference: " << key << "\n  in " << where;
    for (const auto& [key, rule] : listed) EXPECT_TRUE(seen.count(key)) << "listed but not seen: " << key;
    EXPECT_GT(agreed, compared / 2);
    std::printf("WeasyPrint presentational hints: %zu documents, %zu values compared, %zu agree\n", documents,
                compared, agreed);
    std::map<std::string, size_t> byRule;
    for (const auto& [key, count] : seen)
        if (listed.count(key)) byRule[listed.at(key)] += count;
    for (const auto& [rule, count] : byRule) std::printf("  %zu differ by rule: %s\n", count, rule.c_str());
}

}  // namespace
}  // namespace quenvail::html
