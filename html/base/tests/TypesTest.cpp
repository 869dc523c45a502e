/*
 * Checks the plain value types of layout: positions, margins, media features, containing sizes,
 * cached float lines, baselines and optional limits. Most tests walk a table of inputs and
 * expected results, so a new edge case is usually one more row. Floats are mostly compared with
 * exact equality, which works because the inputs are chosen so that the expected results come out
 * exactly. The tests share no mutable state and can run in whatever order; the two helpers only
 * compare a position or build a fresh containing size.
 */
#include "html/base/Glimmet.Types.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quenvail::html;

namespace {

// A failure in here is reported at these lines, not at the caller's, so callers that loop over a
// table need a SCOPED_TRACE to show which row failed.
void ExpectPosition(const TGlimmetPosition& p, float x, float y, float width, float height) {
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);
    EXPECT_EQ(p.width, width);
    EXPECT_EQ(p.height, height);
}

TEST(TypesTest, RoundSnapsEdgesWithHalvesToEven) {
    struct TCase {
        float origin, extent;          // x and width, or y and height
        float roundedOrigin, roundedExtent;
    };
    const TCase cases[] = {
        {0.5f, 1.0f, 0.0f, 2.0f},     // round(0.5) = 0, round(1.5) = 2
        {1.5f, 1.0f, 2.0f, 0.0f},     // round(1.5) = 2, round(2.5) = 2
        {2.5f, 1.0f, 2.0f, 2.0f},     // round(3.5) = 4
        {-0.5f, 1.0f, 0.0f, 0.0f},    // -0 and round(0.5) = 0
        {-1.5f, 3.0f, -2.0f, 4.0f},   // round(1.5) = 2
        {0.4f, 0.2f, 0.0f, 1.0f},     // the right edge 0.6 rounds up on its own
        {10.49f, 0.02f, 10.0f, 1.0f},
        {3.0f, 4.0f, 3.0f, 4.0f},     // whole pixels stay
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.origin << " + " << c.extent);
        // Each row runs once per axis. The other axis holds the whole pixels 7 and 2, which
        // rounding must leave alone, so a mix-up of the axes shows.
        TGlimmetPosition horizontal = MakePosition(c.origin, 7.0f, c.extent, 2.0f);
        horizontal.Round();
        ExpectPosition(horizontal, c.roundedOrigin, 7.0f, c.roundedExtent, 2.0f);
        TGlimmetPosition vertical = MakePosition(7.0f, c.origin, 2.0f, c.extent);
        vertical.Round();
        ExpectPosition(vertical, 7.0f, c.roundedOrigin, 2.0f, c.roundedExtent);
    }
}

TEST(TypesTest, RoundKeepsNeighboursSharingAnEdge) {
    float x = 0.3f;
    for (int i = 0; i < 8; ++i) {
        TGlimmetPosition left = MakePosition(x, 0, 1.25f, 1);
        // Takes the left box's edge before either box is rounded; both then round the same number.
        // In the first pass that is 0.3 + 1.25 = 1.55, which becomes 2 on both sides, leaving
        // neither gap nor overlap.
        TGlimmetPosition right = MakePosition(left.Right(), 0, 1.25f, 1);
        left.Round();
        right.Round();
        EXPECT_EQ(left.Right(), right.x) << x;
        x += 0.25f;
    }
}

