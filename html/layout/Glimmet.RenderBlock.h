#pragma once
// A block container's box: its width, height, min and max clamps, a second layout of its
// content when a clamp changed the width, and float placement. Init replaces it by the
// block-context item when it holds block-level children and by the inline-context item
// otherwise, wrapping inline runs among blocks into anonymous blocks and numbering lists.

#include <memory>

#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

class TGlimmetRenderBlock : public TGlimmetRenderItem {
public:
    using TGlimmetRenderItem::TGlimmetRenderItem;

    float Layout(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc, bool secondPass, float x,
                 float y) override;
    // Always a new item in this one's place; the caller frees this one.
    TGlimmetRenderItem* Init() override;
    std::unique_ptr<TGlimmetRenderItem> Clone() const override;

    // Lays the children out inside selfSize and sets Pos.height from them; answers the
    // widest child's need. A plain block has no content layout.
    virtual float LayoutContent(bool secondPass, const TGlimmetContainingSize& selfSize,
                                TGlimmetFormattingContext* fc, float x, float y);
    // Called after a float was added while this container lays out its content.
    virtual void FixLineWidth(TGlimmetElementFloat side, const TGlimmetContainingSize& selfSize,
                              TGlimmetFormattingContext* fc);
    // Places one floated child at or below lineTop (this container's content coordinates);
    // answers the width this container needs on its account.
    float PlaceFloat(TGlimmetRenderItem* child, const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc,
                     float lineTop);
};

// A width no content fills: measured shrink-to-fit in it, a box needs its max-content width.
inline constexpr float kMaxContentWidth = 1e6f;

// What an auto-width box needs: its content measured in content mode at the width cs
// offers (nested boxes answer such measures from what they remember), and the content
// width it takes when it fills that width, min-width and max-width applied. The box model
// is left resolved against the offered width.
struct TGlimmetShrinkMeasure {
    float need = 0;
    float filled = 0;
};
TGlimmetShrinkMeasure MeasureShrinkToFit(TGlimmetRenderItem& child, const TGlimmetContainingSize& cs,
                                         TGlimmetFormattingContext* fc, float x, float y);

// Lays an auto-width box out shrink-to-fit within the available width at (x, y): measured
// first, then laid out once at the width it needs (min-width and max-width applied) or at
// the available width when it needs all of it. Answers the outer width it needs.
float RenderShrinkToFit(TGlimmetRenderItem& child, const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc,
                        float x, float y, float available);

// An anonymous block box for a run of inline items, its element (a child of parent styled
// "display: block") owned by the document; nullptr when parent has no document.
std::unique_ptr<TGlimmetRenderItem> MakeAnonymousBlock(TGlimmetElement* parent);

// Numbers the list items among the siblings of a parent's first list item into their
// "list_index" attribute, from the parent's "start".
void NumberListItems(TGlimmetElement* firstItem);

}  // namespace quenvail::html
