/*
 * Keeps a tree's colours in an array indexed by TRTColorIndex, filled from shared defaults and
 * then changed singly or as a whole set. Both kinds of change store first and then ask the owner's
 * host to repaint if conditions allow. The background and text colours are not stored here but
 * read from the owner at each call.
 */
#include "tree/core/Ramulet.Core.Colors.h"

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

namespace {

widgets::TColor ColorOfFont(const html::TGlimmetDrawingFont& font) {
    return widgets::RGBToColor(font.Color.red, font.Color.green, font.Color.blue);
}

}  // namespace

// For example, 0x8000000F becomes SysColor(15), while 0x00FF8040 keeps its low 24 bits, 0xFF8040.
widgets::TColor ColorOfColumnColor(TColumnColor color) {
    // The system flag in the top bit, the system colour's index in the low byte.
    if ((color & 0x80000000u) != 0) return widgets::SysColor(static_cast<int>(color & 0xFFu));
    return static_cast<widgets::TColor>(color & 0xFFFFFFu);
}

TRTColors::TRTColors(TBaseRamulTree* owner) : owner_(owner), colors_(Defaults()) {}

const TRTColors::TColorArray& TRTColors::Defaults() {
    using namespace widgets;
    // The order must match TRTColorIndex, since entries are found by position alone; a list that
    // is too short would still compile, with zeros at its end.
    static const TColorArray defaults{
        clGrayText,   // DisabledColor
        clHighlight,  // DropMarkColor
        clHighlight,  // DropTargetColor
        clHighlight,  // FocusedSelectionColor
        clGrayText,   // GridLineColor
        clGrayText,   // TreeLineColor
        clBtnFace,    // UnfocusedSelectionColor
        clBtnFace,    // BorderColor
        clWindowText,     // HotColor
        clHighlight,      // FocusedSelectionBorderColor
        clBtnFace,        // UnfocusedSelectionBorderColor
        clHighlight,      // DropTargetBorderColor
        clHighlight,      // SelectionRectangleBlendColor
        clHighlight,      // SelectionRectangleBorderColor
        clGrayText,       // HeaderHotColor
        clHighlightText,  // SelectionTextColor
        clBtnFace,        // UnfocusedColor
        clNone,           // OddRowColor
        clNone,           // EvenRowColor
    };
    return defaults;
}

void TRTColors::Set(TRTColorIndex index, TColor value) {
    TColor& entry = colors_[static_cast<size_t>(index)];
    // Setting an equal value costs no repaint.
    if (entry == value) return;
    entry = value;
    // The value is already stored here, so loading or a missing window skips only the repaint.
    if (owner_ == nullptr || owner_->IsLoading() || !owner_->Host().HasWindow()) return;
    if (index == TRTColorIndex::BorderColor)
        owner_->Host().InvalidateFrame();
    else
        owner_->Host().InvalidateAll();
}

void TRTColors::Assign(const TRTPersistent& source) {
    const auto* colors = dynamic_cast<const TRTColors*>(&source);
    // RefuseAssign must not return, because the next line reads through the null pointer.
    if (colors == nullptr) RefuseAssign(source);
    // Only the colours are copied; each set keeps its own owner.
    colors_ = colors->colors_;
    if (owner_ != nullptr && owner_->UpdateCount() == 0 && owner_->Host().HasWindow()) owner_->Host().InvalidateAll();
}

// Without an owner, this and the two text colours fall back to system window colours.
TRTColors::TColor TRTColors::TreeBackColor() const {
    if (owner_ == nullptr) return widgets::clWindow;
    return ColorOfColumnColor(owner_->BackgroundColor());
}

TRTColors::TColor TRTColors::HeaderTextColor() const {
    return owner_ != nullptr ? ColorOfFont(owner_->Header().Font()) : widgets::clWindowText;
}

TRTColors::TColor TRTColors::TreeTextColor() const {
    return owner_ != nullptr ? ColorOfFont(owner_->Font()) : widgets::clWindowText;
}

}  // namespace quenvail::tree
