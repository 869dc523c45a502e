// The tokenizer's rules as tables of input, starting state and the tokens it must give, in
// a compact text form: "#x" a character token with text x, "<a k="v">" a start tag,
// "</a>" an end tag, "<!--x-->" a comment, "!DOCTYPE(name,"pub","sys")" a DOCTYPE, "EOF".
// Tokens are joined by "|". The conformance suite and the comparison with python's
// tokenizer are separate tests; these cover the rules the engine states on its own terms.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.Utf8.h"
#include "html/dom/Glimmet.HtmlTokenizer.h"

using namespace quenvail::html;
using S = TGlimmetTokenizerState;

namespace {

// How a tokenizer is set up before its first token. The defaults give the data state with no CDATA
// sections and no start tag seen. The tests fill it by position, as in {S::tsRcdata, false,
// "title"}, so the order of the fields matters.
struct TRun {
    S state = S::tsData;
    bool cdata = false;
    // The name an end tag has to match in the RCDATA, RAWTEXT and script states to come out as a
    // tag. Left empty, it matches nothing and "</title>" stays text.
    std::string lastStartTag;
};

// Writes one token in the table form. What a well-formed token should not show gets a mark of its
// own, "(cp N)" or "(no list)", so that a broken token differs from the expected text instead of
// passing unnoticed. A DOCTYPE with forceQuirks set ends in "q".
std::string Render(const TGlimmetToken& t) {
    switch (t.kind) {
        case TGlimmetTokenKind::tkCharacter: {
            // A U+0000 token carries its value in codePoint and leaves the text empty. It is
            // written as a backslash and a zero so that it can be told from an empty text and from
            // a raw NUL byte.
            if (t.codePoint == 0 && t.text.empty()) return "#\\0";
            std::string out = "#" + t.text;
            // Positions count from 1 here, so this is the first byte. Comparing just the first
            // code point is deliberate, as one token may hold several characters: "</titlex>" in
            // RCDATA gives the text "</titlex" with the code point of '<'.
            int64_t pos = 1;
            // The code point is the text's first one.
            if (DecodeUtf8(t.text, pos) != t.codePoint) out += "(cp " + std::to_string(t.codePoint) + ")";
            return out;
        }
        case TGlimmetTokenKind::tkStartTag:
        case TGlimmetTokenKind::tkEndTag: {
            std::string out = t.kind == TGlimmetTokenKind::tkStartTag ? "<" : "</";
            out += t.name;
            // A tag is expected to hold a list even when it has no attributes, so "<div>" with a
            // null list would be written "<div (no list)>" and fail its row.
            if (!t.attributes) return out + " (no list)>";
            for (const auto& a : *t.attributes) out += " " + a.name + "=\"" + a.value + "\"";
            return out + (t.selfClosing ? "/>" : ">");
        }
        case TGlimmetTokenKind::tkComment: return "<!--" + t.text + "-->";
        case TGlimmetTokenKind::tkDoctype:
            return "!DOCTYPE(" + t.name + ",\"" + t.publicId + "\",\"" + t.systemId + "\")" +
                   (t.forceQuirks ? "q" : "");
        case TGlimmetTokenKind::tkEndOfFile: return "EOF";
    }
    // Reached only when kind holds a value outside the cases above, since each of them returns.
    return "?";
}

// Every token up to the end of file, which must come back on the next call too. A state
// machine that stops emitting shows as "STUCK".
// With takeRuns, the plain run after each character token is taken at once and written as
// the one-byte character tokens it stands for.
std::string Tokenize(std::string_view input, const TRun& run = {}, bool takeRuns = false) {
    // The input is read in place, not copied, so the bytes behind the view must outlive the
    // tokenizer. A temporary string given as the argument does, as it lives to the end of the
    // calling expression.
    TGlimmetTokenizer tokenizer(input);
    // The setup comes before the first NextToken, so that the very first character is already read
    // in the wanted state.
    tokenizer.SetState(run.state);
    tokenizer.SetCdataAllowed(run.cdata);
    tokenizer.SetLastStartTag(run.lastStartTag);
    TGlimmetToken token;
    std::string out;
    // The bound turns an endless stream into a failed comparison instead of a hanging test. For
    // "ab" it allows 12 pulls where three are enough: a, b and the end of file. The 8 leaves room
    // for empty input.
    for (size_t n = 0; n < input.size() * 2 + 8; ++n) {
        EXPECT_TRUE(tokenizer.NextToken(token));
        if (!out.empty()) out += "|";
        out += Render(token);
        // Taking the run moves the tokenizer past it, so its bytes must be written here or they
        // would be lost. For "abc" the token gives "#a" and the run "bc" adds "|#b|#c", the same
        // text as three separate tokens.
        if (takeRuns && token.kind == TGlimmetTokenKind::tkCharacter)
            for (const char b : tokenizer.TakePlainRun()) out += std::string("|#") + b;
        // The end of file is pulled a second time to check that it repeats. That second token is
        // not rendered, so the expected texts hold a single "EOF".
        if (token.kind == TGlimmetTokenKind::tkEndOfFile) {
            EXPECT_TRUE(tokenizer.NextToken(token));
            EXPECT_EQ(token.kind, TGlimmetTokenKind::tkEndOfFile) << "after the end of file";
            return out;
        }
    }
    return out + "|STUCK";
}

// A literal with its NUL bytes.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
    // N counts the terminating NUL that the compiler adds, so N - 1 drops it and keeps those
    // inside: Bytes("x\0y") has N = 4 and gives three bytes. Building a string from the bare
    // pointer would stop after "x".
    return std::string(literal, N - 1);
}

