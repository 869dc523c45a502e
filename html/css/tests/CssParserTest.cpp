// The CSS parser and its list utilities, over token lists written as text (see
// CssParserTestText.h for the notation).

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "html/css/Glimmet.CssParser.h"
#include "html/css/tests/CssParserTestText.h"

namespace quenvail::html {
namespace {

using cssparsertext::Dump;
using cssparsertext::DumpExact;
using cssparsertext::Lex;

struct RuleCase {
    const char* input;
    bool topLevel;
    const char* expected;
};

const RuleCase kRuleCases[] = {
    {"a{b:c}", true, "Q[a]{b : c}"},
    {"<!-- a{} -->", true, "Q[a]{}"},
    // Inside a block the markers are ordinary items; the trailing "-->" starts a rule that
    // the end cuts off.
    {"<!-- a{} -->", false, "Q[<!-- _ a]{}"},
    {"@media x;", true, "@media[_ x];"},
    {"@MEDIA x{}", true, "@MEDIA[_ x]{}"},
    {"@m a;b{}", true, "@m[_ a]; | Q[b]{}"},
    {"@m{a;b}", true, "@m[]{a ; b}"},
    {"@x", true, "@x[];"},
    {"@x a", true, "@x[_ a];"},
    {"a", true, ""},
    {"a{", true, "Q[a]{}"},
    {"a{(b}", true, "Q[a]{(b })}"},
    // A top-level closer is an ordinary item of the next rule's prelude.
    {"a{}}b{}", true, "Q[a]{} | Q[} b]{}"},
    {") x{}", true, "Q[) _ x]{}"},
    // The function swallows the block and everything after it: no rule ends.
    {"f({)}x{}", true, ""},
    {"[{]x{}", true, ""},
    {"a[{]}]{x}", true, "Q[a [{]}]]{x}"},
    {"  a {x} \n b {y}  ", true, "Q[a _]{x} | Q[b _]{y}"},
    {"a:f(b{c}){d}", true, "Q[a : f(b {c})]{d}"},
};

TEST(CssParser, RuleListsTable) {
    for (const RuleCase& c : kRuleCases) {
        const TGlimmetCssTokenList tokens = Lex(c.input);
        EXPECT_EQ(Dump(ParseCssRuleList(tokens, c.topLevel)), c.expected) << c.input << " top " << c.topLevel;
    }
}

struct DeclarationCase {
    const char* input;
    const char* declarations;
    const char* rules;
};

const DeclarationCase kDeclarationCases[] = {
    {"color: red ! IMPORTANT; x; : y; margin:0", "color=red ! | margin=0", ""},
    {"--Foo: Bar", "--Foo=Bar", ""},
    {"COLOR: x", "color=x", ""},
    {"a: !important", "a= !", ""},
    {"a : b ;", "a=b", ""},
    {"a:", "a=", ""},
    {"a b: c; d:e", "d=e", ""},
    // "!important" must be the bang and the 9-letter ident, nothing else between them.
    {"a: b!important c", "a=b ! important _ c", ""},
    {"a: b ! x important", "a=b _ ! _ x _ important", ""},
    {"a: b !importantx", "a=b _ ! importantx", ""},
    {"a: b !important !important", "a=b _ ! important !", ""},
    {"a: important", "a=important", ""},
    {"a: '!' important", "a='!' _ important", ""},
    // A declaration ends only at a ";" outside every block.
    {"a: {x;y} c; d: e", "a={x ; y} _ c | d=e", ""},
    {"a: (;) ; b: c", "a=(;) | b=c", ""},
    {"a: f(;) ; b: c", "a=f(;) | b=c", ""},
    {"a: [;] ; b: c", "a=[;] | b=c", ""},
    {"a: (b ; c: d", "a=(b _ ; _ c : _ d)", ""},
    // What is no declaration is passed over up to a ";" outside every block.
    {"1px; a:b", "a=b", ""},
    {"(;); a:b", "a=b", ""},
    {"{;} a:b; c:d", "c=d", ""},
    {"f(;] a:b; c:d", "", ""},
    {"'s' a:b; c:d", "c=d", ""},
    // Nested rules and at-rules.
    {"& x{c:d} a:b", "a=b", "Q[& _ x]{c : d}"},
    {"a:b; &:hover{c:d}; e:f", "a=b | e=f", "Q[& : hover]{c : d}"},
    {"& x", "", ""},
    {"@m x; a:b", "a=b", "@m[_ x];"},
    {"@m {a:b} c:d", "c=d", "@m[_]{a : b}"},
};

TEST(CssParser, DeclarationListsTable) {
    for (const DeclarationCase& c : kDeclarationCases) {
        const TGlimmetCssTokenList tokens = Lex(c.input);
        TGlimmetCssRawDeclarationList declarations;
        TGlimmetCssRawRuleList rules;
        ParseCssDeclarationList(tokens, declarations, rules);
        EXPECT_EQ(Dump(declarations), c.declarations) << c.input;
        EXPECT_EQ(Dump(rules), c.rules) << c.input;
    }
}

TEST(CssParser, ConsumeDeclarationOverOneDeclaration) {
    struct Case {
        const char* input;
        const char* expected;  // "" when invalid
    };
    const Case cases[] = {
        {"Color : Red", "color=Red"},
        {"--X:1", "--X=1"},
        {"a b", ""},
        {"a", ""},
        {"", ""},
        {"a: x ;", "a=x _ ;"},
    };
    for (const Case& c : cases) {
        const TGlimmetCssTokenList tokens = Lex(c.input);
        TGlimmetCssParser parser(tokens);
        TGlimmetCssRawDeclaration declaration = parser.ConsumeDeclaration();
        const std::string dumped = declaration.Name.empty() ? "" : declaration.Name + "=" + Dump(declaration.Value);
        EXPECT_EQ(dumped, c.expected) << c.input;
        if (declaration.Name.empty()) {
            EXPECT_TRUE(declaration.Value.empty()) << c.input;
        }
    }
}

// Inputs that exercise every path of the parser, for the comparisons of copying, taking
// and ready component values.
std::vector<std::string> AllInputs(bool withDeepNesting) {
    std::vector<std::string> inputs;
    for (const RuleCase& c : kRuleCases) inputs.push_back(c.input);
    for (const DeclarationCase& c : kDeclarationCases) inputs.push_back(c.input);
    if (withDeepNesting)
        inputs.push_back(std::string(300, '(') + "x" + std::string(300, ')') + "{a: b(" + std::string(300, '[') + "}");
    return inputs;
}

// The input as flat tokens, or built into component values first.
TGlimmetCssTokenList Input(const std::string& text, bool built) {
    TGlimmetCssTokenList list = Lex(text);
    if (built) BuildComponentValues(list);
    return list;
}

TEST(CssParser, TakingGivesTheSameResultAsCopying) {
    for (const std::string& input : AllInputs(true)) {
        for (const bool built : {false, true}) {
            for (const bool topLevel : {true, false}) {
                const TGlimmetCssTokenList tokens = Input(input, built);
                const std::string copied = DumpExact(ParseCssRuleList(tokens, topLevel));
                TGlimmetCssTokenList taken = Input(input, built);
                EXPECT_EQ(DumpExact(ParseCssRuleList(std::move(taken), topLevel)), copied) << input;
                EXPECT_TRUE(taken.empty());
            }

            const TGlimmetCssTokenList tokens = Input(input, built);
            TGlimmetCssRawDeclarationList copiedDeclarations, takenDeclarations;
            TGlimmetCssRawRuleList copiedRules, takenRules;
            ParseCssDeclarationList(tokens, copiedDeclarations, copiedRules);
            TGlimmetCssTokenList taken = Input(input, built);
            ParseCssDeclarationList(std::move(taken), takenDeclarations, takenRules);
            EXPECT_TRUE(taken.empty());
            EXPECT_EQ(DumpExact(takenRules), DumpExact(copiedRules)) << input;
            ASSERT_EQ(takenDeclarations.size(), copiedDeclarations.size()) << input;
            for (size_t i = 0; i < copiedDeclarations.size(); ++i) {
                std::string a, b;
                cssparsertext::DumpExact(copiedDeclarations[i].Value, a);
                cssparsertext::DumpExact(takenDeclarations[i].Value, b);
                EXPECT_EQ(b, a) << input;
                EXPECT_EQ(takenDeclarations[i].Name, copiedDeclarations[i].Name);
                EXPECT_EQ(takenDeclarations[i].Important, copiedDeclarations[i].Important);
            }
        }
    }
}

// The rules of a text read rule by rule from the tokenizer, each piece parsed alone; with
// stopAtBlock a qualified rule's block is read in a second step.
std::string PiecewiseRules(const std::string& text, bool topLevel, bool stopAtBlock) {
    TGlimmetCssTokenizer tokenizer(text);
    TGlimmetCssTokenList piece;
    std::string out;
    for (;;) {
        const TGlimmetCssRuleRead read = ReadCssRuleTokens(tokenizer, topLevel, piece, stopAtBlock);
        if (read == TGlimmetCssRuleRead::End) break;
        if (read == TGlimmetCssRuleRead::BlockOpen) {
            EXPECT_TRUE(stopAtBlock);
            EXPECT_EQ(piece.back()->TokenType, '{');
            ReadCssBlockTokens(tokenizer, piece);
        }
        const TGlimmetCssRawRuleList rules = ParseCssRuleList(std::move(piece), topLevel);
        EXPECT_LE(rules.size(), 1u) << text;
        if (!rules.empty()) out += DumpExact(rules) + "\n";
    }
    return out;
}

std::string WholeRules(const std::string& text, bool topLevel) {
    std::string out;
    for (const auto& rule : ParseCssRuleList(TokenizeCss(text), topLevel)) {
        TGlimmetCssRawRuleList one;
        one.push_back(std::make_unique<TGlimmetCssRawRule>(std::move(*rule)));
        out += DumpExact(one) + "\n";
    }
    return out;
}

// Reading a sheet rule by rule gives the rules of parsing its whole token list: pieces end
// at the block's "}" or an at-rule's ";" outside every bracket, and only the innermost
// bracket's closer closes, as in the parser, so the cut cases of the tables, deep nesting,
// stray closers, markers and a random mix all agree, also when a qualified rule's block is
// read in a step of its own.
TEST(CssParser, RuleByRuleReadingGivesTheWholeListsRules) {
    std::vector<std::string> inputs = AllInputs(true);
    inputs.push_back(std::string(2000, '{') + "a" + std::string(1990, '}') + "b{}c{}");
    inputs.push_back("@a (;) [;] f(;) {;} ; @b; x ; y {} <!-- @c {]} --> d{)}]}");
    inputs.push_back("a { b: (} ] c) } e { f }");
    std::mt19937 random(54);
    const char* pieces[] = {"a", "@m", " ", "{", "}", "(", ")", "[", "]", "f(", ";", ":", ",", "<!--", "-->",
                            "'s'", "url(x)", "1px", "#h", "\\", "/* c */"};
    for (int i = 0; i < 400; ++i) {
        std::string text;
        const size_t length = random() % 24;
        for (size_t j = 0; j < length; ++j) text += pieces[random() % std::size(pieces)];
        inputs.push_back(text);
    }
    for (const std::string& input : inputs)
        for (const bool topLevel : {true, false}) {
            const std::string whole = WholeRules(input, topLevel);
            EXPECT_EQ(PiecewiseRules(input, topLevel, false), whole) << input << " top " << topLevel;
            EXPECT_EQ(PiecewiseRules(input, topLevel, true), whole) << input << " top " << topLevel << " in two steps";
        }
}

// Passing over a block by its text stops where reading its tokens stops, or declines and
// reads nothing: strings, comments and url tokens hide brackets, a name merely ending in
// "url" opens a bracket, only the innermost closer closes; escapes outside strings, bad
// strings and urls, unclosed comments and the end of the text leave the block to the tokens.
TEST(CssParser, SkippingABlocksTextEndsWhereItsTokensEnd) {
    std::vector<std::string> bodies = {
        "}", " a: b; c { d } }x", "0% { opacity: .5 } 100% { f(x) } } y", "'}' \"}\" /* } */ } z",
        "( } ) ] } a", "[ ( ] ) } ) } b", "f(g(h)) {[}]} } c", "a\\} }", "url(x) }", "URL(x}) }",
        "'a\nb' }", "/* } ", "é }", "'é' }", "{ ", std::string(100, '(') + std::string(100, ')') + "}",
        std::string(63, '[') + std::string(63, ']') + "}", "<!-- --> #h 1e3% -x }",
        "'\\'}' } a", "\"\\\n}\" } b", "url( a/b.png ) } c", "url(a b) } d", "url(  'x)' ) } e", "myurl({) } ) } f",
        "1url({) } ) } g", "#url({) } ) } h", "@url({) } ) } i", ".url({) } ) } j", "éurl({) } ) } k",
        "-url({) } ) } l", "url({) } ) } m", "url(é) }", "url(a\\)) }",
        "x(url(a)}) } n",
    };
    std::mt19937 random(540);
    const char* pieces[] = {"a", " ", "{", "}", "(", ")", "[", "]", "f(", ";", ":", "'s'", "\"}\"", "'(", "url(x)",
                            "uRl(", "\\", "/* } */", "/*", "\n", "é", "1px", "#h", "-->",
                            "url( 'a' )", "'\\''", "url(", "x", "#", "@", "'"};
    for (int i = 0; i < 600; ++i) {
        std::string body;
        // Every third body long enough for whole runs of sixteen bytes to be passed over at once.
        const size_t length = random() % (i % 3 == 0 ? 80 : 20);
        for (size_t j = 0; j < length; ++j) body += pieces[random() % std::size(pieces)];
        bodies.push_back(body + (i % 2 == 0 ? "}" : ""));
    }
    int skipped = 0;
    for (const std::string& body : bodies) {
        const std::string text = "{" + body + " rest";
        TGlimmetCssTokenizer byText(text), byTokens(text);
        ASSERT_EQ(byText.ConsumeToken()->TokenType, '{');
        ASSERT_EQ(byTokens.ConsumeToken()->TokenType, '{');
        if (!SkipCssBlockText(byText)) {
            EXPECT_EQ(byText.Pos, 2) << body;
            continue;
        }
        ++skipped;
        TGlimmetCssTokenList tokens;
        ReadCssBlockTokens(byTokens, tokens);
        EXPECT_EQ(byText.Pos, byTokens.Pos) << body;
    }
    EXPECT_GT(skipped, 50);
}

// A list that already holds component values parses to the same rules and declarations
// as the flat tokens it was built from; the input list is left unchanged. Deep nesting is
// left out: a rule's "{" read from flat tokens does not count towards the depth, while
// building component values first counts it like any other block.
TEST(CssParser, ReadyComponentValuesParseLikeFlatTokens) {
    for (const std::string& input : AllInputs(false)) {
        const TGlimmetCssTokenList flat = Lex(input);
        TGlimmetCssTokenList built = Lex(input);
        BuildComponentValues(built);
        std::string before;
        cssparsertext::DumpExact(built, before);

        EXPECT_EQ(DumpExact(ParseCssRuleList(built, true)), DumpExact(ParseCssRuleList(flat, true))) << input;
        TGlimmetCssRawDeclarationList fromFlat, fromBuilt;
        TGlimmetCssRawRuleList flatRules, builtRules;
        ParseCssDeclarationList(flat, fromFlat, flatRules);
        ParseCssDeclarationList(built, fromBuilt, builtRules);
        EXPECT_EQ(Dump(fromBuilt), Dump(fromFlat)) << input;
        EXPECT_EQ(DumpExact(builtRules), DumpExact(flatRules)) << input;

        std::string after;
        cssparsertext::DumpExact(built, after);
        EXPECT_EQ(after, before) << input;
    }
}

TEST(CssParser, BuildComponentValuesNestsBlocksAndFunctions) {
    TGlimmetCssTokenList list = Lex("a f(b [c {d) e} ]) ) (g");
    BuildComponentValues(list);
    EXPECT_EQ(Dump(list), "a _ f(b _ [c _ {d ) _ e} _]) _ ) _ (g)");
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[2]->TokenType, kCssFunction);
    EXPECT_EQ(list[2]->Text, "f");
    EXPECT_EQ(list[6]->TokenType, kCssParenBlock);
    EXPECT_EQ(list[2]->Children[2]->TokenType, kCssSquareBlock);
    EXPECT_EQ(list[2]->Children[2]->Children[2]->TokenType, kCssCurlyBlock);
}

// ---- Nesting depth -------------------------------------------------------------------

// Follows the chain of nested functions or blocks from the first one in the list. Inside
// the chain each level must hold exactly one nested value, as its last item (the closers
// that follow the skipped part close the levels above it, nothing else); every level up to
// the limit holds content and the next level is present but empty. Answers the number of
// levels found.
int32_t ChainDepth(TGlimmetCssTokenSpan list, int32_t expectedCode) {
    int32_t depth = 0;
    for (;;) {
        const TGlimmetCssToken* nested = nullptr;
        int nestedCount = 0;
        for (const auto& item : list)
            if (item->HasChildren()) {
                if (nested == nullptr) nested = item.get();
                ++nestedCount;
            }
        if (nested == nullptr) return depth;
        if (depth > 0) {
            EXPECT_EQ(nestedCount, 1) << "level " << depth;
            EXPECT_EQ(nested, list.back().get()) << "level " << depth;
        }
        ++depth;
        EXPECT_EQ(nested->TokenType, expectedCode) << "level " << depth;
        if (expectedCode == kCssFunction) {
            EXPECT_EQ(nested->Text, "f") << "level " << depth;
        }
        if (depth <= kCssMaxNestingDepth) {
            EXPECT_FALSE(nested->Children.empty()) << "level " << depth;
        } else {
            EXPECT_TRUE(nested->Children.empty()) << "level " << depth;
        }
        list = nested->Children;
    }
}

struct Nesting {
    const char* opening;  // as the lexer reads it
    const char* closing;
    int32_t code;
};

const Nesting kNestings[] = {
    {"(", ")", kCssParenBlock},
    {"[", "]", kCssSquareBlock},
    {"f(", ")", kCssFunction},
};

// n openings then n closings. The levels around the limit hold content ("x"), and
// closers that match nothing are scattered through them and through the deeper levels,
// where the parser ignores them while skipping.
std::string Nested(const Nesting& nesting, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += nesting.opening;
        if (i < 2 * kCssMaxNestingDepth) text += (i % 7 == 3) ? "x} " : "x ";
        else if (i % 1000 == 0) text += "}";
    }
    for (int i = 0; i < n; ++i) text += nesting.closing;
    return text;
}

