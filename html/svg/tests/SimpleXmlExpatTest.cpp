// The reader beside expat: every SVG of the Adwaita and Tango icon themes and a few thousand
// generated well-formed documents (some declaring internal entities, read through the
// document loading that expands them) must give the tree that xml_oracle.py builds from expat's
// events (no namespace processing, attributes in order) with the reader's rules applied. Our
// side gets XML's normalisations before the comparison: line ends in text become LF, and
// line ends and tabs in attribute values become spaces.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "html/svg/Glimmet.SimpleXml.h"
#include "html/svg/tests/IconThemeSvgFiles.h"
#include "html/svg/tests/RecordingSvgRenderer.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

const std::string kOracle = std::string(QUENVAIL_SOURCE_DIR) + "/html/svg/tests/xml_oracle.py";

// The helpers below write through raw pointers: this test code is built without
// optimisation, and the icon themes hold tens of megabytes of names, values and text, so a
// call per character would make the comparison cost more than both parsers together.

// Appends the bytes as lower-case hex.
void AppendHex(std::string& out, std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const size_t at = out.size(), count = bytes.size();
    out.resize(at + 2 * count);
    char* to = out.data() + at;
    const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = 0; i < count; ++i) {
        to[2 * i] = kDigits[from[i] >> 4];
        to[2 * i + 1] = kDigits[from[i] & 15];
    }
}

// CR LF and lone CR become LF, as an XML processor reports text; with spaces set, each TAB
// and line end becomes a space instead, as in attribute values.
std::string Normalise(std::string_view text, bool spaces) {
    std::string out(text.size(), '\0');
    const char* from = text.data();
    char* to = out.data();
    size_t length = 0;
    for (size_t i = 0, count = text.size(); i < count; ++i) {
        char c = from[i];
        if (c == '\r') {
            c = '\n';
            if (i + 1 < count && from[i + 1] == '\n') ++i;
        }
        if (spaces && (c == '\t' || c == '\n')) c = ' ';
        to[length++] = c;
    }
    out.resize(length);
    return out;
}

// Our tree in the oracle's line format, written without recursion.
std::string OurLine(const TGlimmetXmlDocument* document) {
    if (document == nullptr) return "NULL";
    std::string line;
    // Each token after the first is preceded by a space.
    auto token = [&line](char kind) {
        if (!line.empty()) line += ' ';
        line += kind;
    };
    struct TStep {
        const TGlimmetXmlNode* node;
        bool closing;
    };
    std::vector<TStep> steps{{document->DocumentElement, false}};
    std::vector<const TGlimmetXmlNode*> children;
    while (!steps.empty()) {
        const TStep step = steps.back();
        steps.pop_back();
        if (step.closing) {
            token(')');
            continue;
        }
        if (step.node->Kind == kXmlTextNode) {
            token('T');
            AppendHex(line, Normalise(step.node->Text, false));
            continue;
        }
        const auto* element = static_cast<const TGlimmetXmlElement*>(step.node);
        token('E');
        AppendHex(line, element->TagName);
        for (size_t i = 0; i < element->AttrNames.size(); ++i) {
            token('A');
            AppendHex(line, element->AttrNames[i]);
            line += '=';
            AppendHex(line, Normalise(element->AttrValues[i], true));
        }
        steps.push_back({nullptr, true});
        children.clear();
        for (const TGlimmetXmlNode* c = element->FirstChild; c != nullptr; c = c->NextSibling) children.push_back(c);
        for (auto it = children.rbegin(); it != children.rend(); ++it) steps.push_back({*it, false});
    }
    return line;
}

struct TXmlComparison {
    size_t compared = 0;
    size_t refused = 0;  // files expat does not accept as well-formed
};

// Our tree of a text: straight from the reader, or through the document loading, which
// expands the internal entities of a DOCTYPE first.
enum class TOurSide { Reader, Loader };

std::string OurLineOf(const std::string& text, TOurSide side) {
    if (side == TOurSide::Reader) return OurLine(ParseSimpleXml(text).get());
    test::RecordingSvgRenderer renderer;
    float width = 0, height = 0;
    if (!renderer.LoadFromString(text, width, height)) return "NULL";
    return OurLine(renderer.Document.get());
}

