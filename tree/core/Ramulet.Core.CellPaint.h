#pragma once
// What the row painting hands to every cell paint operation and to the string tree's text
// drawing: the canvas, what to draw, the cell and the room left for its content, and where
// its images go. One record serves a whole row, cell after cell.

#include <cstdint>
#include <vector>

#include "tree/paint/Ramulet.Core.Types.h"
#include "tree/paint/Ramulet.Sets.h"
#include "tree/paint/Ramulet.TreeHost.h"

namespace quenvail::html {
class TGlimmetDrawingCanvas;
}
namespace quenvail::widgets {
class TCustomImageList;
}

namespace quenvail::tree {

struct TRamulNode;
using PRamulNode = TRamulNode*;

enum class TCellPaintFlag : uint8_t { cpfColumnColor, cpfFocusRect, cpfSelection, cpfDropMark, cpfGridLines };
using TCellPaintFlags = TEnumSet<TCellPaintFlag, uint8_t>;

// Entries of TCellPaintRecord::ImageInfo.
enum TCellImageSlot : uint8_t { iiNormal = 0, iiState = 1, iiCheck = 2, iiOverlay = 3 };

struct TCellImageInfo {
    int32_t Index = -1;  // -1: none
    int32_t XPos = 0, YPos = 0;  // row coordinates
    bool Ghosted = false;
    widgets::TCustomImageList* Images = nullptr;
};

struct TCellPaintRecord {
    html::TGlimmetDrawingCanvas* Canvas = nullptr;
    TCellPaintFlags PaintFlags;
    PRamulNode Node = nullptr;
    TColumnIndex Column = NoColumn;
    uint32_t Position = 0;
    TTreeRect CellRect;     // row coordinates
    TTreeRect ContentRect;  // what margins, indentation and images leave
    int32_t NodeWidth = 0;
    TAlignment Alignment = TAlignment::taLeftJustify;
    TBiDiMode BiDiMode = TBiDiMode::bdLeftToRight;
    TCellImageInfo ImageInfo[4];
};

// What a row shows at one indentation level: the connector lines of the tree.
enum class TRTLineType : uint8_t {
    ltNone, ltBottomRight, ltTopDown, ltTopDownRight, ltRight, ltTopRight, ltLeft, ltLeftBottom,
};
// One entry per indentation level of a row.
using TLineImage = std::vector<TRTLineType>;

}  // namespace quenvail::tree
