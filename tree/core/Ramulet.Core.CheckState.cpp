// Check states: a change asked for, allowed by the owner, applied and propagated. A tri-state
// box passes a checked or unchecked state down to its boxed children and takes its own from
// theirs; a radio button clears its radio siblings; with automatic tri-state tracking a
// change travels up to the parent's box.
//
// The propagation nests (a change runs its children's changes and its parent's request) as
// deep as the tree. It runs on an explicit work list instead of the call stack: each frame is
// one of the four steps below, resumed at its phase when the frame it pushed has finished,
// so the events come in the order the nested calls would raise them.

#include <vector>

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TCheckState;
using enum TRamulNodeState;
using enum TRamulTreeState;

namespace {

bool Boxed(PRamulNode node) {
    return node->CheckType == TCheckType::ctCheckBox || node->CheckType == TCheckType::ctTriStateCheckBox;
}

bool CheckedState(TCheckState state) { return state == csCheckedNormal || state == csCheckedPressed; }

}  // namespace

struct TBaseRamulTree::TCheckFrame {
    enum class TKind : uint8_t { Change, Click, SetState, UpdateParent };
    TKind Kind;
    PRamulNode Node;
    TCheckState State;
    uint8_t Phase = 0;
    bool Entered = false;      // SetState: vsChecking set and the depth counted
    PRamulNode Child = nullptr;  // SetState: the next child to ask
    bool Result = false;
};

void TBaseRamulTree::ChangeCheckState(PRamulNode node, TCheckState newState) {
    RunCheckWork({TCheckFrame::TKind::Change, node, newState});
}

bool TBaseRamulTree::SetCheckState(PRamulNode node, TCheckState newState) {
    return RunCheckWork({TCheckFrame::TKind::SetState, node, newState});
}

void TBaseRamulTree::CheckClick(PRamulNode node, TCheckState newState) {
    RunCheckWork({TCheckFrame::TKind::Click, node, newState});
}

bool TBaseRamulTree::UpdateParentCheckState(PRamulNode node, TCheckState newState) {
    return RunCheckWork({TCheckFrame::TKind::UpdateParent, node, newState});
}

// Leaves a change: the row repaints, the depth drops and the node may change again.
void TBaseRamulTree::LeaveCheckChange(TCheckFrame& frame) {
    if (!frame.Entered) return;
    frame.Entered = false;
    frame.Node->States.Exclude(vsChecking);
    if (--checkPropagationDepth_ == 0) ChangeTreeState({}, tsCheckPropagation);
}

bool TBaseRamulTree::RunCheckWork(const TCheckFrame& first) {
    using TKind = TCheckFrame::TKind;
    std::vector<TCheckFrame> work{first};
    bool last = false;  // the result of the frame that finished last
    try {
        while (!work.empty()) {
            // A reference into the list is not kept across a push.
            const size_t top = work.size() - 1;
            TCheckFrame frame = work[top];
            const auto finish = [&](bool result) {
                last = result;
                work.pop_back();
            };
            const auto push = [&](TKind kind, PRamulNode node, TCheckState state) {
                work[top] = frame;
                work.push_back({kind, node, state});
            };
            PRamulNode node = frame.Node;
            switch (frame.Kind) {
                case TKind::Change: {
                    if (frame.Phase == 1 || !node || node->CheckState == frame.State ||
                        node->States.Contains(vsDisabled)) {
                        finish(false);
                        break;
                    }
                    TCheckState state = frame.State;
                    if (!RaiseChecking(node, state)) {
                        finish(false);
                        break;
                    }
                    frame.Phase = 1;
                    push(TKind::Click, node, state);
                    break;
                }
                case TKind::Click:
                    if (frame.Phase == 0) {
                        frame.Phase = 1;
                        push(TKind::SetState, node, frame.State);
                    } else {
                        if (last) RaiseChecked(node);
                        finish(false);
                    }
                    break;
                case TKind::UpdateParent:
                    if (frame.Phase == 0) {
                        PRamulNode parent = node->Parent;
                        TCheckState state = ParentCheckStateFor(node, frame.State);
                        if (!RaiseChecking(parent, state)) {
                            finish(false);
                            break;
                        }
                        frame.Phase = 1;
                        push(TKind::Click, parent, state);
                    } else {
                        finish(true);
                    }
                    break;
                case TKind::SetState:
                    if (StepSetCheckState(frame, work, last)) work[top] = frame;
                    break;
            }
        }
    } catch (...) {
        // Every change on the way leaves its marks, and the propagation state goes with the
        // last of them.
        for (TCheckFrame& frame : work) LeaveCheckChange(frame);
        throw;
    }
    return last;
}

