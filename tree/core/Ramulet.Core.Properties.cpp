// The tree's published properties and what their setters do at once, the effects of the
// option sets, copying the settings of another tree and the automatic layout adjustment.

#include <algorithm>
#include <type_traits>
#include <vector>

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

namespace {

using enum TRamulNodeState;

constexpr uint32_t kMaxNodeHeight = 0xFFFF;  // the record's height field is 16 bits

}  // namespace

// Setters whose value affects only painting end here. The update count is not looked at, so a
// repaint goes out even inside an update unless the caller tests that itself, as SetCheckImageKind
// does.
void TBaseRamulTree::RepaintUnlessLoading() {
    if (!IsLoading() && host_.HasWindow()) host_.InvalidateAll();
}

// Writes NodeHeight alone, starting below the root. Total heights and the count of shown nodes are
// stale afterwards, so a caller sets the root's height itself and then runs RecountShownHeights,
// all within one InUpdate.
template <typename F>
void TBaseRamulTree::ChangeEveryNodeHeight(F newHeight) {
    // Pre-order over the existing nodes through the links: no recursion per level.
    PRamulNode node = root_->FirstChild;
    while (node) {
        // The cap comes before the cast: 70000 becomes 65535, where the bare cast to 16 bits would
        // leave 4464.
        node->NodeHeight = static_cast<uint16_t>(std::min<uint32_t>(newHeight(node->NodeHeight), kMaxNodeHeight));
        if (node->FirstChild) {
            node = node->FirstChild;
            continue;
        }
        // Reached for a node without children. The walk goes on behind its subtree, with the root
        // as the limit, and ends on null.
        node = NextAfterSubtree(node, root_);
    }
}

// Rebuilds both figures from the nodes, because each node may have changed by a different amount.
// SetDefaultNodeHeight manages with a single difference, as only the root's own height moves
// there.
void TBaseRamulTree::RecountShownHeights() {
    RecomputeTotalHeights();
    visibleCount_ = CountVisibleChildren(root_);
}

// ---- Properties -----------------------------------------------------------------------------

void TBaseRamulTree::SetFont(const html::TGlimmetDrawingFont& value) {
    // Equal fonts are not filtered out, so setting the same font again runs all the steps below.
    font_ = value;
    if (!IsLoading()) {
        AutoScale();
        RepaintUnlessLoading();
    }
    // The header and FontChanged hear of the font while loading too; only the scaling and the
    // repaint are left out then.
    header_->ParentFontChanged();
    FontChanged();
}

// Zero stands for the design height scaled to the host. Existing nodes keep their heights; the
// root's height and total move by the difference.
void TBaseRamulTree::SetDefaultNodeHeight(uint32_t value) {
    if (value == 0) value = static_cast<uint32_t>(ScaledToHost(kDesignNodeHeight));
    value = std::min(value, kMaxNodeHeight);
    if (value == defaultNodeHeight_) return;
    // Taken in signed 64 bits so that a smaller default gives a negative step: from 20 to 18 it is
    // -2, where unsigned arithmetic would wrap.
    const int64_t difference = int64_t{value} - int64_t{defaultNodeHeight_};
    root_->NodeHeight = static_cast<uint16_t>(int64_t{root_->NodeHeight} + difference);
    AdjustTotalHeight(root_, difference, true);
    defaultNodeHeight_ = value;
    // Comes after the root's total and the default both hold their new values, so the range is not
    // derived from a mix of old and new.
    UpdateVerticalRange();
    InvalidateCache();
    // During an update, while loading or without a window the work ends with the invalidated
    // cache. Otherwise the cache is validated before the bars and the focused node are placed.
    if (updateCount_ == 0 && host_.HasWindow() && !IsLoading()) {
        ValidateCache();
        UpdateScrollBars(true);
        // The focused node stays in sight.
        if (focusedNode_)
            ScrollNodeIntoView(focusedNode_,
                               options_->SelectionOptions().Contains(TRTSelectionOption::toCenterScrollIntoView));
        host_.InvalidateAll();
    }
}

