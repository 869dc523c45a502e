// Font descriptions: the initial values, the cache key (and that its numbers ignore the
// process locale), the choice of an installed family from a CSS family list against a
// made-up set of installed families, and the monospace test of the first family.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.FontDescription.h"
#include "tests/support/CommaLocale.h"

using namespace quenvail::html;
namespace testsupport = quenvail::testsupport;

namespace {

// Init clears the family and the size, so it has to run before they are set.
TGlimmetFontDescription Described(std::string family, float size) {
    TGlimmetFontDescription d;
    TGlimmetFontDescription::Init(d);
    d.family = std::move(family);
    d.size = size;
    return d;
}

// A made-up set of installed families that notes every name it is asked about.
struct FakeFonts {
    // Matched by exact name, including case.
    std::set<std::string> installed;
    std::vector<std::string> asked;

    // The returned function keeps a pointer to this object, so the object must stay alive and in
    // place while the function is used. Names are noted before the lookup, so misses appear in
    // asked too.
    TFontFamilyExists Exists() {
        return [this](const std::string& name) {
            asked.push_back(name);
            return installed.count(name) > 0;
        };
    }
};

// Arial, Helvetica, Times and Courier are absent on purpose, so lists naming them succeed only
// through the replacement by a Liberation family.
const std::set<std::string> kDebian = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Liberation Sans",
                                       "Liberation Serif", "Liberation Mono", "Noto Sans"};

}  // namespace

// Every field gets a value other than its initial one first; otherwise a field that Init forgets
// could pass by chance.
TEST(FontDescription, InitSetsEverythingButTheThickness) {
    TGlimmetFontDescription d;
    d.family = "x";
    d.size = 3;
    d.style = 1;
    d.variant = 1;
    d.weight = 700;
    d.decorationLine = 5;
    d.decorationThickness = MakeCssLength(TGlimmetCssUnits::cssUnitsPx, 2);
    d.decorationStyle = 2;
    d.decorationColor = WhiteColor;
    d.emphasisStyle = "dot";
    d.emphasisColor = WhiteColor;
    d.emphasisPosition = 3;
    TGlimmetFontDescription::Init(d);
    EXPECT_EQ(d.family, "");
    EXPECT_EQ(d.size, 0);
    EXPECT_EQ(d.style, 0);
    EXPECT_EQ(d.variant, 0);
    EXPECT_EQ(d.weight, 400);
    EXPECT_EQ(d.decorationLine, 0);
    EXPECT_EQ(d.decorationStyle, 0);
    EXPECT_TRUE(d.decorationColor.isCurrentColor);
    EXPECT_EQ(d.emphasisStyle, "");
    EXPECT_TRUE(d.emphasisColor.isCurrentColor);
    // The current-colour marker sits on black and compares equal to BlackColor, so only
    // isCurrentColor tells that the text's colour is meant.
    EXPECT_TRUE(d.emphasisColor == BlackColor);
    EXPECT_EQ(d.emphasisPosition, 0);
    EXPECT_EQ(d.decorationThickness.Value(), 2);  // left as it was
}

// The key is the family as written, followed by labelled fields in a fixed order. An empty
// emphasis style still leaves its label, so the fields keep their places.
TEST(FontDescription, KeyText) {
    EXPECT_EQ(TGlimmetFontDescription::Key(Described("Arial, sans-serif", 16)),
              "Arial, sans-serif:sz=16:st=0:va=0:w=400:ephs=:ephc=000000FF:ephp=0");
    TGlimmetFontDescription d = Described("'A B'", 12.5f);
    d.style = 2;
    d.variant = 1;
    d.weight = 650;
    d.emphasisStyle = "filled circle";
    // An alpha of 0 leaves the last two digits out, giving 12ABCD, whereas the opaque black above
    // is written with its alpha as 000000FF.
    d.emphasisColor = MakeWebColor(0x12, 0xAB, 0xCD, 0);
    d.emphasisPosition = -2;
    EXPECT_EQ(TGlimmetFontDescription::Key(d), "'A B':sz=12.5:st=2:va=1:w=650:ephs=filled circle:ephc=12ABCD:ephp=-2");

    // Sizes are written with only the digits needed to tell the float apart: 0.1 rather than
    // 0.100000001, but all eight digits of 13.333333. 1e7 takes the exponent form because it is
    // shorter. The 5 in the check is the length of "f:sz=".
    const std::pair<float, const char*> sizes[] = {{0, "0"}, {0.1f, "0.1"}, {13.333333f, "13.333333"}, {1e7f, "1e+07"}};
    for (const auto& [size, text] : sizes)
        EXPECT_EQ(TGlimmetFontDescription::Key(Described("f", size)).substr(0, 5 + std::string_view(text).size()),
                  std::string("f:sz=") + text);
}

