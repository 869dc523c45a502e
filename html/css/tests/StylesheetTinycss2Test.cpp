// Sheet structure against python's tinycss2 (sheet_oracle.py) over generated sheets: nested
// "media" and "layer" blocks, CDO and CDC, "charset", "import", unknown at-rules with and
// without blocks, and rules with an invalid selector. The sheet's selectors in source order,
// each with the source numbers of the media rules that enclose it, must equal tinycss2's
// walk. Selectors are generated in the form SelectorDump.h writes them back, so both sides
// compare as text.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <string>

#include "html/css/Glimmet.Stylesheet.h"
#include "html/css/tests/SelectorDump.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

using testsupport::kPython3;
using testsupport::RunOptions;
using testsupport::RunProcess;
using testsupport::TempFolder;

const std::string kSheetOracle = std::string(QUENVAIL_SOURCE_DIR) + "/html/css/tests/sheet_oracle.py";

// Sheets come from one mt19937 stream drawn with a plain modulo, so a fixed seed repeats the same
// sheets from run to run of one build. Adding or removing a Pick call shifts every sheet that
// follows.
class SheetGenerator {
public:
    explicit SheetGenerator(uint32_t seed) : random_(seed) {}

    std::string Sheet() {
        std::string text;
        for (int count = 1 + Pick(8); count > 0; --count) text += Rule(0, true);
        return text;
    }

private:
    // Gives 0 to count - 1. The count must be positive, since 0 would divide by zero.
    int Pick(int count) { return static_cast<int>(random_() % static_cast<uint32_t>(count)); }

    std::string Selector() {
        static const char* const kGood[] = {"a", "*.c", "div#x", "a>b", "a b", "*:hover", "p+*.c", "*[title]",
                                            "a~b", "*.C#Y"};
        // One selector in eight comes from this list. The literal counts 5 and 10 below must
        // follow the lengths of the two arrays.
        static const char* const kBad[] = {"1b", "a >", "#1a", "*[a=1]", "*:foo"};
        if (Pick(8) == 0) return kBad[Pick(5)];
        return kGood[Pick(10)];
    }

    std::string Rule(int depth, bool topLevel) {
        // Cases 6 and up hold the nesting blocks, so leaving them out at depth 3 ends the
        // recursion: a sheet nests at most three blocks deep.
        const int choice = Pick(depth < 3 ? 12 : 6);
        switch (choice) {
        case 0:
        case 1:
        case 2: {
            std::string selectors = Selector();
            for (int more = Pick(3); more > 0; --more) selectors += ", " + Selector();
            return selectors + " { color: red }\n";
        }
        // CDO and CDC are skipped only at the top level of a sheet; inside a block they would join
        // the next rule's prelude. Nested calls write a misplaced at-rule instead.
        case 3: return topLevel ? "<!-- " : "@charset \"utf-8\";\n";
        case 4: return topLevel ? " --> " : "@import url(x.css) screen;\n";
        case 5: return Pick(2) ? "@unknown x { a {} }\n" : "@layer base, other;\n";
        case 6:
        case 7:
        case 8: return "@media " + std::string(Pick(2) ? "print" : "screen, (min-width: 1px)") + " {\n" +
                       Block(depth + 1) + "}\n";
        case 9:
        case 10: return "@layer " + std::string(Pick(2) ? "x " : "") + "{\n" + Block(depth + 1) + "}\n";
        default: return "@font-face { font-family: x; src: url(a.ttf) }\n";
        }
    }

    // May return an empty string, so blocks without any rule are covered too.
    std::string Block(int depth) {
        std::string text;
        for (int count = Pick(4); count > 0; --count) text += Rule(depth, false);
        return text;
    }

    std::mt19937 random_;
};

// Writes one line per selector: "a>b @0,2" for a rule inside media lists 0 and 2, and "a>b @" for
// one outside any media block.
std::string WalkSheet(const TGlimmetStylesheet& sheet) {
    // Selectors refer to their media lists by pointer, so each list's position in the sheet serves
    // as its number. A list the sheet does not hold makes at() throw.
    std::map<const TGlimmetMediaQueryList*, size_t> numbers;
    for (size_t i = 0; i < sheet.MediaQueryLists.size(); ++i) numbers[sheet.MediaQueryLists[i].get()] = i;
    std::string text;
    for (const auto& selector : sheet.Selectors) {
        text += selectordump::DumpSelector(*selector) + " @";
        if (selector->MediaLists) {
            std::string lists;
            for (const TGlimmetMediaQueryList* list : selector->MediaLists->Lists())
                lists += (lists.empty() ? "" : ",") + std::to_string(numbers.at(list));
            text += lists;
        }
        text += "\n";
    }
    return text;
}

TEST(StylesheetTinycss2Test, SelectorsAndMediaEqualTinycss2WalkOnGeneratedSheets) {
    SheetGenerator generator(104);
    TempFolder folder("qv-sheets");
    size_t selectors = 0;
    for (int i = 0; i < 60; ++i) {
        const std::string css = generator.Sheet();
        const std::string path = folder / ("sheet" + std::to_string(i) + ".css");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the oracle starts.
        std::ofstream(path) << css;
        const auto result = RunProcess({kPython3, kSheetOracle}, RunOptions{std::chrono::seconds(60), path});
        ASSERT_TRUE(result.Ok()) << result.Describe();
        TGlimmetStylesheet sheet;
        sheet.Parse(css, "", 0, nullptr, true);
        selectors += sheet.Selectors.size();
        // The oracle ends with a newline even when it found no selector, while WalkSheet returns
        // an empty string then.
        const std::string expected = result.out == "\n" ? "" : result.out;
        EXPECT_EQ(WalkSheet(sheet), expected) << css;
    }
    // Guards against a hollow pass, where both sides agree only because hardly any selectors were
    // parsed.
    EXPECT_GT(selectors, 100u);
}

}  // namespace
}  // namespace quenvail::html
