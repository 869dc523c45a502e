#pragma once
// What header painting hands to the application's owner-draw events: the cell being painted
// with its state and layout, and the elements an application draws itself.

#include <cstdint>
#include <functional>

#include "html/canvas/Glimmet.DrawingCanvas.h"
#include "tree/paint/Ramulet.Sets.h"
#include "tree/paint/Ramulet.TreeHost.h"

namespace quenvail::tree {

class TRTHeader;
class TRamulTreeColumn;

enum class TRTDropMarkMode : uint8_t { dmmNone, dmmLeft, dmmRight };

enum class THeaderPaintElement : uint8_t { hpeBackground, hpeDropMark, hpeHeaderGlyph, hpeSortGlyph, hpeText };
using THeaderPaintElements = TEnumSet<THeaderPaintElement, uint8_t>;

struct THeaderPaintInfo {
    html::TGlimmetDrawingCanvas* Canvas = nullptr;
    // Null while the background of a whole section is painted.
    TRamulTreeColumn* Column = nullptr;
    // The cell (or section) on the canvas; a cell's shrinks by 2 on every side once its
    // background is drawn.
    TTreeRect PaintRect;
    TTreeRect TextRect;
    bool Hot = false;
    bool Pressed = false;
    bool Enabled = false;
    bool ImageShown = false;
    bool SortGlyphShown = false;
    bool RightBorderShown = false;
    TRTDropMarkMode DropMark = TRTDropMarkMode::dmmNone;
    TTreePoint ImagePos;
    TTreePoint SortPos;
};

// Paints a whole cell of an owner-drawn column.
using TRTHeaderPaintEvent =
    std::function<void(TRTHeader* sender, html::TGlimmetDrawingCanvas& canvas, TRamulTreeColumn* column,
                       const TTreeRect& r, bool hover, bool pressed, TRTDropMarkMode dropMark)>;
// Asked per section and per cell: the elements the application will draw itself.
using TRTHeaderPaintQueryElementsEvent =
    std::function<void(TRTHeader* sender, THeaderPaintInfo& paintInfo, THeaderPaintElements& elements)>;
// Draws the elements asked for.
using TRTAdvancedHeaderPaintEvent =
    std::function<void(TRTHeader* sender, THeaderPaintInfo& paintInfo, const THeaderPaintElements& elements)>;

// The fixed measures of a header cell's look.
inline constexpr int32_t kHeaderCellInset = 2;
inline constexpr int32_t kSortGlyphAreaWidth = 29, kSortGlyphAreaHeight = 9;
inline constexpr int32_t kSortGlyphWidth = 11;
inline constexpr int32_t kHeaderDropBadgeSize = 24;

}  // namespace quenvail::tree
