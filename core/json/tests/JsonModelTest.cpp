// Building trees in code: appending, lookup, string access and the misuse messages.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "core/json/XmlJson.Json.h"

namespace quenvail::core {
namespace {

using K = TJsonNodeKind;

// Turns the outcome of a call into text that can be compared. Exceptions outside the two JSON
// types pass through and fail the calling test.
std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EJsonParseError& e) {
        // The prefix keeps a parse error from matching an expected misuse message, even if both
        // carry the same words.
        return std::string("parse error: ") + e.what();
    } catch (const EJsonError& e) {
        return e.what();
    }
    // A call that wrongly succeeds gives this text, so it shows up as a mismatch instead of
    // passing unnoticed.
    return "(no error)";
}

TEST(JsonNode, NewNodesAndTheirValues) {
    for (K kind : {K::jkNull, K::jkBoolean, K::jkNumber, K::jkString, K::jkArray, K::jkObject}) {
        const auto node = TJsonNode::Create(kind);
        EXPECT_EQ(node->Kind, kind);
        // A new boolean already holds a literal that can be written; the other kinds start with
        // empty text.
        EXPECT_EQ(node->Value, kind == K::jkBoolean ? u"false" : u"");
        EXPECT_EQ(node->Parent, nullptr);
        EXPECT_EQ(node->FirstChild, nullptr);
        EXPECT_EQ(node->Count, 0);
    }
    // Pins the enumerator's number and, below, its one-byte size: a kind inserted before jkObject
    // would shift the 5.
    EXPECT_EQ(static_cast<int>(K::jkObject), 5);
    EXPECT_EQ(sizeof(K), 1u);
}

// Checks both directions of the sibling chain as well as the ends, since a walk by NextSibling
// alone would not notice a wrong PrevSibling or LastChild.
TEST(JsonNode, AddChildLinksInOrderAndSetsNames) {
    TJsonNode object(K::jkObject);
    TJsonNode* a = object.AddMemberString(u"a", u"1");
    TJsonNode* b = object.AddMemberArray(u"b");
    TJsonNode* c = object.AddMemberObject(u"c");
    EXPECT_EQ(object.Count, 3);
    EXPECT_EQ(object.FirstChild, a);
    EXPECT_EQ(object.LastChild, c);
    EXPECT_EQ(a->NextSibling, b);
    EXPECT_EQ(b->NextSibling, c);
    EXPECT_EQ(c->PrevSibling, b);
    EXPECT_EQ(b->PrevSibling, a);
    EXPECT_EQ(a->PrevSibling, nullptr);
    EXPECT_EQ(c->NextSibling, nullptr);
    for (TJsonNode* n : {a, b, c}) EXPECT_EQ(n->Parent, &object);
    EXPECT_EQ(b->Name, u"b");

    // An array clears a name the child brought along.
    auto named = TJsonNode::Create(K::jkNumber);
    named->Name = u"stale";
    named->Value = u"7";
    TJsonNode* raw = named.get();
    // The result is 1 for the first child, so it is not a zero-based index. Ownership moves into
    // the array, which empties `named` but leaves `raw` usable.
    EXPECT_EQ(b->AddChild(std::move(named), u"ignored", false), 1);
    EXPECT_EQ(named, nullptr);
    EXPECT_EQ(raw->Name, u"");
    EXPECT_EQ(b->AddObject()->Parent, b);
    EXPECT_EQ(b->Count, 2);

    // Names are code units: an empty name and names with any characters are kept.
    EXPECT_EQ(c->AddValue(K::jkNull, u"", true)->Name, u"");
    // The number's Value is written as it stands, giving 7 without quotes, and the empty member
    // name still gets its own pair of quotes.
    EXPECT_EQ(object.ToText(false, u"", u""), u"{\"a\":\"1\",\"b\":[7,{}],\"c\":{\"\":null}}");
}

TEST(JsonNode, MisuseMessages) {
    TJsonNode object(K::jkObject);
    TJsonNode array(K::jkArray);
    TJsonNode text(K::jkString);
    TJsonNode number(K::jkNumber);
    TJsonNode* member = object.AddMemberObject(u"m");
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    // The cast in the first case picks the raw-pointer overload; a bare nullptr would also fit the
    // one taking a unique_ptr. The cases share the nodes above, so each refusal must leave them
    // unchanged for the cases after it.
    const Case cases[] = {
        {"no child", [&] { array.AddChild(static_cast<TJsonNode*>(nullptr), u"", false); }, "Child is not assigned"},
        {"attached child", [&] { array.AddChild(member, u"", false); }, "Child already has a parent"},
        {"object without name", [&] { object.AddValue(K::jkNull, u"", false); }, "Object values require a member name"},
        {"array with name", [&] { array.AddValue(K::jkNull, u"x", true); }, "Array values cannot have a member name"},
        {"add to string", [&] { text.AddValue(K::jkNull, u"", false); }, "Values can only be added to arrays or objects"},
        {"add to number", [&] { number.AddMemberString(u"a", u"b"); }, "Values can only be added to arrays or objects"},
        {"find in array", [&] { array.Find(u"a"); }, "Member lookup requires an object"},
        {"tryfind in string", [&] { TJsonNode* n; text.TryFind(u"a", n); }, "Member lookup requires an object"},
        {"get number", [&] { number.GetString(); }, "Value is not a string"},
        {"set object", [&] { object.SetString(u"x"); }, "Value is not a string"},
        {"node into itself", [&] { array.AddChild(&array, u"", false); }, "Child cannot hold its own container"},
    };
    for (const Case& c : cases) EXPECT_EQ(MessageOf(c.call), c.message) << c.what;
    // Nothing was appended by the failed calls (the nodes AddValue made were freed).
    EXPECT_EQ(array.Count, 0);
    // The one child is `m`, added before the table ran.
    EXPECT_EQ(object.Count, 1);
    EXPECT_EQ(text.Count, 0);
}

