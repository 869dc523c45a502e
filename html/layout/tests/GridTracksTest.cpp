// Grid track sizing on its own: templates into tracks (minmax entries, the 1000-track cut),
// the sizing of one axis from item contributions (fixed, percentage, content-sized, fr and
// minmax tracks, definite and indefinite axes, gaps), the free-space rounds, and which items
// the column measuring lays out and how; and the same rules on laid-out pages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/css/Glimmet.Style.Shorthands.h"
#include "html/dom/tests/StyledTree.h"
#include "html/layout/Glimmet.GridTracks.h"
#include "html/layout/tests/LayoutPage.h"
#include "html/layout/tests/TestLengths.h"

namespace quenvail::html {
namespace {

using testing::MakeStyledTree;

using lengthtest::kAuto;
using lengthtest::Pct;
using lengthtest::Px;

// A content-sized entry that is not auto. The table below relies on the difference: when auto
// tracks are stretched, a track of this kind stays at its content size.
const TGlimmetCssLength kMinContent = MakePredefinedLength(1);
// The marker takes up an entry of its own, and the two lengths after it are the minimum and
// maximum, so one minmax track costs three entries. It is itself a predefined length, which is why
// a marker without two followers can still be read as a track.
const TGlimmetCssLength kMinMax = MakePredefinedLength(kGridMinmaxMarker);
TGlimmetCssLength Fr(float v) { return MakeCssLength(TGlimmetCssUnits::cssUnitsFr, v); }

// The template goes in by pointer because null is a valid input meaning no template; the tests
// that need that case call BuildTemplateTracks directly.
TGlimmetGridTracks Tracks(const std::vector<TGlimmetCssLength>& entries) {
    TGlimmetGridTracks tracks;
    BuildTemplateTracks(&entries, tracks);
    return tracks;
}

// An item on tracks [start, end) giving min and max (max defaults to min).
TGlimmetGridContribution Item(int32_t start, int32_t end, float min, float max = -1) {
    // A negative max means "not given", so 0 remains usable as a real size. Item(0, 1, 5) gives 5
    // for both sizes, while Item(0, 1, 5, 10) keeps them apart.
    return {start, end, min, max < 0 ? min : max, true};
}

std::vector<float> Sizes(const TGlimmetGridTracks& tracks) {
    std::vector<float> out;
    for (const TGlimmetGridTrack& t : tracks) out.push_back(t.BaseSize);
    return out;
}

std::vector<float> Positions(const TGlimmetGridTracks& tracks) {
    std::vector<float> out;
    for (const TGlimmetGridTrack& t : tracks) out.push_back(t.Position);
    return out;
}

// The size check must be fatal because the loop indexes both vectors by the same i. An ASSERT
// leaves just this helper, so the calling test carries on with its next check. The 0.01 tolerance
// absorbs float rounding from dividing space among tracks.
void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected, const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 0.01) << what << " track " << i;
}

TEST(GridTracksTest, TemplateFromStyleGivesFixedAndFrColumnsAtTheirPositions) {
    auto styled = MakeStyledTree("<div id=g></div>", "#g{display:grid;grid-template-columns:100px 1fr 2fr}");
    TGlimmetGridTracks columns;
    BuildTemplateTracks(styled->Css("g").gridTemplateColumns.get(), columns);
    ASSERT_EQ(columns.size(), 3u);
    // With no items and no gap, the fixed track takes 100 of the 400, and the remaining 300 is
    // split over 3 fr: 100 per fr, so 100 and 200.
    SizeTracks(columns, {}, 0, true, true, 400);
    ExpectNear(Sizes(columns), {100, 100, 200}, "sizes");
    ExpectNear(Positions(columns), {0, 100, 200}, "positions");
    EXPECT_FLOAT_EQ(SpanSize(columns, 0, 3), 400);
    EXPECT_FLOAT_EQ(FreeSpace(columns, 400, 0), 0);
}

