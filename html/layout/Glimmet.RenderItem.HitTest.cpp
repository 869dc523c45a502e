// Hit testing walks the stacking order of painting backwards: positioned boxes from the
// highest z-index down, then inline content, floats and block boxes, children from the last
// to the first, so that the element answered is the one painted on top at the point.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "html/css/Glimmet.CssKeywords.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.PaintOrder.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

namespace {

bool Accepts(const TGlimmetHitFilter& filter, TGlimmetElement* element) { return !filter || filter(element); }

bool IsInlineText(const TGlimmetRenderItem& item) {
    return item.Element() && item.Element()->Css().display == TGlimmetDisplay::InlineText;
}

// The point in the child's parent coordinates as the child's box sees it: without the
// sticky shift painting applied, through the inverse of its transform.
void ChildPoint(const TGlimmetRenderItem& child, float& x, float& y) {
    if (child.Element() && child.Element()->Css().position == TGlimmetPositionKind::Sticky) {
        x -= child.StickyX;
        y -= child.StickyY;
    }
    if (child.Element() && child.Element()->Css().HasTransform() && !child.IsFixedBox())
        child.MapPointThroughTransform(x, y);
}

// The answers of the running hit test per box and point (hit tests run on the main thread
// only). A hit test answers the same for the same box and point: the tree does not change
// while it runs. A box tested whole is reached again from more than one layer of the boxes
// around it (a float in a span: from the span's float layer and from its parent's), which
// without the answers doubles the work at every level of such nesting.
struct THitKey {
    const TGlimmetRenderItem* item;
    uint32_t x, y, clientX, clientY;  // the points' bits, so that any value compares
    bool operator==(const THitKey&) const = default;
};
struct THitKeyHash {
    size_t operator()(const THitKey& key) const {
        size_t hash = std::hash<const void*>()(key.item);
        for (const uint32_t part : {key.x, key.y, key.clientX, key.clientY}) hash = hash * 1000003u ^ part;
        return hash;
    }
};
struct THitMemo {
    int32_t depth = 0;  // hit tests and table walks running
    uint64_t work = 0;  // children visited
    std::unordered_map<THitKey, TGlimmetElement*, THitKeyHash> answers;

    void Enter() {
        if (depth++ > 0) return;
        answers.clear();
        work = 0;
    }
};
THitMemo hitMemo;

// Keeps a hit test counted while it runs, however it ends.
class THitRun {
public:
    THitRun() { hitMemo.Enter(); }
    ~THitRun() { --hitMemo.depth; }
    THitRun(const THitRun&) = delete;
    THitRun& operator=(const THitRun&) = delete;
};

}  // namespace

THitTestTableScope::THitTestTableScope() { hitMemo.Enter(); }

THitTestTableScope::~THitTestTableScope() { --hitMemo.depth; }

uint64_t HitTestWorkCount() { return hitMemo.work; }

bool TGlimmetRenderItem::IsDisplayed() const {
    return element_ && element_->Css().display != TGlimmetDisplay::None;
}
bool TGlimmetRenderItem::IsInlineLevelBox() const { return element_ && element_->IsInlineLevel(); }
bool TGlimmetRenderItem::IsFloatedBox() const { return element_ && element_->IsFloated(); }
bool TGlimmetRenderItem::IsPositionedBox() const { return element_ && element_->IsPositioned(); }
bool TGlimmetRenderItem::IsFixedBox() const {
    return element_ && element_->Css().position == TGlimmetPositionKind::Fixed;
}
bool TGlimmetRenderItem::IsPaintedWhole() const {
    if (!element_) return false;
    const TGlimmetDisplay d = element_->Css().display;
    return d == TGlimmetDisplay::InlineBlock || d == TGlimmetDisplay::InlineTable || d == TGlimmetDisplay::InlineFlex ||
           d == TGlimmetDisplay::InlineGrid;
}

bool TGlimmetRenderItem::IsVisible() const {
    if (Skip || !IsDisplayed()) return false;
    const TGlimmetElement* styled = element_->IsText() && element_->Parent() ? element_->Parent() : element_;
    return styled->Css().visibility == kVisibilityVisible;
}

