/*
 * Keeps the floats of a block formatting context and answers layout's questions about the space
 * beside and below them. AddFloat turns a box given at the current origin into context
 * coordinates, and the queries give their answers relative to that origin again. Each list is
 * ordered so that the first float covering a y is the one reaching furthest into the line, which
 * lets the line lookups stop there. A one-entry cache per side remembers the latest line lookup
 * and has to be invalidated whenever its list changes.
 */
#include "html/layout/Glimmet.FormattingContext.h"

#include <algorithm>

#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

namespace {

// The bottom edge is outside: a float at y 0 with height 50 covers 49 but not 50, so a line can
// start right at its bottom. A float of zero height covers nothing.
bool Covers(const TGlimmetFloatedBox& box, float y) { return box.pos.y <= y && y < box.pos.y + box.pos.height; }

// The item counts as within itself; a null item is within nothing.
bool IsWithin(const TGlimmetRenderItem* item, const TGlimmetRenderItem* ancestor) {
    for (; item; item = item->Parent())
        if (item == ancestor) return true;
    return false;
}

// Deletes the matching entries, keeping the order of the rest; true when one went.
template <typename TMatch>
bool RemoveFrom(std::vector<TGlimmetFloatedBox>& list, TMatch match) {
    const auto kept = std::remove_if(list.begin(), list.end(), match);
    // Read before the erase, which invalidates both iterators.
    const bool removed = kept != list.end();
    list.erase(kept, list.end());
    return removed;
}

// In context coordinates, and 0 for an empty list, so a caller that takes the origin off can get a
// negative height.
float LargestBottom(const std::vector<TGlimmetFloatedBox>& list) {
    float bottom = 0;
    for (const TGlimmetFloatedBox& box : list) bottom = std::max(bottom, box.pos.Bottom());
    return bottom;
}

}  // namespace

bool ClearsSide(TGlimmetElementClear clear, TGlimmetElementFloat side) {
    // True even for efNone, which is why GetFloatsHeight tests efNone before it asks.
    if (clear == TGlimmetElementClear::ecBoth) return true;
    return (side == TGlimmetElementFloat::efLeft && clear == TGlimmetElementClear::ecLeft) ||
           (side == TGlimmetElementFloat::efRight && clear == TGlimmetElementClear::ecRight);
}

TGlimmetFormattingContext::TGlimmetFormattingContext() {
    leftCache_.Init();
    rightCache_.Init();
}

// Only the origin moves: stored floats and cached lines are in context coordinates and stay valid.
// An Unshift by the same amounts undoes it.
void TGlimmetFormattingContext::Shift(float dx, float dy) {
    originX_ += dx;
    originY_ += dy;
}

void TGlimmetFormattingContext::Unshift(float dx, float dy) {
    originX_ -= dx;
    originY_ -= dy;
}

void TGlimmetFormattingContext::AddFloat(TGlimmetFloatedBox box) {
    box.pos.x += originX_;
    box.pos.y += originY_;
    if (box.floatSide == TGlimmetElementFloat::efLeft) {
        // Goes before the first entry that ends further left: between right edges 120 and 80, a
        // new 100 lands in the middle. Equal edges keep the order they were added in.
        const auto at = std::find_if(leftFloats_.begin(), leftFloats_.end(), [&box](const TGlimmetFloatedBox& entry) {
            return entry.pos.Right() < box.pos.Right();
        });
        leftFloats_.insert(at, box);
        leftCache_.Invalidate();
    } else if (box.floatSide == TGlimmetElementFloat::efRight) {
        // The mirror of the left side: the smallest x comes first, as that float cuts the line
        // shortest.
        const auto at = std::find_if(rightFloats_.begin(), rightFloats_.end(),
                                     [&box](const TGlimmetFloatedBox& entry) { return entry.pos.x > box.pos.x; });
        rightFloats_.insert(at, box);
        rightCache_.Invalidate();
    }
}

float TGlimmetFormattingContext::GetFloatsHeight(TGlimmetElementFloat side) const {
    // Starting at the origin keeps the answer from going negative: with the origin at 40, a lowest
    // bottom of 100 gives 60 and one of 30 gives 0.
    float h = originY_;
    for (const auto* list : {&leftFloats_, &rightFloats_}) {
        for (const TGlimmetFloatedBox& box : *list) {
            if (side == TGlimmetElementFloat::efNone)
                h = std::max(h, box.pos.Bottom());
            else if (ClearsSide(box.clearSide, side))
                h = std::max(h, box.pos.y);
        }
    }
    return h - originY_;
}

float TGlimmetFormattingContext::GetLeftFloatsHeight() const { return LargestBottom(leftFloats_) - originY_; }
float TGlimmetFormattingContext::GetRightFloatsHeight() const { return LargestBottom(rightFloats_) - originY_; }

float TGlimmetFormattingContext::GetLineLeft(float y) {
    y += originY_;
    // The key is the y in context coordinates, so y 20 at origin 10 and y 0 at origin 30 share one
    // entry.
    if (!leftCache_.valid || leftCache_.y != y) {
        float edge = 0;
        for (const TGlimmetFloatedBox& box : leftFloats_) {
            if (Covers(box, y)) {
                edge = box.pos.Right();
                break;
            }
        }
        leftCache_.Store(y, edge);
    }
    // A float edge at 100 leaves 70 for an origin at 30; an origin at 120 is already past the
    // float and gets 0.
    return std::max(0.0f, leftCache_.edge - originX_);
}