constexpr int kDeep = 100000;

TEST(CssParserDepth, A300DeepChainCutsAtTheLimit) {
    TGlimmetCssTokenList list = Lex("(" + Nested(kNestings[0], 299) + ")y");
    TGlimmetCssParser parser(list);
    std::unique_ptr<TGlimmetCssToken> value = parser.ConsumeComponentValue();
    ASSERT_NE(value, nullptr);
    TGlimmetCssTokenList one;
    one.push_back(std::move(value));
    EXPECT_EQ(ChainDepth(one, kCssParenBlock), kCssMaxNestingDepth + 1);
    EXPECT_EQ(parser.Depth, 0);
    // Everything of the 257th block was passed over, up to its matching ")".
    const TGlimmetCssToken* next = parser.NextToken();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->Repr, "y");
}

// 100,000 nested levels in a rule's block, in a declaration value and in a plain list of
// component values: every result is cut at the limit, and what follows the skipped part
// is parsed again. Freeing and copying these results recurses at most as deep as the
// results are, which the parser bounds at the limit plus the empty level below it.
TEST(CssParserDepth, DeepNestingInASheet) {
    for (const Nesting& nesting : kNestings) {
        const TGlimmetCssTokenList tokens = Lex("a{" + Nested(nesting, kDeep) + "}b{c:d}");
        TGlimmetCssRawRuleList rules = ParseCssRuleList(tokens, true);
        ASSERT_EQ(rules.size(), 2u) << nesting.opening;
        ASSERT_NE(rules[0]->Block, nullptr);
        EXPECT_EQ(rules[0]->Block->Children.size(), 1u);
        EXPECT_EQ(ChainDepth(rules[0]->Block->Children, nesting.code), kCssMaxNestingDepth + 1);
        EXPECT_EQ(Dump(rules[1]->Prelude), "b");
        EXPECT_EQ(Dump(rules[1]->Block.get()), "{c : d}");

        std::unique_ptr<TGlimmetCssToken> copy = CloneCssToken(rules[0]->Block.get());
        EXPECT_EQ(ChainDepth(copy->Children, nesting.code), kCssMaxNestingDepth + 1);
    }
}