bool TGlimmetRenderItem::IsPointInBox(float x, float y) const {
    if (!IsVisible()) return false;
    const TGlimmetDisplay d = element_->Css().display;
    if (d == TGlimmetDisplay::Inline || d == TGlimmetDisplay::TableRow) {
        std::vector<TGlimmetPosition> boxes;
        GetInlineBoxes(boxes);
        for (const TGlimmetPosition& box : boxes)
            if (box.ContainsPoint(x, y)) return true;
        return false;
    }
    return BorderBox(*this).ContainsPoint(x, y);
}

bool TGlimmetRenderItem::IsOutsideClip(float x, float y) const {
    if (!element_) return false;
    const TGlimmetCssProperties& css = element_->Css();
    if (css.display == TGlimmetDisplay::Inline || !ClipsOverflow(css)) return false;
    const TGlimmetPosition box = PaddingBox(*this);
    if (css.overflow != TGlimmetOverflow::Visible) return !box.ContainsPoint(x, y);
    return !(x >= box.x && x < box.Right());
}

TGlimmetElement* TGlimmetRenderItem::GetElementByPoint(const TGlimmetHitFilter& filter, float x, float y,
                                                       float clientX, float clientY) {
    if (Skip || !IsDisplayed()) return nullptr;
    const THitRun run;
    // The box a hit test starts at is asked once; only the boxes inside it are asked again.
    if (hitMemo.depth == 1) return HitTestWhole(filter, x, y, clientX, clientY);
    const THitKey key{this, std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y), std::bit_cast<uint32_t>(clientX),
                      std::bit_cast<uint32_t>(clientY)};
    if (const auto kept = hitMemo.answers.find(key); kept != hitMemo.answers.end()) return kept->second;
    TGlimmetElement* hit = HitTestWhole(filter, x, y, clientX, clientY);
    hitMemo.answers.emplace(key, hit);
    return hit;
}

TGlimmetElement* TGlimmetRenderItem::HitTestWhole(const TGlimmetHitFilter& filter, float x, float y, float clientX,
                                                  float clientY) {
    const std::vector<int32_t> zs = DistinctZ(PositionedItems());
    for (auto z = zs.rbegin(); z != zs.rend(); ++z)
        if (*z > 0)
            if (TGlimmetElement* hit = HitTestLayer(kPositionedLayer, *z, filter, x, y, clientX, clientY)) return hit;
    if (TGlimmetElement* hit = HitTestLayer(kPositionedLayer, 0, filter, x, y, clientX, clientY)) return hit;
    for (int32_t layer = kInlineLayer; layer >= kBlockLayer; --layer)
        if (TGlimmetElement* hit = HitTestLayer(layer, 0, filter, x, y, clientX, clientY)) return hit;
    for (auto z = zs.rbegin(); z != zs.rend(); ++z)
        if (*z < 0)
            if (TGlimmetElement* hit = HitTestLayer(kPositionedLayer, *z, filter, x, y, clientX, clientY)) return hit;
    const bool inBox = IsFixedBox() ? IsPointInBox(clientX, clientY) : IsPointInBox(x, y);
    return inBox && Accepts(filter, element_) ? element_ : nullptr;
}

TGlimmetElement* TGlimmetRenderItem::HitTestLayer(int32_t layer, int32_t z, const TGlimmetHitFilter& filter, float x,
                                                  float y, float clientX, float clientY) {
    if (IsOutsideClip(x, y)) return nullptr;
    const TGlimmetPoint local = LocalPoint(*this, x, y);
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        TGlimmetRenderItem& child = **it;
        if (child.HitExtentMisses(local.x, local.y)) continue;
        // A child that clips on both axes answers nothing in any layer outside its border box.
        if (child.Skip || (child.ClipsContent && !BorderBox(child).ContainsPoint(local.x, local.y))) continue;
        if (!child.IsDisplayed() || IsInlineText(child) || child.HasInvalidTransform()) continue;
        if (TGlimmetElement* hit = HitTestChild(child, layer, z, filter, local.x, local.y, clientX, clientY))
            return hit;
    }
    return nullptr;
}

