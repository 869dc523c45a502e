#pragma once
// One line of inline content while the inline context builds it: the items placed left to
// right (text runs and atomic inlines, and the start, end and continuation of inline
// boxes), whether the next item still fits, the last unbreakable word handed on to the next
// line, and, once the line is complete, trimming, horizontal and vertical alignment, the
// line's height and baseline and the boxes each inline element occupies on it.
//
// Coordinates are the inline context's content coordinates.

#include <cstdint>
#include <memory>
#include <vector>

#include "html/base/Glimmet.CssLength.h"
#include "html/base/Glimmet.Types.h"

namespace quenvail::html {

class TGlimmetRenderItem;

// GetKind's answers.
enum class TGlimmetLineItemKind : uint8_t { Content = 0, Start = 1, Continue = 2, End = 3 };

// An item that places a text run or an atomic inline; the base of the inline box items.
class TGlimmetLineBoxItem {
public:
    explicit TGlimmetLineBoxItem(TGlimmetRenderItem* renderItem) : RenderItem(renderItem) {}
    virtual ~TGlimmetLineBoxItem() = default;

    virtual TGlimmetLineItemKind GetKind() const { return TGlimmetLineItemKind::Content; }
    virtual TGlimmetPosition& GetPos();
    // Puts the item's left margin edge at x and its top at y.
    virtual void PlaceAt(float x, float y);
    virtual float GetWidth() const;
    virtual float GetHeight() const;
    virtual float GetTop() const;
    virtual float GetBottom() const;
    virtual float GetRight() const;
    virtual float GetLeft() const;
    virtual void ShiftY(float dy);
    virtual float GetNaturalWidth() const { return NaturalWidth; }
    virtual float GetPreferredWidth() const;
    void SetNaturalWidth(float w) { NaturalWidth = w; }

    bool IsContent() const { return GetKind() == TGlimmetLineItemKind::Content; }
    void ResetExtent() { MinTop = MaxBottom = 0; }
    void AddExtent(float top, float bottom);

    TGlimmetRenderItem* RenderItem;  // not owned
    float NaturalWidth = 0;
    // The extent of what lies inside a top- or bottom-aligned inline box, from its baseline.
    float MinTop = 0, MaxBottom = 0;
    // 0, or the vertical-align keyword (top or bottom) that put a content item at the line's edge.
    uint8_t EdgeAligned = 0;
};

// Where an inline box begins on a line; its box holds the left margin, border and padding.
class TGlimmetLbiStart : public TGlimmetLineBoxItem {
public:
    explicit TGlimmetLbiStart(TGlimmetRenderItem* renderItem);

    TGlimmetLineItemKind GetKind() const override { return TGlimmetLineItemKind::Start; }
    TGlimmetPosition& GetPos() override { return Box; }
    void PlaceAt(float x, float y) override;
    float GetWidth() const override { return Box.width; }
    float GetHeight() const override { return Box.height; }
    float GetTop() const override { return Box.y; }
    float GetBottom() const override { return Box.y + Box.height; }
    float GetRight() const override { return Box.x; }
    float GetLeft() const override;
    void ShiftY(float dy) override { Box.y += dy; }
    float GetNaturalWidth() const override { return GetWidth(); }
    float GetPreferredWidth() const override { return GetNaturalWidth(); }

    TGlimmetPosition Box{};

protected:
    // Box height the element's font line height, width the given edge.
    TGlimmetLbiStart(TGlimmetRenderItem* renderItem, float edge);
};

// Where an inline box ends; its box holds the right padding, border and margin.
class TGlimmetLbiEnd : public TGlimmetLbiStart {
public:
    explicit TGlimmetLbiEnd(TGlimmetRenderItem* renderItem);

    TGlimmetLineItemKind GetKind() const override { return TGlimmetLineItemKind::End; }
    void PlaceAt(float x, float y) override;
    float GetRight() const override { return Box.x + Box.width; }
    float GetLeft() const override { return Box.x; }
    void ShiftY(float) override {}
    float GetNaturalWidth() const override { return NaturalWidth; }
    float GetPreferredWidth() const override { return TGlimmetLineBoxItem::GetPreferredWidth(); }
};

// An inline box carried on from the line before: it starts without a left edge.
class TGlimmetLbiContinue : public TGlimmetLbiStart {
public:
    explicit TGlimmetLbiContinue(TGlimmetRenderItem* renderItem);