TEST(GridTracksTest, TemplatesAreCutAtAThousandTracksAndAShortMinmaxIsAnOrdinaryEntry) {
    std::vector<TGlimmetCssLength> long_(1500, Px(1));
    EXPECT_EQ(Tracks(long_).size(), kGridMaxTemplateTracks);

    // A minmax that still fits as the thousandth track is read whole.
    std::vector<TGlimmetCssLength> lastMinmax(999, Px(1));
    // The limit counts tracks and not entries: the marker is entry 1000 and its two lengths are
    // entries 1001 and 1002, yet together they form track 1000. Px(7) would be track 1001 and is
    // dropped, so back() is the minmax track.
    lastMinmax.insert(lastMinmax.end(), {kMinMax, Px(5), Fr(1), Px(7)});
    TGlimmetGridTracks tracks = Tracks(lastMinmax);
    ASSERT_EQ(tracks.size(), 1000u);
    EXPECT_TRUE(tracks.back().IsMinMax);
    EXPECT_FLOAT_EQ(tracks.back().MinLength.Value(), 5);
    // The maximum of a minmax is kept in Size, where a plain entry keeps its only length, and the
    // minimum goes to MinLength.
    EXPECT_EQ(tracks.back().Size.Units(), TGlimmetCssUnits::cssUnitsFr);

    // A marker among the last two entries is a track of its own, sized by content.
    for (const auto& entries : {std::vector{Px(10), kMinMax, Px(20)}, std::vector{Px(10), Px(20), kMinMax}}) {
        tracks = Tracks(entries);
        ASSERT_EQ(tracks.size(), 3u);
        // Px(10) and Px(20) are not predefined lengths, so testing entry 1 tells which of the two
        // lists this is. Entry and track indexes agree here because no entry is absorbed into a
        // minmax.
        const size_t marker = entries[1].IsPredefined() ? 1 : 2;
        EXPECT_FALSE(tracks[marker].IsMinMax);
        EXPECT_TRUE(tracks[marker].Size.IsPredefined());
        // Stretching is off so that the leftover space, 100 - 10 - 20 - 33 = 37, cannot widen the
        // marker track and hide its content size of 33.
        SizeTracks(tracks, std::vector{Item(int32_t(marker), int32_t(marker) + 1, 33)}, 0, true, false, 100);
        EXPECT_NEAR(tracks[marker].BaseSize, 33, 0.01);
    }

    // No template, no tracks; a rebuild starts over.
    tracks = Tracks({Px(1), Px(2)});
    // The vector still holds two tracks at this point, so the call has to clear it and not just
    // return early on null.
    BuildTemplateTracks(nullptr, tracks);
    EXPECT_TRUE(tracks.empty());
}