// Both fields are C strings, so a row ends at its first NUL. Inputs with a NUL go through Bytes in
// checks of their own.
struct TCase {
    const char* input;
    const char* expected;
};

// Each row gets a fresh tokenizer with the same setup, so rows do not affect one another. EXPECT
// rather than ASSERT lets the remaining rows run after a failure.
void CheckTable(const std::vector<TCase>& cases, const TRun& run = {}) {
    for (const auto& c : cases) EXPECT_EQ(Tokenize(c.input, run), c.expected) << "input: " << c.input;
}

// CR LF gives one LF and a lone CR gives one too, so "\n\r" is two line breaks. The same holds
// inside attribute values and comments. In "\xC3\x28" the first byte asks for a continuation byte
// that 0x28 is not, so it alone becomes U+FFFD and the '(' is read on its own.
TEST(HtmlTokenizer, LineBreaksAndIllFormedBytesAreNormalizedOnRead) {
    CheckTable({
        {"\r\n", "#\n|EOF"},
        {"\r", "#\n|EOF"},
        {"a\r\rb", "#a|#\n|#\n|#b|EOF"},
        {"\n\r", "#\n|#\n|EOF"},
        {"\xC3\x28", "#\xEF\xBF\xBD|#(|EOF"},
        {"\xC3\xA9\xF0\x9F\x98\x80", "#\xC3\xA9|#\xF0\x9F\x98\x80|EOF"},
        {"<a b=\"x\r\ny\" c='\r'>", "<a b=\"x\ny\" c=\"\n\">|EOF"},
        {"<!--\r\n-->", "<!--\n-->|EOF"},
        {"x\xFF", "#x|#\xEF\xBF\xBD|EOF"},
    });
}

// Tag and attribute names are lowered in ASCII only: in the row with \xC3\x89 the two-byte letter
// stays as it is while the Y after it becomes y. Values keep their case. An '=' where a name
// should begin becomes part of that name, and end tags keep their attributes in the token.
TEST(HtmlTokenizer, TagsAndAttributes) {
    CheckTable({
        {"<div>", "<div>|EOF"},
        {"<DiV ClAsS=Big>", "<div class=\"Big\">|EOF"},
        {"<a href=x  title='t' data-q=\"1 2\">", "<a href=\"x\" title=\"t\" data-q=\"1 2\">|EOF"},
        {"<br/>", "<br/>|EOF"},
        {"<br />", "<br/>|EOF"},
        {"<a b/c>", "<a b=\"\" c=\"\">|EOF"},
        {"<a b c=>", "<a b=\"\" c=\"\">|EOF"},
        {"<a =b>", "<a =b=\"\">|EOF"},
        {"<a b='1'c>", "<a b=\"1\" c=\"\">|EOF"},
        {"<a b=x\"'<=`>", "<a b=\"x\"'<=`\">|EOF"},
        {"<a \"b'<=1>", "<a \"b'<=\"1\">|EOF"},
        {"<x\xC3\x89Y>", "<x\xC3\x89y>|EOF"},
        {"</div>", "</div>|EOF"},
        {"</DIV a=1>", "</div a=\"1\">|EOF"},
        {"</>", "EOF"},
        {"</ x>", "<!-- x-->|EOF"},
        {"</", "#</|EOF"},
        {"<", "#<|EOF"},
        {"< a", "#<|# |#a|EOF"},
        {"<1>", "#<|#1|#>|EOF"},
        {"<?xml?>", "<!--?xml?-->|EOF"},
        // The end of the input inside a tag drops it; the text before it stays.
        {"ab<div x=", "#a|#b|EOF"},
        {"<div", "EOF"},
        {"<div x", "EOF"},
        {"<div x=\"1", "EOF"},
        {"<div x='1'", "EOF"},
        {"<div x=1", "EOF"},
        {"<div/", "EOF"},
        {"<div ", "EOF"},
    });
}

// The rows mix plain quoted values with ones that cannot be copied byte for byte: "c&amp;d" must
// give c&d, CR LF one LF and a NUL U+FFFD. The other kind of quote is ordinary text inside a
// value, and a missing space after the closing quote still starts a new attribute.
TEST(HtmlTokenizer, QuotedValuesAndTagEndsReadAtOnceGiveTheSameTags) {
    CheckTable({
        {"<td>x</td>", "<td>|#x|</td>|EOF"},
        {"<td", "EOF"},
        {"<a b='c'>", "<a b=\"c\">|EOF"},
        {"<a B=\"c\">", "<a b=\"c\">|EOF"},
        {"<a b=\"c\"d>", "<a b=\"c\" d=\"\">|EOF"},
        {"<a b=\"c\"/>", "<a b=\"c\"/>|EOF"},
        {"<a b=\"c&amp;d\" e=f>", "<a b=\"c&d\" e=\"f\">|EOF"},
        {"<a b=\"c'\" e='\"'>", "<a b=\"c'\" e=\"\"\">|EOF"},
        {"<a b=\"c\" b=\"d\">", "<a b=\"c\">|EOF"},
        {"<a b=\"x\r\ny\">", "<a b=\"x\ny\">|EOF"},
        {"<a b=\"c", "EOF"},
        {"<a b=>", "<a b=\"\">|EOF"},
        {"<td >x", "<td>|#x|EOF"},
        {"<a b=\"c\" d='e' f>", "<a b=\"c\" d=\"e\" f=\"\">|EOF"},
        {"<a  b=\"c\"  >", "<a b=\"c\">|EOF"},
        {"<a b=\"c\" =d>", "<a b=\"c\" =d=\"\">|EOF"},
        {"<a b=\"c\" />", "<a b=\"c\"/>|EOF"},
        {"<a b=\"c\" d", "EOF"},
    });
    EXPECT_EQ(Tokenize(Bytes("<a b=\"x\0y\">")), "<a b=\"x\xEF\xBF\xBDy\">|EOF");
}