TEST(CssParserDepth, DeepNestingInADeclarationValue) {
    for (const Nesting& nesting : kNestings) {
        TGlimmetCssTokenList tokens = Lex("a: " + Nested(nesting, kDeep) + " ; b: c");
        TGlimmetCssRawDeclarationList declarations;
        TGlimmetCssRawRuleList rules;
        ParseCssDeclarationList(std::move(tokens), declarations, rules);
        ASSERT_EQ(declarations.size(), 2u) << nesting.opening;
        EXPECT_EQ(declarations[0].Name, "a");
        EXPECT_EQ(declarations[0].Value.size(), 1u);
        EXPECT_EQ(ChainDepth(declarations[0].Value, nesting.code), kCssMaxNestingDepth + 1);
        EXPECT_EQ(declarations[1].Name + "=" + Dump(declarations[1].Value), "b=c");
    }
}

TEST(CssParserDepth, DeepNestingInComponentValues) {
    for (const Nesting& nesting : kNestings) {
        TGlimmetCssTokenList list = Lex(Nested(nesting, kDeep) + " z");
        NormalizeCssTokens(list, kCssBuildComponentValues | kCssRemoveWhitespace);
        ASSERT_EQ(list.size(), 2u) << nesting.opening;
        EXPECT_EQ(ChainDepth(list, nesting.code), kCssMaxNestingDepth + 1);
        EXPECT_EQ(list[1]->Repr, "z");
    }
}

