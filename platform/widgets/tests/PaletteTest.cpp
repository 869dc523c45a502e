/*
 * Checks how colour values resolve to RGB under the light and the dark palette. SetDarkPalette
 * flips one switch that all the tests share, so the fixture sets it back to light after each of
 * them. The tests compare ColorToRGB with the two tables and with a written-out list of dark
 * colours, then cover named constants, plain colours and special values on both sides of the
 * switch. The last one flips the switch while other threads read through it.
 */
#include "platform/widgets/Widgets.Palette.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace quenvail::widgets;

namespace {

// Every test leaves the light palette in force, whatever it switched to.
class PaletteTest : public ::testing::Test {
protected:
    void TearDown() override { SetDarkPalette(false); }
};

// Plain signed integers rather than a TColor, so that -1 can mark an index with no documented dark
// value.
struct TPaletteRgb {
    int r, g, b;
};

// The dark palette as the dark mode documents it, by system colour index; 27 and 28 are
// the desktop's own caption gradients (here: the light table's).
constexpr TPaletteRgb kDocumentedDark[SysColorCount] = {
    {53, 53, 53},   {53, 53, 53},    {42, 130, 218},  {53, 53, 53},    {42, 42, 42},    {42, 42, 42},
    {20, 20, 20},   {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {53, 53, 53},    {53, 53, 53},
    {53, 53, 53},   {42, 130, 218},  {255, 255, 255}, {53, 53, 53},    {35, 35, 35},    {160, 160, 160},
    {255, 255, 255}, {255, 255, 255}, {66, 66, 66},   {20, 20, 20},    {40, 40, 40},    {53, 53, 53},
    {255, 255, 255}, {0, 0, 0},       {66, 66, 66},   {-1, -1, -1},    {-1, -1, -1},    {42, 130, 218},
    {42, 42, 42},   {53, 53, 53},
};

TEST_F(PaletteTest, EverySystemIndexResolvesThroughTheTableInForce) {
    for (int i = 0; i < SysColorCount; ++i) {
        SCOPED_TRACE(i);
        const TColor light = LightSysColors()[i];
        const TColor dark = DarkSysColors()[i];
        // Table entries are plain colours.
        EXPECT_EQ(light & ~0xFFFFFF, 0);
        EXPECT_EQ(dark & ~0xFFFFFF, 0);
        EXPECT_TRUE(IsSysColor(SysColor(i)));
        EXPECT_LT(SysColor(i), 0) << "system colours are negative";

        // Each index is resolved under both settings within one pass, so a lookup that ignored the
        // switch fails wherever the two tables differ.
        SetDarkPalette(false);
        EXPECT_EQ(ColorToRGB(SysColor(i)), light);
        SetDarkPalette(true);
        EXPECT_EQ(ColorToRGB(SysColor(i)), dark);

        const TPaletteRgb want = kDocumentedDark[i];
        // Only 27 and 28 carry the -1 mark; for them the dark table must repeat the light one.
        if (want.r < 0) {
            EXPECT_EQ(dark, light) << "the caption gradients keep the desktop's own value";
        } else {
            EXPECT_EQ(dark, RGBToColor(want.r, want.g, want.b));
        }
    }
}

TEST_F(PaletteTest, NamedColoursAndTheSwitch) {
    // The named constants sit at the indexes their painters use.
    EXPECT_EQ(SysColorIndex(clBtnFace), 15);
    EXPECT_EQ(SysColorIndex(clHighlight), 13);
    EXPECT_EQ(SysColorIndex(clGrayText), 17);
    EXPECT_EQ(SysColorIndex(clWindow), 5);
    EXPECT_EQ(SysColorIndex(clWindowText), 8);
    EXPECT_EQ(SysColorIndex(clBtnText), 18);
    EXPECT_EQ(SysColorIndex(clBtnShadow), 16);
    EXPECT_EQ(SysColorIndex(clHighlightText), 14);
    EXPECT_EQ(SysColorIndex(clInfoText), 23);
    EXPECT_EQ(SysColorIndex(clBtnHighlight), 20);
    EXPECT_EQ(SysColorIndex(clMenuBar), 30);

    // Relies on the light palette being in force at the start, which the fixture's TearDown
    // ensures after any earlier test.
    EXPECT_FALSE(IsDarkPalette());
    EXPECT_EQ(ColorToRGB(clWindow), clWhite);
    EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
    SetDarkPalette(true);
    EXPECT_TRUE(IsDarkPalette());
    EXPECT_EQ(ColorToRGB(clBtnFace), RGBToColor(53, 53, 53));
    EXPECT_EQ(ColorToRGB(clBtnText), RGBToColor(255, 255, 255));
    EXPECT_EQ(ColorToRGB(clWindow), RGBToColor(42, 42, 42));
    SetDarkPalette(false);
    EXPECT_EQ(ColorToRGB(clBtnFace), LightSysColors()[15]);
}

TEST_F(PaletteTest, PlainColoursAndTheSpecialValuesIgnoreTheSwitch) {
    const TColor plain = RGBToColor(0x12, 0x34, 0x56);
    EXPECT_EQ(Red(plain), 0x12);
    EXPECT_EQ(Green(plain), 0x34);
    EXPECT_EQ(Blue(plain), 0x56);
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        SetDarkPalette(dark);
        EXPECT_EQ(ColorToRGB(plain), plain);
        // A high byte that is not the system tag is dropped.
        EXPECT_EQ(ColorToRGB(0x02000000 | plain), plain);
        EXPECT_EQ(ColorToRGB(clNone), clWhite);
        EXPECT_EQ(ColorToRGB(clDefault), clBlack);
        // System indexes beyond the tables resolve to black.
        EXPECT_EQ(ColorToRGB(SysColor(32)), clBlack);
        // The tables end at index 31, so 32 is the first one outside and 40 lies well past the
        // end.
        EXPECT_EQ(ColorToRGB(SysColor(40)), clBlack);
        EXPECT_FALSE(IsSysColor(clNone));
        EXPECT_FALSE(IsSysColor(clDefault));
    }
}

TEST_F(PaletteTest, ReadersOnOtherThreadsSeeOneTableOrTheOther) {
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                // The colour is read once into a local and then compared with both tables. Two
                // separate reads could fall on either side of a switch and count a mismatch that
                // never happened.
                const TColor face = ColorToRGB(clBtnFace);
                if (face != LightSysColors()[15] && face != DarkSysColors()[15]) mixed.fetch_add(1);
            }
        });
    }
    // Even steps switch to dark and odd ones to light, so the last step, 19999, leaves the light
    // palette.
    for (int i = 0; i < 20000; ++i) SetDarkPalette(i % 2 == 0);
    stop.store(true);
    // The readers must have ended before the counter is judged and before the atomics they refer
    // to go out of scope.
    for (auto& r : readers) r.join();
    EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