// Sharing a single edge or corner point is enough, so an empty box on the border counts as well.
// Contrast this with ContainsPoint, which leaves out the right and bottom edges.
TEST(TypesTest, IntersectsUsesClosedIntervals) {
    const TGlimmetPosition box = MakePosition(10, 10, 10, 10);  // 10..20 both ways
    struct TCase {
        TGlimmetPosition other;
        bool intersects;
        const char* what;
    };
    const TCase cases[] = {
        {MakePosition(12, 12, 2, 2), true, "inside"},
        {MakePosition(0, 0, 40, 40), true, "around"},
        {MakePosition(20, 12, 5, 2), true, "touches the right edge"},
        {MakePosition(0, 12, 10, 2), true, "touches the left edge"},
        {MakePosition(12, 20, 2, 5), true, "touches the bottom edge"},
        {MakePosition(12, 0, 2, 10), true, "touches the top edge"},
        {MakePosition(20, 20, 3, 3), true, "touches a corner"},
        {MakePosition(15, 20, 0, 0), true, "empty, on the bottom edge"},
        {MakePosition(15, 15, 0, 0), true, "empty, inside"},
        {MakePosition(20.01f, 12, 5, 2), false, "just right of it"},
        {MakePosition(12, 20.01f, 2, 5), false, "just below it"},
        {MakePosition(0, 0, 9.99f, 9.99f), false, "just above and left of it"},
        {MakePosition(25, 15, 0, 0), false, "empty, outside"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TGlimmetPosition::Intersects(box, c.other), c.intersects) << c.what;
        // The relation is symmetric, so each row is also asked with the arguments exchanged.
        EXPECT_EQ(TGlimmetPosition::Intersects(c.other, box), c.intersects) << c.what << ", swapped";
    }
}

TEST(TypesTest, ContainsPointIsHalfOpen) {
    const TGlimmetPosition box = MakePosition(10, 10, 10, 10);
    struct TCase {
        float x, y;
        bool contained;
    };
    const TCase cases[] = {
        {10, 10, true},      // top-left corner
        {19.99f, 19.99f, true},
        {15, 15, true},
        {20, 15, false},     // right edge
        {15, 20, false},     // bottom edge
        {20, 20, false},
        {9.99f, 15, false},
        {15, 9.99f, false},
    };
    for (const auto& [x, y, contained] : cases) EXPECT_EQ(box.ContainsPoint(x, y), contained) << x << "," << y;
    // With no width, x would have to be at least 5 and below 5 at once, so even the box's own
    // corner is outside.
    EXPECT_FALSE(MakePosition(5, 5, 0, 0).ContainsPoint(5, 5));  // an empty box holds no point
}

TEST(TypesTest, BoxOperations) {
    TGlimmetPosition box = MakePosition(10, 20, 30, 40);
    EXPECT_EQ(box.Right(), 40);
    EXPECT_EQ(box.Bottom(), 60);

    const TGlimmetMargins m{1, 2, 3, 4};  // left, right, top, bottom
    EXPECT_EQ(m.Width(), 3);
    EXPECT_EQ(m.Height(), 7);
    // Growing moves the origin out by the left and top margins and adds both sides to the extent:
    // 10 - 1 = 9, 20 - 3 = 17, 30 + 3 = 33, 40 + 7 = 47. Shrinking by the same margins undoes it
    // exactly.
    box.Grow(m);
    ExpectPosition(box, 9, 17, 33, 47);
    box.Shrink(m);
    ExpectPosition(box, 10, 20, 30, 40);

    box.MoveTo(-5, 6);
    ExpectPosition(box, -5, 6, 30, 40);
    box.Clear();
    ExpectPosition(box, 0, 0, 0, 0);

    TGlimmetMargins cleared = m;
    cleared.Clear();
    EXPECT_EQ(cleared.Width() + cleared.Height(), 0);

    const TGlimmetPoint p = MakePoint(1.5f, -2);
    EXPECT_EQ(p.x, 1.5f);
    EXPECT_EQ(p.y, -2);
    const TGlimmetSize s = MakeSize(3, 4.5f);
    EXPECT_EQ(s.width, 3);
    EXPECT_EQ(s.height, 4.5f);
}

TEST(TypesTest, FontMetrics) {
    TGlimmetFontMetrics metrics;
    metrics.ascent = 20;
    metrics.descent = 5;
    metrics.CalcScriptShifts();
    EXPECT_FLOAT_EQ(metrics.subShift, 5);
    EXPECT_FLOAT_EQ(metrics.superShift, 7);
    EXPECT_EQ(metrics.BaseLine(), 5);
}

