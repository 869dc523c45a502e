// The document's render tree: building it from the elements, the table fix-up that adds
// the anonymous table boxes markup leaves out, rebuilding a dirty tree, and the layout and
// painting entries the view calls.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "html/base/Glimmet.Container.h"
#include "html/base/Glimmet.ScopeExit.h"
#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElBeforeAfter.h"
#include "html/dom/Glimmet.Element.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/layout/Glimmet.LayoutMemo.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

namespace {

using D = TGlimmetDisplay;

// Real trees settle within a few rounds; a structure that keeps growing is cut off here.
constexpr int kMaxFixupRounds = 64;

D DisplayOf(const TGlimmetRenderItem* item) {
    return item && item->Element() ? std::as_const(*item->Element()).Css().display : D::None;
}

bool IsRowGroup(D display) {
    return display == D::TableRowGroup || display == D::TableFooterGroup || display == D::TableHeaderGroup;
}

bool IsIgnorable(const TGlimmetRenderItem* item) { return !item->Element() || item->Element()->IsIgnorable(); }

// A child fits a wanted display when it has it; a header or footer group fits a row group.
bool Fits(D display, D wanted) {
    return display == wanted || (wanted == D::TableRowGroup && IsRowGroup(display));
}

bool IsCaptionOrColumn(D display) {
    return display == D::TableCaption || display == D::TableColumn || display == D::TableColumnGroup;
}

// Moves the items into the box as its children, in order.
void MoveInto(TGlimmetRenderItem& box, const std::vector<TGlimmetRenderItem*>& items) {
    for (TGlimmetRenderItem* moved : items) box.AddChild(std::unique_ptr<TGlimmetRenderItem>(moved));
}

}  // namespace

TGlimmetElement* TGlimmetDocument::MakeAnonymousBox(TGlimmetElement* parent, std::string_view displayName) {
    std::unique_ptr<TGlimmetHtmlTag> box = TGlimmetHtmlTag::CreateAnonymous(parent, "display:" + std::string(displayName));
    box->AnonymousTableBox = true;
    return RegisterElement(std::move(box));
}

void TGlimmetDocument::BuildRenderTree() {
    // The old tree goes before its memory is handed out again; an item of it that someone
    // still holds keeps the arena growing instead.
    if (renderRoot_) DropRenderTree();
    renderArena_.Reset();
    const TGlimmetRenderItemArena::TScope arena(renderArena_);
    renderRoot_ = root_ ? root_->CreateRenderItem(nullptr) : nullptr;
    FixTables();
    if (!renderRoot_) return;
    TGlimmetRenderItem* replacement = renderRoot_->Init();
    if (replacement != renderRoot_.get()) {
        const std::unique_ptr<TGlimmetRenderItem> replaced = std::move(renderRoot_);
        renderRoot_.reset(replacement);
    }
}

void TGlimmetDocument::RebuildRenderTree() {
    dirty_ = false;
    if (!root_) return;
    rebuilding_ = true;
    TOnScopeExit done([this] { rebuilding_ = false; });
    DropRenderTree();
    // The children that generated elements replaced outlived the old tree only.
    ForEachElement([](TGlimmetElement* element) {
        const int32_t tag = element->GetTag();
        if (tag != psid__tag_before && tag != psid__tag_after) return;
        if (auto* generated = dynamic_cast<TGlimmetElBeforeAfterBase*>(element)) generated->ClearRetired();
    });
    RemoveAnonymousBoxes();
    BuildRenderTree();
}

bool TGlimmetDocument::IsAnonymousBox(const TGlimmetElement* element) {
    // The fix-up's cells carry a tag name, so the mark counts as well as a missing tag.
    return element->AnonymousTableBox ||
           (element->GetTag() == kNoStringId && dynamic_cast<const TGlimmetHtmlTag*>(element));
}

void TGlimmetDocument::RemoveAnonymousBoxes() {
    SweepElements([this](size_t index, TGlimmetElement* element) {
        if (IsAnonymousBox(element)) FreeSlot(index);
    });
}

