#pragma once
// An img element: a replaced inline-block box showing one picture that the container loads
// (and animates), or its alt text while there is no picture. Presentational attributes
// become hints: width, height, hspace, vspace and align.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "html/dom/Glimmet.HtmlTag.h"

namespace quenvail::html {

class TGlimmetAnimationCursorBase;

class TGlimmetElImage : public TGlimmetHtmlTag {
public:
    explicit TGlimmetElImage(TGlimmetDocument* document);
    ~TGlimmetElImage() override;

    void ComputeStyles(bool recursive) override;
    bool IsReplaced() const override { return true; }
    void ApplyAttributes() override;
    void GetContentSize(TGlimmetSize& size, float availableWidth) override;
    void Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
              TGlimmetRenderItem* item) override;
    std::unique_ptr<TGlimmetRenderItem> CreateRenderItem(TGlimmetRenderItem* parent) override;
    std::string DumpText() const override;

    const std::string& Src() const { return src_; }
    const std::string& Alt() const { return alt_; }
    TGlimmetAnimationCursorBase* Animation() const { return animation_; }

protected:
    std::string src_;

private:
    // Starts the picture's animation for a new Src; keeps a running one for the same Src.
    void UpdateAnimation();
    void StopAnimation();

    std::string alt_;
    TGlimmetAnimationCursorBase* animation_ = nullptr;  // the container's cursor
    std::string animationSrc_;
};

// The alt text broken into lines of at most width (by TextWidth) at single spaces; a word
// wider than width keeps a line of its own. Lines are joined by line feeds.
struct TGlimmetWrappedText {
    std::string text;
    int32_t lineCount = 1;
};
TGlimmetWrappedText WrapAltText(TGlimmetContainer& container, std::string_view text, TGlimmetFont font, float width);

}  // namespace quenvail::html