TEST(TypesTest, MediaFeaturesClearZeroesEveryField) {
    // The values go to the fields in declaration order, and none is zero or false, so a field that
    // Clear leaves out keeps a visible value.
    TGlimmetMediaFeatures f{3, 800, 600, 1920, 1080, 8, 256, 1, 96, true};
    f.Clear();
    EXPECT_EQ(f.mediaType, 0);
    EXPECT_EQ(f.width + f.height + f.deviceWidth + f.deviceHeight + f.resolution, 0);
    EXPECT_EQ(f.color + f.colorIndex + f.monochrome, 0);
    EXPECT_FALSE(f.darkColorScheme);
}

// Init comes first because only some fields are set below; the others keep their defaults. The
// width and render width differ by 20, and their kinds differ too, so the tests can tell the two
// apart after a change.
TGlimmetContainingSize SampleContainingSize() {
    TGlimmetContainingSize size;
    size.Init();
    size.width = MakeSizeValue(kSizeValueAbsolute, 300);
    size.renderWidth = MakeSizeValue(kSizeValuePercent, 280);
    size.minWidth = MakeSizeValue(kSizeValueAbsolute, 10);
    size.height = MakeSizeValue(kSizeValueAuto, 50);
    size.maxHeight = MakeSizeValue(kSizeValueAbsolute, 500);
    size.contextIndex = 9;
    return size;
}

TEST(TypesTest, ContainingSizeInit) {
    TGlimmetContainingSize size = SampleContainingSize();
    size.sizeMode = 7;
    size.Init();
    // Init uses two defaults: the sizes themselves become auto, while the minimum and maximum
    // limits become none.
    for (const TGlimmetSizeValue* v : {&size.width, &size.renderWidth, &size.height}) {
        EXPECT_EQ(v->kind, kSizeValueAuto);
        EXPECT_EQ(v->value, 0);
    }
    for (const TGlimmetSizeValue* v : {&size.minWidth, &size.maxWidth, &size.minHeight, &size.maxHeight}) {
        EXPECT_EQ(v->kind, kSizeValueNone);
        EXPECT_EQ(v->value, 0);
    }
    EXPECT_EQ(size.contextIndex, 0);
    EXPECT_EQ(size.sizeMode, 0u);
}

TEST(TypesTest, ContainingSizeWithWidthAndWithSize) {
    struct TCase {
        uint32_t oldMode, mode, expectedMode;
    };
    // Only the content-measuring bit (4) of the old mode survives.
    const TCase cases[] = {{0, 1, 1}, {7, 1, 5}, {3, 0, 0}, {4, 2, 6}, {4, 4, 4}, {0xF0, 3, 3}};
    // The expected mode is (old & 4) | mode: for old 7 and mode 1 that is 4 | 1 = 5, and for old
    // 0xF0, which lacks bit 4, just the new mode 3.
    for (const auto& [oldMode, mode, expectedMode] : cases) {
        SCOPED_TRACE(oldMode);
        TGlimmetContainingSize size = SampleContainingSize();
        size.sizeMode = oldMode;

        // The render width moves by as much as the width does: 280 + (500 - 300) = 480. Only the
        // values change, and the kinds stay.
        const TGlimmetContainingSize wide = TGlimmetContainingSize::WithWidth(size, mode, 500);
        EXPECT_EQ(wide.width.value, 500);
        EXPECT_EQ(wide.renderWidth.value, 480);  // keeps its distance of 20 to the width
        EXPECT_EQ(wide.width.kind, kSizeValueAbsolute);
        EXPECT_EQ(wide.renderWidth.kind, kSizeValuePercent);
        EXPECT_EQ(wide.height.value, 50);
        EXPECT_EQ(wide.minWidth.value, 10);
        EXPECT_EQ(wide.maxHeight.value, 500);
        EXPECT_EQ(wide.contextIndex, 9);
        EXPECT_EQ(wide.sizeMode, expectedMode);

        // Starts again from the sample, not from the widened copy: 280 + (100 - 300) = 80.
        const TGlimmetContainingSize both = TGlimmetContainingSize::WithSize(size, mode, 100, 70);
        EXPECT_EQ(both.width.value, 100);
        EXPECT_EQ(both.renderWidth.value, 80);
        EXPECT_EQ(both.height.value, 70);
        EXPECT_EQ(both.height.kind, kSizeValueAuto);
        EXPECT_EQ(both.sizeMode, expectedMode);

        EXPECT_EQ(size.width.value, 300);  // the original is untouched
        EXPECT_EQ(size.sizeMode, oldMode);
    }
}

