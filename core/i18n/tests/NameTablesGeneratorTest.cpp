// The build-time generator of the name tables refuses a table that would give a language
// an empty, shifted or repeated entry, naming the file and line, so a slip in the TSV stops
// the build instead of showing a wrong name.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::core {
namespace {

using testsupport::kPython3;
using testsupport::RunProcess;

// The script is run from the source tree named by the QUENVAIL_SOURCE_DIR macro, so the tests
// exercise the generator as it stands there, with no copy to keep in step.
const std::string kTool = std::string(QUENVAIL_SOURCE_DIR) + "/resources/tools/make_name_tables.py";

// Both halves are kept because the tests need different ones: a refusal is judged by the exit code
// and error text, a success by the generated source.
struct Generated {
    testsupport::ExecResult run;
    std::string output;
};

// Writes the table into dir, runs the script on it and reads back what it wrote. Nothing is
// checked here: if the script leaves no out.inc, output is simply empty, so the caller must look
// at run first.
Generated Generate(const testsupport::TempFolder& dir, const std::string& tsv) {
    const std::string input = dir / "table.tsv";
    // The unnamed stream closes at the end of this statement, so the table is on disk before the
    // script starts. Binary mode keeps the line ends as given, which the carriage return case
    // relies on.
    std::ofstream(input, std::ios::binary) << tsv;
    Generated g;
    // The name before the colon reappears in the generated code, as in kTSampleCodes and
    // TSample::FillChineseSimplified.
    g.run = RunProcess({kPython3, kTool, dir / "out.inc", "TSample:" + input});
    std::ifstream in(dir / "out.inc", std::ios::binary);
    g.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return g;
}

TEST(NameTablesGenerator, WritesOneArrayAndFillOperationPerLanguage) {
    testsupport::TempFolder dir("qv-names");
    const Generated g = Generate(dir,
                                 "code\tEnglish\tChinese (Simplified)\n"
                                 "ROUTER\tRouter\t路由器\n"
                                 "SPEAKER\tSpeaker \"big\"\t音箱\\功放\n");
    // Stops here on a failed run, so the searches below do not add misleading failures about
    // missing output.
    ASSERT_TRUE(g.run.Ok()) << g.run.Describe();
    // The match includes line breaks, indentation and trailing commas, so a change of the
    // generator's layout has to be repeated here.
    EXPECT_NE(g.output.find("constexpr std::string_view kTSampleCodes[] = {\n    \"ROUTER\",\n    \"SPEAKER\",\n};"),
              std::string::npos) << g.output;
    // Quotes and backslashes in a cell must arrive escaped, or the generated literal would end
    // early or change its text: one backslash in the table becomes two in the output.
    EXPECT_NE(g.output.find("\"Speaker \\\"big\\\"\","), std::string::npos) << g.output;
    EXPECT_NE(g.output.find("\"音箱\\\\功放\","), std::string::npos) << g.output;
    // The header cell "Chinese (Simplified)" loses its blank and brackets to form the identifier
    // part ChineseSimplified.
    EXPECT_NE(g.output.find("void TSample::FillChineseSimplified(TNameTable& table) { "
                            "AddEntries(table, kTSampleCodes, kTSampleChineseSimplified); }"),
              std::string::npos) << g.output;
}

TEST(NameTablesGenerator, RefusesMalformedTables) {
    struct Case {
        const char* what;
        std::string tsv;
        // Only a fragment of the error output, starting at the colon before the line number, so
        // the temporary folder's path need not be known.
        std::string message;
    };
    const std::string header = "code\tEnglish\tGerman\n";
    const Case cases[] = {
        {"empty text", header + "ROUTER\tRouter\t\n", ":2: German text of ROUTER is empty"},
        {"blank around a text", header + "ROUTER\tRouter \tRouter\n", ":2: English text of ROUTER is empty or has outer blanks"},
        {"missing cell", header + "ROUTER\tRouter\n", ":2: 2 cells, the header has 3"},
        {"extra cell", header + "ROUTER\tRouter\tRouter\tx\n", ":2: 4 cells"},
        {"code twice", header + "ROUTER\tRouter\tRouter\nROUTER\tR\tR\n", ":3: code ROUTER is listed twice"},
        {"lower-case code", header + "router\tRouter\tRouter\n", ":2: code 'router'"},
        {"Windows line ends", header + "ROUTER\tRouter\tRouter\r\n", ":2: carriage return"},
        {"language twice", "code\tEnglish\tEnglish\nROUTER\tRouter\tRouter\n", ":1: a language is listed twice"},
        {"no code column", "key\tEnglish\nROUTER\tRouter\n", ":1: the header must be"},
        {"empty file", "", ":1: empty table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps one case's files out of the next.
        testsupport::TempFolder dir("qv-names");
        const Generated g = Generate(dir, c.tsv);
        // The non-zero exit code is what a build step notices; the message alone would not stop
        // it.
        EXPECT_NE(g.run.exitCode, 0);
        EXPECT_NE(g.run.err.find(c.message), std::string::npos) << g.run.err;
    }
}

}  // namespace
}  // namespace quenvail::core
