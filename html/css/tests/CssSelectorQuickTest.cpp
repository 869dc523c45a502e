// The quick reading of a rule's selector list from the text agrees, field by field, with
// tokenizing the prelude and parsing its component values, and stops just after the "{"
// where reading the rule's tokens stops, whether it interns the names at once or leaves
// them to be interned later; what it declines the general path decides.

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.CssParser.h"
#include "html/css/Glimmet.CssSelector.h"

namespace quenvail::html {
namespace {

// Every field of the records, the chain left to right, argument lists included.
std::string DumpExact(const TGlimmetCssSelectorList& list) {
    std::string out;
    for (const auto& selector : list) {
        std::vector<const TGlimmetCssSelector*> chain;
        for (const TGlimmetCssSelector* link = selector.get(); link; link = link->Left.get()) chain.push_back(link);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const TGlimmetCssSelector& link = **it;
            if (link.Left) out += "<" + std::to_string(static_cast<int32_t>(link.Combinator)) + ">";
            out += "{" + std::to_string(link.Compound->PrefixId) + "|" + std::to_string(link.Compound->TagId);
            for (const auto& part : link.Compound->Parts)
                out += " " + std::to_string(static_cast<int>(part->Kind)) + "," + std::to_string(part->PrefixId) + "," +
                       std::to_string(part->NameId) + ",'" + std::string(part->Value) + "'," +
                       std::to_string(static_cast<int32_t>(part->Operator)) + "," +
                       std::to_string(part->CaseInsensitive) + "," + (part->Arguments ? "(" + DumpExact(*part->Arguments) + ")" : "-") + "," +
                       std::to_string(part->NthA) + "," + std::to_string(part->NthB) + "," +
                       std::to_string(part->IsWhere);
            out += "}";
        }
        out += ";";
    }
    return out;
}

// The general path over "prelude {": the rule's tokens up to its "{", as component values,
// parsed; position is where the tokenizer then stands (0-based).
std::string General(const std::string& text, uint8_t quirks, size_t& position) {
    TGlimmetCssTokenizer tokenizer(text);
    TGlimmetCssTokenList piece;
    const TGlimmetCssRuleRead read = ReadCssRuleTokens(tokenizer, true, piece, true);
    position = static_cast<size_t>(tokenizer.Pos - 1);
    if (read != TGlimmetCssRuleRead::BlockOpen) return "no block";
    piece.pop_back();
    BuildComponentValues(piece);
    return DumpExact(*ParseSelectorList(piece, 0, quirks));
}

// Read both ways: interning the class and id names at once, and later through the list of
// parts left unresolved, which keeps what it held before and gains nothing on a decline.
void ExpectAgreement(const std::string& prelude, uint8_t quirks, int& read) {
    const std::string text = prelude + "{ a: b }";
    for (const bool deferred : {false, true}) {
        size_t pos = 0;
        TGlimmetCssSelectorList quick;
        TGlimmetUnresolvedNames unresolved{nullptr};  // an entry from before
        if (!ReadQuickSelectorList(text, pos, quirks, quick, deferred ? &unresolved : nullptr)) {
            EXPECT_EQ(pos, 0u) << prelude;
            EXPECT_TRUE(quick.empty()) << prelude;
            EXPECT_EQ(unresolved, TGlimmetUnresolvedNames{nullptr}) << prelude;
            continue;
        }
        if (deferred) {
            ASSERT_EQ(unresolved.front(), nullptr) << prelude;
            unresolved.erase(unresolved.begin());
            if (quirks == 1) {
                EXPECT_TRUE(unresolved.empty()) << prelude;
            }
            for (const TGlimmetAttrSelector* part : unresolved) EXPECT_EQ(part->NameId, kNoStringId) << prelude;
            ResolveSelectorNames(unresolved);
            EXPECT_TRUE(unresolved.empty()) << prelude;
        } else {
            ++read;
        }
        size_t generalPos = 0;
        const std::string general = General(text, quirks, generalPos);
        EXPECT_FALSE(quick.empty()) << prelude;
        EXPECT_EQ(DumpExact(quick), general) << prelude << " quirks " << int(quirks) << " deferred " << deferred;
        EXPECT_EQ(pos, generalPos) << prelude;
    }
}

// Plain lists are read here, edge cases of the subset either agree or are declined.
TEST(CssSelectorQuick, AgreesWithTheGeneralPathOrDeclines) {
    const std::vector<std::string> plain = {
        "a", "DIV.Row", "*", "#Main > .a-b + p ~ *", "a, b,c", ".x:hover::before", "a::AFTER:focus",
        "a:before:hover", ":any-link", ":Focus-Visible", "[TYPE=Text]", "[data-x=\"v]al\"]", "[a='b' i]",
        "[a=b S]", "[ lang ^= en ]", "[href$=x][b*='y']", "[a~=b]", "._x", "-a", "--a", "a\n>\tb",
        "tr td#x.y[z]:first-child", "::before", "a b", "a  ,  b  ", ":nth-child(2n+1)", "a:NOT(.X)",
        ":is(h1, h2) > b", ":where(a, b)", ":lang(en)", ":nth-child(2n of p.x)", ":nth-last-of-type( odd )",
        ":is(:not(a), b:hover)", ":is(a, 1b)", ":not(:is(a, b)).c",
        // Arguments read without tokens: An+B in its spellings, and plain selector lists.
        ":nth-child( -n + 3 )", ":nth-child(N)", ":nth-child(+5)", ":nth-child(2n-1)", ":nth-child(n-1)",
        ":nth-child(2n+ 1)", ":nth-last-child(EVEN)", ":nth-of-type(0n+0)", ":nth-child(\n2n)", ":nth-child(2n\n+1)",
        ":is( a , b )", ":where(.x > .y, #Z)", ":not(a b, c)", ":not(:nth-child(odd))", ":is(a) b",
        ":is(a,b):not(c)", ":is(\n a\t)", ":is(*)", ":IS(a ~ b + c)", ":not(.a.b#c:hover)",
    };
    const std::vector<std::string> edges = {
        "", ",", "a,", ",a", "a >", "> a", "a >> b", "a +1", "a + .5", "a+.b", ".1a", "#1a", "#-->", "-->",
        "<!-- a", "a|b", "*|a", "|a", "[a|=b]", "[a|b]", "[a=1]", "[a=b c]", "[a=b ii]", "[a=\"b\\\"c\"]",
        "[a='x\ny']", "[a=f(x)]", "[a='é']", "a:hover(", ":foo", ":foo(a)", ":not()", ":is()", ":not(a, 1b)",
        ":nth-of-type(2n of p)", ":not(url(x))", ":not('a')", ":not([a])", ":not(::before)", ":not(a/**/b)",
        ":not(a", ":not(a))", ":not(a{)", ":is(" + std::string(20, '(') + std::string(20, ')') + ")",
        ":is(:is(:is(:is(a))))", "::before(a)", ":is(a::before)",
        ":is(a, ::before)", ":not(a:before)", ":is(a ,)", ":is(,a)", ":is(a >)", ":is(a:hover(x))", ":where(a b c d e", ":nth-child(- n)",
        ":nth-child(3 n)", ":nth-child(99999999999)", ":nth-child()", ":nth-child( )", ":nth-child(--n)",
        ":nth-child(+-1)", ":nth-child(n+)", ":nth-child(2n+1 of)", ":not(\\61)", ":not(é)",
        "::hover", "::before.x", "::before#x", "::before[a]", "::before::after", "a/**/b", "a\\62", "é",
        "aé", ".é", "a.b.c.d.e.f.g.h.i.j", "a#b#c", "f(x)", "@media", "}", "a{", "[a", "[a=", "[a='b",
        "a\t,\tb", ".a-->", "a:Before", "a::Before:HOVER", "[a=b]]", "--> a", "#--> a", "a -->b", ".--> a",
    };
    int read = 0;
    for (const uint8_t quirks : {uint8_t(0), uint8_t(1)}) {
        for (const std::string& prelude : plain) {
            const int before = read;
            ExpectAgreement(prelude, quirks, read);
            EXPECT_EQ(read, before + 1) << "declined " << prelude;
        }
        for (const std::string& prelude : edges) ExpectAgreement(prelude, quirks, read);
    }
    std::mt19937 random(5403);
    const char* pieces[] = {"a", "B", "*", ".c", ".D", "#e", "#1", "[f]", "[g=h]", "[I='J' i]", ":hover",
                            ":checked", "::before", ":after", " ", " > ", "+", "~", ",", "-", "|", "\\", "(", ")",
                            ":not(", ":is(", ":nth-child(", "2n+1", " of ", "odd",
                            "[", "]", "'", ".", ":", "1", "é", "\n", "-n", "+3", " n", "even", ":where("};
    for (int i = 0; i < 3000; ++i) {
        std::string prelude;
        const size_t length = 1 + random() % 8;
        for (size_t j = 0; j < length; ++j) prelude += pieces[random() % std::size(pieces)];
        ExpectAgreement(prelude, static_cast<uint8_t>(i % 2), read);
    }
    EXPECT_GT(read, 200);
}

}  // namespace
}  // namespace quenvail::html
