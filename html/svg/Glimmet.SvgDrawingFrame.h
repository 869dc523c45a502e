#pragma once
// The frame every drawing element is drawn in: the state saved, the element's transform, its
// clip path, its mask and its group opacity, undone in reverse order (opacity, mask, then the
// saved state, which also drops the transform and the clip). Each step is held by its own
// member, so an element that returns early or throws still pops exactly what it pushed.

#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html {

class TGlimmetSvgDrawingFrame {
public:
    // withMask false for the elements that take a clip path but no mask (nested svg, switch).
    TGlimmetSvgDrawingFrame(TGlimmetSvgRendererBase& renderer, const TGlimmetXmlElement& element,
                            const TGlimmetSvgState& state, bool withMask = true)
        : saved_(renderer),
          mask_(renderer, TransformClipAndMask(renderer, element, withMask), &TGlimmetSvgRendererBase::PopMask),
          opacity_(renderer, renderer.BeginOpacityGroup(state), &TGlimmetSvgRendererBase::PopOpacity) {}

    TGlimmetSvgDrawingFrame(const TGlimmetSvgDrawingFrame&) = delete;
    TGlimmetSvgDrawingFrame& operator=(const TGlimmetSvgDrawingFrame&) = delete;

private:
    class SavedState {
    public:
        explicit SavedState(TGlimmetSvgRendererBase& renderer) : renderer_(renderer) { renderer_.SaveState(); }
        ~SavedState() { renderer_.RestoreState(); }
        SavedState(const SavedState&) = delete;
        SavedState& operator=(const SavedState&) = delete;

    private:
        TGlimmetSvgRendererBase& renderer_;
    };

    // A layer that was maybe opened, closed by `pop` when it was.
    class OpenLayer {
    public:
        OpenLayer(TGlimmetSvgRendererBase& renderer, bool open, void (TGlimmetSvgRendererBase::*pop)())
            : renderer_(renderer), open_(open), pop_(pop) {}
        ~OpenLayer() {
            if (open_) (renderer_.*pop_)();
        }
        OpenLayer(const OpenLayer&) = delete;
        OpenLayer& operator=(const OpenLayer&) = delete;

    private:
        TGlimmetSvgRendererBase& renderer_;
        bool open_;
        void (TGlimmetSvgRendererBase::*pop_)();
    };

    // The steps between the save and the opacity group; true when a mask layer was opened.
    static bool TransformClipAndMask(TGlimmetSvgRendererBase& renderer, const TGlimmetXmlElement& element,
                                     bool withMask) {
        renderer.ApplyElementTransform(element);
        renderer.ApplyClipPath(element);
        return withMask && renderer.ApplyMask(element);
    }

    SavedState saved_;
    OpenLayer mask_;
    OpenLayer opacity_;
};

}  // namespace quenvail::html
