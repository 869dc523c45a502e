#include "html/layout/Glimmet.RenderItem.h"

#include <algorithm>

#include "html/base/Glimmet.FetchAhead.h"
#include "html/base/Glimmet.ScopeExit.h"
#include "html/css/Glimmet.CssKeywords.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.FormattingContext.h"
#include "html/layout/Glimmet.LayoutMemo.h"

namespace quenvail::html {

namespace {

TGlimmetRenderItemFactory renderItemFactory = nullptr;
TGlimmetRenderItemMaker renderClasses[4] = {nullptr, nullptr, nullptr, nullptr};

}  // namespace

const char* RenderClassName(TGlimmetRenderClass kind) {
    switch (kind) {
    case TGlimmetRenderClass::Block: return "block";
    case TGlimmetRenderClass::Inline: return "inline";
    case TGlimmetRenderClass::Table: return "table";
    case TGlimmetRenderClass::TablePart: return "table-part";
    case TGlimmetRenderClass::TableRow: return "table-row";
    case TGlimmetRenderClass::Flex: return "flex";
    case TGlimmetRenderClass::Grid: return "grid";
    }
    return "?";
}

TGlimmetRenderItem::~TGlimmetRenderItem() {
    if (!OwnsChildren) return;
    // Detach the owned subtree into a work list and free it item by item.
    std::vector<TGlimmetRenderItem*> pending;
    pending.swap(children_);
    while (!pending.empty()) {
        TGlimmetRenderItem* item = pending.back();
        pending.pop_back();
        // The list is taken from the back: the item a few places down comes soon.
        if (pending.size() >= kFetchAhead) FetchRecord(pending[pending.size() - kFetchAhead]);
        if (item->OwnsChildren) pending.insert(pending.end(), item->children_.begin(), item->children_.end());
        item->children_.clear();
        delete item;
    }
}

void TGlimmetRenderItem::AddChild(std::unique_ptr<TGlimmetRenderItem> child) {
    if (!child) return;
    child->parent_ = this;
    children_.push_back(child.release());
}

TGlimmetRenderItem::TLayoutMemory& TGlimmetRenderItem::MakeMemory() {
    memory_ = std::make_unique<TLayoutMemory>();
    return *memory_;
}

const std::vector<TGlimmetRenderItem*>& TGlimmetRenderItem::PositionedItems() const {
    static const std::vector<TGlimmetRenderItem*> none;
    return memory_ ? memory_->positionedItems : none;
}

std::vector<TGlimmetRenderItem*> TGlimmetRenderItem::ReleaseChildren() {
    std::vector<TGlimmetRenderItem*> released;
    released.swap(children_);
    return released;
}

TGlimmetPosition TGlimmetRenderItem::GetPlacement() const {
    // A fixed box, once placed, holds view coordinates: the sum stops there.
    const auto isFixed = [](const TGlimmetRenderItem* item) {
        return item->element_ && item->element_->Css().position == TGlimmetPositionKind::Fixed;
    };
    TGlimmetPosition placement = Pos;
    if (isFixed(this)) return placement;
    for (const TGlimmetRenderItem* item = parent_; item; item = item->parent_) {
        placement.x += item->Pos.x;
        placement.y += item->Pos.y;
        if (isFixed(item)) break;
    }
    return placement;
}

void TGlimmetRenderItem::SanitizePos() {
    Pos = MakePosition(SanitizeLength(Pos.x), SanitizeLength(Pos.y), SanitizeLength(Pos.width),
                       SanitizeLength(Pos.height));
}

TGlimmetPosition TGlimmetRenderItem::GetBorderBoxPlacement() const {
    const TGlimmetPosition content = GetPlacement();
    return MakePosition(content.x - Paddings.left - Borders.left, content.y - Paddings.top - Borders.top,
                        content.width + Paddings.Width() + Borders.Width(),
                        content.height + Paddings.Height() + Borders.Height());
}

TGlimmetRenderItem* TGlimmetRenderItem::Init() {
    if (element_) element_->AddRenderItem(this);
    // Every child registers with its element: the elements are asked for all at once.
    for (const TGlimmetRenderItem* child : children_)
        if (child->element_) child->element_->FetchRenderItemSlots();
    VisitFetchingAhead(children_, [this](TGlimmetRenderItem*& child) {
        TGlimmetRenderItem* replacement = child->Init();
        if (replacement == child) return;
        std::unique_ptr<TGlimmetRenderItem> old(child);
        child = replacement;
        replacement->parent_ = this;
    });
    return this;
}

float TGlimmetRenderItem::Render(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc, bool secondPass,
                                 float x, float y) {
    const layoutmemo::TLayoutScope layout;
    CalcBoxModelFor(cs);
    const bool ownContext = !fc || (element_ && element_->CreatesBlockContext());
    // A measuring pass depends on the containing size alone when the box lays out in a
    // context of its own, or in its parent's while that holds no floats yet; the floats such
    // a box leaves in its parent's context are remembered with it and put back on a reuse.
    // A box beside floats of its parent's context is measured every time.
    const bool sharesEmptyContext = !ownContext && fc->LeftFloats().empty() && fc->RightFloats().empty();
    const bool measuring = (cs.sizeMode & 4u) != 0;
    // A final pass that only sizes a box laid out again later depends on the containing size
    // and the box model it keeps (final passes do not compute it by percentages of the width).
    const bool sizing = ownContext && !measuring && layoutmemo::Sizing();
    const bool remembered = (((ownContext || sharesEmptyContext) && measuring) || sizing) && LayoutMemoEnabled();
    if (remembered) {
        if (const TMeasure* measure = FindMeasure(cs, secondPass)) {
            Margins = measure->margins;
            Paddings = measure->paddings;
            Borders = measure->borders;
            Pos = MakePosition(x + LeftOffset(), y + TopOffset(), measure->boxWidth, measure->boxHeight);
            PreferredWidth = measure->preferredWidth;
            RelativeApplied = false;
            // The boxes inside are those of the item's last layout, which may have been at
            // another size: a baseline that reads them lays the content out at this one.
            TLayoutMemory& memory = *memory_;  // a measure was kept
            if (memory.content == TSizeKey::Of(cs, secondPass).Content())
                memory.deferred.generation = 0;
            else
                memory.deferred = {layoutmemo::Generation(), cs, x, y, secondPass};
            for (TGlimmetFloatedBox box : measure->floats) {
                box.pos.x += x;
                box.pos.y += y;
                fc->AddFloat(box);
            }
            return measure->result;
        }
    }
    // The memory exists before the layout, which records the size its content is laid out at.
    if (remembered) Memory();
    const float result = LayOutFresh(cs, ownContext ? nullptr : fc, secondPass, x, y);
    if (remembered) KeepMeasure(cs, secondPass, result, sharesEmptyContext ? fc : nullptr, x, y);
    return result;
}

void TGlimmetRenderItem::CalcBoxModelFor(const TGlimmetContainingSize& cs) {
    if (cs.sizeMode & 4u)
        CalcBoxModel(0);
    else if ((cs.sizeMode & 3u) == 0)
        CalcBoxModel(cs.width.value);
}

float TGlimmetRenderItem::LayOutFresh(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* shared,
                                      bool secondPass, float x, float y) {
    Pos = MakePosition(x + LeftOffset(), y + TopOffset(), 0, 0);
    RelativeApplied = false;
    // Without memory nothing reads the content's size: no measure was kept to compare it with.
    if (memory_) {
        memory_->deferred.generation = 0;
        memory_->content = TSizeKey::Of(cs, secondPass).Content();
    }
    layoutmemo::CountLayout();
    float result;
    if (!shared) {
        TGlimmetFormattingContext own;
        result = Layout(cs, &own, secondPass, x, y);
    } else {
        const float dx = x + LeftOffset();
        const float dy = y + TopOffset();
        shared->Shift(dx, dy);
        TOnScopeExit restore([shared, dx, dy] { shared->Unshift(dx, dy); });
        result = Layout(cs, shared, secondPass, x, y);
    }
    SanitizePos();
    return SanitizeLength(result);
}

void TGlimmetRenderItem::DeferContent(const TGlimmetContainingSize& cs, float x, float y) {
    TLayoutMemory& memory = Memory();
    memory.deferred = {layoutmemo::Generation(), cs, x, y, false};
    memory.content.generation = 0;
}

void TGlimmetRenderItem::LayOutDeferredContent() const {
    const uint64_t deferred = DeferredGeneration();
    if (deferred == 0 || deferred != layoutmemo::Generation()) return;
    const layoutmemo::TLayoutScope layout;
    // Render items are never const objects: a baseline, read from a const item, lays out
    // what the pass that sized the item left for later.
    auto& self = const_cast<TGlimmetRenderItem&>(*this);
    const TDeferred& kept = memory_->deferred;
    TGlimmetContainingSize cs = kept.size;
    cs.sizeMode &= ~kSizeModeBoxOnly;
    const TGlimmetPosition pos = Pos;
    const TGlimmetMargins margins = Margins, paddings = Paddings, borders = Borders;
    const bool relativeApplied = RelativeApplied;
    self.CalcBoxModelFor(cs);
    self.LayOutFresh(cs, nullptr, kept.secondPass, kept.x, kept.y);
    // The same size gives the same box; the caller's box model and position stay.
    self.Pos = pos;
    self.Margins = margins;
    self.Paddings = paddings;
    self.Borders = borders;
    self.RelativeApplied = relativeApplied;
}

TGlimmetRenderItem::TSizeKey TGlimmetRenderItem::TSizeKey::Of(const TGlimmetContainingSize& cs, bool secondPass) {
    return {layoutmemo::Generation(), cs.width.value, cs.height.value, cs.width.kind, cs.height.kind, cs.contextIndex,
            cs.sizeMode, secondPass};
}

TGlimmetRenderItem::TSizeKey TGlimmetRenderItem::TSizeKey::Content() const {
    TSizeKey key = *this;
    key.sizeMode &= ~kSizeModeBoxOnly;
    return key;
}

namespace {
bool SameSides(const TGlimmetMargins& a, const TGlimmetMargins& b) {
    return a.left == b.left && a.right == b.right && a.top == b.top && a.bottom == b.bottom;
}
}  // namespace

const TGlimmetRenderItem::TMeasure* TGlimmetRenderItem::MeasureOfBox(const TSizeKey& key) const {
    // A baseline counts from the margin-box top: it is kept only for the box the layout gave,
    // before a container moves its margins.
    if (!memory_) return nullptr;
    for (const TMeasure& measure : memory_->measures)
        if (measure.key.Content() == key && measure.boxWidth == Pos.width && measure.boxHeight == Pos.height &&
            SameSides(measure.margins, Margins) && SameSides(measure.paddings, Paddings) &&
            SameSides(measure.borders, Borders))
            return &measure;
    return nullptr;
}

std::optional<float> TGlimmetRenderItem::KeptBaseline(bool first) const {
    // Only content still to be laid out is worth a look: laid out, it answers at once.
    const uint64_t deferred = DeferredGeneration();
    if (deferred == 0 || deferred != layoutmemo::Generation()) return std::nullopt;
    const TDeferred& kept = memory_->deferred;
    const TMeasure* measure = MeasureOfBox(TSizeKey::Of(kept.size, kept.secondPass).Content());
    if (!measure) return std::nullopt;
    return first ? measure->firstBaseline : measure->lastBaseline;
}

void TGlimmetRenderItem::KeepBaseline(bool first, float baseline) const {
    if (!memory_ || memory_->content.generation != layoutmemo::Generation()) return;
    if (const TMeasure* measure = MeasureOfBox(memory_->content)) (first ? measure->firstBaseline : measure->lastBaseline) = baseline;
}

const TGlimmetRenderItem::TMeasure* TGlimmetRenderItem::FindMeasure(const TGlimmetContainingSize& cs,
                                                                     bool secondPass) const {
    if (!memory_) return nullptr;
    const TSizeKey key = TSizeKey::Of(cs, secondPass);
    const bool measuring = (cs.sizeMode & 4u) != 0;
    for (const TMeasure& measure : memory_->measures) {
        if (!(measure.key == key)) continue;
        // A measuring pass computes the box model itself; a final one lays out in the one it has.
        if (measuring || (SameSides(measure.margins, Margins) && SameSides(measure.paddings, Paddings) &&
                          SameSides(measure.borders, Borders)))
            return &measure;
    }
    return nullptr;
}

void TGlimmetRenderItem::KeepMeasure(const TGlimmetContainingSize& cs, bool secondPass, float result,
                                     const TGlimmetFormattingContext* shared, float x, float y) {
    std::vector<TMeasure>& measures = Memory().measures;
    const uint64_t current = layoutmemo::Generation();
    std::erase_if(measures, [current](const TMeasure& measure) { return measure.key.generation != current; });
    if (measures.size() >= kMeasuresKept) measures.erase(measures.begin());
    TMeasure& measure = measures.emplace_back();
    measure.key = TSizeKey::Of(cs, secondPass);
    measure.result = result;
    measure.boxWidth = Pos.width;
    measure.boxHeight = Pos.height;
    measure.preferredWidth = PreferredWidth;
    measure.margins = Margins;
    measure.paddings = Paddings;
    measure.borders = Borders;
    if (!shared) return;
    // The shared context was empty before this box: every float in it is this box's, kept
    // relative to the box's margin-box corner.
    const float left = shared->OriginX() + x, top = shared->OriginY() + y;
    for (const auto* list : {&shared->LeftFloats(), &shared->RightFloats()}) {
        for (TGlimmetFloatedBox box : *list) {
            box.pos.x -= left;
            box.pos.y -= top;
            measure.floats.push_back(box);
        }
    }
}

bool TGlimmetRenderItem::TShrinkNeed::SameExceptWidth(const TGlimmetContainingSize& cs,
                                                      uint64_t currentGeneration) const {
    return generation == currentGeneration && renderPart == cs.renderWidth.value - cs.width.value && height == cs.height.value &&
           heightKind == cs.height.kind && contextIndex == cs.contextIndex && sizeMode == cs.sizeMode;
}

bool TGlimmetRenderItem::FindShrinkNeed(const TGlimmetContainingSize& cs, float fits, float& need) {
    if (!memory_) return false;
    const std::vector<TShrinkNeed>& needs = memory_->shrinkNeeds;
    const uint64_t current = layoutmemo::Generation();
    const auto kept = std::find_if(needs.begin(), needs.end(),
                                   [&cs, current](const TShrinkNeed& need) { return need.SameExceptWidth(cs, current); });
    if (!LayoutMemoEnabled() || kept == needs.end() || cs.width.value > kept->width || kept->need > fits)
        return false;
    if (!element_ || !element_->CreatesBlockContext() || SubtreeUsesPercent()) return false;
    need = kept->need;
    return true;
}

void TGlimmetRenderItem::KeepShrinkNeed(const TGlimmetContainingSize& cs, float need) {
    const TShrinkNeed kept{layoutmemo::Generation(), cs.width.value, cs.renderWidth.value - cs.width.value,
                           cs.height.value, cs.height.kind, cs.contextIndex, cs.sizeMode, need};
    std::vector<TShrinkNeed>& needs = Memory().shrinkNeeds;
    const uint64_t current = kept.generation;
    const auto same = std::find_if(needs.begin(), needs.end(),
                                   [&cs, current](const TShrinkNeed& other) { return other.SameExceptWidth(cs, current); });
    if (same != needs.end()) {
        // A measure at a wider width answers more of the narrower ones that follow.
        if (same->width <= cs.width.value) *same = kept;
        return;
    }
    std::erase_if(needs, [current](const TShrinkNeed& other) { return other.generation != current; });
    if (needs.size() >= kShrinkNeedsKept) needs.erase(needs.begin());
    needs.push_back(kept);
}

namespace {

bool UsesWidthPercent(const TGlimmetRenderItem& item) {
    if (!item.Element()) return false;
    const TGlimmetCssProperties& css = item.Element()->Css();
    for (const TGlimmetCssLength* length :
         {&css.width, &css.minWidth, &css.maxWidth, &css.textIndent, &css.margins.left, &css.margins.right,
          &css.margins.top, &css.margins.bottom, &css.paddings.left, &css.paddings.right, &css.paddings.top,
          &css.paddings.bottom, &css.columnGap})
        if (length->UsesPercent()) return true;
    return false;
}

// flex-basis sizes the main axis of a flex item: a height only in a column container.
bool IsColumnFlexItem(const TGlimmetRenderItem& item) {
    const TGlimmetRenderItem* parent = item.Parent();
    if (!parent || !parent->Element()) return false;
    const TGlimmetCssProperties& css = parent->Element()->Css();
    const bool flex = css.display == TGlimmetDisplay::Flex || css.display == TGlimmetDisplay::InlineFlex;
    return flex && css.flexDirection >= kFlexDirectionColumn;
}

bool UsesHeightPercent(const TGlimmetRenderItem& item) {
    if (!item.Element()) return false;
    const TGlimmetCssProperties& css = item.Element()->Css();
    for (const TGlimmetCssLength* length : {&css.height, &css.minHeight, &css.maxHeight})
        if (length->UsesPercent()) return true;
    return css.flexBasis.UsesPercent() && IsColumnFlexItem(item);
}

}  // namespace

bool TGlimmetRenderItem::SubtreeHas(TSubtreeFlag TLayoutMemory::*flag, bool (*own)(const TGlimmetRenderItem&)) {
    if (children_.empty()) return own(*this);
    TSubtreeFlag& kept = Memory().*flag;
    const uint64_t current = layoutmemo::Generation();
    if (kept.generation == current) return kept.value;
    bool has = own(*this);
    for (TGlimmetRenderItem* child : children_) has = child->SubtreeHas(flag, own) || has;
    kept = {current, has};
    return has;
}

bool TGlimmetRenderItem::SubtreeUsesPercent() { return SubtreeHas(&TLayoutMemory::usesPercent, &UsesWidthPercent); }

bool TGlimmetRenderItem::SubtreeUsesPercentHeights() {
    return SubtreeHas(&TLayoutMemory::usesPercentHeights, &UsesHeightPercent);
}

float TGlimmetRenderItem::Layout(const TGlimmetContainingSize&, TGlimmetFormattingContext*, bool, float, float) {
    return 0;
}
float TGlimmetRenderItem::GetPreferredWidth() const { return PreferredWidth > 0 ? PreferredWidth : Pos.width; }
void TGlimmetRenderItem::ApplyVerticalAlign() {}
float TGlimmetRenderItem::GetFirstBaseline() const { return OuterHeight() - Margins.bottom; }
float TGlimmetRenderItem::GetLastBaseline() const { return GetFirstBaseline(); }
std::unique_ptr<TGlimmetRenderItem> TGlimmetRenderItem::Clone() const {
    return std::make_unique<TGlimmetRenderItem>(element_);
}
void TGlimmetRenderItem::GetInlineBoxes(std::vector<TGlimmetPosition>&) const {}
void TGlimmetRenderItem::AddInlineBox(const TGlimmetPosition&) {}
void TGlimmetRenderItem::ClearInlineBoxes() {}
float TGlimmetRenderItem::GetTopCaptionsHeight() const { return 0; }
float TGlimmetRenderItem::GetBottomCaptionsHeight() const { return 0; }
void TGlimmetRenderItem::ShiftY(float dy) { Pos.y += dy; }


void SetRenderItemFactory(TGlimmetRenderItemFactory factory) { renderItemFactory = factory; }

std::unique_ptr<TGlimmetRenderItem> CreateRenderItemOf(TGlimmetRenderClass kind, TGlimmetElement* element) {
    if (renderItemFactory) return renderItemFactory(kind, element);
    return std::make_unique<TGlimmetRenderItem>(element);
}

void SetRenderClass(TGlimmetRenderClassSlot slot, TGlimmetRenderItemMaker maker) {
    renderClasses[static_cast<size_t>(slot)] = maker;
}

TGlimmetRenderItemMaker RenderClassOf(TGlimmetRenderClassSlot slot) { return renderClasses[static_cast<size_t>(slot)]; }

}  // namespace quenvail::html