// Runs the oracle over the files and compares each of its lines with our tree of that file.
TXmlComparison CompareWithExpat(const std::vector<std::string>& files, const testsupport::TempFolder& dir,
                             TOurSide side = TOurSide::Reader) {
    TXmlComparison result;
    {
        std::ofstream list(dir / "files.txt");
        for (const auto& file : files) list << file << '\n';
    }
    const testsupport::ExecResult run = testsupport::RunProcess(
        {testsupport::kPython3, kOracle}, testsupport::RunOptions{std::chrono::seconds(300), dir / "files.txt"});
    EXPECT_TRUE(run.Ok()) << run.Describe();
    std::istringstream lines(run.out);
    size_t index = 0, mismatches = 0;
    for (std::string expected; std::getline(lines, expected); ++index) {
        if (index >= files.size()) break;
        if (expected == "ERROR") {
            ++result.refused;
            continue;
        }
        const std::string ours = OurLineOf(test::ReadWholeFile(files[index]), side);
        ++result.compared;
        if (ours != expected && ++mismatches <= 5)
            ADD_FAILURE() << files[index] << "\n ours  " << ours.substr(0, 2000) << "\n expat " << expected.substr(0, 2000);
    }
    EXPECT_EQ(index, files.size());
    EXPECT_EQ(mismatches, 0u);
    return result;
}

TEST(SimpleXmlExpatTest, IconThemesGiveExpatTrees) {
    if (!std::filesystem::exists(testsupport::kPython3)) GTEST_SKIP() << "no " << testsupport::kPython3;
    // Through the document loading, as the program's icons are read (it expands entity
    // declarations, of which these themes hold none today, and removes the DOCTYPE).
    const std::vector<std::string> files = test::IconThemeSvgPaths();
    if (files.empty()) GTEST_SKIP() << "the Adwaita and Tango icon themes are not installed";
    testsupport::TempFolder dir("qv-svgxml");
    const TXmlComparison result = CompareWithExpat(files, dir, TOurSide::Loader);
    EXPECT_EQ(result.refused, 0u);
    RecordProperty("compared", static_cast<int>(result.compared));
}

// Well-formed documents with the constructs the reader treats specially: prefixed and
// upper-case names, references, CDATA, comments, processing instructions, CR LF, tabs in
// values, whitespace-only text in and outside text elements, and nesting past the limit.
class TDocumentGenerator {
public:
    // With entities, documents declare internal entities in a DOCTYPE subset (with a
    // parameter and an external entity that are never referred to) and refer to them in text
    // and attribute values.
    explicit TDocumentGenerator(uint32_t seed, bool entities = false) : random_(seed), withEntities_(entities) {}

    std::string Document() {
        std::string out;
        if (Chance(50)) out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Pick({"\n", "\r\n", ""});
        if (Chance(20)) out += "<!-- prolog -->\n";
        if (withEntities_)
            out += EntityDeclarations();
        else if (Chance(20))
            out += "<!DOCTYPE svg PUBLIC \"-//x//y\" \"http://x/y.dtd\">\n";
        deepRun_ = Chance(5) ? Below(400) + 250 : 0;
        Element(out, 1);
        if (Chance(30)) out += "\n<!-- end -->\n";
        return out;
    }

private:
    struct TEntity {
        std::string name;
        bool markup;  // its value holds an element, so it may only be referred to in content
    };

    std::string EntityDeclarations() {
        static const char* const kValues[] = {"ab", "1.5", " x  y ", "\xC3\xA9t\xC3\xA9", "a&amp;b", "", "&lt;"};
        static const char* const kMarkup[] = {"<g id='m'/>", "x<tspan>y</tspan>z", "<text> </text>"};
        entities_.clear();
        std::string out = "<!DOCTYPE svg" + Pick({"", " PUBLIC \"-//x//y\" \"http://x/y.dtd\""}) + " [\n";
        const uint32_t count = Below(4) + 1;
        for (uint32_t i = 0; i < count; ++i) {
            const bool markup = Chance(25);
            const std::string value = markup ? kMarkup[Below(std::size(kMarkup))] : kValues[Below(std::size(kValues))];
            const char quote = value.find('\'') == std::string::npos && Chance(50) ? '\'' : '"';
            std::string name = Pick({"e", "ns_svg", "E.1", "x-y"}) + std::to_string(i);
            out += "  <!ENTITY " + name + ' ' + quote + value + quote + ">\n";
            if (Chance(20)) out += "  <!ENTITY " + name + " 'second declaration'>\n";  // the first wins
            entities_.push_back({std::move(name), markup});
        }
        if (Chance(30)) out += "  <!ENTITY % p \"ignored\">\n";
        if (Chance(30)) out += "  <!ENTITY ext SYSTEM \"ext.txt\">\n";
        out += Pick({"]>", "] >"}) + Pick({"\n", "\r\n"});
        return out;
    }

    // A reference to a declared entity that may stand where the text goes.
    std::string EntityReference(bool inAttribute) {
        const TEntity& entity = entities_[Below(entities_.size())];
        if (inAttribute && entity.markup) return "a";
        return '&' + entity.name + ';';
    }

