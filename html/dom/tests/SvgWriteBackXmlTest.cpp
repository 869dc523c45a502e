// Inline svg elements of many shapes written back as markup: every one is well-formed XML
// to xmllint and names the SVG namespace exactly once, an svg start tag without attributes
// included.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.SvgWriteBack.h"
#include "html/dom/tests/RecordingContainer.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

// Builds a page for every combination of svg attributes, child markup and author sheet, and writes
// its svg element back as markup. The namespace is counted after InsertSvgNamespace has edited
// that markup in place, and each result is saved to a file. One xmllint process then checks all
// the files together after the loops.
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(SvgWriteBack, EveryWrittenBackSvgOfACorpusIsWellFormedWithTheNamespaceOnce) {
    // Each non-empty entry starts with a space because it is appended directly to "<svg". The one
    // with its own xmlns must not gain a second.
    const std::vector<std::string> attributes = {
        "",  // written back as "<svg>" or "<svg/>"
        " width=40 height=20",
        " viewBox='0 0 24 16' class=\"a b\"",
        " xmlns='http://www.w3.org/2000/svg' id=i",
        " style='--c: teal; fill: var(--c)' title='a \"q\" <b> & c'",
    };
    const std::vector<std::string> children = {
        "",
        "<rect width=5 height=5 fill='var(--c)'></rect>",
        "<text x=1>1 &lt; 2 &amp; \"x\" > y</text>",
        "<g><circle r=2 style='stroke: red'/><svg><rect/></svg></g>",
        "<style>rect { fill: blue }</style><!-- c --><path d='M0 0L1 1'/>",
    };
    const std::vector<std::string> sheets = {
        "",
        "rect, circle { stroke: green; stroke-width: 3px }",
        "svg { fill: red; fill-rule: evenodd }",
        "* { fill-opacity: .5; stroke-opacity: 1 }",
    };
    // Declared outside the loops so that the folder lasts until xmllint has read the files.
    const testsupport::TempFolder folder("qv-svg-xml");
    std::vector<std::string> argv = {"xmllint", "--noout"};
    for (const std::string& a : attributes)
        for (const std::string& c : children)
            for (const std::string& sheet : sheets) {
                const std::string html = "<p><svg" + a + ">" + c + "</svg></p>";
                // Declared before the document, so it is destroyed after it.
                testing::RecordingContainer container;
                container.Quiet = true;
                const auto document = TGlimmetDocument::CreateFromString(html, &container, "", sheet);
                const TGlimmetElement* svg = nullptr;
                document->ForEachElement([&](const TGlimmetElement* element) {
                    // Keeps the first svg visited, as one of the child texts nests another svg
                    // inside the outer one.
                    if (!svg && element->GetTagName() == "svg") svg = element;
                });
                ASSERT_NE(svg, nullptr) << html;
                std::string markup = WriteSvgMarkup(*svg);
                InsertSvgNamespace(markup);
                EXPECT_EQ(Count(markup, "http://www.w3.org/2000/svg"), 1u) << html << "\n" << markup;
                // argv starts with two entries, so the names run from svg1.svg to svg100.svg.
                const std::string file = folder / ("svg" + std::to_string(argv.size() - 1) + ".svg");
                // The temporary stream closes at the end of the statement, so the file is complete
                // before xmllint starts.
                std::ofstream(file, std::ios::binary) << markup;
                argv.push_back(file);
            }
    // Two leading arguments plus 5 * 5 * 4 = 100 files; adding an entry to any list changes this
    // number.
    ASSERT_EQ(argv.size(), 102u);
    const testsupport::ExecResult run = testsupport::RunProcess(argv, std::chrono::seconds(60));
    EXPECT_TRUE(run.Ok()) << run.Describe();
}

}  // namespace
}  // namespace quenvail::html
