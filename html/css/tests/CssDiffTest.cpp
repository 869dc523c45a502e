// The tokenizer and the parser against tinycss2 (python3) over the built-in style sheet and
// a few thousand generated style sheets and lists of declarations (nesting, escapes,
// strings, urls, numbers, comments, broken input, "&" rules, "!important" variants), made
// by the seeded generator of css_oracle.py, which answers for all of them in one run. Both
// sides are written in the JSON form of CssSuiteJson.h: rules, preludes, blocks,
// declarations, importance, token kinds and values.
//
// Where the engine's stated rules decide otherwise, the oracle also answers with them
// applied, naming them; an input that agrees only then differs as listed:
// - number limits: at most 18 significant digits, ±1e30 above a decimal scale of 30 and 0
//   below -60, computed in double and stored as single;
// - depth cut: a block or function nested deeper than 256 keeps its kind and name but no
//   contents;
// - "&" rules: in a list of declarations, "&" starts a nested rule that ends at its block;
// - !important: the last two items that are not white space, "!" and then the ident
//   "important", make a declaration important (tinycss2 wants nothing but white space
//   before the "!", so "!!important" is not important there);
// - match tokens: "~=", "|=", "^=", "$=", "*=" and "||" are two delimiters here;
// - url escapes: a backslash before a newline makes a url bad, and the remnants of a bad
//   url end at the first ")" that is not escaped, an escaped backslash being one escape
//   (tinycss2 keeps the backslash in the first case and reads "\\)" as an escaped ")"
//   in the second, so the oracle's listed answer reads such urls from a text in which they
//   are written as a plain bad url).

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "html/css/tests/CssSuiteJson.h"
#include "html/dom/Glimmet.MasterSheet.h"
#include "tests/netns/Process.h"
#include "tests/support/HexText.h"

using namespace quenvail::html;
using quenvail::testsupport::BytesFromHex;
using quenvail::testsupport::kPython3;
using quenvail::testsupport::RunProcess;

namespace {

const std::string kSource = QUENVAIL_SOURCE_DIR;
const std::string kDiffOracle = kSource + "/html/css/tests/css_oracle.py";

// The built-in sheet as a file for the oracle.
std::string MasterSheetFile() {
    const std::string path = ::testing::TempDir() + "quenvail-master-sheet.css";
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << kMasterStyleSheet;
    file.close();
    EXPECT_TRUE(file) << "cannot write " << path;
    return path;
}

struct OracleCase {
    std::string mode;  // "stylesheet" or "declarations"
    std::string input;
    std::string answer;
    std::string listedRules;  // empty when no stated rule changes the answer
    std::string listedAnswer;
};

// The master sheet first, then the generated inputs, as css_oracle.py writes them.
std::vector<OracleCase> AskOracle(unsigned seed, size_t count) {
    const auto result = RunProcess({kPython3, kDiffOracle, "diff", std::to_string(seed), std::to_string(count), MasterSheetFile()},
                                   std::chrono::seconds(300));
    EXPECT_TRUE(result.Ok()) << result.Describe();
    std::vector<OracleCase> cases;
    std::istringstream in(result.out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 2) continue;
        if (line[0] == '@') {
            cases.emplace_back().mode = line.substr(2);
            continue;
        }
        if (cases.empty()) {
            ADD_FAILURE() << "a line before the first case: " << line;
            break;
        }
        OracleCase& c = cases.back();
        const std::string rest = line.substr(2);
        if (line[0] == 'I') {
            c.input = BytesFromHex(rest);
        } else if (line[0] == 'O') {
            c.answer = rest;
        } else if (line[0] == 'A') {
            const size_t tab = rest.find('\t');
            if (tab != std::string::npos) {
                c.listedRules = rest.substr(0, tab);
                c.listedAnswer = rest.substr(tab + 1);
            }
        } else {
            ADD_FAILURE() << "unknown line " << line;
        }
    }
    return cases;
}

// Long answers are shown from a little before their first difference.
std::string Around(const std::string& text, size_t at) {
    const size_t from = at > 120 ? at - 120 : 0;
    return (from ? "..." : "") + text.substr(from, 400) + (from + 400 < text.size() ? "..." : "");
}

