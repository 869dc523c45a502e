/*
 * Turns a grid template into a track list and answers geometry questions about such a list: spans,
 * start positions, space left over and used gaps. BuildTemplateTracks fills in only the lengths a
 * track asks for. SpanSize and TrackStart read Position and BaseSize, and FreeSpace sums BaseSize,
 * so their answers count only once sizing has set those fields.
 */
#include "html/layout/Glimmet.GridTracks.h"

#include <algorithm>

#include "html/css/Glimmet.Style.Shorthands.h"

namespace quenvail::html {

namespace {

bool IsMinMaxMarker(const TGlimmetCssLength& length) {
    return length.IsPredefined() && length.PredefinedIndex() == kGridMinmaxMarker;
}

}  // namespace

TGlimmetGridTrack MakeImplicitGridTrack() {
    TGlimmetGridTrack track;
    track.Size = MakePredefinedLength(0);
    return track;
}

void BuildTemplateTracks(const std::vector<TGlimmetCssLength>* templateList, TGlimmetGridTracks& tracks) {
    tracks.clear();
    if (templateList == nullptr) return;
    const std::vector<TGlimmetCssLength>& entries = *templateList;
    size_t i = 0;
    while (i < entries.size() && tracks.size() < kGridMaxTemplateTracks) {
        TGlimmetGridTrack track;
        // The marker and its two lengths become one track. For [marker, a, b] at i = 0 the test is
        // 2 < 3 and i moves on by 3; for [marker, a] it is 2 < 2, so the marker and a each give an
        // ordinary track.
        if (IsMinMaxMarker(entries[i]) && i + 2 < entries.size()) {
            track.IsMinMax = true;
            track.MinLength = entries[i + 1];
            track.MaxLength = entries[i + 2];
            track.Size = track.MaxLength;
            i += 3;
        } else {
            track.Size = entries[i];
            ++i;
        }
        tracks.push_back(track);
    }
}

float SpanSize(const TGlimmetGridTracks& tracks, int32_t start, int32_t end) {
    const int64_t first = std::max<int64_t>(start, 0);
    const int64_t last = std::min<int64_t>(end, static_cast<int64_t>(tracks.size()));
    if (first >= last) return 0;
    const TGlimmetGridTrack& lastTrack = tracks[static_cast<size_t>(last - 1)];
    // Gaps inside the range count, the one after it does not: two 100 wide tracks at 0 and 110
    // give 110 + 100 - 0 = 210.
    return lastTrack.Position + lastTrack.BaseSize - tracks[static_cast<size_t>(first)].Position;
}

float TrackStart(const TGlimmetGridTracks& tracks, int32_t index) {
    if (tracks.empty()) return 0;
    if (index >= 0 && static_cast<size_t>(index) < tracks.size()) return tracks[static_cast<size_t>(index)].Position;
    return tracks.back().Position + tracks.back().BaseSize;
}

float FreeSpace(const TGlimmetGridTracks& tracks, float available, float gap) {
    // The size test keeps size() - 1 from wrapping around on an empty list. The result goes
    // negative when the tracks overflow.
    float used = tracks.size() > 1 ? gap * static_cast<float>(tracks.size() - 1) : 0.0f;
    for (const TGlimmetGridTrack& track : tracks) used += track.BaseSize;
    return available - used;
}

float UsedGap(const TGlimmetCssLength& gap, float base) {
    if (gap.IsPredefined()) return 0;
    const float value = TGlimmetCssLength::CalcPercent(gap, base);
    return value >= 0 ? value : 0.0f;
}

}  // namespace quenvail::html