TEST(GridTracksTest, AxisSizingCases) {
    // One row of the table. Apart from the label and the expected sizes, the fields follow the
    // argument order of SizeTracks, with the template entries standing in for the tracks.
    struct Case {
        const char* what;
        std::vector<TGlimmetCssLength> entries;
        // Listing order is not processing order: in the single-span case the item across both
        // tracks is listed first, yet the 80 of the later single-track item is applied before it.
        // The spanning 100 then adds its missing 20 to the second track, as the first is already
        // at its limit.
        std::vector<TGlimmetGridContribution> items;
        float gap;
        // When definite is false the rows pass 0 as the available size; fr tracks are then sized
        // from their items, and a percentage falls back to content.
        bool definite, stretchAuto;
        float available;
        std::vector<float> sizes;
    };
    const auto minmax = [](TGlimmetCssLength a, TGlimmetCssLength b) { return std::vector{kMinMax, a, b}; };
    // The first list is taken by value, so the copy can be extended and returned while the
    // caller's entries stay untouched.
    auto concat = [](std::vector<TGlimmetCssLength> a, const std::vector<TGlimmetCssLength>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Some rows traced. Rounds up to limits 10, 50 and 100 with 130 free: an equal share is 43.3,
    // the first track stops at 10, the other two would get 60 each, the second stops at 50, and 70
    // is left for the third. Spanning item of 100 with gap 10: less the fixed 40 and two gaps, 40
    // remains, 20 per intrinsic track. The {200, 140, 60} row: minimums 60, 0 and 60 leave 280 of
    // 400; the third track is at its limit, so the others gain 140 each.
    const std::vector<Case> cases = {
        {"fr column keeps its content size, the other takes the rest", {Fr(1), Fr(1)}, {Item(0, 1, 200)}, 0, true,
         true, 300, {200, 100}},
        {"fr shares after content", {Fr(1), Fr(2), Fr(1)}, {Item(0, 1, 50)}, 0, true, true, 400, {100, 200, 100}},
        {"factors below 1 divide by 1: 0.5fr takes half", {Fr(0.5f)}, {}, 0, true, true, 400, {200}},
        {"0.25fr and 0.25fr take a quarter each", {Fr(0.25f), Fr(0.25f)}, {}, 0, true, true, 400, {100, 100}},
        {"minmax(100px, 1fr) stays at 100 in a narrow axis", minmax(Px(100), Fr(1)), {}, 0, true, true, 50, {100}},
        {"minmax(100px, 1fr) grows as a flexible track", minmax(Px(100), Fr(1)), {}, 0, true, true, 400, {400}},
        {"minmax(100px, 1fr) beside 1fr keeps 100", concat(minmax(Px(100), Fr(1)), {Fr(1)}), {}, 0, true, true, 150,
         {100, 50}},
        {"fixed and percentage columns, gaps taken from the fr share", {Px(50), Pct(25), Fr(1)}, {}, 10, true, true,
         400, {50, 100, 230}},
        {"auto columns grow to max-content, then share what is free", {kAuto, kAuto}, {Item(0, 1, 5, 10), Item(1, 2, 5, 30)},
         0, true, true, 100, {40, 60}},
        {"auto columns without stretching stop at max-content", {kAuto, kAuto}, {Item(0, 1, 5, 10), Item(1, 2, 5, 30)},
         0, true, false, 100, {10, 30}},
        {"free space in rounds up to each limit", {kAuto, kAuto, kAuto},
         {Item(0, 1, 0, 10), Item(1, 2, 0, 50), Item(2, 3, 0, 100)}, 0, true, false, 130, {10, 50, 70}},
        {"no free space: content-sized tracks keep their minimum", {kAuto, kAuto},
         {Item(0, 1, 20, 100), Item(1, 2, 30, 100)}, 0, true, false, 10, {20, 30}},
        {"a spanning item grows both intrinsic tracks equally", {kMinContent, kMinContent, Px(40)},
         {Item(0, 3, 100)}, 10, true, false, 1000, {20, 20, 40}},
        {"a spanning item leaves the auto track to the fr track", {kAuto, Fr(1)}, {Item(0, 2, 300)}, 0, true, true,
         250, {0, 300}},
        // A spanning item grows the tracks still below their growth limits first (CSS Grid
        // 1, 11.5.1, "distribute extra space").
        {"single-span items before spanning ones, which fill tracks below their limits", {kAuto, kAuto},
         {Item(0, 2, 100), Item(0, 1, 80)}, 0, false, false, 0, {80, 20}},
        // An unlimited track takes a spanning item's widest first; its limit set, it takes
        // the later items' widest first too (CSS Grid 1, 11.5 steps 3.5 to 3.7).
        {"an item across content-sized tracks grows first those no single-span item limited",
         {kAuto, kAuto, kAuto}, {Item(0, 1, 60, 270), Item(2, 3, 60), Item(0, 2, 50, 200), Item(0, 3, 40, 520)}, 0,
         true, true, 400, {200, 140, 60}},
        {"a spanning item grows flexible tracks by their factors", {Fr(1), Fr(3)}, {Item(0, 2, 100)}, 0, false,
         false, 0, {25, 75}},
        {"a 0fr track is flexible and takes no share", concat(minmax(Px(0), Fr(0)), {Fr(1)}), {Item(0, 1, 44)}, 0,
         true, true, 100, {0, 100}},
        {"free space stretches auto tracks only", {kAuto, kMinContent}, {Item(0, 1, 10), Item(1, 2, 10)}, 0, true,
         true, 100, {90, 10}},
        {"items off the tracks or not definite count for nothing", {kAuto},
         {Item(-1, 1, 500), Item(0, 2, 500), Item(1, 1, 500)}, 0, true, false, 0, {0}},
        {"indefinite rows: fr tracks grow to the largest size per fr", {Fr(1), Fr(2), kAuto},
         {Item(0, 1, 50), Item(1, 2, 60), Item(2, 3, 7)}, 0, false, false, 0, {50, 100, 7}},
        {"indefinite rows: a percentage row is sized like auto", {Pct(50), Px(10)}, {Item(0, 1, 33)}, 0, false, false,
         0, {33, 10}},
        {"definite rows resolve the percentage", {Pct(50), Px(10)}, {Item(0, 1, 33)}, 0, true, false, 200, {100, 10}},
        {"a fixed maximum bounds the growth", concat(minmax(kAuto, Px(30)), {kAuto}),
         {Item(0, 1, 10, 100), Item(1, 2, 10, 20)}, 0, true, false, 200, {30, 20}},
    };
    for (const Case& c : cases) {
        // The tracks are built anew for each row because SizeTracks writes its results into them.
        TGlimmetGridTracks tracks = Tracks(c.entries);
        SizeTracks(tracks, c.items, c.gap, c.definite, c.stretchAuto, c.available);
        ExpectNear(Sizes(tracks), c.sizes, c.what);
    }
}

TEST(GridTracksTest, PositionsSpansAndStartsCountTheGaps) {
    TGlimmetGridTracks tracks = Tracks({Px(100), Px(100), Px(100)});
    SizeTracks(tracks, {}, 10, true, false, 400);
    ExpectNear(Positions(tracks), {0, 110, 220}, "positions");
    // A span includes the gaps inside it but none at its edges: 3 * 100 + 2 * 10 = 320, while the
    // single track below is a plain 100.
    EXPECT_FLOAT_EQ(SpanSize(tracks, 0, 3), 320);
    EXPECT_FLOAT_EQ(SpanSize(tracks, 1, 2), 100);
    EXPECT_FLOAT_EQ(SpanSize(tracks, -5, 50), 320);  // clamped to the tracks
    // Empty and reversed spans both give 0, so a caller gets no negative size from swapped ends.
    EXPECT_FLOAT_EQ(SpanSize(tracks, 2, 2), 0);
    EXPECT_FLOAT_EQ(SpanSize(tracks, 3, 1), 0);
    EXPECT_FLOAT_EQ(TrackStart(tracks, 2), 220);
    EXPECT_FLOAT_EQ(TrackStart(tracks, 7), 320);   // past the end: the end of the last track
    // A negative index is treated like one past the end and gives 320, not 0.
    EXPECT_FLOAT_EQ(TrackStart(tracks, -1), 320);
    EXPECT_FLOAT_EQ(TrackStart({}, 3), 0);
    // 400 less three tracks of 100 and the two gaps between them leaves 80.
    EXPECT_FLOAT_EQ(FreeSpace(tracks, 400, 10), 80);
    // Without tracks there are no gaps to subtract, so the whole size stays free; counting gaps as
    // tracks minus one would wrongly add 10 here.
    EXPECT_FLOAT_EQ(FreeSpace({}, 400, 10), 400);
    // A negative gap is raised to 0, a percentage is taken of the given size, and auto counts as
    // no gap.
    EXPECT_FLOAT_EQ(UsedGap(Px(-4), 100), 0);
    EXPECT_FLOAT_EQ(UsedGap(Pct(10), 300), 30);
    EXPECT_FLOAT_EQ(UsedGap(kAuto, 300), 0);
}

TEST(GridTracksTest, AThousandOnePixelColumnsWithManyItemsSizeQuickly) {
    // The template asks for 2000 tracks, so the cut keeps the 1px half and drops the auto half.
    // That is why the sizes checked below are all 1.
    auto styled = MakeStyledTree("<div id=g></div>", "#g{display:grid;grid-template-columns:repeat(1000, 1px) "
                                                     "repeat(1000, auto)}");
    TGlimmetGridTracks columns;
    BuildTemplateTracks(styled->Css("g").gridTemplateColumns.get(), columns);
    ASSERT_EQ(columns.size(), 1000u);
    std::vector<TGlimmetGridContribution> items;
    items.reserve(100000);
    // Items span one to three tracks and wrap around the 1000 columns. Some reach past the last
    // one: i = 998 gives [998, 1001), which the sizing has to cope with.
    for (int32_t i = 0; i < 100000; ++i) items.push_back(Item(i % 1000, i % 1000 + 1 + i % 3, 5));
    SizeTracks(columns, items, 2, true, true, 100000);
    // A fatal check stops at the first wrong track instead of reporting up to a thousand failures.
    for (const TGlimmetGridTrack& t : columns) ASSERT_FLOAT_EQ(t.BaseSize, 1);
    EXPECT_FLOAT_EQ(SpanSize(columns, 0, 1000), 1000 + 999 * 2);
}

TEST(GridTracksTest, ColumnMeasuringLaysOutOnlyItemsOnIntrinsicColumns) {
    // Columns: auto, 1fr, 100px, minmax(auto, 1fr), minmax(10px, 50px).
    std::vector<TGlimmetCssLength> entries = {kAuto, Fr(1), Px(100), kMinMax, kAuto, Fr(1), kMinMax, Px(10), Px(50)};
    const TGlimmetGridTracks columns = Tracks(entries);
    ASSERT_EQ(columns.size(), 5u);
    // The 9 is a placeholder that differs from every size expected below, so a contribution the
    // measuring failed to overwrite or reset would show up.
    std::vector<TGlimmetGridContribution> items = {
        Item(0, 1, 9), Item(1, 2, 9), Item(2, 3, 9), Item(3, 4, 9), Item(4, 5, 9), Item(0, 2, 9), Item(-1, -1, 9)};
    std::vector<std::string> calls;
    // The callback logs which item was laid out and how. Narrow results carry the item index, so
    // 41 and 45 can be traced to items 1 and 5, while the other mode gives 300.
    const auto measure = [&calls](size_t index, TGlimmetGridMeasure at) {
        calls.push_back(std::to_string(index) + (at == TGlimmetGridMeasure::ZeroWidth ? "z" : "a"));
        return at == TGlimmetGridMeasure::ZeroWidth ? 40.0f + static_cast<float>(index) : 300.0f;
    };
    // The return value tells whether anything was laid out. The false argument selects the first
    // pass; the calls with true further down are the refinement of items that pass left open.
    EXPECT_TRUE(MeasureColumnContributions(columns, items, false, measure));
    EXPECT_EQ(calls, (std::vector<std::string>{"0a", "1z", "3z", "5a", "5z"}));
    // auto: the available width for both, left for the refinement.
    EXPECT_FLOAT_EQ(items[0].MinContent, 300);
    EXPECT_FLOAT_EQ(items[0].MaxContent, 300);
    // An item on one auto column costs a single layout at first. Its minimum of 300 is
    // provisional, and the flag keeps it eligible for the refinement.
    EXPECT_FALSE(items[0].WidthsFinal);
    // fr: the narrowest width for both.
    EXPECT_FLOAT_EQ(items[1].MinContent, 41);
    EXPECT_FLOAT_EQ(items[1].MaxContent, 41);
    // fixed columns and unplaced items contribute nothing.
    for (size_t i : {2u, 4u, 6u}) {
        EXPECT_FLOAT_EQ(items[i].MinContent, 0) << i;
        EXPECT_TRUE(items[i].WidthsFinal) << i;
    }
    // auto and fr spanned: widest, then narrowest below it.
    EXPECT_FLOAT_EQ(items[5].MinContent, 45);
    EXPECT_FLOAT_EQ(items[5].MaxContent, 300);
    EXPECT_TRUE(items[5].WidthsFinal);

    calls.clear();
    // Refinement lays out the one item that is not final, at zero width. Its minimum drops from
    // 300 to 40, and the maximum from the first pass is kept.
    EXPECT_TRUE(MeasureColumnContributions(columns, items, true, measure));
    EXPECT_EQ(calls, (std::vector<std::string>{"0z"}));
    EXPECT_FLOAT_EQ(items[0].MinContent, 40);
    EXPECT_FLOAT_EQ(items[0].MaxContent, 300);
    EXPECT_TRUE(items[0].WidthsFinal);
    calls.clear();
    // With everything final, another refinement does no layout and says so, so repeating it is
    // harmless.
    EXPECT_FALSE(MeasureColumnContributions(columns, items, true, measure));
    EXPECT_TRUE(calls.empty());
}

TEST(GridTracksTest, ItemsAcrossContentColumnsAreMeasuredAtTheirWidestAndNarrowest) {
    // Columns: auto, auto, 1fr.
    const TGlimmetGridTracks columns = Tracks({kAuto, kAuto, Fr(1)});
    std::vector<TGlimmetGridContribution> items = {Item(0, 1, 9), Item(0, 2, 9), Item(1, 3, 9)};
    std::vector<std::string> calls;
    const auto measure = [&calls](size_t index, TGlimmetGridMeasure at) {
        calls.push_back(std::to_string(index) + (at == TGlimmetGridMeasure::ZeroWidth   ? "z"
                                                 : at == TGlimmetGridMeasure::MaxContent ? "m"
                                                                                         : "a"));
        // The three results differ so that each field reveals its source; 900 is above the 300 of
        // the available width, so a capped maximum would be noticed.
        return at == TGlimmetGridMeasure::ZeroWidth ? 40.0f : at == TGlimmetGridMeasure::MaxContent ? 900.0f : 300.0f;
    };
    EXPECT_TRUE(MeasureColumnContributions(columns, items, false, measure));
    // The item across the two auto columns at its widest, unbounded by the available width;
    // beside it every item's narrowest is measured at once. One across a flexible column
    // goes to the fr sizing and is measured as before.
    EXPECT_EQ(calls, (std::vector<std::string>{"0a", "0z", "1m", "1z", "2a", "2z"}));
    EXPECT_FLOAT_EQ(items[0].MinContent, 40);
    // Item 0 sits on a single auto column, so its maximum still comes from the available width,
    // unlike that of the spanning item below.
    EXPECT_FLOAT_EQ(items[0].MaxContent, 300);
    EXPECT_FLOAT_EQ(items[1].MinContent, 40);
    EXPECT_FLOAT_EQ(items[1].MaxContent, 900);
    // Unlike in the previous test, item 0 is final after the first pass, so a refinement would
    // have nothing left to measure.
    for (const TGlimmetGridContribution& item : items) EXPECT_TRUE(item.WidthsFinal);
}

TEST(GridTracksTest, PagesSizeTheirTracksAsTheTemplatesSay) {
    const char* three = "<div id=g><div id=a></div><div id=b></div><div id=c></div></div>";
    // The inline width of 200px exceeds the equal share of 150 in a 300px grid, so the first
    // column holds 200 and b starts there with the remaining 100.
    const char* wide = "<div id=g><div id=a style='width: 200px'></div><div id=b></div></div>";
    // The 30px item in the 1fr row sets 30 per fr, which makes the 2fr row 60 high.
    const char* two = "<div id=g><div id=a style='height: 30px'></div><div id=b></div></div>";
    // Each row ends with the id of the checked box and its x, y, width and height; the last
    // argument is styling shared by all rows. In the fr rows case #b and #g > * have equal
    // specificity, so b's auto height, and with it the expected 60, depends on the row's own rules
    // coming after the shared ones. In the gap case c starts at 2 * (100 + 10) = 220.
    layouttest::ExpectBoxes({
        {"100px 1fr 2fr in 400 px", three, "#g { width: 400px; grid-template-columns: 100px 1fr 2fr }", "c", 200, 0,
         200, 10},
        {"the middle fr column", three, "#g { width: 400px; grid-template-columns: 100px 1fr 2fr }", "b", 100, 0,
         100, 10},
        {"an fr column keeps its content size", wide, "#g { width: 300px; grid-template-columns: 1fr 1fr }", "b",
         200, 0, 100, 10},
        {"0.5fr takes half the leftover", three, "#g { width: 400px; grid-template-columns: 0.5fr }", "a", 0, 0, 200,
         10},
        {"minmax(100px, 1fr) never below 100", three, "#g { width: 50px; grid-template-columns: minmax(100px, 1fr) }",
         "a", 0, 0, 100, 10},
        {"fr rows of an auto height grow to the largest size per fr", two,
         "#g { grid-template-rows: 1fr 2fr } #b { height: auto }", "b", 0, 30, 500, 60},
        {"gaps between the tracks", three, "#g { width: 400px; grid-template-columns: repeat(3, 100px); "
         "column-gap: 10px }", "c", 220, 0, 100, 10},
    }, "#g { display: grid } #g > * { height: 10px }");
}

}  // namespace
}  // namespace quenvail::html