float TGlimmetFormattingContext::GetLineRight(float y, float defaultRight) {
    y += originY_;
    defaultRight += originX_;
    if (rightCache_.valid && rightCache_.y == y) {
        // No float covers this y, so the answer follows the right edge passed in this time, not
        // the one stored with the entry.
        if (rightCache_.isDefault) return defaultRight - originX_;
        return std::max(0.0f, std::min(rightCache_.edge, defaultRight) - originX_);
    }
    float edge = defaultRight;
    bool isDefault = true;
    for (const TGlimmetFloatedBox& box : rightFloats_) {
        if (Covers(box, y)) {
            edge = std::min(edge, box.pos.x);
            isDefault = false;
            break;
        }
    }
    rightCache_.isDefault = isDefault;
    rightCache_.Store(y, edge);
    return std::max(0.0f, edge - originX_);
}

void TGlimmetFormattingContext::GetLineLeftRight(float& left, float& right, float y, float defaultRight) {
    left = GetLineLeft(y);
    right = GetLineRight(y, defaultRight);
}

float TGlimmetFormattingContext::FindNextLineTop(float top, float width, float defaultRight) {
    top += originY_;
    std::vector<float> candidates;
    for (const auto* list : {&leftFloats_, &rightFloats_}) {
        for (const TGlimmetFloatedBox& box : *list) {
            // The free width changes only where a float starts or ends, so those edges are the
            // only places tried. With left floats of right edge 100 over y 0 to 50 and 40 over 0
            // to 80, top 10 gives 50 and 80; a width of 150 in a line of 200 fits at 50, where 160
            // is free. The top itself is tried only when an edge lies on it.
            if (top <= box.pos.y) candidates.push_back(box.pos.y);
            if (top <= box.pos.Bottom()) candidates.push_back(box.pos.Bottom());
        }
    }
    if (candidates.empty()) return top - originY_;
    std::sort(candidates.begin(), candidates.end());
    // Used when the width fits nowhere: the box then goes to the lowest edge.
    float result = candidates.back();
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (i > 0 && candidates[i] == candidates[i - 1]) continue;
        float left, right;
        GetLineLeftRight(left, right, candidates[i] - originY_, defaultRight);
        if (right - left >= width) {
            result = candidates[i];
            break;
        }
    }
    return result - originY_;
}

float TGlimmetFormattingContext::GetClearedTop(TGlimmetElementClear clear, TGlimmetElementFloat floatSide,
                                               float y) const {
    float h = 0;
    switch (clear) {
    case TGlimmetElementClear::ecLeft: h = GetLeftFloatsHeight(); break;
    case TGlimmetElementClear::ecRight: h = GetRightFloatsHeight(); break;
    case TGlimmetElementClear::ecBoth: h = GetFloatsHeight(TGlimmetElementFloat::efNone); break;
    case TGlimmetElementClear::ecNone:
        // A float without clear still may not rise above the top of an earlier float that cleared
        // its side.
        if (floatSide != TGlimmetElementFloat::efNone) h = GetFloatsHeight(floatSide);
        break;
    }
    // A height of 0 stands for nothing to clear, so a negative y is then left as it is.
    return h != 0 && h > y ? h : y;
}

void TGlimmetFormattingContext::ShiftFloats(const TGlimmetRenderItem* item, float dy) {
    const auto shift = [item, dy](std::vector<TGlimmetFloatedBox>& list, TGlimmetFloatLineCache& cache) {
        bool moved = false;
        for (TGlimmetFloatedBox& box : list) {
            if (!IsWithin(box.item, item)) continue;
            // Both lists are ordered by horizontal edges, so a vertical move needs no new sort,
            // only a fresh cache.
            box.pos.y += dy;
            moved = true;
        }
        if (moved) cache.Invalidate();
    };
    shift(leftFloats_, leftCache_);
    shift(rightFloats_, rightCache_);
}

void TGlimmetFormattingContext::RemoveFloatsFromContext(int32_t index) {
    // Floats of the given index go too, along with those of higher ones.
    const auto match = [index](const TGlimmetFloatedBox& box) { return box.contextIndex >= index; };
    if (RemoveFrom(leftFloats_, match)) leftCache_.Invalidate();
    if (RemoveFrom(rightFloats_, match)) rightCache_.Invalidate();
}

void TGlimmetFormattingContext::RemoveFloatsOf(const TGlimmetRenderItem* item) {
    const auto match = [item](const TGlimmetFloatedBox& box) { return IsWithin(box.item, item); };
    if (RemoveFrom(leftFloats_, match)) leftCache_.Invalidate();
    if (RemoveFrom(rightFloats_, match)) rightCache_.Invalidate();
}

float TGlimmetFormattingContext::FindMinLeft(int32_t index, float y) const {
    y += originY_;
    // The origin cancels out at the end: two covering floats of minimum widths 30 and 20 give 50.
    // Minimum widths are summed here, where GetLineLeft takes the furthest edge.
    float m = originX_;
    for (const TGlimmetFloatedBox& box : leftFloats_)
        if (Covers(box, y) && box.contextIndex == index) m += box.minWidth;
    return std::max(0.0f, m - originX_);
}

float TGlimmetFormattingContext::FindMinRight(int32_t index, float y, float right) const {
    y += originY_;
    right += originX_;
    for (const TGlimmetFloatedBox& box : rightFloats_)
        if (Covers(box, y) && box.contextIndex == index) right -= box.minWidth;
    return std::max(0.0f, right - originX_);
}

}  // namespace quenvail::html