void TGlimmetDocument::FixTables() {
    const auto pass = [this](auto&& visit) {
        holesDeferred_ = true;
        TOnScopeExit close([this] {
            holesDeferred_ = false;
            CloseChildListHoles();
        });
        const size_t count = tableFixups_.size();
        for (size_t i = 0; i < count; ++i) visit(tableFixups_[i], DisplayOf(tableFixups_[i]));
    };
    for (int round = 0; round < kMaxFixupRounds; ++round) {
        const size_t before = tableFixups_.size();
        pass([this](TGlimmetRenderItem* item, D display) {
            if (display == D::Table || display == D::InlineTable)
                FixTableChildren(item, D::TableRowGroup, "table-row-group");
        });
        pass([this](TGlimmetRenderItem* item, D display) {
            if (!IsRowGroup(display)) return;
            if (item->Parent() && DisplayOf(item->Parent()) != D::InlineTable) FixTableParent(item, D::Table, "table");
            FixTableChildren(item, D::TableRow, "table-row");
        });
        pass([this](TGlimmetRenderItem* item, D display) {
            if (display != D::TableRow) return;
            FixTableParent(item, D::TableRowGroup, "table-row-group");
            FixTableChildren(item, D::TableCell, "table-cell");
        });
        pass([this](TGlimmetRenderItem* item, D display) {
            if (display == D::TableCell) FixTableParent(item, D::TableRow, "table-row");
        });
        if (tableFixups_.size() == before) break;
    }
}

void TGlimmetDocument::FixTableChildren(TGlimmetRenderItem* item, TGlimmetDisplay display,
                                        std::string_view displayName) {
    if (!item) return;
    // One pass builds the new child list: a run becomes its box at the place of its first
    // item, and the captions and columns met inside a run follow the box.
    std::vector<TGlimmetRenderItem*>& children = item->MutableChildren();
    std::vector<TGlimmetRenderItem*> result;
    std::vector<TGlimmetRenderItem*> run;
    std::vector<TGlimmetRenderItem*> keptInside;
    result.reserve(children.size());
    fixupWork_ += children.size();
    item->OwnsChildren = false;  // the items move between lists
    TOnScopeExit owning([item] { item->OwnsChildren = true; });
    const auto flush = [&] {
        if (run.empty()) return;
        TGlimmetElement* element = MakeAnonymousBox(item->Element(), displayName);
        std::unique_ptr<TGlimmetRenderItem> box;
        if (element->Css().display == D::TableCell) {
            element->SetTagName("table_cell");
            box = CreateRenderItemOf(TGlimmetRenderClass::Block, element);
        } else if (element->Css().display == D::TableRow) {
            box = CreateRenderItemOf(TGlimmetRenderClass::TableRow, element);
        } else {
            box = CreateRenderItemOf(TGlimmetRenderClass::TablePart, element);
        }
        MoveInto(*box, run);
        AddTableFixup(box.get());
        box->SetParent(item);
        result.push_back(box.release());
        result.insert(result.end(), keptInside.begin(), keptInside.end());
        run.clear();
        keptInside.clear();
    };
    for (TGlimmetRenderItem* child : children) {
        if (!child) continue;  // a hole FixTableParent left
        const D childDisplay = DisplayOf(child);
        if (Fits(childDisplay, display)) {
            flush();
            result.push_back(child);
            continue;
        }
        const bool joins = (!IsIgnorable(child) || !run.empty()) &&
                           !(display == D::TableRowGroup && IsCaptionOrColumn(childDisplay));
        if (joins)
            run.push_back(child);
        else if (!run.empty())
            keptInside.push_back(child);
        else
            result.push_back(child);
    }
    flush();
    children = std::move(result);
}

size_t TGlimmetDocument::FindChildIndex(const TGlimmetRenderItem* parent, const TGlimmetRenderItem* item) {
    const std::vector<TGlimmetRenderItem*>& children = parent->Children();
    const size_t count = children.size();
    const auto hint = childHints_.find(parent);
    const size_t start = hint != childHints_.end() && hint->second < count ? hint->second : 0;
    for (size_t step = 0; step < count; ++step) {
        ++fixupWork_;
        const size_t index = (start + step) % count;
        if (children[index] == item) return index;
    }
    return SIZE_MAX;
}

