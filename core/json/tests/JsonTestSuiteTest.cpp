// The public JSON parsing conformance suite, read through ParseUTF8: every file that must
// be accepted gives the tree python3's json gives (and survives writing and reading back),
// every file that must be refused raises a parse or UTF-8 error and leaves the document as
// it was, and the files whose outcome is left to the parser give what data/i_results.txt
// says. The suite lives outside the repository; the tests skip when it is absent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/XmlJson.Common.h"
#include "core/json/XmlJson.Json.h"
#include "core/json/tests/JsonOracleSupport.h"
#include "tests/support/SharedTestData.h"

using namespace quenvail::core;
using namespace quenvail::core::jsontest;

namespace {

std::optional<std::filesystem::path> SuiteFolder() {
    return quenvail::testsupport::SharedTestData("JSONTestSuite/test_parsing");
}

std::vector<std::string> FilesStartingWith(const std::filesystem::path& folder, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(".json")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What ParseUTF8 made of one text, in the words of i_results.txt.
struct Outcome {
    std::string kind;    // "tree", "json" or "utf8"
    std::string detail;  // canonical tree, parse error reason, or UTF-8 fault offset
    std::string message; // the exception's full message
    int32_t position = 0, line = 0, column = 0;
};

Outcome Parse(const std::string& bytes) {
    TJsonDocument doc;
    TJsonNode* const oldRoot = doc.NewRoot(TJsonNodeKind::jkNull);
    try {
        doc.ParseUTF8(bytes);
    } catch (const EJsonParseError& e) {
        EXPECT_EQ(doc.Root.get(), oldRoot) << "a failed parse replaced the root";
        return {"json", e.Reason(), e.what(), e.Position(), e.Line(), e.Column()};
    } catch (const EXmlJsonUnicodeError& e) {
        EXPECT_EQ(doc.Root.get(), oldRoot) << "a failed parse replaced the root";
        const std::string prefix = "Invalid UTF-8 at byte ";
        const std::string text = e.what();
        return {"utf8", text.starts_with(prefix) ? text.substr(prefix.size()) : "?" + text, text};
    }
    if (!doc.Root) return {"tree", "<no root>", ""};
    return {"tree", Canonical(*doc.Root), ""};
}

std::string Show(const Outcome& o) {
    std::string s = o.kind + " " + (o.detail.size() > 200 ? o.detail.substr(0, 200) + "..." : o.detail);
    if (!o.message.empty()) s += "  (" + o.message + ")";
    return s;
}

class JsonTestSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = SuiteFolder();
        if (!folder_) return;
        // One python run for the whole suite: "<file> TAB ok|err TAB <tree or reason>".
        for (const std::string& line : SplitLines(RunOracle({"suite", folder_->string()}))) {
            const size_t tab = line.find('\t');
            if (tab != std::string::npos) python_[line.substr(0, tab)] = line.substr(tab + 1);
        }
    }
    void SetUp() override {
        if (!folder_) GTEST_SKIP() << "the JSON parsing suite is not beside the source tree (shared/testdata)";
    }
    static std::string Read(const std::string& name) { return ReadFile(*folder_ / name); }

    static inline std::optional<std::filesystem::path> folder_;
    static inline std::map<std::string, std::string> python_;
};

TEST_F(JsonTestSuite, AcceptedFilesGivePythonsTreeAndSurviveWritingBack) {
    const std::vector<std::string> names = FilesStartingWith(*folder_, "y_");
    ASSERT_GE(names.size(), 90u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string bytes = Read(name);
        const Outcome ours = Parse(bytes);
        ASSERT_TRUE(python_.count(name)) << "python printed nothing for it";
        EXPECT_EQ("ok\t" + ours.detail, python_[name]) << Show(ours);
        if (ours.kind != "tree") continue;

        // What we write, compact and indented, reads back to the same tree.
        TJsonDocument doc;
        doc.ParseUTF8(bytes);
        for (const bool pretty : {false, true}) {
            TJsonDocument again;
            again.Parse(doc.ToText(pretty, u"  ", u"\n"));
            EXPECT_EQ(Canonical(*again.Root), ours.detail) << (pretty ? "pretty" : "compact");
        }
    }
}

TEST_F(JsonTestSuite, RefusedFilesRaiseAParseOrUtf8ErrorAndKeepTheOldRoot) {
    const std::vector<std::string> names = FilesStartingWith(*folder_, "n_");
    ASSERT_GE(names.size(), 180u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Outcome ours = Parse(Read(name));
        EXPECT_NE(ours.kind, "tree") << "accepted as " << Show(ours);
        // Every parse error names a place inside the text (or just past its end).
        if (ours.kind == "json") {
            EXPECT_GE(ours.position, 1);
            EXPECT_GE(ours.line, 1);
            EXPECT_GE(ours.column, 1);
            EXPECT_EQ(ours.message, ours.detail + " at line " + std::to_string(ours.line) + ", column " +
                                        std::to_string(ours.column));
        }
    }
}

TEST_F(JsonTestSuite, HundredThousandOpeningBracketsStopAtTheDepthLimit) {
    const std::string bytes = Read("n_structure_100000_opening_arrays.json");
    ASSERT_EQ(bytes.find_first_not_of('['), std::string::npos) << "the file is only opening brackets";
    const Outcome ours = Parse(bytes);
    ASSERT_EQ(ours.kind, "json") << Show(ours);
    EXPECT_EQ(ours.detail, "Maximum nesting depth exceeded");
    // The depth is counted on seeing a bracket, before it is consumed: the error stands on
    // the 257th bracket, the first one past the limit of 256.
    EXPECT_EQ(ours.position, 257);
    EXPECT_EQ(ours.line, 1);
    EXPECT_EQ(ours.column, 257);
}

// i_results.txt: "<file> <tree|json|utf8> <detail> | <why>".
struct Expectation {
    std::string kind, detail;
};

std::map<std::string, Expectation> ReadTable() {
    std::map<std::string, Expectation> table;
    const std::string path = std::string(QUENVAIL_SOURCE_DIR) + "/core/json/tests/data/i_results.txt";
    for (std::string line : SplitLines(ReadFile(path))) {
        if (line.empty() || line[0] == '#') continue;
        line = line.substr(0, line.find(" | "));
        const size_t nameEnd = line.find(' ');
        const size_t kindStart = line.find_first_not_of(' ', nameEnd);
        const size_t kindEnd = line.find(' ', kindStart);
        const size_t detailStart = line.find_first_not_of(' ', kindEnd);
        const size_t detailEnd = line.find_last_not_of(' ');
        table[line.substr(0, nameEnd)] = {line.substr(kindStart, kindEnd - kindStart),
                                          line.substr(detailStart, detailEnd + 1 - detailStart)};
    }
    return table;
}

TEST_F(JsonTestSuite, FilesLeftToTheParserGiveWhatTheTableSays) {
    const std::map<std::string, Expectation> table = ReadTable();
    const std::vector<std::string> names = FilesStartingWith(*folder_, "i_");
    ASSERT_EQ(names.size(), table.size()) << "every such file has one line in i_results.txt";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(table.count(name)) << "missing from i_results.txt";
        const Expectation& want = table.at(name);
        const Outcome ours = Parse(Read(name));
        EXPECT_EQ(ours.kind, want.kind) << Show(ours);
        if (want.detail == "=python")
            EXPECT_EQ("ok\t" + ours.detail, python_[name]);
        else
            EXPECT_EQ(ours.detail, want.detail) << Show(ours);
    }
}

}  // namespace
