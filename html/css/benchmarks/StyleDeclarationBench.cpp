// The declared style over about 2 MB of generated style-attribute texts (longhands,
// four-side shorthands, colours in every form, calc(), min(), custom properties and var()),
// and over about 2 MB of shorthand-heavy texts (font, background, border, flex,
// text-decoration), each text parsed into a fresh style with AddDeclarations as an element
// parses its style attribute, the style freed afterwards; in the same run the same texts
// parsed by mycss's mycss_declaration_parse (Debian libmodest-dev, linked into the
// benchmark only), whose entries are freed likewise. Figures are MB/s, medians of the
// iterations; the goal is at least mycss's speed. The list counter texts and the transform
// parser are timed per call.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <mycss/entry.h>
#include <mycss/declaration/entry.h>
#include <mycss/declaration/init.h>
}

#include "html/css/Glimmet.CssParser.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/css/Glimmet.ListCounter.h"
#include "html/css/Glimmet.Style.h"
#include "html/css/benchmarks/MyCssPeer.h"
#include "tests/support/BenchmarkPeer.h"

using namespace quenvail;
using namespace quenvail::html;

namespace {

using Clock = std::chrono::steady_clock;

// Handed to ReportBesidePeer as the goal for our rate against mycss's, where 1.0 stands for equal
// speed.
constexpr double kStyleDeclarationGoal = 1.0;
constexpr int kStyleDeclarationIterations = 15;
// MakeTexts stops at the first text that brings the sum to this size, so a set runs over it by
// less than one text.
constexpr size_t kTotalBytes = 2'000'000;

// A small generator of its own, so that the texts never change with the library.
class TPicker {
public:
    uint32_t Next() {
        // The unsigned multiply and add wrap modulo 2^64, which is the modulus of this linear
        // congruential generator. Its low bits repeat after short periods and Below takes a
        // remainder, so only the top 31 bits are handed out and a result stays under 2^31.
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state_ >> 33);
    }
    // Gives 0 to n - 1; n must not be zero, as it is the divisor.
    size_t Below(size_t n) { return Next() % n; }
    // N comes from the array's type, so lists can grow without a count to keep in step. An entry
    // listed more than once is drawn more often: "px" fills three of the eight places in kUnits.
    template <typename T, size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[Below(N)];
    }
    // The bound is exclusive, so Number(256) gives "0" to "255", the range of a colour channel. It
    // must be positive: 0 would divide by zero and a negative value would turn into a huge size_t.
    std::string Number(int most) { return std::to_string(Below(static_cast<size_t>(most))); }

private:
    // A fixed seed: a new picker starts the same sequence again, so one build parses the same
    // texts on each run.
    uint64_t state_ = 52;
};