TEST(CssParserDepth, DeepNestingThroughComponentValuesOfText) {
    for (const Nesting& nesting : kNestings) {
        const std::string text = Nested(nesting, kDeep) + " z";
        for (const int32_t flags : {kCssBuildComponentValues, kCssBuildComponentValues | kCssRemoveWhitespace}) {
            TGlimmetCssTokenList list = ParseCssComponentValues(text, flags);
            const TGlimmetCssToken* last = CssTokenAt(list, -1);
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(last->TokenType, kCssIdent) << nesting.opening;
            EXPECT_EQ(last->Text, "z");
            EXPECT_EQ(list.size(), flags & kCssRemoveWhitespace ? 2u : 3u);
            EXPECT_EQ(ChainDepth(list, nesting.code), kCssMaxNestingDepth + 1) << nesting.opening;
        }
    }
}

// Unclosed nesting swallows the rest of the input, as the end implies every closer.
TEST(CssParserDepth, UnclosedDeepNestingEndsAtTheEnd) {
    const TGlimmetCssTokenList tokens = Lex("a{" + std::string(kDeep, '(') + "}b{c:d}");
    TGlimmetCssRawRuleList rules = ParseCssRuleList(tokens, true);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(ChainDepth(rules[0]->Block->Children, kCssParenBlock), kCssMaxNestingDepth + 1);
}

