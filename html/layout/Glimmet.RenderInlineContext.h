#pragma once
// A block container whose children are inline-level: its content is walked in document
// order and laid out in lines between the floats of the block formatting context. Text
// runs are measured, atomic inlines laid out shrink-to-fit, floats met on the way placed,
// and each line is broken, aligned and finished as it fills.

#include <memory>
#include <vector>

#include "html/layout/Glimmet.LineBox.h"
#include "html/layout/Glimmet.RenderBlock.h"

namespace quenvail::html {

class TGlimmetRenderInlineContext : public TGlimmetRenderBlock {
public:
    using TGlimmetRenderBlock::TGlimmetRenderBlock;

    // Vertical-align middle or bottom of a table cell: the lines and the boxes of the inline
    // elements move down into the free height.
    void ApplyVerticalAlign() override;
    float GetFirstBaseline() const override;
    float GetLastBaseline() const override;
    std::unique_ptr<TGlimmetRenderItem> Clone() const override;
    // Builds the lines; answers the widest line's extent (and that of the floats met).
    float LayoutContent(bool secondPass, const TGlimmetContainingSize& selfSize, TGlimmetFormattingContext* fc,
                        float x, float y) override;
    // Re-fits the last line after a float narrowed it; never re-enters itself.
    void FixLineWidth(TGlimmetElementFloat side, const TGlimmetContainingSize& selfSize,
                      TGlimmetFormattingContext* fc) override;

    const std::vector<std::unique_ptr<TGlimmetLineBox>>& Lines() const { return lines_; }
    // Some line holds content (even one of no height): margins do not collapse through the box.
    bool HasLineContent() const;

private:
    enum class TNotify : uint8_t { Start, End, Item };

    // Every inline-level descendant in document order: inline boxes as start and end, the
    // others (text runs, atomic inlines, floats) as items.
    void WalkInlineContent(TGlimmetRenderItem& item);
    void AddInlineItem(TGlimmetRenderItem& item, TNotify kind);
    // Sizes the item, decides whether it starts a new line and adds it to the last line.
    void PlaceItem(std::unique_ptr<TGlimmetLineBoxItem> item, bool noBreakCheck);
    void NewLine(const TGlimmetLineBoxItem& item);
    TGlimmetLineItems FinishLastLine(bool lastLine);
    // The first line's indentation: room for an inside marker and text-indent.
    float FirstLineIndent() const;
    // The free edges at y between the floats.
    void LineEdges(float y, float& left, float& right);

    std::vector<std::unique_ptr<TGlimmetLineBox>> lines_;
    float maxLineWidth_ = 0;
    bool collapseSpaces_ = false;
    bool afterSpace_ = false;
    bool quirksLineHeight_ = false;
    bool fixingLines_ = false;
    TGlimmetContainingSize selfSize_{};
    TGlimmetFormattingContext* fc_ = nullptr;
};

}  // namespace quenvail::html
