// The document type declaration: where it ends, which of its entities are expanded and how,
// the budget of inserted text, and a large number of entities through the loader.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/svg/Glimmet.SvgDoctype.h"
#include "html/svg/tests/RecordingSvgRenderer.h"

namespace quenvail::html {
namespace {

TEST(SvgDoctype, DeclarationRange) {
    struct Case {
        std::string text;
        bool found;
        size_t start, end;
    };
    const std::string noClose = "<!DOCTYPE svg [<!ENTITY a 'x'> <svg/>";
    const std::string noGreater = "x<!DOCTYPE svg";
    const std::vector<Case> cases = {
        {"<svg/>", false, 0, 0},
        {"<!doctype svg><svg/>", false, 0, 0},  // the keyword's case counts
        {"<?xml?><!DOCTYPE svg><svg/>", true, 7, 21},
        {"<!DOCTYPE svg [<!ENTITY a '>'>]><svg/>", true, 0, 32},  // ">" inside the subset
        {"<!DOCTYPE s [a>] [b>] ><svg/>", true, 0, 23},          // every "[" skips to its "]"
        {noClose, true, 0, noClose.size()},
        {noGreater, true, 1, noGreater.size()},
        {"<svg/><!DOCTYPE late><!DOCTYPE x>", true, 6, 21},  // the first one, wherever it is
    };
    for (const Case& c : cases) {
        const auto range = FindDoctypeDeclaration(c.text);
        ASSERT_EQ(range.has_value(), c.found) << c.text;
        if (!c.found) continue;
        EXPECT_EQ(range->Start, c.start) << c.text;
        EXPECT_EQ(range->End, c.end) << c.text;
    }
}

TEST(SvgDoctype, EntityExpansion) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {R"(<!DOCTYPE svg [<!ENTITY w "24">]><svg width="&w;"/>)", R"(<svg width="24"/>)"},
        // Single quotes; references before the declaration stay.
        {"&w;<!DOCTYPE s [\n\t<!ENTITY\tw\n'1'\n>]>&w;-&w;", "&w;1-1"},
        // The name ends at a quote.
        {R"(<!DOCTYPE s [<!ENTITY w"24">]>&w;)", "24"},
        {R"(<!DOCTYPE s [<!ENTITY a "1"><!ENTITY a "2">]>&a;)", "1"},  // the first declaration wins
        // External and parameter entities are passed over, and the declarations after them read.
        {R"(<!DOCTYPE s [<!ENTITY e SYSTEM "e.svg"><!ENTITY % p "x"><!ENTITY q "y">]>&e;&p;%p;&q;)",
         "&e;&p;%p;y"},
        // Inserted values are not scanned again: neither a later entity nor the entity itself.
        {R"(<!DOCTYPE s [<!ENTITY a "&b;"><!ENTITY b "x"><!ENTITY c "&c;!">]>&a;&b;&c;)", "&b;x&c;!"},
        // Unknown names, a missing ";" and an empty name stay; "&&a;" ends in a reference.
        {R"(<!DOCTYPE s [<!ENTITY a "1">]>&b; &a &;a; &&a; a;&A;)", "&b; &a &;a; &1 a;&A;"},
        {R"(<!DOCTYPE s [<!ENTITY e "">]>a&e;b)", "ab"},
        // A declaration without a subset, or with its "[" after the ">", is only removed.
        {R"(<!DOCTYPE svg>&a;)", "&a;"},
        {R"(<!DOCTYPE svg>[<!ENTITY a "1">]&a;)", R"([<!ENTITY a "1">]&a;)"},
        // Without a ">" or "]" the declaration runs to the end of the text.
        {R"(x<!DOCTYPE svg [<!ENTITY a "1">] &a;)", "x"},
        {R"(x<!DOCTYPE svg [<!ENTITY a "1"> &a;)", "x"},
    };
    for (const Case& c : cases) {
        std::string result = "untouched";
        ASSERT_TRUE(StripDoctypeDeclaration(c.text, result)) << c.text;
        EXPECT_EQ(result, c.expected) << c.text;
    }
    std::string result = "untouched";
    EXPECT_FALSE(StripDoctypeDeclaration("<svg>&a;</svg>", result));
    EXPECT_EQ(result, "untouched");

    // The expansion alone gives what follows the declaration.
    const std::string text = R"(<x/><!DOCTYPE s [<!ENTITY a "1">]>&a;)";
    EXPECT_EQ(ExpandDoctypeEntities(text, *FindDoctypeDeclaration(text)), "1");
}

TEST(SvgDoctype, BudgetOfInsertedText) {
    const std::string value(1024, 'v');
    const std::string head = "<!DOCTYPE s [<!ENTITY a '" + value + "'><!ENTITY e ''><!ENTITY s 's'>]>";
    std::string refs;
    for (int i = 0; i < 1024; ++i) refs += "&a;";

    // Exactly 1,048,576 bytes are inserted; an empty value costs nothing after that.
    std::string result;
    ASSERT_TRUE(StripDoctypeDeclaration(head + refs + "&e;", result));
    EXPECT_EQ(result.size(), size_t(kSvgEntityBudget));
    EXPECT_EQ(result.find('&'), std::string::npos);

    // One more value ends the expansion altogether: what was inserted stays, nothing after is.
    ASSERT_TRUE(StripDoctypeDeclaration(head + refs + "&a;&e;&s;", result));
    EXPECT_EQ(result.size(), size_t(kSvgEntityBudget) + 9);
    EXPECT_EQ(result.substr(result.size() - 9), "&a;&e;&s;");
}

// Untimed: many entities over a megabyte of references take one pass (the test's time-out is
// the guard against a scan per entity).
TEST(SvgDoctype, FiftyThousandEntitiesOverAMegabyteLoad) {
    constexpr int kEntities = 50000;
    std::string text = "<!DOCTYPE svg [\n";
    for (int i = 0; i < kEntities; ++i) text += "<!ENTITY e" + std::to_string(i) + " \"x\">\n";
    text += "]>\n<svg><text>";
    const size_t bodyStart = text.size();
    size_t references = 0;
    for (int i = 0; text.size() - bodyStart < 1'000'000; i = (i + 7919) % kEntities, ++references)
        text += "&e" + std::to_string(i) + ";";
    text += "</text></svg>";

    test::RecordingSvgRenderer renderer;
    float width = 0, height = 0;
    ASSERT_TRUE(renderer.LoadFromString(text, width, height));
    EXPECT_EQ(TGlimmetSvgRendererBase::CollectText(*renderer.RootElement), std::string(references, 'x'));
}

}  // namespace
}  // namespace quenvail::html
