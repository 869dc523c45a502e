// Every property resolution reads, from every source that can give it: the presentation
// attribute, a tag rule, a class rule, a tag.class rule, an id rule and the style attribute.
// Each value differs from the initial one, so a property read from the wrong name, skipped
// for a source or written to the wrong field shows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/svg/tests/StyledSvgDocument.h"
#include "tests/support/CommaLocale.h"

namespace quenvail::html {
namespace {

using test::ColorText;
using test::FloatText;
using test::StyledSvgDocument;

// Each source is one bit, so a case can hold the sources able to give its property in one unsigned
// and CheckEverySource can test one of them with a single &. A new source needs the next free
// power of two, a branch in DocumentFor and an entry in kSources, or the checks do not cover it.
enum Source : unsigned {
    Attribute = 1,
    TagRule = 2,
    ClassRule = 4,
    TagClassRule = 8,
    IdRule = 16,
    StyleAttribute = 32,
};
// The five places that hold name:value text, 2 + 4 + 8 + 16 + 32 = 62. The font case uses this
// mask because the shorthand counts in declarations but not as a presentation attribute.
constexpr unsigned kDeclarations = TagRule | ClassRule | TagClassRule | IdRule | StyleAttribute;
constexpr unsigned kEverySource = Attribute | kDeclarations;

// field is a plain function pointer, so the lambdas in the table must capture nothing. sources
// stands last and has a default, which lets a row stop after expected when every source can give
// the property.
struct PropertyCase {
    std::string_view name;
    std::string_view value;
    std::string (*field)(const TGlimmetSvgState&);
    std::string_view expected;
    unsigned sources = kEverySource;
};

// Joins the three marker fields so that a value landing in the wrong one shows: marker-mid alone
// must read |url(#s)|, while the marker shorthand fills all three places.
std::string Markers(const TGlimmetSvgState& s) {
    return s.MarkerStart.Get() + "|" + s.MarkerMid.Get() + "|" + s.MarkerEnd.Get();
}

// The table is built on the first call and kept for the whole run, so the returned reference stays
// valid. Relative values start from the initial font size of 16: 150% gives 1.5 * 16 = 24 and a
// sub shift gives 3.2. The weight 650.5 lies halfway between two integers and must round to the
// even one, 650.
const std::vector<PropertyCase>& Properties() {
    static const std::vector<PropertyCase> cases = {
        {"color", "red", [](const TGlimmetSvgState& s) { return ColorText(s.CurrentColor); }, "#FF0000FF"},
        {"fill", "blue", [](const TGlimmetSvgState& s) { return ColorText(s.FillColor); }, "#0000FFFF"},
        {"stroke", "blue",
         [](const TGlimmetSvgState& s) { return std::string(s.HasStroke ? "on " : "off ") + ColorText(s.StrokeColor); },
         "on #0000FFFF"},
        {"stroke-width", "2.5", [](const TGlimmetSvgState& s) { return FloatText(s.StrokeWidth); }, "2.5"},
        {"visibility", "hidden", [](const TGlimmetSvgState& s) { return std::string(s.Hidden ? "hidden" : "shown"); },
         "hidden"},
        {"stroke-linecap", "round", [](const TGlimmetSvgState& s) { return std::to_string(int(s.LineCap)); }, "1"},
        {"stroke-linejoin", "bevel", [](const TGlimmetSvgState& s) { return std::to_string(int(s.LineJoin)); }, "2"},
        {"stroke-dasharray", "4 1.5",
         [](const TGlimmetSvgState& s) {
             std::string text;
             for (float v : s.DashArray) text += FloatText(v) + " ";
             return text;
         },
         "4 1.5 "},
        {"stroke-dashoffset", "1.5", [](const TGlimmetSvgState& s) { return FloatText(s.DashOffset); }, "1.5"},
        {"opacity", "0.25", [](const TGlimmetSvgState& s) { return FloatText(s.Opacity); }, "0.25"},
        {"fill-opacity", "0.5", [](const TGlimmetSvgState& s) { return FloatText(s.FillOpacity); }, "0.5"},
        {"stroke-opacity", "0.75", [](const TGlimmetSvgState& s) { return FloatText(s.StrokeOpacity); }, "0.75"},
        {"font", "italic bold 10.5px Serif",
         [](const TGlimmetSvgState& s) {
             return FloatText(s.FontSize) + " " + std::to_string(s.FontWeight) + (s.Italic ? " italic " : " ") +
                    s.FontFamily.Get();
         },
         "10.5 700 italic Serif", kDeclarations},
        {"font-family", "'Serif', x", [](const TGlimmetSvgState& s) { return s.FontFamily.Get(); }, "Serif"},
        {"font-size", "150%", [](const TGlimmetSvgState& s) { return FloatText(s.FontSize); }, "24"},
        {"font-weight", "650.5", [](const TGlimmetSvgState& s) { return std::to_string(s.FontWeight); }, "650"},
        {"font-style", "italic", [](const TGlimmetSvgState& s) { return std::string(s.Italic ? "italic" : "upright"); },
         "italic"},
        {"letter-spacing", "1.5", [](const TGlimmetSvgState& s) { return FloatText(s.LetterSpacing); }, "1.5"},
        {"baseline-shift", "sub", [](const TGlimmetSvgState& s) { return FloatText(s.BaselineShift); }, "3.2"},
        {"dominant-baseline", "central",
         [](const TGlimmetSvgState& s) { return std::to_string(int(s.DominantBaseline)); }, "3"},
        {"text-anchor", "middle", [](const TGlimmetSvgState& s) { return std::to_string(int(s.TextAnchor)); }, "2"},
        {"text-decoration", "underline", [](const TGlimmetSvgState& s) { return std::to_string(s.TextDecoration); },
         "1"},
        {"fill-rule", "evenodd",
         [](const TGlimmetSvgState& s) { return std::string(s.EvenOddFill ? "evenodd" : "nonzero"); },
         "evenodd"},
        {"paint-order", "stroke",
         [](const TGlimmetSvgState& s) { return std::string(s.StrokeFirst ? "stroke first" : "fill first"); },
         "stroke first"},
        {"marker", "url(#m)", Markers, "url(#m)|url(#m)|url(#m)"},
        {"marker-start", "url(#s)", Markers, "url(#s)||"},
        {"marker-mid", "url(#s)", Markers, "|url(#s)|"},
        {"marker-end", "url(#s)", Markers, "||url(#s)"},
        {"space", "preserve",
         [](const TGlimmetSvgState& s) { return std::string(s.PreserveSpace ? "preserve" : "default"); },
         "preserve", Attribute},
        {"mix-blend-mode", "luminosity", [](const TGlimmetSvgState& s) { return std::to_string(int(s.BlendMode)); },
         "15"},
    };
    return cases;
}

// The document that gives the element t the property from one source.
std::string DocumentFor(const PropertyCase& c, Source source) {
    const std::string declaration = std::string(c.name) + ":" + std::string(c.value);
    std::string sheet, attributes;
    switch (source) {
        case Attribute:
            // The attribute is spelled xml:space, though the case lists it under its bare name.
            // That case allows only Attribute, so space:preserve in a sheet or a style attribute
            // must leave the initial value.
            attributes = (c.name == "space" ? std::string("xml:space") : std::string(c.name)) + "=\"" +
                         std::string(c.value) + "\"";
            break;
        case TagRule: sheet = "text{" + declaration + "}"; break;
        case ClassRule: sheet = ".c{" + declaration + "}"; break;
        case TagClassRule: sheet = "text.c{" + declaration + "}"; break;
        case IdRule: sheet = "#t{" + declaration + "}"; break;
        case StyleAttribute: attributes = "style=\"" + declaration + "\""; break;
    }
    // The element carries the tag, class and id that the four selectors name, whichever source is
    // in use, so only the place of the declaration varies. Attribute values stand in double quotes
    // here, so a table value may contain single quotes but no double ones.
    return "<svg><style>" + sheet + "</style><text id=\"t\" class=\"c\" " + attributes + "/></svg>";
}

void CheckEverySource() {
    constexpr Source kSources[] = {Attribute, TagRule, ClassRule, TagClassRule, IdRule, StyleAttribute};
    for (const PropertyCase& c : Properties()) {
        // A default state gives the value to expect where the source cannot supply the property.
        // If it equalled c.expected, the case would pass even with the property ignored, so the
        // assertion ends the whole check there.
        const std::string initial = c.field(TGlimmetSvgState{});
        ASSERT_NE(initial, c.expected) << c.name << ": the case must change the field";
        for (Source source : kSources) {
            // A new document per source keeps the sources apart; with two in one document the
            // stronger would hide a failure of the weaker.
            StyledSvgDocument document(DocumentFor(c, source));
            const std::string got = c.field(document.Resolve("t"));
            // A source that cannot give the property leaves the initial value.
            EXPECT_EQ(got, (c.sources & source) ? c.expected : initial) << c.name << " from source " << source;
        }
    }
}

TEST(SvgStyleSources, EveryPropertyFromEverySource) { CheckEverySource(); }

TEST(SvgStyleSources, EveryPropertyFromEverySourceUnderACommaLocale) {
    // The object must live to the end of the test, because the parsing happens inside
    // CheckEverySource. Number reading that followed the locale would stop at the point and turn
    // 2.5 into 2.
    testsupport::CommaLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma is available";
    CheckEverySource();
}

}  // namespace
}  // namespace quenvail::html
