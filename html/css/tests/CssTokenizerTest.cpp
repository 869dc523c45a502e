// The CSS tokenizer: token kinds and values over tables of inputs, preprocessing, positions
// and Repr, the number conversion and its limits (also under a decimal-comma locale), the
// serialisers with and without spacing, malformed UTF-8, and hostile inputs that must stay
// correct (checked by their results, never by time).

#include "html/css/Glimmet.CssTokenizer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "html/css/Glimmet.CssParser.h"
#include "tests/support/CommaLocale.h"

using namespace quenvail::html;
namespace testsupport = quenvail::testsupport;

namespace {

// The shortest text that reads back as the same float, whatever the locale is. So 0.1f gives "0.1"
// rather than a long tail of digits, and 1e30f gives "1e+30", which is how the tables write them.
// std::to_chars adds no terminating zero, so the string's end is taken from result.ptr.
std::string NumberText(float value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// One token in a short form, written apart from the tokenizer: kind, then its values.
std::string Describe(const TGlimmetCssToken& t) {
    // The lambda lets every case return straight away. The function case is kCssFunctionToken, the
    // bare opening token the tokenizer gives; kCssFunction, which holds children, would fall to
    // the default case.
    const std::string kind = [&]() -> std::string {
        switch (t.TokenType) {
            case kCssWhitespace:
                return "ws";
            case kCssCdc:
                return "cdc";
            case kCssCdo:
                return "cdo";
            case kCssDimension:
                return "dim:" + NumberText(t.Number) + (t.IsNumberType ? ":n:" : ":i:") + std::string(t.Text);
            case kCssPercentage:
                // A percentage has no ":i" form, because its type flag is expected to be 0. If the
                // tokenizer ever set it, ":n" would appear and rows such as "pct:1.5" would fail.
                return "pct:" + NumberText(t.Number) + (t.IsNumberType ? ":n" : "");
            case kCssNumber:
                return "num:" + NumberText(t.Number) + (t.IsNumberType ? ":n" : ":i");
            case kCssBadUrl:
                return "badurl";
            case kCssUrl:
                return "url:" + std::string(t.Text);
            case kCssBadString:
                return "badstr";
            case kCssString:
                return "str:" + std::string(t.Text);
            case kCssHash:
                return "hash:" + std::string(t.Text) + (t.IsIdHash ? ":id" : "");
            case kCssAtKeyword:
                return "at:" + std::string(t.Text);
            case kCssFunctionToken:
                return "fn:" + std::string(t.Text);
            case kCssIdent:
                return "ident:" + std::string(t.Text);
            default:
                // Visible ASCII is shown as itself, so '{' becomes "d:{". Control characters and
                // DEL would be unreadable in a failure message and are shown by number, as in
                // "d#1" and "d#127".
                if (t.TokenType > 32 && t.TokenType < 127) return std::string("d:") + static_cast<char>(t.TokenType);
                return "d#" + std::to_string(t.TokenType);
        }
    }();
    return kind;
}

// Joins the short forms with single blanks. Describe gives back no empty text, so an empty result
// means there was no token at all, which is what a row expecting "" checks.
std::string DescribeAll(std::string_view css) {
    std::string out;
    for (const auto& token : TokenizeCss(css)) {
        if (!out.empty()) out += ' ';
        out += Describe(*token);
    }
    return out;
}

// Both views are made from plain literals, so they stop at the first zero byte. An input holding a
// NUL needs a view with an explicit length, as the preprocessing test uses, and can't be put in
// these tables as a bare literal.
struct TokenCase {
    std::string_view css;
    std::string_view tokens;
};

// The input is printed with each mismatch because the whole table shares this one line, and the
// line number alone would not tell which row failed.
void ExpectTokens(const std::vector<TokenCase>& cases) {
    for (const TokenCase& c : cases) EXPECT_EQ(DescribeAll(c.css), c.tokens) << "input: " << c.css;
}

// Concatenating every token's Repr gives back the (preprocessed) text when it holds no
// comments; every token but the end moves on by at least one byte.
void ExpectReprCoversText(std::string_view css) {
    // The tokenizer is driven by hand here instead of through TokenizeCss, since the check needs
    // Pos before and after each token. Inputs must hold no comments: their bytes belong to no
    // Repr, so the joined text would come out short.
    TGlimmetCssTokenizer tokenizer(css);
    std::string joined;
    // Each token takes at least one byte, so Size tokens and the end token are the most there can
    // be. The bound leaves one round to spare and turns a tokenizer that never reaches the end
    // into a failure instead of a hang.
    for (int guard = 0; guard <= static_cast<int>(tokenizer.Size) + 1; ++guard) {
        const int64_t start = tokenizer.Pos;
        auto token = tokenizer.ConsumeToken();
        if (token->TokenType == kCssEndOfInput) {
            // Compared with Data, not with css, because preprocessing may have changed the line
            // ends or zero bytes. PrintToString escapes the bytes, so malformed UTF-8 can still be
            // read in the message.
            EXPECT_EQ(joined, tokenizer.Data) << "input bytes: " << ::testing::PrintToString(std::string(css));
            return;
        }
        // A fatal assertion, which leaves this helper at the first token that stands still; going
        // on would only repeat the same failure.
        ASSERT_GT(tokenizer.Pos, start) << "no progress on " << ::testing::PrintToString(std::string(css));
        joined += token->Repr;
    }
    // Reached only when the rounds run out before an end token was seen.
    ADD_FAILURE() << "more tokens than bytes for " << ::testing::PrintToString(std::string(css));
}

TEST(CssTokenizer, PunctuationWhitespaceAndIdentifiers) {
    ExpectTokens({
        {"", ""},
        {"a", "ident:a"},
        {" \t\n x", "ws ident:x"},
        {"a{b:c;}", "ident:a d:{ ident:b d:: ident:c d:; d:}"},
        {"( ) [ ] , ! & * > ~ | = /", "d:( ws d:) ws d:[ ws d:] ws d:, ws d:! ws d:& ws d:* ws d:> ws d:~ ws d:| ws d:= ws d:/"},
        {"-x --x -- -", "ident:-x ws ident:--x ws ident:-- ws d:-"},
        {"-->", "cdc"},
        {"<!-- <!- <", "cdo ws d:< d:! d:- ws d:<"},
        {"@media @-x @ @1", "at:media ws at:-x ws d:@ ws d:@ num:1:i"},
        {"f(x) Foo( url", "fn:f ident:x d:) ws fn:Foo ws ident:url"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "ident:caf\xC3\xA9 ws ident:\xE2\x82\xAC"},
        {"a/* c */b /**/ /* open", "ident:a ident:b ws ws"},
        {"/*/ x */y", "ident:y"},
        {"\x01 \x7F", "d#1 ws d#127"},
    });
}

// A hex escape takes at most six digits and then one white space: "\41 b" is "Ab", while a second
// blank survives as a token, and in "\0000411" the last 1 is an ordinary character. Zero,
// surrogates and values above 10FFFF become U+FFFD, as does a backslash at the end of the input. A
// backslash before a newline is no escape and stays a delimiter.
TEST(CssTokenizer, Escapes) {
    ExpectTokens({
        {"\\41 b", "ident:Ab"},
        {"\\41  b", "ident:A ws ident:b"},
        {"\\000041x", "ident:Ax"},
        {"\\0000411", "ident:A1"},
        {"\\0 \\D800 \\110000 x", "ident:\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},
        {"\\10FFFF", "ident:\xF4\x8F\xBF\xBF"},
        {"a\\:b", "ident:a:b"},
        {"\\", "ident:\xEF\xBF\xBD"},
        {"a\\", "ident:a\xEF\xBF\xBD"},
        {"\\\nx", "d:\\ ws ident:x"},
        {"a\\\nb", "ident:a d:\\ ws ident:b"},
        {"-\\31 x", "ident:-1x"},
        {"#\\31", "hash:1:id"},
        {"@\\41", "at:A"},
        {"\\E9t\\E9", "ident:\xC3\xA9t\xC3\xA9"},
    });
}

// The ":id" mark depends on whether the text after "#" would start an identifier, not on the
// value. "#-1" is a hash without it, because a hyphen followed by a digit starts no identifier;
// with nothing usable after it, "#" is a plain delimiter.
TEST(CssTokenizer, Hashes) {
    ExpectTokens({
        {"#123", "hash:123"},
        {"#a1", "hash:a1:id"},
        {"#-a", "hash:-a:id"},
        {"#--", "hash:--:id"},
        {"#-1", "hash:-1"},
        {"#", "d:#"},
        {"# a", "d:# ws ident:a"},
        {"#\\\n", "d:# d:\\ ws"},
        {"#\xC3\xA9", "hash:\xC3\xA9:id"},
    });
}

// An "e" belongs to the number only when a digit follows it, directly or after a sign: "1e3" is
// 1000, but "1e+" is the dimension 1 with unit "e" and then a "+". An exponent makes the type
// "number" even when the value is whole. A dot without a digit after it is left over, so "1." is
// two tokens and "1.2.3" is 1.2 and .3.
TEST(CssTokenizer, Numbers) {
    ExpectTokens({
        {"1e3", "num:1000:n"},
        {"1e", "dim:1:i:e"},
        {"1e+", "dim:1:i:e d:+"},
        {"1E+2 1e-2 2.5e1", "num:100:n ws num:0.01:n ws num:25:n"},
        {"1.5%", "pct:1.5"},
        {"1.5e1%", "pct:15"},
        {"+.5", "num:0.5:n"},
        {"-.5px", "dim:-0.5:n:px"},
        {"+5 -5 +-5", "num:5:i ws num:-5:i ws d:+ num:-5:i"},
        {"1.", "num:1:i d:."},
        {"1.x", "num:1:i d:. ident:x"},
        {".", "d:."},
        {"+", "d:+"},
        {"10px", "dim:10:i:px"},
        {"10PX", "dim:10:i:PX"},
        {"1-x", "dim:1:i:-x"},
        {"1--", "dim:1:i:--"},
        {"1-", "num:1:i d:-"},
        {"1\\78", "dim:1:i:x"},
        {"007", "num:7:i"},
        {"1e31", "num:1e+30:n"},
        {"-1e31", "num:-1e+30:n"},
        {"1e-61", "num:0:n"},
        {"1.2.3", "num:1.2:n num:0.3:n"},
    });
}

// An unescaped newline ends a bad string without being taken, so white space follows; in "'a\nb'"
// the last quote then opens a new, empty string that the end of input closes. An escaped newline
// disappears from the value. A backslash as the very last character is dropped here, unlike in an
// identifier, where it becomes U+FFFD.
TEST(CssTokenizer, Strings) {
    ExpectTokens({
        {"'abc'", "str:abc"},
        {"\"a'b\" 'a\"b'", "str:a'b ws str:a\"b"},
        {"'abc", "str:abc"},
        {"'a\nb'", "badstr ws ident:b str:"},
        {"'a\\\nb'", "str:ab"},
        {"'a\\'b'", "str:a'b"},
        {"'\\41 x'", "str:Ax"},
        {"'a\\", "str:a"},
        {"''", "str:"},
        {"'\xC3\xA9\xFF'", "str:\xC3\xA9\xEF\xBF\xBD"},
        {"'a\r\nb'", "badstr ws ident:b str:"},
    });
}

// An unquoted address is one url token, while a quote after the optional blanks gives a function
// token with the string as a token of its own. A bad url swallows everything up to the first
// unescaped ")", without counting inner parentheses: "url(a(b) c" stops after "b)", so " c" is
// read normally. The name is compared after escapes are decoded and without regard to case, hence
// "\75rl(a)".
TEST(CssTokenizer, Urls) {
    ExpectTokens({
        {"url(a)", "url:a"},
        {"URL(a)", "url:a"},
        {"uRl(a)", "url:a"},
        {"url( a )", "url:a"},
        {"url(a b)", "badurl"},
        {"url(a b) x", "badurl ws ident:x"},
        {"url()", "url:"},
        {"url(", "url:"},
        {"url(a", "url:a"},
        {"url(a ", "url:a"},
        {"url( 'x' )", "fn:url ws str:x ws d:)"},
        {"url(   \"x\")", "fn:url ws str:x d:)"},
        {"url('x')", "fn:url str:x d:)"},
        {"url(a\"b) c", "badurl ws ident:c"},
        {"url(a(b) c", "badurl ws ident:c"},
        {"url(a\x01) c", "badurl ws ident:c"},
        {"url(a\\)b)", "url:a)b"},
        {"url(a\\\n) c", "badurl ws ident:c"},
        {"url(a'\\)b) c", "badurl ws ident:c"},
        {"url(\\41 b)", "url:Ab"},
        {"url(\xC3\xA9)", "url:\xC3\xA9"},
        {"url (a)", "ident:url ws d:( ident:a d:)"},
        {"\\75rl(a)", "url:a"},
        {"urlx(a)", "fn:urlx ident:a d:)"},
    });
}

// False means that nothing had to change and that the output was not written, so a caller has to
// go on using its input in that case.
TEST(CssTokenizer, PreprocessingCopiesOnlyWhenNeeded) {
    std::string output = "untouched";
    EXPECT_FALSE(PreprocessCss("a b\n\tc", output));
    EXPECT_EQ(output, "untouched");
    EXPECT_FALSE(PreprocessCss("", output));

    // The lengths are given by hand because some inputs hold zero bytes. In "c\r\r\n" the first CR
    // stands alone and the second pairs with the LF, which makes two newlines, not three.
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {std::string_view("a\r\nb", 4), "a\nb"},
        {std::string_view("a\rb\fc\r\r\n", 8), "a\nb\nc\n\n"},
        {std::string_view("\0x\0", 3), "\xEF\xBF\xBDx\xEF\xBF\xBD"},
        {std::string_view("\r", 1), "\n"},
        {std::string_view("\n\r", 2), "\n\n"},
    };
    // The same output string serves all rows without being cleared, so the comparison also shows
    // that the function replaces what was there and doesn't append to it.
    for (const auto& c : cases) {
        EXPECT_TRUE(PreprocessCss(c.in, output));
        EXPECT_EQ(output, c.out);
    }

    // Unchanged text is used in place; changed text is the tokenizer's own copy.
    const std::string plain = "a b";
    // The addresses are compared, not the characters, to prove that no copy was made. It follows
    // that the source string has to outlive a tokenizer that reads it in place.
    TGlimmetCssTokenizer direct(plain);
    EXPECT_EQ(direct.Data.data(), plain.data());
    EXPECT_EQ(direct.Size, 3);
    const std::string crlf = "a\r\nb";
    TGlimmetCssTokenizer copied(crlf);
    EXPECT_NE(copied.Data.data(), crlf.data());
    EXPECT_EQ(copied.Data, "a\nb");
    // Size counts the preprocessed text: the four bytes of the input have become three.
    EXPECT_EQ(copied.Size, 3);

    EXPECT_EQ(DescribeAll("a\r\nb"), DescribeAll("a\nb"));
    // The literal is split before "b" because a hex escape in C++ takes as many hex digits as
    // follow; joined, "\xBDb" would be read as one oversized escape.
    EXPECT_EQ(DescribeAll(std::string_view("a\0b", 3)), "ident:a\xEF\xBF\xBD" "b");
    // The form feed has become a newline before the string is read, so it ends the string as a bad
    // one.
    EXPECT_EQ(DescribeAll("'a\fb'"), "badstr ws ident:b str:");
}

TEST(CssTokenizer, PositionsAndRepr) {
    // The Repr of each token, after preprocessing and without the comments before it, and
    // the 1-based position after it.
    TGlimmetCssTokenizer tokenizer("/* c */url( 'x' )\r\n#a  1.50e1px;");
    // Pos counts from 1 and names the next byte to be read; Current is 0 while nothing has been
    // read.
    EXPECT_EQ(tokenizer.Pos, 1);
    EXPECT_EQ(tokenizer.Current, 0);
    const struct {
        int32_t type;
        std::string_view repr;
        int64_t posAfter;
    } expected[] = {
        {kCssFunctionToken, "url(", 12},  {kCssWhitespace, " ", 13}, {kCssString, "'x'", 16},
        {kCssWhitespace, " ", 17},        {')', ")", 18},            {kCssWhitespace, "\n", 19},
        {kCssHash, "#a", 21},             {kCssWhitespace, "  ", 23}, {kCssDimension, "1.50e1px", 31},
        {';', ";", 32},
    };
    // The positions refer to the preprocessed text. The comment takes bytes 1 to 7 and "url("
    // bytes 8 to 11, so Pos is 12 after it; CR LF counts as one byte, which takes Pos from 18 to
    // 19.
    for (const auto& e : expected) {
        auto token = tokenizer.ConsumeToken();
        EXPECT_EQ(token->TokenType, e.type) << e.repr;
        EXPECT_EQ(token->Repr, e.repr);
        EXPECT_EQ(tokenizer.Pos, e.posAfter) << e.repr;
    }
    // Asking again at the end must be harmless: the end token comes back each time with an empty
    // Repr, and Pos stays one past the 31 bytes of text.
    for (int i = 0; i < 3; ++i) {
        auto end = tokenizer.ConsumeToken();
        EXPECT_EQ(end->TokenType, kCssEndOfInput);
        EXPECT_EQ(end->Repr, "");
        EXPECT_EQ(tokenizer.Pos, 32);
        EXPECT_EQ(tokenizer.Current, 0);
    }

    // Look-ahead past the end reads 0.
    EXPECT_EQ(tokenizer.ByteAt(31), ';');
    // Byte positions are 1-based, so 31 is the last byte and 32 the first one outside. Position 0,
    // before the text, also reads as 0 instead of touching memory.
    EXPECT_EQ(tokenizer.ByteAt(32), 0);
    EXPECT_EQ(tokenizer.ByteAt(0), 0);
    EXPECT_EQ(tokenizer.ByteAt(1000), 0);

    // Two blanks before a quote: the function keeps one of them.
    auto spaced = TokenizeCss("url(  'x')");
    // The four tokens are "url( ", " ", the string and ")". The size is asserted first because the
    // lines below index into the list.
    ASSERT_EQ(spaced.size(), 4u);
    EXPECT_EQ(spaced[0]->Repr, "url( ");
    EXPECT_EQ(spaced[1]->Repr, " ");

    // None of these inputs has a comment, as the helper requires. The last one puts a four-byte
    // character and an encoded surrogate around "x": the Repr must keep the malformed bytes as
    // they stand, even though the token's value replaces them.
    for (std::string_view css : {"a 'b' url(c) url( d ) 1.5e3% -x --> <!-- @y #z \\41 \"s\n",
                                 "url(a b\\) c) x", "1e 1e+ .5. +-.", "\xF0\x9F\x98\x80x\xED\xA0\x80"})
        ExpectReprCoversText(css);
}

// Malformed UTF-8 anywhere in any short mix of the bytes that steer the tokenizer: every
// token moves on, and the tokens cover the text exactly.
TEST(CssTokenizer, EveryShortMixOfSteeringBytesCoversTheText) {
    // The 25 pieces give 15,625 mixes of three. No piece holds "/", so no mix can open a comment
    // and break the helper's condition; keep it that way when adding pieces.
    const std::string alphabet[] = {"\x80", "\xC3", "\xE2\x82", "\xED\xA0", "\xFF", "\\", "\n",  " ", "u",
                                    "url(", "(",    ")",        "\"",       "'",    "-",  ".",   "+", "#",
                                    "@",    "1",    "e",        "%",        "<!",   "*",  "\x01"};
    for (const std::string& a : alphabet)
        for (const std::string& b : alphabet)
            for (const std::string& c : alphabet) ExpectReprCoversText(a + b + c);
}

// "\xC3\x80" is a complete character and stays, and only the stray "\x80" after it is replaced.
// The cut-off pair "\xE2\x82" gives one U+FFFD for both bytes. The replacement counts as an
// identifier character, so a name goes on across it and "#\xFF" is marked as an id.
TEST(CssTokenizer, MalformedUtf8BecomesReplacementCharacters) {
    ExpectTokens({
        {" \x80", "ws ident:\xEF\xBF\xBD"},
        {"(\x80)", "d:( ident:\xEF\xBF\xBD d:)"},
        {"\xC3\x80\x80", "ident:\xC3\x80\xEF\xBF\xBD"},
        {"a\xE2\x82(", "fn:a\xEF\xBF\xBD"},
        {"#\xFF", "hash:\xEF\xBF\xBD:id"},
        {"url(\xFF)", "url:\xEF\xBF\xBD"},
    });
}

// The limits apply to two things in turn: the scale, which is the exponent together with the
// digits that shift it, and then the finished value. "123e-62" is 1.23e-60, yet its scale of -62
// is below -60 and it becomes 0. "123e29" passes the scale test and is then cut from 1.23e31 to
// 1e30.
TEST(CssTokenizer, StrToNumberKeepsItsLimits) {
    const struct {
        std::string_view text;
        double value;
    } cases[] = {
        {"0", 0},
        {"-0", 0},
        {"12", 12},
        {"+12", 12},
        {"-12.5", -12.5},
        {".5", 0.5},
        {"1e3", 1000},
        {"1E-3", 0.001},
        {"1e+3", 1000},
        {"2.5e-1", 0.25},
        {"1e30", 1e30},
        {"1e31", 1e30},
        {"-1e31", -1e30},
        {"5e30", 1e30},          // the scale is 30, the value above 1e30
        {"123e29", 1e30},
        {"1e99999999", 1e30},
        {"1e-60", 1e-60},
        {"1e-61", 0},
        {"123e-62", 0},          // the scale decides, not the value
        {"1e-99999999", 0},
        {"0.0000000000000000000000001", 1e-25},  // leading zeros are not significant
        {"00000000000000000000000000012", 12},
        // 25 significant digits: the first 18 are kept, the other 7 scale the value.
        {"1234567890123456789012345", 123456789012345678.0 * 1e7},
        {"1.234567890123456789012345", 1.23456789012345678},
        {"0.1234567890123456789", 0.123456789012345678},
        {"", 0},
        {"-", 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(CssStrToNumber(c.text), c.value) << c.text;
        // Negative zero compares equal to 0, so the line above can't notice it. This one checks
        // the sign bit, which matters for "-0" and for negative input that ends up as zero.
        EXPECT_FALSE(std::signbit(CssStrToNumber(c.text)) && c.value == 0) << c.text;
    }

    // A thousand integer digits past the 18th raise the scale to its ceiling of 1000; the
    // fraction digits then need 1000 steps to bring it back to the 30 of 1e30.
    const std::string huge = "1" + std::string(2000, '0');
    // Of the 2001 digits 18 are kept, as 1e17, and the other 1983 would raise the scale by as much
    // but stop at 1000.
    EXPECT_EQ(CssStrToNumber(huge), 1e30);
    // The capped scale of 1000 less 990 leaves 10, and 1e17 times 1e10 is 1e27. The result comes
    // from the ceiling, not from the written value.
    EXPECT_EQ(CssStrToNumber(huge + "e-990"), 1e27);
    // 1083 digits lie past the 18th, so the scale is capped at 1000. The exponent takes it to
    // -100, below the lower limit, and the result is 0.
    EXPECT_EQ(CssStrToNumber("1" + std::string(1100, '0') + "e-1100"), 0);
    // Here 993 digits lie past the 18th, just under the ceiling, so nothing is lost: 993 less 983
    // is 10, and the result of 1e27 is exact.
    EXPECT_EQ(CssStrToNumber("1" + std::string(1010, '0') + "e-983"), 1e27);
    // The fraction's scale stops at -1000: digits after that are dropped.
    EXPECT_EQ(CssStrToNumber("0." + std::string(998, '0') + "12e1000"), 12);
    // With one more zero than above, the 1 stands at the thousandth decimal place and the 2 falls
    // behind the limit. The exponent brings the scale back to 0, leaving 1 instead of 12.
    EXPECT_EQ(CssStrToNumber("0." + std::string(999, '0') + "12e1000"), 1);
    // Exponents far out of range.
    EXPECT_EQ(CssStrToNumber("1e-10009"), 0);
    // The two digits past the 18th give a scale of 2, and the exponent takes it to -1017. This
    // goes through the integer digits as well as the exponent, where the line above has only the
    // exponent.
    EXPECT_EQ(CssStrToNumber("12345678901234567890e-1019"), 0);

    // Stored as single precision in the tokens.
    auto tokens = TokenizeCss("0.1 16777217");
    // The numbers are tokens 0 and 2, with white space between them. 16777217 is 2 to the 24th
    // plus 1, the first whole number a single can't hold, so it rounds to 16777216.
    EXPECT_EQ(tokens[0]->Number, 0.1f);
    EXPECT_EQ(tokens[2]->Number, 16777216.0f);
}

TEST(CssTokenizer, NumbersIgnoreTheLocale) {
    // The locale is changed for as long as this object lives, and it has to be in place before the
    // first conversion. Where the system has no such locale, the test is skipped rather than
    // passed without having checked anything.
    testsupport::CommaLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma is available";
    EXPECT_EQ(CssStrToNumber("1.5"), 1.5);
    // Even when the locale writes decimals with a comma, the comma ends the number, and the digits
    // after it don't count.
    EXPECT_EQ(CssStrToNumber("1,5"), 1);
    // Describe formats with std::to_chars, which also ignores the locale, so the expected text
    // needs no comma variant.
    EXPECT_EQ(DescribeAll("1.25em 2,5"), "dim:1.25:n:em ws num:2:i d:, num:5:i");
}

// Three characters are needed because the longest beginnings take that many: a sign, a dot and a
// digit for a number, or a hyphen, a backslash and the escaped character for an identifier. In the
// rows "-\\\n" and "\\\na" the backslash stands before a newline, so it is no escape and neither
// test holds.
TEST(CssTokenizer, StartTests) {
    const struct {
        std::string_view three;
        bool identifier;
        bool number;
    } cases[] = {
        {"abc", true, false},   {"-ab", true, false},   {"--a", true, false},    {"-1a", false, true},
        {"-.1", false, true},   {"+.1", false, true},   {"+.a", false, false},   {".1a", false, true},
        {"1ab", false, true},   {"\\ab", true, false},  {"\\\na", false, false}, {"-\\a", true, false},
        {"-\\\n", false, false}, {"_ab", true, false},  {"-_a", true, false},    {"- a", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WouldStartIdentifier(c.three[0], c.three[1], c.three[2]), c.identifier) << c.three;
        EXPECT_EQ(WouldStartNumber(c.three[0], c.three[1], c.three[2]), c.number) << c.three;
    }
    // 0xE9 is passed as a number, since the same byte held in a char is negative on platforms
    // where char is signed.
    EXPECT_TRUE(WouldStartIdentifier(0xE9, 0, 0));
    EXPECT_TRUE(WouldStartIdentifier('-', 0xE9, 0));
    // Zeros are what look-ahead past the end reads, so at the end of the input neither an
    // identifier nor a number may start.
    EXPECT_FALSE(WouldStartIdentifier(0, 0, 0));
    EXPECT_FALSE(WouldStartNumber(0, 0, 0));
}

// A component value built by hand, as the parser builds them.
std::unique_ptr<TGlimmetCssToken> Leaf(int32_t type, std::string repr) {
    // Only the type and the Repr are set. Text stays as Create leaves it, so a test that looks at
    // Text has to fill it in itself.
    auto token = TGlimmetCssToken::Create(type);
    token->Repr = std::move(repr);
    return token;
}

TEST(CssTokenizer, Serialising) {
    auto ab = TokenizeCss("a b");
    // The two numbers are the first token and how many to write, with -1 for all that remain.
    EXPECT_EQ(CssTokensToText(ab, 0, -1, false), "a b");
    // Spacing puts one blank between neighbouring tokens without regard to what they are. The
    // white space token has a blank on each side, which makes three.
    EXPECT_EQ(CssTokensToText(ab, 0, -1, true), "a   b");
    EXPECT_EQ(CssTokensToText(ab, 1, -1, true), "  b");
    EXPECT_EQ(CssTokensToText(ab, 0, 1, true), "a");
    // A count that reaches past the end is cut to what is there, and a start at the very end, as
    // in the next line, gives an empty text.
    EXPECT_EQ(CssTokensToText(ab, 2, 5, false), "b");
    EXPECT_EQ(CssTokensToText(ab, 3, -1, true), "");
    EXPECT_EQ(CssTokensToText({}, 0, -1, true), "");

    // f(x, [y] {}) with a function and blocks holding children; Repr of those is not used.
    auto function = TGlimmetCssToken::CreateText(kCssFunction, "f");
    // A function is written from its Text, its children and a closing bracket, so this Repr must
    // not show up in the output.
    function->Repr = "ignored";
    function->Children.push_back(Leaf(kCssIdent, "x"));
    function->Children.push_back(Leaf(',', ","));
    function->Children.push_back(Leaf(kCssWhitespace, " "));
    auto square = TGlimmetCssToken::Create(kCssSquareBlock);
    square->Children.push_back(Leaf(kCssIdent, "y"));
    function->Children.push_back(std::move(square));
    function->Children.push_back(TGlimmetCssToken::Create(kCssCurlyBlock));
    EXPECT_EQ(CssTokenToText(*function, false), "f(x, [y]{})");
    // The comma, the white space token and the two separators after the comma explain the three
    // blanks before "[". No blank is put just inside a bracket, and an empty block stays "{}".
    EXPECT_EQ(CssTokenToText(*function, true), "f(x ,   [y] {})");

    TGlimmetCssTokenList list;
    // The list takes over the function, so the pointer is empty from here on and the token is
    // reached through the list.
    list.push_back(std::move(function));
    list.push_back(TGlimmetCssToken::Create(kCssParenBlock));
    list.push_back(Leaf(kCssString, "'s'"));
    EXPECT_EQ(CssTokensToText(list, 0, -1, false), "f(x, [y]{})()'s'");
    EXPECT_EQ(CssTokensToText(list, 0, -1, true), "f(x ,   [y] {}) () 's'");
    EXPECT_EQ(CssTokenToText(*list[2], true), "'s'");

    EXPECT_EQ(CssClosingBracket('('), ')');
    EXPECT_EQ(CssClosingBracket('['), ']');
    EXPECT_EQ(CssClosingBracket('{'), '}');
    // Types that open nothing come back unchanged, so the result can't be used to tell whether a
    // type is an opening bracket.
    EXPECT_EQ(CssClosingBracket(')'), ')');
    EXPECT_EQ(CssClosingBracket(kCssIdent), kCssIdent);
}

TEST(CssTokenizer, SerialisingDeepNestingDoesNotRecurse) {
    // Each level holds the next one and an ident "x"; the innermost holds "1".
    constexpr int kDepth = 200000;
    // The expected text is built in step with the tree: prefix collects the openings on the way
    // down, closers the matching brackets for the way up. With three levels it would be "(g([1] x)
    // x)".
    auto root = TGlimmetCssToken::Create(kCssParenBlock);
    std::string prefix = "(";
    std::vector<char> closers = {')'};
    TGlimmetCssToken* innermost = root.get();
    for (int i = 1; i < kDepth; ++i) {
        const bool function = i % 2 == 1;
        innermost->Children.push_back(function ? TGlimmetCssToken::CreateText(kCssFunction, "g")
                                               : TGlimmetCssToken::Create(kCssSquareBlock));
        innermost->Children.push_back(Leaf(kCssIdent, "x"));
        // Taken after both children are in place. It points at the token itself, not at the list's
        // slot, so growth of the list would not disturb it.
        innermost = innermost->Children.front().get();
        prefix += function ? "g(" : "[";
        closers.push_back(function ? ')' : ']');
    }
    innermost->Children.push_back(Leaf(kCssNumber, "1"));
    std::string expected = prefix + "1";
    expected += closers.back();
    // The innermost bracket has already been written above, so the climb starts one level further
    // out. Each of these levels still has its "x" to write after the nested child, and then its
    // own bracket.
    for (int level = kDepth - 2; level >= 0; --level) {
        expected += " x";
        expected += closers[static_cast<size_t>(level)];
    }
    // Compared inside EXPECT_TRUE so that a mismatch doesn't try to print or diff two texts of
    // several hundred thousand characters.
    EXPECT_TRUE(CssTokenToText(*root, true) == expected);
    TGlimmetCssTokenList list;
    list.push_back(std::move(root));
    // Each level but the innermost has exactly one separator, the blank before its "x", so without
    // spacing the text is shorter by kDepth - 1.
    EXPECT_EQ(CssTokensToText(list, 0, -1, false).size(), expected.size() - (kDepth - 1));

}

// Component values made by hand, or ready values taken into blocks the parser opens, may
// nest far deeper than the parser's limit. Freeing them must not follow them down.
TEST(CssTokenizer, FreeingDeepNestingDoesNotRecurse) {
    constexpr int kDepth = 200000;
    // The tree is built from the inside out, each level taking the finished chain as its middle
    // child. With siblings on both sides, a release that looks only at the first or the last child
    // would miss the deep one.
    auto chain = Leaf(kCssIdent, "x");
    for (int i = 0; i < kDepth; ++i) {
        auto level = i % 2 == 1 ? TGlimmetCssToken::CreateText(kCssFunction, "f")
                                : TGlimmetCssToken::Create(kCssSquareBlock);
        level->Children.push_back(Leaf(kCssIdent, "y"));
        level->Children.push_back(std::move(chain));
        level->Children.push_back(Leaf(kCssWhitespace, " "));
        chain = std::move(level);
    }
    TGlimmetCssTokenList list;
    list.push_back(std::move(chain));
    list.push_back(Leaf(kCssIdent, "z"));
    // This is the step under test. Following the nesting with one call per level would exhaust the
    // stack and end the program here, so getting past this line matters more than the check after
    // it.
    list.clear();
    EXPECT_TRUE(list.empty());
}

// Every token, list and text too long for its string's own room of a kept value, at every
// depth, moves into the open arena with its contents; a second pass moves nothing, nothing
// moves while no arena is open, and freeing the list gives every record back. The walk must
// not follow the nesting down.
TEST(CssTokenizer, KeptTokensMoveIntoTheOpenArenaWithTheirContents) {
    auto block = TGlimmetCssToken::Create(kCssSquareBlock);
    block->Children.push_back(Leaf(kCssIdent, "b"));
    // This string is too long to be stored inside its own object, so both its Repr and the Text
    // set below need separate blocks, which have to move as well.
    block->Children.push_back(Leaf(kCssString, "\"a string longer than the inline room\""));
    block->Children.back()->Text = "a string longer than the inline room";
    auto function = TGlimmetCssToken::CreateText(kCssFunction, "f");
    function->Children.push_back(Leaf(kCssIdent, "a"));
    function->Children.push_back(std::move(block));
    TGlimmetCssTokenList list;
    list.push_back(std::move(function));
    // An empty entry in the list: writing, keeping and checking the list must all step over it.
    list.push_back(nullptr);
    list.push_back(Leaf(kCssIdent, "e"));
    const std::string text = CssTokensToText(list, 0, -1, true);

    std::vector<const void*> before;
    // Collects the address of each separately stored block: list storage, tokens and long texts.
    // The order of the walk depends only on the tree's shape, so two equal results mean that
    // nothing moved. It uses its own stack of pending lists instead of recursion.
    const auto everyRecord = [](TGlimmetCssTokenList& top) {
        std::vector<const void*> records;
        std::vector<TGlimmetCssTokenList*> pending{&top};
        while (!pending.empty()) {
            TGlimmetCssTokenList& items = *pending.back();
            pending.pop_back();
            // A list that never got storage has no block to count, and its data() would not be the
            // address of one.
            if (items.capacity() != 0) records.push_back(items.data());
            for (auto& item : items) {
                if (item == nullptr) continue;
                records.push_back(item.get());
                for (const TGlimmetCssTokenText* text : {&item->Text, &item->Repr})
                    if (!ElementsInline(*text)) records.push_back(text->data());
                pending.push_back(&item->Children);
            }
        }
        return records;
    };
    before = everyRecord(list);
    KeepCssTokens(list);
    // No arena is open yet, so keeping must leave every address as it was.
    EXPECT_EQ(everyRecord(list), before);

    TGlimmetKeptTokenArena arena;
    {
        const TGlimmetKeptTokenScope scope(arena);
        EXPECT_FALSE(CssTokensLieIn(list, arena));
        KeepCssTokens(list);
        const std::vector<const void*> moved = everyRecord(list);
        // Moving must neither split nor merge blocks. The size is asserted before the addresses
        // are looked at, and the arena's own count must then agree with it, which rules out
        // leftovers from the move.
        ASSERT_EQ(moved.size(), before.size());
        for (const void* record : moved) EXPECT_TRUE(arena.Holds(record));
        EXPECT_EQ(arena.LiveRecords(), moved.size());
        EXPECT_TRUE(CssTokensLieIn(list, arena));
        KeepCssTokens(list);
        EXPECT_EQ(everyRecord(list), moved);
    }
    EXPECT_EQ(CssTokensToText(list, 0, -1, true), text);
    EXPECT_EQ(list[0]->Text, "f");
    // Tokens made after the scope closed come from the heap again.
    const size_t live = arena.LiveRecords();
    auto later = Leaf(kCssIdent, "g");
    EXPECT_EQ(arena.LiveRecords(), live);
    // A heap token now hangs in a list that was kept in the arena. Freeing the mixture has to
    // return each block to the place it came from, or the count below would not reach 0.
    list[0]->Children.push_back(std::move(later));
    list.clear();
    // clear() frees the items but leaves the list its storage, which is a record of the arena too
    // and has to be given back before the count can be 0.
    list.shrink_to_fit();
    EXPECT_EQ(arena.LiveRecords(), 0u);

    constexpr int kDepth = 100000;
    auto chain = Leaf(kCssIdent, "x");
    for (int i = 0; i < kDepth; ++i) {
        auto level = TGlimmetCssToken::Create(kCssParenBlock);
        level->Children.push_back(std::move(chain));
        chain = std::move(level);
    }
    list.push_back(std::move(chain));
    {
        const TGlimmetKeptTokenScope scope(arena);
        KeepCssTokens(list);
    }
    // Each of the kDepth blocks counts twice, for the token and for its list of children. The
    // remaining two are the "x" at the bottom and the storage of the outer list; the short texts
    // need no blocks.
    EXPECT_EQ(arena.LiveRecords(), 2u * kDepth + 2);
    list.clear();
    list.shrink_to_fit();
    EXPECT_EQ(arena.LiveRecords(), 0u);

    // A wide value: more lists wait at once than the walk keeps without memory.
    for (int i = 0; i < 40; ++i) {
        auto call = TGlimmetCssToken::CreateText(kCssFunction, "g");
        call->Children.push_back(Leaf(kCssIdent, "w"));
        list.push_back(std::move(call));
    }
    const std::string wide = CssTokensToText(list, 0, -1, true);
    {
        const TGlimmetKeptTokenScope scope(arena);
        KeepCssTokens(list);
    }
    EXPECT_TRUE(CssTokensLieIn(list, arena));
    // One record is the outer list's storage. Each of the 40 functions adds three: its token, its
    // list of children and the "w" inside.
    EXPECT_EQ(arena.LiveRecords(), 1u + 40u * 3u);
    EXPECT_EQ(CssTokensToText(list, 0, -1, true), wide);
    // One heap token below the last item is enough to make the answer false, so the check has to
    // look into children and not just at the top level.
    list.back()->Children.push_back(Leaf(kCssIdent, "from the heap"));
    EXPECT_FALSE(CssTokensLieIn(list, arena));
    list.clear();  // before the arena goes
    list.shrink_to_fit();
    EXPECT_EQ(arena.LiveRecords(), 0u);
}

// A value read while a route is open inside a kept-token scope lies in the arena as made,
// marked, so that keeping it moves nothing, and freeing it (also before it is kept) gives
// its blocks back to the arena; outside a scope a route changes nothing.
TEST(CssTokenizer, ValuesReadOnARouteLieInTheArenaAsMade) {
    // Both the identifier and the string are longer than the room inside a text object, so reading
    // this also has to place long texts in the arena.
    const std::string css = "f(a-name-longer-than-the-room, [\"a string longer than the room\"]) x";
    // Like the walk in the test before, but without a check for empty entries, since the parser
    // fills every place in the list.
    const auto everyBlock = [](const TGlimmetCssTokenList& list) {
        std::vector<const void*> blocks;
        std::vector<const TGlimmetCssTokenList*> pending{&list};
        while (!pending.empty()) {
            const TGlimmetCssTokenList& items = *pending.back();
            pending.pop_back();
            if (!ElementsInline(items)) blocks.push_back(items.data());
            for (const auto& item : items) {
                blocks.push_back(item.get());
                for (const TGlimmetCssTokenText* text : {&item->Text, &item->Repr})
                    if (!ElementsInline(*text)) blocks.push_back(text->data());
                pending.push_back(&item->Children);
            }
        }
        return blocks;
    };
    TGlimmetKeptTokenArena arena;
    {
        const TGlimmetKeptTokenScope scope(arena);
        // Declared outside the route's block, so that the value is still there once the route has
        // closed and can be checked and freed without it.
        TGlimmetCssTokenList read;
        {
            const TGlimmetKeptTokenRoute route;
            read = ParseCssComponentValues(css, kCssBuildComponentValues);
        }
        // The value already lies in the arena although KeepCssTokens has not been called: the open
        // route alone decided where its blocks were made.
        EXPECT_TRUE(CssTokensLieIn(read, arena));
        const std::vector<const void*> made = everyBlock(read);
        // Guards the comparisons below: if the walk found next to nothing, they would agree
        // without proving anything.
        EXPECT_GT(made.size(), 8u);
        // Equal counts also show that whatever the parser made only for its own use while reading
        // has been given back.
        EXPECT_EQ(arena.LiveRecords(), made.size());
        KeepCssTokens(read);
        EXPECT_EQ(everyBlock(read), made);
        EXPECT_EQ(CssTokensToText(read, 0, -1, false), css);
        read.clear();
        read.shrink_to_fit();
        EXPECT_EQ(arena.LiveRecords(), 0u);
    }
    // A route without an open kept-token scope. The same input is read again, and the arena's
    // count must stay at 0.
    const TGlimmetKeptTokenRoute route;
    const TGlimmetCssTokenList heap = ParseCssComponentValues(css, kCssBuildComponentValues);
    EXPECT_FALSE(CssTokensLieIn(heap, arena));
    EXPECT_EQ(arena.LiveRecords(), 0u);
}

// List storage of one, two, four or eight items freed outside an arena is handed out again
// for the next list of that room; storage made from an arena goes back to it and is never
// handed out from outside.
TEST(CssTokenizer, SmallListStorageIsHandedOutAgainOnlyFromTheHeap) {
    // The address of the storage a list of that room was given, freed with the list: it is
    // only compared, never read through.
    const auto storageOf = [](size_t room) {
        // The list dies when the lambda returns, which frees its storage and makes it available to
        // the next caller asking for the same room.
        TGlimmetCssTokenList list;
        list.reserve(room);
        const void* storage = list.data();
        return storage;
    };
    for (const size_t room : {1u, 2u, 4u, 8u}) {
        SCOPED_TRACE(room);
        const void* first = storageOf(room);
        EXPECT_EQ(storageOf(room), first);
        TGlimmetCssTokenList held;
        held.reserve(room);
        // The held list has taken the block that was free, so the next list of this room must get
        // a different one: a block in use may not be handed out twice.
        EXPECT_EQ(held.data(), first);
        EXPECT_NE(storageOf(room), first);
    }

    // On a route the storage comes from the arena even while the cache holds a block.
    const void* cached = storageOf(kCssChildrenReserved);
    TGlimmetKeptTokenArena arena;
    const void* fromArena = nullptr;
    {
        const TGlimmetKeptTokenScope scope(arena);
        const TGlimmetKeptTokenRoute route;
        fromArena = storageOf(kCssChildrenReserved);
        EXPECT_NE(fromArena, cached);
        EXPECT_TRUE(arena.Holds(fromArena));
        // The list made on the route is already gone, and its storage went back to the arena at
        // once rather than when the scope closes.
        EXPECT_EQ(arena.LiveRecords(), 0u);
    }
    // Outside the route the earlier heap block is still the one handed out. The arena's storage
    // has therefore not pushed it aside or joined the blocks kept for reuse.
    EXPECT_EQ(storageOf(kCssChildrenReserved), cached);
    for (int i = 0; i < 4; ++i) EXPECT_NE(storageOf(kCssChildrenReserved), fromArena);
}

// Only ASCII letters are lowered, so the accented capitals keep their case. A name that begins
// with two hyphens is left as written, while "-Moz-X" with a single one is lowered. A null token
// gives an empty text instead of a crash.
TEST(CssTokenizer, IdentLower) {
    EXPECT_EQ(CssIdentLower(nullptr), "");
    auto tokens = TokenizeCss("MeDia --Custom-X \xC3\x89T\xC3\x89 -Moz-X 'ABC' Func( @MEDIA");
    EXPECT_EQ(CssIdentLower(tokens[0].get()), "media");
    EXPECT_EQ(CssIdentLower(tokens[2].get()), "--Custom-X");
    EXPECT_EQ(CssIdentLower(tokens[4].get()), "\xC3\x89t\xC3\x89");
    EXPECT_EQ(CssIdentLower(tokens[6].get()), "-moz-x");
    EXPECT_EQ(CssIdentLower(tokens[8].get()), "");   // a string
    EXPECT_EQ(CssIdentLower(tokens[10].get()), "");  // a function
    EXPECT_EQ(CssIdentLower(tokens[11].get()), "");  // an at-keyword
    EXPECT_EQ(tokens[0]->Text, "MeDia");             // the token keeps its case
}

// kCssFunctionToken is the tokenizer's opening token and has no children; kCssFunction is the
// finished function that holds its arguments. Mixing the two up is easy and changes whether
// Children may be used.
TEST(CssTokenizer, TokensOwnTheirChildrenOnlyWhenTheyHaveThem) {
    EXPECT_FALSE(TGlimmetCssToken::Create(kCssIdent)->HasChildren());
    EXPECT_FALSE(TGlimmetCssToken::Create(kCssFunctionToken)->HasChildren());
    EXPECT_TRUE(TGlimmetCssToken::Create(kCssFunction)->HasChildren());
    EXPECT_TRUE(TGlimmetCssToken::Create(kCssParenBlock)->HasChildren());
    EXPECT_TRUE(TGlimmetCssToken::Create(kCssCurlyBlock)->HasChildren());
    auto numeric = TGlimmetCssToken::CreateNumeric(kCssDimension, 2.5f, 1, "px");
    EXPECT_EQ(numeric->Number, 2.5f);
    EXPECT_EQ(numeric->IsNumberType, 1);
    EXPECT_EQ(numeric->Text, "px");
}

// Inputs that would be quadratic or deep with a careless tokenizer come out whole.
TEST(CssTokenizer, HostileInputsStayCorrect) {
    constexpr size_t kMiB = 1 << 20;
    // The comment never closes, so it takes the whole input and leaves no token, not even for the
    // stars.
    EXPECT_TRUE(TokenizeCss("/*" + std::string(kMiB, '*')).empty());
    // Only the last slash, together with the star, opens a comment. The 262,143 slashes before it
    // are delimiters of their own.
    EXPECT_TRUE(TokenizeCss(std::string(kMiB / 4, '/') + "*").size() == kMiB / 4 - 1);

    auto string = TokenizeCss("'" + std::string(kMiB, 'a'));
    ASSERT_EQ(string.size(), 1u);
    EXPECT_EQ(string[0]->Text.size(), kMiB);

    auto url = TokenizeCss("url(" + std::string(kMiB, 'u'));
    ASSERT_EQ(url.size(), 1u);
    EXPECT_EQ(url[0]->TokenType, kCssUrl);
    EXPECT_EQ(url[0]->Text.size(), kMiB);

    std::string badRemnants = "url(a b";
    for (size_t i = 0; i < kMiB / 4; ++i) badRemnants += "\\)";
    auto bad = TokenizeCss(badRemnants + ") x");
    // The three tokens are the bad url, the white space and "x". The escaped parentheses must not
    // end the bad url early, which would leave many more tokens.
    ASSERT_EQ(bad.size(), 3u);
    EXPECT_EQ(bad[0]->TokenType, kCssBadUrl);
    // The extra byte is the unescaped ")" that ends the bad url and belongs to its Repr.
    EXPECT_EQ(bad[0]->Repr.size(), badRemnants.size() + 1);

    std::string escapes;
    for (size_t i = 0; i < kMiB / 8; ++i) escapes += "\\41 ";
    // The blank after each escape is part of that escape, so all the letters and the final "x" run
    // together into one identifier.
    auto ident = TokenizeCss(escapes + "x");
    ASSERT_EQ(ident.size(), 1u);
    EXPECT_EQ(std::string(ident[0]->Text), std::string(kMiB / 8, 'A') + "x");

    std::string escapedString = "'";
    // Each round adds an escaped newline, which leaves nothing in the value, and an escaped quote,
    // which leaves one quote and doesn't close the string.
    for (size_t i = 0; i < kMiB / 8; ++i) escapedString += "\\\n\\'";
    auto quoted = TokenizeCss(escapedString);
    ASSERT_EQ(quoted.size(), 1u);
    EXPECT_EQ(std::string(quoted[0]->Text), std::string(kMiB / 8, '\''));

    auto backslashes = TokenizeCss(std::string(kMiB, '\\'));
    ASSERT_EQ(backslashes.size(), 1u);
    EXPECT_EQ(std::string(backslashes[0]->Text), std::string(kMiB / 2, '\\'));  // each pair is one escaped backslash

    auto digits = TokenizeCss(std::string(kMiB, '9') + "px");
    ASSERT_EQ(digits.size(), 1u);
    // A million nines are far above the limit and are cut to 1e30. The digits must still all be
    // taken, so that the unit after them is found.
    EXPECT_EQ(digits[0]->Number, 1e30f);
    EXPECT_EQ(digits[0]->Text, "px");
}

}  // namespace
