// Selector matching against python's soupsieve over beautifulsoup's html5lib tree: a few
// hundred generated documents (lists, tables, forms with fieldsets and legends, classes,
// mixed-case attribute values), each with a dozen generated selectors of the grammar the
// engine reads; SelectElements must yield the same elements in document order as select().
// The documents are built as the program builds them, text cut into word and white-space
// runs.
//
// What the generators leave out, because the two differ there by rule:
// - white space alone inside an element: soupsieve's :empty ignores it, ours counts it as
//   text (no document holds white-space-only text);
// - :lang() inheritance: soupsieve reads the nearest lang attribute up the tree, ours the
//   root's only (lang appears only on the root element);
// - structural pseudo-classes on the root: the engine's child and of-type tests need a
//   parent, so the root element is never a first, last or only child (compounds with such
//   a test carry a type selector, which the root never has);
// - options in a disabled fieldset: the engine's fieldset rule covers every form control,
//   options and option groups included, soupsieve's (HTML's) only the listed controls (no
//   select is put inside a fieldset);
// - "^=", "$=" and "*=" with an empty value: soupsieve matches every element that has the
//   attribute, the engine (and the selectors standard) none; the tables test ours;
// - the document itself: soupsieve lets the document node match a compound without a type
//   selector where an ancestor or parent is wanted (":not(p) > html" selects html); the
//   engine's root has no parent (compounds left of " " and ">" carry a type selector);
// - attribute values folded: without a modifier the engine compares the values of the HTML
//   attributes whose values are case-insensitive (lang, rel, type, dir, ...) ignoring case,
//   soupsieve only those of type (mixed-case values are given to title, data-v and type).

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "html/css/Glimmet.CssParser.h"
#include "html/dom/tests/ElementTreeBuilder.h"
#include "html/dom/tests/RecordingContainer.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

using testsupport::kPython3;
using testsupport::RunOptions;
using testsupport::RunProcess;
using testsupport::TempFolder;

const std::string kSoupsieveOracle = std::string(QUENVAIL_SOURCE_DIR) + "/html/dom/tests/soupsieve_oracle.py";

class Generator {
public:
    explicit Generator(uint32_t seed) : random_(seed) {}

    int Pick(int count) { return static_cast<int>(random_() % static_cast<uint32_t>(count)); }
    bool Chance(int percent) { return Pick(100) < percent; }
    template <size_t N>
    const char* From(const char* const (&items)[N]) {
        return items[Pick(static_cast<int>(N))];
    }

    // ---- Documents

    std::string Document() {
        next_ = 0;
        std::string body;
        for (int blocks = 2 + Pick(4); blocks > 0; --blocks) body += Block(0);
        return "<!DOCTYPE html><html lang=\"" + std::string(From({"en", "en-US", "fr"})) + "\"><body>" + body +
               "</body></html>";
    }

    int ElementCount() const { return next_; }

private:
    std::string Open(const char* tag, bool mayDisable = false) {
        std::string text = std::string("<") + tag + " id=\"e" + std::to_string(next_++) + "\"";
        static const char* const kClasses[] = {"a", "b", "B", "c", "x-y"};
        if (Chance(50)) {
            text += " class=\"";
            for (int n = 1 + Pick(3); n > 0; --n) text += std::string(From(kClasses)) + (n > 1 ? " " : "");
            text += "\"";
        }
        if (Chance(30)) text += std::string(" title=\"") + From({"en", "en-US", "EN-us", "english", "Hello World", "hello", ""}) + "\"";
        if (Chance(20)) text += std::string(" data-v=\"") + From({"", "x", "X y", "a-b"}) + "\"";
        if (mayDisable && Chance(40)) text += " disabled";
        return text + ">";
    }

    std::string Text() { return Chance(30) ? From({"t", "Text", "x y"}) : ""; }

    std::string Container(const char* tag, int depth) {
        std::string text = Open(tag) + Text();
        for (int n = Pick(4); n > 0; --n) text += Block(depth + 1) + Text();
        return text + "</" + tag + ">";
    }

