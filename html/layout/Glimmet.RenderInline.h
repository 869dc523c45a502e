#pragma once
// The item of an inline box (display inline) or a text run (inline-text). It is never laid
// out on its own: line building places text runs and records, line by line, the boxes an
// inline box occupies, in the inline context's content coordinates.

#include <memory>
#include <vector>

#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

// A text run's item (inline-text). Line building places it; it records no boxes, and a
// shift moves the run itself.
class TGlimmetRenderText : public TGlimmetRenderItem {
public:
    using TGlimmetRenderItem::TGlimmetRenderItem;

    // From the margin-box top: the font's line height less its descent.
    float GetFirstBaseline() const override;
    float GetLastBaseline() const override;
    std::unique_ptr<TGlimmetRenderItem> Clone() const override;
};

// An inline box's item (display inline): line building records, line by line, the boxes it
// occupies. Text runs, the most numerous items by far, have their own smaller class.
class TGlimmetRenderInline : public TGlimmetRenderText {
public:
    using TGlimmetRenderText::TGlimmetRenderText;

    std::unique_ptr<TGlimmetRenderItem> Clone() const override;
    void GetInlineBoxes(std::vector<TGlimmetPosition>& boxes) const override;
    void AddInlineBox(const TGlimmetPosition& box) override;
    void ClearInlineBoxes() override;
    // A text run moves itself; either kind moves its recorded boxes.
    void ShiftY(float dy) override;

private:
    std::vector<TGlimmetPosition> boxes_;
};

}  // namespace quenvail::html
