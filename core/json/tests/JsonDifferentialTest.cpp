// Differential tests against python3's json module, with fixed seeds. A few thousand
// random documents written by json.dumps (indents, separators, ASCII-only or raw UTF-8,
// escapes, surrogate pairs, repeated member names, nesting up to the depth limit) parse to
// the tree python3 reads from them. Damaged copies of such documents are accepted or
// refused as the oracle judges. And random trees built through the node operations,
// written by us compact and indented, read in python3 to the tree we built.
// One python process per test; documents pass through a file (separated by zero bytes,
// which neither writer ever puts in a document, or framed by their length when damaged),
// trees come back on standard output.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/json/XmlJson.Common.h"
#include "core/json/XmlJson.Json.h"
#include "core/json/tests/JsonOracleSupport.h"

using namespace quenvail::core;
using namespace quenvail::core::jsontest;

namespace {

std::vector<std::string> SplitOnZero(const std::string& data) {
    std::vector<std::string> parts;
    if (data.empty()) return parts;
    size_t start = 0;
    for (size_t zero; (zero = data.find('\0', start)) != std::string::npos; start = zero + 1)
        parts.push_back(data.substr(start, zero - start));
    parts.push_back(data.substr(start));
    return parts;
}

std::string Head(const std::string& s) { return s.size() > 300 ? s.substr(0, 300) + "..." : s; }

TEST(JsonDifferential, DocumentsWrittenByPythonParseToPythonsTree) {
    quenvail::testsupport::TempFolder scratch{"qv-jsondiff-gen"};
    const std::string file = scratch.File("docs.bin");
    const std::vector<std::string> expected = SplitLines(RunOracle({"gen", "3000", "20261213", file}));
    const std::vector<std::string> docs = SplitOnZero(ReadFile(file));
    ASSERT_EQ(docs.size(), 3000u);
    ASSERT_EQ(expected.size(), docs.size());
    int failures = 0;
    for (size_t i = 0; i < docs.size() && failures < 5; ++i) {
        std::string ours;
        try {
            TJsonDocument doc;
            doc.ParseUTF8(docs[i]);
            ours = "ok\t" + Canonical(*doc.Root);
        } catch (const std::exception& e) {
            ours = std::string("refused: ") + e.what();
        }
        if (ours != expected[i]) {
            ADD_FAILURE() << "document " << i << ": " << Head(docs[i]) << "\nours:   " << Head(ours)
                          << "\npython: " << Head(expected[i]);
            ++failures;
        }
    }
}

// Small documents written by json.dumps, then damaged by one to three random edits (bytes
// dropped, repeated or replaced, brackets, quotes, escapes, control characters, zero bytes,
// bad UTF-8, byte order marks, literals python3 alone accepts inserted): accepted or refused
// exactly as the oracle judges, the same tree when accepted, and a UTF-8 fault at the same
// byte. The oracle applies the parser's own rules where python3's json differs from it.
TEST(JsonDifferential, DamagedDocumentsAreAcceptedOrRefusedAsTheOracleJudges) {
    quenvail::testsupport::TempFolder scratch{"qv-jsondiff-mutate"};
    const std::string file = scratch.File("damaged.bin");
    const std::vector<std::string> expected = SplitLines(RunOracle({"mutate", "6000", "20261217", file}));
    const std::vector<std::string> docs = ReadFramed(file);
    ASSERT_EQ(docs.size(), 6000u);
    ASSERT_EQ(expected.size(), docs.size());
    int failures = 0;
    for (size_t i = 0; i < docs.size() && failures < 8; ++i) {
        std::string ours;
        try {
            TJsonDocument doc;
            doc.ParseUTF8(docs[i]);
            ours = "ok\t" + Canonical(*doc.Root);
        } catch (const EJsonParseError& e) {
            ours = std::string("err\tjson ") + e.what();
        } catch (const EXmlJsonUnicodeError& e) {
            const std::string prefix = "Invalid UTF-8 at byte ";
            const std::string text = e.what();
            ours = "err\tutf8 " + (text.starts_with(prefix) ? text.substr(prefix.size()) : text);
        }
        const bool agree = ours.starts_with("err\tjson ") ? expected[i].starts_with("err\tjson ") : ours == expected[i];
        if (!agree) {
            ADD_FAILURE() << "document " << i << ": " << Head(docs[i]) << "\nours:   " << Head(ours)
                          << "\noracle: " << Head(expected[i]);
            ++failures;
        }
    }
}

// Random trees through the node operations: every kind, names repeated, strings with
// control characters, quotes, backslashes, '/', DEL, non-ASCII and surrogate pairs,
// numbers in every shape the grammar allows, and chains nested up to the depth limit.
class TreeGenerator {
public:
    explicit TreeGenerator(uint32_t seed) : rng_(seed) {}