std::string ShowDifference(const std::string& theirs, const std::string& ours) {
    size_t at = 0;
    while (at < theirs.size() && at < ours.size() && theirs[at] == ours[at]) ++at;
    return "\ntinycss2: " + Around(theirs, at) + "\n    ours: " + Around(ours, at);
}

// Ours, through the parser that takes the tokens; the one that copies them must agree.
std::string Ours(const OracleCase& c) {
    const TGlimmetCssTokenList tokens = TokenizeCss(c.input);
    if (c.mode == "stylesheet") {
        const std::string taking = cssjson::StylesheetWithBlocks(c.input);
        const std::string copying = cssjson::Rules(ParseCssRuleList(TGlimmetCssTokenSpan(tokens), true));
        EXPECT_EQ(taking.rfind("[" + copying + ",", 0), 0u) << "copying and taking parses differ: " << cssjson::Quote(c.input);
        return taking;
    }
    const std::string taking = cssjson::DeclarationList(c.input);
    TGlimmetCssRawDeclarationList declarations;
    TGlimmetCssRawRuleList rules;
    ParseCssDeclarationList(TGlimmetCssTokenSpan(tokens), declarations, rules);
    EXPECT_EQ(cssjson::DeclarationsAndRules(declarations, rules), taking)
        << "copying and taking parses differ: " << cssjson::Quote(c.input);
    return taking;
}

TEST(CssDiffTest, BuiltInSheetAndGeneratedInputsAgreeWithTinycss2) {
    constexpr size_t kGenerated = 3000;
    const std::vector<OracleCase> cases = AskOracle(20261214, kGenerated);
    ASSERT_EQ(cases.size(), kGenerated + 1);

    // The built-in sheet: the text the engine stores, its 89 rules, and no difference but its
    // "^=" in attribute selectors.
    const std::string sheet(kMasterStyleSheet);
    EXPECT_EQ(sheet.size(), 5321u);
    ASSERT_EQ(cases[0].input, sheet);
    EXPECT_EQ(ParseCssRuleList(TokenizeCss(sheet), true).size(), 89u);
    const std::string ourSheet = Ours(cases[0]);
    EXPECT_EQ(cases[0].listedRules, "match tokens");
    EXPECT_EQ(ourSheet, cases[0].listedAnswer) << "the built-in sheet" << ShowDifference(cases[0].listedAnswer, ourSheet);

    constexpr size_t kShownDifferences = 25;
    size_t agreeing = 0, listed = 0, shown = 0;
    std::map<std::string, size_t> byRule;
    for (size_t i = 0; i < cases.size(); ++i) {
        const OracleCase& c = cases[i];
        const std::string ours = Ours(c);
        if (ours == c.answer) {
            ++agreeing;
        } else if (!c.listedRules.empty() && ours == c.listedAnswer) {
            ++listed;
            std::istringstream rules(c.listedRules);
            for (std::string rule; std::getline(rules, rule, ',');) ++byRule[rule];
        } else if (++shown <= kShownDifferences) {  // the first ones tell enough
            ADD_FAILURE() << "input " << i << " (" << c.mode << "): " << cssjson::Quote(c.input)
                          << ShowDifference(c.answer, ours)
                          << (c.listedRules.empty() ? "" : "\nwith the listed rules (" + c.listedRules + ")" +
                                                                ShowDifference(c.listedAnswer, ours));
        }
    }
    std::string rules;
    for (const auto& [rule, n] : byRule) rules += " " + rule + " " + std::to_string(n) + ";";
    std::printf("differential against tinycss2: %zu of %zu inputs agree, %zu differ only as listed (by rule:%s), "
                "%zu unexplained\n",
                agreeing, cases.size(), listed, rules.c_str(), cases.size() - agreeing - listed);
    EXPECT_EQ(agreeing + listed, cases.size());
    EXPECT_GT(agreeing, cases.size() / 2);
    // The generator reaches every listed rule: each must still show.
    for (const char* rule : {"number limits", "depth cut", "& rules", "!important", "match tokens", "url escapes"})
        EXPECT_GT(byRule[rule], 0u) << rule;
}

}  // namespace
