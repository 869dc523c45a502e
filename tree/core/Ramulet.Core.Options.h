/*
 * Groups the tree's switches into five enumerations, wraps each in a compact set type and keeps
 * one set of each kind in an object tied to its tree. Callers read a set as a copy, alter the copy
 * and hand the whole set back to the matching setter, since changing the copy alone has no effect.
 * The setters and AssignTo are virtual, so a derived class can step into a change, including one
 * that arrives through AssignTo.
 */
#pragma once
// The tree's option sets and the options object that holds them. A new object holds the
// documented initial values; the setters store and then let the owner tree react.

#include <cstdint>

#include "tree/paint/Ramulet.Sets.h"

namespace quenvail::tree {

class TBaseRamulTree;

enum class TRTPaintOption : uint8_t {
    toHideFocusRect, toHideSelection, toHotTrack, toPopupMode, toShowButtons, toShowDropmark,
    toShowHorzGridLines, toShowRoot, toShowRootTreeLines, toShowTreeLines, toShowVertGridLines,
    toThemeAware, toUseBlendedImages, toGhostedIfUnfocused, toFullVertGridLines,
    toAlwaysHideSelection, toUseBlendedSelection, toChildrenAbove, toFixedIndent,
    toShowFilteredNodes,
};
using TRTPaintOptions = TEnumSet<TRTPaintOption, uint32_t>;

enum class TRTAnimationOption : uint8_t { toAnimatedToggle, toAdvancedAnimatedToggle };
using TRTAnimationOptions = TEnumSet<TRTAnimationOption, uint8_t>;

enum class TRTAutoOption : uint8_t {
    toAutoDropExpand, toAutoExpand, toAutoScroll, toAutoScrollOnExpand, toAutoSort,
    toAutoSpanColumns, toAutoTristateTracking, toAutoHideButtons, toAutoDeleteMovedNodes,
    toAutoChangeScale, toAutoFreeOnCollapse, toAutoBidiColumnOrdering,
};
using TRTAutoOptions = TEnumSet<TRTAutoOption, uint16_t>;

enum class TRTSelectionOption : uint8_t {
    toDisableDrawSelection, toExtendedFocus, toFullRowSelect, toLevelSelectConstraint,
    toMiddleClickSelect, toMultiSelect, toRightClickSelect, toSiblingSelectConstraint,
    toCenterScrollIntoView, toSimpleDrawSelection, toAlwaysSelectNode, toRestoreSelection,
};
using TRTSelectionOptions = TEnumSet<TRTSelectionOption, uint16_t>;

enum class TRTMiscOption : uint8_t {
    toCheckSupport, toFullRepaintOnResize, toGridExtensions, toToggleOnDblClick, toReadOnly,
    toVariableNodeHeight, toFullRowDrag, toNodeHeightResize, toNodeHeightDblClickResize,
    toReverseFullExpandHotKey,
};
using TRTMiscOptions = TEnumSet<TRTMiscOption, uint16_t>;

// Raw bits that the constructor passes to FromBits. Each constant has the storage type of its set,
// so widening a set means widening its constant too.
constexpr uint32_t DefaultPaintOptions = 6833;
constexpr uint8_t DefaultAnimationOptions = 0;
constexpr uint16_t DefaultAutoOptions = 857;
constexpr uint16_t DefaultSelectionOptions = 580;
constexpr uint16_t DefaultMiscOptions = 10;

class TCustomRamulTreeOptions {
public:
    explicit TCustomRamulTreeOptions(TBaseRamulTree* owner);
    virtual ~TCustomRamulTreeOptions() = default;
    // Copying is barred because it would also copy owner_ and leave two objects reporting to one
    // tree. AssignTo carries the values over and leaves the owner of dest as it is.
    TCustomRamulTreeOptions(const TCustomRamulTreeOptions&) = delete;
    TCustomRamulTreeOptions& operator=(const TCustomRamulTreeOptions&) = delete;

    TBaseRamulTree* Owner() const { return owner_; }

    TRTPaintOptions PaintOptions() const { return paintOptions_; }
    TRTAnimationOptions AnimationOptions() const { return animationOptions_; }
    TRTAutoOptions AutoOptions() const { return autoOptions_; }
    TRTSelectionOptions SelectionOptions() const { return selectionOptions_; }
    TRTMiscOptions MiscOptions() const { return miscOptions_; }

    virtual void SetPaintOptions(TRTPaintOptions value);
    virtual void SetAnimationOptions(TRTAnimationOptions value);
    virtual void SetAutoOptions(TRTAutoOptions value);
    virtual void SetSelectionOptions(TRTSelectionOptions value);
    virtual void SetMiscOptions(TRTMiscOptions value);

    // Copies the five sets into another options object through its setters.
    virtual void AssignTo(TCustomRamulTreeOptions& dest) const;

protected:
    // Not owned: the defaulted destructor leaves the tree alone. It may be null, which the setters
    // check before they call it.
    TBaseRamulTree* owner_;
    // A derived class that writes these sets directly skips the owner's notice, so the tree would
    // not react to the change.
    TRTPaintOptions paintOptions_;
    TRTAnimationOptions animationOptions_;
    TRTAutoOptions autoOptions_;
    TRTSelectionOptions selectionOptions_;
    TRTMiscOptions miscOptions_;
};

}  // namespace quenvail::tree