// Two descriptions with the same key share a cache entry, so a field left out of the key must not
// matter to what is cached, and a field that does matter must change the key.
TEST(FontDescription, KeyIgnoresDecorationAndTellsTheRestApart) {
    const TGlimmetFontDescription base = Described("serif", 16);
    const std::string baseKey = TGlimmetFontDescription::Key(base);
    using Change = void (*)(TGlimmetFontDescription&);
    // The lambdas capture nothing, so they convert to the plain function pointer type Change. The
    // last row replaces the current-colour marker by black: the key writes only the colour's
    // numbers, so it stays the same.
    const std::pair<const char*, Change> same[] = {
        {"decoration line", [](TGlimmetFontDescription& d) { d.decorationLine = 7; }},
        {"decoration thickness", [](TGlimmetFontDescription& d) { d.decorationThickness = MakeCalcLength(1, 50); }},
        {"decoration style", [](TGlimmetFontDescription& d) { d.decorationStyle = 3; }},
        {"decoration colour", [](TGlimmetFontDescription& d) { d.decorationColor = MakeWebColor(1, 2, 3); }},
        {"emphasis marker to black", [](TGlimmetFontDescription& d) { d.emphasisColor = BlackColor; }},
    };
    // Each row starts from a fresh copy of base, so changes don't add up and a failure points to a
    // single field.
    for (const auto& [what, change] : same) {
        TGlimmetFontDescription d = base;
        change(d);
        EXPECT_EQ(TGlimmetFontDescription::Key(d), baseKey) << what;
    }
    // Small steps are chosen on purpose, such as a weight of 401 or a size of 16.5, to show that
    // nothing is rounded. The family counts with its case, so "Serif" and "serif" have different
    // keys.
    const std::pair<const char*, Change> different[] = {
        {"family", [](TGlimmetFontDescription& d) { d.family = "Serif"; }},
        {"size", [](TGlimmetFontDescription& d) { d.size = 16.5f; }},
        {"style", [](TGlimmetFontDescription& d) { d.style = 1; }},
        {"variant", [](TGlimmetFontDescription& d) { d.variant = 1; }},
        {"weight", [](TGlimmetFontDescription& d) { d.weight = 401; }},
        {"emphasis style", [](TGlimmetFontDescription& d) { d.emphasisStyle = "dot"; }},
        {"emphasis colour", [](TGlimmetFontDescription& d) { d.emphasisColor = MakeWebColor(0, 0, 1); }},
        {"emphasis alpha", [](TGlimmetFontDescription& d) { d.emphasisColor = TransparentColor; }},
        {"emphasis position", [](TGlimmetFontDescription& d) { d.emphasisPosition = 1; }},
    };
    for (const auto& [what, change] : different) {
        TGlimmetFontDescription d = base;
        change(d);
        EXPECT_NE(TGlimmetFontDescription::Key(d), baseKey) << what;
    }
}

// A locale with a decimal comma could turn 12.5 into "12,5", and one with digit grouping could
// split 1000 or 12345. The weight and the position have four digits or more so that grouping would
// show.
TEST(FontDescription, KeyNumbersIgnoreTheProcessLocale) {
    testsupport::CommaLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma is available";
    TGlimmetFontDescription d = Described("f", 12.5f);
    d.weight = 1000;
    d.emphasisPosition = 12345;
    EXPECT_EQ(TGlimmetFontDescription::Key(d), "f:sz=12.5:st=0:va=0:w=1000:ephs=:ephc=000000FF:ephp=12345");
}

// Both maps ignore case and match the whole name, but they differ on a miss: the generic map
// returns the name unchanged, the legacy map an empty string.
TEST(FontDescription, FamilyNameMaps) {
    // Names must arrive trimmed: "monospace " with a trailing blank isn't recognised and comes
    // back as it is.
    const std::pair<const char*, const char*> generic[] = {
        {"monospace", "DejaVu Sans Mono"}, {"Sans-Serif", "DejaVu Sans"}, {"SERIF", "DejaVu Serif"},
        {"cursive", "DejaVu Serif"},       {"fantasy", "DejaVu Sans"},    {"system-ui", "DejaVu Sans"},
        {"Helvetica", "Helvetica"},        {"", ""},                       {"monospace ", "monospace "},
    };
    for (const auto& [name, mapped] : generic) EXPECT_EQ(MapGenericFontFamily(name), mapped) << name;
    // "Helvetica Neue" has no replacement although it starts with a known name, and the generic
    // "serif" belongs to the other map only.
    const std::pair<const char*, const char*> legacy[] = {
        {"courier", "Liberation Mono"},     {"Courier New", "Liberation Mono"},      {"HELVETICA", "Liberation Sans"},
        {"Arial", "Liberation Sans"},       {"MS Sans Serif", "Liberation Sans"},    {"times", "Liberation Serif"},
        {"Times New Roman", "Liberation Serif"}, {"ms serif", "Liberation Serif"},   {"Helvetica Neue", ""},
        {"serif", ""},                      {"", ""},
    };
    for (const auto& [name, mapped] : legacy) EXPECT_EQ(MapLegacyFontFamily(name), mapped) << name;
}