TEST(HtmlTokenizer, PlainRunsTakeWhatOneByteTokensWouldGive) {
    // Taking the run after each character token changes nothing in the stream, whatever the
    // text state; a character read again (the '3' after a '<') is never passed over.
    const struct {
        std::string input;
        TRun run;
    } cases[] = {
        {"abc<b>de&amp;f</b> g", {}},
        {"a<3 hearts</ x", {}},
        {"a\r\nb\rc", {}},
        {Bytes("x\0y"), {}},
        {"h\xC3\xA9llo w", {}},
        {"a&lt;b</title>c", {S::tsRcdata, false, "title"}},
        {"a<b</style>c", {S::tsRawtext, false, "style"}},
        {"a<!--b-->c</script>d", {S::tsScriptData, false, "script"}},
        {"a<b>&c", {S::tsPlaintext, false, ""}},
        {"x]]>y", {S::tsCdataSection, true, ""}},
    };
    // Both sides come from the tokenizer, so this checks that they are equal; the other tables
    // check that the tokens are right. The rendering exposes a run that goes too far: \xC3\xA9
    // inside a run would be written as two tokens instead of one, and a CR would stay "\r" where
    // the normal path gives "\n".
    for (const auto& c : cases) EXPECT_EQ(Tokenize(c.input, c.run, true), Tokenize(c.input, c.run)) << c.input;
    // Outside the text states there is no run to take.
    TGlimmetTokenizer tokenizer("abc");
    tokenizer.SetState(S::tsTagName);
    EXPECT_TRUE(tokenizer.TakePlainRun().empty());
    tokenizer.SetState(S::tsData);
    // The call moves past what it returns, so the first one gives the whole input, even with no
    // token pulled before it, and the next one gives nothing.
    EXPECT_EQ(tokenizer.TakePlainRun(), "abc");
    EXPECT_TRUE(tokenizer.TakePlainRun().empty());
}

// Names are compared after lowering, so X repeats x. The first one wins even when it has no value:
// "x x=2" keeps the empty x.
TEST(HtmlTokenizer, DuplicateAttributesKeepTheFirstOfEachName) {
    EXPECT_EQ(Tokenize("<a x=1 X=2 y=3 x=4>"), "<a x=\"1\" y=\"3\">|EOF");
    EXPECT_EQ(Tokenize("<a x x=2>"), "<a x=\"\">|EOF");

    // Twenty attributes whose 18th repeats the 3rd: 19 kept, in source order.
    std::string html = "<p";
    std::string expected = "<p";
    for (int i = 1; i <= 20; ++i) {
        // Attribute 18 is written a3=v18. The a3 kept must be the one with v3, and v18 must not
        // show up anywhere.
        const std::string name = i == 18 ? "a3" : "a" + std::to_string(i);
        html += " " + name + "=v" + std::to_string(i);
        if (i != 18) expected += " " + name + "=\"v" + std::to_string(i) + "\"";
    }
    EXPECT_EQ(Tokenize(html + ">"), expected + ">|EOF");
}

TEST(HtmlTokenizer, ThousandsOfAttributesStayLinearAndFirstWins) {
    // 5,000 distinct names, then each of them again (upper case) and a few new ones: the
    // repeats go, the new ones stay.
    constexpr int kCount = 5000;
    std::string html = "<td";
    for (int i = 0; i < kCount; ++i) html += " n" + std::to_string(i) + "=" + std::to_string(i);
    for (int i = 0; i < kCount; ++i) html += " N" + std::to_string(i) + "=dup";
    // late stands after the 5,000 repeats and before one more repeat. The 10,002 attributes
    // therefore come down to 5,001, with late the last of them.
    html += " late=1 n17=dup>";
    TGlimmetTokenizer tokenizer(html);
    TGlimmetToken token;
    ASSERT_TRUE(tokenizer.NextToken(token));
    ASSERT_EQ(token.kind, TGlimmetTokenKind::tkStartTag);
    ASSERT_NE(token.attributes, nullptr);
    // This refers into the list the token holds, so it is used up before the same token is passed
    // to NextToken again below.
    const auto& attrs = *token.attributes;
    ASSERT_EQ(attrs.size(), static_cast<size_t>(kCount + 1));
    // ASSERT stops at the first wrong entry; otherwise one shifted attribute could report
    // thousands of failures.
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(attrs[i].name, "n" + std::to_string(i));
        ASSERT_EQ(attrs[i].value, std::to_string(i));
    }
    EXPECT_EQ(attrs.back().name, "late");

    // The next tag starts afresh: its names are not compared with the last tag's.
    const std::string two = "<a " + std::string(20, 'b') + html.substr(3) + "<b n1=x n1=y>";
    // substr(3) cuts off "<td", so the first tag here carries all the attributes from above, n1
    // among them. The second tag must still keep its own n1=x and drop just n1=y. The first pull
    // only moves past the big tag.
    TGlimmetTokenizer again(two);
    ASSERT_TRUE(again.NextToken(token));
    ASSERT_TRUE(again.NextToken(token));
    EXPECT_EQ(Render(token), "<b n1=\"x\">");
}