    std::string List(int depth) {
        const char* tag = Chance(50) ? "ul" : "ol";
        std::string text = Open(tag);
        for (int n = 1 + Pick(5); n > 0; --n) {
            text += Open("li") + Text();
            if (depth < 2 && Chance(25)) text += Block(depth + 1);
            text += "</li>" + Text();
        }
        return text + "</" + tag + ">";
    }

    std::string Table() {
        std::string text = Open("table") + Open("tbody");
        for (int rows = 1 + Pick(3); rows > 0; --rows) {
            text += Open("tr");
            for (int cells = 1 + Pick(3); cells > 0; --cells) text += Open("td") + Text() + (Chance(20) ? Control() : "") + "</td>";
            text += "</tr>";
        }
        return text + "</tbody></table>";
    }

    std::string Control(bool inFieldset = false) {
        switch (Pick(inFieldset ? 3 : 4)) {
        case 0:
            return Open("input", true).insert(6, std::string(" type=\"") + From({"text", "TEXT", "checkbox", "Radio"}) + "\"");
        case 1: return Open("button", true) + Text() + "</button>";
        case 2: return Open("textarea", true) + "</textarea>";
        default: {
            std::string text = Open("select", true);
            for (int n = 1 + Pick(3); n > 0; --n) text += Open("option") + "o</option>";
            return text + "</select>";
        }
        }
    }

    std::string Fieldset(int depth) {
        std::string text = Open("fieldset", true);
        for (int n = Pick(3); n > 0; --n) {
            text += Open("legend") + Text();
            if (Chance(60)) text += Control(true);
            text += "</legend>";
        }
        for (int n = Pick(4); n > 0; --n) text += Chance(20) && depth < 2 ? Fieldset(depth + 1) : Control(true);
        return text + "</fieldset>";
    }

    std::string Block(int depth) {
        if (depth > 2) return Open("span") + "s</span>";
        switch (Pick(6)) {
        case 0: return List(depth);
        case 1: return Table();
        case 2: return Open("form") + Fieldset(0) + (Chance(50) ? Control() : "") + "</form>";
        case 3: return Container("div", depth);
        case 4: return Open("p") + Text() + Open("span") + Text() + "</span>" + Text() + "</p>";
        default: return Container("section", depth);
        }
    }

public:
    // ---- Selectors

    std::string Complex(int depth) {
        std::string text = Compound(depth);
        for (int links = Pick(3); links > 0; --links) {
            const std::string combinator = From({" ", " ", " > ", " + ", " ~ "});
            if (combinator == " " || combinator == " > ") text = Typed(text);
            text += combinator + Compound(depth);
        }
        return text;
    }

private:
    std::string List2(int depth) { return Complex(depth + 1) + (Chance(40) ? ", " + Complex(depth + 1) : ""); }

    std::string Compound(int depth) {
        static const char* const kTags[] = {"div", "p", "span", "li", "ul", "ol", "td", "tr", "table", "fieldset",
                                            "legend", "input", "button", "select", "option", "form", "section", "*",
                                            "TD", "body"};
        std::string text;
        if (Chance(60)) text += From(kTags);
        const bool typed = !text.empty() && text != "*";
        for (int parts = (text.empty() ? 1 : 0) + (Chance(35) ? 1 : 0); parts > 0; --parts) text += Subclass(depth);
        // Structural tests answer differently on the root (see above): keep them off it.
        const bool structural = text.find("-child") != std::string::npos || text.find("-of-type") != std::string::npos;
        return structural && !typed ? Typed(text) : text;
    }

    // The compound with a type selector: the text's own, or one put in front of it.
    std::string Typed(const std::string& compound) {
        if (!compound.empty() && std::isalpha(static_cast<unsigned char>(compound[0]))) return compound;
        return From({"li", "td", "p", "span", "div", "section"}) + (compound.starts_with("*") ? compound.substr(1) : compound);
    }

    std::string Nth() {
        return From({"2n+1", "odd", "even", "-n+3", "3", "1", "n", "-2n+5", "0n+0", "3n-1", "n+2"});
    }

