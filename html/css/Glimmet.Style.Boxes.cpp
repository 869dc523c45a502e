// The shorthand grammars of borders, outline, corner radii, flex, alignment and grid.

#include <algorithm>
#include <cmath>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.Style.Parsers.h"
#include "html/css/Glimmet.Style.Shorthands.h"

namespace quenvail::html {
namespace {

// Parses the values of box properties and stores their longhands in the style. Small readers fill
// output parameters and report success, and the functions that take a style store after their
// readers agreed; ParseGridLinePair instead splits its value and sends each half back through
// AddParsedProperty. Sides and corners are reached by adding 0 to 3 to the id of the first
// longhand, so the numbering of the ids matters. Grid tracks and lines are packed into plain
// lengths, where markers, units and signs carry the extra meaning.
constexpr std::string_view kFlexBasisKeywords = "auto;content;fit-content;min-content;max-content";
// Index 0 is auto here as in the flex-basis list, which is why MakePredefinedLength(0) means auto
// below. The flex-basis list must also keep the order LengthRule uses for psid_flex_basis, as both
// store indexes under that id.
constexpr std::string_view kGridTrackKeywords = "auto;min-content;max-content";
constexpr int32_t kBoxLengthFlags = kCssNonNegativeLengthOrPercent;

bool IsNonNegativeNumber(const TGlimmetCssToken* value) { return IsNumber(value) && value->Number >= 0; }

bool IsInteger(const TGlimmetCssToken* value) { return IsNumber(value) && value->IsNumberType == 0; }

// The position of the first (or last) "/" delimiter, or npos.
size_t FindSlash(TGlimmetCssTokenSpan values, bool last) {
    // Radii split at the last slash, grid line pairs at the first.
    size_t found = std::string_view::npos;
    for (size_t i = 0; i < values.size(); ++i) {
        if (CssDelimiterChar(values[i].get()) != '/') continue;
        found = i;
        if (!last) break;
    }
    return found;
}

// The position of the first comma among a function's children when it is neither the
// first nor the last child, else npos.
size_t InnerComma(const TGlimmetCssToken& function) {
    // Only the first comma counts. In minmax(100px, 1fr) it is child 1 of 3, so callers may read
    // child 0 and child comma + 1 without further bounds tests.
    const TGlimmetCssTokenList& children = function.Children;
    for (size_t i = 0; i < children.size(); ++i) {
        if (CssDelimiterChar(children[i].get()) == ',')
            return i > 0 && i + 1 < children.size() ? i : std::string_view::npos;
    }
    return std::string_view::npos;
}

void StoreBorderSide(TGlimmetStyle& style, int32_t widthId, int32_t styleId, int32_t colorId,
                     TGlimmetCssTokenSpan values, bool important) {
    TGlimmetCssLength width;
    int32_t borderStyle;
    TGlimmetWebColor color;
    if (!ParseBorderParts(values, width, borderStyle, color)) return;
    style.StoreValue(widthId, MakeLengthValue(width, important));
    style.StoreValue(styleId, MakeKeywordValue(borderStyle, important));
    style.StoreValue(colorId, MakeColorValue(color, important));
}

bool ParseFlexBasis(const TGlimmetCssToken* value, TGlimmetCssLength& basis) {
    return ParseCssLength(value, kBoxLengthFlags, kFlexBasisKeywords, basis);
}

// The one-value forms of flex.
bool ParseFlexSingle(const TGlimmetCssToken* value, float& grow, float& shrink, TGlimmetCssLength& basis) {
    const TGlimmetCssLength autoBasis = MakePredefinedLength(0);
    if (IsIdentNamed(value, "initial")) {
        grow = 0, shrink = 1, basis = autoBasis;
    } else if (IsIdentNamed(value, "auto")) {
        grow = 1, shrink = 1, basis = autoBasis;
    } else if (IsIdentNamed(value, "none")) {
        grow = 0, shrink = 0, basis = autoBasis;
    } else if (IsNonNegativeNumber(value)) {
        // Shrink and basis keep what ParseFlexShorthand set beforehand, so "2" means 2 1 0%. The
        // number test comes before the basis, so a lone 0 is a grow factor and not a length.
        grow = value->Number;
    } else {
        return ParseFlexBasis(value, basis);
    }
    return true;
}

// Writes only the parts that are given and relies on the caller's defaults for the rest. On
// failure grow or shrink may already have changed, so the outputs must be thrown away then. The
// tokens are fetched before the count is known, so GetCssToken must accept an index past the end.
bool ParseFlexValues(TGlimmetCssTokenSpan values, float& grow, float& shrink, TGlimmetCssLength& basis) {
    const TGlimmetCssToken* const a = GetCssToken(values, 0);
    const TGlimmetCssToken* const b = GetCssToken(values, 1);
    const TGlimmetCssToken* const c = GetCssToken(values, 2);
    switch (values.size()) {
        case 1: return ParseFlexSingle(a, grow, shrink, basis);
        case 2:
            // "2 3" is grow 2 and shrink 3, "2 100px" is grow 2 with that basis. The basis may
            // also lead, as in "100px 2", and then the number is grow.
            if (IsNonNegativeNumber(a)) {
                grow = a->Number;
                if (IsNonNegativeNumber(b)) {
                    shrink = b->Number;
                    return true;
                }
                return ParseFlexBasis(b, basis);
            }
            if (!IsNonNegativeNumber(b) || !ParseFlexBasis(a, basis)) return false;
            grow = b->Number;
            return true;
        case 3:
            if (IsNonNegativeNumber(a) && IsNonNegativeNumber(b)) {
                grow = a->Number;
                shrink = b->Number;
                // A plain 0 in third place is the basis 0px, as in "1 1 0"; it is settled here
                // without asking ParseFlexBasis.
                if (IsNumber(c) && c->Number == 0) {
                    basis = MakeCssLength(TGlimmetCssUnits::cssUnitsPx, 0);
                    return true;
                }
                return ParseFlexBasis(c, basis);
            }
            if (!IsNonNegativeNumber(b) || !IsNonNegativeNumber(c) || !ParseFlexBasis(a, basis)) return false;
            grow = b->Number;
            shrink = c->Number;
            return true;
        default: return false;
    }
}

// The alignment value of one or two identifiers; -1 when they make none.
int32_t AlignmentValue(TGlimmetCssTokenSpan values) {
    if (values.size() == 1) return CssKeywordIndex(values[0].get(), kCssAlignKeywords);
    if (values.size() != 2 || !IsIdent(values[0].get()) || !IsIdent(values[1].get())) return -1;
    std::string a = CssValueText(values[0].get()), b = CssValueText(values[1].get());
    // Lets first and last stand on either side of baseline. Safe and unsafe get no such swap, so
    // "center safe" is refused.
    if (a == "baseline") std::swap(a, b);
    if (b == "baseline") {
        if (a == "first") return 3 | kAlignFirstBaseline;
        if (a == "last") return 3 | kAlignLastBaseline;
        return -1;
    }
    if (!InList(b, "center;start;end;self-start;self-end;flex-start;flex-end")) return -1;
    // Should a word of the list above be missing from kCssAlignKeywords, the -1 has all its bits
    // set and stays -1 when a flag is added with |, so the caller still sees a failure.
    const int32_t index = IndexInList(b, kCssAlignKeywords, -1);
    if (a == "safe") return index | kAlignSafe;
    if (a == "unsafe") return index | kAlignUnsafe;
    return -1;
}

// A track list that stops growing at kGridMaxTracks tracks.
class TrackList {
public:
    // Counts tracks and not entries: a minmax() track brings three entries and counts once. A
    // track is taken whole or not at all, so the list never ends in the middle of one.
    void Add(const std::vector<TGlimmetCssLength>& track) {
        if (tracks_ >= kGridMaxTracks) return;
        entries_.insert(entries_.end(), track.begin(), track.end());
        ++tracks_;
    }
    bool Full() const { return tracks_ >= kGridMaxTracks; }
    // Moves the entries out and leaves the list empty, so Empty() has to be asked before.
    std::vector<TGlimmetCssLength> Take() { return std::move(entries_); }
    bool Empty() const { return entries_.empty(); }

private:
    std::vector<TGlimmetCssLength> entries_;
    int32_t tracks_ = 0;
};

// repeat(count, tracks...): the tracks count times, as far as the list takes them.
bool ParseGridRepeat(const TGlimmetCssToken& function, TrackList& list) {
    const size_t comma = InnerComma(function);
    if (comma == std::string_view::npos) return false;
    const TGlimmetCssToken* const count = function.Children[0].get();
    // The count must be a whole number of at least 1; a word such as auto-fill makes the whole
    // declaration fail.
    if (!IsInteger(count) || count->Number < 1) return false;
    // The limit is applied while the count is still a float, because converting a float beyond the
    // int32_t range is undefined. repeat(1000000, 1fr) is thus cut to kGridMaxTracks rounds.
    const auto repeats = static_cast<int32_t>(std::min(count->Number, static_cast<float>(kGridMaxTracks)));
    // The body is parsed in full before a track is added, then replayed: repeat(2, 100px 1fr) adds
    // 100px, 1fr, 100px, 1fr.
    std::vector<std::vector<TGlimmetCssLength>> body;
    for (size_t i = comma + 1; i < function.Children.size(); ++i) {
        std::vector<TGlimmetCssLength> track;
        if (!ParseGridTrack(function.Children[i].get(), track)) return false;
        body.push_back(std::move(track));
    }
    for (int32_t r = 0; r < repeats && !list.Full(); ++r)
        for (const auto& track : body) list.Add(track);
    return true;
}

}  // namespace

// Takes width, style and colour in any order, each at most once; a missing part gets 3px, style
// index 0 or the current colour. Results go through locals, so the outputs change only on success,
// and callers may leave them unset until then. An empty list would yield the three defaults, but
// DispatchProperty turns empty values away before.
bool ParseBorderParts(TGlimmetCssTokenSpan values, TGlimmetCssLength& width, int32_t& style, TGlimmetWebColor& color) {
    if (values.size() > 3) return false;
    TGlimmetCssLength w = MakeCssLength(TGlimmetCssUnits::cssUnitsPx, 3);
    int32_t s = 0;
    TGlimmetWebColor c = TGlimmetWebColor::MakeCurrentColor();
    bool haveWidth = false, haveStyle = false, haveColor = false;
    for (const auto& item : values) {
        const TGlimmetCssToken* const value = item.get();
        if (!haveWidth && ParseBorderWidth(value, w))
            haveWidth = true;
        else if (!haveStyle && ParseCssKeyword(value, kCssBorderStyleKeywords, 0, s))
            haveStyle = true;
        else if (!haveColor && ParseCssColor(value, c))
            haveColor = true;
        else
            return false;
    }
    width = w;
    style = s;
    color = c;
    return true;
}

void ParseBorderShorthand(TGlimmetStyle& style, TGlimmetCssTokenSpan values, bool important) {
    TGlimmetCssLength width;
    int32_t borderStyle;
    TGlimmetWebColor color;
    if (!ParseBorderParts(values, width, borderStyle, color)) return;
    // Left, right, top, bottom: the order the stored values are numbered in.
    static constexpr int32_t kSides[4] = {3, 1, 0, 2};
    for (const int32_t side : kSides) style.StoreValue(psid_border_top_width + side, MakeLengthValue(width, important));
    for (const int32_t side : kSides)
        style.StoreValue(psid_border_top_style + side, MakeKeywordValue(borderStyle, important));
    for (const int32_t side : kSides) style.StoreValue(psid_border_top_color + side, MakeColorValue(color, important));
}

void ParseOutlineShorthand(TGlimmetStyle& style, TGlimmetCssTokenSpan values, bool important) {
    StoreBorderSide(style, psid_outline_width, psid_outline_style, psid_outline_color, values, important);
}

// The sides and their longhands lie in one order (top, right, bottom, left), so a side's
// "-width", "-style" and "-color" longhands are found by offset.
static_assert(psid_border_left == psid_border_top + 3 && psid_border_left_width == psid_border_top_width + 3 &&
              psid_border_left_style == psid_border_top_style + 3 &&
              psid_border_left_color == psid_border_top_color + 3);

// The difference is 0 to 3 only for the four side shorthands, so id must be one of them. The right
// border gives 1, which leads to its width, style and colour longhands.
void ParseBorderSide(TGlimmetStyle& style, int32_t id, TGlimmetCssTokenSpan values, bool important) {
    const int32_t side = id - psid_border_top;
    StoreBorderSide(style, psid_border_top_width + side, psid_border_top_style + side, psid_border_top_color + side,
                    values, important);
}

// A count of 0 stands for a failed list. "10px 20px / 5px" gives nx 2 and ny 1. Both halves are
// read before anything is stored, so a bad vertical half leaves the horizontal one unstored as
// well.
void ParseBorderRadius(TGlimmetStyle& style, TGlimmetCssTokenSpan values, bool important) {
    const size_t slash = FindSlash(values, true);
    TGlimmetCssLength x[4], y[4];
    int32_t nx, ny;
    if (slash == std::string_view::npos) {
        nx = ny = ParseLengths(values, kBoxLengthFlags, {}, x);
        std::copy(std::begin(x), std::end(x), std::begin(y));
    } else {
        nx = ParseLengths(values.first(slash), kBoxLengthFlags, {}, x);
        ny = ParseLengths(values.subspan(slash + 1), kBoxLengthFlags, {}, y);
    }
    if (nx == 0 || ny == 0) return;
    StoreFourSides(style, psid_border_top_left_radius_x, x, nx, important);
    StoreFourSides(style, psid_border_top_left_radius_y, y, ny, important);
}

void ParseFlexShorthand(TGlimmetStyle& style, TGlimmetCssTokenSpan values, bool important) {
    // These stand in for parts left out of the shorthand; ParseFlexValues overwrites those that
    // are written.
    float grow = 1, shrink = 1;
    TGlimmetCssLength basis = MakeCssLength(TGlimmetCssUnits::cssUnitsPercentage, 0);
    if (!ParseFlexValues(values, grow, shrink, basis)) return;
    style.StoreValue(psid_flex_grow, MakeNumberValue(grow, important));
    style.StoreValue(psid_flex_shrink, MakeNumberValue(shrink, important));
    style.StoreValue(psid_flex_basis, MakeLengthValue(basis, important));
}

void ParseFlexFlow(TGlimmetStyle& style, TGlimmetCssTokenSpan values, bool important) {
    std::string_view directions, wraps;
    if (!GetKeywordList(psid_flex_direction, directions) || !GetKeywordList(psid_flex_wrap, wraps)) return;
    int32_t direction = -1, wrap = -1;
    for (const auto& item : values) {
        const int32_t d = CssKeywordIndex(item.get(), directions);
        const int32_t w = CssKeywordIndex(item.get(), wraps);
        // A second direction or a second wrap matches neither branch and drops the declaration.
        if (d >= 0 && direction < 0)
            direction = d;
        else if (w >= 0 && wrap < 0)
            wrap = w;
        else
            return;
    }
    // A part left out still holds -1 and is raised to 0, row or nowrap: "column" stores direction
    // 2 and wrap 0.
    style.StoreValue(psid_flex_direction, MakeKeywordValue(std::max(direction, 0), important));
    style.StoreValue(psid_flex_wrap, MakeKeywordValue(std::max(wrap, 0), important));
}

void ParseAlignment(TGlimmetStyle& style, int32_t id, TGlimmetCssTokenSpan values, bool important) {
    // The four alignment properties share one keyword list, so a word that is refused for just one
    // of them has to be caught here.
    if (id == psid_align_items && IsIdentNamed(GetCssToken(values, 0), "auto")) return;
    const int32_t value = AlignmentValue(values);
    if (value >= 0) style.StoreValue(id, MakeKeywordValue(value, important));
}

// Appends one track: a single length, or for minmax() three entries, the marker, the minimum and
// the maximum. Both bounds are parsed before the first push, so a failure adds nothing to the
// list.
bool ParseGridTrack(const TGlimmetCssToken* value, std::vector<TGlimmetCssLength>& list) {
    if (IsFunction(value, "minmax")) {
        const size_t comma = InnerComma(*value);
        if (comma == std::string_view::npos) return false;
        TGlimmetCssLength minimum, maximum;
        if (!ParseCssLength(value->Children[0].get(), kBoxLengthFlags, kGridTrackKeywords, minimum) ||
            !ParseCssLength(value->Children[comma + 1].get(), kBoxLengthFlags, kGridTrackKeywords, maximum))
            return false;
        list.push_back(MakePredefinedLength(kGridMinmaxMarker));
        list.push_back(minimum);
        list.push_back(maximum);
        return true;
    }
    TGlimmetCssLength length;
    if (!ParseCssLength(value, kBoxLengthFlags, kGridTrackKeywords, length)) return false;
    list.push_back(length);
    return true;
}

void ParseGridTemplate(TGlimmetStyle& style, int32_t id, TGlimmetCssTokenSpan values, bool important) {
    if (values.size() == 1 && IsIdentNamed(values[0].get(), "none")) {
        // The word none is stored as a single length, while tracks are stored as a length list.
        style.StoreValue(id, MakeLengthValue(MakePredefinedLength(0), important));
        return;
    }
    TrackList list;
    for (const auto& item : values) {
        if (IsFunction(item.get(), "repeat")) {
            if (!ParseGridRepeat(*item, list)) return;
            continue;
        }
        std::vector<TGlimmetCssLength> track;
        // Tracks past the limit are still parsed, so a bad one there drops the declaration too;
        // Add merely ignores the good ones.
        if (!ParseGridTrack(item.get(), track)) return;
        list.Add(track);
    }
    if (!list.Empty()) style.StoreValue(id, MakeLengthListValue(list.Take(), important));
}

bool ParseGridLine(TGlimmetCssTokenSpan values, TGlimmetCssLength& line) {
    const TGlimmetCssToken* const first = GetCssToken(values, 0);
    if (values.size() == 1) {
        if (IsIdentNamed(first, "auto")) {
            line = MakePredefinedLength(0);
            return true;
        }
        if (!IsInteger(first) || first->Number == 0) return false;
        // Lines counted from the end keep their sign under the fr unit.
        line = MakeCssLength(first->Number > 0 ? TGlimmetCssUnits::cssUnitsNone : TGlimmetCssUnits::cssUnitsFr,
                             first->Number);
        return true;
    }
    const TGlimmetCssToken* const span = GetCssToken(values, 1);
    if (values.size() != 2 || !IsIdentNamed(first, "span") || !IsInteger(span) || span->Number <= 0) return false;
    line = MakeCssLength(TGlimmetCssUnits::cssUnitsNone, -span->Number);
    return true;
}

void ParseGridLinePair(TGlimmetStyle& style, int32_t id, TGlimmetCssTokenSpan values, bool important) {
    const int32_t start = id == psid_grid_column ? psid_grid_column_start : psid_grid_row_start;
    const int32_t end = id == psid_grid_column ? psid_grid_column_end : psid_grid_row_end;
    const size_t slash = FindSlash(values, false);
    if (slash == std::string_view::npos) {
        style.AddParsedProperty(start, values, {}, important);
        style.StoreValue(end, MakeLengthValue(MakePredefinedLength(0), important));
        return;
    }
    // A slash at either end would leave one half empty, so neither line is touched.
    if (slash == 0 || slash + 1 == values.size()) return;
    // Each half is handled as a declaration of its own longhand, which brings it to ParseGridLine
    // by way of the dispatcher.
    style.AddParsedProperty(start, values.first(slash), {}, important);
    style.AddParsedProperty(end, values.subspan(slash + 1), {}, important);
}

}  // namespace quenvail::html
