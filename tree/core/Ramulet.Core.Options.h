#pragma once
// The tree's options object: five option sets whose members keep their bit order, so a set's
// raw value is its documented number (a new object holds 6833, 0, 857, 580 and 10). Setting a
// set stores it first; when it changed, the owner tree is told the old and the new value and
// does what the change means for it (repaint, clear the selection, re-add filtered heights).

#include <cstdint>

#include "tree/core/Ramulet.EnumSet.h"

namespace quenvail::tree {

enum class TRTPaintOption : uint8_t {
    toHideFocusRect,
    toHideSelection,
    toHotTrack,
    toPopupMode,
    toShowButtons,
    toShowDropmark,
    toShowHorzGridLines,
    toShowRoot,
    toShowRootTreeLines,
    toShowTreeLines,
    toShowVertGridLines,
    toThemeAware,
    toUseBlendedImages,
    toGhostedIfUnfocused,
    toFullVertGridLines,
    toAlwaysHideSelection,
    toUseBlendedSelection,
    toChildrenAbove,
    toFixedIndent,
    toShowFilteredNodes,
};
using TRTPaintOptions = TEnumSet<TRTPaintOption, uint32_t>;

enum class TRTAnimationOption : uint8_t { toAnimatedToggle, toAdvancedAnimatedToggle };
using TRTAnimationOptions = TEnumSet<TRTAnimationOption, uint8_t>;

enum class TRTAutoOption : uint8_t {
    toAutoDropExpand,
    toAutoExpand,
    toAutoScroll,
    toAutoScrollOnExpand,
    toAutoSort,
    toAutoSpanColumns,
    toAutoTristateTracking,
    toAutoHideButtons,
    toAutoDeleteMovedNodes,
    toAutoChangeScale,
    toAutoFreeOnCollapse,
    toAutoBidiColumnOrdering,
};
using TRTAutoOptions = TEnumSet<TRTAutoOption, uint16_t>;

enum class TRTSelectionOption : uint8_t {
    toDisableDrawSelection,
    toExtendedFocus,
    toFullRowSelect,
    toLevelSelectConstraint,
    toMiddleClickSelect,
    toMultiSelect,
    toRightClickSelect,
    toSiblingSelectConstraint,
    toCenterScrollIntoView,
    toSimpleDrawSelection,
    toAlwaysSelectNode,
    toRestoreSelection,
};
using TRTSelectionOptions = TEnumSet<TRTSelectionOption, uint16_t>;

enum class TRTMiscOption : uint8_t {
    toCheckSupport,
    toFullRepaintOnResize,
    toGridExtensions,
    toToggleOnDblClick,
    toReadOnly,
    toVariableNodeHeight,
    toFullRowDrag,
    toNodeHeightResize,
    toNodeHeightDblClickResize,
    toReverseFullExpandHotKey,
};
using TRTMiscOptions = TEnumSet<TRTMiscOption, uint16_t>;

// What a new options object holds, which is also what a tree publishes as its default.
inline constexpr TRTPaintOptions kDefaultPaintOptions{
    TRTPaintOption::toHideFocusRect, TRTPaintOption::toShowButtons, TRTPaintOption::toShowDropmark,
    TRTPaintOption::toShowRoot,      TRTPaintOption::toShowTreeLines, TRTPaintOption::toThemeAware,
    TRTPaintOption::toUseBlendedImages};
inline constexpr TRTAnimationOptions kDefaultAnimationOptions{};
inline constexpr TRTAutoOptions kDefaultAutoOptions{
    TRTAutoOption::toAutoDropExpand,       TRTAutoOption::toAutoScrollOnExpand, TRTAutoOption::toAutoSort,
    TRTAutoOption::toAutoTristateTracking, TRTAutoOption::toAutoDeleteMovedNodes, TRTAutoOption::toAutoChangeScale};
inline constexpr TRTSelectionOptions kDefaultSelectionOptions{
    TRTSelectionOption::toFullRowSelect, TRTSelectionOption::toRightClickSelect,
    TRTSelectionOption::toSimpleDrawSelection};
inline constexpr TRTMiscOptions kDefaultMiscOptions{TRTMiscOption::toFullRepaintOnResize,
                                                    TRTMiscOption::toToggleOnDblClick};

// The tree's side of its options object: told after a set changed, with the value before and
// after. The tree decides what is visible (nothing while it is loading).
class TRamulTreeOptionsOwner {
public:
    virtual void PaintOptionsChanged(TRTPaintOptions before, TRTPaintOptions after) = 0;
    virtual void AutoOptionsChanged(TRTAutoOptions before, TRTAutoOptions after) = 0;
    virtual void SelectionOptionsChanged(TRTSelectionOptions before, TRTSelectionOptions after) = 0;
    virtual void MiscOptionsChanged(TRTMiscOptions before, TRTMiscOptions after) = 0;

protected:
    ~TRamulTreeOptionsOwner() = default;
};

class TCustomRamulTreeOptions {
public:
    // owner may be null: an options object of its own, as a source for assignments.
    explicit TCustomRamulTreeOptions(TRamulTreeOptionsOwner* owner) : owner_(owner) {}
    virtual ~TCustomRamulTreeOptions() = default;
    TCustomRamulTreeOptions(const TCustomRamulTreeOptions&) = delete;
    TCustomRamulTreeOptions& operator=(const TCustomRamulTreeOptions&) = delete;

    TRamulTreeOptionsOwner* Owner() const { return owner_; }

    TRTPaintOptions PaintOptions() const { return paintOptions_; }
    TRTAnimationOptions AnimationOptions() const { return animationOptions_; }
    TRTAutoOptions AutoOptions() const { return autoOptions_; }
    TRTSelectionOptions SelectionOptions() const { return selectionOptions_; }
    TRTMiscOptions MiscOptions() const { return miscOptions_; }

    // Setting toFixedIndent newly sets toShowRoot with it (clearing it later leaves toShowRoot).
    void SetPaintOptions(TRTPaintOptions value);
    void SetAnimationOptions(TRTAnimationOptions value) { animationOptions_ = value; }
    void SetAutoOptions(TRTAutoOptions value);
    void SetSelectionOptions(TRTSelectionOptions value);
    void SetMiscOptions(TRTMiscOptions value);

    // Gives dest every set of this object through dest's setters, in the order paint,
    // animation, auto, selection, misc; a subclass with sets of its own assigns those first.
    virtual void AssignTo(TCustomRamulTreeOptions& dest) const;
    void Assign(const TCustomRamulTreeOptions& source) { source.AssignTo(*this); }

private:
    TRamulTreeOptionsOwner* owner_;
    TRTPaintOptions paintOptions_ = kDefaultPaintOptions;
    TRTAnimationOptions animationOptions_ = kDefaultAnimationOptions;
    TRTAutoOptions autoOptions_ = kDefaultAutoOptions;
    TRTSelectionOptions selectionOptions_ = kDefaultSelectionOptions;
    TRTMiscOptions miscOptions_ = kDefaultMiscOptions;
};

}  // namespace quenvail::tree
