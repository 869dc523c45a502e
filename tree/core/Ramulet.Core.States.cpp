// The tree state set, the update bracket and the coalesced change notifications.

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulTreeState;
using enum TChangeReason;
using enum TRTUpdateState;

// Keeps the tree's state set under a recursive lock and turns node changes into merged
// notifications. A change is noted as a pending state plus its node and, for structural ones, a
// reason; outside an update it is raised at once or after a host timer. Inside an update bracket
// it waits until the count falls back to 0, when EndUpdate brings counts, selection, cache and
// sorting up to date before delivering it.
TRamulTreeStates TBaseRamulTree::TreeStates() const {
    std::lock_guard lock(stateLock_);
    return states_;
}

bool TBaseRamulTree::HasTreeState(TRamulTreeState state) const {
    std::lock_guard lock(stateLock_);
    return states_.Contains(state);
}

// OnStateChange runs before the new set is stored, so it still reads the old states, and if it
// throws they stay as they were. It runs with the lock held; the mutex is recursive, so the
// handler may call back in. A state named in both sets ends up cleared.
void TBaseRamulTree::ChangeTreeState(TRamulTreeStates enter, TRamulTreeStates leave) {
    std::lock_guard lock(stateLock_);
    if (((states_ | enter) - leave) != states_ && OnStateChange) OnStateChange(this, enter, leave);
    // The handler may have changed states itself: apply to what is there now.
    states_ = (states_ | enter) - leave;
}

void TBaseRamulTree::SetTreeStatesDirect(TRamulTreeStates enter, TRamulTreeStates leave) {
    std::lock_guard lock(stateLock_);
    states_ = (states_ | enter) - leave;
}

bool TBaseRamulTree::IsMouseSelecting() const {
    std::lock_guard lock(stateLock_);
    return states_.ContainsAny(TRamulTreeStates{tsDrawSelPending, tsDrawSelecting});
}

void TBaseRamulTree::BeginUpdate() {
    if (destroying_) return;
    if (updateCount_ == 0) {
        // Raised before the count goes up: a handler that throws here leaves no bracket open and
        // drawing untouched.
        RaiseUpdating(usBegin);
        if (host_.IsVisible() && host_.HasWindow() && !redrawSuspended_) {
            host_.RedrawOff();
            redrawSuspended_ = true;
        }
    } else {
        RaiseUpdating(usUpdate);
    }
    ++updateCount_;
    try {
        ChangeTreeState(tsUpdating, {});
    } catch (...) {
        // The caller sees no bracket open: none stays open, and drawing comes back on.
        if (--updateCount_ == 0) ResumeRedraw();
        throw;
    }
}

void TBaseRamulTree::ResumeRedraw() {
    // The flag, not the window's present visibility, decides, so one RedrawOff is matched by one
    // RedrawOn.
    if (!redrawSuspended_) return;
    redrawSuspended_ = false;
    host_.RedrawOn();
}

void TBaseRamulTree::EndUpdate() {
    // Lowered before the destruction test, so a bracket opened earlier still unwinds.
    if (updateCount_ > 0) --updateCount_;
    if (destroying_) return;
    if (updateCount_ == 0 && HasTreeState(tsUpdating)) {
        if (HasTreeState(tsUpdateHiddenChildrenNeeded)) {
            UpdateAllHiddenChildrenFlags();
            SetTreeStatesDirect({}, tsUpdateHiddenChildrenNeeded);
        }
        EnsureTotalCounts();
        // Drawing comes back on even when an owner's handler below throws.
        try {
            ChangeTreeState({}, tsUpdating);
            CompactSelection();
            InvalidateCache();
            ValidateCache();
            if (host_.HasWindow()) UpdateScrollBars(false);
            // Sorted before the pending changes are delivered: the sort initialises nodes, and
            // what their initialisation changes is reported with the rest.
            if (AutoSortApplies()) SortAll(AutoSortColumn(), AutoSortDirection(), true);
            if (HasTreeState(tsStructureChangePending))
                RaiseStructureChange(lastStructureChangeNode_, lastStructureChangeReason_);
            if (HasTreeState(tsChangePending)) RaiseChange(lastChangedNode_);
        } catch (...) {
            // When OnStateChange itself threw, tsUpdating is still set; clearing it directly
            // avoids calling that handler again.
            SetTreeStatesDirect({}, tsUpdating);
            ResumeRedraw();
            throw;
        }
        ResumeRedraw();
        if (host_.HasWindow()) host_.InvalidateAll();
    }
    // Taken before the handler runs, which may open or close brackets of its own.
    const bool ended = updateCount_ == 0;
    RaiseUpdating(ended ? usEnd : usUpdate);
    if (ended) EnsureNodeSelected();
}

void TBaseRamulTree::NoteChange(bool isStructureChange, PRamulNode node, TChangeReason reason) {
    if (isStructureChange) {
        // Stopping the running timer restarts the delay: with 200 ms, changes at 0 and 150 are due
        // together at 350.
        if (HasTreeState(tsStructureChangePending)) host_.StopTimer(StructureChangeTimer);
        else ChangeTreeState(tsStructureChangePending, {});
        lastStructureChangeNode_ = node;
        // The first real reason is kept and a second one, even the same, makes it crAccumulated;
        // crIgnore alters nothing.
        if (lastStructureChangeReason_ == crIgnore) lastStructureChangeReason_ = reason;
        else if (reason != crIgnore) lastStructureChangeReason_ = crAccumulated;
    } else {
        if (HasTreeState(tsChangePending)) host_.StopTimer(ChangeTimer);
        else ChangeTreeState(tsChangePending, {});
        lastChangedNode_ = node;
    }
}

void TBaseRamulTree::StructureChange(PRamulNode node, TChangeReason reason) {
    if (destroying_) return;
    NoteChange(true, node, reason);
    if (updateCount_ != 0) return;
    // Raises the merged reason, not the argument, so changes still waiting for the timer are
    // covered too.
    if (changeDelay_ == 0 || HasTreeState(tsSynchMode))
        RaiseStructureChange(lastStructureChangeNode_, lastStructureChangeReason_);
    else
        host_.StartTimer(StructureChangeTimer, changeDelay_);
}

void TBaseRamulTree::Change(PRamulNode node) {
    if (destroying_) return;
    NoteChange(false, node, crIgnore);
    if (updateCount_ != 0) return;
    if (changeDelay_ == 0 || HasTreeState(tsSynchMode)) RaiseChange(node);
    else host_.StartTimer(ChangeTimer, changeDelay_);
}

void TBaseRamulTree::HostTimerFired(uint32_t timerId) {
    switch (timerId) {
        case ChangeTimer: RaiseChange(lastChangedNode_); break;
        case StructureChangeTimer: RaiseStructureChange(lastStructureChangeNode_, lastStructureChangeReason_); break;
        case ScrollTimer: AutoScrollTimerFired(); break;
        case DropExpandTimer: AutoExpandDropTarget(); break;
        case SearchTimer: EndIncrementalSearch(); break;
        default: break;
    }
}

}  // namespace quenvail::tree
