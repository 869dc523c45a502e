#pragma once
// The nineteen colours the tree and its header paint selection, focus, lines, drop marks,
// hot text and row bands with. They are widget-set colours, resolved at each paint, so the
// system colours among the defaults follow the palette in force.

#include <array>
#include <cstdint>

#include "platform/widgets/Widgets.Palette.h"
#include "tree/core/Ramulet.Core.Persistent.h"

namespace quenvail::tree {

class TBaseRamulTree;

// A colour as the tree and its columns keep it (a system colour flagged in the top bit) as a
// widget-set colour.
widgets::TColor ColorOfColumnColor(uint32_t color);

// The entries' fixed places in the colour array.
enum class TRTColorIndex : uint8_t {
    DisabledColor = 0,
    DropMarkColor = 1,
    DropTargetColor = 2,
    FocusedSelectionColor = 3,
    GridLineColor = 4,
    TreeLineColor = 5,
    UnfocusedSelectionColor = 6,
    BorderColor = 7,
    HotColor = 8,
    FocusedSelectionBorderColor = 9,
    UnfocusedSelectionBorderColor = 10,
    DropTargetBorderColor = 11,
    SelectionRectangleBlendColor = 12,
    SelectionRectangleBorderColor = 13,
    HeaderHotColor = 14,
    SelectionTextColor = 15,
    UnfocusedColor = 16,
    OddRowColor = 17,
    EvenRowColor = 18,
};
inline constexpr size_t kRTColorCount = 19;

class TRTColors : public TRTPersistent {
public:
    using TColor = widgets::TColor;
    using TColorArray = std::array<TColor, kRTColorCount>;

    // owner may be null (a free-standing set that repaints nothing).
    explicit TRTColors(TBaseRamulTree* owner);
    TRTColors(const TRTColors&) = delete;
    TRTColors& operator=(const TRTColors&) = delete;

    static const TColorArray& Defaults();

    TColor Get(TRTColorIndex index) const { return colors_[static_cast<size_t>(index)]; }
    // Stores a changed value and repaints the owner's window (its frame for BorderColor),
    // neither while it loads or has no window.
    void Set(TRTColorIndex index, TColor value);
    const char* ClassName() const override { return "TRTColors"; }
    // From another colour set: every entry at once (no setter runs), then one repaint unless
    // the owner is inside an update.
    void Assign(const TRTPersistent& source) override;

    TColor BorderColor() const { return Get(TRTColorIndex::BorderColor); }
    TColor DisabledColor() const { return Get(TRTColorIndex::DisabledColor); }
    TColor DropMarkColor() const { return Get(TRTColorIndex::DropMarkColor); }
    TColor DropTargetColor() const { return Get(TRTColorIndex::DropTargetColor); }
    TColor DropTargetBorderColor() const { return Get(TRTColorIndex::DropTargetBorderColor); }
    TColor FocusedSelectionColor() const { return Get(TRTColorIndex::FocusedSelectionColor); }
    TColor FocusedSelectionBorderColor() const { return Get(TRTColorIndex::FocusedSelectionBorderColor); }
    TColor GridLineColor() const { return Get(TRTColorIndex::GridLineColor); }
    TColor HeaderHotColor() const { return Get(TRTColorIndex::HeaderHotColor); }
    TColor HotColor() const { return Get(TRTColorIndex::HotColor); }
    TColor SelectionRectangleBlendColor() const { return Get(TRTColorIndex::SelectionRectangleBlendColor); }
    TColor SelectionRectangleBorderColor() const { return Get(TRTColorIndex::SelectionRectangleBorderColor); }
    TColor SelectionTextColor() const { return Get(TRTColorIndex::SelectionTextColor); }
    TColor TreeLineColor() const { return Get(TRTColorIndex::TreeLineColor); }
    TColor UnfocusedColor() const { return Get(TRTColorIndex::UnfocusedColor); }
    TColor UnfocusedSelectionColor() const { return Get(TRTColorIndex::UnfocusedSelectionColor); }
    TColor UnfocusedSelectionBorderColor() const { return Get(TRTColorIndex::UnfocusedSelectionBorderColor); }
    TColor OddRowColor() const { return Get(TRTColorIndex::OddRowColor); }
    TColor EvenRowColor() const { return Get(TRTColorIndex::EvenRowColor); }

    // Colours the painting takes from elsewhere: the tree's background, the header font's
    // and the tree font's colour.
    TColor TreeBackColor() const;
    TColor HeaderTextColor() const;
    TColor TreeTextColor() const;

private:
    TBaseRamulTree* owner_;
    TColorArray colors_;
};

}  // namespace quenvail::tree