// Makes one declaration without a trailing semicolon. Property and value are drawn independently,
// so a pair CSS does not allow can come out, such as border-top-width with a percentage.
std::string Declaration(TPicker& p) {
    static const char* kKeywordDecls[] = {
        "display: block", "display: inline-block", "display: none", "display: flex", "position: relative",
        "position: absolute", "float: left", "clear: both", "overflow: hidden", "white-space: nowrap",
        "text-align: center", "vertical-align: middle", "visibility: hidden", "box-sizing: border-box",
        "font-style: italic", "font-weight: bold", "text-transform: uppercase", "list-style-type: disc",
        "cursor: pointer", "border-collapse: collapse", "flex-direction: column", "justify-content: space-between"};
    static const char* kLengthProps[] = {"width", "height", "margin-top", "margin-left", "padding-top", "padding-right",
                                         "top", "left", "font-size", "line-height", "min-width", "max-height",
                                         "text-indent", "border-top-width"};
    static const char* kUnits[] = {"px", "px", "px", "%", "em", "pt", "rem", "vw"};
    static const char* kColorProps[] = {"color", "background-color", "border-top-color", "outline-color",
                                        "border-left-color"};
    static const char* kNames[] = {"red", "white", "black", "transparent", "steelblue", "lightgray", "currentcolor"};
    // The ten outcomes set the mix: keywords and plain lengths have two each, a fifth of the
    // declarations apiece, and the other six kinds a tenth each.
    switch (p.Below(10)) {
        case 0: case 1: return p.Pick(kKeywordDecls);
        case 2: case 3: return std::string(p.Pick(kLengthProps)) + ": " + p.Number(400) + p.Pick(kUnits);
        case 4: {
            const std::string prop = p.Pick(kColorProps);
            // The property is already fixed here; the four ways to write its colour are equally
            // likely.
            switch (p.Below(4)) {
                case 0: {
                    std::string hex = "#";
                    // Indexes the literal with 0 to 15, one hex digit a turn, for a six-digit
                    // colour such as #03fa9c.
                    for (int i = 0; i < 6; ++i) hex += "0123456789abcdef"[p.Below(16)];
                    return prop + ": " + hex;
                }
                case 1: return prop + ": " + p.Pick(kNames);
                case 2: return prop + ": rgb(" + p.Number(256) + ", " + p.Number(256) + ", " + p.Number(256) + ")";
                default: return prop + ": rgba(" + p.Number(256) + ", " + p.Number(256) + ", " + p.Number(256) + ", 0.5)";
            }
        }
        // The spaces around the minus sign are part of the syntax: calc() needs white space on
        // both sides of it.
        case 5: return std::string(p.Pick(kLengthProps)) + ": calc(" + p.Number(100) + "% - " + p.Number(50) + "px)";
        // Three values set the top, then right and left together, then the bottom.
        case 6: return "margin: " + p.Number(20) + "px " + p.Number(20) + "px " + p.Number(20) + "px";
        case 7: return "padding: " + p.Number(20) + "px " + p.Number(40) + "px";
        // Names run from --gap-0 to --gap-19, the same range the var() case draws from. A text may
        // refer to a name it never sets, which is why that case carries a fallback, as in
        // "var(--gap-7, 3px)".
        case 8: return "--gap-" + p.Number(20) + ": " + p.Number(30) + "px";
        default: return std::string(p.Pick(kLengthProps)) + ": var(--gap-" + p.Number(20) + ", " + p.Number(9) + "px)";
    }
}

// Shorthands as the program's views write them.
std::string ShorthandDeclaration(TPicker& p) {
    static const char* kFamilies[] = {"sans-serif", "\"DejaVu Sans\", sans-serif", "Liberation Mono, monospace",
                                      "serif"};
    static const char* kStyles[] = {"solid", "dashed", "dotted", "double", "none", "inset"};
    static const char* kColors[] = {"red", "#336699", "rgb(10, 20, 30)", "currentcolor", "transparent"};
    static const char* kLines[] = {"underline", "none", "line-through", "underline overline"};
    static const char* kRepeats[] = {"no-repeat", "repeat-x", "repeat"};
    static const char* kPositions[] = {"center", "left top", "right 10px bottom", "50% 20%"};
    switch (p.Below(8)) {
        // Style and weight each appear half of the time, and the line height is 0.2, 1.2 or 2.2,
        // as in "font: italic 12px/1.2 serif". The leading std::string is needed because two
        // character pointers cannot be added.
        case 0: return std::string("font: ") + (p.Below(2) ? "italic " : "") + (p.Below(2) ? "bold " : "") +
                       p.Number(30) + "px/" + p.Number(3) + ".2 " + p.Pick(kFamilies);
        // The comma starts a second layer that holds the colour alone, since CSS takes a
        // background colour only in the last layer.
        case 1: return std::string("background: url(img/") + p.Number(50) + ".png) " + p.Pick(kRepeats) + " " +
                       p.Pick(kPositions) + ", " + p.Pick(kColors);
        case 2: return "background: " + std::string(p.Pick(kColors));
        case 3: return "border: " + p.Number(4) + "px " + p.Pick(kStyles) + " " + p.Pick(kColors);
        // The style comes before the width here, unlike in the border case; CSS lets these parts
        // stand in either order.
        case 4: return std::string(p.Below(2) ? "border-left: " : "outline: ") + p.Pick(kStyles) + " " + p.Number(3) +
                       "px";
        case 5: return "flex: " + p.Number(4) + " " + p.Number(3) + " " + p.Number(200) + "px";
        case 6: return std::string("text-decoration: ") + p.Pick(kLines) + " " + p.Pick(kColors);
        // The lengths before the slash are horizontal radii and the one after it the vertical
        // radius for all corners, as in "3px 7px / 2px".
        default: return "border-radius: " + p.Number(10) + "px " + p.Number(10) + "px / " + p.Number(5) + "px";
    }
}

