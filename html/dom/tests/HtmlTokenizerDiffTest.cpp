// The tokenizer against html5lib's tokenizer (python3) over generated inputs: tags with
// attributes in every quoting, duplicates and references; comments of every odd form;
// DOCTYPEs with identifiers; the content of title, textarea, style, script and plaintext
// elements, switched into like a tree builder does in both tokenizers; CR, LF, NUL and
// ill-formed UTF-8 (html5lib reads the text decoded with U+FFFD for each ill-formed part).
// Both sides merge adjacent characters and drop errors; a difference outside the classes
// below fails the test.
//
// Difference classes, each decided by the standard's rule:
// - A NUL right after "<!--" or "<!---": in the comment start and comment start dash
//   states a NUL is "anything else", so the comment state reads on from it (the NUL
//   becoming U+FFFD, after a '-' in the dash case). html5lib stays in the start state and
//   so ends the comment at a '>' that follows, or takes a '-' as the start's.
// - A NUL inside a CDATA section: the CDATA section state emits it as it is (U+0000);
//   html5lib gives U+FFFD. Reached only where CDATA sections are allowed.
// The oracle also tokenizes with both put right; an input whose tokens then agree is
// counted as listed, and each test requires such inputs to still show up.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "html/dom/tests/TokenText.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

using namespace quenvail::html;
using namespace quenvail::html::tokentext;
using quenvail::testsupport::kPython3;
using quenvail::testsupport::RunOptions;
using quenvail::testsupport::RunProcess;
using quenvail::testsupport::TempFolder;

using namespace std::literals;

namespace {

class InputGenerator {
public:
    explicit InputGenerator(uint32_t seed) : rng_(seed) {}

    std::string Next() {
        std::string text;
        const size_t pieces = 1 + Below(7);
        for (size_t i = 0; i < pieces; ++i) text += Piece();
        if (Below(6) == 0) Mutate(text);
        // Cut short now and then, so that the end of the input meets every state.
        if (Below(5) == 0 && !text.empty()) text.resize(Below(text.size()));
        return text;
    }

    // Pieces of CDATA sections among the ordinary ones.
    std::string NextForeign() {
        static const std::string_view atoms[] = {"<![CDATA[", "<![CDATA[", "]]>", "]", "]]", "]>", "x", "\0"sv,
                                                 "<", "&amp;", "<![cdata[", "<![CDATA", "\r\n", "]]]>", "<b>"};
        std::string text;
        const size_t pieces = 1 + Below(6);
        for (size_t i = 0; i < pieces; ++i) text += Chance(2) ? Pick(atoms) : Piece();
        if (Below(5) == 0 && !text.empty()) text.resize(Below(text.size()));
        return text;
    }

private:
    size_t Below(size_t n) { return rng_() % n; }
    bool Chance(size_t oneIn) { return Below(oneIn) == 0; }
    template <typename T, size_t N>
    std::string Pick(const T (&options)[N]) {
        return std::string(options[Below(N)]);
    }

    std::string Piece() {
        switch (Below(10)) {
            case 0: case 1: return Text();
            case 2: case 3: return StartTag();
            case 4: return EndTag();
            case 5: return Reference();
            case 6: return Comment();
            case 7: return Doctype();
            case 8: return RawContent();
            default: return Chance(3) ? ManyAttributes() : Odd();
        }
    }

    std::string Text() {
        static const std::string_view words[] = {"a", "text", " ", "\n", "\r\n", "\r", "\t", "\0"sv, "\xC3\xA9",
                                                 "\xF0\x9F\x98\x80", "\x80", "\xC3\x28", "\xED\xA0\x80", "\xF0\x9F",
                                                 "\xFF", "\xE2\x82", ">", "=", "\"", "'", "-", "]]>", "\x0C"};
        std::string out;
        const size_t n = 1 + Below(4);
        for (size_t i = 0; i < n; ++i) out += Pick(words);
        return out;
    }