void TGlimmetDocument::CloseChildListHoles() {
    for (TGlimmetRenderItem* item : holedItems_) {
        fixupWork_ += item->Children().size();
        std::erase(item->MutableChildren(), nullptr);
    }
    holedItems_.clear();
    childHints_.clear();
}

void TGlimmetDocument::FixTableParent(TGlimmetRenderItem* item, TGlimmetDisplay display,
                                      std::string_view displayName) {
    TGlimmetRenderItem* parent = item ? item->Parent() : nullptr;
    if (!parent || Fits(DisplayOf(parent), display)) return;
    const size_t index = FindChildIndex(parent, item);
    if (index == SIZE_MAX) return;  // no longer where its parent lists it
    std::vector<TGlimmetRenderItem*>& siblings = parent->MutableChildren();
    // The neighbours that go along: ignorable ones and those of the item's own display.
    // Holes stand for items already moved into an earlier box and are stepped over.
    const D own = DisplayOf(item);
    const auto alike = [&](const TGlimmetRenderItem* sibling) { return IsIgnorable(sibling) || DisplayOf(sibling) == own; };
    size_t first = index;
    for (size_t j = index; j-- > 0;) {
        if (!siblings[j]) continue;
        if (!alike(siblings[j])) break;
        first = j;
    }
    size_t last = index;
    for (size_t j = index + 1; j < siblings.size(); ++j) {
        if (!siblings[j]) continue;
        if (!alike(siblings[j])) break;
        last = j;
    }

    TGlimmetElement* element = MakeAnonymousBox(parent->Element(), displayName);
    const D boxDisplay = element->Css().display;
    std::unique_ptr<TGlimmetRenderItem> box = CreateRenderItemOf(
        boxDisplay == D::Table || boxDisplay == D::InlineTable ? TGlimmetRenderClass::Table
        : boxDisplay == D::TableRow                            ? TGlimmetRenderClass::TableRow
                                                               : TGlimmetRenderClass::TablePart,
        element);
    parent->OwnsChildren = false;  // the items move between lists
    TOnScopeExit owning([parent] { parent->OwnsChildren = true; });
    std::vector<TGlimmetRenderItem*> moved;
    for (size_t j = first; j <= last; ++j)
        if (siblings[j]) moved.push_back(std::exchange(siblings[j], nullptr));
    fixupWork_ += last - first + 1;
    MoveInto(*box, moved);
    // The box takes the first slot; the others stay holes until the pass ends, so that
    // wrapping many runs of one list never shifts its tail again and again.
    siblings[first] = box.get();
    childHints_[parent] = first + 1;
    if (last > first) {
        holedItems_.insert(parent);
        if (!holesDeferred_) CloseChildListHoles();
    }
    AddTableFixup(box.get());
    box.release()->SetParent(parent);
}

float TGlimmetDocument::Render(float maxWidth) {
    if (!root_ || !container_) return 0;
    if (dirty_) RebuildRenderTree();
    if (!renderRoot_) return 0;
    // One layout for the memo and the work counter: normal flow, then the positioned boxes.
    const layoutmemo::TLayoutScope layout;
    TGlimmetPosition viewport;
    container_->GetViewport(viewport);
    TGlimmetContainingSize size;
    size.Init();
    size.width = MakeSizeValue(kSizeValueAbsolute, maxWidth);
    size.height = MakeSizeValue(kSizeValueAbsolute, viewport.height);
    const float used = renderRoot_->Render(size, nullptr, false, 0, 0);
    if (renderRoot_->CollectPositioned()) {
        fixedBoxes_.clear();
        renderRoot_->RenderPositioned();
    }
    TGlimmetSize extent;
    renderRoot_->CalcContentSize(extent, 0, 0);
    renderRoot_->RecordHitExtents();
    contentWidth_ = extent.width;
    contentHeight_ = extent.height;
    return used;
}

void TGlimmetDocument::Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip) {
    if (!root_ || !renderRoot_ || !container_) return;
    root_->Draw(target, x, y, clip, renderRoot_.get());
    renderRoot_->Draw(target, clip, true, x, y);
}

}  // namespace quenvail::html
