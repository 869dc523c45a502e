// The presentational hints of generated img elements beside WeasyPrint's
// (img_hints_oracle.py, one process for the whole page): every computed width, height,
// margin, float and vertical-align that differs must be listed, with the rule that makes
// ours, in data/img-hints-weasyprint.txt, and every listed difference must still occur.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/css/Glimmet.Style.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/dom/tests/RecordingContainer.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

// The build supplies the source folder as a macro. The trailing slash matters, since the script
// and list names are appended directly.
const std::string kImageHintsFolder = std::string(QUENVAIL_SOURCE_DIR) + "/html/dom/tests/";

// One generated img: one attribute and its value.
struct THint {
    std::string attribute, value;
    // The same text is used as markup in the page and as the first field of a listed difference,
    // so the two cannot drift apart. The value is not escaped, so it must not contain a double
    // quote or a tab.
    std::string Text() const { return attribute + "=\"" + value + "\""; }
};

std::vector<THint> GeneratedHints() {
    const std::vector<std::string> lengths = {"50",  "50%",  " 12 ", "12.5", "7.5", "-5", "abc", "0",   "5px",
                                              "5e1", "+5",   ".5",   "50.%", "1 2", "12abc", "%",  "10%%", "-0"};
    const std::vector<std::string> spaces = {"4", "4.5", "4px", "-4", "x", " 3", "0", "+4", "04", "4 5"};
    const std::vector<std::string> aligns = {"left",   "right",     "top",      "texttop", "middle",
                                             "absmiddle", "center", "bottom",   "absbottom", "baseline",
                                             "AbsMiddle", "LEFT",   "justify",  " left",   "middle top"};
    // The order fixes the ids used later: 18 lengths for each of two attributes, 10 spaces for
    // each of two and 15 aligns make 71 hints, numbered i0 to i70. For example, i18 is the first
    // height and i56 the first align.
    std::vector<THint> hints;
    for (const char* attribute : {"width", "height"})
        for (const std::string& value : lengths) hints.push_back({attribute, value});
    for (const char* attribute : {"hspace", "vspace"})
        for (const std::string& value : spaces) hints.push_back({attribute, value});
    for (const std::string& value : aligns) hints.push_back({"align", value});
    return hints;
}

std::string Number(float value) {
    char text[32];
    // The format drops trailing zeros, so 50 is written as 50 and 12.5 as 12.5. Values are later
    // compared as strings, so this spelling has to match the oracle's.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// A computed length as the oracle writes it: "auto", or the number and its unit.
std::string LengthText(const TGlimmetCssLength& length) {
    // Tested first, because a predefined length has no number worth printing. Units other than
    // percent are not converted: the number is simply given the px ending.
    if (length.IsPredefined()) return "auto";
    if (length.Units() == TGlimmetCssUnits::cssUnitsPercentage) return Number(length.Value()) + "%";
    return Number(length.Value()) + "px";
}

std::string KeywordText(int32_t property, int32_t index) {
    std::string_view list;
    if (!GetKeywordList(property, list)) return "?";
    // Each step drops one word and its semicolon from the front of the view. With the list a;b;c
    // and index 1, b;c remains and the result is b. An index past the last word gives a question
    // mark, as does a property without a keyword list.
    for (int32_t i = 0; i < index; ++i) {
        const size_t next = list.find(';');
        if (next == std::string_view::npos) return "?";
        list.remove_prefix(next + 1);
    }
    return std::string(list.substr(0, list.find(';')));
}

std::map<std::string, std::string> OurValues(const TGlimmetElement& element) {
    const TGlimmetCssProperties& css = element.Css();
    // Indexed by the numeric value of the float enum, so the words must stay in the order of its
    // members.
    const char* floats[] = {"none", "left", "right"};
    return {
        {"width", LengthText(css.width)},
        {"height", LengthText(css.height)},
        {"margin-left", LengthText(css.margins.left)},
        {"margin-right", LengthText(css.margins.right)},
        {"margin-top", LengthText(css.margins.top)},
        {"margin-bottom", LengthText(css.margins.bottom)},
        {"float", floats[static_cast<int>(css.cssFloat)]},
        {"vertical-align", KeywordText(psid_vertical_align, css.verticalAlign)},
    };
}

// One difference as the list writes it: the attribute, the property, ours, WeasyPrint's.
std::string Difference(const THint& hint, const std::string& property, const std::string& ours,
                       const std::string& theirs) {
    // The four fields are joined exactly as they stand in the list, since whole strings are
    // compared. A change of separator or order here would make every listed line fail to match.
    return hint.Text() + "\t" + property + "\t" + ours + "\t" + theirs;
}

// The listed differences: the first four tab-separated fields of each line that is neither
// empty nor a comment; the fifth, the rule, must be there.
std::set<std::string> ListedImageDifferences() {
    std::ifstream file(kImageHintsFolder + "data/img-hints-weasyprint.txt");
    // A non-fatal check, because the fatal ones return without a value and cannot be used in a
    // function that returns a set.
    EXPECT_TRUE(file.good());
    std::set<std::string> listed;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t at = 0;
        // Each round looks for a tab after the previous one, so four rounds end on the fourth tab.
        // The loop has to stop at npos, because adding 1 to it would wrap to 0 and start the
        // search again from the front.
        for (int field = 0; field < 4 && at != std::string::npos; ++field) at = line.find('\t', at + 1);
        EXPECT_NE(at, std::string::npos) << "no rule: " << line;
        if (at == std::string::npos) continue;
        EXPECT_GT(line.size(), at + 1) << "no rule: " << line;
        // Everything before the fourth tab has the shape that Difference produces; the rule after
        // it is required but not compared.
        listed.insert(line.substr(0, at));
    }
    return listed;
}