// A sheet from the tokenizer, with numbers, hashes, strings, urls and escapes: copying and
// taking give the same rules, and the declaration lists of their blocks parse the same
// from the ready children as from the block's text.
TEST(CssParser, TokenizedSheetTakingAndCopyingAgree) {
    const std::string sheet =
        "@charset 'utf-8';\n<!-- body { color: #AbC !important; margin: 1.5e1px -2% } -->\n"
        "@media screen and (min-width: 10em) { a:hover, b > c { background: url( x.png ) no-repeat; "
        "--Custom: { a; b } !IMPORTANT; width: calc(100% - 2px); } }\n"
        ".x\\31 { content: 'a\\\n b' ; bad: 'oops\n; & .y { z: 1 } } @font-face{src:url(a\\)b)}";
    const TGlimmetCssTokenList tokens = TokenizeCss(sheet);
    const TGlimmetCssRawRuleList copied = ParseCssRuleList(tokens, true);
    const TGlimmetCssRawRuleList taken = ParseCssRuleList(TokenizeCss(sheet), true);
    EXPECT_EQ(DumpExact(taken), DumpExact(copied));
    ASSERT_EQ(copied.size(), 5u);
    EXPECT_EQ(copied[0]->Name, "charset");
    EXPECT_EQ(CssTokensToText(copied[2]->Prelude, 0, -1, false), " screen and (min-width: 10em) ");

    TGlimmetCssRawDeclarationList declarations;
    TGlimmetCssRawRuleList nested;
    ParseCssDeclarationList(copied[1]->Block->Children, declarations, nested);
    ASSERT_EQ(declarations.size(), 2u);
    EXPECT_EQ(declarations[0].Name, "color");
    EXPECT_TRUE(declarations[0].Important);
    ASSERT_EQ(declarations[0].Value.size(), 1u);
    EXPECT_EQ(declarations[0].Value[0]->TokenType, kCssHash);
    EXPECT_EQ(CssTokensToText(declarations[1].Value, 0, -1, false), "1.5e1px -2%");

    TGlimmetCssRawRuleList inner = ParseCssRuleList(copied[2]->Block->Children, false);
    ASSERT_EQ(inner.size(), 1u);
    declarations.clear();
    ParseCssDeclarationList(inner[0]->Block->Children, declarations, nested);
    ASSERT_EQ(declarations.size(), 3u);
    EXPECT_EQ(declarations[1].Name, "--Custom");
    EXPECT_TRUE(declarations[1].Important);
    EXPECT_EQ(CssTokensToText(declarations[1].Value, 0, -1, false), "{ a; b }");
    EXPECT_EQ(declarations[2].Name, "width");

    declarations.clear();
    nested.clear();
    ParseCssDeclarationList(copied[3]->Block->Children, declarations, nested);
    ASSERT_EQ(declarations.size(), 2u);
    EXPECT_EQ(declarations[0].Name, "content");
    EXPECT_EQ(declarations[1].Name, "bad");  // the bad string is kept; validity checks reject it
    EXPECT_FALSE(IsValidDeclarationValue(declarations[1].Value, 0));
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_EQ(CssTokensToText(nested[0]->Prelude, 0, -1, false), "& .y ");
}

