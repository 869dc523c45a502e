#pragma once
// What painting and hit testing of the render tree share: which children a layer descends
// into, the overflow clip's box, the scroll thumb's geometry and the membership of a
// positioned box in a stacking group.

#include <cstdint>
#include <vector>

#include "html/base/Glimmet.Types.h"

namespace quenvail::html {

class TGlimmetCssProperties;
class TGlimmetRenderItem;

// The paint layers, numbered as the layer operations receive them.
inline constexpr int32_t kBlockLayer = 1, kFloatLayer = 2, kInlineLayer = 3, kPositionedLayer = 4;
// How far a clip of overflow-x alone reaches above and below its box.
inline constexpr float kOpenClipReach = 1000000;
inline constexpr float kThumbRadius = 3;
inline constexpr float kMinThumbLength = 24;

// A box or clip that covers something (a clip of zero width and height is no clip).
inline bool HasArea(const TGlimmetPosition& box) { return box.width > 0 || box.height > 0; }
// overflow or overflow-x is other than visible.
bool ClipsOverflow(const TGlimmetCssProperties& css);
// The padding box and the border box in the parent's content coordinates.
TGlimmetPosition PaddingBox(const TGlimmetRenderItem& item);
TGlimmetPosition BorderBox(const TGlimmetRenderItem& item);
// Whether the item lies inside `group`: walking up from its parent reaches `group` before
// `root`.
bool IsInside(const TGlimmetRenderItem& item, const TGlimmetRenderItem& group, const TGlimmetRenderItem& root);
// Whether a layer walks on into a child it did not paint whole: in layers 1 to 3 children
// that are neither floated, positioned nor painted whole, in layer 4 every child that is
// not positioned.
bool DescendsInLayer(const TGlimmetRenderItem& child, int32_t layer);

// Marks a table's walk of one hit-test layer, which belongs to a hit test even when it is
// started on its own. A table tests its cells whole in its block layer after testing what
// they hold in its other layers, so that the boxes painted whole inside a cell are asked
// again at the same point; a hit test keeps its answers per box and point, and tables nested
// in cells cost work in proportion to their depth instead of a factor per level.
class THitTestTableScope {
public:
    THitTestTableScope();
    ~THitTestTableScope();
    THitTestTableScope(const THitTestTableScope&) = delete;
    THitTestTableScope& operator=(const THitTestTableScope&) = delete;
};

// The children that the current (or last) GetElementByPoint visited in its layer walks.
uint64_t HitTestWorkCount();

// The distinct z-indexes of the items, ascending.
std::vector<int32_t> DistinctZ(const std::vector<TGlimmetRenderItem*>& items);
// A point of the parent's content coordinates in the item's scrolled content coordinates.
TGlimmetPoint LocalPoint(const TGlimmetRenderItem& item, float x, float y);

// A scroll thumb along a track of length `track` for a maximum scroll and a scroll offset.
struct TThumb {
    float length = 0, offset = 0;
};
TThumb ThumbOf(float track, float maxScroll, float scroll);

}  // namespace quenvail::html
