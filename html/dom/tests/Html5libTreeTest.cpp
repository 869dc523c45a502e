// The tree builder against the public tree construction cases, scripting off: whole
// documents and fragments in an HTML context, each compared with its expected tree through
// the one normaliser of TreeNormalise.h. Cases that cannot apply to this builder (scripting
// on, SVG or MathML fragment contexts, newer select rules and elements, its stated limits
// and differences) are listed with their reason in data/html5lib-tree-skips.txt; a listed
// case that passes fails the test as surely as an unlisted one that fails.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "html/dom/Glimmet.HtmlParser.h"
#include "html/dom/tests/TreeCases.h"
#include "html/dom/tests/TreeNormalise.h"

using namespace quenvail::html;
using namespace quenvail::html::treetext;

namespace {

bool ForeignContext(const TreeCase& c) { return c.context.find(' ') != std::string::npos; }

std::string OurTree(const TreeCase& c) {
    const auto tree = c.fragment ? ParseHtmlFragment(c.input, c.context) : ParseHtmlDocument(c.input);
    return TreeText(*tree, c.fragment);
}

TEST(Html5libTreeTest, EveryCaseMatchesOrIsListed) {
    const auto folder = quenvail::testsupport::SharedTestData("html5lib-tests/tree-construction");
    if (!folder) GTEST_SKIP() << "the html5lib tree construction cases are not beside the source tree";
    const std::vector<TreeCase> cases = ReadTreeCases(*folder);
    const auto skips = ReadTreeSkips(kTreeSkipsPath);
    ASSERT_GT(cases.size(), 1500u);

    constexpr size_t kShownFailures = 60;
    size_t passed = 0, listed = 0, notRun = 0, unexpectedFailures = 0, unexpectedPasses = 0;
    std::set<std::string> keys;
    for (const TreeCase& c : cases) {
        keys.insert(c.key);
        const std::string* reason = SkipReason(skips, c);
        if (c.scriptOn || ForeignContext(c)) {
            // Never run: scripting is off, and fragments have HTML contexts only.
            ++notRun;
            EXPECT_NE(reason, nullptr) << c.key << " cannot be run here and must be listed";
            continue;
        }
        const bool agrees = Normalise(OurTree(c)) == Normalise(c.expected);
        if (reason) {
            ++listed;
            if (agrees) {
                ++unexpectedPasses;
                ADD_FAILURE() << c.key << " is listed (" << *reason << ") but passes";
            }
        } else if (agrees) {
            ++passed;
        } else if (++unexpectedFailures > kShownFailures) {
            std::printf("also failing: %s\n", c.key.c_str());
        } else {
            ADD_FAILURE() << c.key << (c.fragment ? " fragment in " + c.context : std::string()) << "\ninput:\n"
                          << c.input << "\nexpected:\n"
                          << Normalise(c.expected) << "got:\n"
                          << Normalise(OurTree(c));
        }
    }
    for (const auto& [key, reason] : skips) {
        EXPECT_FALSE(reason.empty()) << key << " is listed without its reason";
        if (key.size() < 2 || key.substr(key.size() - 2) != " *") {
            EXPECT_TRUE(keys.count(key)) << key << " is listed but names no case";
        }
    }
    std::printf("html5lib tree cases: %zu in all, %zu passed, %zu listed and run, %zu listed and not runnable "
                "(%zu unlisted failures, %zu listed passes)\n",
                cases.size(), passed, listed, notRun, unexpectedFailures, unexpectedPasses);
}

// The normaliser itself: the conformance form's spellings become our tree's.
TEST(Html5libTreeTest, NormaliserFoldsTemplateContentNamesAndPrefixes) {
    const std::string expected =
        "| <!DOCTYPE html>\n| <html>\n|   <head>\n|     <template>\n|       id=\"t\"\n|       content\n"
        "|         <b>\n|           \"x\ny\"\n|   <body>\n|     <svg foreignObject>\n"
        "|       xml lang=\"en\"\n|       xlink href=\"#a\"\n|       xlink:arcrole=\"r\"\n";
    const std::string ours =
        "| <html>\n|   <head>\n|     <template>\n|       id=\"t\"\n|       <b>\n|         \"x\ny\"\n"
        "|   <body>\n|     <svg foreignobject>\n|       xlink:arcrole=\"r\"\n|       xlink:href=\"#a\"\n"
        "|       xml:lang=\"en\"\n";
    EXPECT_EQ(Normalise(expected), Normalise(ours));
    EXPECT_NE(Normalise(expected), Normalise("| <html>\n"));
}

}  // namespace
