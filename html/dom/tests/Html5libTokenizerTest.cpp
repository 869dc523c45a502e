// The tokenizer against the public html5lib tokenizer cases: every case from every initial
// state it lists, errors ignored, characters merged. The cases that cannot apply to this
// tokenizer are listed with their reason in data/html5lib-tokenizer-skips.txt; a listed case
// that passes fails the test as surely as an unlisted one that fails.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "html/dom/tests/TokenText.h"
#include "tests/netns/Process.h"

using namespace quenvail::html;
using namespace quenvail::html::tokentext;
using quenvail::testsupport::kPython3;
using quenvail::testsupport::RunProcess;

namespace {

struct SuiteCase {
    std::string key;          // file, index and initial state
    std::string description;
    std::string lastStartTag;
    std::string input;
    std::string state;
    std::string expected;     // tokens, one a line
};

// The state names as the oracle prints them. The test looks them up with at(), so a name missing
// here throws instead of dropping the case.
const std::map<std::string, TGlimmetTokenizerState> kStates = {
    {"data", TGlimmetTokenizerState::tsData},
    {"plaintext", TGlimmetTokenizerState::tsPlaintext},
    {"rcdata", TGlimmetTokenizerState::tsRcdata},
    {"rawtext", TGlimmetTokenizerState::tsRawtext},
    {"scriptdata", TGlimmetTokenizerState::tsScriptData},
    {"cdata", TGlimmetTokenizerState::tsCdataSection},
};

// Drops the line's leading letter and unquotes the rest. Text that cannot be unquoted is reported
// under the key and read as empty; EXPECT is used because ASSERT needs a function that returns
// void.
std::string Field(const std::string& line, const std::string& key) {
    const std::optional<std::string> text = Unquote(std::string_view(line).substr(1));
    EXPECT_TRUE(text.has_value()) << key << ": bad line " << line;
    return text.value_or("");
}

// The flattened cases, as tokenizer_oracle.py writes them.
std::vector<SuiteCase> ReadSuite(const std::filesystem::path& folder) {
    const auto result = RunProcess({kPython3, kTokenizerOracle, "suite", folder.string()}, std::chrono::seconds(60));
    EXPECT_TRUE(result.Ok()) << result.Describe();
    std::vector<SuiteCase> cases;
    std::istringstream in(result.out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // An @ line opens a case, and the lettered lines after it fill that case until the next @.
        // A field without a line stays empty.
        if (line[0] == '@') {
            // After the @ and one more character come file, index and state: "@ f 4 data" gives
            // the key "f 4 data". Fewer than three words make at() throw.
            const std::vector<std::string> words = Split(line.substr(2), ' ');
            SuiteCase& c = cases.emplace_back();
            c.key = words.at(0) + " " + words.at(1) + " " + words.at(2);
            c.state = words.at(2);
            continue;
        }
        EXPECT_FALSE(cases.empty()) << line;
        // Calling back() on an empty vector is undefined, so a line before the first @ ends the
        // reading.
        if (cases.empty()) break;
        // The reference is taken anew for each line, because adding a case can move the earlier
        // ones.
        SuiteCase& c = cases.back();
        switch (line[0]) {
            case 'L': c.lastStartTag = Field(line, c.key); break;
            case 'T': c.description = Field(line, c.key); break;
            case 'I': c.input = Field(line, c.key); break;
            // Tabs part the tokens here, and they become line breaks so that the text has the same
            // form as the joined output of Tokenize.
            case 'O': c.expected = Join(Split(line.substr(1), '\t'), "\n"); break;
            default: ADD_FAILURE() << "unknown line " << line;
        }
    }
    return cases;
}

// The listed cases: "file index state" (index and state may be "*"), then a tab and the reason.
struct SkipList {
    std::set<std::string> keys;
    bool Lists(const SuiteCase& c) const {
        const std::vector<std::string> words = Split(c.key, ' ');
        // For "f 4 data" the lookups are "f 4 data", "f 4 *" and "f * *", so a star for the index
        // goes with a star for the state.
        for (const std::string& key : {c.key, words[0] + " " + words[1] + " *", words[0] + " * *"})
            if (keys.count(key)) return true;
        return false;
    }
};

SkipList ReadSkips() {
    SkipList list;
    std::ifstream in(std::string(QUENVAIL_SOURCE_DIR) + "/html/dom/tests/data/html5lib-tokenizer-skips.txt");
    EXPECT_TRUE(in.good());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> fields = Split(line, '\t');
        EXPECT_GE(fields.size(), 2u) << "a listed case needs its reason: " << line;
        // Only the part before the first tab is kept, and it must equal one of the looked-up keys
        // to the letter, single blanks included.
        list.keys.insert(fields[0]);
    }
    return list;
}

TEST(Html5libTokenizerTest, EveryCaseFromEveryInitialStateMatchesOrIsListed) {
    const auto folder = TestData("html5lib-tests/tokenizer");
    if (!folder) GTEST_SKIP() << "the html5lib tokenizer cases are not beside the source tree (shared/testdata)";
    const std::vector<SuiteCase> cases = ReadSuite(*folder);
    const SkipList skips = ReadSkips();
    // A failed or cut-short oracle run would leave few cases or none, and the loop below would
    // then find little or nothing to fail.
    ASSERT_GT(cases.size(), 6000u);

    constexpr size_t kShownFailures = 40;
    size_t passed = 0, skipped = 0, unexpectedFailures = 0, unexpectedPasses = 0;
    std::set<std::string> seenListed;
    for (const SuiteCase& c : cases) {
        TokenizeOptions options;
        options.initial = kStates.at(c.state);
        options.lastStartTag = c.lastStartTag;
        options.cdataAllowed = c.state == "cdata";
        const std::string got = Join(Tokenize(c.input, options), "\n");
        const bool listed = skips.Lists(c);
        if (listed) {
            ++skipped;
            if (got == c.expected) {
                ++unexpectedPasses;
                ADD_FAILURE() << c.key << " (" << c.description << ") is listed as inapplicable but passes";
            }
        } else if (got == c.expected) {
            ++passed;
        } else {
            // The counter goes up before the comparison, so the 41st failure and later ones are
            // counted for the summary but not printed.
            if (++unexpectedFailures > kShownFailures) continue;
            ADD_FAILURE() << c.key << " (" << c.description << ")\ninput: " << Quote(c.input)
                          << "\nlast start tag: " << Quote(c.lastStartTag) << "\nexpected:\n"
                          << c.expected << "\ngot:\n"
                          << got;
        }
    }
    // Passed, skipped and unlisted failures add up to the cases run; listed passes are a part of
    // skipped.
    std::printf("html5lib tokenizer cases: %zu run, %zu passed, %zu skipped as listed "
                "(%zu unlisted failures, %zu listed passes)\n",
                cases.size(), passed, skipped, unexpectedFailures, unexpectedPasses);
}

}  // namespace
