// Sizing one axis of a grid: every track starts from its minimum, items grow the
// content-sized tracks they span (single-span items first, then wider ones, which leave
// flexible tracks to the fr step), free space fills tracks up to their limits, fr tracks share
// the rest, and the positions follow with the gaps.

#include <algorithm>

#include "html/layout/Glimmet.GridTracks.h"

namespace quenvail::html {

namespace {

bool IsFr(const TGlimmetCssLength& length) {
    return !length.IsPredefined() && length.Units() == TGlimmetCssUnits::cssUnitsFr;
}

// Whether a sizing function resolves to a length: keywords and fr never do, a percentage
// only against a definite axis.
bool IsFixedSizing(const TGlimmetCssLength& length, bool definite) {
    if (length.IsPredefined() || IsFr(length)) return false;
    return definite || length.Units() != TGlimmetCssUnits::cssUnitsPercentage;
}

// A fixed sizing function in pixels; a calc() length counts by its pixel part.
float ResolveTrackLength(const TGlimmetCssLength& length, float available) {
    const float value = length.Units() == TGlimmetCssUnits::cssUnitsPercentage ? available * length.Value() / 100
                                                                               : length.Value();
    return std::max(SanitizeLength(value), 0.0f);
}

const TGlimmetCssLength& MinSizing(const TGlimmetGridTrack& track) {
    return track.IsMinMax ? track.MinLength : track.Size;
}

const TGlimmetCssLength& MaxSizing(const TGlimmetGridTrack& track) {
    return track.IsMinMax ? track.MaxLength : track.Size;
}

bool IsFlexible(const TGlimmetGridTrack& track) { return track.Flex > 0; }

float GapTotal(size_t count, float gap) { return count > 1 ? gap * static_cast<float>(count - 1) : 0.0f; }

bool HasIntrinsicMin(const TGlimmetGridTrack& track) {
    const TGlimmetCssLength& length = MinSizing(track);
    return length.IsPredefined() || IsFr(length);
}

void InitTrack(TGlimmetGridTrack& track, bool definite, float available) {
    const TGlimmetCssLength& minimum = MinSizing(track);
    const TGlimmetCssLength& maximum = MaxSizing(track);
    track.Flex = IsFr(maximum) && maximum.Value() > 0 ? maximum.Value() : 0.0f;
    track.IntrinsicMin = !IsFixedSizing(minimum, definite);
    track.IntrinsicMax = track.Flex == 0 && !IsFixedSizing(maximum, definite);
    track.BaseSize = track.IntrinsicMin ? 0.0f : ResolveTrackLength(minimum, available);
    if (IsFlexible(track))
        track.GrowthLimit = kGridFlexibleLimit;
    else if (track.IntrinsicMax)
        track.GrowthLimit = track.BaseSize;
    else
        track.GrowthLimit = std::max(ResolveTrackLength(maximum, available), track.BaseSize);
}

// Grows the tracks one item spans to its contributions; an item spanning several tracks
// leaves its share to the flexible ones among them when there are any.
void Contribute(std::span<TGlimmetGridTrack> spanned, const TGlimmetGridContribution& item, float gap,
                bool multiSpan) {
    const float gaps = GapTotal(spanned.size(), gap);
    float sumBase = gaps, sumLimit = gaps;
    int32_t k = 0, kMax = 0, kFlex = 0;
    bool spansFlexible = false;
    for (const TGlimmetGridTrack& track : spanned) {
        sumBase += track.BaseSize;
        sumLimit += track.GrowthLimit;
        k += track.IntrinsicMin ? 1 : 0;
        kMax += track.IntrinsicMax ? 1 : 0;
        kFlex += track.IntrinsicMin && IsFlexible(track) ? 1 : 0;
        spansFlexible = spansFlexible || IsFlexible(track);
    }
    const bool skipFlex = multiSpan && spansFlexible;
    if (skipFlex) k = kFlex;
    for (TGlimmetGridTrack& track : spanned) {
        if (track.IntrinsicMin && item.MinContent > sumBase && (IsFlexible(track) || !skipFlex))
            track.BaseSize += (item.MinContent - sumBase) / static_cast<float>(k);
        if (track.IntrinsicMax && item.MaxContent > sumLimit && !skipFlex)
            track.GrowthLimit += (item.MaxContent - sumLimit) / static_cast<float>(kMax);
        track.GrowthLimit = std::max(track.GrowthLimit, track.BaseSize);
    }
}

void ApplyContributions(TGlimmetGridTracks& tracks, std::span<const TGlimmetGridContribution> items, float gap) {
    const int64_t count = static_cast<int64_t>(tracks.size());
    for (const bool multiSpan : {false, true}) {
        for (const TGlimmetGridContribution& item : items) {
            if (item.Start < 0 || item.End <= item.Start || item.End > count) continue;
            if ((item.End - item.Start > 1) != multiSpan) continue;
            Contribute(std::span(tracks).subspan(static_cast<size_t>(item.Start),
                                                 static_cast<size_t>(item.End - item.Start)),
                       item, gap, multiSpan);
        }
    }
}

// Hands the free space out equally to the tracks below their limits; a track that reaches
// its limit leaves its share to the others in the next round.
void MaximiseTracks(TGlimmetGridTracks& tracks, float gap, bool definite, float available) {
    if (!definite) {
        for (TGlimmetGridTrack& track : tracks)
            if (!IsFlexible(track)) track.BaseSize = track.GrowthLimit;
        return;
    }
    float free = FreeSpace(tracks, available, gap);
    for (size_t round = 0; round <= tracks.size(); ++round) {
        size_t k = 0;
        for (const TGlimmetGridTrack& track : tracks)
            if (!IsFlexible(track) && track.BaseSize < track.GrowthLimit) ++k;
        if (k == 0 || free <= 0.01f) return;
        const float share = free / static_cast<float>(k);
        for (TGlimmetGridTrack& track : tracks) {
            if (IsFlexible(track) || track.BaseSize >= track.GrowthLimit) continue;
            const float grow = std::min(track.GrowthLimit - track.BaseSize, share);
            track.BaseSize += grow;
            free -= grow;
        }
    }
}

// The fr unit of a definite axis: flexible tracks whose content already exceeds their share
// keep that size and drop out, until the rest all fit.
void SizeFlexibleDefinite(TGlimmetGridTracks& tracks, float gap, float available) {
    float frUnit = 0;
    for (bool changed = true; changed;) {
        changed = false;
        float fixedSum = GapTotal(tracks.size(), gap), totalFlex = 0;
        for (const TGlimmetGridTrack& track : tracks) {
            if (track.GrowthLimit < kGridFlexibleLimit)
                fixedSum += track.BaseSize;
            else
                totalFlex += track.Flex;
        }
        if (totalFlex == 0) break;
        frUnit = std::max(0.0f, available - fixedSum) / std::max(totalFlex, 1.0f);
        for (TGlimmetGridTrack& track : tracks) {
            if (track.GrowthLimit >= kGridFlexibleLimit && track.BaseSize > track.Flex * frUnit) {
                track.GrowthLimit = track.BaseSize;
                changed = true;
            }
        }
    }
    for (TGlimmetGridTrack& track : tracks)
        if (track.GrowthLimit >= kGridFlexibleLimit) track.BaseSize = track.Flex * frUnit;
}

// The fr unit of an indefinite axis: the largest content size per fr, so that no flexible
// track shrinks below its content.
void SizeFlexibleIndefinite(TGlimmetGridTracks& tracks) {
    float frUnit = 0;
    for (const TGlimmetGridTrack& track : tracks)
        if (IsFlexible(track)) frUnit = std::max(frUnit, track.BaseSize / std::max(track.Flex, 1.0f));
    for (TGlimmetGridTrack& track : tracks)
        if (IsFlexible(track)) track.BaseSize = std::max(track.BaseSize, track.Flex * frUnit);
}

void StretchAutoTracks(TGlimmetGridTracks& tracks, float gap, float available) {
    const float free = FreeSpace(tracks, available, gap);
    const auto k = std::count_if(tracks.begin(), tracks.end(), [](const TGlimmetGridTrack& t) { return t.IntrinsicMax; });
    if (k == 0 || free <= 0) return;
    const float share = free / static_cast<float>(k);
    for (TGlimmetGridTrack& track : tracks)
        if (track.IntrinsicMax) track.BaseSize += share;
}

}  // namespace

bool MeasureColumnContributions(const TGlimmetGridTracks& columns, std::span<TGlimmetGridContribution> items,
                                bool refine, const TGlimmetGridMeasureItem& measure) {
    bool measured = false;
    for (size_t i = 0; i < items.size(); ++i) {
        TGlimmetGridContribution& item = items[i];
        if (refine) {
            if (item.WidthsFinal || item.MaxContent <= 0) continue;
            item.MinContent = std::min(measure(i, TGlimmetGridMeasure::ZeroWidth), item.MaxContent);
            item.WidthsFinal = true;
            measured = true;
            continue;
        }
        item.MinContent = item.MaxContent = 0;
        item.WidthsFinal = true;
        bool spansAutoMax = false, spansFlexMax = false, spansIntrinsicMin = false;
        const int64_t first = std::max<int64_t>(item.Start, 0);
        const int64_t last = std::min<int64_t>(item.End, static_cast<int64_t>(columns.size()));
        for (int64_t c = first; c < last; ++c) {
            const TGlimmetGridTrack& track = columns[static_cast<size_t>(c)];
            spansAutoMax = spansAutoMax || MaxSizing(track).IsPredefined();
            spansFlexMax = spansFlexMax || IsFr(MaxSizing(track));
            spansIntrinsicMin = spansIntrinsicMin || HasIntrinsicMin(track);
        }
        if (spansAutoMax) {
            item.MaxContent = item.MinContent = measure(i, TGlimmetGridMeasure::AvailableWidth);
            item.WidthsFinal = false;
            measured = true;
        }
        if (spansIntrinsicMin && (spansFlexMax || !spansAutoMax)) {
            item.MinContent = measure(i, TGlimmetGridMeasure::ZeroWidth);
            if (spansAutoMax)
                item.MinContent = std::min(item.MinContent, item.MaxContent);
            else
                item.MaxContent = item.MinContent;
            item.WidthsFinal = true;
            measured = true;
        }
    }
    return measured;
}

void SizeTracks(TGlimmetGridTracks& tracks, std::span<const TGlimmetGridContribution> items, float gap,
                bool definite, bool stretchAuto, float available) {
    bool hasFlex = false;
    for (TGlimmetGridTrack& track : tracks) {
        InitTrack(track, definite, available);
        hasFlex = hasFlex || IsFlexible(track);
    }
    ApplyContributions(tracks, items, gap);
    MaximiseTracks(tracks, gap, definite, available);
    if (hasFlex && definite)
        SizeFlexibleDefinite(tracks, gap, available);
    else if (hasFlex)
        SizeFlexibleIndefinite(tracks);
    else if (definite && stretchAuto)
        StretchAutoTracks(tracks, gap, available);
    float p = 0;
    for (TGlimmetGridTrack& track : tracks) {
        track.Position = p;
        p += track.BaseSize + gap;
    }
}

}  // namespace quenvail::html
