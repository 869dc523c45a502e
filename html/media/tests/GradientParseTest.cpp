// CSS image values: a table of values with what each parses into (kind, flags, angle,
// shape, extent, stops), and the refusals that the stop and prelude grammar imposes.

#include <gtest/gtest.h>

#include <charconv>
#include <string>

#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.CssParser.h"
#include "html/media/Glimmet.Gradient.h"
#include "html/media/tests/GradientTestText.h"

using namespace quenvail::html;

namespace {

// One row of the table. A refused row gives only text and accepted; its other members keep their
// defaults and go unread, because the loop moves on before comparing them.
struct TParseCase {
    const char* text;
    bool accepted;
    int32_t kind = 0;
    // The rows show what each bit says: 0x01 left, 0x02 right, 0x04 top, 0x08 bottom, 0x10 and
    // 0x20 centred across and down, 0x40 and 0x80 a length in positionX and positionY. So "at left
    // 30%" is 0x01 + 0x80 = 0x81, and "at top" is 0x04 + 0x10 = 0x14.
    uint32_t flags = 0;
    // In degrees. A single side becomes an angle with flags 0, as "to left" gives 270. A corner
    // has no fixed angle, since that depends on the box, so "to top right" keeps 180 and is told
    // by its flags, 0x02 + 0x04 = 0x06.
    float angle = 180;
    // 1 for a circle, 2 for an ellipse. With no shape word the count of lengths decides: "20px"
    // gives 1 and "10px 20%" gives 2. Linear and conic rows keep 2.
    int shape = 2;
    // 0 when the radii are given as lengths. The keywords give 1 for closest-corner, 2 for
    // closest-side and 4 for farthest-side; 3 stands when the value names no size.
    int extent = 3;
    const char* stops = "";
};

constexpr int32_t L = psid_linear_gradient, RL = psid_repeating_linear_gradient, R = psid_radial_gradient,
                  RR = psid_repeating_radial_gradient, C = psid_conic_gradient, RC = psid_repeating_conic_gradient;

// Values are filled by position, so a new row must follow the member order of TParseCase. A colour
// with two positions becomes two stops: "red 10% 30%" expects "FF0000@10% FF0000@30%". A bare
// position between two colours is a hint, "h10%". Conic positions come out in degrees whatever
// their unit: 50% and 0.5turn are both 180, and 1rad is 57.2958.
const TParseCase kCases[] = {
    {"linear-gradient(red, blue)", true, L, 0, 180, 2, 3, "FF0000 0000FF"},
    {"linear-gradient(red)", false},
    {"linear-gradient(to right, red)", false},
    {"linear-gradient(red, 50%)", false},
    {"linear-gradient(50%, red, blue)", false},
    {"linear-gradient(red, 10%, 20%, blue)", false},
    {"linear-gradient(red, 10%, blue)", true, L, 0, 180, 2, 3, "FF0000 h10% 0000FF"},
    {"linear-gradient(red 10% 30%, blue)", true, L, 0, 180, 2, 3, "FF0000@10% FF0000@30% 0000FF"},
    {"linear-gradient(red -10px, blue 2em)", true, L, 0, 180, 2, 3, "FF0000@-10px 0000FF@2em"},
    {"linear-gradient(red 1% 2% 3%, blue)", false},
    {"linear-gradient(red 1deg, blue)", false},
    {"linear-gradient(to top right, red, blue)", true, L, 0x06, 180, 2, 3, "FF0000 0000FF"},
    {"linear-gradient(to right top, red, blue)", true, L, 0x06, 180, 2, 3, "FF0000 0000FF"},
    {"linear-gradient(to bottom left, red, blue)", true, L, 0x09, 180, 2, 3, "FF0000 0000FF"},
    {"linear-gradient(to top, red, blue)", true, L, 0, 0, 2, 3, "FF0000 0000FF"},
    {"linear-gradient(to left, red, blue)", true, L, 0, 270, 2, 3, "FF0000 0000FF"},
    {"linear-gradient(to top top, red, blue)", false},
    {"linear-gradient(to left right, red, blue)", false},
    {"linear-gradient(to, red, blue)", false},
    {"linear-gradient(45deg, red, blue)", true, L, 0, 45, 2, 3, "FF0000 0000FF"},
    {"linear-gradient(0.25turn, red, blue)", true, L, 0, 90, 2, 3, "FF0000 0000FF"},
    {"linear-gradient(0, red, blue)", true, L, 0, 0, 2, 3, "FF0000 0000FF"},
    {"linear-gradient(10%, red, blue)", false},
    {"linear-gradient(45deg 10deg, red, blue)", false},
    {"linear-gradient(in hsl longer hue to right, red, blue)", true, L, 0, 90, 2, 3, "FF0000 0000FF"},
    {"linear-gradient(to right in oklch, red, blue)", true, L, 0, 90, 2, 3, "FF0000 0000FF"},
    {"linear-gradient(in srgb longer hue, red, blue)", false},
    {"linear-gradient(in nowhere, red, blue)", false},
    {"LINEAR-GRADIENT(TO RIGHT, RED, Blue)", true, L, 0, 90, 2, 3, "FF0000 0000FF"},
    {"repeating-linear-gradient(red 0px, blue 10px)", true, RL, 0, 180, 2, 3, "FF0000@0px 0000FF@10px"},
    {"linear-gradient(currentcolor, transparent)", true, L, 0, 180, 2, 3, "cur 00000000"},
    {"linear-gradient()", false},
    {"linear-gradient(red,)", false},

    // A prelude that is read leaves the flags at 0 unless it gives a position (0 and 0x30
    // place the centre alike); without a prelude the flags stay 0x30.
    {"radial-gradient(red, blue)", true, R, 0x30, 180, 2, 3, "FF0000 0000FF"},
    {"radial-gradient(20px, red, blue)", true, R, 0, 180, 1, 0, "FF0000 0000FF"},
    {"radial-gradient(circle 50%, red, blue)", false},
    {"radial-gradient(ellipse 20px, red, blue)", false},
    {"radial-gradient(circle 10px 20px, red, blue)", false},
    {"radial-gradient(10px 20%, red, blue)", true, R, 0, 180, 2, 0, "FF0000 0000FF"},
    {"radial-gradient(ellipse 10px 20% at 5px 6px, red, blue)", true, R, 0xC0, 180, 2, 0, "FF0000 0000FF"},
    {"radial-gradient(-10px, red, blue)", false},
    {"radial-gradient(closest-side circle at left 30%, red, blue)", true, R, 0x81, 180, 1, 2, "FF0000 0000FF"},
    {"radial-gradient(circle farthest-side, red, blue)", true, R, 0, 180, 1, 4, "FF0000 0000FF"},
    {"radial-gradient(closest-corner, red, blue)", true, R, 0, 180, 2, 1, "FF0000 0000FF"},
    {"radial-gradient(at top, red, blue)", true, R, 0x14, 180, 2, 3, "FF0000 0000FF"},
    {"radial-gradient(at right bottom, red, blue)", true, R, 0x0A, 180, 2, 3, "FF0000 0000FF"},
    {"radial-gradient(at center, red, blue)", true, R, 0x30, 180, 2, 3, "FF0000 0000FF"},
    {"radial-gradient(at top left, red, blue)", true, R, 0x05, 180, 2, 3, "FF0000 0000FF"},
    {"radial-gradient(at, red, blue)", false},
    {"radial-gradient(at left left, red, blue)", false},
    {"radial-gradient(in lab circle, red, blue)", true, R, 0, 180, 1, 3, "FF0000 0000FF"},
    {"radial-gradient(circle in lab, red, blue)", true, R, 0, 180, 1, 3, "FF0000 0000FF"},
    {"repeating-radial-gradient(red, blue 10px)", true, RR, 0x30, 180, 2, 3, "FF0000 0000FF@10px"},

    {"conic-gradient(red, blue)", true, C, 0x30, 180, 2, 3, "FF0000 0000FF"},
    {"conic-gradient(from 90deg at 25% 75%, red, 50%, blue)", true, C, 0xC0, 180, 2, 3, "FF0000 ha180 0000FF"},
    {"conic-gradient(from 1px, red, blue)", false},
    {"conic-gradient(red 10px, blue)", false},
    {"conic-gradient(red 0.5turn 50%, blue 1rad)", true, C, 0x30, 180, 2, 3, "FF0000@a180 FF0000@a180 0000FF@a57.2958"},
    {"conic-gradient(at bottom, red, blue)", true, C, 0x18, 180, 2, 3, "FF0000 0000FF"},
    {"conic-gradient(from 10deg in hsl decreasing hue, red, blue)", true, C, 0x30, 180, 2, 3, "FF0000 0000FF"},
    {"repeating-conic-gradient(red 0deg, blue 30deg)", true, RC, 0x30, 180, 2, 3, "FF0000@a0 0000FF@a30"},

    {"foo-gradient(red, blue)", false},
    {"linear-gradient", false},
};

TEST(GradientParse, ValueTable) {
    for (const TParseCase& c : kCases) {
        // Puts the row's text into each failure message; the source line alone would not tell
        // which row failed.
        SCOPED_TRACE(c.text);
        const TGlimmetCssTokenList values = ParseGradientText(c.text);
        // A function with its arguments is one component, and so is the bare word
        // "linear-gradient", which makes values[0] valid below. A failing ASSERT ends the whole
        // test, leaving later rows unchecked.
        ASSERT_EQ(values.size(), 1u);
        std::unique_ptr<TGlimmetGradient> g = ParseGradientFunction(values[0].get());
        ASSERT_EQ(g != nullptr, c.accepted);
        // g is null for a refused row, so the comparisons below must not be reached.
        if (!c.accepted) continue;
        EXPECT_EQ(g->kind, c.kind);
        EXPECT_EQ(g->flags, c.flags);
        // Allows a few float steps of difference, because units are converted: 0.25turn has to
        // come out as 90.
        EXPECT_FLOAT_EQ(g->angle, c.angle);
        EXPECT_EQ(static_cast<int>(g->shape), c.shape);
        EXPECT_EQ(static_cast<int>(g->extent), c.extent);
        // StopsText returns a std::string, so this compares characters, not pointers.
        EXPECT_EQ(StopsText(*g), c.stops);
    }
}

TEST(GradientParse, PreludeDetails) {
    // The token list dies when the lambda returns while the gradient lives on, so the checks below
    // also rely on the gradient not pointing into its tokens.
    auto parse = [](const char* text) {
        const TGlimmetCssTokenList values = ParseGradientText(text);
        return ParseGradientFunction(values[0].get());
    };
    auto g = parse("linear-gradient(in hsl longer hue to right, red, blue)");
    ASSERT_NE(g, nullptr);
    // The table does not look at the colour space or hue method, so they are checked here: hsl is
    // 12 and "longer hue" is 2. The "in" clause may stand before or after the direction.
    EXPECT_EQ(g->colorSpace, 12);
    EXPECT_EQ(g->hueMethod, 2);
    g = parse("linear-gradient(to right in oklch, red, blue)");
    EXPECT_EQ(g->colorSpace, 15);
    EXPECT_EQ(g->hueMethod, 1);
    g = parse("linear-gradient(red, blue)");
    // With no "in" clause the space reads 8, and the hue method is 1, the same as for oklch
    // without hue words above.
    EXPECT_EQ(g->colorSpace, 8);
    EXPECT_EQ(g->hueMethod, 1);

    g = parse("radial-gradient(closest-side circle at left 30%, red, blue)");
    EXPECT_EQ(LengthText(g->positionY), "30%");
    // "left" is a keyword, so it lives in the flags as 0x01 and positionX holds no length; only
    // the 30% is stored.
    EXPECT_TRUE(g->positionX.IsPredefined());
    g = parse("radial-gradient(ellipse 10px 20% at 5px 6px, red, blue)");
    EXPECT_EQ(LengthText(g->radiusX), "10px");
    EXPECT_EQ(LengthText(g->radiusY), "20%");
    EXPECT_EQ(LengthText(g->positionX), "5px");
    EXPECT_EQ(LengthText(g->positionY), "6px");
    g = parse("radial-gradient(20px, red, blue)");
    EXPECT_EQ(LengthText(g->radiusX), "20px");
    // A lone length is the circle's radius and goes to radiusX; radiusY stays without a length.
    EXPECT_TRUE(g->radiusY.IsPredefined());

    g = parse("conic-gradient(from 90deg at 25% 75%, red, 50%, blue)");
    // The "from" angle has its own member; angle stays at 180 for conic gradients, as the table
    // expects.
    EXPECT_FLOAT_EQ(g->fromAngle, 90);
    EXPECT_EQ(LengthText(g->positionX), "25%");
    EXPECT_EQ(LengthText(g->positionY), "75%");
    g = parse("conic-gradient(from 10deg in hsl decreasing hue, red, blue)");
    EXPECT_EQ(g->colorSpace, 12);
    EXPECT_EQ(g->hueMethod, 4);
    // A refused conic prelude leaves the start angle and the centre untouched.
    TGlimmetGradient conic(psid_conic_gradient);
    // Set by hand to a known value, so that a write by the refused prelude would show in the last
    // check.
    conic.flags = 0x30;
    // The angle and the position are well formed and only the trailing "red" is wrong. A parser
    // that stored each part as soon as it was read would fail the two checks after the refusal.
    const TGlimmetCssTokenList prelude =
        ParseCssComponentValues("from 45deg at 1px 2px red", kCssBuildComponentValues | kCssRemoveWhitespace);
    EXPECT_FALSE(ParseConicPrelude(conic, prelude));
    EXPECT_EQ(conic.fromAngle, 0);
    EXPECT_EQ(conic.flags, 0x30u);
}

TEST(GradientParse, Images) {
    // Text that yields no component is passed on as null, which ParseCssImage has to answer with
    // null.
    auto image = [](const char* text) {
        const TGlimmetCssTokenList values = ParseGradientText(text);
        return ParseCssImage(values.empty() ? nullptr : values[0].get());
    };
    EXPECT_EQ(ParseCssImage(nullptr), nullptr);
    auto none = image("NONE");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->kind, TGlimmetImageKind::None);
    // Null means the value was refused; "none" is accepted, in any letter case, and gives an
    // object that has nothing to paint. Callers have to tell the two apart.
    EXPECT_TRUE(none->IsEmpty());
    // The whole identifier must match, not just its first four letters.
    EXPECT_EQ(image("nonE2"), nullptr);
    auto url = image("url( pic.png )");
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url->kind, TGlimmetImageKind::Url);
    EXPECT_EQ(url->url, "pic.png");
    EXPECT_FALSE(url->IsEmpty());
    auto quoted = image("url(\"\")");
    ASSERT_NE(quoted, nullptr);
    EXPECT_TRUE(quoted->IsEmpty());
    auto gradient = image("radial-gradient(red, blue)");
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->kind, TGlimmetImageKind::Gradient);
    EXPECT_TRUE(gradient->gradient->IsRadial());
    EXPECT_FALSE(gradient->IsEmpty());
    // A refusal by the gradient grammar refuses the image too, instead of giving an empty one.
    EXPECT_EQ(image("linear-gradient(red)"), nullptr);
    EXPECT_EQ(image("12px"), nullptr);

    TGlimmetImage bare;
    // The kind alone is not enough: with no gradient attached, IsEmpty must answer true without
    // following the pointer.
    bare.kind = TGlimmetImageKind::Gradient;
    EXPECT_TRUE(bare.IsEmpty());
    // A kind forced in by a cast, with no content behind it, counts as empty as well.
    bare.kind = static_cast<TGlimmetImageKind>(7);
    EXPECT_TRUE(bare.IsEmpty());
    EXPECT_TRUE(TGlimmetGradient(0).IsEmpty());
}

// The kinds are tested by range, so the six names must stay consecutive and in this order.
TEST(GradientParse, KindIdsAreConsecutive) {
    const char* names[] = {"linear-gradient", "repeating-linear-gradient", "radial-gradient",
                           "repeating-radial-gradient", "conic-gradient", "repeating-conic-gradient"};
    // The odd offsets 1, 3 and 5 are the repeating forms, so swapping two names in a pair would
    // break IsRepeatingGradientKind.
    for (int32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(GetStringId(names[k]), psid_linear_gradient + k);
        EXPECT_EQ(IsRepeatingGradientKind(psid_linear_gradient + k), k % 2 == 1);
    }
    // The ids just below and just above the six check both ends of the range.
    EXPECT_FALSE(IsGradientKind(psid_linear_gradient - 1));
    EXPECT_FALSE(IsGradientKind(psid_linear_gradient + 6));
}

}  // namespace
