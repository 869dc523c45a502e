#pragma once
// Colours of the widget set and the one process-wide palette that turns them into red,
// green and blue.
//
// A TColor is a signed 32-bit value of one of three kinds:
// - a plain colour 0x00BBGGRR (red in the low byte); the high byte is ignored when it is
//   resolved, so only the low 24 bits count;
// - a system colour: 0xFF000000 plus a system colour index (clBtnFace is index 15, ...).
//   As a signed number every system colour is negative. Indexes 0 to 31 have a value in
//   the light and in the dark table; any other index resolves to black;
// - clNone (0x1FFFFFFF, "no colour": a row colour of clNone leaves the background as it is)
//   and clDefault (0x20000000, "the control's own default colour"). Their users test for
//   them before painting; when one is resolved anyway, clNone gives white and clDefault
//   black.
//
// Every custom painter resolves colours through ColorToRGB at each paint, so a switch to
// the dark palette reaches everything painted afterwards. The switch changes what system
// colours resolve to, never plain colours. Reads are safe from any thread.

#include <array>
#include <cstdint>
#include <functional>

namespace quenvail::widgets {

using TColor = int32_t;

inline constexpr uint32_t SysColorBase = 0xFF000000u;
inline constexpr int SysColorCount = 32;

// The system colour of a system colour index.
constexpr TColor SysColor(int index) { return static_cast<TColor>(SysColorBase | static_cast<uint32_t>(index & 0xFFFFFF)); }
constexpr bool IsSysColor(TColor color) { return (static_cast<uint32_t>(color) & 0xFF000000u) == SysColorBase; }
constexpr int SysColorIndex(TColor color) { return static_cast<int>(static_cast<uint32_t>(color) & 0xFFFFFFu); }

inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// System colours by index (index 25 and 31 have no name of their own).
inline constexpr TColor clScrollBar = SysColor(0);
inline constexpr TColor clBackground = SysColor(1);
inline constexpr TColor clActiveCaption = SysColor(2);
inline constexpr TColor clInactiveCaption = SysColor(3);
inline constexpr TColor clMenu = SysColor(4);
inline constexpr TColor clWindow = SysColor(5);
inline constexpr TColor clWindowFrame = SysColor(6);
inline constexpr TColor clMenuText = SysColor(7);
inline constexpr TColor clWindowText = SysColor(8);
inline constexpr TColor clCaptionText = SysColor(9);
inline constexpr TColor clActiveBorder = SysColor(10);
inline constexpr TColor clInactiveBorder = SysColor(11);
inline constexpr TColor clAppWorkspace = SysColor(12);
inline constexpr TColor clHighlight = SysColor(13);
inline constexpr TColor clHighlightText = SysColor(14);
inline constexpr TColor clBtnFace = SysColor(15);
inline constexpr TColor clBtnShadow = SysColor(16);
inline constexpr TColor clGrayText = SysColor(17);
inline constexpr TColor clBtnText = SysColor(18);
inline constexpr TColor clInactiveCaptionText = SysColor(19);
inline constexpr TColor clBtnHighlight = SysColor(20);
inline constexpr TColor cl3DDkShadow = SysColor(21);
inline constexpr TColor cl3DLight = SysColor(22);
inline constexpr TColor clInfoText = SysColor(23);
inline constexpr TColor clInfoBk = SysColor(24);
inline constexpr TColor clHotLight = SysColor(26);
inline constexpr TColor clGradientActiveCaption = SysColor(27);
inline constexpr TColor clGradientInactiveCaption = SysColor(28);
inline constexpr TColor clMenuHighlight = SysColor(29);
inline constexpr TColor clMenuBar = SysColor(30);

// Plain colours.
constexpr TColor RGBToColor(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<TColor>(static_cast<uint32_t>(red) | (static_cast<uint32_t>(green) << 8) |
                               (static_cast<uint32_t>(blue) << 16));
}
constexpr uint8_t Red(TColor color) { return static_cast<uint8_t>(static_cast<uint32_t>(color)); }
constexpr uint8_t Green(TColor color) { return static_cast<uint8_t>(static_cast<uint32_t>(color) >> 8); }
constexpr uint8_t Blue(TColor color) { return static_cast<uint8_t>(static_cast<uint32_t>(color) >> 16); }

inline constexpr TColor clBlack = RGBToColor(0, 0, 0);
inline constexpr TColor clWhite = RGBToColor(255, 255, 255);

// The two tables of the system colours, as plain colours. The light one is this program's
// choice for a light desktop; the dark one is the dark palette (its two caption gradients
// are the light table's).
using TSysColorTable = std::array<TColor, SysColorCount>;
const TSysColorTable& LightSysColors();
const TSysColorTable& DarkSysColors();

// Switches every system colour to the dark table (true) or back to the light one. The
// program switches at most once, before its first window; tests switch both ways.
void SetDarkPalette(bool dark);
bool IsDarkPalette();

// Listeners run after each switch that changes the palette, on the switching thread (the
// main thread in the program); custom-drawn controls repaint from theirs. Add answers a
// token for Remove.
using TPaletteListener = std::function<void()>;
uint64_t AddPaletteListener(TPaletteListener listener);
void RemovePaletteListener(uint64_t token);

// clDefault and clNone: a control of such a colour takes its parent's.
constexpr bool IsDefaultColor(TColor color) { return color == clDefault || color == clNone; }

// The plain colour (0x00BBGGRR) that a colour stands for now: system colours through the
// table in force (black for an index outside 0 to 31), clNone white, clDefault black,
// a plain colour its low 24 bits.
TColor ColorToRGB(TColor color);

}  // namespace quenvail::widgets