    std::string Subclass(int depth) {
        static const char* const kSimple[] = {
            ".a", ".b", ".B", ".c", ".x-y", "[title]", "[title=en]", "[title|=en]", "[title^=en i]", "[title$=US]",
            "[title*=ll s]", "[title='Hello World']", "[title=hello i]", "[class~=a]", "[class~=B i]", "[data-v='']",
            "[data-v~=y i]", "[data-v|=a]", "[type=text]", "[type=text s]", "[type=radio i]",
            "[disabled]", "[class]", "[id^=e1]", ":not(.c)", ":first-child", ":last-child", ":only-child", ":first-of-type", ":last-of-type",
            ":only-of-type", ":empty", ":root", ":disabled", ":enabled"};
        const int choice = Pick(depth < 2 ? 12 : 9);
        switch (choice) {
        case 0: return "#e" + std::to_string(Pick(40));
        case 1: return ":nth-child(" + Nth() + ")";
        case 2: return ":nth-last-child(" + Nth() + ")";
        case 3: return ":nth-of-type(" + Nth() + ")";
        case 4: return ":nth-last-of-type(" + Nth() + ")";
        case 9: return std::string(From({":is(", ":where(", ":not("})) + List2(depth) + ")";
        case 10: return ":nth-child(" + Nth() + " of " + List2(depth) + ")";
        case 11: return ":nth-last-child(" + Nth() + " of " + List2(depth) + ")";
        default: return From(kSimple);
        }
    }

    std::mt19937 random_;
    int next_ = 0;
};

TEST(HtmlTagSoupsieveTest, SelectElementsEqualsSoupsieveOnGeneratedDocuments) {
    constexpr int kDocuments = 300;
    constexpr int kSelectorsPerDocument = 12;
    Generator generator(55);
    std::vector<std::string> documents;
    std::vector<std::vector<std::string>> selectors;
    TempFolder folder("qv-soupsieve");
    {
        std::ofstream input(folder / "cases.txt");
        for (int d = 0; d < kDocuments; ++d) {
            documents.push_back(generator.Document());
            input << "#doc " << documents.back() << '\n';
            selectors.emplace_back();
            for (int s = 0; s < kSelectorsPerDocument; ++s) {
                selectors.back().push_back(generator.Complex(0));
                input << selectors.back().back() << '\n';
            }
        }
    }
    const auto result = RunProcess({kPython3, kSoupsieveOracle}, RunOptions{std::chrono::seconds(120), folder / "cases.txt"});
    ASSERT_TRUE(result.Ok()) << result.Describe();
    std::istringstream answers(result.out);
    int compared = 0, matchedSomething = 0, refused = 0;
    for (int d = 0; d < kDocuments; ++d) {
        // A real document, its text cut into runs; a one-rule master sheet keeps it cheap.
        testing::RecordingContainer container;
        testing::ElementTree tree;
        tree.document = TGlimmetDocument::CreateFromString(documents[d], &container, "html { display: block }", "");
        tree.root = dynamic_cast<TGlimmetHtmlTag*>(tree.document->Root());
        ASSERT_NE(tree.root, nullptr);
        for (const std::string& text : selectors[d]) {
            std::string answer;
            ASSERT_TRUE(std::getline(answers, answer)) << "no answer for " << text;
            const TGlimmetCssTokenList tokens = ParseCssComponentValues(text, kCssBuildComponentValues);
            const auto list = ParseSelectorList(tokens, 0, tree.document->QuirksMode());
            if (answer == "!invalid") {
                ++refused;
                continue;
            }
            ASSERT_EQ(list->size(), 1u) << text;
            EXPECT_EQ(testing::SelectedNames(tree, *(*list)[0]), answer) << "SELECTOR " << text << "\n  on " << documents[d];
            ++compared;
            if (!answer.empty()) ++matchedSomething;
        }
    }
    EXPECT_LT(refused, kDocuments * kSelectorsPerDocument / 50) << "soupsieve refused too many";
    EXPECT_GT(matchedSomething, compared / 10) << "too few selectors match anything to tell much: " << matchedSomething
                                              << " of " << compared;
}

}  // namespace
}  // namespace quenvail::html