TGlimmetElement* TGlimmetRenderItem::HitTestChild(TGlimmetRenderItem& child, int32_t layer, int32_t z,
                                                  const TGlimmetHitFilter& filter, float x, float y, float clientX,
                                                  float clientY) {
    ++hitMemo.work;
    ChildPoint(child, x, y);
    TGlimmetElement* element = child.element_;
    const bool positioned = child.IsPositionedBox();
    const bool floated = child.IsFloatedBox();
    const bool inlineLevel = child.IsInlineLevelBox();
    if (layer == kBlockLayer && !inlineLevel && !floated && !positioned) {
        if (TGlimmetElement* hit = child.HitTestLayer(layer, z, filter, x, y, clientX, clientY)) return hit;
        return child.IsPointInBox(x, y) && Accepts(filter, element) ? element : nullptr;
    }
    if (layer == kFloatLayer && floated && !positioned) {
        if (TGlimmetElement* hit = child.GetElementByPoint(filter, x, y, clientX, clientY)) return hit;
        return child.IsPointInBox(x, y) ? element : nullptr;
    }
    if (layer == kInlineLayer && inlineLevel && !floated && !positioned) {
        if (TGlimmetElement* hit = child.GetElementByPoint(filter, x, y, clientX, clientY)) return hit;
        return child.IsPointInBox(x, y) && Accepts(filter, element) ? element : nullptr;
    }
    if (layer == kPositionedLayer && positioned && element->Css().GetZIndex() == z) {
        const bool fixed = child.IsFixedBox();
        const float px = fixed ? clientX : x, py = fixed ? clientY : y;
        if (TGlimmetElement* hit = child.GetElementByPoint(filter, px, py, clientX, clientY)) return hit;
        return child.IsPointInBox(px, py) && Accepts(filter, element) ? element : nullptr;
    }
    if (!DescendsInLayer(child, layer)) return nullptr;
    TGlimmetElement* hit = child.HitTestLayer(layer, z, filter, x, y, clientX, clientY);
    return hit && Accepts(filter, element) ? hit : nullptr;
}

TGlimmetElement* TGlimmetRenderItem::GetTextAtPoint(float x, float y) {
    if (Skip || !IsDisplayed() || IsOutsideClip(x, y)) return nullptr;
    const TGlimmetPoint local = LocalPoint(*this, x, y);
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        TGlimmetRenderItem& child = **it;
        if (child.Skip || !child.IsDisplayed() || child.HasInvalidTransform()) continue;
        float cx = local.x, cy = local.y;
        if (child.element_->Css().HasTransform()) child.MapPointThroughTransform(cx, cy);
        if (!IsInlineText(child)) {
            if (TGlimmetElement* hit = child.GetTextAtPoint(cx, cy)) return hit;
        } else if (child.IsPointInBox(cx, cy)) {
            return child.element_;
        }
    }
    return nullptr;
}

TGlimmetElement* TGlimmetRenderItem::GetNearestText(float x, float y) {
    // An explicit walk: each entry is an item with the point in its parent's coordinates.
    struct TEntry {
        TGlimmetRenderItem* item;
        float x, y;
    };
    TGlimmetElement* best = nullptr;
    double bestScore = std::numeric_limits<double>::infinity();
    std::vector<TEntry> pending{{this, x, y}};
    while (!pending.empty()) {
        const TEntry entry = pending.back();
        pending.pop_back();
        TGlimmetRenderItem& item = *entry.item;
        if (item.Skip || !item.IsDisplayed()) continue;
        if (IsInlineText(item)) {
            if (!item.IsVisible()) continue;
            const TGlimmetPosition& box = item.Pos;
            const double dx = entry.x < box.x ? box.x - entry.x : entry.x > box.Right() ? entry.x - box.Right() : 0;
            const double dy = entry.y < box.y ? box.y - entry.y : entry.y > box.Bottom() ? entry.y - box.Bottom() : 0;
            const double score = dy * 10000 + dx;
            if (score < bestScore) {
                bestScore = score;
                best = item.element_;
            }
            continue;
        }
        if (item.IsOutsideClip(entry.x, entry.y)) continue;
        const TGlimmetPoint local = LocalPoint(item, entry.x, entry.y);
        // Pushed in reverse, so that the children are visited in order and the first wins ties.
        for (auto it = item.children_.rbegin(); it != item.children_.rend(); ++it)
            pending.push_back({*it, local.x, local.y});
    }
    return best;
}

}  // namespace quenvail::html
