/*
 * Breaks inline content into lines. LayoutContent resets the state of the last layout, walks the
 * inline descendants in document order and hands each as a line item to PlaceItem, which fills the
 * last line or opens another. The containing size and formatting context are stored before the
 * walk because line edges, indents and float placement read them. While the last line is open,
 * FixLineWidth can rebuild it for changed float edges; ApplyVerticalAlign and the baselines work
 * on the lines left by the layout.
 */
#include "html/layout/Glimmet.RenderInlineContext.h"

#include <algorithm>
#include <utility>

#include "html/css/Glimmet.CssKeywords.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.FormattingContext.h"

namespace quenvail::html {

namespace {

using D = TGlimmetDisplay;

// Holds for a table cell and for a direct child of one, and only when the document is in quirks
// mode.
bool IsQuirksCell(const TGlimmetElement& element) {
    const TGlimmetDocument* document = element.Document();
    if (!document || document->QuirksMode() == 0) return false;
    const TGlimmetElement* parent = element.Parent();
    return element.Css().display == D::TableCell || (parent && parent->Css().display == D::TableCell);
}

bool IsNotifiedItem(D d) {
    return d == D::InlineBlock || d == D::InlineTable || d == D::InlineText || d == D::InlineFlex ||
           d == D::InlineGrid;
}

}  // namespace

std::unique_ptr<TGlimmetRenderItem> TGlimmetRenderInlineContext::Clone() const {
    return std::make_unique<TGlimmetRenderInlineContext>(Element());
}

float TGlimmetRenderInlineContext::LayoutContent(bool, const TGlimmetContainingSize& selfSize,
                                                 TGlimmetFormattingContext* fc, float, float) {
    lines_.clear();
    maxLineWidth_ = 0;
    const TGlimmetElement* element = Element();
    if (!element) return 0;
    quirksLineHeight_ = IsQuirksCell(*element);
    const uint8_t whiteSpace = element->Css().whiteSpace;
    collapseSpaces_ =
        whiteSpace == kWhiteSpaceNormal || whiteSpace == kWhiteSpaceNowrap || whiteSpace == kWhiteSpacePreLine;
    // Starting as if after a space drops collapsible spaces at the very beginning of the content.
    afterSpace_ = collapseSpaces_;
    selfSize_ = selfSize;
    fc_ = fc;
    WalkInlineContent(*this);
    // This may remove an empty last line, so whether there are lines at all is asked only
    // afterwards.
    FinishLastLine(true);
    if (lines_.empty()) {
        Pos.height = 0;
        return maxLineWidth_;
    }
    // The lines' own margins are 0: margins collapse through them with nothing to add but
    // what raises a negative margin.
    if (CollapsesTopMargin() && Margins.top < 0) {
        // Floats were placed during the walk, under the old margin: raising a top margin of -10 to
        // 0 shifts them by 10.
        const float difference = -Margins.top;
        Margins.top = 0;
        fc->ShiftFloats(this, difference);
    }
    if (CollapsesBottomMargin()) Margins.bottom = std::max(Margins.bottom, 0.0f);
    Pos.height = lines_.back()->GetBottom();
    return maxLineWidth_;
}

void TGlimmetRenderInlineContext::WalkInlineContent(TGlimmetRenderItem& root) {
    // An explicit stack keeps deep nestings of inline boxes off the call stack.
    struct TFrame {
        TGlimmetRenderItem* item;
        size_t next;
    };
    std::vector<TFrame> frames{{&root, 0}};
    while (!frames.empty()) {
        TFrame& frame = frames.back();
        const auto& children = frame.item->Children();
        if (frame.next >= children.size()) {
            // The item is copied out because popping ends the life of the frame. The root got no
            // start item, so it gets no end item either.
            TGlimmetRenderItem* done = frame.item;
            frames.pop_back();
            if (!frames.empty()) AddInlineItem(*done, TNotify::End);
            continue;
        }
        // The index moves on before a child frame is pushed, since the push may reallocate the
        // vector and leave the frame reference dangling.
        TGlimmetRenderItem* child = children[frame.next++];
        const TGlimmetElement* element = child->Element();
        if (!element) continue;
        const D display = element->Css().display;
        if (display == D::Inline && !element->IsFloated()) {
            AddInlineItem(*child, TNotify::Start);
            frames.push_back({child, 0});
        } else if (IsNotifiedItem(display) || element->IsFloated()) {
            AddInlineItem(*child, TNotify::Item);
        }
    }
}

void TGlimmetRenderInlineContext::AddInlineItem(TGlimmetRenderItem& item, TNotify kind) {
    std::unique_ptr<TGlimmetLineBoxItem> lineItem;
    if (kind == TNotify::Start) {
        // Boxes recorded by an earlier layout would otherwise stay beside the new ones.
        item.ClearInlineBoxes();
        // Inline boxes are never laid out themselves: their edges are resolved here.
        item.CalcBoxModel(selfSize_.width.value);
        lineItem = std::make_unique<TGlimmetLbiStart>(&item);
    } else if (kind == TNotify::End) {
        lineItem = std::make_unique<TGlimmetLbiEnd>(&item);
    } else {
        const TGlimmetElement* element = item.Element();
        if (collapseSpaces_ && element->IsCollapsibleSpace()) {
            // Of two collapsible spaces in a row the second is skipped and never reaches a line.
            // Starts and ends of inline boxes leave the flag alone, so spaces collapse across
            // their edges too; a break sets it, which drops a space following it.
            if (afterSpace_) {
                item.Skip = true;
                return;
            }
            afterSpace_ = true;
        } else {
            afterSpace_ = element->IsBreak();
        }
        lineItem = std::make_unique<TGlimmetLineBoxItem>(&item);
    }
    PlaceItem(std::move(lineItem), false);
}

TGlimmetLineItems TGlimmetRenderInlineContext::FinishLastLine(bool lastLine) {
    if (lines_.empty()) return {};
    TGlimmetLineBox& line = *lines_.back();
    // Read before Finish is called, so that a line finished earlier is neither removed nor
    // measured again.
    const bool wasFinished = line.Finished;
    TGlimmetLineItems carried = line.Finish(lastLine, selfSize_);
    if (wasFinished) return carried;
    // Only the last line of the content can be dropped for being empty, and one holding just
    // breaks stays. The width counted for the others runs from 0, so it includes the room left of
    // the line.
    if (line.IsEmpty() && lastLine && !line.HasOnlyBreaks())
        lines_.pop_back();
    else
        maxLineWidth_ = std::max(maxLineWidth_, line.Left + line.ContentWidth);
    return carried;
}

float TGlimmetRenderInlineContext::FirstLineIndent() const {
    const TGlimmetCssProperties& css = Element()->Css();
    float indent = 0;
    // An inside list marker takes one font size of room ahead of the text indent.
    if (css.listStyleType != kListStyleTypeNone && css.listStylePosition == kListStylePositionInside)
        indent += css.fontMetrics.fontSize;
    indent += LengthPx(css.textIndent, selfSize_.width.value);
    return indent;
}

void TGlimmetRenderInlineContext::LineEdges(float y, float& left, float& right) {
    fc_->GetLineLeftRight(left, right, y, selfSize_.renderWidth.value);
}

void TGlimmetRenderInlineContext::FixLineWidth(TGlimmetElementFloat side, const TGlimmetContainingSize&,
                                               TGlimmetFormattingContext*) {
    // Placing items again below may lead back here; the flag makes such a nested call return at
    // once.
    if (lines_.empty() || fixingLines_ || lines_.back()->Finished) return;
    fixingLines_ = true;
    TGlimmetLineBox& line = *lines_.back();
    float l, r;
    LineEdges(line.Top, l, r);
    const float indent = lines_.size() == 1 ? FirstLineIndent() : 0;
    // Left includes the indent, so it is taken off before comparing. The line stays as it is when
    // the new edges do not narrow it, or when its items still fit: a line from 0 with 120 of
    // content fits a right edge of 150.
    const bool unchanged = (l <= line.Left - indent && r >= line.Right) ||
                           (line.Left >= l && line.Left + line.SumPreferredWidths() <= r);
    if (!unchanged) {
        const TGlimmetRenderItem* first = line.FirstRenderItem();
        const uint8_t clear = first && first->Element() ? first->Element()->Css().clear : 0;
        TGlimmetLineItems replace;
        bool firstStartsLine = false;
        // A line whose first item clears this side is kept with new edges, and only the items it
        // gives back are placed again. Any other line is taken apart and rebuilt.
        if (ClearsSide(static_cast<TGlimmetElementClear>(clear), side)) {
            replace = line.UpdateEdges(l + indent, r);
        } else {
            // The items are moved out first, because removing the line destroys it.
            replace = line.ReleaseItems();
            lines_.pop_back();
            // The first item opens the line built anew; the finished line before it stays.
            firstStartsLine = true;
        }
        for (auto& item : replace) {
            PlaceItem(std::move(item), firstStartsLine);
            firstStartsLine = false;
        }
    }
    fixingLines_ = false;
}

void TGlimmetRenderInlineContext::ApplyVerticalAlign() {
    if (lines_.empty() || !Element()) return;
    const float bottom = lines_.back()->GetBottom();
    if (Pos.height <= bottom) return;
    const uint8_t align = Element()->Css().verticalAlign;
    // With a height of 100 and lines ending at 60, middle shifts by 20 and bottom by 40; other
    // values leave the lines at the top.
    const float shift = align == kVerticalAlignMiddle   ? (Pos.height - bottom) / 2
                        : align == kVerticalAlignBottom ? Pos.height - bottom
                                                        : 0;
    if (shift == 0) return;
    for (const auto& line : lines_) line->ShiftY(shift);
    // Each nested inline box gets the same shift, so the order of the visit does not matter.
    std::vector<TGlimmetRenderItem*> pending(Children().begin(), Children().end());
    while (!pending.empty()) {
        TGlimmetRenderItem* item = pending.back();
        pending.pop_back();
        // Only inline boxes share the context's coordinates; what lies inside an atomic
        // inline moved with it.
        if (!item->Element() || item->Element()->Css().display != D::Inline) continue;
        item->ShiftY(shift);
        pending.insert(pending.end(), item->Children().begin(), item->Children().end());
    }
}

bool TGlimmetRenderInlineContext::HasLineContent() const {
    return std::any_of(lines_.begin(), lines_.end(), [](const auto& line) { return !line->IsEmpty(); });
}

float TGlimmetRenderInlineContext::GetFirstBaseline() const {
    return ContentBaseline(true, [this] {
        // Without lines the baseline is the outer height less the bottom margin, while the last
        // baseline below keeps that margin in.
        if (lines_.empty()) return OuterHeight() - Margins.bottom;
        const TGlimmetLineBox& line = *lines_.front();
        // The line's baseline is counted up from its bottom: a bottom of 20, a baseline of 5 and a
        // top offset of 10 give 25.
        return line.GetBottom() - line.Baseline + TopOffset();
    });
}

float TGlimmetRenderInlineContext::GetLastBaseline() const {
    return ContentBaseline(false, [this] {
        if (lines_.empty()) return OuterHeight();
        const TGlimmetLineBox& line = *lines_.back();
        return line.GetBottom() - line.Baseline + TopOffset();
    });
}

}  // namespace quenvail::html