// The container sits two levels below the node being added, so looking only at its direct parent
// would miss the cycle. As `top` has no parent, the refusal cannot come from the check for
// attached children.
TEST(JsonNode, AddingATreeIntoItselfIsRefused) {
    auto top = TJsonNode::Create(K::jkArray);
    TJsonNode* inner = top->AddObject()->AddMemberArray(u"deep");
    EXPECT_EQ(MessageOf([&] { inner->AddChild(top.get(), u"", false); }), "Child cannot hold its own container");
    EXPECT_EQ(inner->Count, 0);
    EXPECT_EQ(top->Parent, nullptr);
}

TEST(JsonNode, DuplicateMembersKeepOrderAndFindTakesTheFirst) {
    TJsonDocument doc;
    doc.Parse(u"{\"a\":1,\"A\":2,\"a\":3}");
    TJsonNode& root = *doc.Root;
    EXPECT_EQ(root.Count, 3);
    EXPECT_EQ(root.Find(u"a"), root.FirstChild);
    EXPECT_EQ(root.Find(u"a")->Value, u"1");
    EXPECT_EQ(root.Find(u"A")->Value, u"2");  // case-sensitive
    EXPECT_EQ(root.LastChild->Name, u"a");
    EXPECT_EQ(root.LastChild->Value, u"3");
    // Starts at a real node so that the failed lookup has to clear it; a TryFind that left its
    // output alone would be caught.
    TJsonNode* found = root.FirstChild;
    EXPECT_FALSE(root.TryFind(u"b", found));
    EXPECT_EQ(found, nullptr);
    EXPECT_TRUE(root.TryFind(u"A", found));
    EXPECT_EQ(found, root.FirstChild->NextSibling);
    EXPECT_EQ(doc.ToText(false, u"", u""), u"{\"a\":1,\"A\":2,\"a\":3}");
}

TEST(JsonNode, StringsGetAndSet) {
    TJsonNode object(K::jkObject);
    // The explicit length keeps the zero unit and the b; built from the pointer alone, the string
    // would end after the a.
    TJsonNode* s = object.AddMemberString(u"k", std::u16string(u"a\0b", 3));
    EXPECT_EQ(s->GetString(), std::u16string(u"a\0b", 3));
    // One character but two UTF-16 units, 0xD83D and 0xDE00; the pair is written as itself, not as
    // escapes.
    s->SetString(u"\U0001F600");
    EXPECT_EQ(s->GetString(), u"\U0001F600");
    EXPECT_EQ(object.ToText(false, u"", u""), u"{\"k\":\"\U0001F600\"}");
}

TEST(JsonDocument, RootsTextAndStreams) {
    TJsonDocument doc;
    EXPECT_EQ(doc.MaxDepth, 256);
    EXPECT_EQ(doc.Root, nullptr);
    EXPECT_EQ(MessageOf([&] { doc.ToText(false, u"", u""); }), "Document has no root value");
    std::ostringstream sink;
    EXPECT_EQ(MessageOf([&] { doc.SaveToStream(&sink, false); }), "Document has no root value");

    TJsonNode* root = doc.NewRoot(K::jkObject);
    EXPECT_EQ(doc.Root.get(), root);
    root->AddMemberString(u"to", u"\u00E9\"x\"");
    root->AddMemberArray(u"list")->AddObject()->AddMemberString(u"n", u"");

    doc.SaveToStream(&sink, false);
    // Comparing the whole sink also shows that the refused save above wrote nothing to it.
    EXPECT_EQ(sink.str(), "{\"to\":\"\xC3\xA9\\\"x\\\"\",\"list\":[{\"n\":\"\"}]}");
    std::ostringstream pretty;
    doc.SaveToStream(&pretty, true);
    // Saving takes no indent or line break arguments: the pretty form uses two spaces and \n, with
    // no line break at the end.
    EXPECT_EQ(pretty.str(), "{\n  \"to\": \"\xC3\xA9\\\"x\\\"\",\n  \"list\": [\n    {\n      \"n\": \"\"\n    }\n  ]\n}");
    // A null stream raises a stream error, which MessageOf does not catch, hence the direct check.
    EXPECT_THROW(doc.SaveToStream(nullptr, false), rtl::EStreamError);

    // A new root replaces the old tree.
    doc.NewRoot(K::jkNull);
    // A scalar root has nothing to indent, so the pretty form is the bare literal.
    EXPECT_EQ(doc.ToText(true, u"  ", u"\n"), u"null");

    // A string with a lone surrogate cannot be written, as a value or as a name.
    doc.NewRoot(K::jkObject)->AddMemberString(u"a", std::u16string({u'x', 0xDC00}));
    // Here a low surrogate follows an ordinary unit; the name below is a high one with nothing
    // after it. Adding either succeeds, and the refusal comes only on writing.
    EXPECT_EQ(MessageOf([&] { doc.SaveToStream(&sink, false); }), "String contains an unpaired UTF-16 surrogate");
    doc.NewRoot(K::jkObject)->AddMemberString(std::u16string({0xD800}), u"x");
    EXPECT_EQ(MessageOf([&] { doc.ToText(false, u"", u""); }), "String contains an unpaired UTF-16 surrogate");
}

}  // namespace
}  // namespace quenvail::core
