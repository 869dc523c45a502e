// Media queries against a real browser: every query of data/media-queries.txt, in six
// viewports and both colour schemes, is answered by chromium's matchMedia (driven by
// mq_browser.js through playwright-core) and by our parser and evaluator with the same
// viewport. Every difference must be listed in data/media-query-browser-diffs.txt with its
// reason and exactly the environments where it shows; the test fails on an unlisted
// difference and on a listed one that no longer differs.
//
// Skipped when Debian's chromium or npm is missing; with both, a missing install of the
// pinned playwright-core (setup_mq_browser.sh, which make deps runs) fails it. The browser gets about:blank only, resolves no host name and runs in a network
// namespace of its own with no interface up, so nothing it does can leave the machine.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "html/base/Glimmet.Types.h"
#include "html/css/Glimmet.MediaQuery.h"
#include "html/layout/tests/LayoutOracle.h"
#include "tests/netns/Process.h"
#include "tests/support/JsonText.h"
#include "tests/support/TempFolder.h"

using namespace quenvail::html;
using quenvail::testsupport::RunProcess;
using quenvail::testsupport::TempFolder;

namespace {

const std::string kTestsFolder = std::string(QUENVAIL_SOURCE_DIR) + "/html/css/tests/";
const std::string kQueriesPath = kTestsFolder + "data/media-queries.txt";
const std::string kDiffsPath = kTestsFolder + "data/media-query-browser-diffs.txt";
const std::string kChromium = "/usr/bin/chromium";

struct Viewport {
    int width, height;
};
const std::vector<Viewport> kViewports = {{320, 480}, {600, 600}, {800, 600}, {1000, 400}, {1280, 720}, {1920, 1080}};
const std::vector<std::string> kSchemes = {"light", "dark"};

std::string ViewportName(const Viewport& v) { return std::to_string(v.width) + "x" + std::to_string(v.height); }
std::string EnvironmentName(const Viewport& v, const std::string& scheme) { return ViewportName(v) + "/" + scheme; }

std::set<std::string> AllEnvironments() {
    std::set<std::string> all;
    for (const Viewport& v : kViewports)
        for (const std::string& s : kSchemes) all.insert(EnvironmentName(v, s));
    return all;
}

// What our side sees: a screen whose device is the viewport, 8 bits a colour, no colour
// index, not monochrome, 96 dots per inch.
TGlimmetMediaFeatures FeaturesOf(const Viewport& v, const std::string& scheme) {
    TGlimmetMediaFeatures f;
    f.mediaType = 3;
    f.width = f.deviceWidth = static_cast<float>(v.width);
    f.height = f.deviceHeight = static_cast<float>(v.height);
    f.color = 8;
    f.colorIndex = 0;
    f.monochrome = 0;
    f.resolution = 96;
    f.darkColorScheme = scheme == "dark";
    return f;
}

struct Query {
    std::string line;  // as written in the list, the key of the list of differences
    std::string text;  // what is asked
};

// One query a line, as written; "#" lines and empty lines are skipped. Two forms stand for
// texts a line cannot show well: <empty> is the empty text, and "<nest N> inner" is the
// inner text inside N parentheses.
std::vector<Query> ReadQueries() {
    std::ifstream in(kQueriesPath);
    std::vector<Query> queries;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::string text = line == "<empty>" ? std::string() : line;
        if (line.rfind("<nest ", 0) == 0) {
            const size_t close = line.find("> ");
            const int depth = close == std::string::npos ? 0 : std::atoi(line.c_str() + 6);
            EXPECT_GT(depth, 0) << "not \"<nest N> inner\": " << line;
            if (depth > 0) text = std::string(depth, '(') + line.substr(close + 2) + std::string(depth, ')');
        }
        queries.push_back({line, text});
    }
    return queries;
}

struct ListedDifference {
    std::set<std::string> where;
    std::string reason;
    int line = 0;
};

// The environments of one "where" text: "all", "light", "dark", "WxH" (both schemes) or
// "WxH/scheme", separated by spaces. An unknown word gives an empty set.
std::set<std::string> ParseWhere(const std::string& text) {
    std::set<std::string> where;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        bool known = false;
        for (const Viewport& v : kViewports)
            for (const std::string& s : kSchemes)
                if (word == "all" || word == s || word == ViewportName(v) || word == EnvironmentName(v, s)) {
                    where.insert(EnvironmentName(v, s));
                    known = true;
                }
        if (!known) return {};
    }
    return where;
}

