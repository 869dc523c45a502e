/*
 * Lays inline items side by side on one line and decides where that line may break. AddItem puts
 * each item at Left plus Width and then grows Width, so the next position and the fit test in
 * CanAddItem both depend on that running sum. TakeLastWord and UpdateEdges cut items off the end
 * through ExtractItems and correct Width themselves. The items own no render items; placing one
 * writes either into its render item's Pos or into the item's own Box.
 */
#include "html/layout/Glimmet.LineBox.h"

#include <algorithm>
#include <iterator>

#include "html/css/Glimmet.CssKeywords.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.LayoutMemo.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

namespace {

const TGlimmetElement* ElementOf(const TGlimmetLineBoxItem& item) {
    return item.RenderItem ? item.RenderItem->Element() : nullptr;
}

bool IsWbr(const TGlimmetElement* element) { return element && element->GetTag() == psid_wbr; }

bool IsCollapsibleSpaceItem(const TGlimmetLineBoxItem& item) {
    const TGlimmetElement* element = ElementOf(item);
    return element && element->IsCollapsibleSpace();
}

}  // namespace

// Accepts null and items without an element, so the callers here pass RenderItem unchecked.
bool IsBreakElement(const TGlimmetRenderItem* item) {
    return item && item->Element() && item->Element()->IsBreak();
}

bool IsClearingBreak(const TGlimmetRenderItem* item) {
    return IsBreakElement(item) &&
           static_cast<TGlimmetElementClear>(item->Element()->Css().clear) != TGlimmetElementClear::ecNone;
}

// ---- Items

TGlimmetPosition& TGlimmetLineBoxItem::GetPos() { return RenderItem->Pos; }

// Pos lies inside the offsets, and GetLeft and GetTop subtract them again: with x 10 and a left
// offset of 5, Pos.x is 15 and GetLeft answers 10.
void TGlimmetLineBoxItem::PlaceAt(float x, float y) {
    RenderItem->Pos.x = x + RenderItem->LeftOffset();
    RenderItem->Pos.y = y + RenderItem->TopOffset();
}

float TGlimmetLineBoxItem::GetWidth() const { return RenderItem->OuterWidth(); }
float TGlimmetLineBoxItem::GetHeight() const { return RenderItem->OuterHeight(); }
float TGlimmetLineBoxItem::GetTop() const { return RenderItem->Pos.y - RenderItem->TopOffset(); }
float TGlimmetLineBoxItem::GetBottom() const { return GetTop() + RenderItem->OuterHeight(); }
float TGlimmetLineBoxItem::GetRight() const { return GetLeft() + RenderItem->OuterWidth(); }
float TGlimmetLineBoxItem::GetLeft() const { return RenderItem->Pos.x - RenderItem->LeftOffset(); }
void TGlimmetLineBoxItem::ShiftY(float dy) { RenderItem->ShiftY(dy); }
float TGlimmetLineBoxItem::GetPreferredWidth() const { return RenderItem->GetPreferredWidth(); }

// Both bounds start at 0, so the extent always includes the baseline: adding -12 to 4 and then -8
// to 6 gives -12 to 6.
void TGlimmetLineBoxItem::AddExtent(float top, float bottom) {
    MinTop = std::min(MinTop, top);
    MaxBottom = std::max(MaxBottom, bottom);
}

TGlimmetLbiStart::TGlimmetLbiStart(TGlimmetRenderItem* renderItem, float edge) : TGlimmetLineBoxItem(renderItem) {
    const TGlimmetElement* element = renderItem->Element();
    Box.height = element ? element->Css().fontMetrics.lineHeight : 0;
    Box.width = edge;
}

TGlimmetLbiStart::TGlimmetLbiStart(TGlimmetRenderItem* renderItem)
    : TGlimmetLbiStart(renderItem, renderItem->LeftOffset()) {}

// Box.x is where the box's content begins, which is also what GetRight answers. With x 100 and a
// left offset of 8 it is 108, and GetLeft gets back to 100. No top offset is added, unlike for
// content items.
void TGlimmetLbiStart::PlaceAt(float x, float y) {
    Box.x = x + RenderItem->LeftOffset();
    Box.y = y;
}

float TGlimmetLbiStart::GetLeft() const { return Box.x - RenderItem->LeftOffset(); }

TGlimmetLbiEnd::TGlimmetLbiEnd(TGlimmetRenderItem* renderItem) : TGlimmetLbiStart(renderItem, renderItem->RightOffset()) {
    // The closing edge counts into the line's content width, as the opening one does: a box
    // as wide as its content must hold both.
    NaturalWidth = Box.width;
}

