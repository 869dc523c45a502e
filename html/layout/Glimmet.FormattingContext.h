#pragma once
// The floats of one block formatting context and the questions block and inline layout ask
// about them: where a line's free space starts and ends at a y, how far a box moves down
// to clear floats or to find room, and how much width floats take while measuring.
//
// Floats are stored in the coordinates of the content box of the item that made the
// context; every operation takes and answers coordinates relative to the current origin
// (the content box of the item being laid out), which Shift and Unshift move.

#include <cstdint>
#include <vector>

#include "html/base/Glimmet.Types.h"

namespace quenvail::html {

class TGlimmetRenderItem;

// Whether a box with this clear moves below a float on that side.
bool ClearsSide(TGlimmetElementClear clear, TGlimmetElementFloat side);

class TGlimmetFormattingContext {
public:
    TGlimmetFormattingContext();

    void Shift(float dx, float dy);
    void Unshift(float dx, float dy);
    // Stores the float (its margin box given at the current origin) by its side; a box
    // floated to neither side is ignored.
    void AddFloat(TGlimmetFloatedBox box);
    // side 0: the lowest float bottom; 1 or 2: the lowest top of the floats that clear
    // that side. Measured from the origin, never above it.
    float GetFloatsHeight(TGlimmetElementFloat side) const;
    float GetLeftFloatsHeight() const;
    float GetRightFloatsHeight() const;
    float GetLineLeft(float y);
    float GetLineRight(float y, float defaultRight);
    void GetLineLeftRight(float& left, float& right, float y, float defaultRight);
    // The first y at or below top where width fits between the floats.
    float FindNextLineTop(float top, float width, float defaultRight);
    // y moved below the floats that a box with this clear (and, for a float, side) clears.
    float GetClearedTop(TGlimmetElementClear clear, TGlimmetElementFloat floatSide, float y) const;
    void ShiftFloats(const TGlimmetRenderItem* item, float dy);
    void RemoveFloatsFromContext(int32_t index);
    void RemoveFloatsOf(const TGlimmetRenderItem* item);
    // The width the left floats of one nesting level take at y, and right less the widths of
    // the right floats of that level: what shrink-to-fit measuring needs.
    float FindMinLeft(int32_t index, float y) const;
    float FindMinRight(int32_t index, float y, float right) const;

    const std::vector<TGlimmetFloatedBox>& LeftFloats() const { return leftFloats_; }
    const std::vector<TGlimmetFloatedBox>& RightFloats() const { return rightFloats_; }
    float OriginX() const { return originX_; }
    float OriginY() const { return originY_; }

private:
    std::vector<TGlimmetFloatedBox> leftFloats_;   // by margin-box right edge, largest first
    std::vector<TGlimmetFloatedBox> rightFloats_;  // by margin-box left edge, smallest first
    TGlimmetFloatLineCache leftCache_;
    TGlimmetFloatLineCache rightCache_;
    float originY_ = 0;
    float originX_ = 0;
};

}  // namespace quenvail::html
