// Property tables and dispatch: the keyword list of every keyword property and the
// longhands of every shorthand (data whose order is a contract: declared and computed
// keyword values are indexes into these lists), and the dispatcher that checks one
// declaration and stores its values through StoreValue.
//
// The shorthand grammars live beside it: Glimmet.Style.Backgrounds.cpp (background layers
// and list style), Glimmet.Style.Fonts.cpp (fonts, families, text decoration and emphasis)
// and Glimmet.Style.Boxes.cpp (borders, outline, radii, flex, alignment and grid).

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/css/Glimmet.Style.Parsers.h"
#include "html/css/Glimmet.Style.Shorthands.h"
#include "html/css/Glimmet.Style.h"

namespace quenvail::html {

namespace {

// Decides what a declaration stores. AddParsedProperty enters DispatchProperty, which first sets
// aside values that cannot be read yet, then maps aliases, handles inherit and tries the rule
// groups in turn: keyword properties, length properties, and a switch for the rest, which calls
// the shorthand grammars. A value that fits its built-in property's rule ends in StoreValue; one
// that does not is dropped without a report. The keyword and longhand tables are built on first
// use, indexed by property id, and also serve other units through GetKeywordList, GetLengthRule
// and ShorthandLonghands.
constexpr std::string_view kOverflowKeywords = "visible;hidden;scroll;auto;no-display;no-content";
// The background shorthand starts its layers with origin 1 and clip 0, indexes into this list, so
// a change of order here changes those defaults.
constexpr std::string_view kBackgroundBoxKeywords = "border-box;padding-box;content-box";

// An initializer_list does not own its items. That works here because the entries are
// namespace-scope constants, whose backing arrays live as long as the table itself; an entry
// filled in at run time from a local list would dangle.
struct KeywordEntry {
    std::initializer_list<int32_t> ids;
    std::string_view list;
};

// The keyword lists, in the order they are built.
const KeywordEntry kKeywordLists[] = {
    {{psid_display},
     "none;block;inline;inline-block;inline-table;list-item;table;table-caption;table-cell;table-column;"
     "table-column-group;table-footer-group;table-header-group;table-row;table-row-group;inline-text;flex;"
     "inline-flex;grid;inline-grid;flow-root"},
    {{psid_visibility}, "visible;hidden;collapse"},
    {{psid_user_select}, "auto;text;none;all"},
    {{psid_position}, "static;relative;absolute;fixed;sticky"},
    {{psid_float}, "none;left;right"},
    {{psid_clear}, "none;left;right;both"},
    {{psid_overflow, psid_overflow_x}, kOverflowKeywords},
    {{psid_appearance},
     "none;auto;menulist-button;textfield;button;checkbox;listbox;menulist;meter;progress-bar;push-button;radio;"
     "searchfield;slider-horizontal;square-button;textarea"},
    {{psid_box_sizing}, "content-box;border-box"},
    {{psid_text_align}, "left;right;center;justify;-webkit-center;-webkit-left;-webkit-right"},
    {{psid_vertical_align}, "baseline;sub;super;top;text-top;middle;bottom;text-bottom"},
    {{psid_text_transform}, "none;capitalize;uppercase;lowercase"},
    {{psid_white_space}, "normal;nowrap;pre;pre-line;pre-wrap"},
    {{psid_font_style}, "normal;italic"},
    {{psid_font_variant}, "normal;small-caps;all-small-caps;petite-caps;all-petite-caps;unicase;titling-caps"},
    {{psid_font_weight}, "normal;bold;bolder;lighter"},
    {{psid_list_style_type},
     "none;circle;disc;square;armenian;cjk-ideographic;decimal;decimal-leading-zero;georgian;hebrew;hiragana;"
     "hiragana-iroha;katakana;katakana-iroha;lower-alpha;lower-greek;lower-latin;lower-roman;upper-alpha;"
     "upper-latin;upper-roman"},
    {{psid_list_style_position}, "inside;outside"},
    {{psid_border_left_style, psid_border_right_style, psid_border_top_style, psid_border_bottom_style},
     kCssBorderStyleKeywords},
    {{psid_border_collapse}, "collapse;separate"},
    {{psid_table_layout}, "auto;fixed"},
    {{psid_background_attachment}, "scroll;fixed"},
    {{psid_background_repeat}, "repeat;repeat-x;repeat-y;no-repeat"},
    {{psid_background_clip, psid_background_origin}, kBackgroundBoxKeywords},
    {{psid_flex_direction}, "row;row-reverse;column;column-reverse"},
    {{psid_flex_wrap}, "nowrap;wrap;wrap-reverse"},
    {{psid_justify_content},
     "normal;flex-start;flex-end;center;space-between;space-around;start;end;left;right;space-evenly;stretch"},
    {{psid_align_content}, "flex-start;start;flex-end;end;center;space-between;space-around;stretch;space-evenly"},
    {{psid_align_items, psid_align_self, psid_justify_items, psid_justify_self}, kCssAlignKeywords},
    {{psid_caption_side}, "top;bottom"},
    {{psid_overflow_wrap}, "normal;break-word;anywhere"},
    {{psid_text_decoration_style}, "solid;double;dotted;dashed;wavy"},
    {{psid_text_emphasis_position}, "over;under;left;right"},
};

// The ids are again a view of a constant list, which StyleTables copies into a vector.
struct ShorthandEntry {
    int32_t id = 0;
    std::initializer_list<int32_t> longhands;
};

// The order within an entry is what callers of ShorthandLonghands see. An id without an entry here
// gets a null pointer there, even when the switch in DispatchProperty treats it as a shorthand.
const ShorthandEntry kShorthands[] = {
    {psid_font, {psid_font_style, psid_font_variant, psid_font_weight, psid_font_size, psid_line_height, psid_font_family}},
    {psid_background,
     {psid_background_color, psid_background_position_x, psid_background_position_y, psid_background_repeat,
      psid_background_attachment, psid_background_image, psid_background_size, psid_background_origin,
      psid_background_clip}},
    {psid_list_style,
     {psid_list_style_image, psid_list_style_image_baseurl, psid_list_style_position, psid_list_style_type}},
    {psid_margin, {psid_margin_top, psid_margin_right, psid_margin_bottom, psid_margin_left}},
    {psid_padding, {psid_padding_top, psid_padding_right, psid_padding_bottom, psid_padding_left}},
    {psid_border_width,
     {psid_border_top_width, psid_border_right_width, psid_border_bottom_width, psid_border_left_width}},
    {psid_border_style,
     {psid_border_top_style, psid_border_right_style, psid_border_bottom_style, psid_border_left_style}},
    {psid_border_color,
     {psid_border_top_color, psid_border_right_color, psid_border_bottom_color, psid_border_left_color}},
    {psid_border_top, {psid_border_top_width, psid_border_top_style, psid_border_top_color}},
    {psid_border_right, {psid_border_right_width, psid_border_right_style, psid_border_right_color}},
    {psid_border_bottom, {psid_border_bottom_width, psid_border_bottom_style, psid_border_bottom_color}},
    {psid_border_left, {psid_border_left_width, psid_border_left_style, psid_border_left_color}},
    {psid_border,
     {psid_border_top_width, psid_border_right_width, psid_border_bottom_width, psid_border_left_width,
      psid_border_top_style, psid_border_right_style, psid_border_bottom_style, psid_border_left_style,
      psid_border_top_color, psid_border_right_color, psid_border_bottom_color, psid_border_left_color}},
    {psid_flex, {psid_flex_grow, psid_flex_shrink, psid_flex_basis}},
    {psid_flex_flow, {psid_flex_direction, psid_flex_wrap}},
    {psid_gap, {psid_row_gap, psid_column_gap}},
    {psid_grid_column, {psid_grid_column_start, psid_grid_column_end}},
    {psid_grid_row, {psid_grid_row_start, psid_grid_row_end}},
    {psid_outline, {psid_outline_width, psid_outline_style, psid_outline_color}},
    {psid_text_decoration,
     {psid_text_decoration_color, psid_text_decoration_line, psid_text_decoration_style,
      psid_text_decoration_thickness}},
    {psid_text_emphasis, {psid_text_emphasis_style, psid_text_emphasis_color}},
};

// Both tables by id, built once (the unit's start-up in the original design).
struct StyleTables {
    // Indexed by property id. An id without keywords keeps the empty view, which GetKeywordList
    // reports as false.
    std::array<std::string_view, psid_count_> keywords{};
    std::array<std::vector<int32_t>, psid_count_> longhands{};
    // Set only for the ids that have an entry in kShorthands; ShorthandLonghands tests it before
    // it hands out the vector.
    std::array<bool, psid_count_> isShorthand{};

