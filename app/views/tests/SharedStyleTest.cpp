// The shared look's exact texts: the variable block and the shared rules, the dark-colour
// test at its threshold, the font declaration's rounding and family rules, the resource
// texts and their cache, and the status-part builders.

#include <gtest/gtest.h>

#include <string>

#include "app/views/GUI.FormHtmlView.h"
#include "app/views/GUI.SharedStyle.h"

namespace quenvail::app {
namespace {

// Compares generated style text, resolved colours and assembled markup with literal expectations,
// so a changed token or rule has to be changed here as well. Where markup contains an icon, the
// expectation is built from the resource loaded in the same case, which leaves the drawing itself
// free to change. The cases do not pass data to one another, but the resource cache outlives a
// case and has to be asked about before it is tested.
TEST(SharedStyle, VariableBlockHoldsLightThenDarkTokens) {
    const std::string& vars = SharedStyleVariables();
    // The total length guards the tokens that lie between the few checked by their text.
    EXPECT_EQ(vars.size(), 761u);
    const std::string light = BuildTokenVariables(false), dark = BuildTokenVariables(true);
    EXPECT_TRUE(light.starts_with("html{--accent:#4f8a00;--link:#0070a8;")) << light;
    EXPECT_TRUE(light.ends_with("--bad-bd:#efbbb4;}")) << light;
    EXPECT_TRUE(dark.starts_with("html{--accent:#8cc63f;")) << dark;
    // Both blocks use the selector html, so in a dark scheme the later one wins by order alone;
    // the light block has to come first.
    EXPECT_EQ(vars, light + "@media (prefers-color-scheme: dark){" + dark + "}");
    EXPECT_NE(light.find("--fill-info:#0070a8;"), std::string::npos);
    EXPECT_NE(dark.find("--fill-info:#1878a6;"), std::string::npos);
    EXPECT_NE(dark.find("--orange-ink:#ffb066;"), std::string::npos);
}

TEST(SharedStyle, SharedCssIsTheTwentySevenRules) {
    const std::string& css = GetSharedCss();
    EXPECT_EQ(css.size(), 1333u);
    EXPECT_TRUE(css.starts_with("body{margin:0}a{color:var(--link);text-decoration:none}a:hover{"));
    EXPECT_TRUE(css.ends_with(
        ".bar.orange div{background:var(--orange)}"
        "code{font-family:Consolas,Menlo,\"DejaVu Sans Mono\",\"Liberation Mono\",monospace}"));
    // Counting closing braces equals counting rules only while no rule is nested; a media block in
    // this text would add a brace of its own.
    size_t rules = 0;
    for (char c : css) rules += c == '}';
    EXPECT_EQ(rules, 27u);
}

TEST(SharedStyle, TokenColoursForNativePainting) {
    EXPECT_EQ(GetTokenRgb(TStyleToken::stRed, false), 0xB42318u);
    // In the light palette the bad fill equals stRed, but the dark fill has a value of its own.
    EXPECT_EQ(GetTokenRgb(TStyleToken::stFillBad, false), 0xB42318u);
    EXPECT_EQ(GetTokenRgb(TStyleToken::stFillBad, true), 0xB33A30u);
    // Building the expected value with RGBToColor keeps the comparison independent of the byte
    // order inside a TColor.
    EXPECT_EQ(GetTokenColor(TStyleToken::stAccent, false), widgets::RGBToColor(0x4F, 0x8A, 0x00));
    EXPECT_EQ(GetTokenColor(TStyleToken::stBadBd, true), widgets::RGBToColor(0xA8, 0x55, 0x50));
}

TEST(SharedStyle, DarkColoursStartBelowTheWeightedSum) {
    // With weights that add up to 1000 an even grey of 128 gives 128 * 1000 = 128000, exactly the
    // threshold, and equality counts as light. One step less of red already falls below it.
    EXPECT_FALSE(IsDarkRgb(widgets::RGBToColor(128, 128, 128))) << "exactly 128000 is light";
    EXPECT_TRUE(IsDarkRgb(widgets::RGBToColor(127, 128, 128)));
    EXPECT_TRUE(IsDarkRgb(widgets::clBlack));
    EXPECT_FALSE(IsDarkRgb(widgets::clWhite));
    // Blue weighs least: a pure blue face is dark, a pure green one light.
    EXPECT_TRUE(IsDarkRgb(widgets::RGBToColor(0, 0, 255)));
    EXPECT_FALSE(IsDarkRgb(widgets::RGBToColor(0, 255, 0)));
}

TEST(SharedStyle, SystemColoursFollowTheDarkPalette) {
    widgets::SetDarkPalette(true);
    EXPECT_TRUE(IsDarkColors());
    EXPECT_EQ(SystemColorScheme(), html::TGlimmetColorScheme::pcsDark);
    // The palette is set for the process rather than for an object, so the case ends on light for
    // the tests after it.
    widgets::SetDarkPalette(false);
    EXPECT_FALSE(IsDarkColors());
    EXPECT_EQ(SystemColorScheme(), html::TGlimmetColorScheme::pcsLight);
}

TEST(SharedStyle, FontCssCases) {
    // The size is the height without its sign, divided by the scale and rounded: -18 at 1.5 gives
    // 12, while -13 at 2.0 gives 6.5 and so 6.
    struct TCase {
        // The name DEFAULT in either letter case, like an empty name, leaves just the generic
        // family; the other faces are quoted ahead of it.
        const char* face;
        int height;
        double scale;
        const char* expected;
    } cases[] = {
        {"Cantarell", -15, 1.0, "font:15px \"Cantarell\",sans-serif;color:#1A2B3C"},
        {"DEFAULT", -15, 1.0, "font:15px sans-serif;color:#1A2B3C"},
        {"default", 15, 1.0, "font:15px sans-serif;color:#1A2B3C"},
        {"", -13, 1.0, "font:13px sans-serif;color:#1A2B3C"},
        {"Sans", 0, 1.0, "font:12px \"Sans\",sans-serif;color:#1A2B3C"},
        {"Sans", -18, 1.5, "font:12px \"Sans\",sans-serif;color:#1A2B3C"},
        // Halves go to the even neighbour.
        {"Sans", -13, 2.0, "font:6px \"Sans\",sans-serif;color:#1A2B3C"},
        {"Sans", -15, 2.0, "font:8px \"Sans\",sans-serif;color:#1A2B3C"},
        {"Sans", -25, 2.0, "font:12px \"Sans\",sans-serif;color:#1A2B3C"},
        // A size that rounds to 0 takes 12 as well.
        {"Sans", -1, 4.0, "font:12px \"Sans\",sans-serif;color:#1A2B3C"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FontCss(c.face, c.height, c.scale, widgets::RGBToColor(0x1A, 0x2B, 0x3C)), c.expected)
            << c.face << " " << c.height << " at " << c.scale;
}

TEST(SharedStyle, ResourceTextsAndTheirCache) {
    const std::string clock = LoadResourceText("STATUS_CLOCK_SVG");
    // An empty text would make the cache comparison further down prove nothing, so the case stops
    // here.
    ASSERT_FALSE(clock.empty());
    EXPECT_TRUE(clock.starts_with("<svg") || clock.starts_with("<?xml")) << clock.substr(0, 40);
    EXPECT_TRUE(clock.ends_with(">")) << "trailing line feed trimmed";
    // The icon takes the text colour around it through currentColor, so one drawing serves light
    // and dark.
    EXPECT_NE(clock.find("currentColor"), std::string::npos);
    EXPECT_EQ(LoadResourceText("NO_SUCH_RESOURCE_SVG"), "");

    const bool made = ResourceTextCacheExists();  // by an earlier test of this process
    EXPECT_EQ(CachedResourceText(""), "");
    EXPECT_EQ(ResourceTextCacheExists(), made) << "an empty name does not make the cache";
    EXPECT_EQ(CachedResourceText("STATUS_CLOCK_SVG"), clock);
    EXPECT_TRUE(ResourceTextCacheExists());
    EXPECT_EQ(CachedResourceText("NO_SUCH_RESOURCE_SVG"), "");
    EXPECT_EQ(CachedResourceText("status_clock_svg"), "") << "names compare exactly";

    // Trimming takes control characters too: \x01 goes together with the space before it.
    EXPECT_EQ(TrimBlanks(" \t\r\n x \x01"), "x");
}

TEST(SharedStyle, SnippetsAndStatusParts) {
    const std::string known = LoadResourceText("STATUS_KNOWN_SVG");
    // The label goes in as markup, unescaped, so a caller with plain text has to escape it first;
    // MakeStatusPart below does escape its text.
    EXPECT_EQ(IconLabelHtml("STATUS_KNOWN_SVG", "<b>3</b>"), known + "<span><b>3</b></span>");
    EXPECT_EQ(StatHtml("NO_SUCH_RESOURCE_SVG", "x"), "<div class=\"stat\"><span>x</span></div>");

    // Two fields are filled beforehand to show that a reused part is reset.
    TStatusPart part;
    part.Href = "qvl:settings";
    part.KeepsHeight = true;
    MakeStatusPart(part, "count", "n", "STATUS_KNOWN_SVG", "12 <devices> & \"more\"");
    EXPECT_EQ(part.Id, "count");
    EXPECT_EQ(part.CssClass, "n");
    EXPECT_EQ(part.Html, known + "12 &lt;devices&gt; &amp; &quot;more&quot;");
    EXPECT_EQ(part.Href, "") << "a fresh part";
    EXPECT_FALSE(part.KeepsHeight);

    // Without an extra class the result is plain "chip" with no trailing space; with "scan" the
    // two are joined by one space.
    MakeChipPart(part, "", "", "Idle");
    EXPECT_EQ(part.Id, "state");
    EXPECT_EQ(part.CssClass, "chip");
    EXPECT_EQ(part.Html, "Idle");
    MakeChipPart(part, "scan", "", "Scanning");
    EXPECT_EQ(part.CssClass, "chip scan");
}

}  // namespace
}  // namespace quenvail::app