// A name that does not match comes out as one character token holding all that was read, in its
// source case: "</titlex" and then ">". The name has to be followed by a space, '/' or '>' to form
// a tag, so at the end of the input even "</TiTlE" is text. In "</ title>" no name begins, so the
// letters come one by one.
TEST(HtmlTokenizer, EndTagsInTextNeedTheLastStartTagsName) {
    const TRun title{S::tsRcdata, false, "title"};
    CheckTable({
        {"a</titlex>b", "#a|#</titlex|#>|#b|EOF"},
        {"a</title>b", "#a|</title>|#b|EOF"},
        {"</TITLE >", "</title>|EOF"},
        {"</title/>", "</title/>|EOF"},
        {"</title x=1>", "</title x=\"1\">|EOF"},
        {"</tit>", "#</tit|#>|EOF"},
        {"</ title>", "#</|# |#t|#i|#t|#l|#e|#>|EOF"},
        {"</", "#</|EOF"},
        {"</ti", "#</ti|EOF"},
        {"<", "#<|EOF"},
        {"<b>&amp;&lt", "#<|#b|#>|#&|#<|EOF"},
        {"</TiTlE", "#</TiTlE|EOF"},
    }, title);
    // RAWTEXT and script data read no references.
    CheckTable({{"&amp;</style>", "#&|#a|#m|#p|#;|</style>|EOF"}, {"</styl>", "#</styl|#>|EOF"}},
               {S::tsRawtext, false, "style"});
    // With no start tag seen, no end tag is appropriate.
    CheckTable({{"</title>", "#</title|#>|EOF"}}, {S::tsRcdata, false, ""});
    // In PLAINTEXT a '<' is an ordinary character. "</" therefore comes as two tokens, where the
    // other text states give the single "#</", and an end tag stays text even when its name
    // matches, as the next table shows.
    CheckTable({{"<b>&amp;</p>", "#<|#b|#>|#&|#a|#m|#p|#;|#<|#/|#p|#>|EOF"}, {"</plaintext>", "#<|#/|#p|#l|#a|#i|#n|#t|#e|#x|#t|#>|EOF"}},
               {S::tsPlaintext, false, "p"});
    CheckTable({{"</plaintext>", "#<|#/|#p|#l|#a|#i|#n|#t|#e|#x|#t|#>|EOF"}}, {S::tsPlaintext, false, "plaintext"});
}

// No SetLastStartTag here: the name must come from the emitted start tag itself. Without it
// "</textarea>" would be read as text.
TEST(HtmlTokenizer, LastStartTagFollowsEmittedStartTags) {
    TGlimmetTokenizer tokenizer("<textarea>x</textarea>");
    TGlimmetToken token;
    ASSERT_TRUE(tokenizer.NextToken(token));
    EXPECT_EQ(tokenizer.LastStartTag(), "textarea");
    // The switch falls between two pulls, after the start tag has come out and before its content
    // is read. This relies on NextToken having read nothing beyond the tag it returned.
    tokenizer.SetState(S::tsRcdata);
    std::string out;
    do {
        tokenizer.NextToken(token);
        out += Render(token) + "|";
    } while (token.kind != TGlimmetTokenKind::tkEndOfFile);
    // The loop adds "|" after each token, the last one too, so unlike in the tables the expected
    // text ends in "EOF|".
    EXPECT_EQ(out, "#x|</textarea>|EOF|");
}

// "<!--" starts the escaped part, where "</script>" still ends the element. "<script" followed by
// '>' then starts the double escaped part, where the first "</script>" comes out letter by letter
// and only leads back to the escaped part; the second one is the tag. "-->" leaves either part.
// "<scripts>" is another name and starts nothing, so the next "</script>" is a tag.
TEST(HtmlTokenizer, ScriptDataEscapes) {
    const TRun script{S::tsScriptData, false, "script"};
    CheckTable({
        {"a<b</script>", "#a|#<|#b|</script>|EOF"},
        {"<!--x-->", "#<!|#-|#-|#x|#-|#-|#>|EOF"},
        {"<!-x", "#<!|#-|#x|EOF"},
        {"<!x", "#<!|#x|EOF"},
        {"<!--</script>", "#<!|#-|#-|</script>|EOF"},
        {"<!--</scrip>", "#<!|#-|#-|#</scrip|#>|EOF"},
        {"<!--<b", "#<!|#-|#-|#<|#b|EOF"},
        {"<!--<<", "#<!|#-|#-|#<|#<|EOF"},
        // Double escaped: "</script>" inside "<!--<script>" does not end the element.
        {"<!--<script></script>x</script>", "#<!|#-|#-|#<|#s|#c|#r|#i|#p|#t|#>|#<|#/|#s|#c|#r|#i|#p|#t|#>|#x|</script>|EOF"},
        {"<!--<SCRIPT>-<-->", "#<!|#-|#-|#<|#S|#C|#R|#I|#P|#T|#>|#-|#<|#-|#-|#>|EOF"},
        {"<!--<script>--></script>", "#<!|#-|#-|#<|#s|#c|#r|#i|#p|#t|#>|#-|#-|#>|</script>|EOF"},
        {"<!--<scripts>x</script>", "#<!|#-|#-|#<|#s|#c|#r|#i|#p|#t|#s|#>|#x|</script>|EOF"},
        {"<!--<script>x</scriptx>", "#<!|#-|#-|#<|#s|#c|#r|#i|#p|#t|#>|#x|#<|#/|#s|#c|#r|#i|#p|#t|#x|#>|EOF"},
        {"<!---->x</script>", "#<!|#-|#-|#-|#-|#>|#x|</script>|EOF"},
        {"<!--<script", "#<!|#-|#-|#<|#s|#c|#r|#i|#p|#t|EOF"},
        {"<!--<script>-", "#<!|#-|#-|#<|#s|#c|#r|#i|#p|#t|#>|#-|EOF"},
        {"<!--<script>--", "#<!|#-|#-|#<|#s|#c|#r|#i|#p|#t|#>|#-|#-|EOF"},
        {"<!--<script></", "#<!|#-|#-|#<|#s|#c|#r|#i|#p|#t|#>|#<|#/|EOF"},
        {"<!--<script></scr", "#<!|#-|#-|#<|#s|#c|#r|#i|#p|#t|#>|#<|#/|#s|#c|#r|EOF"},
        {"<!--x--", "#<!|#-|#-|#x|#-|#-|EOF"},
        {"<!--x-", "#<!|#-|#-|#x|#-|EOF"},
        {"<!--</", "#<!|#-|#-|#</|EOF"},
        {"<!--</scr", "#<!|#-|#-|#</scr|EOF"},
        {"<", "#<|EOF"},
        {"</", "#</|EOF"},
        {"<!", "#<!|EOF"},
    }, script);
}

