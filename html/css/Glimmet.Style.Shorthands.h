#pragma once
// The shorthand grammars of the dispatcher (unit Glimmet.Style). Each takes the style, the
// declaration's component values (white space removed) and the importance, and either
// stores every longhand it sets, in its fixed order, or stores nothing at all.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.CssLength.h"
#include "html/base/Glimmet.WebColor.h"
#include "html/css/Glimmet.CssTokenizer.h"
#include "html/css/Glimmet.Style.h"

namespace quenvail::html {

// Alignment values: a keyword index in kCssAlignKeywords with these flags.
inline constexpr std::string_view kCssAlignKeywords =
    "auto;normal;stretch;baseline;center;start;end;self-start;self-end;flex-start;flex-end";
inline constexpr int32_t kAlignFirstBaseline = 256;
inline constexpr int32_t kAlignLastBaseline = 512;
inline constexpr int32_t kAlignUnsafe = 1024;
inline constexpr int32_t kAlignSafe = 2048;

// A grid template's minmax() track: this marker, then the minimum, then the maximum.
inline constexpr int32_t kGridMinmaxMarker = 32766;
// A template holds at most this many tracks (a minmax() counts as one).
inline constexpr int32_t kGridMaxTracks = 1000;

// The identifier none, a url, or a gradient function (its arguments are read later).
bool IsBackgroundImageValue(const TGlimmetCssToken* value);
// A width and a height from list[index]: cover or contain for both, else one or two
// lengths with auto for a missing height; index moves past the values used.
[[nodiscard]] bool ParseBackgroundSize(TGlimmetCssTokenSpan list, int64_t& index, TGlimmetCssSize& size);
// A position (keywords as percentages), then optionally "/" and a size; index moves past
// what was used, and not at all on failure.
[[nodiscard]] bool ParsePositionAndSize(TGlimmetCssTokenSpan list, int64_t& index, TGlimmetCssLength& x,
                                        TGlimmetCssLength& y, TGlimmetCssSize& size);
void ParseBackgroundShorthand(TGlimmetStyle& style, TGlimmetCssTokenSpan values, std::string_view baseUrl,
                              bool important);
void ParseBackgroundImages(TGlimmetStyle& style, TGlimmetCssTokenSpan values, std::string_view baseUrl,
                           bool important);
void ParseBackgroundPositions(TGlimmetStyle& style, TGlimmetCssTokenSpan values, bool important);
void ParseBackgroundSizes(TGlimmetStyle& style, TGlimmetCssTokenSpan values, bool important);
// background-repeat, background-attachment, background-origin or background-clip.
void ParseBackgroundKeywordLayers(TGlimmetStyle& style, int32_t id, TGlimmetCssTokenSpan values, bool important);
void ParseListStyle(TGlimmetStyle& style, TGlimmetCssTokenSpan values, std::string_view baseUrl, bool important);

// The ParseCssLength flags and keywords of a length property of the dispatcher's table.
bool GetLengthRule(int32_t id, int32_t& flags, std::string_view& keywords);

// An identifier other than default, initial, inherit and unset.
bool IsCustomIdent(const TGlimmetCssToken* value);
// Style, variant and weight from up to three values at index; index stops on the first
// value not used. Missing parts keep what the arguments held.
void ParseFontStylePrefix(TGlimmetCssTokenSpan values, size_t& index, int32_t& style, int32_t& variant,
                          TGlimmetCssLength& weight);
// The families from start on, joined by "," without spaces; a family holding "," or '"'
// is quoted with its quotes doubled. False when a group is empty or not a string or
// custom identifiers.
[[nodiscard]] bool ParseFontFamily(TGlimmetCssTokenSpan values, size_t start, std::string& families);
void ParseFontShorthand(TGlimmetStyle& style, TGlimmetCssTokenSpan values, bool important);
void ParseTextDecoration(TGlimmetStyle& style, TGlimmetCssTokenSpan values, bool important);
void ParseTextEmphasis(TGlimmetStyle& style, TGlimmetCssTokenSpan values, bool important);

// Width (medium, 3 px), style (none) and colour (current colour) of a border shorthand,
// each given at most once in any order.
[[nodiscard]] bool ParseBorderParts(TGlimmetCssTokenSpan values, TGlimmetCssLength& width, int32_t& style,
                                    TGlimmetWebColor& color);
void ParseBorderShorthand(TGlimmetStyle& style, TGlimmetCssTokenSpan values, bool important);
void ParseOutlineShorthand(TGlimmetStyle& style, TGlimmetCssTokenSpan values, bool important);
// border-top, border-right, border-bottom or border-left.
void ParseBorderSide(TGlimmetStyle& style, int32_t id, TGlimmetCssTokenSpan values, bool important);
void ParseBorderRadius(TGlimmetStyle& style, TGlimmetCssTokenSpan values, bool important);
void ParseFlexShorthand(TGlimmetStyle& style, TGlimmetCssTokenSpan values, bool important);
void ParseFlexFlow(TGlimmetStyle& style, TGlimmetCssTokenSpan values, bool important);
// align-items, align-self, justify-items or justify-self.
void ParseAlignment(TGlimmetStyle& style, int32_t id, TGlimmetCssTokenSpan values, bool important);
// grid-template-columns or grid-template-rows.
void ParseGridTemplate(TGlimmetStyle& style, int32_t id, TGlimmetCssTokenSpan values, bool important);
// One track's entries (one length, or the minmax() marker with its two lengths).
[[nodiscard]] bool ParseGridTrack(const TGlimmetCssToken* value, std::vector<TGlimmetCssLength>& list);
// A grid-column-start, -end, grid-row-start or -end value: auto, a line, or span n.
[[nodiscard]] bool ParseGridLine(TGlimmetCssTokenSpan values, TGlimmetCssLength& line);
// grid-column or grid-row: each half through the dispatcher on its own.
void ParseGridLinePair(TGlimmetStyle& style, int32_t id, TGlimmetCssTokenSpan values, bool important);

}  // namespace quenvail::html