    bool Chance(int percent) { return Below(100) < static_cast<uint32_t>(percent); }
    uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }
    std::string Pick(std::initializer_list<const char*> items) { return *(items.begin() + Below(items.size())); }

    std::string Text(bool inAttribute) {
        std::string out;
        const uint32_t pieces = Below(6);
        for (uint32_t i = 0; i < pieces; ++i) {
            if (!entities_.empty() && Chance(30)) {
                out += EntityReference(inAttribute);
                continue;
            }
            out += inAttribute ? Pick({"a", "1.5", " ", "\t", "\r\n", "\n", "&amp;", "&lt;", "&#65;", "&#x1F600;",
                                      "&quot;", "&apos;", ">", "\xC3\xA9", "\xE4\xB8\xAD", "&#32;", "'", "#x"})
                               : Pick({"a", "b c", " ", "  ", "\t", "\r\n", "\n", "\r", "&amp;", "&lt;", "&gt;", "&#65;",
                                      "&#x42;", "&#x9;", "&#32;", "\"", "'", ">", "x]", "\xC3\xA9", "\xF0\x9F\x98\x80"});
        }
        return out;
    }

    void Attributes(std::string& out) {
        static const char* const kNames[] = {"x", "y", "Width", "xlink:href", "gradientUnits", "xml:space", "class",
                                             "d", "svg:fill", "id"};
        std::vector<const char*> names(std::begin(kNames), std::end(kNames));
        std::shuffle(names.begin(), names.end(), random_);
        const uint32_t count = Below(4);
        for (uint32_t i = 0; i < count; ++i) {
            const char quote = Chance(50) ? '"' : '\'';
            std::string value = Text(true);
            for (char& c : value)
                if (c == quote) c = 'q';
            out += Pick({" ", "\n  ", "\t"}) + std::string(names[i]) + Pick({"=", " = "}) + quote + value + quote;
        }
    }

    void Element(std::string& out, int level) {
        static const char* const kTags[] = {"g", "svg:G", "Rect", "text", "tspan", "TSpan", "svg:text", "path",
                                            "linearGradient", "defs", "x:y:z"};
        const std::string tag = kTags[Below(std::size(kTags))];
        out += '<' + tag;
        Attributes(out);
        const bool deep = static_cast<uint32_t>(level) < deepRun_;
        if (!deep && (level > 6 || Chance(20))) {
            out += Pick({"/>", " />"});
            return;
        }
        out += '>';
        const uint32_t children = deep ? 1 : Below(5);
        for (uint32_t i = 0; i < children; ++i) {
            switch (deep ? 0 : Below(7)) {
                case 0: Element(out, level + 1); break;
                case 1: case 2: out += Text(false); break;
                case 3: out += "<![CDATA[" + Pick({"", " ", " <x> ", "a&amp;b", "\r\n]", "]]"}) + "]]>"; break;
                case 4: out += "<!--" + Pick({"", " c ", "<g>", "- x"}) + "-->"; break;
                case 5: out += "<?pi " + Pick({"", "data", "<g>"}) + "?>"; break;
                default: Element(out, level + 1); break;
            }
        }
        out += "</" + tag + Pick({">", " >"});
    }

    std::mt19937 random_;
    bool withEntities_;
    std::vector<TEntity> entities_;
    uint32_t deepRun_ = 0;
};

TEST(SimpleXmlExpatTest, GeneratedDocumentsGiveExpatTrees) {
    if (!std::filesystem::exists(testsupport::kPython3)) GTEST_SKIP() << "no " << testsupport::kPython3;
    constexpr int kDocuments = 3000;
    testsupport::TempFolder dir("qv-svgxml-gen");
    TDocumentGenerator generator(20261214);
    std::vector<std::string> files;
    for (int i = 0; i < kDocuments; ++i) {
        files.push_back(dir / ("doc" + std::to_string(i) + ".svg"));
        std::ofstream(files.back(), std::ios::binary) << generator.Document();
    }
    const TXmlComparison result = CompareWithExpat(files, dir);
    EXPECT_EQ(result.refused, 0u) << "the generator wrote documents that are not well-formed";
    EXPECT_EQ(result.compared, static_cast<size_t>(kDocuments));
}

TEST(SimpleXmlExpatTest, GeneratedDocumentsWithEntitiesLoadAsExpatTrees) {
    if (!std::filesystem::exists(testsupport::kPython3)) GTEST_SKIP() << "no " << testsupport::kPython3;
    constexpr int kDocuments = 2000;
    testsupport::TempFolder dir("qv-svgxml-ent");
    TDocumentGenerator generator(20261215, true);
    std::vector<std::string> files;
    for (int i = 0; i < kDocuments; ++i) {
        files.push_back(dir / ("doc" + std::to_string(i) + ".svg"));
        std::ofstream(files.back(), std::ios::binary) << generator.Document();
    }
    const TXmlComparison result = CompareWithExpat(files, dir, TOurSide::Loader);
    EXPECT_EQ(result.refused, 0u) << "the generator wrote documents that are not well-formed";
    EXPECT_EQ(result.compared, static_cast<size_t>(kDocuments));
}

}  // namespace
}  // namespace quenvail::html