// An unfinished comment is still emitted at the end of the input, unlike an unfinished tag, and
// loses the dashes of an end that had begun: "<!--a--!" gives just a. Other "<!" and "<?" forms
// become comments up to the next '>'. "<!-x>" has the text "-x", which is rendered as "<!---x-->".
TEST(HtmlTokenizer, Comments) {
    CheckTable({
        {"<!--x-->", "<!--x-->|EOF"},
        {"<!-->", "<!---->|EOF"},
        {"<!--->", "<!---->|EOF"},
        {"<!---->", "<!---->|EOF"},
        {"<!-- a --!>", "<!-- a -->|EOF"},
        {"<!--a--!b-->", "<!--a--!b-->|EOF"},
        {"<!--a--!-->", "<!--a--!-->|EOF"},
        {"<!--a---->", "<!--a---->|EOF"},
        {"<!--a--->", "<!--a--->|EOF"},
        {"<!--a-b-->", "<!--a-b-->|EOF"},
        {"<!---a-->", "<!---a-->|EOF"},
        {"<!--a--b-->", "<!--a--b-->|EOF"},
        {"<!--<!--x-->", "<!--<!--x-->|EOF"},
        {"<!--<!-->", "<!--<!-->|EOF"},
        {"<!-- x", "<!-- x-->|EOF"},
        {"<!--", "<!---->|EOF"},
        {"<!---", "<!---->|EOF"},
        {"<!--a-", "<!--a-->|EOF"},
        {"<!--a--", "<!--a-->|EOF"},
        {"<!--a--!", "<!--a-->|EOF"},
        {"<!", "<!---->|EOF"},
        {"<!x>y", "<!--x-->|#y|EOF"},
        {"<!-x>", "<!---x-->|EOF"},
        {"<!>", "<!---->|EOF"},
        {"<?x", "<!--?x-->|EOF"},
        {"<!DOCTYP>", "<!--DOCTYP-->|EOF"},
    });
}

// Where CDATA is not allowed, the section becomes a comment that runs to the first '>' and keeps
// "[CDATA[" in its text. The keyword is matched in upper case only, even where sections are
// allowed.
TEST(HtmlTokenizer, CdataSectionsOnlyWhereAllowed) {
    CheckTable({
        {"<![CDATA[x]]>", "<!--[CDATA[x]]-->|EOF"},
        {"<![cdata[x]]>", "<!--[cdata[x]]-->|EOF"},
    });
    // Only "]]>" ends a section. In "a]b]]c]]]>" the brackets before b and c are text, and of the
    // last three the first is text and the other two belong to the end. References and tags are
    // not read inside, but CR LF still becomes one LF.
    const TRun foreign{S::tsData, true, ""};
    CheckTable({
        {"<![CDATA[x]]>", "#x|EOF"},
        {"<![CDATA[]]>y", "#y|EOF"},
        {"<![CDATA[a]b]]c]]]>", "#a|#]|#b|#]|#]|#c|#]|EOF"},
        {"<![CDATA[<b>&amp;\r\n", "#<|#b|#>|#&|#a|#m|#p|#;|#\n|EOF"},
        {"<![CDATA[x]]", "#x|#]|#]|EOF"},
        {"<![cdata[x]]>", "<!--[cdata[x]]-->|EOF"},
        {"<![CDATA[", "EOF"},
    }, foreign);
}

