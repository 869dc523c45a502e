// The XML reader on the catalog's own documents and on hostile ones: a document type (with
// an external entity naming a file of the test's, or a billion laughs), undeclared entities,
// 100,000 nested elements, and malformed markup, each refused with its kind and place.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json/XmlJson.Xml.h"
#include "tests/support/TempFolder.h"

namespace quenvail::core {
namespace {

using rtl::TParseKind;
using rtl::TParseResult;

// Runs ReadXml on small documents held in strings and checks the tree it fills or the kind and
// byte offset of its refusal. Read passes a view of the string's own bytes, with no copy, and
// leaves the limits argument at its default; one case calls ReadXml directly to set a limit. The
// result tests as true on success and compares with a TParseKind. The last test joins both
// directions by reading back what WriteXml produced.
TParseResult Read(const std::string& text, TXmlElement& root) {
    return ReadXml(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), root);
}

TEST(XmlRead, ACatalogDocumentKeepsNamesAttributeOrderAndReferences) {
    const std::string text =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- saved -->\n<CONFIG>\n  <Cache Count=\"2\">\n"
        "    <Item0 Known=\"True\" HWAddr=\"001A2B3C4D5E\" Comment=\"a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos; "
        "&#233;&#x1F600;&#10;x\tz\" FirstSeen=\"2025-01-05T10:00:00.000Z\" LastSeen=\"2025-01-13T14:00:00.000Z\"/>\n"
        "    <Item1 HWAddr='XYZ'>text &amp; <![CDATA[<raw>]]></Item1>\n  </Cache>\n</CONFIG>\n";
    TXmlElement root;
    const TParseResult result = Read(text, root);
    ASSERT_TRUE(result) << result;
    EXPECT_EQ(root.Name, "CONFIG");
    const TXmlElement* cache = root.Child("Cache");
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(*cache->Attribute("Count"), "2");
    ASSERT_EQ(cache->Children.size(), 2u);
    const TXmlElement& item = *cache->Children[0];
    std::vector<std::string> names;
    for (const auto& attribute : item.Attributes) names.push_back(attribute.first);
    // Compared as a sequence, so attributes sorted or kept in a map would fail.
    EXPECT_EQ(names, (std::vector<std::string>{"Known", "HWAddr", "Comment", "FirstSeen", "LastSeen"}));
    // A reference keeps its line break; a literal tab reads as a space.
    EXPECT_EQ(*item.Attribute("Comment"), "a & b <c> \"d\" 'e' \xC3\xA9\xF0\x9F\x98\x80\nx z");
    // The text before the CDATA section and the section's content join into one string; markup
    // inside the section stays literal.
    EXPECT_EQ(cache->Children[1]->Text, "text & <raw>");
    EXPECT_EQ(cache->Child("item0"), nullptr);  // names keep their case
}

TEST(XmlRead, DocumentTypesAreRefusedBeforeAnythingIsDeclaredOrRead) {
    testsupport::TempFolder folder("qv-xml");
    const std::string secret = folder / "secret.txt";
    {
        // The entity below names a file that does exist, so a refusal cannot come from failing to
        // open it. Closing the file flushes the content before the reader runs.
        FILE* f = std::fopen(secret.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("SECRET-CONTENT", f);
        std::fclose(f);
    }
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
        // Each level refers ten times to the one before: lol1 to lol, lol2 to lol1. Expanded, lol9
        // would be 10^9 copies of three characters, about 3 GB.
        for (int j = 0; j < 10; ++j) laughs += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        laughs += "\">";
    }
    laughs += "]><CONFIG><Cache Count=\"&lol9;\"/></CONFIG>";
    const std::vector<std::string> documents = {
        "<!DOCTYPE CONFIG><CONFIG/>",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE CONFIG [<!ENTITY x SYSTEM \"file://" + secret +
            "\">]><CONFIG><Cache Comment=\"&x;\"/></CONFIG>",
        laughs,
    };
    for (const std::string& text : documents) {
        TXmlElement root;
        const TParseResult result = Read(text, root);
        EXPECT_EQ(result, TParseKind::Unsupported) << result;
        // The offset is where the declaration starts, counted in bytes from the start of the text:
        // 0 for the first document, 22 for the second, after the XML declaration and its line
        // break.
        EXPECT_EQ(result.Offset(), text.find("<!DOCTYPE"));
        // The refusal comes before the root element is filled in, so the caller is left with no
        // partial tree.
        EXPECT_TRUE(root.Name.empty());
    }
}

TEST(XmlRead, OnlyPredefinedEntitiesAndCharacterReferencesAreKnown) {
    // Besides undeclared names, these are references to code points XML does not allow (zero, a
    // surrogate, one above U+10FFFF), references with no digits, a decimal one with a letter in
    // it, and one without its semicolon.
    const std::vector<std::string> refused = {
        "<a b=\"&lol9;\"/>", "<a>&x;</a>", "<a>&#0;</a>", "<a>&#xD800;</a>", "<a>&#x110000;</a>",
        "<a>&#;</a>",        "<a>&#x;</a>", "<a>&#12a;</a>", "<a>&amp</a>",
    };
    for (const std::string& text : refused) {
        TXmlElement root;
        const TParseResult result = Read(text, root);
        // A failure of whatever kind passes here; the kind and the offset are not pinned.
        EXPECT_FALSE(result) << text;
        EXPECT_NE(result, TParseKind::Ok) << text;
    }
}

TEST(XmlRead, DeepNestingAndOtherLimitsEndTheReadWithoutRecursion) {
    std::string deep;
    // The tags balance, so depth is what there is to refuse.
    for (int i = 0; i < 100000; ++i) deep += "<Item>";
    for (int i = 0; i < 100000; ++i) deep += "</Item>";
    TXmlElement root;
    TParseResult result = Read(deep, root);
    EXPECT_EQ(result, TParseKind::Limit) << result;
    // Each "<Item>" is 6 bytes, so byte 384 is the start of the 65th opening tag: 64 open elements
    // are accepted and the next one is refused.
    EXPECT_EQ(result.Offset(), 64u * 6u);

    TXmlLimits small;
    small.MaxBytes = 10;
    // One byte over MaxBytes. The cut also falls inside the second tag, but Limit has to be
    // reported rather than Truncated.
    result = ReadXml(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(deep.data()), 11), root, small);
    EXPECT_EQ(result, TParseKind::Limit);

    std::string many = "<a";
    // The names a0 to a64 all differ, so the refusal cannot be the one for a repeated attribute.
    for (int i = 0; i < 65; ++i) many += " a" + std::to_string(i) + "=\"\"";
    EXPECT_EQ(Read(many + "/>", root), TParseKind::Limit);
    EXPECT_EQ(Read("<" + std::string(300, 'n') + "/>", root), TParseKind::Limit);
}

TEST(XmlRead, MalformedMarkupIsRefusedWithItsPlace) {
    const struct {
        std::string text;
        TParseKind kind;
        // Counted in bytes from the start of the text, a byte order mark included. Malformed cases
        // give the place of the offending construct, such as 9 for the second b; truncated ones
        // give the length of the text. The document with broken UTF-8 is the exception: it is
        // refused at 0, not at the bad byte.
        uint64_t offset;
    } cases[] = {
        {"", TParseKind::Truncated, 0},
        {"<a></b>", TParseKind::Malformed, 3},
        {"<a b=\"1\" b=\"2\"/>", TParseKind::Malformed, 9},
        {"<a b=1/>", TParseKind::Malformed, 5},
        {"<a b=\"<\"/>", TParseKind::Malformed, 6},
        {"<a b=\"1\"c=\"2\"/>", TParseKind::Malformed, 8},
        {"<a/><b/>", TParseKind::Malformed, 4},
        {"<a/>text", TParseKind::Malformed, 4},
        {"text<a/>", TParseKind::Malformed, 0},
        {"\xEF\xBB\xBF<![CDATA[x]]><a/>", TParseKind::Malformed, 3},
        {"<a><b>", TParseKind::Truncated, 6},
        {"<a b=\"", TParseKind::Truncated, 6},
        {"<a>\x01</a>", TParseKind::Malformed, 3},
        {"<a>\xC3\x28</a>", TParseKind::Malformed, 0},
        {"<a><!-- never closed", TParseKind::Truncated, 20},
    };
    for (const auto& c : cases) {
        // A fresh root for each case keeps one document's remains out of the next.
        TXmlElement root;
        const TParseResult result = Read(c.text, root);
        EXPECT_EQ(result, c.kind) << c.text << ": " << result;
        EXPECT_EQ(result.Offset(), c.offset) << c.text << ": " << result;
    }
}

TEST(XmlRead, WrittenDocumentsReadBackAsTheyWere) {
    TXmlElement root;
    root.Name = "CONFIG";
    // A literal tab in an attribute reads as a space, so this value survives only if the writer
    // turns such characters into references. The names are out of alphabetical order to show that
    // order is kept.
    root.Attributes = {{"b", "tab\tline\r\nquote\" amp& lt< gt> 'apos'"}, {"a", ""}};
    root.Children.push_back(std::make_unique<TXmlElement>());
    root.Children[0]->Name = "Text";
    // XML's line-end rules turn a literal carriage return into a line feed, so the one at the end
    // also has to be written as a reference.
    root.Children[0]->Text = "line one\nline <two> & \"three\"\r";
    root.Children.push_back(std::make_unique<TXmlElement>());
    root.Children[1]->Name = "Deep";
    root.Children[1]->Children.push_back(std::make_unique<TXmlElement>());
    root.Children[1]->Children[0]->Name = "Item0";
    root.Children[1]->Children[0]->Attributes = {{"HWAddr", "001A2B3C4D5E"}};

    const std::string text = WriteXml(root);
    // With position 0, rfind can match at the start of the text only, so this is a prefix test.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIG b=", 0), 0u) << text;
    EXPECT_NE(text.find("\n  <Deep>\n    <Item0 HWAddr=\"001A2B3C4D5E\"/>\n  </Deep>\n</CONFIG>\n"), std::string::npos)
        << text;
    TXmlElement read;
    ASSERT_TRUE(Read(text, read));
    EXPECT_EQ(read.Attributes, root.Attributes);
    EXPECT_EQ(read.Text, "");  // the indentation is not text
    ASSERT_EQ(read.Children.size(), 2u);
    EXPECT_EQ(read.Children[0]->Text, root.Children[0]->Text);
    EXPECT_EQ(read.Children[1]->Children[0]->Attributes, root.Children[1]->Children[0]->Attributes);
    // Writing what was read gives the same bytes, so repeated saves do not drift.
    EXPECT_EQ(WriteXml(read), text);

    // Text beside child elements: the element is written on one line, so no indentation
    // joins its text.
    root.Children[1]->Text = "x";
    const std::string mixed = WriteXml(root);
    EXPECT_NE(mixed.find("\n  <Deep>x<Item0 HWAddr=\"001A2B3C4D5E\"/></Deep>\n"), std::string::npos) << mixed;
    // The variable read still holds the first document, so the checks below also need ReadXml to
    // replace old content instead of adding to it.
    ASSERT_TRUE(Read(mixed, read));
    EXPECT_EQ(read.Children[1]->Text, "x");
    EXPECT_EQ(WriteXml(read), mixed);
}

}  // namespace
}  // namespace quenvail::core