    void Fill(TJsonDocument& doc, int index) {
        if (index % 40 == 0) {
            BuildChain(doc, Pick({1, 64, 255, 256}));
            return;
        }
        const int kind = Below(10);
        if (kind == 0) {  // a scalar root now and then
            SetScalar(doc.NewRoot(ScalarKind()));
            return;
        }
        budget_ = 1 + Below(80);
        Fill(doc.NewRoot(kind < 5 ? TJsonNodeKind::jkArray : TJsonNodeKind::jkObject), 1 + Below(8));
    }

private:
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    int Pick(std::initializer_list<int> options) { return options.begin()[Below(static_cast<int>(options.size()))]; }

    TJsonNodeKind ScalarKind() {
        static const TJsonNodeKind kinds[] = {TJsonNodeKind::jkNull, TJsonNodeKind::jkBoolean,
                                              TJsonNodeKind::jkNumber, TJsonNodeKind::jkString,
                                              TJsonNodeKind::jkString};
        return kinds[Below(5)];
    }

    char16_t Unit() {
        const int k = Below(100);
        if (k < 40) return static_cast<char16_t>(0x20 + Below(0x5f));
        if (k < 50) return u"\"\\/\b\f\n\r\t\x7f"[Below(9)];
        if (k < 58) return static_cast<char16_t>(Below(0x20));
        if (k < 70) return static_cast<char16_t>(0x80 + Below(0x780));
        if (k < 85) return static_cast<char16_t>(Pick({0x800, 0xd7ff, 0xe000, 0xfeff, 0xfffe, 0xffff, 0x20ac}));
        return static_cast<char16_t>(0x800 + Below(0xd000));
    }

    std::u16string Text() {
        std::u16string s;
        const int n = Pick({0, 1, 3, 8, 30});
        for (int i = 0; i < n; ++i) {
            if (Below(8) == 0) {  // a supplementary-plane character as its surrogate pair
                const uint32_t cp = static_cast<uint32_t>(Pick({0x10000, 0x10ffff, 0x1f600})) ^
                                    static_cast<uint32_t>(Below(2) ? Below(0x10000) : 0);
                s += static_cast<char16_t>(0xd800 + ((cp - 0x10000) >> 10));
                s += static_cast<char16_t>(0xdc00 + ((cp - 0x10000) & 0x3ff));
            } else {
                s += Unit();
            }
        }
        return s;
    }

    std::u16string Name() { return Below(3) == 0 ? std::u16string(1, u"aab"[Below(3)]) : Text(); }