// Items are tried from left to right, each first under its own or generic name and then under its
// legacy replacement. When none is installed, the ui family, DejaVu Sans and finally the plain
// word "sans-serif" follow.
TEST(FontDescription, ResolvesTheFirstInstalledItem) {
    struct Case {
        const char* list;
        std::set<std::string> installed;
        const char* ui;
        const char* expected;
    };
    // In the second row 'Helvetica Neue' is neither installed nor mapped, so Helvetica is next and
    // leads to Liberation Sans before sans-serif is reached. An opening quote removes the first
    // and the last character, whatever the last one is, so "'Noto Sansx" finds Noto Sans. A
    // closing quote alone stays in the name, which then matches nothing. Empty items are passed
    // over.
    const Case cases[] = {
        {"Noto Sans, serif", kDebian, "", "Noto Sans"},
        {"'Helvetica Neue', Helvetica, sans-serif", kDebian, "", "Liberation Sans"},  // legacy before the generic
        {"'Helvetica Neue', sans-serif, Helvetica", kDebian, "", "DejaVu Sans"},
        {"Arial", kDebian, "", "Liberation Sans"},
        {"Arial", {"Arial", "Liberation Sans"}, "", "Arial"},                         // the name itself first
        {"\"Courier New\", monospace", kDebian, "", "Liberation Mono"},
        {"times, serif", {"DejaVu Serif"}, "", "DejaVu Serif"},                        // legacy missing: next item
        {"  MONOSPACE  ", kDebian, "", "DejaVu Sans Mono"},
        {"cursive", kDebian, "", "DejaVu Serif"},
        {"fantasy", kDebian, "", "DejaVu Sans"},
        {"\t'Noto Sans'\n,serif", kDebian, "", "Noto Sans"},                          // blanks outside the quotes
        {"' Noto Sans'", kDebian, "", "DejaVu Sans"},                                  // not inside them
        {"'Noto Sans", kDebian, "", "DejaVu Sans"},                                    // quoted at the start only: "Noto San"
        {"'Noto Sansx", kDebian, "", "Noto Sans"},
        {"\"Noto Sans'", kDebian, "", "Noto Sans"},
        {"', Noto Sans", kDebian, "", "Noto Sans"},                                    // a lone quote is kept as a name
        {"Noto Sans\"", kDebian, "", "DejaVu Sans"},
        {",,Noto Sans,", kDebian, "", "Noto Sans"},
        {"", kDebian, "", "DejaVu Sans"},
        {"Nothing", kDebian, "Noto Sans", "Noto Sans"},                                // the desktop's family
        {"Nothing", kDebian, "Cantarell", "DejaVu Sans"},                             // not installed
        {"Nothing", {}, "Cantarell", "sans-serif"},
        {"", {}, "", "sans-serif"},
        {"sans-serif", {"sans-serif"}, "", "sans-serif"},
    };
    for (const Case& c : cases) {
        // A named object per row, because the function from Exists() points into it and its notes
        // must start empty.
        FakeFonts fonts{c.installed, {}};
        EXPECT_EQ(ResolveFontFamily(c.list, fonts.Exists(), c.ui), c.expected) << '"' << c.list << "\" ui " << c.ui;
    }
}

// Nothing is installed, so every candidate gets asked once. Helvetica is followed by its
// replacement, Foo has none, serif is asked only as DejaVu Serif, and the empty quoted item isn't
// asked at all. "sans-serif" is returned without asking.
TEST(FontDescription, ResolveAsksInOrderAndNotForTheLastResort) {
    FakeFonts fonts{{}, {}};
    EXPECT_EQ(ResolveFontFamily("Helvetica, 'Foo', serif, ''", fonts.Exists(), "UI"), "sans-serif");
    const std::vector<std::string> expected = {"Helvetica", "Liberation Sans", "Foo", "DejaVu Serif", "UI", "DejaVu Sans"};
    EXPECT_EQ(fonts.asked, expected);
}

// Only the text before the first comma counts, even when it is empty: ",monospace" is false and
// the second item isn't considered.
TEST(FontDescription, MonospaceIsTheFirstFamilyOnly) {
    // A lone opening quote is dropped without losing the last letter, so "'monospace" is true;
    // ResolveFontFamily would cut the same item to "monospac". The rest must match as a whole,
    // ignoring case.
    const std::pair<const char*, bool> cases[] = {
        {"monospace", true},
        {"MonoSpace, serif", true},
        {"  'monospace', serif", true},
        {"\t\"MONOSPACE\"", true},
        {"monospace  ,serif", true},
        {"'monospace", true},
        {"monospaced", false},
        {"mono space", false},
        {"serif, monospace", false},
        {"", false},
        {"'", false},
        {",monospace", false},
        {"\nmonospace\r", true},  // the family is trimmed of control characters too
        {"monospacemonospace", false},
    };
    for (const auto& [list, expected] : cases) EXPECT_EQ(IsMonospaceFamily(list), expected) << '"' << list << '"';
}