TEST(TypesTest, FloatLineCache) {
    TGlimmetFloatLineCache cache;
    cache.isDefault = true;
    cache.Store(12, 340);
    EXPECT_TRUE(cache.valid);
    EXPECT_TRUE(cache.isDefault);  // kept by Store
    EXPECT_EQ(cache.y, 12);
    EXPECT_EQ(cache.edge, 340);
    // Invalidating drops both flags but leaves the old edge in place, so the edge means something
    // only while valid is set. Init zeroes the numbers too.
    cache.Invalidate();
    EXPECT_FALSE(cache.valid);
    EXPECT_FALSE(cache.isDefault);
    EXPECT_EQ(cache.edge, 340);
    cache.Store(1, 2);
    cache.isDefault = true;
    cache.Init();
    EXPECT_FALSE(cache.valid || cache.isDefault);
    EXPECT_EQ(cache.y + cache.edge, 0);
}

TEST(TypesTest, BaselineByKind) {
    struct TCase {
        int32_t kind;
        float fromTop;         // FromTop(100) with offset 30
        float afterAdjust;     // offset after Adjust(4, 6)
    };
    // Kinds 0 and 2 measure from the bottom, 100 - 30 = 70, and kind 1 from the top, giving the 30
    // itself. Adjust leaves kind 0 alone; for kind 1 the offset ends as the first argument
    // negated, for kind 2 as the second argument.
    const TCase cases[] = {{0, 70, 30}, {1, 30, -4}, {2, 70, 6}};
    for (const auto& [kind, fromTop, afterAdjust] : cases) {
        SCOPED_TRACE(kind);
        TGlimmetBaseline baseline;
        baseline.Assign(kind, 30);
        EXPECT_EQ(baseline.FromTop(100), fromTop);
        baseline.Adjust(4, 6);
        EXPECT_EQ(baseline.offset, afterAdjust);
        EXPECT_EQ(baseline.kind, kind);
    }
    TGlimmetBaseline baseline;
    baseline.SetFromTop(12);
    EXPECT_EQ(baseline.kind, 1);
    EXPECT_EQ(baseline.offset, 12);
    baseline.Init();
    EXPECT_EQ(baseline.kind, 0);
    EXPECT_EQ(baseline.offset, 0);
}

TEST(TypesTest, OptionalFloatLimitsOnlyWhenSet) {
    TGlimmetOptionalFloat limit;
    EXPECT_TRUE(limit.IsUnset());
    float x = 1e9f;
    limit.LimitMax(x);
    EXPECT_EQ(x, 1e9f);

    limit.Assign(50);
    EXPECT_FALSE(limit.IsUnset());
    EXPECT_EQ(limit.Value(), 50);
    // The first element names std::pair so that the list's type can be deduced for the bare braces
    // after it. The limit is only an upper bound: 80 comes down to 50, while 50 and -3 stay.
    for (const auto& [before, after] : {std::pair{80.0f, 50.0f}, {50.0f, 50.0f}, {-3.0f, -3.0f}}) {
        x = before;
        limit.LimitMax(x);
        EXPECT_EQ(x, after) << before;
    }
}

}  // namespace