using TDeclarationMaker = std::string (*)(TPicker&);

// Builds one set of texts from the given maker. Each call has its own picker, so neither set
// depends on whether the other was made first.
std::vector<std::string> MakeTexts(TDeclarationMaker make) {
    std::vector<std::string> result;
    TPicker p;
    size_t total = 0;
    while (total < kTotalBytes) {
        std::string text;
        // From 2 to 9 declarations a text, joined by "; " with none after the last.
        const size_t count = 2 + p.Below(8);
        for (size_t i = 0; i < count; ++i) text += (i ? "; " : "") + make(p);
        total += text.size();
        result.push_back(std::move(text));
    }
    return result;
}

// Built on the first call and kept until the process ends, so later calls only hand out the
// reference.
const std::vector<std::string>& Texts() {
    static const std::vector<std::string> texts = MakeTexts(Declaration);
    return texts;
}

const std::vector<std::string>& ShorthandTexts() {
    static const std::vector<std::string> texts = MakeTexts(ShorthandDeclaration);
    return texts;
}

size_t TotalBytes(const std::vector<std::string>& texts) {
    size_t total = 0;
    for (const std::string& text : texts) total += text.size();
    return total;
}

// Each style is destroyed at the end of its turn, so the caller's clock covers freeing as well as
// parsing. The sum of stored values gives the caller a result to report.
int64_t ParseOurs(const std::vector<std::string>& texts) {
    int64_t stored = 0;
    for (const std::string& text : texts) {
        TGlimmetStyle style;
        style.AddDeclarations(text, "");
        stored += static_cast<int64_t>(style.Values.size());
    }
    return stored;
}

// The declaration parser of one mycss entry for the whole run.
class TMyCss {
public:
    bool Ok() const { return peer_.Ok(); }

    // Parses each text into a linked list of entries, then counts and destroys them one by one, so
    // that freeing falls inside the measured time as it does in ParseOurs.
    int64_t Parse(const std::vector<std::string>& texts) {
        int64_t entries = 0;
        for (const std::string& text : texts) {
            mystatus_t status = 0;
            mycss_declaration_entry_t* first = mycss_declaration_parse(peer_.Entry()->declaration, MyENCODING_UTF_8,
                                                                       text.data(), text.size(), &status);
            for (mycss_declaration_entry_t* e = first; e != nullptr;) {
                // The link has to be read before the entry that holds it is destroyed.
                mycss_declaration_entry_t* next = e->next;
                ++entries;
                mycss_declaration_entry_destroy(peer_.Entry()->declaration, e, true);
                e = next;
            }
        }
        return entries;
    }

private:
    // Set up once with this object, before the timed loop, and used for all texts of all
    // iterations.
    TMyCssPeer peer_;
};

// Both parsers run in turn within each iteration, so a slow spell of the machine tends to touch
// both figures. The two counts are reported side by side and not compared.
void RunBesideMyCss(benchmark::State& state, const std::vector<std::string>& texts) {
    const double megabytes = double(TotalBytes(texts)) / 1e6;
    TMyCss mycss;
    if (!mycss.Ok()) {
        state.SkipWithError("mycss could not be set up");
        return;
    }
    std::vector<double> ours, theirs;
    int64_t stored = 0, entries = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        stored = ParseOurs(texts);
        ours.push_back(testsupport::SecondsSince(start));
        // Only our time goes to the library as the iteration's time; mycss's stays in its own list
        // and shows up just in the reported rates.
        state.SetIterationTime(ours.back());
        start = Clock::now();
        entries = mycss.Parse(texts);
        theirs.push_back(testsupport::SecondsSince(start));
    }
    // With 2 MB of texts and a median of 0.02 s this gives 100 MB/s.
    const double oursRate = megabytes / testsupport::Median(ours);
    const double theirsRate = megabytes / testsupport::Median(theirs);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TotalBytes(texts)));
    state.counters["MB"] = megabytes;
    state.counters["texts"] = double(texts.size());
    state.counters["stored values"] = double(stored);
    state.counters["mycss entries"] = double(entries);
    state.counters["ours MB/s"] = oursRate;
    testsupport::ReportBesidePeer(state, oursRate, theirsRate, "mycss MB/s", "mycss", kStyleDeclarationGoal);
}

