#pragma once
// The process's drag manager for trees: a press that may drag arms it, the source tree's
// pointer events (which come to the source while its button is held) feed it, and it sends
// the drag messages to the tree under the pointer: enter and leave when that tree changes,
// move otherwise, leave and drop at the release (the drop only where the last answer
// accepted it), leave and cancel when the drag is called off. The source ends its drag after
// either. Drags between processes (the desktop's protocols) are not taken part in.
//
// Main thread only.

#include <mutex>
#include <vector>

#include "tree/core/Ramulet.Core.Drag.h"

namespace quenvail::tree {

class TTreeDragManager {
public:
    static TTreeDragManager& Instance();

    // Every tree is known while it exists.
    void Register(TBaseRamulTree* tree);
    void Unregister(TBaseRamulTree* tree);

    // A press at a screen point may start a drag once the pointer moves past threshold.
    void Arm(TBaseRamulTree& source, TTreePoint screen, int32_t threshold);
    bool Armed(const TBaseRamulTree* source) const { return source_ == source && source; }
    bool Dragging() const { return dragging_; }
    TBaseRamulTree* Source() const { return source_; }
    TBaseRamulTree* Target() const { return target_; }

    // The source's pointer moved; true when the move belongs to the drag.
    bool PointerMoved(TTreePoint screen, TShiftState shift);
    // The source's button came up; true when it ended a drag (not a plain click).
    bool ButtonReleased(TTreePoint screen, TShiftState shift);
    // The drag is called off (Escape, a lost grab).
    void Cancel();

private:
    TBaseRamulTree* TreeAt(TTreePoint screen);
    void Send(TBaseRamulTree* tree, TDragMessageKind kind, TTreePoint screen, TShiftState shift);
    // The drag is over: the source finishes its part.
    void End();

    // Trees are made and freed on any thread (only the main thread drags).
    std::mutex treesLock_;
    std::vector<TBaseRamulTree*> trees_;
    TBaseRamulTree* source_ = nullptr;
    TBaseRamulTree* target_ = nullptr;
    TTreePoint start_;
    int32_t threshold_ = 0;
    bool dragging_ = false;
    bool accepted_ = false;
};

}  // namespace quenvail::tree
