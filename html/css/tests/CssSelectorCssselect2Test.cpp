// Specificity against python's cssselect2 over a few thousand selectors generated from the
// grammar the engine reads: both must accept each text and give the same specificity. One
// rule differs by design: cssselect2 counts ":nth-child(An+B of S)" as one pseudo-class and
// ignores S, while Selectors 4 and the engine add S's largest specificity too. The text
// cssselect2 reads therefore writes S once more beside each such form, as ":is(S)", which
// adds exactly that largest specificity on its side.

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "html/css/Glimmet.CssParser.h"
#include "html/css/Glimmet.CssSelector.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

using testsupport::kPython3;
using testsupport::RunProcess;
using testsupport::RunOptions;
using testsupport::TempFolder;

// Checks the engine's specificity against an outside reader on pseudo-random selectors. A seeded
// generator builds each selector as a pair of texts; one text of each pair goes to a file, one per
// line, which the Python script answers. The answers are then matched to the selectors purely by
// position, so the script must print one line per selector in the same order. The engine parses
// the other text of the pair, and its computed specificity is compared with the answer.
const std::string kSelectorOracle = std::string(QUENVAIL_SOURCE_DIR) + "/html/css/tests/selector_oracle.py";

// One generated selector as the engine reads it and as cssselect2 reads it.
struct GeneratedSelector {
    // The two texts drift apart in two places, both in Subclass: a case modifier is cut from
    // theirs, and an ":is(S)" is added to theirs.
    std::string ours;
    std::string theirs;
    void Add(const std::string& text) {
        ours += text;
        theirs += text;
    }
    void Add(const GeneratedSelector& other) {
        ours += other.ours;
        theirs += other.theirs;
    }
};

// Grammar walk that recurses from Complex through Compound, Subclass and List back to Complex.
// List alone raises the depth, and Subclass stops nesting at depth 2, which bounds the recursion.
// The draws come straight from the engine, so a seed gives the same selectors each time.
class SelectorGenerator {
public:
    explicit SelectorGenerator(uint32_t seed) : random_(seed) {}

    GeneratedSelector Complex(int depth) {
        GeneratedSelector result = Compound(depth);
        static const char* const kCombinators[] = {" ", " > ", " + ", " ~ ", ">"};
        for (int links = Pick(3); links > 0; --links) {
            result.Add(kCombinators[Pick(5)]);
            result.Add(Compound(depth));
        }
        return result;
    }

private:
    // Gives 0 to count - 1; count must be positive. The remainder is taken unsigned, so it can't
    // be negative.
    int Pick(int count) { return static_cast<int>(random_() % static_cast<uint32_t>(count)); }

    GeneratedSelector Compound(int depth) {
        static const char* const kTags[] = {"a", "DIV", "*", "p", "span"};
        GeneratedSelector result;
        if (Pick(2)) result.Add(kTags[Pick(5)]);
        // Without a tag at least one part is forced, since an empty compound would leave a
        // combinator with nothing beside it.
        for (int parts = (result.ours.empty() ? 1 : 0) + Pick(3); parts > 0; --parts) result.Add(Subclass(depth));
        return result;
    }

    GeneratedSelector List(int depth) {
        GeneratedSelector result = Complex(depth + 1);
        if (Pick(2)) {
            result.Add(", ");
            result.Add(Complex(depth + 1));
        }
        return result;
    }

    GeneratedSelector Wrapped(const char* open, const GeneratedSelector& inner) {
        GeneratedSelector result;
        result.Add(open);
        result.Add(inner);
        result.Add(")");
        return result;
    }

    GeneratedSelector Subclass(int depth) {
        static const char* const kSimple[] = {".x", ".Y", "#i", "#J", "[a]", "[b=c]", "[c~='d e']", "[lang|=en]",
                                              "[d^=e i]", "[e$=f]", "[f*=g s]", ":hover", ":first-child",
                                              ":last-of-type", ":empty", ":checked", ":root", ":focus-within",
                                              ":only-child", ":enabled", ":nth-child(2n+1)", ":nth-of-type(odd)",
                                              ":nth-last-child(-n+3)", ":nth-last-of-type(4)", ":lang(en)"};
        // Choices 0 to 24 index kSimple and 25 to 29 are the forms that take a selector list, so
        // the bounds here must change together with the table and the switch.
        const int choice = Pick(depth < 2 ? 30 : 25);
        GeneratedSelector result;
        if (choice < 25) {
            result.Add(kSimple[choice]);
            // cssselect2 reads no case modifiers; they change no specificity.
            const std::string& text = result.theirs;
            // "[d^=e i]" has 8 characters, so erasing 2 from index 5 leaves "[d^=e]".
            if (text.size() > 3 && (text.ends_with(" i]") || text.ends_with(" s]"))) result.theirs.erase(text.size() - 3, 2);
            return result;
        }
        const GeneratedSelector inner = List(depth);
        switch (choice) {
        case 25: return Wrapped(":is(", inner);
        case 26: return Wrapped(":where(", inner);
        case 27: return Wrapped(":not(", inner);
        default:
            result = Wrapped(choice == 28 ? ":nth-child(2n of " : ":nth-last-child(odd of ", inner);
            // For S = ".x" theirs becomes ":nth-child(2n of .x):is(.x)", one pseudo-class plus one
            // class, which equals the engine's count. It repeats inner.theirs, not inner.ours, so
            // nested forms keep their own additions.
            result.theirs += ":is(" + inner.theirs + ")";
            return result;
        }
    }

    std::mt19937 random_;
};

TEST(CssSelectorCssselect2Test, SpecificityEqualsCssselect2OnGeneratedSelectors) {
    SelectorGenerator generator(54);
    std::vector<GeneratedSelector> selectors;
    for (int i = 0; i < 3000; ++i) selectors.push_back(generator.Complex(0));
    TempFolder folder("qv-selectors");
    {
        // The inner scope closes the stream, so the whole file is written before the script
        // starts.
        std::ofstream input(folder / "selectors.txt");
        for (const GeneratedSelector& selector : selectors) input << selector.theirs << '\n';
    }
    const auto result = RunProcess({kPython3, kSelectorOracle}, RunOptions{std::chrono::seconds(60), folder / "selectors.txt"});
    ASSERT_TRUE(result.Ok()) << result.Describe();
    std::istringstream answers(result.out);
    std::string answer;
    for (const GeneratedSelector& generated : selectors) {
        ASSERT_TRUE(std::getline(answers, answer)) << "no answer for " << generated.theirs;
        ASSERT_NE(answer, "invalid") << generated.theirs;
        const TGlimmetCssTokenList tokens = ParseCssComponentValues(generated.ours, kCssBuildComponentValues);
        const auto list = ParseSelectorList(tokens, 0, 0);
        // Commas occur only inside arguments, so a valid text gives exactly one selector.
        ASSERT_EQ(list->size(), 1u) << generated.ours;
        TGlimmetCssSelector& selector = *(*list)[0];
        selector.CalcSpecificity();
        std::istringstream numbers(answer);
        TGlimmetSpecificity expected;
        numbers >> expected.b >> expected.c >> expected.d;
        const TGlimmetSpecificity& got = selector.Specificity;
        EXPECT_EQ(CompareSpecificity(got, expected), 0)
            << generated.ours << "\n  ours " << got.b << " " << got.c << " " << got.d << ", cssselect2 " << answer
            << " on " << generated.theirs;
    }
}

}  // namespace
}  // namespace quenvail::html