    // Out of line: made once, while every look-up passes by where it is made.
    [[gnu::noinline]] StyleTables() {
        // One list may serve several ids. The views point at string literals, which last for the
        // whole run, so no text is copied.
        for (const KeywordEntry& entry : kKeywordLists)
            for (const int32_t id : entry.ids) keywords[static_cast<size_t>(id)] = entry.list;
        for (const ShorthandEntry& entry : kShorthands) {
            longhands[static_cast<size_t>(entry.id)] = entry.longhands;
            isShorthand[static_cast<size_t>(entry.id)] = true;
        }
    }
};

const StyleTables& Tables() {
    // A function-local static is built by the first caller, with other threads made to wait, and
    // is const from then on, so look-ups need no lock.
    static const StyleTables tables;
    return tables;
}

// The four corners and their "-x" and "-y" longhands lie in one order, so a corner's
// longhands are found by offset.
static_assert(psid_border_top_right_radius == psid_border_top_left_radius + 1 &&
              psid_border_bottom_left_radius == psid_border_top_left_radius + 3 &&
              psid_border_bottom_left_radius_x == psid_border_top_left_radius_x + 3 &&
              psid_border_bottom_left_radius_y == psid_border_top_left_radius_y + 3);
// StoreFourSides is given only the id of the top longhand, so the four sides have to be numbered
// without gaps in the order top, right, bottom, left. Renumbering the ids trips this at compile
// time.
static_assert(psid_margin_left == psid_margin_top + 3 && psid_padding_left == psid_padding_top + 3 &&
              psid_border_left_width == psid_border_top_width + 3 &&
              psid_border_left_style == psid_border_top_style + 3 &&
              psid_border_left_color == psid_border_top_color + 3);

// The guard before each table access: ids outside this range, negative ones included, would index
// past the arrays. In DispatchProperty such ids are the ones whose name may be custom.
bool IsBuiltIn(int32_t id) { return id >= 0 && id < psid_count_; }

// The unparsed value of steps 2, 3 and 9: the owned list's items taken when there is one,
// else a copy of values.
TGlimmetPropertyValue TokensValue(TGlimmetCssTokenSpan values, TGlimmetCssTokenList* owned, std::string_view baseUrl,
                                  bool important, bool holdsVar, bool deferred) {
    TGlimmetCssTokenList copy;
    // After this the caller's list is given up, and a span that looks into it must not be read
    // again; DispatchProperty therefore returns right after each call.
    if (owned != nullptr) copy = std::move(*owned);
    else CloneCssTokens(values, copy);
    TGlimmetPropertyValue value = MakeTokensValue(std::move(copy), important, holdsVar);
    value.Deferred = deferred;
    // No grammar has read these tokens yet, so the base address has to travel with them in the
    // Text field.
    value.Text = std::string(baseUrl);
    return value;
}

// Only the id changes, so an alias shares the grammar and the stored value of its target. With
// overflow-y mapped to psid_overflow, that id holds the vertical axis and psid_overflow_x the
// horizontal one.
int32_t AliasOf(int32_t id) {
    switch (id) {
        case psid_word_wrap: return psid_overflow_wrap;
        case psid_grid_gap: return psid_gap;
        case psid_grid_row_gap: return psid_row_gap;
        case psid_grid_column_gap: return psid_column_gap;
        case psid_font_variant_caps: return psid_font_variant;
        case psid_overflow_y: return psid_overflow;
        default: return id;
    }
}

// One of the properties whose value is one keyword of its list.
bool IsKeywordProperty(int32_t id) {
    // Having a keyword list is not enough to be named here. Font weight, the background layer
    // properties and the four alignment properties have lists as well, but also accept numbers,
    // several layers or two words, and so go through the switch. A property added here needs an
    // entry in kKeywordLists, or no keyword will match.
    switch (id) {
        case psid_display: case psid_visibility: case psid_user_select: case psid_position: case psid_float:
        case psid_clear: case psid_overflow: case psid_overflow_x: case psid_appearance: case psid_box_sizing:
        case psid_text_align: case psid_vertical_align: case psid_text_transform: case psid_white_space:
        case psid_font_style: case psid_font_variant: case psid_text_decoration_style: case psid_list_style_type:
        case psid_list_style_position: case psid_border_top_style: case psid_border_right_style:
        case psid_border_bottom_style: case psid_border_left_style: case psid_border_collapse:
        case psid_table_layout: case psid_flex_direction: case psid_flex_wrap: case psid_justify_content:
        case psid_align_content: case psid_caption_side: case psid_overflow_wrap:
            return true;
        default:
            return false;
    }
}

// The length properties of the table: flags and keywords.
bool LengthRule(int32_t id, int32_t& flags, std::string_view& keywords) {
    // Cleared first, so a rule without keywords need not mention them. When the result is false,
    // flags is left as the caller had it and must not be read.
    keywords = {};
    switch (id) {
        // The keywords are stored as predefined indexes, so their order is fixed by the readers of
        // the value, just as in the tables above.
        case psid_z_index: flags = kCssLengthInteger; keywords = "auto"; return true;
        case psid_text_indent: flags = kCssLengthOrPercent; return true;
        case psid_padding_top: case psid_padding_right: case psid_padding_bottom: case psid_padding_left:
            flags = kCssNonNegativeLengthOrPercent;
            return true;
        // Offsets and margins may be negative, unlike padding and the sizes below, which use the
        // non-negative flags.
        case psid_top: case psid_right: case psid_bottom: case psid_left: case psid_margin_top:
        case psid_margin_right: case psid_margin_bottom: case psid_margin_left:
            flags = kCssLengthOrPercent;
            keywords = "auto";
            return true;
        case psid_width: case psid_height: case psid_min_width: case psid_min_height:
            flags = kCssNonNegativeLengthOrPercent;
            keywords = "auto;fit-content;min-content;max-content";
            return true;
        // Index 0 is none here but auto for the width and minimum properties above; the other
        // three keywords keep the same indexes in both lists.
        case psid_max_width: case psid_max_height:
            flags = kCssNonNegativeLengthOrPercent;
            keywords = "none;fit-content;min-content;max-content";
            return true;
        case psid_line_height: flags = kCssLineHeightLength; keywords = "normal"; return true;
        case psid_font_size:
            flags = kCssNonNegativeLengthOrPercent;
            // Index 3, for example, is medium, and the two relative words come last, at 7 and 8.
            keywords = "xx-small;x-small;small;medium;large;x-large;xx-large;smaller;larger";
            return true;
        case psid_text_decoration_thickness:
            flags = kCssNonNegativeLengthOrPercent;
            keywords = "auto;from-font";
            return true;
        // The flex shorthand reads its basis with a list of its own that must match this one word
        // for word, since both store indexes under psid_flex_basis.
        case psid_flex_basis:
            flags = kCssNonNegativeLengthOrPercent;
            keywords = "auto;content;fit-content;min-content;max-content";
            return true;
        case psid_row_gap: case psid_column_gap:
            flags = kCssNonNegativeLengthOrPercent;
            keywords = "normal";
            return true;
        default: return false;
    }
}

// Asked only after the switch, for ids that had no case of their own there.
bool IsSvgPresentationText(int32_t id) {
    return id == psid_fill || id == psid_stroke || id == psid_stroke_width || id == psid_fill_opacity ||
           id == psid_stroke_opacity || id == psid_fill_rule;
}

}  // namespace

bool GetLengthRule(int32_t id, int32_t& flags, std::string_view& keywords) { return LengthRule(id, flags, keywords); }

// Sets list in both outcomes: to an empty view for an id that is not built in or has no keywords.
// Callers may therefore ignore the result and use the view.
bool GetKeywordList(int32_t id, std::string_view& list) {
    list = IsBuiltIn(id) ? Tables().keywords[static_cast<size_t>(id)] : std::string_view();
    return !list.empty();
}

// The pointer leads into the static tables, so it stays valid for the rest of the run and the
// caller does not own it. Null means the id has no entry, which is different from an empty list.
const std::vector<int32_t>* ShorthandLonghands(int32_t id) {
    if (!IsBuiltIn(id) || !Tables().isShorthand[static_cast<size_t>(id)]) return nullptr;
    return &Tables().longhands[static_cast<size_t>(id)];
}

// Has no list to give away, so tokens that must be kept unparsed are copied from values.
// ParseGridLinePair uses this to send each half of its value to a longhand.
void TGlimmetStyle::AddParsedProperty(int32_t id, TGlimmetCssTokenSpan values, std::string_view baseUrl,
                                      bool important) {
    DispatchProperty(id, values, nullptr, baseUrl, important);
}

// Runs its steps in a fixed order, and the first that applies ends the work. owned, when given,
// must hold the same tokens as values; it is emptied only if the tokens are stored unparsed. With
// mayDefer false the test for var() and relative math is skipped and the value goes on to the
// grammars. A built-in value that fits no rule is dropped.
void TGlimmetStyle::DispatchProperty(int32_t id, TGlimmetCssTokenSpan values, TGlimmetCssTokenList* owned,
                                     std::string_view baseUrl, bool important, bool mayDefer,
                                     std::string_view writtenName) {
    // Built-in names are never custom: only the others need their text looked at, which a
    // sheet's many custom properties would each fetch from far away unless it was given.
    const std::string_view name = IsBuiltIn(id)            ? std::string_view()
                                  : !writtenName.empty() ? writtenName
                                                         : std::string_view(StringIdName(id));
    // False for each built-in id, whose name was left empty above. A built-in property thus never
    // gets past the next test with an empty value, and the cases below may read values[0].
    const bool customName = name.starts_with("--");
    // 1. An empty value stores nothing, except for a custom property.
    if (values.empty() && !customName) return;
    // Both waits below are for functions: most values have none, and a reader that saw
    // neither a var() nor a relative unit inside one says so.
    bool hasChildren = false;
    // Stays false when deferring is not wanted, which also spares the deeper search below.
    if (mayDefer)
        for (const auto& item : values) hasChildren = hasChildren || (item != nullptr && item->HasChildren());
    // The second argument is true only while no metrics are set. Once they are, relative math can
    // be worked out at once and need not wait.
    const TGlimmetDeferredValue deferred =
        hasChildren ? FindDeferredValue(values, CalcMetricsSlot() == nullptr) : TGlimmetDeferredValue::None;
    // 2. var(): stored unparsed until the element resolves it.
    if (deferred == TGlimmetDeferredValue::VarCall) {
        // Stored under the declared id, since aliases are mapped further down. The two flags at
        // the end set this value apart as one holding a var().
        StoreValue(id, TokensValue(values, owned, baseUrl, important, true, false));
        return;
    }
    // 3. Math with font- or viewport-relative units waits for the metrics.
    if (deferred == TGlimmetDeferredValue::RelativeMath) {
        // The flags are the other way round here: no var(), but deferred. A value with both is
        // treated as a var() value, as that test comes first.
        StoreValue(id, TokensValue(values, owned, baseUrl, important, false, true));
        return;
    }
    // 4. Aliases.
    const int32_t declaredId = id;
    // The declared id is kept because overflow and overflow-y are the same id from here on, and
    // step 6 has to tell them apart.
    id = AliasOf(id);
    // Null unless there is exactly one token. Rules for one-value properties are handed this
    // pointer, so the helpers they call must cope with null; the reads of single->Number below
    // rely on IsNumber having refused it.
    const TGlimmetCssToken* single = values.size() == 1 ? values[0].get() : nullptr;
    // 5. inherit, the one CSS-wide keyword with a general meaning.
    if (IsIdentNamed(single, "inherit")) {
        // Comes before the grammars, so it covers shorthands and longhands alike, and the id is
        // already the aliased one. Only a lone inherit counts; next to other tokens it is left to
        // the grammar.
        AddExpanded(id, important);
        return;
    }
    // 6. overflow itself: one keyword also sets overflow-x; two set overflow-x and overflow.
    if (declaredId == psid_overflow) {
        // Both words are checked before either is stored. "hidden scroll" gives overflow-x 1 and
        // overflow 2, the first word being the horizontal axis.
        if (values.size() == 2) {
            int32_t x, y;
            if (ParseCssKeyword(values[0].get(), kOverflowKeywords, 0, x) &&
                ParseCssKeyword(values[1].get(), kOverflowKeywords, 0, y)) {
                StoreValue(psid_overflow_x, MakeKeywordValue(x, important));
                StoreValue(psid_overflow, MakeKeywordValue(y, important));
            }
            return;
        }
        int32_t x;
        // No return here: overflow itself is a keyword property and is stored by step 7.
        // "overflow-y: hidden" skips this whole step, so it leaves overflow-x alone.
        if (ParseCssKeyword(single, kOverflowKeywords, 0, x)) StoreValue(psid_overflow_x, MakeKeywordValue(x, important));
    }
    // 7. The property table.
    if (IsBuiltIn(id)) {
        if (IsKeywordProperty(id)) {
            std::string_view list;
            GetKeywordList(id, list);
            int32_t index = CssKeywordIndex(single, list);
            // Only display and visibility understand initial. The enumerators are used as list
            // indexes, so they must agree with the keyword table; inline, for one, stands at
            // position 2 there.
            if (index < 0 && IsIdentNamed(single, "initial")) {
                if (id == psid_display) index = static_cast<int32_t>(TGlimmetDisplay::Inline);
                else if (id == psid_visibility) index = kVisibilityVisible;
            }
            // The font-style list has no entry for oblique, so it is stored as italic.
            if (index < 0 && id == psid_font_style && IsIdentNamed(single, "oblique")) index = kFontStyleItalic;
            // An unknown word, or a count other than one, stores nothing, and the value from an
            // earlier declaration is not touched.
            if (index < 0) return;
            // Every caps variant beyond small-caps is drawn as small-caps.
            if (id == psid_font_variant && index > kFontVariantSmallCaps) index = kFontVariantSmallCaps;
            StoreValue(id, MakeKeywordValue(index, important));
            return;
        }
        int32_t flags;
        std::string_view keywords;
        if (LengthRule(id, flags, keywords)) {
            TGlimmetCssLength length;
            // A length that does not parse still ends the work at the return below, so no later
            // rule gets a second try at the property.
            if (ParseCssLength(single, flags, keywords, length)) StoreValue(id, MakeLengthValue(length, important));
            return;
        }
        // Keyword and length properties have returned by now, so a case for one of them would
        // never run. Each case returns whether or not its value parsed; only ids without a case go
        // on to step 8.
        switch (id) {
            case psid_background: ParseBackgroundShorthand(*this, values, baseUrl, important); return;
            case psid_background_image: ParseBackgroundImages(*this, values, baseUrl, important); return;
            case psid_background_position: ParseBackgroundPositions(*this, values, important); return;
            case psid_background_size: ParseBackgroundSizes(*this, values, important); return;
            case psid_background_repeat: case psid_background_attachment: case psid_background_origin:
            // These take one keyword per layer and share one parser, which finds its list by the
            // id passed on.
            case psid_background_clip:
                ParseBackgroundKeywordLayers(*this, id, values, important);
                return;
            case psid_list_style: ParseListStyle(*this, values, baseUrl, important); return;
            case psid_font: ParseFontShorthand(*this, values, important); return;
            case psid_font_family: {
                std::string families;
                // Families are stored as one text, not as a list. The 0 is the token to start at,
                // as this property has nothing before the names.
                if (ParseFontFamily(values, 0, families)) StoreValue(id, MakeTextValue(std::move(families), important));
                return;
            }
            case psid_text_decoration: ParseTextDecoration(*this, values, important); return;
            case psid_text_emphasis: ParseTextEmphasis(*this, values, important); return;
            case psid_border: ParseBorderShorthand(*this, values, important); return;
            case psid_border_top: case psid_border_right: case psid_border_bottom: case psid_border_left:
                // The id goes along because the parser works out the side from its distance to
                // psid_border_top.
                ParseBorderSide(*this, id, values, important);
                return;
            case psid_outline: ParseOutlineShorthand(*this, values, important); return;
            case psid_border_radius: ParseBorderRadius(*this, values, important); return;
            case psid_flex: ParseFlexShorthand(*this, values, important); return;
            case psid_flex_flow: ParseFlexFlow(*this, values, important); return;
            case psid_align_items: case psid_align_self: case psid_justify_items: case psid_justify_self:
                ParseAlignment(*this, id, values, important);
                return;
            case psid_grid_template_columns: case psid_grid_template_rows:
                ParseGridTemplate(*this, id, values, important);
                return;
            case psid_grid_column: case psid_grid_row: ParseGridLinePair(*this, id, values, important); return;
            case psid_grid_column_start: case psid_grid_column_end: case psid_grid_row_start:
            case psid_grid_row_end: {
                TGlimmetCssLength line;
                if (ParseGridLine(values, line)) StoreValue(id, MakeLengthValue(line, important));
                return;
            }
            case psid_gap: {
                TGlimmetCssLength gaps[4];
                const int32_t n = ParseLengths(values, kCssNonNegativeLengthOrPercent, "normal", gaps);
                if (n == 0) return;
                StoreValue(psid_row_gap, MakeLengthValue(gaps[0], important));
                // A single length serves both gaps: "10px" gives row 10px and column 10px, "10px
                // 20px" gives row 10px and column 20px.
                StoreValue(psid_column_gap, MakeLengthValue(gaps[n >= 2 ? 1 : 0], important));
                return;
            }
            case psid_margin: {
                TGlimmetCssLength sides[4];
                // A count of 0 means a token did not fit and nothing is stored. Otherwise
                // StoreFourSides gets the count along with the array, as only the first n entries
                // were written.
                if (const int32_t n = ParseLengths(values, kCssLengthOrPercent, "auto", sides))
                    StoreFourSides(*this, psid_margin_top, sides, n, important);
                return;
            }
            case psid_padding: {
                TGlimmetCssLength sides[4];
                // Differs from margin in two ways: negative lengths are refused and there is no
                // auto.
                if (const int32_t n = ParseLengths(values, kCssNonNegativeLengthOrPercent, {}, sides))
                    StoreFourSides(*this, psid_padding_top, sides, n, important);
                return;
            }
            case psid_border_width: {
                TGlimmetCssLength sides[4];
                if (const int32_t n = ParseBorderWidths(values, sides))
                    StoreFourSides(*this, psid_border_top_width, sides, n, important);
                return;
            }
            case psid_border_style: {
                int32_t sides[4];
                if (const int32_t n = ParseKeywords(values, kCssBorderStyleKeywords, sides))
                    StoreFourSides(*this, psid_border_top_style, sides, n, important);
                return;
            }
            case psid_border_color: {
                TGlimmetWebColor sides[4];
                if (const int32_t n = ParseColors(values, sides))
                    StoreFourSides(*this, psid_border_top_color, sides, n, important);
                return;
            }
            case psid_border_top_width: case psid_border_right_width: case psid_border_bottom_width:
            // Outline width shares the border's own width reader, so these ids are absent from
            // LengthRule and look-ups through GetLengthRule return false for them.
            case psid_border_left_width: case psid_outline_width: {
                TGlimmetCssLength width;
                if (ParseBorderWidth(single, width)) StoreValue(id, MakeLengthValue(width, important));
                return;
            }
            case psid_outline_style: {
                int32_t index;
                // The outline style has no entry in the keyword tables, so the border style list
                // is named here directly.
                if (ParseCssKeyword(single, kCssBorderStyleKeywords, 0, index))
                    StoreValue(id, MakeKeywordValue(index, important));
                return;
            }
            case psid_border_spacing: {
                TGlimmetCssLength x, y;
                if (ParseLengthPair(values, kCssNonNegativeLength, x, y)) {
                    // The first length is the horizontal distance, whereas in gap the first is the
                    // distance between rows.
                    StoreValue(psid__glimmet_border_spacing_x, MakeLengthValue(x, important));
                    StoreValue(psid__glimmet_border_spacing_y, MakeLengthValue(y, important));
                }
                return;
            }
            case psid_border_top_left_radius: case psid_border_top_right_radius:
            case psid_border_bottom_right_radius: case psid_border_bottom_left_radius: {
                TGlimmetCssLength x, y;
                if (ParseLengthPair(values, kCssNonNegativeLengthOrPercent, x, y)) {
                    // The corner's own name followed by "-x" and "-y".
                    const int32_t corner = id - psid_border_top_left_radius;
                    // For the bottom-left corner the offset is 3, which leads to its own "-x" and
                    // "-y" ids; the assertions near the tables hold this numbering in place.
                    StoreValue(psid_border_top_left_radius_x + corner, MakeLengthValue(x, important));
                    StoreValue(psid_border_top_left_radius_y + corner, MakeLengthValue(y, important));
                }
                return;
            }
            case psid_border_radius_x: case psid_border_radius_y: {
                TGlimmetCssLength corners[4];
                // One axis for all four corners, with the same length rules as the full radius
                // shorthand, but without a slash.
                if (const int32_t n = ParseLengths(values, kCssNonNegativeLengthOrPercent, {}, corners))
                    StoreFourSides(*this, id == psid_border_radius_x ? psid_border_top_left_radius_x
                                                                     : psid_border_top_left_radius_y,
                                   corners, n, important);
                return;
            }
            case psid_color: {
                // For the color property itself, currentcolor means the inherited colour, so it
                // takes the same path as inherit instead of being stored as a colour.
                if (IsIdentNamed(single, "currentcolor")) {
                    AddExpanded(id, important);
                    return;
                }
                TGlimmetWebColor color;
                if (ParseCssColor(single, color)) StoreValue(id, MakeColorValue(color, important));
                return;
            }
            case psid_background_color: case psid_outline_color: case psid_border_top_color:
            case psid_border_right_color: case psid_border_bottom_color: case psid_border_left_color: {
                TGlimmetWebColor color;
                if (ParseCssColor(single, color)) StoreValue(id, MakeColorValue(color, important));
                return;
            }
            case psid_text_decoration_color: case psid_text_emphasis_color: {
                TGlimmetWebColor color;
                // These two also accept what ParseColorOrAuto knows beyond a plain colour, which
                // the group above does not.
                if (ParseColorOrAuto(single, color)) StoreValue(id, MakeColorValue(color, important));
                return;
            }
            case psid_font_weight: {
                TGlimmetCssLength weight;
                // Stored as a length and not as a keyword index, unlike the other font keywords,
                // so whoever reads the weight has to expect that kind of value.
                if (ParseFontWeight(single, weight)) StoreValue(id, MakeLengthValue(weight, important));
                return;
            }
            case psid_flex_grow: case psid_flex_shrink:
                // A negative factor drops the declaration, while opacity below pulls its number
                // into range instead.
                if (IsNumber(single) && single->Number >= 0) StoreValue(id, MakeNumberValue(single->Number, important));
                return;
            case psid_opacity:
                if (IsNumber(single)) {
                    // Out-of-range numbers are legal and are clamped: 1.5 is stored as 1 and -0.2
                    // as 0.
                    StoreValue(id, MakeNumberValue(std::clamp(single->Number, 0.0f, 1.0f), important));
                } else if (single != nullptr && single->TokenType == kCssPercentage) {
                    // Clamped as a percentage first and then divided, so 50% becomes 0.5 and 150%
                    // becomes 1.
                    StoreValue(id, MakeNumberValue(std::clamp(single->Number, 0.0f, 100.0f) / 100.0f, important));
                }
                return;
            case psid_aspect_ratio: {
                // first and last enclose the tokens that are left once an auto at one end is taken
                // off. For "auto 16 / 9" they are 1 and 4, three tokens, and the ratio is about
                // 1.78. A lone auto leaves none and stores nothing.
                size_t first = 0, last = values.size();
                if (IsIdentNamed(values[0].get(), "auto")) ++first;
                else if (IsIdentNamed(values[last - 1].get(), "auto")) --last;
                float ratio;
                if (last - first == 1 && IsNumber(values[first].get())) {
                    ratio = values[first]->Number;
                } else if (last - first == 3 && IsNumber(values[first].get()) &&
                           CssDelimiterChar(values[first + 1].get()) == '/' && IsNumber(values[first + 2].get()) &&
                           values[first]->Number > 0 && values[first + 2]->Number > 0) {
                    ratio = values[first]->Number / values[first + 2]->Number;
                } else {
                    return;
                }
                // A single number has not been tested for its sign yet, so 0 and negative ratios
                // are stopped here. The clamp also catches a quotient that overflowed to infinity,
                // which is stored as 1e7.
                if (ratio > 0) StoreValue(id, MakeNumberValue(std::clamp(ratio, 1e-7f, 1e7f), important));
                return;
            }
            case psid_order:
                // Only numbers marked as integers count, the same test IsInteger makes for grid
                // lines.
                if (IsNumber(single) && single->IsNumberType == 0) {
                    // Worked out in double, because a float cannot hold 2147483647: the nearest
                    // one is 2147483648, which no longer fits int32_t, and converting it would be
                    // undefined. In double both limits are exact, so the clamp makes the cast well
                    // defined.
                    const double rounded = std::nearbyint(static_cast<double>(single->Number));
                    StoreValue(id, MakeKeywordValue(static_cast<int32_t>(std::clamp(rounded, -2147483648.0, 2147483647.0)),
                                                    important));
                }
                return;
            case psid_content: case psid_cursor: case psid_transform: case psid_transform_origin:
            case psid_text_emphasis_style:
                // The grammars of these properties are not checked here; all tokens are joined
                // into one text, so a value that makes no sense is stored as well.
                StoreValue(id, MakeTextValue(CssTokensToText(values, 0, -1, true), important));
                return;
            case psid_counter_reset: case psid_counter_increment: {
                std::vector<std::string> texts;
                // One text per token, null tokens skipped: "a 2 b" gives the three texts a, 2 and
                // b, and pairing names with numbers is left to the reader of the list.
                texts.reserve(values.size());
                for (const auto& item : values)
                    if (item != nullptr) texts.push_back(CssTokenToText(*item, true));
                StoreValue(id, MakeTextListValue(std::move(texts), important));
                return;
            }
            case psid_list_style_image: {
                std::string address;
                if (ParseImageAddress(single, address)) {
                    // The address and the base it belongs to are stored side by side with the same
                    // importance. Storing only one would leave an address matched with the base of
                    // another declaration.
                    StoreValue(psid_list_style_image, MakeTextValue(std::move(address), important));
                    StoreValue(psid_list_style_image_baseurl, MakeTextValue(std::string(baseUrl), important));
                }
                return;
            }
            case psid_text_decoration_line:
                // Gets the whole token list, since several words may be given, and stores the
                // result as a number. There is no failure path here: whatever ParseDecorationLine
                // returns is stored.
                StoreValue(id, MakeKeywordValue(static_cast<int32_t>(ParseDecorationLine(values)), important));
                return;
            case psid_text_emphasis_position:
                // Likewise takes all tokens and stores whatever comes back, so this property has a
                // keyword list in the tables but does not follow the one-keyword path.
                StoreValue(id, MakeKeywordValue(static_cast<int32_t>(ParseEmphasisPosition(values)), important));
                return;
            default:
                // Leads on to step 8 and, for built-in ids that are not listed there, to no store
                // at all.
                break;
        }
        // 8. The SVG presentation properties keep their text.
        if (IsSvgPresentationText(id)) {
            // The tokens are joined to text without a check of colour or number, so a reader of
            // these values has to do the parsing and handle what does not fit.
            StoreValue(id, MakeTextValue(CssTokensToText(values, 0, -1, true), important));
            return;
        }
    }
    // 9. Custom properties behind the custom-value test; 10. anything else stores nothing.
    if (customName && name.size() >= 3 && (values.empty() || IsValidDeclarationValue(values, 0)))
        StoreValue(id, TokensValue(values, owned, baseUrl, important, false, false));
}

}  // namespace quenvail::html