// The trailing "q" depends on where the DOCTYPE goes wrong. Junk after a public identifier sets
// it, while junk after a complete system identifier does not, even at the end of the input. A '>'
// inside an open quote ends the DOCTYPE there, keeps the identifier read so far and sets it; the x
// after it is text again.
TEST(HtmlTokenizer, Doctypes) {
    CheckTable({
        {"<!DOCTYPE html>", "!DOCTYPE(html,\"\",\"\")|EOF"},
        {"<!doctype HTML>", "!DOCTYPE(html,\"\",\"\")|EOF"},
        {"<!DoCtYpE html>", "!DOCTYPE(html,\"\",\"\")|EOF"},
        {"<!DOCTYPEhtml>", "!DOCTYPE(html,\"\",\"\")|EOF"},
        {"<!DOCTYPE>", "!DOCTYPE(,\"\",\"\")q|EOF"},
        {"<!DOCTYPE >", "!DOCTYPE(,\"\",\"\")q|EOF"},
        {"<!DOCTYPE", "!DOCTYPE(,\"\",\"\")q|EOF"},
        {"<!DOCTYPE ", "!DOCTYPE(,\"\",\"\")q|EOF"},
        {"<!DOCTYPE ht", "!DOCTYPE(ht,\"\",\"\")q|EOF"},
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://x/y.dtd\">",
         "!DOCTYPE(html,\"-//W3C//DTD HTML 4.01//EN\",\"http://x/y.dtd\")|EOF"},
        {"<!DOCTYPE html public 'p' 's'>", "!DOCTYPE(html,\"p\",\"s\")|EOF"},
        {"<!DOCTYPE html PUBLIC\"p\"'s'>", "!DOCTYPE(html,\"p\",\"s\")|EOF"},
        {"<!DOCTYPE html SyStEm \"s\">", "!DOCTYPE(html,\"\",\"s\")|EOF"},
        {"<!DOCTYPE html SYSTEM's'>", "!DOCTYPE(html,\"\",\"s\")|EOF"},
        // An empty identifier and an absent one give the same token.
        {"<!DOCTYPE html SYSTEM \"\">", "!DOCTYPE(html,\"\",\"\")|EOF"},
        {"<!DOCTYPE html PUBLIC \"\" \"\">", "!DOCTYPE(html,\"\",\"\")|EOF"},
        {"<!DOCTYPE html PUBLIC \"p\">", "!DOCTYPE(html,\"p\",\"\")|EOF"},
        {"<!DOCTYPE html PUBLIC>", "!DOCTYPE(html,\"\",\"\")q|EOF"},
        {"<!DOCTYPE html PUBLIC \"p>", "!DOCTYPE(html,\"p\",\"\")q|EOF"},
        {"<!DOCTYPE html SYSTEM \"s>x", "!DOCTYPE(html,\"\",\"s\")q|#x|EOF"},
        {"<!DOCTYPE html PUBLIC \"p\" x>", "!DOCTYPE(html,\"p\",\"\")q|EOF"},
        {"<!DOCTYPE html SYSTEM \"s\" x>", "!DOCTYPE(html,\"\",\"s\")|EOF"},
        {"<!DOCTYPE html SYSTEM \"s\" x", "!DOCTYPE(html,\"\",\"s\")|EOF"},
        {"<!DOCTYPE html bogus>", "!DOCTYPE(html,\"\",\"\")q|EOF"},
        {"<!DOCTYPE html PUBLI>", "!DOCTYPE(html,\"\",\"\")q|EOF"},
        {"<!DOCTYPE html PUBLIC \"p\"", "!DOCTYPE(html,\"p\",\"\")q|EOF"},
        {"<!DOCTYPE html SYSTEM", "!DOCTYPE(html,\"\",\"\")q|EOF"},
        {"<!DOCTYPE html SYSTEM 's", "!DOCTYPE(html,\"\",\"s\")q|EOF"},
        {"<!DOCTYPE html PUBLIC 'p' 's", "!DOCTYPE(html,\"p\",\"s\")q|EOF"},
    });
}