    TGlimmetLineItemKind GetKind() const override { return TGlimmetLineItemKind::Continue; }
    void PlaceAt(float x, float y) override;
    float GetWidth() const override { return 0; }
    float GetLeft() const override { return Box.x; }
    float GetNaturalWidth() const override { return NaturalWidth; }
    float GetPreferredWidth() const override { return TGlimmetLineBoxItem::GetPreferredWidth(); }
};

using TGlimmetLineItems = std::vector<std::unique_ptr<TGlimmetLineBoxItem>>;

class TGlimmetLineBox {
public:
    TGlimmetLineBox(const TGlimmetCssLength& lineHeight, float lineHeightPx, const TGlimmetFontMetrics& fontMetrics,
                    uint8_t textAlign, bool quirksLineHeight, float top, float left, float right);

    float GetTop() const { return Top; }
    float GetLeft() const { return Left; }
    float GetRight() const { return Right; }
    float GetWidth() const { return Width; }
    float GetBottom() const { return Top + Height; }
    float GetBaseline() const { return Baseline; }
    float GetContentWidth() const { return ContentWidth; }
    float SumPreferredWidths() const;

    // Places the item after the others; a collapsible space at the line's start or after
    // another space or a break is dropped and its render item skipped.
    void AddItem(std::unique_ptr<TGlimmetLineBoxItem> item);
    // Whether the item may join this line under the block's white-space.
    bool CanAddItem(const TGlimmetLineBoxItem& item, uint8_t whiteSpace) const;
    // Finds where the line breaks so that the word the item ends moves on with it: false
    // when the line may break right before the item; true with the word's items in out, or
    // true with out empty when the whole line is one word.
    bool TakeLastWord(const TGlimmetLineBoxItem& item, TGlimmetLineItems& out);
    void ExtractItems(size_t start, TGlimmetLineItems& target);
    void SetPosition(float top, float left, float right);
    // New edges after a float narrowed the line; answers the items that no longer fit.
    TGlimmetLineItems UpdateEdges(float left, float right);
    void ShiftY(float dy);
    // Completes the line; answers the items that begin the next one.
    TGlimmetLineItems Finish(bool lastLine, const TGlimmetContainingSize& cs);

    bool IsEmpty() const;
    bool HasOnlyBreaks() const;
    bool LastIsSpaceOrBreak() const;
    bool EndsWithBreak() const;
    TGlimmetRenderItem* FirstRenderItem() const;
    TGlimmetRenderItem* LastRenderItem() const;
    const TGlimmetLineItems& Items() const { return items_; }
    // Hands every item over; the line is empty afterwards.
    TGlimmetLineItems ReleaseItems();

    float Top = 0;
    float Left = 0, Right = 0;
    float Height = 0;
    float Width = 0;
    TGlimmetCssLength LineHeight;
    float LineHeightPx = 0;
    TGlimmetFontMetrics FontMetrics;
    float Baseline = 0;
    uint8_t TextAlign = 0;
    float ContentWidth = 0;
    bool QuirksLineHeight = false;
    bool ForcedBreak = false;
    size_t BreakSearchStart = 0;
    bool Finished = false;  // Finish ran; a line is finished once

private:
    const TGlimmetLineBoxItem* LastContent() const;
    // Trailing white space and, on other than the last line, trailing starts of boxes.
    void TrimEnd(bool lastLine, TGlimmetLineItems& carried);
    // The strut's (or a quirks cell's) height and baseline for a line without content.
    void FinishEmpty();
    // Horizontal alignment, vertical positions, height and baseline, the inline boxes.
    void Arrange(bool notJustified, const TGlimmetContainingSize& cs, TGlimmetLineItems& carried);

    TGlimmetLineItems items_;
};

// The context of the inline box whose items are being aligned vertically.
struct TVaContext {
    float LineHeight = 0;
    float Baseline = 0;
    TGlimmetFontMetrics FontMetrics;
    TGlimmetLineBoxItem* Item = nullptr;  // the enclosing top- or bottom-aligned box's start
};

// The baseline of an inline box with this vertical-align within its parent context; a and
// b are the top and bottom of the span it aligns to.
float VaBaseline(const TVaContext& context, uint8_t verticalAlign, const TGlimmetFontMetrics& element, float a,
                 float b);

// Line break elements with and without clearance.
bool IsBreakElement(const TGlimmetRenderItem* item);
bool IsClearingBreak(const TGlimmetRenderItem* item);

}  // namespace quenvail::html
