#pragma once
// The rows and columns of a grid container and their sizing. The container turns its two
// templates into tracks, adds implicit "auto" tracks while placing its items, and sizes
// each axis from what the items contribute: fixed and percentage tracks take their length,
// content-sized tracks grow to their items, the free space is handed out up to each
// track's limit, and flexible (fr) tracks share what is left. Sizing ends with each track's
// position, gaps included. Work is bounded by the track count: a template gives at most
// 1000 tracks and every loop over free space runs a bounded number of rounds.
//
// The sizing knows nothing of render items: the container hands it one contribution per
// item (the item's lines on the axis and its smallest and largest size) and, for the column
// contributions, a callback that lays an item out.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "html/base/Glimmet.CssLength.h"

namespace quenvail::html {

// The most tracks one template gives; further entries are dropped.
inline constexpr size_t kGridMaxTemplateTracks = 1000;
// The growth limit that marks a flexible track while sizing.
inline constexpr float kGridFlexibleLimit = 1e9f;

struct TGlimmetGridTrack {
    TGlimmetCssLength Size;       // the template entry; for a minmax() track its maximum
    TGlimmetCssLength MinLength;  // minmax() only
    TGlimmetCssLength MaxLength;  // minmax() only
    bool IsMinMax = false;
    float BaseSize = 0;     // the used size
    float Position = 0;     // from the container's content edge
    float GrowthLimit = 0;  // kGridFlexibleLimit for a flexible track
    float Flex = 0;         // fr factor, 0 when not flexible
    bool Flexible = false;  // an fr maximum (0fr too)
    bool IntrinsicMin = false;
    bool IntrinsicMax = false;
    bool MaxContentMin = false;  // the minimum is max-content: the items' widest
    bool MinContentMax = false;  // the maximum is min-content: the items' narrowest
};
using TGlimmetGridTracks = std::vector<TGlimmetGridTrack>;

inline int32_t TrackCount(const TGlimmetGridTracks& tracks) { return static_cast<int32_t>(tracks.size()); }

// An implicit track: size "auto", everything else zero.
TGlimmetGridTrack MakeImplicitGridTrack();

// What one item gives the sizing of one axis. Start and End are its zero-based lines on the
// axis, End exclusive; an item whose Start is negative (not definitely placed) or whose End
// lies beyond the tracks contributes nothing. Columns use the min-content and max-content
// widths; rows put the item's outer height in both.
struct TGlimmetGridContribution {
    int32_t Start = -1;
    int32_t End = -1;
    float MinContent = 0;
    float MaxContent = 0;
    bool WidthsFinal = true;  // MinContent has been measured (columns only)
};

// How MeasureColumnContributions wants an item laid out, shrink-to-fit with no height.
enum class TGlimmetGridMeasure : uint8_t {
    AvailableWidth = 0,  // at the container's width less the item's own horizontal margins
                         // (and borders and paddings unless border-box)
    ZeroWidth = 1,       // at width 0: the narrowest the item can be
    MaxContent = 2,      // at a width no content fills: the widest the item can be
};
// Lays out the item with the given index (into the contributions) and answers its outer
// width.
using TGlimmetGridMeasureItem = std::function<float(size_t index, TGlimmetGridMeasure at)>;

// Rebuilds tracks from a template (nil: no explicit tracks). minmax(a, b) arrives as the
// marker and its two lengths; a marker without two entries after it is an ordinary entry.
void BuildTemplateTracks(const std::vector<TGlimmetCssLength>* templateList, TGlimmetGridTracks& tracks);

// Fills the items' column contributions. Without refine, items in one content-sized column
// are measured at the available width (their min-content width left for later,
// WidthsFinal false) and items spanning an intrinsic minimum at width 0; items spanning
// several columns, one of them content-sized, are measured at their widest and at width 0,
// since how they share their size among the columns depends on both. With refine, the
// items left for later are measured at width 0. Answers whether any item was measured.
bool MeasureColumnContributions(const TGlimmetGridTracks& columns, std::span<TGlimmetGridContribution> items,
                                bool refine, const TGlimmetGridMeasureItem& measure);

// Sizes one axis and sets the positions. gap: the axis's used gap (UsedGap); definite:
// available is the axis's size; stretchAuto: free space left over goes to content-sized
// tracks; minContent: the axis is sized for its narrowest (tracks keep their base sizes).
void SizeTracks(TGlimmetGridTracks& tracks, std::span<const TGlimmetGridContribution> items, float gap,
                bool definite, bool stretchAuto, float available, bool minContent = false);

// From the start of track start to the end of track end − 1, clamped to the tracks; 0 for an
// empty range.
float SpanSize(const TGlimmetGridTracks& tracks, int32_t start, int32_t end);
// The position of a track; past the last one, the end of the last one; 0 without tracks.
float TrackStart(const TGlimmetGridTracks& tracks, int32_t index);
// available less the gaps and every track's size.
float FreeSpace(const TGlimmetGridTracks& tracks, float available, float gap);
// The used gap of a flex or grid axis: a length (a percentage of base) of at least 0, else 0.
float UsedGap(const TGlimmetCssLength& gap, float base);

}  // namespace quenvail::html
