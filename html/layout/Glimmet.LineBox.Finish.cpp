/*
 * Finishes one line of inline content: trims its end, aligns the items, works out the line's
 * height and baseline and records the boxes that inline elements occupy on it. Finish calls
 * TrimEnd and then either FinishEmpty or Arrange. Arrange makes two passes, because final vertical
 * places depend on a height that is known only after every item has been measured; both passes
 * keep a stack of alignment contexts, pushed where a box opens and popped at its end. Boxes that
 * go on to the next line travel back to the caller in the carried list.
 */
#include <algorithm>
#include <cmath>
#include <optional>

#include "html/css/Glimmet.CssKeywords.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.LayoutMemo.h"
#include "html/layout/Glimmet.LineBox.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

namespace {

using D = TGlimmetDisplay;

// The span of the items of one kind on the line, measured from the line's baseline origin.
struct TLineExtent {
    // Starting at 0 keeps the baseline origin inside the span: an item from -30 to -10 gives a
    // span of 30, not 20.
    float top = 0, bottom = 0;
    int32_t count = 0;
    float height = 0;  // the largest item height

    void Add(float t, float b, float h) {
        top = std::min(top, t);
        bottom = std::max(bottom, b);
        height = std::max(height, h);
        ++count;
    }
    float Span() const { return bottom - top; }
};

// One box an inline element occupies on this line.
struct TInlineItemBox {
    TGlimmetRenderItem* RenderItem = nullptr;
    TGlimmetPosition Box{};
};

const TGlimmetCssProperties& CssOf(const TGlimmetLineBoxItem& item) { return item.RenderItem->Element()->Css(); }

bool IsInlineDisplay(D d) { return d == D::Inline || d == D::InlineText; }

bool OpensBox(const TGlimmetLineBoxItem& item) {
    // A Continue item reopens a box that began on an earlier line, so it counts as an opening just
    // like Start.
    const TGlimmetLineItemKind kind = item.GetKind();
    return kind == TGlimmetLineItemKind::Start || kind == TGlimmetLineItemKind::Continue;
}

bool IsEdgeAlign(uint8_t va) { return va == kVerticalAlignTop || va == kVerticalAlignBottom; }

// The top offset counted into a vertical position: inline boxes and text runs sit on their
// font's baseline without it.
float VerticalOffset(const TGlimmetLineBoxItem& item) {
    return IsInlineDisplay(CssOf(item).display) ? 0 : item.RenderItem->TopOffset();
}

}  // namespace

// Answers the baseline for an element aligned within the context, with y growing downwards. The
// edges a and b matter to top and bottom alignment only. For text-top with a context baseline of
// 0, an outer line height of 20 and descent of 4, and an element with 10 and 2, the result is 0 -
// 16 + 8 = -8: both tops then lie at -16.
float VaBaseline(const TVaContext& context, uint8_t verticalAlign, const TGlimmetFontMetrics& element, float a,
                 float b) {
    const TGlimmetFontMetrics& outer = context.FontMetrics;
    switch (verticalAlign) {
        case kVerticalAlignSub: return context.Baseline + outer.subShift;
        case kVerticalAlignSuper: return context.Baseline - outer.superShift;
        case kVerticalAlignTop: return a + element.lineHeight - element.descent;
        case kVerticalAlignTextTop:
            return context.Baseline - (outer.lineHeight - outer.descent) + (element.lineHeight - element.descent);
        case kVerticalAlignMiddle: return context.Baseline - outer.xHeight / 2;
        case kVerticalAlignBottom: return b - element.descent;
        case kVerticalAlignTextBottom: return context.Baseline + outer.descent - element.descent;
        default: return context.Baseline;
    }
}

TGlimmetLineItems TGlimmetLineBox::Finish(bool lastLine, const TGlimmetContainingSize& cs) {
    TGlimmetLineItems carried;
    // A second call changes nothing and hands back an empty list.
    if (Finished) return carried;
    Finished = true;
    bool notJustified = lastLine || ForcedBreak;
    if (TextAlign == kTextAlignJustify && !notJustified)
        notJustified = std::any_of(items_.begin(), items_.end(), [](const auto& item) {
            return item->IsContent() && IsBreakElement(item->RenderItem) && !IsClearingBreak(item->RenderItem);
        });
    // Trimming has to come first: it can leave the line empty, and Arrange computes the free space
    // from the reduced Width.
    TrimEnd(lastLine, carried);
    if (IsEmpty() || (lastLine && HasOnlyBreaks())) {
        FinishEmpty();
        return carried;
    }
    Arrange(notJustified, cs, carried);
    return carried;
}