TEST(CssParser, ComponentValuesOfTextFollowTheFlags) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "a ( b ) f( c )"},
        {kCssRemoveWhitespace, "a(b)f(c)"},
        {kCssBuildComponentValues, "a ( b ) f( c )"},
        {kCssBuildComponentValues | kCssRemoveWhitespace, "a(b)f(c)"},
    };
    for (const auto& [flags, text] : cases) {
        TGlimmetCssTokenList list = ParseCssComponentValues("a ( b ) f( c )", flags);
        EXPECT_EQ(CssTokensToText(list, 0, -1, false), text) << flags;
        EXPECT_EQ(list.size(), flags == 0 ? 13u : flags == 2 ? 7u : flags == 1 ? 5u : 3u) << flags;
    }
}

// ---- List utilities --------------------------------------------------------------------

std::string DumpParts(const std::vector<TGlimmetCssTokenSpan>& parts) {
    std::string out;
    for (const TGlimmetCssTokenSpan part : parts) out += "[" + Dump(part) + "]";
    return out;
}

TEST(CssLists, SplitByComma) {
    const std::pair<const char*, const char*> cases[] = {
        {"a, b", "[a][_ b]"}, {"", "[]"},           {"a,", "[a][]"},
        {",", "[][]"},        {"(a,b),c", "[(a , b)][c]"}, {"f(,)", "[f(,)]"},
    };
    for (const auto& [input, expected] : cases) {
        TGlimmetCssTokenList list = Lex(input);
        BuildComponentValues(list);
        EXPECT_EQ(DumpParts(SplitCssListByComma(list)), expected) << input;
    }
}