    std::u16string Digits(int min, int max) {
        std::u16string s;
        const int n = min + Below(max - min + 1);
        for (int i = 0; i < n; ++i) s += static_cast<char16_t>(u'0' + Below(10));
        return s;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    std::u16string Number() {
        std::u16string s = Below(3) == 0 ? u"-" : u"";
        if (Below(4) == 0)
            s += u'0';
        else
            s += static_cast<char16_t>(u'1' + Below(9)) + Digits(0, Pick({2, 30}));
        if (Below(2)) s += u'.' + Digits(1, 20);
        if (Below(3) == 0) {
            s += u"eE"[Below(2)];
            if (Below(3)) s += u"+-"[Below(2)];
            s += Digits(1, 5);
        }
        return s;
    }

    void SetScalar(TJsonNode* node) {
        if (node->Kind == TJsonNodeKind::jkBoolean) node->Value = Below(2) ? u"true" : u"false";
        if (node->Kind == TJsonNodeKind::jkNumber) node->Value = Number();
        if (node->Kind == TJsonNodeKind::jkString) node->SetString(Text());
    }

    TJsonNode* Add(TJsonNode* container, TJsonNodeKind kind) {
        const bool inObject = container->Kind == TJsonNodeKind::jkObject;
        // Repeat the previous member's name now and then.
        const std::u16string name =
            inObject && container->LastChild && Below(5) == 0 ? container->LastChild->Name : Name();
        return container->AddValue(kind, inObject ? std::u16string_view(name) : std::u16string_view(), inObject);
    }

    void Fill(TJsonNode* container, int depth) {
        const int n = std::min(budget_, Pick({0, 1, 2, 4, 7}));
        budget_ -= n;
        for (int i = 0; i < n; ++i) {
            if (depth > 1 && Below(3) == 0)
                Fill(Add(container, Below(2) ? TJsonNodeKind::jkArray : TJsonNodeKind::jkObject), depth - 1);
            else
                SetScalar(Add(container, ScalarKind()));
        }
    }

    // Exactly depth nested containers, arrays and objects mixed, some with a scalar beside.
    void BuildChain(TJsonDocument& doc, int depth) {
        TJsonNode* node = doc.NewRoot(Below(2) ? TJsonNodeKind::jkArray : TJsonNodeKind::jkObject);
        for (int level = 1; level < depth; ++level) {
            if (Below(4) == 0) SetScalar(Add(node, ScalarKind()));
            node = Add(node, Below(2) ? TJsonNodeKind::jkArray : TJsonNodeKind::jkObject);
        }
        if (Below(2)) SetScalar(Add(node, ScalarKind()));
    }

    std::mt19937 rng_;
    int budget_ = 0;
};

TEST(JsonDifferential, PythonReadsOurTextAsTheTreeWeBuilt) {
    constexpr int kTrees = 2000;
    quenvail::testsupport::TempFolder scratch{"qv-jsondiff-read"};
    const std::string file = scratch.File("ours.bin");
    std::vector<std::string> trees;
    std::vector<std::string> texts;  // per tree: compact text, then the saved indented text
    TreeGenerator gen(20261214);
    for (int i = 0; i < kTrees; ++i) {
        TJsonDocument doc;
        gen.Fill(doc, i);
        trees.push_back(Canonical(*doc.Root));
        texts.push_back(UnicodeToUtf8(doc.ToText(false, u"  ", u"\n")));
        std::ostringstream saved;
        doc.SaveToStream(&saved, true);
        texts.push_back(saved.str());
        // Another indent and line break, read back by ourselves.
        TJsonDocument again;
        again.Parse(doc.ToText(true, u"\t", u"\r\n"));
        EXPECT_EQ(Canonical(*again.Root), trees.back()) << "tree " << i;
    }
    {
        std::ofstream out(file, std::ios::binary);
        for (size_t i = 0; i < texts.size(); ++i) {
            ASSERT_EQ(texts[i].find('\0'), std::string::npos) << "text " << i << " holds a raw zero byte";
            if (i) out << '\0';
            out << texts[i];
        }
    }
    const std::vector<std::string> theirs = SplitLines(RunOracle({"read", file}));
    ASSERT_EQ(theirs.size(), texts.size());
    int failures = 0;
    for (size_t i = 0; i < texts.size() && failures < 5; ++i) {
        if (theirs[i] != "ok\t" + trees[i / 2]) {
            ADD_FAILURE() << (i % 2 ? "indented" : "compact") << " text of tree " << i / 2 << ": "
                          << Head(texts[i]) << "\nours:   " << Head(trees[i / 2]) << "\npython: " << Head(theirs[i]);
            ++failures;
        }
    }
}

}  // namespace
