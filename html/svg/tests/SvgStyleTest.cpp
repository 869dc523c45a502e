// Style resolution: the cascade of presentation attributes, style sheet rules, style
// attributes and animations; paint values and their fallbacks; the font shorthand; the
// property rows with their keywords; malformed sheets. Every table runs again under a locale
// whose decimal separator is a comma.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "html/svg/Glimmet.SvgRenderer.h"
#include "html/svg/tests/RecordingSvgRenderer.h"
#include "html/svg/tests/StyledSvgDocument.h"
#include "tests/support/CommaLocale.h"

namespace quenvail::html {
namespace {

using test::ColorText;
using test::FillText;
using test::FloatText;
using test::StyledSvgDocument;
using test::WithSheet;

// Colours as FillText and ColorText write them: red, green, blue and alpha as two hex digits
// apiece. Black is the fill of an element that no declaration reaches, so kBlack as an expected
// fill says that nothing set one.
constexpr std::string_view kBlack = "#000000FF";
constexpr std::string_view kRed = "#FF0000FF";
constexpr std::string_view kBlue = "#0000FFFF";
constexpr std::string_view kLime = "#00FF00FF";

// ---- The cascade ----

struct CascadeCase {
    std::string_view name;
    // Placed inside a style element by WithSheet, so a sheet may close that element and open
    // another, as the row with a later style element does.
    std::string sheet;
    std::string body;  // holds the element with id t
    std::string_view fill;
};

void CheckCascade() {
    // An empty value is not simply skipped. In rect{fill:red} rect{fill:} the later empty one
    // replaces red, and the lookup then finds nothing declared, so the attribute blue or, without
    // one, the parent's fill shows through.
    const std::vector<CascadeCase> cases = {
        {"no rule: the presentation attribute", "", R"(<rect id="t" fill="red"/>)", kRed},
        {"of a repeated attribute the first counts", "", R"(<rect id="t" fill="blue" fill="red"/>)", kBlue},
        {"of a repeated style attribute the first counts", "",
         R"(<rect id="t" style="fill:blue" style="fill:red"/>)", kBlue},
        {"any rule beats the presentation attribute", "rect{fill:blue}", R"(<rect id="t" fill="red"/>)", kBlue},
        {"!important spoils a style attribute value", "",
         R"(<g fill="blue"><rect id="t" style="fill:red !important"/></g>)", kBlue},
        {"!important in a sheet is removed", "rect{fill:red !IMPORTANT}", R"(<rect id="t"/>)", kRed},
        {"class order a b", ".a{fill:red}.b{fill:blue}", R"(<rect id="t" class="a b"/>)", kBlue},
        {"class order b a", ".a{fill:red}.b{fill:blue}", R"(<rect id="t" class="b a"/>)", kRed},
        {"id beats classes written after it", "#t{fill:blue} .a{fill:red} .b{fill:lime}",
         R"(<rect id="t" class="a b"/>)", kBlue},
        {"style attribute beats id", "#t{fill:blue}", R"(<rect id="t" style="fill:red"/>)", kRed},
        {"class beats tag", ".a{fill:red} rect{fill:blue}", R"(<rect id="t" class="a"/>)", kRed},
        {"tag.class after its class", "rect.a{fill:red} .a{fill:blue}", R"(<rect id="t" class="a"/>)", kRed},
        {"a later class beats an earlier tag.class", ".b{fill:lime} rect.a{fill:red}",
         R"(<rect id="t" class="a b"/>)", kLime},
        {"a later rule of one key wins", "rect{fill:red} rect{fill:blue}", R"(<rect id="t"/>)", kBlue},
        {"a later style element adds to the key", "rect{fill:red}</style><style>rect{fill:blue}",
         R"(<rect id="t"/>)", kBlue},
        {"an empty later value reads as not declared", "rect{fill:red} rect{fill:}",
         R"(<rect id="t" fill="blue"/>)", kBlue},
        {"an empty style value reads as not declared", "rect{fill:red}",
         R"(<g fill="blue"><rect id="t" style="fill:"/></g>)", kBlue},
        {"media blocks are skipped", "@media screen{rect{fill:red}}", R"(<rect id="t"/>)", kBlack},
        {"nested at-rule blocks are skipped whole",
         "@media a{@supports b{rect{fill:red}} rect{fill:red}} rect{stroke:red}",
         R"(<rect id="t"/>)", kBlack},
        {"rules after an at-rule apply", "@font-face{font-family:x} @import url(a.css); rect{fill:blue}",
         R"(<rect id="t"/>)", kBlue},
        {":hover never applies", "rect:hover{fill:red}", R"(<rect id="t"/>)", kBlack},
        {"[attr] never applies", "rect[x]{fill:red}", R"(<rect id="t" x="1"/>)", kBlack},
        {"* never applies", "*{fill:red} *.a{fill:red}", R"(<rect id="t" class="a"/>)", kBlack},
        {".a.b never applies", ".a.b{fill:red}", R"(<rect id="t" class="a b"/>)", kBlack},
        {"svg .icon applies", "svg .icon{fill:red}", R"(<g><rect id="t" class="icon"/></g>)", kRed},
        {"g > rect acts as rect", "g > rect{fill:red}", R"(<rect id="t"/>)", kRed},
        {"g>rect matches nothing", "g>rect{fill:red}", R"(<g><rect id="t"/></g>)", kBlack},
        {"selector lists", "circle , rect,line{fill:red}", R"(<rect id="t"/>)", kRed},
        {"a quoted comma does not split", R"(#"a,b"{fill:red})", R"(<rect id='"a,b"'/><rect id="t"/>)", kBlack},
        {"class names in any case", ".ICON{fill:red}", R"(<rect id="t" class="Icon"/>)", kRed},
        {"tag rules in any case", "RECT{fill:red}", R"(<rect id="t"/>)", kRed},
        {"ids are case-sensitive", "#T{fill:red}", R"(<rect id="t"/>)", kBlack},
        {"comments between rules", "/* rect{fill:red} */ rect{stroke:red}", R"(<rect id="t"/>)", kBlack},
        {"a comment inside a selector stays in it", "rect /* c */{fill:red}", R"(<rect id="t"/>)", kBlack},
    };
    for (const CascadeCase& c : cases) {
        StyledSvgDocument document(WithSheet(c.sheet, c.body));
        EXPECT_EQ(FillText(document.Resolve("t")), c.fill) << c.name;
    }

    // The quoted selector list is one selector, the id key "a,b" with its quotes.
    StyledSvgDocument quoted(WithSheet(R"(#"a,b"{fill:red})", R"(<rect id='"a,b"'/>)"));
    // The table row could only show that the rect with id t is left alone; here the quoted element
    // itself must turn red. Element 0 is the svg element, so the rect comes at index 2 in document
    // order.
    EXPECT_EQ(FillText(quoted.Resolve(*quoted.Elements[2])), kRed);
}

TEST(SvgStyle, CascadeOfAttributesRulesAndStyleAttributes) { CheckCascade(); }

// Later text wins when parsed, so the order of this text is the cascade itself: tag rules in sheet
// order, then for each class name in attribute order its class rule and its tag.class rule, then
// the id rule, then the style attribute.
TEST(SvgStyle, DeclarationTextOfAnElementInTheOrderItsSourcesApply) {
    StyledSvgDocument document(WithSheet(
        "#t{d:id} rect.b{d:rect.b} .a{d:a} rect{d:tag} .b{d:b} rect.a{d:rect.a} rect{e:tag2} circle{d:no}",
        R"(<rect id="t" class="b  a" style="d:style"/><rect id="u"/><circle class="none"/>)"));
    EXPECT_EQ(document.Renderer.CollectElementStyle(*document.ById("t")),
              "d:tag;e:tag2;d:b;d:rect.b;d:a;d:rect.a;d:id;d:style");
    EXPECT_EQ(document.Renderer.CollectElementStyle(*document.ById("u")), "d:tag;e:tag2");
    EXPECT_EQ(document.Renderer.CollectElementStyle(*document.Elements[0]), "");  // the svg element

    StyledSvgDocument noSheet(R"(<svg><rect id="t" style="fill:red"/></svg>)");
    EXPECT_EQ(noSheet.Renderer.CollectElementStyle(*noSheet.ById("t")), "fill:red");
}

// ---- Paint values ----

struct PaintCase {
    std::string_view name;
    std::string body;  // holds the element with id t
    std::string_view paint;
    bool contexts = false;  // context fill lime and context stroke blue are in force
};

// A paint is a colour, none or a url reference with an optional fallback after it. The fallback is
// used only when the referenced id is not in the document; a fallback that is no colour then gives
// none, while a missing reference without a fallback is kept as it is. An unknown keyword leaves
// the parent's paint in place.
void CheckPaint() {
    const std::string gradient = R"(<linearGradient id="grad"/>)";
    // Some rows use the raw string delimiter ~ because their text has a closing bracket directly
    // followed by a double quote, which would end a plain raw string early.
    const std::vector<PaintCase> cases = {
        {"a fallback to a missing reference", R"(<rect id="t" fill="url(#missing) red"/>)",
         "fill=#FF0000FF stroke=none width=1"},
        {"a missing reference without fallback stays", R"~(<rect id="t" fill="url(#missing)"/>)~",
         "fill=url(#missing) stroke=none width=1"},
        {"a fallback beside a present reference", gradient + R"(<rect id="t" fill="url(#grad) red"/>)",
         "fill=url(#grad) stroke=none width=1"},
        {"a fallback of none", R"(<rect id="t" fill="URL(#missing) none"/>)", "fill=none stroke=none width=1"},
        {"a fallback that is no colour", R"(<rect id="t" fill="url(#missing) bogus"/>)",
         "fill=none stroke=none width=1"},
        {"a colour replaces an inherited reference",
         gradient + R"~(<g fill="url(#grad)"><rect id="t" fill="red"/></g>)~",
         "fill=#FF0000FF stroke=none width=1"},
        {"none", gradient + R"~(<g fill="url(#grad)"><rect id="t" fill="none"/></g>)~",
         "fill=none stroke=none width=1"},
        {"inherit keeps the parent's paint", R"(<g fill="blue"><rect id="t" fill="inherit"/></g>)",
         "fill=#0000FFFF stroke=none width=1"},
        {"an unknown keyword keeps the parent's paint", R"(<g fill="blue"><rect id="t" fill="bogus"/></g>)",
         "fill=#0000FFFF stroke=none width=1"},
        {"currentColor under color red", R"(<g color="red"><rect id="t" fill="CurrentColor"/></g>)",
         "fill=#FF0000FF stroke=none width=1"},
        {"color is read before fill", R"(<rect id="t" fill="currentColor" stroke="currentColor" color="blue"/>)",
         "fill=#0000FFFF stroke=#0000FFFF width=1"},
        {"color inherit keeps the parent's colour",
         R"(<g color="red"><rect id="t" color="inherit" fill="currentColor"/></g>)",
         "fill=#FF0000FF stroke=none width=1"},
        {"context paint outside markers",
         R"(<g fill="blue"><rect id="t" fill="context-fill" stroke="context-stroke"/></g>)",
         "fill=#0000FFFF stroke=none width=1"},
        {"context paint in marker content", R"(<rect id="t" fill="Context-Stroke" stroke="context-fill"/>)",
         "fill=#0000FFFF stroke=#00FF00FF width=1", true},
        {"stroke references and fallbacks", R"(<rect id="t" stroke="url(#missing) blue" stroke-width="2"/>)",
         "fill=#000000FF stroke=#0000FFFF width=2"},
        {"stroke none after a stroke", R"(<g stroke="red"><rect id="t" stroke="none"/></g>)",
         "fill=#000000FF stroke=none width=1"},
    };
    for (const PaintCase& c : cases) {
        StyledSvgDocument document("<svg>" + c.body + "</svg>");
        // The flags alone say whether context paint is in force; the two colours are set for every
        // row. In the row outside markers they must stay unused, so the fill remains the parent's
        // blue and the stroke none. With the flags on, the fill Context-Stroke gives blue and the
        // stroke context-fill gives lime.
        document.Renderer.HasContextFill = document.Renderer.HasContextStroke = c.contexts;
        document.Renderer.ContextFill = MakeWebColor(0, 255, 0, 255);
        document.Renderer.ContextStroke = MakeWebColor(0, 0, 255, 255);
        EXPECT_EQ(test::RecordingSvgRenderer::PaintText(document.Resolve("t")), c.paint) << c.name;
    }
}

TEST(SvgStyle, PaintValuesReferencesAndFallbacks) { CheckPaint(); }

// Opacity and blend mode apply to the element's own result and are not inherited, while
// fill-opacity is. If the child took over the 0.5 as well, it would count twice, giving 0.25 for
// the rectangle.
TEST(SvgStyle, OpacityAndBlendModeStartAgainAtEveryElement) {
    StyledSvgDocument document(
        R"(<svg><g id="g" opacity="0.5" mix-blend-mode="multiply" fill-opacity="0.5"><rect id="t"/></g></svg>)");
    const TGlimmetSvgState group = document.Resolve("g");
    EXPECT_EQ(group.Opacity, 0.5f);
    EXPECT_EQ(group.BlendMode, TGlimmetSvgBlendMode::Multiply);
    const TGlimmetSvgState child = document.Resolve("t");
    EXPECT_EQ(child.Opacity, 1);  // the group's layer carries it
    EXPECT_EQ(child.BlendMode, TGlimmetSvgBlendMode::Normal);
    EXPECT_EQ(child.FillOpacity, 0.5f);  // inherited
}

// ---- Fonts ----

struct FontCase {
    std::string_view value;
    // In user units, after em and pt have been worked out: 2em is 2 * 16 = 32 and 10pt is 10 * 96
    // / 72 = 13.33.
    float size;
    int32_t weight;
    bool italic;
    std::string_view family;
};

void CheckFonts() {
    // From the initial state: 16, 400, upright, sans-serif.
    const std::vector<FontCase> shorthand = {
        {"bold 12px Arial, sans-serif", 12, 700, false, "Arial"},
        {R"(12px/1.5 "Times New Roman")", 12, 400, false, "Times New Roman"},
        {"italic 600 2em serif", 32, 600, true, "serif"},
        {"oblique small-caps bolder 150% 'A B', C", 16, 2, true, "sans-serif"},  // 150% has no unit: weight 1.5
        {"lighter 10pt x", 13.333333f, 300, false, "x"},
        {".9em Verdana", 14.4f, 400, false, "Verdana"},
        {"120% Arial", 16, 1, false, "sans-serif"},  // a weight of 1.2, and no size for a family
        {"italic normal 12px", 12, 400, false, "sans-serif"},
        {"400.5 401.5 12px x", 12, 402, false, "x"},  // ties to even, the last weight wins
        {"400.5 12px x", 12, 400, false, "x"},
        {"1e15 12px x", 12, 2147483647, false, "x"},  // clamped before rounding
        {"12px ''", 12, 400, false, "sans-serif"},    // an empty family keeps the old one
        {"12px  a  b ,c", 12, 400, false, "a  b"},
    };
    for (const FontCase& c : shorthand) {
        // A new state per row matters because lighter, em and a family left unset work from what
        // is already there: lighter turns 400 into 300. A state used twice would carry the
        // previous row's size and weight along.
        TGlimmetSvgState state;
        TGlimmetSvgRendererBase::ParseFontShorthand(c.value, state);
        EXPECT_FLOAT_EQ(state.FontSize, c.size) << c.value;
        // Halves go to the even neighbour, so 400.5 gives 400 and 401.5 gives 402. A number too
        // large for the type is clamped first, as converting it directly would be undefined.
        EXPECT_EQ(state.FontWeight, c.weight) << c.value;
        EXPECT_EQ(state.Italic, c.italic) << c.value;
        EXPECT_EQ(state.FontFamily.Get(), c.family) << c.value;
    }

    const std::vector<std::pair<std::string_view, std::string_view>> families = {
        {"'Open Sans', Arial", "Open Sans"}, {R"("A")", "A"}, {" x , y", "x"}, {"plain", "plain"}, {"", ""},
    };
    // The family is the part before the first comma, without surrounding spaces or quotes. Empty
    // input gives an empty name, which ParseFontShorthand treats as no change.
    for (const auto& [value, family] : families)
        EXPECT_EQ(TGlimmetSvgRendererBase::ExtractFontFamily(value), family) << value;

    // In resolution the longhands come after the shorthand whatever the declaration order,
    // and the shorthand is never a presentation attribute.
    StyledSvgDocument document(
        R"(<svg><g style="font-size:16px"><text id="a" style="font-weight:300;font:bold 12px Arial"/>)"
        R"(<text id="b" style="font-size:150%"/><text id="c" font="bold 30px X"/>)"
        R"(<text id="d" font-size="medium"/></g></svg>)");
    // The style names the weight 300 before font:bold, yet 300 must win, since the longhand is
    // read after the shorthand. Size and family have no longhand on this element and come from the
    // shorthand.
    const TGlimmetSvgState a = document.Resolve("a");
    EXPECT_EQ(a.FontWeight, 300);
    EXPECT_EQ(a.FontSize, 12);
    EXPECT_EQ(a.FontFamily, "Arial");
    EXPECT_EQ(document.Resolve("b").FontSize, 24);
    EXPECT_EQ(document.Resolve("c").FontWeight, 400);
    EXPECT_EQ(document.Resolve("c").FontSize, 16);
    EXPECT_EQ(document.Resolve("d").FontSize, 0);  // keywords are not sizes
}

TEST(SvgStyle, FontShorthandFamiliesAndSizes) { CheckFonts(); }

// ---- Property rows ----

struct RowCase {
    // The parent's declarations provide a value to inherit, so a row can tell keeping the old
    // value from going back to the initial one. Either string may be empty, which gives a style
    // attribute that declares nothing.
    std::string_view parent;  // style attribute of the parent
    std::string_view child;   // style attribute of the element
    std::string (*field)(const TGlimmetSvgState&);
    std::string expected;
};

// A solid line gives the empty text. The rows show an odd list repeated to an even count, 5
// becoming 5,5, and a list with a negative length giving a solid line instead of the parent's
// dashes.
std::string Dashes(const TGlimmetSvgState& s) {
    std::string text;
    for (float v : s.DashArray) text += (text.empty() ? "" : ",") + FloatText(v);
    return text;
}
// A positive shift is stored as a negative number, since y grows downwards. At a font size of 20,
// super is -0.4 * 20 = -8, sub is 0.2 * 20 = 4 and 50% is -10. The size must therefore be read
// first: 1.5em under 10 is 15, and super then gives -6.
std::string Shift(const TGlimmetSvgState& s) { return FloatText(s.BaselineShift); }
std::string Size(const TGlimmetSvgState& s) { return FloatText(s.FontSize); }
// Keywords differ from the shorthand: bolder is not known here and leaves the parent's 700. Values
// out of range end at the limit of a 32-bit integer, so -1e400 gives -2147483648.
std::string Weight(const TGlimmetSvgState& s) { return std::to_string(s.FontWeight); }
// Values are limited to 0 through 1, so 2 reads as 1 and -1 as 0. In the bogus row opacity stands
// at its initial 1 while fill-opacity keeps the inherited 0.25.
std::string Opacities(const TGlimmetSvgState& s) {
    return FloatText(s.Opacity) + " " + FloatText(s.FillOpacity) + " " + FloatText(s.StrokeOpacity);
}
// The state has a single flag, so oblique counts as italic. An unknown keyword gives upright even
// below an italic parent, unlike letter-spacing, which keeps the inherited value.
std::string ItalicText(const TGlimmetSvgState& s) { return s.Italic ? "italic" : "upright"; }
// The number is a set of bits, underline 1, overline 2 and line-through 4, so underline
// line-through gives 5. A value without a known word gives 0 and so clears the parent's.
std::string Decoration(const TGlimmetSvgState& s) { return std::to_string(s.TextDecoration); }
// What counts is whether stroke comes before fill: markers stroke fill puts the stroke first, fill
// stroke does not.
std::string StrokeFirst(const TGlimmetSvgState& s) { return s.StrokeFirst ? "stroke first" : "fill first"; }
std::string Baseline(const TGlimmetSvgState& s) { return std::to_string(int(s.DominantBaseline)); }
std::string HiddenText(const TGlimmetSvgState& s) { return s.Hidden ? "hidden" : "visible"; }
std::string Spacing(const TGlimmetSvgState& s) { return FloatText(s.LetterSpacing); }
// A marker of none is stored as an empty name. The longhands are read after the shorthand, so
// marker:url(#m);marker-end:none empties only the last place.
std::string MarkerNames(const TGlimmetSvgState& s) {
    return s.MarkerStart.Get() + "|" + s.MarkerMid.Get() + "|" + s.MarkerEnd.Get();
}
// Three digits in a row: cap, join and anchor, so square, round and end give 211. In the last row
// ROUND, x and Middle are unknown because of case or spelling, and the parent's 122 stays.
std::string Caps(const TGlimmetSvgState& s) {
    return std::to_string(int(s.LineCap)) + std::to_string(int(s.LineJoin)) + std::to_string(int(s.TextAnchor));
}
std::string Widths(const TGlimmetSvgState& s) { return FloatText(s.StrokeWidth) + " " + FloatText(s.DashOffset); }

void CheckRows() {
    const std::vector<RowCase> cases = {
        {"stroke-dasharray:5 10", "stroke-dasharray:inherit", Dashes, "5,10"},
        {"stroke-dasharray:5 10", "stroke-dasharray: none ", Dashes, ""},
        {"stroke-dasharray:5 10", "stroke-dasharray:5", Dashes, "5,5"},
        {"stroke-dasharray:5 10", "stroke-dasharray:5 -1", Dashes, ""},
        {"stroke-dasharray:5 10", "stroke-dasharray:1.5,2.5", Dashes, "1.5,2.5"},
        {"font-size:20", "baseline-shift:super", Shift, "-8"},
        {"font-size:20", "baseline-shift:SUB", Shift, "4"},
        {"font-size:20", "baseline-shift:50%", Shift, "-10"},
        {"font-size:20", "baseline-shift:5", Shift, "-5"},
        {"font-size:20", "baseline-shift:2PX", Shift, "-2"},  // lower-cased before the unit is read
        {"baseline-shift:-3", "baseline-shift:baseline", Shift, "3"},
        {"font-size:10", "font-size:2rem", Size, "20"},
        {"font-size:10", "font-size:1.5em;baseline-shift:super", Shift, "-6"},  // size before shift
        {"", "font-size:12.5", Size, "12.5"},
        {"font-weight:bold", "font-weight:bolder", Weight, "700"},  // not a longhand keyword
        {"font-weight:bold", "font-weight:normal", Weight, "400"},
        {"", "font-weight:400.5", Weight, "400"},
        {"", "font-weight:401.5", Weight, "402"},
        {"", "font-weight:-1e400", Weight, "-2147483648"},
        {"", "opacity:2;fill-opacity:-1;stroke-opacity:50%", Opacities, "1 0 0.5"},
        {"fill-opacity:0.25", "opacity:bogus;stroke-opacity:.75", Opacities, "1 0.25 0.75"},
        {"", "stroke-width:2.5;stroke-dashoffset:-1.25", Widths, "2.5 -1.25"},
        {"stroke-width:3", "stroke-width:thick", Widths, "3 0"},
        {"", "font-style:oblique", ItalicText, "italic"},
        {"font-style:italic", "font-style:normal", ItalicText, "upright"},
        {"font-style:italic", "font-style:bogus", ItalicText, "upright"},
        {"", "text-decoration:underline line-through", Decoration, "5"},
        {"", "text-decoration:OVERLINE", Decoration, "2"},
        {"text-decoration:underline", "text-decoration:none", Decoration, "0"},
        {"text-decoration:underline", "text-decoration:blink", Decoration, "0"},
        {"", "paint-order:stroke", StrokeFirst, "stroke first"},
        {"", "paint-order:markers stroke fill", StrokeFirst, "stroke first"},
        {"", "paint-order: Stroke ", StrokeFirst, "stroke first"},
        {"paint-order:stroke", "paint-order:fill stroke", StrokeFirst, "fill first"},
        {"paint-order:stroke", "paint-order:normal", StrokeFirst, "fill first"},
        {"", "dominant-baseline:Middle", Baseline, "2"},
        {"", "dominant-baseline:text-top", Baseline, "6"},
        {"", "dominant-baseline:text-bottom", Baseline, "7"},
        {"dominant-baseline:hanging", "dominant-baseline:bogus", Baseline, "0"},
        {"", "visibility:collapse", HiddenText, "hidden"},
        {"visibility:hidden", "visibility:visible", HiddenText, "visible"},
        {"visibility:hidden", "visibility:Visible", HiddenText, "hidden"},  // keywords keep their case
        {"letter-spacing:2", "letter-spacing:normal", Spacing, "0"},
        {"letter-spacing:2", "letter-spacing:wide", Spacing, "2"},
        {"", "marker:url(#m);marker-end:none", MarkerNames, "url(#m)|url(#m)|"},
        {"marker:url(#m)", "marker:none;marker-mid:url(#n)", MarkerNames, "|url(#n)|"},
        {"", "stroke-linecap:square;stroke-linejoin:round;text-anchor:end", Caps, "211"},
        {"stroke-linecap:round;stroke-linejoin:bevel;text-anchor:middle",
         "stroke-linecap:butt;stroke-linejoin:miter;text-anchor:start", Caps, "000"},
        {"stroke-linecap:round;stroke-linejoin:bevel;text-anchor:middle",
         "stroke-linecap:ROUND;stroke-linejoin:x;text-anchor:Middle", Caps, "122"},
    };
    for (const RowCase& c : cases) {
        // The declarations sit on two nested groups, so the parent's values reach the element by
        // inheritance. The texts stand inside double quotes and must not contain any.
        StyledSvgDocument document(std::string("<svg><g style=\"") + std::string(c.parent) + "\"><g id=\"t\" style=\"" +
                                   std::string(c.child) + "\"/></g></svg>");
        EXPECT_EQ(c.field(document.Resolve("t")), c.expected) << c.parent << " / " << c.child;
    }

    // xml:space and fill-rule from attributes, each keyword both ways.
    StyledSvgDocument spaces(R"(<svg><g xml:space="preserve" fill-rule="evenodd"><text id="a"/>)"
                             R"(<text id="b" xml:space="default" fill-rule="nonzero"/></g></svg>)");
    EXPECT_TRUE(spaces.Resolve("a").PreserveSpace);
    EXPECT_TRUE(spaces.Resolve("a").EvenOddFill);
    EXPECT_FALSE(spaces.Resolve("b").PreserveSpace);
    EXPECT_FALSE(spaces.Resolve("b").EvenOddFill);
}

TEST(SvgStyle, PropertyRowsKeywordsAndNumbers) { CheckRows(); }

// ---- Malformed sheets ----

void CheckMalformedSheets() {
    struct Case {
        std::string_view sheet;
        std::string_view rect, circle;  // fills of the two elements
    };
    // A rule takes effect only once its closing brace is found; an unclosed block, at-rule or
    // comment takes the rest of the sheet with it and leaves the rules before it in force. An
    // extra closing brace costs less: reading goes on after it, so in rect{fill:red}}
    // circle{fill:blue} both rules apply.
    const std::vector<Case> cases = {
        {"rect{fill:red} circle", kRed, kBlack},
        {"rect{fill:red} circle{fill:blue", kRed, kBlack},
        {"rect{fill:red} @media x{circle{fill:blue}", kRed, kBlack},
        {"rect{fill:red} @import x", kRed, kBlack},
        {"rect{fill:red} /* circle{fill:blue}", kRed, kBlack},
        {"rect fill:red; circle{fill:blue}", kBlack, kBlack},  // one selector holding ":"
        {"rect{fill:red}} circle{fill:blue}", kRed, kBlue},    // "} circle" ends in circle
        {"{fill:red} circle{fill:blue}", kBlack, kBlue},
        {"rect{ } circle{fill:blue}", kBlack, kBlue},
        {"rect{fill:red{fill:blue}} circle{fill:blue}", kBlack, kBlue},  // the value "red{fill:blue"
        {"circle{fill:blue} rect{fill:red", kBlack, kBlue},
        {"@", kBlack, kBlack},
        {"", kBlack, kBlack},
    };
    for (const Case& c : cases) {
        StyledSvgDocument document(WithSheet(c.sheet, R"(<rect id="r"/><circle id="c"/>)"));
        EXPECT_EQ(FillText(document.Resolve("r")), c.rect) << c.sheet;
        EXPECT_EQ(FillText(document.Resolve("c")), c.circle) << c.sheet;
    }
}

TEST(SvgStyle, MalformedSheetsKeepTheRulesReadSoFar) { CheckMalformedSheets(); }

// ---- Declarations ----

TEST(SvgStyle, DeclarationsCutAtSemicolonsLaterOnesWinning) {
    TGlimmetSvgProperties properties;
    // Text is cut at semicolons first and then at the first colon of each piece; names are trimmed
    // and lower-cased, values trimmed. Thus Fill and FILL share one entry, which ends as blue, and
    // a piece without a colon is dropped.
    TGlimmetSvgRendererBase::ParseDeclarations(
        properties, " Fill \t: red ; no colon;stroke:url(a;b);FILL:blue; font: 12px a:b ;:x;width:");
    EXPECT_EQ(TGlimmetSvgRendererBase::LookupProperty(properties, "fill"), "blue");
    EXPECT_EQ(TGlimmetSvgRendererBase::LookupProperty(properties, "stroke"), "url(a");  // no regard for brackets
    EXPECT_EQ(TGlimmetSvgRendererBase::LookupProperty(properties, "font"), "12px a:b");
    EXPECT_EQ(TGlimmetSvgRendererBase::LookupProperty(properties, ""), "x");
    // The lookup returns the same empty text for a missing name and for an empty value; contains
    // tells the two apart.
    EXPECT_EQ(TGlimmetSvgRendererBase::LookupProperty(properties, "width"), "");
    EXPECT_TRUE(properties.contains("width"));  // stored empty
    EXPECT_FALSE(properties.contains("no colon"));
    EXPECT_EQ(TGlimmetSvgRendererBase::LookupProperty(properties, "Fill"), "");  // the map keys are lower case

    struct Case {
        std::string_view text, name, value;
    };
    // FindDeclaration works on the text and ignores the case of the name asked for, unlike
    // LookupProperty, whose caller must pass lower case. A later empty declaration hides an
    // earlier one here too.
    const std::vector<Case> finds = {
        {"fill:red;FILL : blue ", "fill", "blue"},
        {"fill:red;fill:", "Fill", ""},  // the last declaration, even when empty
        {"stroke:red", "fill", ""},
        {"display : none", "DISPLAY", "none"},
        {"a:b:c", "a", "b:c"},
    };
    for (const Case& c : finds)
        EXPECT_EQ(TGlimmetSvgRendererBase::FindDeclaration(c.text, c.name), c.value) << c.text;
}

// ---- Animations ----

// Gives some elements animated property values.
class AnimatedProperties : public TGlimmetSvgAnimationSet {
public:
    // Elements are matched by address only, and the set does not own them. The pointers must come
    // from the document being resolved, or no entry applies.
    std::vector<std::tuple<const TGlimmetXmlElement*, std::string, std::string>> Values;

    std::optional<std::string_view> GetAnimatedValue(const TGlimmetXmlElement&, std::string_view) const override {
        return std::nullopt;
    }
    // Writes over whatever the map holds for the name, so an animated value replaces a declared
    // one, and for a name listed twice the later entry counts. An empty value is stored too and so
    // hides the declaration.
    void ApplyAnimatedStyle(const TGlimmetXmlElement& element, TGlimmetSvgProperties& properties) const override {
        for (const auto& [target, name, value] : Values)
            if (target == &element) properties[name] = value;
    }
    // Answers from the same list as ApplyAnimatedStyle, so the two cannot disagree about an
    // element.
    bool HasAnimationsFor(const TGlimmetXmlElement& element) const override {
        for (const auto& value : Values)
            if (std::get<0>(value) == &element) return true;
        return false;
    }
};

TEST(SvgStyle, AnimatedValuesBeatEveryDeclaration) {
    StyledSvgDocument document(WithSheet(
        "#t{stroke:red}", R"(<rect id="t" style="fill:red;font-size:10" opacity="0.5"/><rect id="u" fill="red"/>)"));
    // Values must be filled before the set is moved into the renderer below, since this pointer is
    // null afterwards.
    auto animations = std::make_unique<AnimatedProperties>();
    const TGlimmetXmlElement* t = document.ById("t");
    animations->Values = {
        {t, "fill", "lime"}, {t, "stroke", "blue"}, {t, "font", "bold 30px Anim"}, {t, "opacity", ""}};
    document.Renderer.Animations = std::move(animations);

    const TGlimmetSvgState state = document.Resolve("t");
    EXPECT_EQ(ColorText(state.FillColor), kLime);
    EXPECT_EQ(ColorText(state.StrokeColor), kBlue);
    EXPECT_EQ(state.FontWeight, 700);  // the shorthand can come from an animation
    EXPECT_EQ(state.FontFamily, "Anim");
    EXPECT_EQ(state.FontSize, 10);      // the declared longhand still follows the shorthand
    EXPECT_EQ(state.Opacity, 0.5f);     // an empty animated value falls back to the attribute
    EXPECT_EQ(FillText(document.Resolve("u")), kRed);
}

// ---- Under a comma locale ----

TEST(SvgStyle, TablesAgainUnderACommaLocale) {
    // The expected texts are the same as in the first run. A reader that followed the locale would
    // stop at the point and take 1.5 as 1, and a dash list such as 1.5,2.5 must still split at its
    // comma. The object has to stay in scope until the last table is done.
    testsupport::CommaLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma is available";
    CheckCascade();
    CheckPaint();
    CheckFonts();
    CheckRows();
    CheckMalformedSheets();
}

}  // namespace
}  // namespace quenvail::html
