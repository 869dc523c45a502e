// Placing one item of inline content: sizing, the break decision and new lines.

#include <algorithm>
#include <utility>

#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.FormattingContext.h"
#include "html/layout/Glimmet.RenderInlineContext.h"

namespace quenvail::html {

namespace {

constexpr uint32_t kMeasuringContent = 4;  // size-mode bit

// Index 0 alone counts as auto here; a width set to another keyword is not shrunk to fit.
bool IsAutoWidth(const TGlimmetCssProperties& css) { return css.width.IsPredefined() && css.width.PredefinedIndex() == 0; }

}  // namespace

// Takes ownership of the item. With noBreakCheck set the current line is not asked whether it has
// room, and the item opens a new line. An item without an element, with display none or floated
// never joins a line.
void TGlimmetRenderInlineContext::PlaceItem(std::unique_ptr<TGlimmetLineBoxItem> item, bool noBreakCheck) {
    TGlimmetRenderItem& render = *item->RenderItem;
    TGlimmetElement* element = render.Element();
    if (!element) return;
    const TGlimmetCssProperties& css = element->Css();
    if (css.display == TGlimmetDisplay::None) return;
    if (element->IsFloated()) {
        float y = 0;
        // A float starts level with the open line, or under it when that line already ends with a
        // break.
        if (!lines_.empty()) y = lines_.back()->EndsWithBreak() ? lines_.back()->GetBottom() : lines_.back()->Top;
        maxLineWidth_ = std::max(maxLineWidth_, PlaceFloat(&render, selfSize_, fc_, y));
        return;
    }

    const float y = lines_.empty() ? 0 : lines_.back()->Top;
    float left, right;
    LineEdges(y, left, right);
    if (item->IsContent()) {
        if (element->IsAtomicInline()) {
            // A picture sizes itself from its intrinsic size and its limits; given a width to
            // fill it would lose its min-width.
            const float rendered =
                IsAutoWidth(css) && !element->IsReplaced() ? RenderShrinkToFit(render, selfSize_, fc_, left, y, right)
                                 : render.Render(TGlimmetContainingSize::WithWidth(selfSize_, 0, right), fc_, false,
                                                 left, y);
            item->NaturalWidth = rendered;
        } else if (css.display == TGlimmetDisplay::InlineText) {
            TGlimmetSize size;
            element->GetContentSize(size, right);
            render.Pos.width = size.width;
            render.Pos.height = size.height;
            // The run is about to get a new place, so a relative offset applied in an earlier
            // layout must not count as done.
            render.RelativeApplied = false;
            item->NaturalWidth = size.width;
        }
    }

    bool newLine = true;
    if (!noBreakCheck && !lines_.empty()) {
        TGlimmetLineBox& line = *lines_.back();
        if (line.CanAddItem(*item, Element()->Css().whiteSpace)) {
            newLine = false;
        } else {
            TGlimmetLineItems word;
            // When the item continues the line's last word, that word comes off the line and goes
            // down with it. The first piece opens the new line, the other pieces and then the item
            // follow through the usual check, so their order is kept. When no word is taken, the
            // break falls right before the item.
            if (line.TakeLastWord(*item, word)) {
                if (!word.empty()) {
                    bool first = true;
                    for (auto& moved : word) {
                        PlaceItem(std::move(moved), first);
                        first = false;
                    }
                    PlaceItem(std::move(item), false);
                    return;
                }
                // The whole line is one word: it overflows while content is measured, or
                // moves down to where it fits beside the floats.
                const float w = line.Width + item->GetWidth();
                if ((selfSize_.sizeMode & kMeasuringContent) != 0) {
                    newLine = false;
                } else if (w <= selfSize_.renderWidth.value) {
                    // The line moves only if a lower position has room. Its distance from the left
                    // edge is kept: with the edge at 50 and the line at 70, a new edge of 0 puts
                    // the line at 20.
                    const float top = fc_->FindNextLineTop(line.Top, w, selfSize_.renderWidth.value);
                    if (top > line.Top) {
                        float oldLeft, oldRight, newLeft, newRight;
                        LineEdges(line.Top, oldLeft, oldRight);
                        LineEdges(top, newLeft, newRight);
                        line.SetPosition(top, newLeft + (line.Left - oldLeft), newRight);
                        newLine = false;
                    }
                }
            }
        }
        // A box with its own block context that is wider than the whole line, not just the room
        // left on it, still gets a new line, where NewLine can look for room below the floats.
        if (!newLine && element->CreatesBlockContext() && line.Right - line.Left < item->GetNaturalWidth())
            newLine = true;
    }
    // NewLine reads the item, so it has to run before the item is moved into the line.
    if (newLine) NewLine(*item);
    lines_.back()->AddItem(std::move(item));
}

void TGlimmetRenderInlineContext::NewLine(const TGlimmetLineBoxItem& item) {
    TGlimmetRenderItem& render = *item.RenderItem;
    const TGlimmetElement* element = render.Element();
    const TGlimmetCssProperties& css = element->Css();
    // The mark is set before the line is finished below, while it is still the last one.
    if (!lines_.empty() && item.IsContent() && IsClearingBreak(&render)) lines_.back()->ForcedBreak = true;
    // Finishing comes before the new top is read from the line's bottom. The items it hands back
    // open the new line, ahead of the item PlaceItem adds afterwards.
    TGlimmetLineItems carried = FinishLastLine(false);

    float y = lines_.empty() ? 0 : lines_.back()->GetBottom();
    // Values above 3 are cut to 3 before the cast.
    y = fc_->GetClearedTop(static_cast<TGlimmetElementClear>(std::min<uint8_t>(css.clear, 3)), css.cssFloat, y);
    float left, right;
    LineEdges(y, left, right);
    if (element->IsInlineLevel() || element->CreatesBlockContext()) {
        const float w = std::max(item.GetWidth(), item.GetNaturalWidth());
        if (w > right - left) {
            const float below = fc_->FindNextLineTop(y, w, selfSize_.renderWidth.value);
            // Where no float gives way the box keeps the layout it has: laying it out again at
            // the same width would repeat the work at every level of nested boxes.
            if (below != y) {
                y = below;
                // The edges belong to one height, so they are read again after the move down, and
                // a box with its own block context is rendered again at the new place and width.
                LineEdges(y, left, right);
                if (element->CreatesBlockContext())
                    render.Render(TGlimmetContainingSize::WithWidth(selfSize_, 0, right - left), fc_, false, left, y);
            }
        }
    }
    // Only the first line is indented. FixLineWidth may remove a sole line and build it anew,
    // which finds the list empty and gets the indent again.
    const float indent = lines_.empty() ? FirstLineIndent() : 0;
    const TGlimmetCssProperties& own = Element()->Css();
    lines_.push_back(std::make_unique<TGlimmetLineBox>(own.lineHeight, own.lineHeightPx, own.fontMetrics,
                                                       own.textAlign, quirksLineHeight_, y, left + indent, right));
    for (auto& moved : carried) lines_.back()->AddItem(std::move(moved));
}

}  // namespace quenvail::html
