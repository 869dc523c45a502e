#pragma once
// The one look of the application's HTML pages: 20 colour tokens with a light and a dark
// value each, turned once into CSS custom properties (the dark values under the dark colour
// scheme's media rule); the shared CSS rules every page starts from; SVG pictures read from
// the program's resources, with a cache; and the small HTML snippets the windows assemble
// (icon-and-label spans, statistic lines, status-line parts).
//
// Main thread only, like the views that show the pages.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/widgets/Widgets.Palette.h"

namespace quenvail::app {

enum class TStyleToken : uint8_t {
    stAccent = 0,
    stLink = 1,
    stTrack = 2,
    stOrange = 3,
    stOrangeInk = 4,
    stRed = 5,
    stFillInfo = 6,
    stFillGood = 7,
    stFillBad = 8,
    stFillDim = 9,
    stChip = 10,
    stNoteInk = 11,
    stPlainBg = 12,
    stPlainBd = 13,
    stAttnBg = 14,
    stAttnBd = 15,
    stGoodBg = 16,
    stGoodBd = 17,
    stBadBg = 18,
    stBadBd = 19,
};
inline constexpr size_t kStyleTokenCount = 20;

struct TStyleTokenDef {
    const char* Name;     // the CSS variable without its two leading hyphens
    uint32_t LightColor;  // 0xRRGGBB
    uint32_t DarkColor;   // 0xRRGGBB
};

extern const std::array<TStyleTokenDef, kStyleTokenCount> StyleTokens;

// The token's 0xRRGGBB colour for the mode.
[[nodiscard]] uint32_t GetTokenRgb(TStyleToken token, bool dark);
// The same colour as a widget-set colour (red in the low byte), for native painting.
[[nodiscard]] widgets::TColor GetTokenColor(TStyleToken token, bool dark);

// "html{--accent:#4f8a00;...}": every token's colour for the mode, in token order.
[[nodiscard]] std::string BuildTokenVariables(bool dark);
// The light block, then the dark block inside "@media (prefers-color-scheme: dark){...}";
// built on first use and never changed.
[[nodiscard]] const std::string& SharedStyleVariables();
// The rules every page of the application shares.
[[nodiscard]] const std::string& GetSharedCss();

// The text without the characters up to and including the space at either end.
[[nodiscard]] std::string_view TrimBlanks(std::string_view text);

// The whole resource of that name as text, with the bytes up to and including the space
// trimmed from both ends; empty when the program has no such resource.
[[nodiscard]] std::string LoadResourceText(std::string_view name);
// LoadResourceText through a cache that keeps every name asked for (a missing one as an
// empty text). An empty name answers empty and leaves the cache alone.
[[nodiscard]] std::string CachedResourceText(const std::string& name);
// Whether the cache exists yet (it is made by the first CachedResourceText of a name).
[[nodiscard]] bool ResourceTextCacheExists();

// The resource's picture, then the label HTML (inserted as it is) in a span.
[[nodiscard]] std::string IconLabelHtml(std::string_view resourceName, std::string_view labelHtml);
// IconLabelHtml in a div of class "stat".
[[nodiscard]] std::string StatHtml(std::string_view resourceName, std::string_view labelHtml);

// One part of a status line (TGlimmetHtmlView::ShowStatusParts).
struct TStatusPart {
    std::string Id;        // the element's id, to find it again for an update in place
    std::string CssClass;  // the element's class attribute
    std::string Html;      // inner HTML: a picture's text, then the escaped label
    std::string Href;      // not empty: the part is a link to it
    bool KeepsHeight = false;  // a change of its content never changes the line's height
};

// A fresh part with the id, the class and the cached picture followed by the escaped text.
void MakeStatusPart(TStatusPart& part, std::string_view id, std::string_view cssClass,
                    const std::string& resourceName, std::string_view text);
// A part with id "state" and class "chip" plus the chip name ("chip" for an empty name).
void MakeChipPart(TStatusPart& part, std::string_view chip, const std::string& resourceName, std::string_view text);

}  // namespace quenvail::app