// Unlike SetDefaultNodeHeight this overwrites the height of every existing node, including heights
// set one by one. Setting the current density again returns early and leaves heights changed since
// then alone.
void TBaseRamulTree::SetDensity(TRTDensity value) {
    if (value == density_) return;
    density_ = value;
    const uint32_t height = std::min<uint32_t>(ScaledToHost(DensityDesignHeight(value)), kMaxNodeHeight);
    InUpdate([&] {
        // Validation stops before the first height changes, since it would otherwise go on with
        // heights that are being rewritten.
        InterruptValidation();
        ChangeEveryNodeHeight([height](uint32_t) { return height; });
        // The walk above starts at the root's first child, so the root gets its height here, ahead
        // of the recount.
        root_->NodeHeight = static_cast<uint16_t>(height);
        RecountShownHeights();
        defaultNodeHeight_ = height;
        UpdateVerticalRange();
        // With the group view the header is two rows high: a node height of 24 makes it 48.
        header_->SetHeight(header_->Options().Contains(TRTHeaderOption::hoGroupView) ? 2 * height : height);
        InvalidateCache();
    });
}

void TBaseRamulTree::SetAnimationDuration(uint32_t milliseconds) {
    if (milliseconds == animationDuration_) return;
    animationDuration_ = milliseconds;
    // The set is copied, changed and written back whole, so the other animation options keep their
    // state. A duration of 0 clears toAnimatedToggle and any other new duration sets it.
    TRTAnimationOptions animation = options_->AnimationOptions();
    animation.Set(TRTAnimationOption::toAnimatedToggle, milliseconds != 0);
    options_->SetAnimationOptions(animation);
}

void TBaseRamulTree::SetAutoScrollInterval(uint32_t milliseconds) {
    // 0 becomes 1 and 5000 becomes 1000; the upper limit also lets the value fit the 16-bit field.
    autoScrollInterval_ = static_cast<uint16_t>(std::clamp<uint32_t>(milliseconds, 1, 1000));
}

void TBaseRamulTree::SetBottomSpace(uint32_t pixels) {
    if (pixels == bottomSpace_) return;
    bottomSpace_ = pixels;
    // UpdateScrollBars returns at once without a window, so this call is what refreshes the range
    // in that case.
    UpdateVerticalRange();
    UpdateScrollBars(true);
}

void TBaseRamulTree::SetEmptyListMessage(const std::string& text) {
    if (text == emptyListMessage_) return;
    emptyListMessage_ = text;
    RepaintUnlessLoading();
}

void TBaseRamulTree::SetEnabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    RepaintUnlessLoading();
}

void TBaseRamulTree::SetImagesWidth(int32_t pixels) {
    if (pixels == imagesWidth_) return;
    imagesWidth_ = pixels;
    RepaintUnlessLoading();
}

void TBaseRamulTree::SetStateImagesWidth(int32_t pixels) {
    if (pixels == stateImagesWidth_) return;
    stateImagesWidth_ = pixels;
    RepaintUnlessLoading();
}

void TBaseRamulTree::SetIndent(uint32_t pixels) {
    if (pixels == indent_) return;
    indent_ = pixels;
    // The bars are worked out again as well as the repaint, because the horizontal range is
    // recomputed along with them.
    if (!IsLoading() && updateCount_ == 0 && host_.HasWindow()) {
        UpdateScrollBars(true);
        host_.InvalidateAll();
    }
}

void TBaseRamulTree::SetMargin(int32_t pixels) {
    if (pixels == margin_) return;
    margin_ = pixels;
    RepaintUnlessLoading();
}

void TBaseRamulTree::SetTextMargin(int32_t pixels) {
    if (pixels == textMargin_) return;
    textMargin_ = pixels;
    RepaintUnlessLoading();
}