// Texts() is evaluated before the call, so making the texts stays out of the measured time.
void BM_StyleAttributesBesideMyCss(benchmark::State& state) { RunBesideMyCss(state, Texts()); }
// UseManualTime makes the library take the times from SetIterationTime, and the fixed iteration
// count sets how many samples the medians rest on.
BENCHMARK(BM_StyleAttributesBesideMyCss)->UseManualTime()->Iterations(kStyleDeclarationIterations)->Unit(benchmark::kMillisecond);

void BM_ShorthandsBesideMyCss(benchmark::State& state) { RunBesideMyCss(state, ShorthandTexts()); }
BENCHMARK(BM_ShorthandsBesideMyCss)->UseManualTime()->Iterations(kStyleDeclarationIterations)->Unit(benchmark::kMillisecond);

// One counter text per call, over values 1..3999 and every list-style type.
void BM_FormatListCounter(benchmark::State& state) {
    int32_t value = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        // Steps through 1 to 3999 and then back to 1, since 3999 % 3999 + 1 is 1; the starting 0
        // is never formatted.
        value = value % 3999 + 1;
        // The type follows from the value, from 0 to 20, so a value meets the same type on each
        // round: 22 goes with type 1.
        bytes += FormatListCounter(value, static_cast<uint8_t>(value % 21)).size();
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_FormatListCounter);

// One transform list per call.
void BM_ParseTransform(benchmark::State& state) {
    static const char* kTransforms[] = {"translate(10px, 50%) rotate(45deg)", "scale(1.5) skewX(10deg)",
                                        "matrix(1, 0, 0, 1, 20, 30)", "rotate(0.25turn) translateY(-2em)"};
    size_t i = 0, ops = 0;
    // The 4 must stay equal to the number of texts in kTransforms.
    for (auto _ : state) ops += ParseTransform(kTransforms[i++ % 4]).size();
    benchmark::DoNotOptimize(ops);
}
BENCHMARK(BM_ParseTransform);

}  // namespace

namespace {

// How the time divides: 0 tokens only, 1 component values, 2 the declaration list with white
// space removed, 3 the whole AddDeclarations.
void BM_StyleAttributeStages(benchmark::State& state) {
    // Each stage starts again from the text. Stage 2 does the work of stage 1 first, so the
    // difference of their times is the cost of the declaration list and the white space removal.
    const int64_t stage = state.range(0);
    for (auto _ : state) {
        int64_t count = 0;
        for (const std::string& text : Texts()) {
            if (stage == 0) {
                count += int64_t(TokenizeCss(text).size());
            } else if (stage == 1) {
                count += int64_t(ParseCssComponentValues(text, kCssBuildComponentValues).size());
            } else if (stage == 2) {
                TGlimmetCssRawDeclarationList declarations;
                TGlimmetCssRawRuleList rules;
                ParseCssDeclarationList(ParseCssComponentValues(text, kCssBuildComponentValues), declarations, rules);
                for (auto& d : declarations) RemoveCssWhitespace(d.Value);
                count += int64_t(declarations.size());
            } else {
                TGlimmetStyle style;
                style.AddDeclarations(text, "");
                count += int64_t(style.Values.size());
            }
        }
        // The count is a use of the parsed results, which keeps the work from being optimized
        // away.
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TotalBytes(Texts())));
}
// Runs the benchmark four times, with 0, 1, 2 and 3 as the stage, under the library's own clock.
BENCHMARK(BM_StyleAttributeStages)->DenseRange(0, 3)->Iterations(kStyleDeclarationIterations)->Unit(benchmark::kMillisecond);

}  // namespace