    std::string TagName() {
        static const char* const names[] = {"div", "DIV", "a", "p", "Span", "svg", "x-y", "h1", "b\xC3\xA9",
                                            "title", "script", "style", "textarea", "br", "tItLe", "a\"b"};
        return Pick(names);
    }

    std::string AttributeName() {
        static const char* const names[] = {"id", "ID", "class", "href", "a", "A", "data-x", "=x", "x\"y",
                                            "<", "'q", "on", "checked", "\xC3\xA9"};
        return Pick(names);
    }

    std::string AttributeValue() {
        static const char* const values[] = {"v", "", "a b", "x&amp;y", "&copy=2", "&copy;=2", "?a=1&copy",
                                             "&notit;", "&#65", "&#x110000;", "a>b", "\"", "'", "&", "&amp",
                                             "a\nb", "\r\n", "`", "&lt;&gt"};
        return Pick(values);
    }

    std::string StartTag() {
        std::string out = "<" + TagName();
        const size_t count = Below(5);
        for (size_t i = 0; i < count; ++i) {
            out += Chance(6) ? "/" : Chance(5) ? "\t" : " ";
            out += AttributeName();
            switch (Below(6)) {
                case 0: break;  // no value
                case 1: out += "=" + AttributeValue(); break;
                case 2: out += "='" + AttributeValue() + "'"; break;
                case 3: out += " = \"" + AttributeValue() + "\""; break;
                case 4: out += "=\"" + AttributeValue() + "\"" + (Chance(2) ? "" : "x"); break;
                default: out += "=" + std::string(Chance(2) ? "\"" : "'") + AttributeValue(); break;
            }
        }
        if (Chance(5)) out += " /";
        else if (Chance(5)) out += "/";
        if (!Chance(10)) out += ">";
        return out;
    }

    std::string EndTag() {
        static const char* const odd[] = {"</>", "</ x>", "</", "</3>", "</?x>", "</div foo=bar/>", "</DIV >"};
        if (Chance(3)) return Pick(odd);
        return "</" + TagName() + (Chance(4) ? " a=b" : "") + ">";
    }

    std::string Reference() {
        static const char* const refs[] = {
            "&amp;", "&amp", "&AMP;", "&aMp;", "&notit;", "&notin;", "&not", "&#65;", "&#65", "&#x41", "&#X41;",
            "&#x;", "&#;", "&#", "&#x", "&#128;", "&#x80;", "&#x81;", "&#x9F;", "&#0;", "&#xD800;", "&#xDFFF",
            "&#x110000;", "&#99999999999999999999;", "&#x0000000041;", "&copy=2", "&copy;", "&NotEqualTilde;",
            "&CounterClockwiseContourIntegral;", "&", "&;", "&#x1F600;", "&#x7F;", "&#1;", "&#xFFFE;",
            "&#xFDD0;", "&#13;", "&#x0D", "&lt", "&gt;", "&quot", "&nbsp;x", "&Abreve", "&ampx", "&amp;amp;",
            "&zwnj;", "&AElig", "&yuml;", "&xyzzy;", "&a", "&\xC3\xA9"};
        return Pick(refs);
    }

    std::string Comment() {
        static const std::string_view comments[] = {
            "<!---->", "<!-->", "<!--->", "<!-- a --!>", "<!--a--!-->", "<!-- -- -->", "<!--a-", "<!--",
            "<!", "<!a>", "<?php x ?>", "<!-- <!-- x -->", "<!--<!-->", "<!---- >", "<!--a--", "<!--a--!",
            "<!---x-->", "<!--a---->", "<!--\0-->"sv, "<![CDATA[x]]>", "<!-x>", "<!--a--!b-->", "<!-->x-->",
            "<!--a-\0-->"sv, "<!--a--\0-->"sv, "<!--a--!\0-->"sv, "<!-\0>"sv, "<?>", "<!DOCTYP>", "<!--\0"sv,
            "<!--\0>"sv, "<!---\0-"sv};
        return Pick(comments);
    }

