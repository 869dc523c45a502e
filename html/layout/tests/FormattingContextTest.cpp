// The floats of a formatting context: line edges by side and order, the caches matched by
// y, clearance, the search for a line where a width fits, removal and shifting by owner
// and nesting level, and coordinates that follow the origin.

#include <gtest/gtest.h>

#include <memory>

#include "html/layout/Glimmet.FormattingContext.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {
namespace {

using F = TGlimmetElementFloat;
using C = TGlimmetElementClear;

TGlimmetFloatedBox Box(F side, float x, float y, float w, float h, C clear = C::ecNone,
                       TGlimmetRenderItem* item = nullptr, int32_t index = 0, float minWidth = 0) {
    TGlimmetFloatedBox box;
    box.pos = MakePosition(x, y, w, h);
    box.floatSide = side;
    box.clearSide = clear;
    box.item = item;
    box.contextIndex = index;
    box.minWidth = minWidth;
    return box;
}

TEST(FormattingContext, WithoutFloatsTheLineIsWholeAndNothingIsCleared) {
    TGlimmetFormattingContext fc;
    fc.Shift(7, 30);
    EXPECT_EQ(fc.GetLineLeft(5), 0);
    EXPECT_EQ(fc.GetLineRight(5, 400), 400);
    EXPECT_EQ(fc.GetLeftFloatsHeight(), -30);
    EXPECT_EQ(fc.GetRightFloatsHeight(), -30);
    EXPECT_EQ(fc.GetClearedTop(C::ecLeft, F::efNone, 12), 12);
    EXPECT_EQ(fc.GetClearedTop(C::ecBoth, F::efNone, 12), 12);
    EXPECT_EQ(fc.FindNextLineTop(12, 1000, 400), 12);
    fc.AddFloat(Box(F::efNone, 0, 0, 50, 50));  // a box floated to neither side
    EXPECT_TRUE(fc.LeftFloats().empty());
    EXPECT_TRUE(fc.RightFloats().empty());
}

TEST(FormattingContext, TheLargestCoveringEdgeBoundsTheLineWhateverTheOrder) {
    for (bool narrowFirst : {true, false}) {
        TGlimmetFormattingContext fc;
        const TGlimmetFloatedBox narrow = Box(F::efLeft, 0, 0, 50, 100);
        const TGlimmetFloatedBox wide = Box(F::efLeft, 50, 0, 80, 40);
        fc.AddFloat(narrowFirst ? narrow : wide);
        fc.AddFloat(narrowFirst ? wide : narrow);
        EXPECT_EQ(fc.GetLineLeft(10), 130) << narrowFirst;
        EXPECT_EQ(fc.GetLineLeft(40), 50) << narrowFirst;  // the bottom edge is not covered
        EXPECT_EQ(fc.GetLineLeft(100), 0) << narrowFirst;
    }
    TGlimmetFormattingContext fc;
    fc.AddFloat(Box(F::efRight, 300, 0, 100, 50));
    fc.AddFloat(Box(F::efRight, 200, 0, 100, 20));
    EXPECT_EQ(fc.GetLineRight(10, 400), 200);
    EXPECT_EQ(fc.GetLineRight(30, 400), 300);
    EXPECT_EQ(fc.GetLineRight(30, 250), 250);  // the smaller of the float and the default
    EXPECT_EQ(fc.GetLineRight(60, 400), 400);
}

TEST(FormattingContext, CachesAnswerAtTheSameYAndFollowChanges) {
    TGlimmetFormattingContext fc;
    EXPECT_EQ(fc.GetLineRight(10, 400), 400);
    // The cached default edge gives way to the default of the new call.
    EXPECT_EQ(fc.GetLineRight(10, 250), 250);
    EXPECT_EQ(fc.GetLineLeft(10), 0);
    fc.AddFloat(Box(F::efLeft, 0, 0, 60, 20));
    fc.AddFloat(Box(F::efRight, 300, 0, 100, 20));
    EXPECT_EQ(fc.GetLineLeft(10), 60);
    EXPECT_EQ(fc.GetLineRight(10, 400), 300);
    EXPECT_EQ(fc.GetLineRight(10, 280), 280);  // a cached float edge is still capped
    fc.RemoveFloatsFromContext(0);
    EXPECT_EQ(fc.GetLineLeft(10), 0);
    EXPECT_EQ(fc.GetLineRight(10, 400), 400);
}

TEST(FormattingContext, FloatsStoredAtAShiftedOriginStayPut) {
    TGlimmetFormattingContext fc;
    fc.Shift(20, 100);
    fc.AddFloat(Box(F::efLeft, 0, 0, 50, 30));
    fc.AddFloat(Box(F::efRight, 200, 0, 40, 30));
    EXPECT_EQ(fc.GetLineLeft(10), 50);
    fc.Unshift(20, 100);
    EXPECT_EQ(fc.LeftFloats()[0].pos.x, 20);
    EXPECT_EQ(fc.GetLineLeft(110), 70);
    EXPECT_EQ(fc.GetLineLeft(10), 0);
    EXPECT_EQ(fc.GetLineRight(110, 500), 220);
    EXPECT_EQ(fc.GetLeftFloatsHeight(), 130);
    EXPECT_EQ(fc.GetFloatsHeight(F::efNone), 130);
    fc.Shift(0, 200);  // an origin below every float: lines are free, the edge clamps to 0
    EXPECT_EQ(fc.GetFloatsHeight(F::efNone), 0);
    fc.Shift(100, -190);  // origin (100, 10): the float's edge at 70 lies left of it
    EXPECT_EQ(fc.GetLineLeft(95), 0);
}

TEST(FormattingContext, ClearedTops) {
    TGlimmetFormattingContext fc;
    fc.AddFloat(Box(F::efLeft, 0, 0, 50, 40));
    fc.AddFloat(Box(F::efRight, 300, 10, 50, 90, C::ecRight));
    fc.AddFloat(Box(F::efLeft, 0, 50, 50, 20, C::ecLeft));
    const struct {
        C clear;
        F side;
        float y, want;
    } cases[] = {
        {C::ecLeft, F::efNone, 0, 70},   {C::ecRight, F::efNone, 0, 100}, {C::ecBoth, F::efNone, 0, 100},
        {C::ecLeft, F::efNone, 80, 80},  {C::ecNone, F::efNone, 5, 5},
        // A new float never goes above an earlier float that clears its side.
        {C::ecNone, F::efLeft, 0, 50},   {C::ecNone, F::efRight, 0, 10}, {C::ecNone, F::efLeft, 60, 60},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fc.GetClearedTop(c.clear, c.side, c.y), c.want)
            << int(c.clear) << " " << int(c.side) << " " << c.y;
}

TEST(FormattingContext, TheNextLineTopIsTheFirstEdgeWhereTheWidthFits) {
    TGlimmetFormattingContext fc;
    fc.AddFloat(Box(F::efLeft, 0, 0, 200, 50));
    fc.AddFloat(Box(F::efRight, 250, 0, 150, 100));
    fc.AddFloat(Box(F::efLeft, 0, 100, 300, 30));
    EXPECT_EQ(fc.FindNextLineTop(0, 40, 400), 0);
    EXPECT_EQ(fc.FindNextLineTop(0, 200, 400), 50);
    EXPECT_EQ(fc.FindNextLineTop(0, 260, 400), 130);
    EXPECT_EQ(fc.FindNextLineTop(60, 200, 400), 130);  // 100 and 130 are candidates; 100 is narrow
    // Nowhere wide enough: the largest edge found.
    EXPECT_EQ(fc.FindNextLineTop(0, 900, 400), 130);
    EXPECT_EQ(fc.FindNextLineTop(200, 900, 400), 200);
}

TEST(FormattingContext, RemovingAndShiftingByOwnerAndLevel) {
    TGlimmetRenderItem outer(nullptr);
    auto innerOwned = std::make_unique<TGlimmetRenderItem>(nullptr);
    TGlimmetRenderItem* inner = innerOwned.get();
    outer.AddChild(std::move(innerOwned));
    TGlimmetRenderItem other(nullptr);

    TGlimmetFormattingContext fc;
    fc.AddFloat(Box(F::efLeft, 0, 0, 50, 20, C::ecNone, &outer, 1));
    fc.AddFloat(Box(F::efLeft, 0, 20, 60, 20, C::ecNone, inner, 2));
    fc.AddFloat(Box(F::efRight, 300, 0, 50, 20, C::ecNone, &other, 3));
    EXPECT_EQ(fc.GetLineLeft(25), 60);
    fc.ShiftFloats(inner, 10);
    EXPECT_EQ(fc.GetLineLeft(25), 0);  // the cache saw the move
    EXPECT_EQ(fc.GetLineLeft(35), 60);
    EXPECT_EQ(fc.LeftFloats()[1].pos.y, 0);  // the outer float stayed

    fc.RemoveFloatsFromContext(3);
    EXPECT_TRUE(fc.RightFloats().empty());
    EXPECT_EQ(fc.LeftFloats().size(), 2u);
    fc.RemoveFloatsOf(inner);
    ASSERT_EQ(fc.LeftFloats().size(), 1u);
    EXPECT_EQ(fc.LeftFloats()[0].item, &outer);
    fc.AddFloat(Box(F::efLeft, 0, 0, 5, 5, C::ecNone, inner, 2));
    fc.RemoveFloatsOf(&outer);  // descendants go with their ancestor
    EXPECT_TRUE(fc.LeftFloats().empty());
}

TEST(FormattingContext, MinimumWidthsCountOneLevelAtOneY) {
    TGlimmetFormattingContext fc;
    fc.AddFloat(Box(F::efLeft, 0, 0, 80, 20, C::ecNone, nullptr, 2, 30));
    fc.AddFloat(Box(F::efLeft, 80, 0, 40, 20, C::ecNone, nullptr, 2, 15));
    fc.AddFloat(Box(F::efLeft, 120, 0, 40, 20, C::ecNone, nullptr, 3, 100));
    fc.AddFloat(Box(F::efRight, 300, 0, 100, 20, C::ecNone, nullptr, 2, 25));
    EXPECT_EQ(fc.FindMinLeft(2, 10), 45);
    EXPECT_EQ(fc.FindMinLeft(2, 30), 0);
    EXPECT_EQ(fc.FindMinLeft(3, 10), 100);
    EXPECT_EQ(fc.FindMinRight(2, 10, 400), 375);
    EXPECT_EQ(fc.FindMinRight(2, 10, 10), 0);
    fc.Shift(10, 0);
    EXPECT_EQ(fc.FindMinLeft(2, 10), 45);
    EXPECT_EQ(fc.FindMinRight(2, 10, 390), 365);
}

}  // namespace
}  // namespace quenvail::html