TEST(CssLists, Validity) {
    struct Case {
        const char* input;
        bool block;
        int64_t start;
        bool declaration;
    };
    const Case cases[] = {
        {"a ]", false, 0, false},
        {"a()", false, 0, false},  // an empty function inside
        {"", false, 0, false},
        {"a (b) f(c)", true, 0, true},
        {"a `", false, 0, false},
        {"a (b [^])", false, 0, false},
        {"a ! b", true, 0, false},
        {"a ! b", true, 2, false},
        {"a ! b", true, 3, true},
        {"a ! b", true, 5, false},
        {"a ; b", true, 0, false},
        {"a (;)", true, 0, true},
        {"a (())", false, 0, false},
        {"a ([b])", true, 0, true},
    };
    for (const Case& c : cases) {
        TGlimmetCssTokenList list = Lex(c.input);
        BuildComponentValues(list);
        EXPECT_EQ(IsValidBlockContents(list), c.block) << c.input;
        EXPECT_EQ(IsValidDeclarationValue(list, c.start), c.declaration) << c.input << " from " << c.start;
    }
}

TEST(CssLists, RemoveWhitespaceWithKeepTest) {
    const TGlimmetCssKeepTest keepBetweenGreaterAndEquals = [](const TGlimmetCssToken* before,
                                                               const TGlimmetCssToken* after) {
        return before != nullptr && after != nullptr && before->TokenType == '>' && after->TokenType == '=';
    };
    const std::pair<const char*, const char*> cases[] = {
        {"a > = b", "a > _ = b"},
        {"a >= b", "a > = b"},
        {" ( a > = b ) [ f( x , y ) ] ", "(a > _ = b) [f(x , y)]"},
        {"", ""},
        {" ", ""},
    };
    for (const auto& [input, expected] : cases) {
        TGlimmetCssTokenList list = Lex(input);
        BuildComponentValues(list);
        RemoveCssWhitespace(list, keepBetweenGreaterAndEquals);
        EXPECT_EQ(Dump(list), expected) << input;
    }
    // A comment between two blanks leaves two white-space items side by side: one stays.
    TGlimmetCssTokenList split = TokenizeCss("a > /**/ /**/ = b");
    RemoveCssWhitespace(split, keepBetweenGreaterAndEquals);
    EXPECT_EQ(Dump(split), "a > _ = b");
    // Without a keep test every white space goes, in long lists too.
    std::string longInput;
    for (int i = 0; i < 200; ++i) longInput += "a (b c) ";
    TGlimmetCssTokenList list = Lex(longInput);
    NormalizeCssTokens(list, kCssBuildComponentValues | kCssRemoveWhitespace);
    ASSERT_EQ(list.size(), 400u);
    EXPECT_EQ(Dump(list[1].get()), "(b c)");
}