// The closing edge begins right where the content ends, so x is taken as it is and the width
// extends to the right of it.
void TGlimmetLbiEnd::PlaceAt(float x, float y) {
    Box.x = x;
    Box.y = y;
}

// The width is 0, so the item after it is placed at the same x.
TGlimmetLbiContinue::TGlimmetLbiContinue(TGlimmetRenderItem* renderItem) : TGlimmetLbiStart(renderItem, 0) {}

void TGlimmetLbiContinue::PlaceAt(float x, float y) {
    Box.x = x;
    Box.y = y;
}

// ---- The line

TGlimmetLineBox::TGlimmetLineBox(const TGlimmetCssLength& lineHeight, float lineHeightPx,
                                 const TGlimmetFontMetrics& fontMetrics, uint8_t textAlign, bool quirksLineHeight,
                                 float top, float left, float right)
    : Top(top), Left(left), Right(right), LineHeight(lineHeight), LineHeightPx(lineHeightPx),
      FontMetrics(fontMetrics), TextAlign(textAlign), QuirksLineHeight(quirksLineHeight) {}

float TGlimmetLineBox::SumPreferredWidths() const {
    float sum = 0;
    for (const auto& item : items_) sum += item->GetPreferredWidth();
    return sum;
}

// A dropped space is destroyed on return; only the Skip flag on its render item remains. The flag
// is cleared first because the render item may still carry it from an earlier placement.
void TGlimmetLineBox::AddItem(std::unique_ptr<TGlimmetLineBoxItem> item) {
    layoutmemo::CountLayout();
    item->RenderItem->Skip = false;
    if (item->IsContent() && IsCollapsibleSpaceItem(*item) && (IsEmpty() || LastIsSpaceOrBreak())) {
        item->RenderItem->Skip = true;
        return;
    }
    item->PlaceAt(Left + Width, Top);
    Width += item->GetWidth();
    Height = std::max(Height, item->RenderItem->OuterHeight());
    items_.push_back(std::move(item));
}

// The order of the tests matters. Box edges join whatever the width, a clearing break is refused
// even on an empty line, and the first content item is accepted however wide it is, so a line
// always gets some content. Only then does a plain break close the line.
bool TGlimmetLineBox::CanAddItem(const TGlimmetLineBoxItem& item, uint8_t whiteSpace) const {
    const TGlimmetElement* element = ElementOf(item);
    if (!element || !element->IsInlineLevel()) return false;
    if (!item.IsContent()) return true;
    if (IsClearingBreak(item.RenderItem)) return false;
    const TGlimmetLineBoxItem* last = LastContent();
    if (!last) return true;
    if (IsBreakElement(last->RenderItem) && !IsClearingBreak(last->RenderItem)) return false;
    if (element->IsBreak() || whiteSpace == kWhiteSpaceNowrap || whiteSpace == kWhiteSpacePre) return true;
    // White space under pre-wrap may run past the right edge instead of starting a new line.
    if (whiteSpace == kWhiteSpacePreWrap && element->IsWhiteSpace()) return true;
    // Half a pixel of overflow is tolerated. With Left 0, Width 80 and Right 100, an item 20.4
    // wide fits and one 21 wide does not.
    return !(Left + Width + item.GetWidth() > Right + 0.5f);
}

// Walks back from the end as long as each content item is glued to the one before it. If the line
// holds a, a space, b and c, and the new item is glued to c and c to b but b not to the space,
// then b and c move to out. Box edges between them go along, since everything from wordStart on is
// taken.
bool TGlimmetLineBox::TakeLastWord(const TGlimmetLineBoxItem& item, TGlimmetLineItems& out) {
    out.clear();
    if (!item.IsContent()) return false;
    const TGlimmetElement* e = ElementOf(item);
    size_t wordStart = items_.size();  // none yet
    bool stopped = false;
    for (size_t i = items_.size(); i > BreakSearchStart;) {
        --i;
        layoutmemo::CountLayout();
        const TGlimmetLineBoxItem& it = *items_[i];
        const TGlimmetElement* element = ElementOf(it);
        if (it.IsContent()) {
            if (!e || !e->IsGluedTo(element)) {
                stopped = true;
                break;
            }
            wordStart = i;
            e = element;
        } else if (IsWbr(element)) {
            // A wbr allows a break even between glued items, so the word starts after it at the
            // earliest.
            stopped = true;
            break;
        }
    }
    if (wordStart == items_.size()) return false;
    const bool contentBefore = std::any_of(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(wordStart),
                                           [](const auto& before) { return before->IsContent(); });
    // Moving the word would leave no content behind, or no break was found in the searched range.
    // The items stay, and the next search covers only those added from here on.
    if (!stopped || !contentBefore) {
        BreakSearchStart = items_.size();
        return true;
    }
    for (size_t i = wordStart; i < items_.size(); ++i) Width -= items_[i]->GetWidth();
    ExtractItems(wordStart, out);
    return true;
}

