#pragma once
// The editable text fields: one-line inputs and multi-line text areas. The base holds the
// value (UTF-8), the caret and selection as byte offsets on code-point boundaries, one level
// of undo and the keyboard and clipboard handling; .Geometry measures, hit-tests and
// scrolls, .Mouse selects with the pointer, .Paint draws frame, text, selection and caret.
// Fields draw and measure by pixels only under a container with a canvas; elsewhere they
// measure by character counts and draw nothing of their own.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "html/base/Glimmet.WebColor.h"
#include "html/dom/Glimmet.FieldText.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/dom/Glimmet.HtmlTokenizer.h"

namespace quenvail::html {

class TGlimmetCanvas;

// The shift-state bits the fields read (the widget set's).
inline constexpr uint32_t kFieldShiftKey = 1;
inline constexpr uint32_t kFieldAltKey = 2;
inline constexpr uint32_t kFieldCtrlKey = 4;

// Virtual-key codes the fields handle.
enum class TGlimmetFieldKey : uint16_t {
    Backspace = 8,
    Enter = 13,
    End = 35,
    Home = 36,
    Left = 37,
    Up = 38,
    Right = 39,
    Down = 40,
    Delete = 46,
    A = 65,
    C = 67,
    V = 86,
    X = 88,
    Z = 90,
};

struct TGlimmetWordRange {
    int32_t start = 0;
    int32_t end = 0;
};

// Where a text area's scroll bar lies, in local pixels.
struct TGlimmetFieldScrollbar {
    float barX = 0;  // the bar is 10 px wide from here
    float thumbY = 0;
    float thumbHeight = 0;
    float maxScroll = 0;
    float height = 0;  // the content height
};

class TGlimmetElTextBase : public TGlimmetHtmlTag {
public:
    static constexpr float kCaretMargin = 4;
    static constexpr float kScrollbarWidth = 10;
    static constexpr float kSmallestThumb = 24;
    static constexpr int32_t kWheelLines = 3;
    static constexpr float kExtraDrawWidth = 100;

    explicit TGlimmetElTextBase(TGlimmetDocument* document);

    bool IsReplaced() const override { return true; }
    bool OnLButtonDown() override;
    bool OnDblClick() override;
    void OnFocus() override;
    void OnBlur() override;
    bool OnKeyDown(uint16_t key, uint32_t shiftState) override;
    bool OnChar(std::string_view character) override;
    bool IsFocusable() const override { return !IsDisabled(); }
    bool OnMouseMove(float x, float y) override;
    std::string GetCursor(float x, float y) const override;
    void ApplyAttributes() override;
    void Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
              TGlimmetRenderItem* item) override;
    std::unique_ptr<TGlimmetRenderItem> CreateRenderItem(TGlimmetRenderItem* parent) override;

    // ---- The edited state (byte offsets into FieldValue).
    std::string FieldValue;
    int32_t CaretPos = 0;
    int32_t SelAnchor = -1;
    int32_t SelEnd = -1;
    float ScrollX = 0;
    bool Password = false;
    std::string Placeholder;
    bool ReadOnly = false;
    int32_t MaxLength = -1;  // code points; -1 no limit
    bool MultiLine = false;
    float ScrollY = 0;
    bool CaretMoved = false;
    std::string UndoText;
    int32_t UndoCaret = 0;
    bool CanUndo = false;
    bool WordDrag = false;
    int32_t WordStart = 0, WordEnd = 0;
    bool ThumbDrag = false;
    float ThumbGrab = 0;

    // ---- Editing.
    bool HasSelection() const { return SelAnchor >= 0 && SelEnd >= 0 && SelAnchor != SelEnd; }
    int32_t SelectionStart() const { return std::min(SelAnchor, SelEnd); }
    int32_t SelectionEnd() const { return std::max(SelAnchor, SelEnd); }
    void ClearSelection() { SelAnchor = SelEnd = -1; }
    void InsertText(std::string_view text);
    void DeleteSelection();
    void DeleteChar(bool forward);
    void MoveChar(int32_t direction, bool extend);
    void MoveWord(int32_t direction, bool extend);
    void MoveLineStart(bool extend);
    void MoveLineEnd(bool extend);
    void SelectAllText();
    [[nodiscard]] std::optional<TGlimmetWordRange> WordAt(int32_t position) const;
    void SelectWordAtCaret();
    std::string SelectedText() const;
    void SaveUndo();
    void NormalizeValue();