// One step of SetCheckState; false when the frame finished (and was taken off the list).
bool TBaseRamulTree::StepSetCheckState(TCheckFrame& frame, std::vector<TCheckFrame>& work, bool& last) {
    using TKind = TCheckFrame::TKind;
    PRamulNode node = frame.Node;
    const auto done = [&](bool result) {
        if (frame.Entered) InvalidateNode(node);
        LeaveCheckChange(frame);
        last = result;
        work.pop_back();
        return false;
    };
    const auto autoTristate = [&] {
        return options_->AutoOptions().Contains(TRTAutoOption::toAutoTristateTracking);
    };
    switch (frame.Phase) {
        case 0: {
            if (!node || IsRoot(node) || node->States.Contains(vsChecking)) return done(false);
            node->States.Include(vsChecking);
            if (!node->States.Contains(vsInitialized)) {
                frame.Entered = false;
                try {
                    InitNode(node);
                } catch (...) {
                    node->States.Exclude(vsChecking);
                    throw;
                }
            } else if (node->CheckState == frame.State) {
                node->States.Exclude(vsChecking);
                return done(false);
            }
            if (checkPropagationDepth_++ == 0) ChangeTreeState(tsCheckPropagation, {});
            frame.Entered = true;
            const bool passDown = node->CheckType == TCheckType::ctTriStateCheckBox && autoTristate() &&
                                  (frame.State == csUncheckedNormal || frame.State == csCheckedNormal) &&
                                  node->ChildCount > 0;
            if (passDown) {
                frame.Child = node->FirstChild;
                frame.Phase = 1;
                return true;
            }
            if (node->CheckType == TCheckType::ctRadioButton && frame.State == csCheckedNormal) {
                // The other buttons of the group go out directly, without their events.
                for (PRamulNode sibling = node->Parent->FirstChild; sibling; sibling = sibling->NextSibling)
                    if (sibling->CheckType == TCheckType::ctRadioButton) sibling->CheckState = csUncheckedNormal;
                if (host_.HasWindow() && updateCount_ == 0) host_.InvalidateAll();
            }
            frame.Phase = 2;
            return true;
        }
        case 1: {
            // Each boxed child in turn is asked to follow, through its events.
            while (frame.Child && !Boxed(frame.Child)) frame.Child = frame.Child->NextSibling;
            if (PRamulNode child = frame.Child) {
                frame.Child = child->NextSibling;
                work.back() = frame;
                work.push_back({TKind::Change, child, frame.State});
                return false;
            }
            uint32_t unchecked = 0, checked = 0, mixed = 0;
            for (PRamulNode child = node->FirstChild; child; child = child->NextSibling) {
                if (!Boxed(child)) continue;
                unchecked += child->CheckState == csUncheckedNormal;
                checked += child->CheckState == csCheckedNormal;
                mixed += child->CheckState == csMixedNormal;
            }
            if (mixed > 0 || (checked > 0 && unchecked > 0)) frame.State = csMixedNormal;
            else if (checked > 0) frame.State = csCheckedNormal;
            frame.Phase = 2;
            return true;
        }
        case 2: {
            node->CheckState = frame.State;
            PRamulNode parent = node->Parent;
            if (parent && !IsRoot(parent) && !parent->States.Contains(vsInitialized)) InitNode(parent);
            const bool upward = autoTristate() && parent && !IsRoot(parent) &&
                                !parent->States.ContainsAny(TRamulNodeStates{vsChecking, vsDisabled}) &&
                                Boxed(node) && parent->CheckType == TCheckType::ctTriStateCheckBox;
            if (!upward) return done(true);
            frame.Phase = 3;
            work.back() = frame;
            work.push_back({TKind::UpdateParent, node, frame.State});
            return false;
        }
        default:
            return done(last);
    }
}

TCheckState TBaseRamulTree::ParentCheckStateFor(PRamulNode node, TCheckState newState) const {
    uint32_t boxed = 0, checked = 0;
    bool mixed = false;
    for (PRamulNode child = node->Parent->FirstChild; child; child = child->NextSibling) {
        if (!Boxed(child)) continue;
        const TCheckState state = child == node ? newState : child->CheckState;
        ++boxed;
        checked += CheckedState(state);
        mixed |= state == csMixedNormal;
    }
    if (checked == 0 && !mixed) return csUncheckedNormal;
    if (checked == boxed) return csCheckedNormal;
    return csMixedNormal;
}

}  // namespace quenvail::tree