TEST(CssLists, IndexHelpers) {
    TGlimmetCssTokenList list = Lex("a b c");  // a _ b _ c
    EXPECT_EQ(Dump(CssTokenAt(list, 0)), "a");
    EXPECT_EQ(Dump(CssTokenAt(list, -1)), "c");
    EXPECT_EQ(Dump(CssTokenAt(list, -5)), "a");
    EXPECT_EQ(CssTokenAt(list, -6), nullptr);
    EXPECT_EQ(CssTokenAt(list, 5), nullptr);

    int64_t index = 1;
    EXPECT_TRUE(SkipCssWhitespace(list, index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(SkipCssWhitespace(list, index));
    index = 5;
    EXPECT_FALSE(SkipCssWhitespace(list, index));

    struct DeleteCase {
        int64_t start, count;
        const char* expected;
    };
    const DeleteCase deletes[] = {
        {0, 2, "b _ c"}, {-2, 5, "a _ b"}, {5, 1, "a _ b _ c"}, {-6, 1, "a _ b _ c"},
        {1, 0, "a _ b _ c"}, {1, -1, "a _ b _ c"}, {4, 1, "a _ b _"}, {0, 100, ""},
    };
    for (const DeleteCase& d : deletes) {
        TGlimmetCssTokenList items = Lex("a b c");
        DeleteCssTokens(items, d.start, d.count);
        EXPECT_EQ(Dump(items), d.expected) << d.start << "," << d.count;
    }

    TGlimmetCssTokenList padded = Lex("  a b  ");
    TrimCssWhitespace(padded);
    EXPECT_EQ(Dump(padded), "a _ b");
    TGlimmetCssTokenList blank = Lex(" ");
    TrimCssWhitespace(blank);
    EXPECT_TRUE(blank.empty());

    EXPECT_EQ(ClosingBracketOf('['), ']');
    EXPECT_EQ(ClosingBracketOf('{'), '}');
    EXPECT_EQ(ClosingBracketOf('('), ')');
    EXPECT_EQ(ClosingBracketOf(kCssFunctionToken), ')');
}

TEST(CssLists, CloneIsDeepAndIndependent) {
    EXPECT_EQ(CloneCssToken(nullptr), nullptr);
    TGlimmetCssTokenList list = Lex("f(a [b 1.5] 'q') x");
    BuildComponentValues(list);
    list[0]->Children[2]->Children[2]->IsNumberType = 1;
    TGlimmetCssTokenList copy;
    CloneCssTokens(list, copy);
    std::string original, copied;
    cssparsertext::DumpExact(list, original);
    cssparsertext::DumpExact(copy, copied);
    EXPECT_EQ(copied, original);
    copy[0]->Children[2]->Children.clear();
    EXPECT_EQ(Dump(list), "f(a _ [b _ 1.5] _ 'q') _ x");
}

}  // namespace
}  // namespace quenvail::html