// On the last line the search steps over box starts and ends and removes collapsible spaces until
// it meets other content. On other lines it works from the back, dropping breaks and collapsible
// spaces and moving Start items to carried, and stops at the first item of another sort.
void TGlimmetLineBox::TrimEnd(bool lastLine, TGlimmetLineItems& carried) {
    if (lastLine) {
        for (size_t i = items_.size(); i > 0;) {
            --i;
            TGlimmetLineBoxItem& item = *items_[i];
            if (!item.IsContent()) continue;
            if (!item.RenderItem->Element()->IsCollapsibleSpace()) break;
            item.RenderItem->Skip = true;
            const float width = item.GetWidth();
            Width -= width;
            // The items behind the removed space are box edges that were stepped over; they move
            // left by its width to close the hole.
            for (size_t j = i + 1; j < items_.size(); ++j) items_[j]->GetPos().x -= width;
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
    while (!items_.empty()) {
        TGlimmetLineBoxItem& last = *items_.back();
        const TGlimmetLineItemKind kind = last.GetKind();
        if (kind == TGlimmetLineItemKind::Start) {
            // The box begins on the next line instead; several arrive last one first.
            Width -= last.GetWidth();
            carried.push_back(std::move(items_.back()));
            items_.pop_back();
            continue;
        }
        if (kind != TGlimmetLineItemKind::Content) break;
        const TGlimmetElement* element = last.RenderItem->Element();
        if (!element->IsBreak() && !element->IsCollapsibleSpace()) break;
        last.RenderItem->Skip = true;
        Width -= last.GetWidth();
        items_.pop_back();
    }
}

void TGlimmetLineBox::FinishEmpty() {
    // Without the quirk, an empty line keeps the container's line height. With it, the line
    // collapses to 0 unless it holds a break element, and the first such element supplies its own
    // line height and descent.
    Height = LineHeightPx;
    Baseline = FontMetrics.descent;
    if (!QuirksLineHeight) return;
    Height = Baseline = 0;
    for (const auto& item : items_) {
        if (!item->IsContent() || !IsBreakElement(item->RenderItem)) continue;
        const TGlimmetCssProperties& css = CssOf(*item);
        Height = css.lineHeightPx;
        Baseline = css.fontMetrics.descent;
        break;
    }
}

void TGlimmetLineBox::Arrange(bool notJustified, const TGlimmetContainingSize& cs, TGlimmetLineItems& carried) {
    // Horizontal alignment.
    const float free = (Right - Left) - Width;
    float shift = 0, extra = 0;
    switch (TextAlign) {
        case kTextAlignRight:
        case kTextAlignWebkitRight: shift = free > 0 ? free : 0; break;
        case kTextAlignCenter:
        case kTextAlignWebkitCenter: shift = free > 0 ? free / 2 : 0; break;
        case kTextAlignJustify:
            extra = free > 0 && !notJustified ? free : 0;
            // Justification is given up when it would stretch the line by more than a quarter: at
            // Width 400 a free space of 120 exceeds 100 and is dropped, while 80 is spread out.
            if (extra > Width * 0.25f) extra = 0;
            break;
        default: break;
    }
    const size_t count = items_.size();
    // Box starts and ends count as items too, so they take a share of the gaps. With 80 extra and
    // 5 items each gap is 20.
    const float gap = count >= 2 ? extra / static_cast<float>(count - 1) : 0;
    const bool flushRight = extra != 0 || (TextAlign == kTextAlignRight && shift != 0);

    // First pass: horizontal places, vertical places from the baseline origin, extents.
    TVaContext current;
    current.LineHeight = LineHeightPx;
    current.FontMetrics = FontMetrics;
    std::vector<TVaContext> stack;
    // Kept apart because each group acts differently on the height: normal items receive leading,
    // atomic ones stretch the line where they stick out, and top and bottom groups can only raise
    // it to a minimum.
    TLineExtent normal, top, bottom, atomic;
    // Stays unset while every line height involved is a keyword; the height then comes from the
    // measured extents instead.
    std::optional<float> lh;
    if (!LineHeight.IsPredefined()) lh = LineHeightPx;
    bool hasContent = false;
    float running = 0;
    ContentWidth = 0;
    for (size_t i = 0; i < count; ++i) {
        layoutmemo::CountLayout();
        TGlimmetLineBoxItem& item = *items_[i];
        TGlimmetRenderItem& render = *item.RenderItem;
        const TGlimmetElement* element = render.Element();
        const TGlimmetCssProperties& css = element->Css();
        ContentWidth += item.GetNaturalWidth();
        if (extra != 0 && i >= 1) {
            running += gap;
            // The exact sum is carried on and only the offset is truncated, so rounding does not
            // pile up: a gap of 2.5 moves the items by 2, 5 and 7. The last item is then pinned to
            // the right edge below, which absorbs the remainder.
            item.GetPos().x += std::trunc(running);
        }
        if (flushRight && i + 1 == count)
            item.GetPos().x += Right - item.GetRight();  // the margin edge ends at the right edge
        else if (shift != 0)
            item.GetPos().x += shift;

        if (OpensBox(item)) {
            // Saves the outer context. The matching End item restores it at the bottom of the
            // loop, after that item has itself been placed in the box's context.
            stack.push_back(current);
            if (!IsEdgeAlign(css.verticalAlign)) {
                const float a = current.Item ? current.Item->GetTop() : normal.top;
                const float b = current.Item ? current.Item->GetBottom() : normal.bottom;
                current.Baseline = VaBaseline(current, css.verticalAlign, css.fontMetrics, a, b);
            } else {
                // A top or bottom box cannot be placed before the line height is known. Its
                // contents are laid out around an origin of their own at 0 and their extent is
                // gathered in this item, so that the second pass can move them together.
                current.Baseline = 0;
                current.Item = &item;
                item.ResetExtent();
            }
            current.FontMetrics = css.fontMetrics;
            current.LineHeight = css.lineHeightPx;
        }

        float b = current.Baseline;
        float t = 0;
        bool placed = false;
        item.EdgeAligned = 0;
        if (!IsInlineDisplay(css.display)) {
            t = render.TopOffset();
            const uint8_t va = css.verticalAlign;
            const TGlimmetFontMetrics& fm = current.FontMetrics;
            if (va == kVerticalAlignBaseline || va == kVerticalAlignSub || va == kVerticalAlignSuper) {
                b = VaBaseline(current, va, css.fontMetrics, normal.top, normal.bottom);
            } else if (IsEdgeAlign(va)) {
                // Measured around 0 for now; EdgeAligned tells the second pass to put the item
                // against the line's top or bottom.
                b = 0;
                item.EdgeAligned = va;
            } else if (va == kVerticalAlignTextTop) {
                item.GetPos().y = b - fm.ascent + t;
                placed = true;
            } else if (va == kVerticalAlignMiddle) {
                // Centres the item half an x-height above the baseline: with b = 0, xHeight 8,
                // height 40 and no top offset, y is -24 and the item spans -24 to 16, centred on
                // -4. A replaced element is centred without its margins, hence the top margin is
                // taken off again.
                float h = render.OuterHeight();
                float margin = 0;
                if (element->IsReplaced()) {
                    h -= render.Margins.top + render.Margins.bottom;
                    margin = render.Margins.top;
                }
                item.GetPos().y = b - fm.xHeight / 2 - h / 2 + t - margin;
                placed = true;
            } else if (va == kVerticalAlignTextBottom) {
                item.GetPos().y = b + fm.descent - render.OuterHeight() + t;
                placed = true;
            }
        }
        if (!placed) item.GetPos().y = b - render.GetLastBaseline() + t;

        const float itemTop = item.GetTop(), itemBottom = item.GetBottom(), itemHeight = item.GetHeight();
        // The order of the tests matters: each item enters one group. Whatever lies inside a top
        // or bottom box counts towards that box's edge and must not reach the normal or atomic
        // extents, which are measured from the line's own baseline.
        if (item.EdgeAligned != 0) {
            (item.EdgeAligned == kVerticalAlignTop ? top : bottom).Add(itemTop, itemBottom, itemHeight);
        } else if (current.Item) {
            current.Item->AddExtent(itemTop, itemBottom);
            (CssOf(*current.Item).verticalAlign == kVerticalAlignTop ? top : bottom)
                .Add(itemTop, itemBottom, itemHeight);
        } else if (element->IsAtomicInline()) {
            atomic.Add(itemTop, itemBottom, itemHeight);
        } else {
            normal.Add(itemTop, itemBottom, itemHeight);
            if (item.IsContent()) hasContent = true;
        }
        // The largest line height set by a non-atomic element wins; atomic items act through their
        // extents instead.
        if (!element->IsAtomicInline() && !css.lineHeight.IsPredefined())
            lh = lh ? std::max(*lh, css.lineHeightPx) : css.lineHeightPx;
        if (item.GetKind() == TGlimmetLineItemKind::End && !stack.empty()) {
            current = stack.back();
            stack.pop_back();
        }
    }

    // Height, and the baseline's distance from the line's top (above) and bottom.
    float above = 0;
    if (lh) {
        Height = *lh;
        if (normal.count > 0 && (hasContent || !QuirksLineHeight)) {
            // Half of the difference goes above the content and half below. With a line height of
            // 30 and content from -15 to 5, leading is 5, Baseline 10 and above 20. A line height
            // smaller than the span makes leading negative and the content sticks out.
            const float leading = (*lh - normal.Span()) / 2;
            Baseline = leading + normal.bottom;
            above = std::fabs(normal.top) + leading;
            if (atomic.count > 0) {
                // An atomic item reaching higher than the line's top pushes it up: with above at
                // 20 and a top of -40, Height and above both grow by 20.
                const float d = std::fabs(atomic.top) - above;
                if (d > 0) {
                    Height += d;
                    above += d;
                    Baseline += d;
                }
                const float m = atomic.bottom - (normal.bottom + leading);
                if (m > 0) Height += m;
            }
        } else if (atomic.count == 0) {
            above = 0;
        } else if (QuirksLineHeight) {
            // With the quirk and no text, the line fits the atomic items exactly and the line
            // height plays no part: extents of -40 to 0 give a height of 40.
            above = std::fabs(atomic.top);
            Baseline = atomic.bottom;
            Height = Baseline + above;
        } else {
            // Without the quirk the container's font still claims its room. For a line height of
            // 24 and a font with line height 16, ascent 12 and descent 4, leading is 4; an atomic
            // item from -50 to 0 gives above 50, Baseline 8 and Height 58.
            const float leading = (*lh - FontMetrics.lineHeight) / 2;
            above = std::max(FontMetrics.ascent + leading, std::fabs(atomic.top));
            Baseline = std::max(FontMetrics.descent + leading, atomic.bottom);
            Height = Baseline + above;
        }
        // Compares the tallest single item of each edge group, not the group's span. If a bottom
        // item of 50 raises a line of 20, above grows by 30 and the baseline moves down; with top
        // items alone the added room lies below it.
        const float edges = std::max(top.height, bottom.height);
        if (Height < edges) {
            if (bottom.count > 0) above += bottom.height - Height;
            Height = edges;
        }
    } else if (!QuirksLineHeight || hasContent || atomic.count == 0) {
        normal.top = std::min(normal.top, atomic.top);
        normal.bottom = std::max(normal.bottom, atomic.bottom);
        Height = std::max({top.Span(), bottom.Span(), normal.Span()});
        // A tall bottom group pushes the baseline down: content from -30 to 10 beside a bottom
        // span of 60 gives max(30, 50) = 50, so the content still ends at the line's lower edge.
        above = std::max(-normal.top, bottom.Span() - normal.bottom);
        Baseline = normal.bottom;
    } else {
        // Quirk case without text: boxes that hold no content are left out, and the atomic items
        // alone set the baseline.
        Height = std::max({top.Span(), bottom.Span(), atomic.Span()});
        above = std::fabs(atomic.top);
        Baseline = atomic.bottom;
    }

    // Second pass: final vertical places, relative offsets, the inline boxes.
    current = TVaContext();
    current.FontMetrics = FontMetrics;
    stack.clear();
    std::vector<TInlineItemBox> open;
    for (size_t i = 0; i < count; ++i) {
        TGlimmetLineBoxItem& item = *items_[i];
        TGlimmetRenderItem& render = *item.RenderItem;
        const TGlimmetCssProperties& css = render.Element()->Css();
        const TGlimmetLineItemKind kind = item.GetKind();
        if (OpensBox(item)) {
            stack.push_back(current);
            current.FontMetrics = css.fontMetrics;
            current.LineHeight = css.lineHeightPx;
            if (css.verticalAlign == kVerticalAlignTop) {
                // Puts the box's highest content at the line's top: a MinTop of -12 makes the
                // baseline Top + 12. Bottom boxes do the same with MaxBottom against the line's
                // lower edge. Other boxes inherit the enclosing edge box, if there is one.
                current.Baseline = Top - item.MinTop;
                current.Item = &item;
            } else if (css.verticalAlign == kVerticalAlignBottom) {
                current.Baseline = Top + Height - item.MaxBottom;
                current.Item = &item;
            }
        } else if (kind == TGlimmetLineItemKind::End && !stack.empty()) {
            current = stack.back();
            stack.pop_back();
        }

        // The first three cases compute y afresh from the line's edges. The last moves the first
        // pass's baseline-relative y into place: with Top 100 and above 20, a y of -15 becomes
        // 105.
        if (current.Item)
            item.GetPos().y = current.Baseline - render.GetLastBaseline() + VerticalOffset(item);
        else if (item.EdgeAligned == kVerticalAlignTop)
            item.GetPos().y = Top + render.TopOffset();
        else if (item.EdgeAligned == kVerticalAlignBottom)
            item.GetPos().y = Top + Height - (item.GetBottom() - item.GetTop()) + render.TopOffset();
        else
            item.GetPos().y += Top + above;

        // Relative offsets come after the height is settled, so they move items without changing
        // the line.
        if (item.IsContent()) {
            render.ApplyRelativeOffset(cs);
        } else if (OpensBox(item)) {
            float dx, dy;
            render.GetRelativeOffset(cs, dx, dy);
            item.GetPos().x += dx;
            item.GetPos().y += dy;
        }

        // Only Start clears the recorded boxes; a Continue item must keep those that earlier lines
        // added for the same element.
        if (kind == TGlimmetLineItemKind::Start) render.ClearInlineBoxes();
        // The left edge and height are known here, the width only at the matching End, so the box
        // waits on a stack; the innermost box closes first.
        if (OpensBox(item)) {
            TInlineItemBox box;
            box.RenderItem = &render;
            box.Box.x = item.GetLeft();
            box.Box.y = item.GetTop() - render.TopOffset();
            box.Box.height = (item.GetBottom() - item.GetTop()) + render.TopOffset() + render.BottomOffset();
            open.push_back(box);
        } else if (kind == TGlimmetLineItemKind::End && !open.empty()) {
            TInlineItemBox box = open.back();
            open.pop_back();
            box.Box.width = item.GetRight() - box.Box.x;
            box.RenderItem->AddInlineBox(box.Box);
        }
    }
    // Boxes still open go on: the next line reopens them in their nesting order.
    const float lineEnd = count > 0 ? items_.back()->GetRight() : Left;
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        // A box without its End on this line reaches to the right edge of the last item.
        it->Box.width = lineEnd - it->Box.x;
        it->RenderItem->AddInlineBox(it->Box);
        // Walking from the innermost box outwards and inserting at the front leaves the outermost
        // first: open boxes A and, inside it, B are carried as A, B, ahead of any Start items that
        // TrimEnd moved there.
        carried.insert(carried.begin(), std::make_unique<TGlimmetLbiContinue>(it->RenderItem));
    }
}

}  // namespace quenvail::html