    std::string Doctype() {
        static const char* const keyword[] = {"<!DOCTYPE", "<!doctype", "<!DocType", "<!DOCTYPE\t"};
        static const char* const names[] = {" html", " HTML", "", " ", " h\xC3\x89", "html"};
        static const char* const rest[] = {
            ">", " PUBLIC \"-//W3C//DTD\" \"http://x\">", " SYSTEM 'about:legacy-compat'>", " PUBLIC>",
            " PUBLIC\"x\"SYSTEM\"y\">", " bogus>", " PUBLIC \"x\" 'y' z>", " public 'a\">", " SYSTEM",
            " PUBLIC \"x", " SYSTEM \"\">", " PUBLIC \"\" \"\">", " publicx>", " SYSTEM\"a\">", " PUBLIC 'x'>",
            " system 'a' b>", " PUBLIC \"a\">\"", "", " PUBLI", " PUBLIC \"x\"\"y\">", " SYSTEM x>"};
        return std::string(Pick(keyword)) + Pick(names) + Pick(rest);
    }

    std::string RawContent() {
        static const char* const tags[] = {"title", "textarea", "style", "xmp", "script", "plaintext", "TITLE"};
        static const std::string_view bodies[] = {
            "a</titlex>b&amp;", "x</tit", "</>", "<!--<script>x</script>-->", "<!-- -></script>",
            "a</SCRIPT>", "<!--<script></script></script>-->", "&lt;b&gt", "</ title>", "<b>", "\0"sv,
            "<!--<script>-->", "<!--<SCRIPT>a</script>b-->", "<!--x--!>", "<!-", "<", "</", "-->",
            "<!--<script>-<->-", "<!--<scriptx>", "<!--<script </script>", "a\r\nb"};
        const std::string tag = Pick(tags);
        std::string out = "<" + tag + (Chance(5) ? " a=b" : "") + ">";
        const size_t n = 1 + Below(3);
        for (size_t i = 0; i < n; ++i) out += Chance(2) ? Pick(bodies) : ContentAtoms();
        if (!Chance(4)) out += "</" + std::string(Chance(3) ? "TiTlE" : tag) + (Chance(4) ? " " : "") + ">";
        return out;
    }

    // A run of the pieces that move the content states around: escapes, end tag
    // beginnings, the word script in any case, dashes.
    std::string ContentAtoms() {
        static const std::string_view atoms[] = {"<!--", "-->", "<script", "</script", "<", "</", "-", "--", ">",
                                                 " ", "/", "x", "SCRIPT", "title", "style", "</title", "\0"sv,
                                                 "!", "\t", "</sTyLe", "&amp;", "\r"};
        std::string out;
        const size_t n = 1 + Below(10);
        for (size_t i = 0; i < n; ++i) out += Pick(atoms);
        return out;
    }

    // Tags with more attributes than the duplicate test scans one by one, with repeats in
    // any case; several in a row, so that names left from one tag would show in the next.
    std::string ManyAttributes() {
        std::string out;
        const size_t tags = 1 + Below(3);
        for (size_t t = 0; t < tags; ++t) {
            out += "<" + TagName();
            const size_t count = 14 + Below(12);
            for (size_t i = 0; i < count; ++i) {
                const size_t name = Chance(4) ? Below(i + 1) : i;  // a repeat of an earlier name now and then
                out += " " + std::string(Chance(3) ? "A" : "a") + std::to_string(name);
                if (!Chance(3)) out += "=v" + std::to_string(i);
            }
            out += Chance(8) ? "" : ">";
        }
        return out;
    }

    std::string Odd() {
        static const std::string_view odd[] = {"<>", "< a>", "<3", "<a/b>", "<a =b>", "<a a=b a=c A=d>",
                                               "<a\0b c\0=d\0>"sv, "<a b c=>", "<a b='c'd>", "<a/ >", "<a//>",
                                               "<a b==c>", "<a b=\"\"c>", "<a\nb\r\nc>", "</a\0>"sv, "<a b=\0>"sv};
        return Pick(odd);
    }

    void Mutate(std::string& text) {
        static const char mutations[] = "<>/=\"'&!-? \t\n\r\0#;x";
        const size_t n = 1 + Below(3);
        for (size_t i = 0; i < n; ++i) {
            const char c = mutations[Below(sizeof mutations - 1)];
            text.insert(text.begin() + static_cast<std::ptrdiff_t>(Below(text.size() + 1)), c);
        }
    }