// The shortest "where" text for a set of environments, the form the list uses.
std::string DescribeWhere(const std::set<std::string>& where) {
    if (where == AllEnvironments()) return "all";
    for (const std::string& s : kSchemes)
        if (where == ParseWhere(s)) return s;
    std::string text;
    for (const Viewport& v : kViewports) {
        const bool light = where.count(EnvironmentName(v, "light")) != 0;
        const bool dark = where.count(EnvironmentName(v, "dark")) != 0;
        if (!light && !dark) continue;
        if (!text.empty()) text += ' ';
        text += light && dark ? ViewportName(v) : EnvironmentName(v, light ? "light" : "dark");
    }
    return text;
}

// "@ reason" starts a group; each "query => where" line below it is a difference with that
// reason. Malformed lines are reported as failures.
std::map<std::string, ListedDifference> ReadListedDifferences() {
    std::ifstream in(kDiffsPath);
    std::map<std::string, ListedDifference> listed;
    std::string line, reason;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("@ ", 0) == 0) {
            reason = line.substr(2);
            continue;
        }
        const size_t arrow = line.rfind(" => ");
        if (arrow == std::string::npos || reason.empty()) {
            ADD_FAILURE() << kDiffsPath << ":" << number << ": not \"query => where\" under an \"@ reason\" line";
            continue;
        }
        const std::string query = line.substr(0, arrow);
        const std::set<std::string> where = ParseWhere(line.substr(arrow + 4));
        if (where.empty()) ADD_FAILURE() << kDiffsPath << ":" << number << ": unknown environments";
        if (!listed.emplace(query, ListedDifference{where, reason, number}).second)
            ADD_FAILURE() << kDiffsPath << ":" << number << ": \"" << query << "\" is listed twice";
    }
    return listed;
}

// The folder holding node_modules/playwright-core, as setup_mq_browser.sh installs it.
std::string PlaywrightCache() {
    if (const char* env = std::getenv("QUENVAIL_MQ_BROWSER_CACHE")) return env;
    return std::string(QUENVAIL_SOURCE_DIR) + "/build/mq-browser";
}

std::string BrowserInput(const std::vector<Query>& queries) {
    std::string json = "{\"queries\": [";
    for (size_t i = 0; i < queries.size(); ++i) json += (i ? ", " : "") + quenvail::testsupport::QuoteJson(queries[i].text);
    json += "], \"viewports\": [";
    for (size_t i = 0; i < kViewports.size(); ++i)
        json += (i ? ", [" : "[") + std::to_string(kViewports[i].width) + ", " + std::to_string(kViewports[i].height) + "]";
    json += "], \"schemes\": [";
    for (size_t i = 0; i < kSchemes.size(); ++i) json += (i ? ", " : "") + quenvail::testsupport::QuoteJson(kSchemes[i]);
    return json + "]}\n";
}

// The browser's answers by environment name: one '0' or '1' per query.
struct BrowserAnswers {
    std::string version;
    std::map<std::string, std::string> bits;
};

BrowserAnswers ReadBrowserAnswers(const std::string& output, size_t queryCount) {
    BrowserAnswers answers;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind, scheme;
        int width = 0, height = 0;
        fields >> kind;
        if (kind == "browser") {
            fields >> answers.version;
            continue;
        }
        fields >> width >> height >> scheme;
        const std::string name = EnvironmentName({width, height}, scheme);
        if (kind == "env") {
            // The viewport and the device must be what our side is told, at one pixel a
            // CSS pixel and 8 bits a colour; otherwise the comparison means nothing.
            int innerWidth = 0, innerHeight = 0, screenWidth = 0, screenHeight = 0, colorDepth = 0;
            double pixelRatio = 0;
            fields >> innerWidth >> innerHeight >> screenWidth >> screenHeight >> pixelRatio >> colorDepth;
            EXPECT_EQ(innerWidth, width) << name;
            EXPECT_EQ(innerHeight, height) << name;
            EXPECT_EQ(screenWidth, width) << name;
            EXPECT_EQ(screenHeight, height) << name;
            EXPECT_EQ(pixelRatio, 1.0) << name;
            EXPECT_EQ(colorDepth, 24) << name;
        } else if (kind == "matches") {
            std::string bits;
            fields >> bits;
            EXPECT_EQ(bits.size(), queryCount) << name;
            answers.bits[name] = bits;
        }
    }
    return answers;
}

struct Disagreement {
    std::set<std::string> where;  // the environments where the answers differ
    std::string detail;           // which side said true where, for failure messages
};

