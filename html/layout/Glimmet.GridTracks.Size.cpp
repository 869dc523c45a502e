// Sizing one axis of a grid: every track starts from its minimum, items grow the
// content-sized tracks they span (single-span items first, then wider ones, which leave
// flexible tracks to the fr step), free space fills tracks up to their limits, fr tracks share
// the rest, and the positions follow with the gaps.

#include <algorithm>

#include "html/layout/Glimmet.GridTracks.h"

namespace quenvail::html {

namespace {

// Track keyword indexes.
constexpr int32_t kAutoKeyword = 0, kMinContentKeyword = 1, kMaxContentKeyword = 2;

bool IsKeyword(const TGlimmetCssLength& length, int32_t keyword) {
    return length.IsPredefined() && length.PredefinedIndex() == keyword;
}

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

// A flexible track: an fr maximum, 0fr included (it takes no share of the free space).
bool IsFlexible(const TGlimmetGridTrack& track) { return track.Flexible; }

float GapTotal(size_t count, float gap) { return count > 1 ? gap * static_cast<float>(count - 1) : 0.0f; }

bool HasIntrinsicMin(const TGlimmetGridTrack& track) {
    const TGlimmetCssLength& length = MinSizing(track);
    return length.IsPredefined() || IsFr(length);
}

void InitTrack(TGlimmetGridTrack& track, bool definite, float available) {
    const TGlimmetCssLength& minimum = MinSizing(track);
    const TGlimmetCssLength& maximum = MaxSizing(track);
    track.Flexible = IsFr(maximum);
    track.Flex = track.Flexible ? std::max(0.0f, maximum.Value()) : 0.0f;
    track.IntrinsicMin = !IsFixedSizing(minimum, definite);
    track.IntrinsicMax = !track.Flexible && !IsFixedSizing(maximum, definite);
    track.MaxContentMin = IsKeyword(minimum, kMaxContentKeyword);
    track.MinContentMax = IsKeyword(maximum, kMinContentKeyword);
    track.BaseSize = track.IntrinsicMin ? 0.0f : ResolveTrackLength(minimum, available);
    // A content-sized maximum starts without limit (its items give it one) as a flexible one.
    if (track.Flexible || track.IntrinsicMax)
        track.GrowthLimit = kGridFlexibleLimit;
    else
        track.GrowthLimit = std::max(ResolveTrackLength(maximum, available), track.BaseSize);
}

// A content-sized track whose growth limit no item has set yet.
bool Unlimited(const TGlimmetGridTrack& track) { return !track.Flexible && track.GrowthLimit >= kGridFlexibleLimit; }

bool Spans(const TGlimmetGridContribution& item, int64_t count) {
    return item.Start >= 0 && item.End > item.Start && item.End <= count;
}

bool SpansFlexible(std::span<const TGlimmetGridTrack> spanned) {
    return std::any_of(spanned.begin(), spanned.end(), IsFlexible);
}

// Hands extra space out over the tracks of one item: equally up to each track's limit
// (limits[i]), then what is left equally over the tracks of beyond, or over all affected
// ones when none of them is. Raises each track's planned increase to this item's.
void DistributeExtraSpace(std::span<const float> sizes, std::span<const float> limits,
                          const std::vector<bool>& affected, const std::vector<bool>& beyond, float extra,
                          std::span<float> planned) {
    const size_t n = sizes.size();
    std::vector<float> increase(n, 0.0f);
    size_t count = 0;
    for (bool a : affected) count += a ? 1 : 0;
    if (count == 0 || extra <= 0) return;
    // Equal shares up to the limits, in rounds: a track that reaches its limit leaves the rest
    // of its share to the others.
    for (size_t round = 0; round <= n && extra > 0.001f; ++round) {
        size_t open = 0;
        for (size_t i = 0; i < n; ++i)
            if (affected[i] && sizes[i] + increase[i] < limits[i]) ++open;
        if (open == 0) break;
        const float share = extra / static_cast<float>(open);
        for (size_t i = 0; i < n; ++i) {
            if (!affected[i] || sizes[i] + increase[i] >= limits[i]) continue;
            const float grow = std::min(share, limits[i] - (sizes[i] + increase[i]));
            increase[i] += grow;
            extra -= grow;
        }
    }
    if (extra > 0.001f) {
        size_t growable = 0;
        for (size_t i = 0; i < n; ++i) growable += affected[i] && beyond[i] ? 1 : 0;
        for (size_t i = 0; i < n; ++i)
            if (affected[i] && (growable == 0 || beyond[i]))
                increase[i] += extra / static_cast<float>(growable == 0 ? count : growable);
    }
    for (size_t i = 0; i < n; ++i) planned[i] = std::max(planned[i], increase[i]);
}

// What spanning items grow, in order: the base sizes of the tracks with a content-sized
// minimum to the items' minimum sizes, then the growth limits of the tracks with a
// content-sized maximum to the items' minimum sizes, then those of the tracks whose maximum
// is auto or max-content to the items' widest.
enum class TSpanStep : uint8_t { BaseSizes, IntrinsicLimits, MaxContentLimits };

bool AffectedBy(const TGlimmetGridTrack& track, TSpanStep step) {
    switch (step) {
        case TSpanStep::BaseSizes: return track.IntrinsicMin;
        case TSpanStep::IntrinsicLimits: return track.IntrinsicMax;
        case TSpanStep::MaxContentLimits: return track.IntrinsicMax && !track.MinContentMax;
    }
    return false;
}

// One item's planned increases in a step over the tracks it spans, none of them flexible.
// A growth limit grows past itself only where infinitelyGrowable marks it (an item of this
// span grew it from unlimited in the step before); touched marks the tracks the step
// affects.
void PlanSpanningItem(std::span<const TGlimmetGridTrack> spanned, const TGlimmetGridContribution& item, float gap,
                      TSpanStep step, std::span<const uint8_t> infinitelyGrowable, std::span<float> planned,
                      std::span<uint8_t> touched) {
    const size_t n = spanned.size();
    const bool growLimits = step != TSpanStep::BaseSizes;
    std::vector<float> sizes(n), limits(n);
    std::vector<bool> affected(n), beyond(n);
    float sum = GapTotal(n, gap);
    for (size_t i = 0; i < n; ++i) {
        const TGlimmetGridTrack& track = spanned[i];
        // An unlimited growth limit counts as the base size.
        sizes[i] = growLimits && !Unlimited(track) ? track.GrowthLimit : track.BaseSize;
        // A base size grows up to the growth limit first; a growth limit up to itself.
        limits[i] = growLimits && infinitelyGrowable[i] ? kGridFlexibleLimit : track.GrowthLimit;
        affected[i] = AffectedBy(track, step);
        // Past the limits a base size grows where the maximum is content-sized; a growth
        // limit anywhere it may grow.
        beyond[i] = growLimits || track.IntrinsicMax;
        if (affected[i]) touched[i] = 1;
        sum += sizes[i];
    }
    const float contribution = step == TSpanStep::MaxContentLimits ? item.MaxContent : item.MinContent;
    DistributeExtraSpace(sizes, limits, affected, beyond, contribution - sum, planned);
}

// The content-sized tracks grow to their items: single-span items first, then the items
// spanning more tracks in groups of equal span (each group's increases planned before any is
// applied, a step at a time); items that span a flexible track then grow the flexible
// tracks among them in proportion to their flex factors.
void ApplyContributions(TGlimmetGridTracks& tracks, std::span<const TGlimmetGridContribution> items, float gap) {
    const int64_t count = static_cast<int64_t>(tracks.size());
    const auto spannedOf = [&tracks](const TGlimmetGridContribution& item) {
        return std::span(tracks).subspan(static_cast<size_t>(item.Start), static_cast<size_t>(item.End - item.Start));
    };
    for (const TGlimmetGridContribution& item : items) {
        if (!Spans(item, count) || item.End - item.Start != 1) continue;
        TGlimmetGridTrack& track = tracks[static_cast<size_t>(item.Start)];
        if (IsFlexible(track)) continue;
        // A max-content minimum takes the items' widest, a min-content maximum their narrowest.
        const float minimum = track.MaxContentMin ? item.MaxContent : item.MinContent;
        const float maximum = track.MinContentMax ? item.MinContent : item.MaxContent;
        if (track.IntrinsicMin) track.BaseSize = std::max(track.BaseSize, minimum);
        if (track.IntrinsicMax)
            track.GrowthLimit = Unlimited(track) ? maximum : std::max(track.GrowthLimit, maximum);
        track.GrowthLimit = std::max(track.GrowthLimit, track.BaseSize);
    }

    std::vector<int64_t> spans;
    for (const TGlimmetGridContribution& item : items)
        if (Spans(item, count) && item.End - item.Start > 1 && !SpansFlexible(spannedOf(item)))
            spans.push_back(item.End - item.Start);
    std::sort(spans.begin(), spans.end());
    spans.erase(std::unique(spans.begin(), spans.end()), spans.end());
    std::vector<float> planned(tracks.size());
    std::vector<uint8_t> touched(tracks.size()), infinitelyGrowable(tracks.size());
    for (const int64_t span : spans) {
        std::fill(infinitelyGrowable.begin(), infinitelyGrowable.end(), 0);
        for (const TSpanStep step : {TSpanStep::BaseSizes, TSpanStep::IntrinsicLimits, TSpanStep::MaxContentLimits}) {
            std::fill(planned.begin(), planned.end(), 0.0f);
            std::fill(touched.begin(), touched.end(), 0);
            for (const TGlimmetGridContribution& item : items) {
                if (!Spans(item, count) || item.End - item.Start != span) continue;
                const auto spanned = spannedOf(item);
                if (SpansFlexible(spanned)) continue;
                const auto at = static_cast<size_t>(item.Start);
                PlanSpanningItem(spanned, item, gap, step, std::span(infinitelyGrowable).subspan(at, spanned.size()),
                                 std::span(planned).subspan(at, spanned.size()),
                                 std::span(touched).subspan(at, spanned.size()));
            }
            for (size_t i = 0; i < tracks.size(); ++i) {
                TGlimmetGridTrack& track = tracks[i];
                if (!touched[i]) continue;
                if (step == TSpanStep::BaseSizes) {
                    track.BaseSize += planned[i];
                } else if (Unlimited(track)) {
                    // An unlimited track stays so until an item grows it. A limit set here
                    // from nothing may still grow without bound in the next step: no item
                    // limited the track on its own.
                    if (planned[i] <= 0) continue;
                    track.GrowthLimit = track.BaseSize + planned[i];
                    if (step == TSpanStep::IntrinsicLimits) infinitelyGrowable[i] = 1;
                } else {
                    track.GrowthLimit += planned[i];
                }
                track.GrowthLimit = std::max(track.GrowthLimit, track.BaseSize);
            }
        }
    }

    // A content-sized track that no item limited ends at its base size.
    for (TGlimmetGridTrack& track : tracks)
        if (Unlimited(track)) track.GrowthLimit = track.BaseSize;

    // Items crossing flexible tracks: their minimum grows the flexible tracks of an intrinsic
    // minimum, by flex factor (equally when the factors are all 0).
    const auto growsByFlex = [](const TGlimmetGridTrack& track) { return IsFlexible(track) && track.IntrinsicMin; };
    if (std::none_of(tracks.begin(), tracks.end(), growsByFlex)) return;
    for (const TGlimmetGridContribution& item : items) {
        if (!Spans(item, count)) continue;
        const auto spanned = spannedOf(item);
        if (!SpansFlexible(spanned)) continue;
        float sum = GapTotal(spanned.size(), gap), flex = 0;
        size_t k = 0;
        for (const TGlimmetGridTrack& track : spanned) {
            sum += track.BaseSize;
            if (growsByFlex(track)) {
                flex += track.Flex;
                ++k;
            }
        }
        const float extra = item.MinContent - sum;
        if (k == 0 || extra <= 0) continue;
        for (TGlimmetGridTrack& track : spanned)
            if (growsByFlex(track))
                track.BaseSize += flex > 0 ? extra * track.Flex / flex : extra / static_cast<float>(k);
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
        if (track.GrowthLimit >= kGridFlexibleLimit) track.BaseSize = std::max(track.BaseSize, track.Flex * frUnit);
}

// The size of an fr that makes the given tracks fill space: flexible tracks whose base size
// exceeds their share count as fixed, until the rest fit.
float FindFrSize(std::span<const TGlimmetGridTrack> spanned, float space, float gap) {
    std::vector<bool> fixed(spanned.size());
    for (size_t i = 0; i < spanned.size(); ++i) fixed[i] = !IsFlexible(spanned[i]);
    for (size_t round = 0; round <= spanned.size(); ++round) {
        float leftover = space - GapTotal(spanned.size(), gap), flex = 0;
        for (size_t i = 0; i < spanned.size(); ++i) {
            if (fixed[i])
                leftover -= spanned[i].BaseSize;
            else
                flex += spanned[i].Flex;
        }
        const float fr = std::max(0.0f, leftover) / std::max(flex, 1.0f);
        bool changed = false;
        for (size_t i = 0; i < spanned.size(); ++i) {
            if (!fixed[i] && spanned[i].BaseSize > spanned[i].Flex * fr) {
                fixed[i] = true;
                changed = true;
            }
        }
        if (!changed) return fr;
    }
    return 0;
}

// The fr unit of an indefinite axis: the largest content size per fr, so that no flexible
// track shrinks below its content and every item crossing flexible tracks fits its widest.
void SizeFlexibleIndefinite(TGlimmetGridTracks& tracks, std::span<const TGlimmetGridContribution> items, float gap) {
    float frUnit = 0;
    for (const TGlimmetGridTrack& track : tracks)
        if (IsFlexible(track)) frUnit = std::max(frUnit, track.BaseSize / std::max(track.Flex, 1.0f));
    const int64_t count = static_cast<int64_t>(tracks.size());
    for (const TGlimmetGridContribution& item : items) {
        if (!Spans(item, count)) continue;
        const auto spanned = std::span<const TGlimmetGridTrack>(tracks).subspan(
            static_cast<size_t>(item.Start), static_cast<size_t>(item.End - item.Start));
        if (SpansFlexible(spanned)) frUnit = std::max(frUnit, FindFrSize(spanned, item.MaxContent, gap));
    }
    for (TGlimmetGridTrack& track : tracks)
        if (IsFlexible(track)) track.BaseSize = std::max(track.BaseSize, track.Flex * frUnit);
}

// The tracks whose maximum is auto share the free space left (min-content and max-content
// maxima keep their size).
void StretchAutoTracks(TGlimmetGridTracks& tracks, float gap, float available) {
    const float free = FreeSpace(tracks, available, gap);
    const auto isAuto = [](const TGlimmetGridTrack& track) {
        const TGlimmetCssLength& maximum = MaxSizing(track);
        return track.IntrinsicMax && maximum.IsPredefined() && maximum.PredefinedIndex() == kAutoKeyword;
    };
    const auto k = std::count_if(tracks.begin(), tracks.end(), isAuto);
    if (k == 0 || free <= 0) return;
    const float share = free / static_cast<float>(k);
    for (TGlimmetGridTrack& track : tracks)
        if (isAuto(track)) track.BaseSize += share;
}

}  // namespace

namespace {

// The kinds of column an item spans.
struct TSpannedColumns {
    bool autoMax = false, flexMax = false, intrinsicMin = false, minContentMax = false;
    // More than one column, one of them content-sized and none flexible: the item's sizes
    // are shared among the columns it spans.
    bool several = false;
};

// The kinds of each column, read from its sizing functions once per measuring.
std::vector<TSpannedColumns> ColumnKinds(const TGlimmetGridTracks& columns) {
    std::vector<TSpannedColumns> kinds(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
        const TGlimmetCssLength& maximum = MaxSizing(columns[c]);
        kinds[c] = {maximum.IsPredefined(), IsFr(maximum), HasIntrinsicMin(columns[c]),
                    IsKeyword(maximum, kMinContentKeyword)};
    }
    return kinds;
}

TSpannedColumns SpannedColumns(std::span<const TSpannedColumns> kinds, const TGlimmetGridContribution& item) {
    const int64_t first = std::max<int64_t>(item.Start, 0);
    const int64_t last = std::min<int64_t>(item.End, static_cast<int64_t>(kinds.size()));
    if (last - first == 1) return kinds[static_cast<size_t>(first)];
    TSpannedColumns spanned;
    for (int64_t c = first; c < last; ++c) {
        const TSpannedColumns& kind = kinds[static_cast<size_t>(c)];
        spanned.autoMax = spanned.autoMax || kind.autoMax;
        spanned.flexMax = spanned.flexMax || kind.flexMax;
        spanned.intrinsicMin = spanned.intrinsicMin || kind.intrinsicMin;
        spanned.minContentMax = spanned.minContentMax || kind.minContentMax;
    }
    spanned.several = last - first > 1 && spanned.autoMax && !spanned.flexMax;
    return spanned;
}

}  // namespace

bool MeasureColumnContributions(const TGlimmetGridTracks& columns, std::span<TGlimmetGridContribution> items,
                                bool refine, const TGlimmetGridMeasureItem& measure) {
    // An item across several content-sized columns shares its sizes among them by what the
    // other items give each: every item's narrowest and widest are needed at once then.
    bool anySpansSeveral = false;
    const std::vector<TSpannedColumns> kinds = refine ? std::vector<TSpannedColumns>() : ColumnKinds(columns);
    // Only an item across more than one line can span several columns.
    if (!refine)
        for (const TGlimmetGridContribution& item : items)
            anySpansSeveral =
                anySpansSeveral || (int64_t{item.End} - item.Start > 1 && SpannedColumns(kinds, item).several);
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
        const TSpannedColumns spanned = SpannedColumns(kinds, item);
        if (spanned.autoMax) {
            item.MaxContent = item.MinContent =
                measure(i, spanned.several ? TGlimmetGridMeasure::MaxContent : TGlimmetGridMeasure::AvailableWidth);
            item.WidthsFinal = false;
            measured = true;
        }
        // A min-content maximum needs the narrowest width at once.
        if ((spanned.intrinsicMin && (spanned.flexMax || !spanned.autoMax || spanned.minContentMax)) ||
            (spanned.autoMax && anySpansSeveral)) {
            item.MinContent = measure(i, TGlimmetGridMeasure::ZeroWidth);
            if (spanned.autoMax)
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
                bool definite, bool stretchAuto, float available, bool minContent) {
    bool hasFlex = false;
    for (TGlimmetGridTrack& track : tracks) {
        InitTrack(track, definite && !minContent, available);
        hasFlex = hasFlex || IsFlexible(track);
    }
    ApplyContributions(tracks, items, gap);
    // Under a min-content constraint the tracks keep their base sizes: no free space.
    if (!minContent) {
        MaximiseTracks(tracks, gap, definite, available);
        if (hasFlex && definite)
            SizeFlexibleDefinite(tracks, gap, available);
        else if (hasFlex)
            SizeFlexibleIndefinite(tracks, items, gap);
        else if (definite && stretchAuto)
            StretchAutoTracks(tracks, gap, available);
    }
    float p = 0;
    for (TGlimmetGridTrack& track : tracks) {
        track.Position = p;
        p += track.BaseSize + gap;
    }
}

}  // namespace quenvail::html