void TBaseRamulTree::SetCheckImageKind(TCheckImageKind value) {
    if (value == checkImageKind_) return;
    checkImageKind_ = value;
    if (updateCount_ == 0) RepaintUnlessLoading();
}

void TBaseRamulTree::SetLineMode(TRTLineMode value) {
    if (value == lineMode_) return;
    lineMode_ = value;
    RepaintUnlessLoading();
}

void TBaseRamulTree::SetDrawSelectionMode(TRTDrawSelectionMode value) {
    if (value == drawSelectionMode_) return;
    drawSelectionMode_ = value;
    RepaintUnlessLoading();
}

void TBaseRamulTree::SetSelectionCurveRadius(uint32_t pixels) {
    if (pixels == selectionCurveRadius_) return;
    selectionCurveRadius_ = pixels;
    RepaintUnlessLoading();
}

// ---- Option effects -------------------------------------------------------------------------

void TBaseRamulTree::PaintOptionsChanged(TRTPaintOptions before, TRTPaintOptions after) {
    // True for a change in either direction; an option that is set both before and after has no
    // effect here.
    const auto switched = [&](TRTPaintOption o) { return before.Contains(o) != after.Contains(o); };
    // Filtered nodes now count (or stop counting) in the heights and the shown nodes, also
    // while loading: the figures must match the nodes that exist.
    if (switched(TRTPaintOption::toShowFilteredNodes)) FilteredDisplayChanged();
    if (IsLoading() || !host_.HasWindow()) return;
    if (switched(TRTPaintOption::toThemeAware)) {
        if (after.Contains(TRTPaintOption::toThemeAware))
            ChangeTreeState(TRamulTreeState::tsUseThemes, {});
        else
            ChangeTreeState({}, TRamulTreeState::tsUseThemes);
    }
    // The order of the rows changes, so cached positions no longer hold. They are rebuilt at once
    // unless an update is running.
    if (switched(TRTPaintOption::toChildrenAbove)) {
        InvalidateCache();
        if (updateCount_ == 0) ValidateCache();
    }
    host_.InvalidateAll();
}

void TBaseRamulTree::AutoOptionsChanged(TRTAutoOptions before, TRTAutoOptions after) {
    if (IsLoading()) return;
    if (before.Contains(TRTAutoOption::toAutoSpanColumns) != after.Contains(TRTAutoOption::toAutoSpanColumns) &&
        host_.HasWindow())
        host_.InvalidateAll();
}

void TBaseRamulTree::SelectionOptionsChanged(TRTSelectionOptions before, TRTSelectionOptions after) {
    if (IsLoading()) return;
    const auto newlySet = [&](TRTSelectionOption o) { return after.Contains(o) && !before.Contains(o); };
    // Switching multiple selection either way drops the selection, while the two constraints do so
    // only when they come on: lifting one cannot make the existing selection break it.
    if (before.Contains(TRTSelectionOption::toMultiSelect) != after.Contains(TRTSelectionOption::toMultiSelect) ||
        newlySet(TRTSelectionOption::toLevelSelectConstraint) ||
        newlySet(TRTSelectionOption::toSiblingSelectConstraint))
        ClearSelection();
    // Without extended focus only the main column takes the focus.
    if (!after.Contains(TRTSelectionOption::toExtendedFocus)) {
        // The focused column must be read before the assignment below replaces it.
        if (before.Contains(TRTSelectionOption::toExtendedFocus) && FocusedColumn() > 0 && host_.HasWindow())
            host_.InvalidateAll();
        // Runs on each change of the options while extended focus is off, so the focused column
        // also catches up with a main column that has moved meanwhile.
        focusedColumn_ = Header().MainColumn();
    }
}

