// The rules store behind resolution: the parsed property maps must give what parsing the
// element's whole declaration text gives, and large or hostile sheets stay bounded.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "html/svg/Glimmet.SvgDeclarations.h"
#include "html/svg/tests/StyledSvgDocument.h"

namespace quenvail::html {
namespace {

using test::FillText;
using test::RecordingSvgRenderer;
using test::StyledSvgDocument;

template <size_t N>
std::string_view Pick(std::mt19937& random, const std::string_view (&items)[N]) {
    return items[std::uniform_int_distribution<size_t>(0, N - 1)(random)];
}

std::string Declarations(std::mt19937& random) {
    static constexpr std::string_view kNames[] = {"fill", " Fill ", "stroke", "opacity", "font", "font-size",
                                                  "display", "mask", "marker", "MARKER-END"};
    static constexpr std::string_view kValues[] = {"red", "blue", "", " 1.5 ", "url(#x) red", "bold 12px a",
                                                   "x !important", "none"};
    std::string text;
    const int count = std::uniform_int_distribution<int>(0, 4)(random);
    for (int i = 0; i < count; ++i)
        text += std::string(Pick(random, kNames)) + ":" + std::string(Pick(random, kValues)) + (i % 2 ? ";" : " ; ");
    return text;
}

// Resolution reads the rules through their parsed maps; every other reader parses the text
// CollectElementStyle gives. Over generated sheets and elements both must agree on every
// property resolution reads.
TEST(SvgStyleRules, ParsedMapsAgreeWithTheDeclarationText) {
    static constexpr std::string_view kSelectors[] = {
        "rect", "circle", "g",    ".a",   ".b", ".A",         "rect.a", "circle.B", "#x",
        "#y",   "#X",     "g rect", "svg .b", "rect:hover", "*",      "RECT",     "g.a, #y"};
    static constexpr std::string_view kTags[] = {"rect", "circle", "g"};
    static constexpr std::string_view kClasses[] = {"", "a", "b a", "A  b", "c", "a a"};
    static constexpr std::string_view kIds[] = {"", "x", "y", "X"};
    std::mt19937 random(20261214);
    for (int round = 0; round < 300; ++round) {
        std::string sheet;
        for (int rule = std::uniform_int_distribution<int>(0, 12)(random); rule > 0; --rule) {
            if (rule % 5 == 0) sheet += "@media x{rect{fill:lime}} /* c */ ";
            sheet += std::string(Pick(random, kSelectors)) + "{" + Declarations(random) + "}\n";
        }
        std::string body;
        for (int element = 0; element < 6; ++element) {
            body += "<" + std::string(Pick(random, kTags)) + " class=\"" + std::string(Pick(random, kClasses)) +
                    "\" id=\"" + std::string(Pick(random, kIds)) + "\"";
            if (random() % 2) body += " style=\"" + Declarations(random) + "\"";
            body += "/>";
        }
        StyledSvgDocument document(test::WithSheet(sheet, body));
        for (const TGlimmetXmlElement* element : document.Elements) {
            const std::string text = document.Renderer.CollectElementStyle(*element);
            TGlimmetSvgProperties fromText;
            TGlimmetSvgRendererBase::ParseDeclarations(fromText, text);
            TGlimmetSvgState state;
            document.Renderer.ResolveElementStyle(state, *element, TGlimmetSvgState{});
            for (size_t slot = 0; slot < kSvgResolvedPropertyNames.size(); ++slot) {
                const std::string_view name = kSvgResolvedPropertyNames[slot];
                const std::string_view resolved = document.Renderer.DeclaredValues[slot];
                ASSERT_EQ(resolved, TGlimmetSvgRendererBase::LookupProperty(fromText, name))
                    << name << "\nsheet:\n" << sheet << "\nbody: " << body << "\ntext: " << text;
                ASSERT_EQ(resolved, TGlimmetSvgRendererBase::FindDeclaration(text, name)) << name;
            }
        }
    }
}

TEST(SvgStyleRules, ManyRulesForOneTagOverManyElements) {
    std::string sheet;
    for (int rule = 1; rule <= 100000; ++rule) sheet += "rect{stroke-width:" + std::to_string(rule) + "}\n";
    std::string body;
    for (int element = 0; element < 10000; ++element) body += "<rect/>";
    StyledSvgDocument document(test::WithSheet(sheet, body));
    int resolved = 0;
    for (const TGlimmetXmlElement* element : document.Elements) {
        if (element->TagName != "rect") continue;
        TGlimmetSvgState state;
        document.Renderer.ResolveElementStyle(state, *element, TGlimmetSvgState{});
        ASSERT_EQ(state.StrokeWidth, 100000);  // the last rule
        ++resolved;
    }
    EXPECT_EQ(resolved, 10000);
}

TEST(SvgStyleRules, ManyAtRulesCommentsAndImportantMarksParse) {
    std::string sheet;
    for (int i = 0; i < 100000; ++i) sheet += "@media screen { rect { fill: red } } /* note */ @import 'x';\n";
    // A long run of statements with no block in reach must not be searched again per statement.
    for (int i = 0; i < 1000000; ++i) sheet += "@import 'y';";
    sheet += "rect{";
    for (int i = 0; i < 100000; ++i) sheet += "stroke:red !Important;";
    sheet += "fill:blue}";
    StyledSvgDocument document(test::WithSheet(sheet, R"(<rect id="t"/>)"));
    EXPECT_EQ(FillText(document.Resolve("t")), "#0000FFFF");
    EXPECT_TRUE(document.Resolve("t").HasStroke);
}

TEST(SvgStyleRules, ASelectorListCannotMultiplyTheSheetPastTheBudget) {
    // 2,000 selectors sharing one 64 KiB block would store 128 MiB of declarations.
    const std::string block = "fill:red;" + std::string(64 * 1024, 'x');
    std::string sheet;
    for (int i = 0; i < 2000; ++i) sheet += (i ? ",t" : "t") + std::to_string(i);
    sheet += "{" + block + "} rect{fill:blue}";
    StyledSvgDocument document(test::WithSheet(sheet, R"(<rect id="t"/>)"));
    const TGlimmetSvgStyleRules& rules = document.Renderer.StyleRules;
    ASSERT_NE(rules.Find(TGlimmetSvgSelectorKind::Tag, "t0"), nullptr);
    EXPECT_EQ(rules.Find(TGlimmetSvgSelectorKind::Tag, "t0")->Text, block);
    EXPECT_EQ(rules.Find(TGlimmetSvgSelectorKind::Tag, "t1999"), nullptr);
    EXPECT_EQ(FillText(document.Resolve("t")), "#0000FFFF");  // a small rule still fits in what is left
}

TEST(SvgStyleRules, RepeatedClassNamesCostTheirRulesOnce) {
    // A class named again and again matches the same rules each time; the element's text must
    // not grow with the repetitions of a large rule, and the last naming still decides.
    const std::string large = "fill:red;font-family:" + std::string(16 * 1024, 'x');
    std::string classes;
    for (int i = 0; i < 20000; ++i) classes += "b a ";
    StyledSvgDocument document(test::WithSheet(".a{" + large + "} .b{fill:blue} rect.a{stroke:lime}",
                                               R"(<rect id="t" class=")" + classes + R"(b"/>)"));
    const std::string text = document.Renderer.CollectElementStyle(*document.ById("t"));
    EXPECT_LT(text.size(), 2 * large.size());
    TGlimmetSvgProperties fromText;
    TGlimmetSvgRendererBase::ParseDeclarations(fromText, text);
    EXPECT_EQ(TGlimmetSvgRendererBase::LookupProperty(fromText, "fill"), "blue");
    EXPECT_EQ(TGlimmetSvgRendererBase::LookupProperty(fromText, "stroke"), "lime");

    const TGlimmetSvgState state = document.Resolve("t");
    EXPECT_EQ(FillText(state), "#0000FFFF");  // b is named last
    EXPECT_TRUE(state.HasStroke);
    EXPECT_EQ(state.FontFamily.size(), 16u * 1024);
}

TEST(SvgStyleRules, LongInheritedValuesAreSharedByTheChildren) {
    // A root with a dash list of 250,000 lengths, a long family and a long marker over 10,000
    // children: each child's state copies its parent's, which must not copy those values.
    std::string dashes;
    for (int i = 0; i < 250000; ++i) dashes += "1 ";
    const std::string family(500000, 'f');
    std::string svg = R"(<svg stroke-dasharray=")" + dashes + R"(" font-family=")" + family + R"(" marker="url(#)" +
                      std::string(500000, 'm') + ")\">";
    for (int i = 0; i < 10000; ++i) svg += "<rect/>";
    svg += "</svg>";
    RecordingSvgRenderer renderer;
    float width = 0, height = 0;
    ASSERT_TRUE(renderer.LoadFromString(svg, width, height));
    std::vector<TGlimmetSvgState> children;
    children.reserve(10000);
    for (const TGlimmetXmlNode* n = renderer.RootElement->FirstChild; n != nullptr; n = n->NextSibling) {
        children.emplace_back();
        renderer.ResolveElementStyle(children.back(), static_cast<const TGlimmetXmlElement&>(*n), renderer.RootState);
    }
    ASSERT_EQ(children.size(), 10000u);
    EXPECT_EQ(children.back().DashArray.size(), 250000u);
    EXPECT_EQ(children.back().FontFamily.size(), family.size());
    EXPECT_EQ(children.back().MarkerEnd.size(), 500006u);
    // Shared, not copied: the children's values are the root's own storage.
    EXPECT_EQ(&children.front().DashArray.Get(), &renderer.RootState.DashArray.Get());
    EXPECT_EQ(&children.back().MarkerStart.Get(), &renderer.RootState.MarkerEnd.Get());
}

}  // namespace
}  // namespace quenvail::html