// In the data state a NUL stays U+0000, while in names, values, comments and identifiers it
// becomes U+FFFD. In the junk part of a DOCTYPE, as in the last row, it leaves no trace.
TEST(HtmlTokenizer, NulInEveryKindOfText) {
    const std::string fffd = "\xEF\xBF\xBD";
    const auto cases = std::vector<std::pair<std::string, std::string>>{
        {Bytes("a\0b"), "#a|#\\0|#b|EOF"},
        {Bytes("<a\0b>"), "<a" + fffd + "b>|EOF"},
        {Bytes("<a \0=1>"), "<a " + fffd + "=\"1\">|EOF"},
        {Bytes("<a b=\"\0\" c='\0' d=\0>"), "<a b=\"" + fffd + "\" c=\"" + fffd + "\" d=\"" + fffd + "\">|EOF"},
        {Bytes("<!--\0-->"), "<!--" + fffd + "-->|EOF"},
        {Bytes("<!--\0"), "<!--" + fffd + "-->|EOF"},
        {Bytes("<!---\0-->"), "<!---" + fffd + "-->|EOF"},
        {Bytes("<!--a-\0-->"), "<!--a-" + fffd + "-->|EOF"},
        {Bytes("<!--a--\0-->"), "<!--a--" + fffd + "-->|EOF"},
        {Bytes("<?\0>"), "<!--?" + fffd + "-->|EOF"},
        {Bytes("<!DOCTYPE \0>"), "!DOCTYPE(" + fffd + ",\"\",\"\")|EOF"},
        {Bytes("<!DOCTYPE a\0>"), "!DOCTYPE(a" + fffd + ",\"\",\"\")|EOF"},
        {Bytes("<!DOCTYPE a PUBLIC \"\0\" '\0'>"), "!DOCTYPE(a,\"" + fffd + "\",\"" + fffd + "\")|EOF"},
        {Bytes("<!DOCTYPE a x\0>"), "!DOCTYPE(a,\"\",\"\")q|EOF"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(Tokenize(input), expected);

    // The text states and the escaped script states replace it; CDATA keeps it as 0.
    const std::string nul("\0", 1);
    // std::string fields, because these inputs hold NUL bytes that a C string would cut off.
    const struct {
        S state;
        std::string input;
        std::string expected;
    } textCases[] = {
        {S::tsRcdata, nul, "#" + fffd + "|EOF"},
        {S::tsRawtext, nul, "#" + fffd + "|EOF"},
        {S::tsScriptData, nul, "#" + fffd + "|EOF"},
        {S::tsPlaintext, nul, "#" + fffd + "|EOF"},
        {S::tsScriptData, "<!--" + nul + "-" + nul + "--" + nul, "#<!|#-|#-|#" + fffd + "|#-|#" + fffd + "|#-|#-|#" + fffd + "|EOF"},
        {S::tsScriptData, "<!--<script>" + nul + "-" + nul + "--" + nul,
         "#<!|#-|#-|#<|#s|#c|#r|#i|#p|#t|#>|#" + fffd + "|#-|#" + fffd + "|#-|#-|#" + fffd + "|EOF"},
    };
    // None of these inputs holds an end tag, so the last start tag "x" plays no part. The state's
    // name is printed because several rows share the same input, a lone NUL.
    for (const auto& c : textCases) EXPECT_EQ(Tokenize(c.input, {c.state, false, "x"}), c.expected) << TokenizerStateName(c.state);
    EXPECT_EQ(Tokenize("<![CDATA[" + nul + "]]>", {S::tsData, true, ""}), "#\\0|EOF");
}

// Names are case sensitive and the longest known one wins: "&notit;" gives the sign for "not" and
// then the text "it;", while "&notin;" is matched whole. Some names count without the ';', such as
// amp and copy; CounterClockwiseContourIntegral does not, so without it the whole text stays.
// "&NotEqualTilde;" gives two code points in one token.
TEST(HtmlTokenizer, CharacterReferencesInText) {
    const TRun rcdata{S::tsRcdata, false, "title"};
    // Large numbers must saturate rather than wrap: if only the low bits of
    // "&#xFFFFFFFFFFFFFFFFFFFF41;" were kept, it would come out as A (0x41) instead of U+FFFD.
    // Zero and surrogates give U+FFFD as well, and 128 is mapped to the euro sign. "&#x0d;" stays
    // a CR, since only line breaks in the source are normalized.
    const std::vector<TCase> cases = {
        {"&amp;", "#&|EOF"},
        {"&AMP;", "#&|EOF"},
        {"&Amp;", "#&|#A|#m|#p|#;|EOF"},
        {"&aMP;", "#&|#a|#M|#P|#;|EOF"},
        {"&amp", "#&|EOF"},
        {"&ampx", "#&|#x|EOF"},
        {"&#0;", "#\xEF\xBF\xBD|EOF"},
        {"&#xD800;", "#\xEF\xBF\xBD|EOF"},
        {"&#x110000;", "#\xEF\xBF\xBD|EOF"},
        {"&#128;", "#\xE2\x82\xAC|EOF"},
        {"&#x81;", "#\xC2\x81|EOF"},
        {"&#65", "#A|EOF"},
        {"&#65x", "#A|#x|EOF"},
        {"&#X41;", "#A|EOF"},
        {"&#x4a;", "#J|EOF"},
        {"&#99999999999999999999;", "#\xEF\xBF\xBD|EOF"},
        {"&#xFFFFFFFFFFFFFFFFFFFF41;", "#\xEF\xBF\xBD|EOF"},
        {"&#x;", "#&|##|#x|#;|EOF"},
        {"&#xg", "#&|##|#x|#g|EOF"},
        {"&#;", "#&|##|#;|EOF"},
        {"&#", "#&|##|EOF"},
        {"&", "#&|EOF"},
        {"& x", "#&|# |#x|EOF"},
        {"&;", "#&|#;|EOF"},
        {"?a=1&copy=2", "#?|#a|#=|#1|#\xC2\xA9|#=|#2|EOF"},
        {"&copy;=2", "#\xC2\xA9|#=|#2|EOF"},
        {"&notin;", "#\xE2\x88\x89|EOF"},
        {"&notit;", "#\xC2\xAC|#i|#t|#;|EOF"},
        {"&noti", "#\xC2\xAC|#i|EOF"},
        {"&CounterClockwiseContourIntegral;", "#\xE2\x88\xB3|EOF"},
        {"&CounterClockwiseContourIntegral", "#&|#C|#o|#u|#n|#t|#e|#r|#C|#l|#o|#c|#k|#w|#i|#s|#e|#C|#o|#n|#t|#o|#u|#r|#I|#n|#t|#e|#g|#r|#a|#l|EOF"},
        {"&NotEqualTilde;", "#\xE2\x89\x82\xCC\xB8|EOF"},
        {"&frac12;&frac12", "#\xC2\xBD|#\xC2\xBD|EOF"},
        {"&xyz;", "#&|#x|#y|#z|#;|EOF"},
        {"&#x0d;", "#\r|EOF"},
        {"&#1;&#xFFFF;", "#\x01|#\xEF\xBF\xBF|EOF"},
    };
    // The same table has to hold in the data state and in RCDATA, so a row must not contain a tag:
    // "<b>" would be a tag in one and text in the other.
    CheckTable(cases);
    CheckTable(cases, rcdata);
    // A name longer than any known one is read no further than 33 characters.
    EXPECT_EQ(Tokenize("&" + std::string(40, 'a') + ";").substr(0, 5), "#&|#a");
}

// In a value, a name without ';' stays as written when '=', a letter or a digit follows. So
// "&copy=2" and "&copyx" are kept, but "&copy x" is replaced. "&notit;" stays whole, unlike in
// text, because the match "not" is followed by i. Numeric references are replaced even without the
// ';'.
TEST(HtmlTokenizer, CharacterReferencesInAttributeValues) {
    CheckTable({
        {"<a href=\"?a=1&copy=2\">", "<a href=\"?a=1&copy=2\">|EOF"},
        {"<a href='?a=1&copy=2'>", "<a href=\"?a=1&copy=2\">|EOF"},
        {"<a href=?a=1&copy=2>", "<a href=\"?a=1&copy=2\">|EOF"},
        {"<a href=\"?a=1&copy;=2\">", "<a href=\"?a=1\xC2\xA9=2\">|EOF"},
        {"<a t=\"&copyx\">", "<a t=\"&copyx\">|EOF"},
        {"<a t=\"&copy x\">", "<a t=\"\xC2\xA9 x\">|EOF"},
        {"<a t=\"&copy\">", "<a t=\"\xC2\xA9\">|EOF"},
        {"<a t=&copy>", "<a t=\"\xC2\xA9\">|EOF"},
        {"<a t=\"&notit;\">", "<a t=\"&notit;\">|EOF"},
        {"<a t=\"&notin;\">", "<a t=\"\xE2\x88\x89\">|EOF"},
        {"<a t='&amp;&AMP;&#65;&#x42'>", "<a t=\"&&AB\">|EOF"},
        {"<a t=\"&NotEqualTilde;\">", "<a t=\"\xE2\x89\x82\xCC\xB8\">|EOF"},
        {"<a t=\"&#0;\">", "<a t=\"\xEF\xBF\xBD\">|EOF"},
        {"<a t=\"&\">", "<a t=\"&\">|EOF"},
        {"<a t='&'>", "<a t=\"&\">|EOF"},
        {"<a t=&>", "<a t=\"&\">|EOF"},
        {"<a t=\"&#x;\">", "<a t=\"&#x;\">|EOF"},
        {"<a t=\"&xyz;\">", "<a t=\"&xyz;\">|EOF"},
    });
}

TEST(HtmlTokenizer, EveryStateEndsInEndOfFileTokens) {
    // Whatever state the input ends in, the tokens end in end of file and stay there.
    const std::string inputs[] = {"", "x", "<", "</", "<a", "-", "--", "!", "\"", "'", "=", "&", "]", "]]", "s", " ", Bytes("\0")};
    // The state is set directly, so the tokenizer also starts in the middle of a comment, tag or
    // DOCTYPE it never saw begin. The bound is a plain number, here and in the test of the state
    // names; an enumerator above 64 is not covered until both are raised.
    for (int s = 0; s <= 64; ++s) {
        const auto state = static_cast<S>(s);
        for (const std::string& input : inputs) {
            const std::string tokens = Tokenize(input, {state, true, "a"});
            // The length is tested first because size() - 3 would wrap round for a shorter string
            // and compare would throw. A stream that does not end has "STUCK" as its last part and
            // fails here too.
            EXPECT_TRUE(tokens.size() >= 3 && tokens.compare(tokens.size() - 3, 3, "EOF") == 0)
                << TokenizerStateName(state) << " on \"" << input << "\": " << tokens;
        }
    }
}

// The names label the failures of the tests above, so two states with the same name could not be
// told apart there.
TEST(HtmlTokenizer, StateNamesAreDistinct) {
    std::vector<std::string> names;
    for (int s = 0; s <= 64; ++s) {
        const std::string name = TokenizerStateName(static_cast<S>(s));
        EXPECT_FALSE(name.empty());
        for (const auto& other : names) EXPECT_NE(name, other);
        names.push_back(name);
    }
    // Distinct names could still belong to the wrong states, so two are checked by value.
    // EXPECT_STREQ compares the characters, where EXPECT_EQ on C strings would compare addresses.
    EXPECT_STREQ(TokenizerStateName(S::tsData), "Data");
    EXPECT_STREQ(TokenizerStateName(S::tsCdataSection), "CDATA section");
}

TEST(HtmlTokenizer, EachCallEmitsOneTokenIntoReusedStorage) {
    // A token pulled again and again keeps its text's storage: character tokens after the
    // first write into the same bytes.
    const std::string text(2000, 'x');
    const std::string input = text + "\xC3\xA9<p a=1>";  // the tokenizer reads it in place
    TGlimmetTokenizer tokenizer(input);
    TGlimmetToken token;
    tokenizer.NextToken(token);
    token.text.reserve(16);
    // Taken after reserve, which may itself move the text. From here on the one- and two-byte
    // texts fit the reserved space, so data() changes only if NextToken replaces the string
    // instead of writing into it.
    const char* storage = token.text.data();
    // Starts at 1 because the first x was pulled above; the 1,999 left bring the tokenizer to the
    // two-byte character.
    for (size_t i = 1; i < text.size(); ++i) {
        ASSERT_TRUE(tokenizer.NextToken(token));
        ASSERT_EQ(token.kind, TGlimmetTokenKind::tkCharacter);
        ASSERT_EQ(token.text, "x");
        ASSERT_EQ(token.text.data(), storage);
    }
    tokenizer.NextToken(token);
    // \xC3\xA9 decodes to (0x03 << 6) + 0x29 = 0xE9.
    EXPECT_EQ(token.codePoint, 0xE9);
    EXPECT_EQ(token.text.data(), storage);
    // The tag's list belongs to whoever takes it; the next token holds none.
    tokenizer.NextToken(token);
    auto attributes = std::move(token.attributes);
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(attributes->size(), 1u);
    tokenizer.NextToken(token);
    EXPECT_EQ(token.kind, TGlimmetTokenKind::tkEndOfFile);
    EXPECT_EQ(token.attributes, nullptr);
    // The token object is reused for the whole input, so what earlier tokens left in it must be
    // gone by the end of file.
    EXPECT_TRUE(token.text.empty());
    // Read only after a further pull, to show that the tokenizer does not clear or refill a list
    // that has been taken from the token.
    EXPECT_EQ(attributes->at(0).value, "1");
}

}  // namespace