TEST(ElImageHintsOracle, DifferencesFromWeasyPrintAreTheListedOnes) {
    const std::vector<THint> hints = GeneratedHints();
    std::string page = "<!DOCTYPE html><body>";
    for (size_t i = 0; i < hints.size(); ++i)
        page += "<img id=i" + std::to_string(i) + " " + hints[i].Text() + ">";

    const testsupport::TempFolder folder("qv-imghints");
    const std::string path = folder / "hints.html";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the script opens the file.
    std::ofstream(path, std::ios::binary) << page;
    const testsupport::ExecResult run = testsupport::RunProcess(
        {testsupport::kPython3, kImageHintsFolder + "img_hints_oracle.py", path}, std::chrono::seconds(120));
    ASSERT_TRUE(run.Ok()) << run.Describe();
    std::map<std::string, std::map<std::string, std::string>> theirs;
    std::istringstream lines(run.out);
    std::string id, property, value;
    // The first two reads stop at a tab and the third at the line end, so each line gives an id, a
    // property and a value that may itself be empty.
    while (std::getline(lines, id, '\t') && std::getline(lines, property, '\t') && std::getline(lines, value))
        theirs[id][property] = value;
    // Without this check, an image missing from the script's output would show up only as a row of
    // odd differences with an empty value.
    ASSERT_EQ(theirs.size(), hints.size());

    testing::RecordingContainer container;
    container.Quiet = true;
    const auto document = TGlimmetDocument::CreateFromString(page, &container, "", "");
    std::set<std::string> found;
    for (size_t i = 0; i < hints.size(); ++i) {
        const std::string name = "i" + std::to_string(i);
        const TGlimmetElement* element = document->GetElementById(name);
        ASSERT_NE(element, nullptr) << name;
        for (const auto& [property, ours] : OurValues(*element)) {
            // The index operator adds an empty string for a property the script did not report, so
            // a gap counts as a difference instead of being passed over.
            const std::string& expected = theirs[name][property];
            if (ours != expected) found.insert(Difference(hints[i], property, ours, expected));
        }
    }
    const std::set<std::string> listed = ListedImageDifferences();
    // The two loops check both directions: a new difference must be listed with its rule, and a
    // listed one that has disappeared must be taken out.
    for (const std::string& difference : found)
        EXPECT_TRUE(listed.count(difference)) << "not listed: " << difference;
    for (const std::string& difference : listed)
        EXPECT_TRUE(found.count(difference)) << "listed, no longer found: " << difference;
}

}  // namespace
}  // namespace quenvail::html
