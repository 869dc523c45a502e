#pragma once
// Drag and drop between trees of one process: the messages a drag manager sends to the tree
// under the pointer, and what a tree answers with.

#include <cstdint>

#include "tree/core/Ramulet.Core.MouseMessage.h"
#include "tree/paint/Ramulet.TreeHost.h"

namespace quenvail::tree {

class TBaseRamulTree;

// Whether a press on a node may start a drag by itself.
enum class TRTDragMode : uint8_t { dmManual, dmAutomatic };

// The phase of a drag over a control, as OnDragOver sees it.
enum class TDragState : uint8_t { dsDragEnter, dsDragLeave, dsDragMove };

// What the drag manager tells the control under the pointer.
enum class TDragMessageKind : uint8_t { dmDragEnter, dmDragLeave, dmDragMove, dmDragDrop, dmDragCancel, dmFindTarget };

// Answers of the drag operations, in the platform's result codes.
inline constexpr int32_t kDragOk = 0;
inline constexpr int32_t kDragUnexpected = static_cast<int32_t>(0x8000FFFF);  // E_UNEXPECTED
inline constexpr int32_t kDragFail = static_cast<int32_t>(0x80004005);        // E_FAIL

// One drag message: its kind, the pointer on the screen, the tree the drag came from (the
// source the owner's events see) and, for find-target, the control found.
struct TDragMessage {
    TDragMessageKind Kind = TDragMessageKind::dmDragMove;
    TTreePoint ScreenPos;
    TBaseRamulTree* Source = nullptr;
    // The modifier keys and buttons held.
    TShiftState Shift;
    bool Docking = false;
    // Set by the target: whether a drop would be taken (enter, move) and, for find-target,
    // the control under the point.
    bool Accept = false;
    TBaseRamulTree* Target = nullptr;
};

}  // namespace quenvail::tree