    // ---- Geometry (local pixels: relative to the content box).
    float LineHeightOf() const;
    std::string DisplayValue() const;
    float TextAlignOffset(std::string_view lineText) const;
    int32_t HitTestText(std::string_view text, float x) const;
    bool ToLocal(float& x, float& y) const;
    int32_t PosFromPoint(float x, float y) const;
    bool CaretPixel(float& x, float& y) const;
    bool CaretScreenRect(float& x, float& y, float& height) const;
    void EnsureCaretVisible(float width, float height);
    [[nodiscard]] std::optional<TGlimmetFieldScrollbar> ScrollbarGeometry(float width, float height) const;
    void ScrollToThumb(float thumbTop);

protected:
    // Moves the caret to p: with extend the selection grows from the caret, else it is cleared.
    void MoveCaretTo(int32_t p, bool extend);
    // Every edit saves the undo state first and ends a drag by whole words.
    void BeginEdit();
    bool Editable() const { return !ReadOnly && !IsDisabled(); }
    // The container's canvas; nullptr without a container or when it has none.
    TGlimmetCanvas* FieldCanvas() const;
    // The caret's line and column (line 0, the caret's offset, in a one-line field).
    TGlimmetLineCol CaretLine() const;
    bool CaretPixelOf(const TGlimmetLineCol& caret, float& x, float& y) const;
    // The container's blinking caret is in its shown phase.
    bool CaretPhaseOn() const;
    // The content box's size from the first render item; false without one.
    bool ContentSize(float& width, float& height) const;
    // The text's width in the field's font on the container's canvas; 0 without one.
    float TextWidthOf(std::string_view text) const;
    // Width of count "0"s in the field's font (a character count without a canvas).
    float ZerosWidth(int32_t count) const;
    void PasteText(std::string_view text);
    // The value's lines (or the placeholder) and the selection inside the clipped content box.
    void DrawContent(TGlimmetCanvas& canvas, const TGlimmetPosition& box, const TGlimmetWebColor& textColour,
                     bool focused);
    // The value written in the markup, taken at the first application of the attributes.
    virtual std::string InitialValue() const { return {}; }

private:
    bool valueTaken_ = false;
};

class TGlimmetElTextInput : public TGlimmetElTextBase {
public:
    using TGlimmetElTextBase::TGlimmetElTextBase;
    void ApplyAttributes() override;
    void GetContentSize(TGlimmetSize& size, float availableWidth) override;
    std::string DumpText() const override;

protected:
    std::string InitialValue() const override;
};

class TGlimmetElTextArea : public TGlimmetElTextBase {
public:
    explicit TGlimmetElTextArea(TGlimmetDocument* document);
    bool OnKeyDown(uint16_t key, uint32_t shiftState) override;
    bool OnMouseWheel(int32_t delta) override;
    void ApplyAttributes() override;
    void GetContentSize(TGlimmetSize& size, float availableWidth) override;
    std::string DumpText() const override { return "textarea"; }

    int32_t Rows = 2;
    int32_t Cols = 20;

protected:
    std::string InitialValue() const override;

private:
    void MoveVertically(int32_t lines, bool extend);
};

// The input types that make a one-line text field (lower case; empty is a text field).
[[nodiscard]] bool IsTextInputType(std::string_view lowerType);
// A text input for an input of a text type, a text area for textarea; nullptr otherwise.
std::unique_ptr<TGlimmetElement> MakeTextField(TGlimmetDocument* document, std::string_view tagName,
                                               const TGlimmetHtmlAttributes& attributes);

}  // namespace quenvail::html