void TBaseRamulTree::MiscOptionsChanged(TRTMiscOptions before, TRTMiscOptions after) {
    if (IsLoading() || !host_.HasWindow()) return;
    if (before.Contains(TRTMiscOption::toCheckSupport) != after.Contains(TRTMiscOption::toCheckSupport))
        host_.InvalidateAll();
    // toFullRepaintOnResize decides how the window layer repaints on resizing; it reads the
    // option itself when it sizes the window.
}

// ---- Copying and scaling ----------------------------------------------------------------------

void TBaseRamulTree::Assign(const TBaseRamulTree& source) {
    if (&source == this) return;
    // Checked before the first setter, so a refused tree has taken over nothing.
    if (IsReadOnly()) throw ERamulTreeError("A read-only tree cannot take the settings of another tree");
    // Copying goes through the setters, so each value brings its own limits and effects with it.
    SetAutoScrollDelay(source.AutoScrollDelay());
    SetAutoScrollInterval(source.AutoScrollInterval());
    SetChangeDelay(source.ChangeDelay());
    SetDefaultNodeHeight(source.DefaultNodeHeight());
    header_->Assign(source.Header());
    SetIndent(source.Indent());
    SetMargin(source.Margin());
    SetNodeDataSize(source.NodeDataSize());
    SetTreeOptions(source.TreeOptions());
    // Set after the default height, data size and options, so nodes made for the new count find
    // them in place.
    SetRootNodeCount(source.RootNodeCount());
    SetEnabled(source.Enabled());
    SetSelectionCurveRadius(source.SelectionCurveRadius());
    SetSelectionBlendFactor(source.SelectionBlendFactor());
    SetEmptyListMessage(source.EmptyListMessage());
    SetImagesWidth(source.ImagesWidth());
    SetStateImagesWidth(source.StateImagesWidth());
}

void TBaseRamulTree::ScaleMetrics(double xFactor, double yFactor) {
    // A value the owner kept at its scaled initial value is left to the resolution rule.
    const auto scale = [](auto& value, int32_t initial, double factor) {
        // With an initial value of 4 and a factor of 1.5, a field still at 4 is left alone while
        // one at 10 becomes 15.
        if (static_cast<int64_t>(value) != initial)
            value = static_cast<std::remove_reference_t<decltype(value)>>(
                ScaleByFactor(static_cast<int32_t>(value), factor));
    };
    // The default decides for all nodes: while it equals the scaled design height, nodes with
    // heights of their own are not scaled here either.
    if (defaultNodeHeight_ != static_cast<uint32_t>(ScaledToHost(kDesignNodeHeight))) {
        const auto scaled = [yFactor](uint32_t h) {
            // A negative result is raised to 0 before it turns unsigned, and a large one is
            // capped: 60000 doubled gives 65535.
            return std::min<uint32_t>(std::max(0, ScaleByFactor(static_cast<int32_t>(h), yFactor)), kMaxNodeHeight);
        };
        InUpdate([&] {
            InterruptValidation();
            ChangeEveryNodeHeight(scaled);
            defaultNodeHeight_ = scaled(defaultNodeHeight_);
            // The root follows the scaled default and is not scaled from its own height.
            root_->NodeHeight = static_cast<uint16_t>(defaultNodeHeight_);
            RecountShownHeights();  // and the vertical range with the new default
            InvalidateCache();
        });
    }
    scale(indent_, ScaledToHost(kDesignIndent), yFactor);
    scale(margin_, ScaledToHost(kDesignMargin), xFactor);
    scale(textMargin_, ScaledToHost(kDesignTextMargin), xFactor);
    // The initial value is 0, so square corners stay square and any other radius is scaled.
    scale(selectionCurveRadius_, 0, xFactor);
    scale(dragHeight_, ScaledToHost(kDesignDragHeight), yFactor);
    scale(dragWidth_, ScaledToHost(kDesignDragWidth), xFactor);
    header_->ScaleByFactors(xFactor, yFactor);
}

}  // namespace quenvail::tree