    std::mt19937 rng_;
};

struct Agreement {
    size_t agreeing = 0;
    size_t listed = 0;  // differ only where the standard's rules listed above decide against html5lib
};

// Tokenizes the inputs here and in the oracle's mode ("tokenize" or "tokenize-foreign").
Agreement CompareWithHtml5lib(const std::vector<std::string>& inputs, const std::string& mode,
                              const TokenizeOptions& options) {
    TempFolder folder("qv-tokdiff");
    {
        std::ofstream out(folder / "inputs.txt");
        for (const std::string& input : inputs) out << Hex(input) << '\n';
    }
    Agreement agreement;
    const auto result = RunProcess({kPython3, kTokenizerOracle, mode, folder / "inputs.txt"}, std::chrono::seconds(120));
    EXPECT_TRUE(result.Ok()) << result.Describe();
    const std::vector<std::string> expected = Split(result.out, '\n');
    EXPECT_EQ(expected.size(), inputs.size() + 1) << "one line per input";
    if (expected.size() != inputs.size() + 1) return agreement;

    constexpr size_t kShownDifferences = 25;
    size_t shown = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::vector<std::string> oracle = Split(expected[i], '\x1e');
        const std::string theirs = Join(Split(oracle[0], '\t'), "\n");
        const std::string ours = Join(Tokenize(inputs[i], options), "\n");
        if (ours == theirs) {
            ++agreement.agreeing;
        } else if (oracle.size() == 2 && ours == Join(Split(oracle[1], '\t'), "\n")) {
            ++agreement.listed;
        } else if (++shown <= kShownDifferences) {  // the first ones tell enough
            ADD_FAILURE() << "input " << i << ": " << Quote(inputs[i]) << "\nhtml5lib:\n"
                          << theirs << "\nours:\n"
                          << ours;
        }
    }
    std::printf("tokenizer differential (%s): %zu of %zu generated inputs agree with html5lib, %zu differ only "
                "where the listed rules of the standard decide\n",
                mode.c_str(), agreement.agreeing, inputs.size(), agreement.listed);
    return agreement;
}

TEST(HtmlTokenizerDiffTest, AgreesWithHtml5libOverGeneratedInputs) {
    constexpr size_t kInputs = 4000;
    InputGenerator generator(20261214);
    std::vector<std::string> inputs;
    for (size_t i = 0; i < kInputs; ++i) inputs.push_back(generator.Next());
    // The listed difference, always present.
    inputs.push_back("<!--\0>a<!---\0->b"s);

    TokenizeOptions options;
    options.switchAfterStartTags = true;
    const Agreement agreement = CompareWithHtml5lib(inputs, "tokenize", options);
    EXPECT_EQ(agreement.agreeing + agreement.listed, inputs.size());
    EXPECT_GT(agreement.agreeing, inputs.size() * 9 / 10);
    EXPECT_GT(agreement.listed, 0u) << "the listed difference must still show";
}

// Inside foreign content: CDATA sections are allowed (and no element switches the state).
TEST(HtmlTokenizerDiffTest, AgreesWithHtml5libWhereCdataSectionsAreAllowed) {
    constexpr size_t kInputs = 1500;
    InputGenerator generator(1412);
    std::vector<std::string> inputs;
    for (size_t i = 0; i < kInputs; ++i) inputs.push_back(generator.NextForeign());
    inputs.push_back("<![CDATA[a\0]]]>b"s);

    TokenizeOptions options;
    options.cdataAllowed = true;
    const Agreement agreement = CompareWithHtml5lib(inputs, "tokenize-foreign", options);
    EXPECT_EQ(agreement.agreeing + agreement.listed, inputs.size());
    EXPECT_GT(agreement.agreeing, inputs.size() * 9 / 10);
    EXPECT_GT(agreement.listed, 0u) << "the listed difference must still show";
}

}  // namespace
