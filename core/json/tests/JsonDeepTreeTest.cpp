// Trees far deeper than parsing allows by default: built in code or parsed with a raised
// bound, they are written and freed without using the call stack per level (under the
// sanitizers' default stack a recursive walk of a million levels would overflow).
#include <gtest/gtest.h>

#include <string>

#include "core/json/XmlJson.Json.h"

namespace quenvail::core {
namespace {

constexpr int kLevels = 1000000;
// Still far past what a recursive walk survives, for the tests that make several nodes a level.
constexpr int kWideLevels = 200000;

std::u16string Nested(int levels, std::u16string_view middle) {
    return std::u16string(static_cast<size_t>(levels), u'[') + std::u16string(middle) +
           std::u16string(static_cast<size_t>(levels), u']');
}

TEST(JsonDeepTree, MillionNestedArraysBuiltInCodeAreWrittenAndFreed) {
    TJsonDocument doc;
    TJsonNode* node = doc.NewRoot(TJsonNodeKind::jkArray);
    for (int i = 1; i < kLevels; ++i) node = node->AddValue(TJsonNodeKind::jkArray, u"", false);
    node->AddValue(TJsonNodeKind::jkObject, u"", false)->AddMemberString(u"k", u"v");
    EXPECT_EQ(doc.ToText(false, u"", u""), Nested(kLevels, u"{\"k\":\"v\"}"));
    doc.Root.reset();  // the whole chain is freed here
}

TEST(JsonDeepTree, DeepObjectsAndWideArraysFreeEveryNode) {
    // Members of objects nested a million deep, each level also holding a sibling, so the
    // freeing walk meets both long child chains and long sibling chains.
    auto top = TJsonNode::Create(TJsonNodeKind::jkObject);
    TJsonNode* node = top.get();
    for (int i = 0; i < kWideLevels; ++i) {
        node->AddMemberString(u"s", u"x");
        node = node->AddMemberObject(u"o");
    }
    const std::u16string text = top->ToText(false, u"", u"");
    EXPECT_EQ(text.size(), static_cast<size_t>(kWideLevels) * 14 + 2);
    EXPECT_EQ(text.substr(0, 31), u"{\"s\":\"x\",\"o\":{\"s\":\"x\",\"o\":{\"s\":");
    top.reset();

    TJsonNode wide(TJsonNodeKind::jkArray);
    for (int i = 0; i < kWideLevels; ++i) wide.AddValue(TJsonNodeKind::jkNull, u"", false);
    EXPECT_EQ(wide.Count, kWideLevels);
}

TEST(JsonDeepTree, ParsingARaisedBoundDoesNotRecurse) {
    TJsonDocument doc;
    doc.MaxDepth = kWideLevels;
    doc.Parse(Nested(kWideLevels, u"7"));
    int depth = 0;
    const TJsonNode* n = doc.Root.get();
    for (; n->FirstChild != nullptr; n = n->FirstChild) ++depth;
    EXPECT_EQ(depth, kWideLevels);
    EXPECT_EQ(n->Value, u"7");
    // A failure at the bottom frees the million open containers and keeps the old root.
    const TJsonNode* old = doc.Root.get();
    EXPECT_THROW(doc.Parse(Nested(kWideLevels, u"x")), EJsonParseError);
    EXPECT_EQ(doc.Root.get(), old);
    EXPECT_THROW(doc.Parse(Nested(kWideLevels + 1, u"")), EJsonParseError);
}

}  // namespace
}  // namespace quenvail::core