// Appends to target and clamps start, so a start past the end moves nothing. Width is left to the
// caller. BreakSearchStart is an index into the old list and has to be reset.
void TGlimmetLineBox::ExtractItems(size_t start, TGlimmetLineItems& target) {
    const auto from = items_.begin() + static_cast<std::ptrdiff_t>(std::min(start, items_.size()));
    target.insert(target.end(), std::make_move_iterator(from), std::make_move_iterator(items_.end()));
    items_.erase(from, items_.end());
    BreakSearchStart = 0;
}

void TGlimmetLineBox::SetPosition(float top, float left, float right) {
    Top = top;
    Left = left;
    Right = right;
    float x = left;
    for (const auto& item : items_) {
        item->PlaceAt(x, Top);
        x += item->GetWidth();
    }
}

// Recounts Width while shifting the items. If Left goes from 0 to 20 with Right at 100 and widths
// 50 and 40, the second item would end at 110, so it and everything after it are handed back and
// Width stays 50.
TGlimmetLineItems TGlimmetLineBox::UpdateEdges(float left, float right) {
    TGlimmetLineItems rest;
    if (left == Left) return rest;
    const float dx = left - Left;
    Left = left;
    Right = right;
    Width = 0;
    // The first item stays on the line whatever its width, so that the line is never left
    // empty; it moves with the edge like the others.
    for (size_t i = 0; i < items_.size(); ++i) {
        TGlimmetLineBoxItem& item = *items_[i];
        if (item.RenderItem->Skip) continue;
        if (i > 0 && Left + Width + item.GetWidth() > Right + 0.5f) {
            ExtractItems(i, rest);
            break;
        }
        item.GetPos().x += dx;
        Width += item.GetWidth();
    }
    return rest;
}

void TGlimmetLineBox::ShiftY(float dy) {
    Top += dy;
    for (const auto& item : items_) item->ShiftY(dy);
}

// Box edges are passed over. The pointer belongs to items_ and is valid only while its item stays
// on the line.
const TGlimmetLineBoxItem* TGlimmetLineBox::LastContent() const {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
        if ((*it)->IsContent()) return it->get();
    return nullptr;
}

// Box edges, skipped items and breaks do not count as content, so a line holding only a break is
// empty here although items_ is not.
bool TGlimmetLineBox::IsEmpty() const {
    if (items_.empty()) return true;
    if (items_.size() == 1 && items_[0]->IsContent() && IsClearingBreak(items_[0]->RenderItem)) return true;
    return std::all_of(items_.begin(), items_.end(), [](const auto& item) {
        return !item->IsContent() || item->RenderItem->Skip || IsBreakElement(item->RenderItem);
    });
}

// Needs at least one break: a line with no items is empty but answers false here.
bool TGlimmetLineBox::HasOnlyBreaks() const {
    bool result = false;
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if (!(*it)->IsContent() || (*it)->RenderItem->Skip) continue;
        if (!IsBreakElement((*it)->RenderItem)) return false;
        result = true;
    }
    return result;
}

bool TGlimmetLineBox::LastIsSpaceOrBreak() const {
    const TGlimmetLineBoxItem* last = LastContent();
    return last && (IsCollapsibleSpaceItem(*last) || IsBreakElement(last->RenderItem));
}

// The same condition under which CanAddItem refuses further content.
bool TGlimmetLineBox::EndsWithBreak() const {
    const TGlimmetLineBoxItem* last = LastContent();
    return last && IsBreakElement(last->RenderItem) && !IsClearingBreak(last->RenderItem);
}

TGlimmetRenderItem* TGlimmetLineBox::FirstRenderItem() const {
    for (const auto& item : items_)
        if (item->IsContent()) return item->RenderItem;
    return nullptr;
}

TGlimmetRenderItem* TGlimmetLineBox::LastRenderItem() const {
    const TGlimmetLineBoxItem* last = LastContent();
    return last ? last->RenderItem : nullptr;
}

TGlimmetLineItems TGlimmetLineBox::ReleaseItems() {
    TGlimmetLineItems all = std::move(items_);
    // A moved-from vector has no guaranteed contents, so it is cleared explicitly.
    items_.clear();
    return all;
}

}  // namespace quenvail::html