// Our answer to one query in every environment against the browser's.
Disagreement CompareWithBrowser(const std::string& text, const BrowserAnswers& browser, size_t index) {
    const auto ours = ParseMediaQueryList(text);
    Disagreement result;
    std::set<std::string> browserTrue, oursTrue;
    for (const Viewport& v : kViewports)
        for (const std::string& scheme : kSchemes) {
            const std::string name = EnvironmentName(v, scheme);
            const bool theirs = browser.bits.at(name)[index] == '1';
            if (theirs == ours->Check(FeaturesOf(v, scheme))) continue;
            result.where.insert(name);
            (theirs ? browserTrue : oursTrue).insert(name);
        }
    if (!browserTrue.empty()) result.detail += "\n  browser true, ours false: " + DescribeWhere(browserTrue);
    if (!oursTrue.empty()) result.detail += "\n  browser false, ours true: " + DescribeWhere(oursTrue);
    return result;
}

std::string Quoted(const std::string& line) { return line[0] == '<' ? line : "\"" + line + "\""; }

TEST(MediaQueryBrowserTest, MatchMediaAgreesExceptListedDifferences) {
    if (::access(kChromium.c_str(), X_OK) != 0)
        GTEST_SKIP() << "Debian's chromium is not installed (make deps installs it)";
    using quenvail::html::layouttest::ProgramOnPath;
    if (ProgramOnPath("node").empty() || ProgramOnPath("npm").empty())
        GTEST_SKIP() << "node or npm is not installed (Debian's nodejs)";
    // Installable here: a missing driver is a set-up fault, not this machine's lack.
    const std::string cache = PlaywrightCache();
    ASSERT_TRUE(std::filesystem::exists(cache + "/node_modules/playwright-core/package.json"))
        << "playwright-core is not in " << cache << " (run make deps: html/css/tests/setup_mq_browser.sh)";

    const std::vector<Query> queries = ReadQueries();
    ASSERT_GE(queries.size(), 150u);
    const std::map<std::string, ListedDifference> listed = ReadListedDifferences();
    std::set<std::string> querySet;
    for (const Query& query : queries)
        EXPECT_TRUE(querySet.insert(query.line).second) << Quoted(query.line) << " is in the list twice";
    for (const auto& [query, difference] : listed)
        EXPECT_TRUE(querySet.count(query)) << kDiffsPath << ":" << difference.line << ": " << Quoted(query)
                                           << " is not among the queries";

    const TempFolder folder("qv-mq-browser");
    const std::string inputPath = folder / "input.json";
    std::ofstream(inputPath) << BrowserInput(queries);
    // A new network namespace needs root; otherwise a user namespace brings one too.
    std::vector<std::string> argv = {"unshare", "--net"};
    if (::geteuid() != 0) argv.insert(argv.begin() + 1, {"--user", "--map-root-user"});
    argv.insert(argv.end(), {"node", kTestsFolder + "mq_browser.js", cache, inputPath});
    const auto run = RunProcess(argv, std::chrono::seconds(120));
    ASSERT_TRUE(run.Ok()) << run.Describe();
    const BrowserAnswers browser = ReadBrowserAnswers(run.out, queries.size());
    ASSERT_EQ(browser.bits.size(), kViewports.size() * kSchemes.size()) << run.out;
    ASSERT_FALSE(HasFailure());

    size_t cases = 0, agreeing = 0, listedCases = 0, listedQueries = 0;
    for (size_t i = 0; i < queries.size(); ++i) {
        const Disagreement disagreement = CompareWithBrowser(queries[i].text, browser, i);
        const std::set<std::string>& differs = disagreement.where;
        cases += AllEnvironments().size();
        agreeing += AllEnvironments().size() - differs.size();
        const std::string& line = queries[i].line;
        const auto entry = listed.find(line);
        if (entry == listed.end()) {
            if (!differs.empty())
                ADD_FAILURE() << "unlisted difference " << Quoted(line) << disagreement.detail
                              << "\n  (when it is not a fault, list it as: " << line << " => " << DescribeWhere(differs)
                              << ")";
            continue;
        }
        if (differs != entry->second.where)
            ADD_FAILURE() << Quoted(line) << " is listed (line " << entry->second.line << ") as differing in "
                          << DescribeWhere(entry->second.where) << " but differs in "
                          << (differs.empty() ? std::string("none") : DescribeWhere(differs)) << disagreement.detail;
        listedCases += differs.size();
        ++listedQueries;
    }
    std::printf("chromium %s: %zu queries x %zu environments = %zu cases, %zu agree, %zu differ as listed "
                "(%zu queries)\n",
                browser.version.c_str(), queries.size(), browser.bits.size(), cases, agreeing, listedCases,
                listedQueries);
}

}  // namespace
