#pragma once
// Waits, serving the main dispatcher as a main loop would, until the shared worker has
// built a tree's position cache and the tree took it into use.

#include "platform/rtl/Rtl.Dispatcher.h"
#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree::testing {

inline bool WaitForCache(TBaseRamulTree& tree) {
    // Each round waits for the worker's next state change; a few hundred are far more than
    // a build takes.
    for (int round = 0; round < 400 && !tree.HasTreeState(TRamulTreeState::tsUseCache); ++round)
        rtl::MainDispatcher().RunPending(50);
    return tree.HasTreeState(TRamulTreeState::tsUseCache);
}

}  // namespace quenvail::tree::testing
