// The img element: hints, picture loading and animation, the natural size (the picture's,
// else the alt text's) and painting.

#include "html/dom/Glimmet.ElImage.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "html/base/Glimmet.Container.h"
#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ReplacedBox.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/media/Glimmet.AnimatedImage.h"
#include "html/media/Glimmet.BackgroundLayer.h"

namespace quenvail::html {

namespace {

// One align word and the declaration it becomes: left and right float the picture, the others
// align it vertically.
struct TAlignHint {
    std::string_view word;
    int32_t property;
    std::string_view value;
};

// Several words share one value, as absmiddle and center do with middle. No word occurs twice, so
// the search can stop at its first match.
constexpr std::array<TAlignHint, 10> kAlignHints = {{
    {"left", psid_float, "left"},
    {"right", psid_float, "right"},
    {"top", psid_vertical_align, "top"},
    {"texttop", psid_vertical_align, "text-top"},
    {"middle", psid_vertical_align, "middle"},
    {"absmiddle", psid_vertical_align, "middle"},
    {"center", psid_vertical_align, "middle"},
    {"bottom", psid_vertical_align, "bottom"},
    {"absbottom", psid_vertical_align, "bottom"},
    {"baseline", psid_vertical_align, "baseline"},
}};

// hspace and vspace set both margins of their axis.
struct TSpaceHint {
    std::string_view attribute;
    int32_t first, second;
};

constexpr std::array<TSpaceHint, 2> kSpaceHints = {{
    {"hspace", psid_margin_left, psid_margin_right},
    {"vspace", psid_margin_top, psid_margin_bottom},
}};

}  // namespace

TGlimmetElImage::TGlimmetElImage(TGlimmetDocument* document) : TGlimmetHtmlTag(document) {
    WritableCss().display = TGlimmetDisplay::InlineBlock;
}

// The container received this element when the animation started, so the animation must end before
// the element does.
TGlimmetElImage::~TGlimmetElImage() { StopAnimation(); }

void TGlimmetElImage::ApplyAttributes() {
    // The later methods use these copies, not the attributes, so a changed src or alt takes effect
    // at the next ApplyAttributes.
    src_ = GetAttribute("src", "");
    alt_ = GetAttribute("alt", "");
    const std::string_view width = AttributeValue("width");
    if (!width.empty()) SetLengthHint(psid_width, width);
    const std::string_view height = AttributeValue("height");
    if (!height.empty()) SetLengthHint(psid_height, height);
    for (const TSpaceHint& hint : kSpaceHints) {
        // One value serves two margins: hspace="5" gives 5 pixels on the left and 5 on the right.
        const std::string_view value = AttributeValue(hint.attribute);
        if (value.empty()) continue;
        SetIntegerPxHint(hint.first, value);
        SetIntegerPxHint(hint.second, value);
    }
    // A missing or unknown word matches no entry and adds no hint.
    const std::string_view align = AttributeValue("align");
    for (const TAlignHint& hint : kAlignHints)
        if (SameTextAscii(align, hint.word)) {
            AddTextHint(hint.property, hint.value);
            break;
        }
    TGlimmetHtmlTag::ApplyAttributes();
}

void TGlimmetElImage::ComputeStyles(bool recursive) {
    // Must come first, as the load below looks at the computed width and height.
    TGlimmetHtmlTag::ComputeStyles(recursive);
    if (src_.empty()) {
        StopAnimation();
        return;
    }
    // The last argument is true only when neither width nor height is a keyword such as auto; one
    // given length is not enough.
    if (TGlimmetContainer* container = Container())
        container->LoadImage(src_, "", !Css().width.IsPredefined() && !Css().height.IsPredefined());
    UpdateAnimation();
}

void TGlimmetElImage::UpdateAnimation() {
    // ComputeStyles comes here at each restyle; an animation of the same src runs on instead of
    // starting over. With none running, the container is asked again, so a picture that arrives
    // later can still start.
    if (animation_ && animationSrc_ == src_) return;
    StopAnimation();
    TGlimmetContainer* container = Container();
    if (!container) return;
    if (TGlimmetAnimatedImage* picture = container->GetAnimatedImage(src_, ""))
        animation_ = container->StartImageAnimation(this, picture);
    else if (std::unique_ptr<TGlimmetSvgAnimTimeline> timeline = container->CreateImageTimeline(src_, ""))
        animation_ = container->StartSvgAnimation(this, std::move(timeline));
    // Recorded only after a successful start, so that animationSrc_ names the picture of the
    // running animation.
    if (animation_) animationSrc_ = src_;
}

void TGlimmetElImage::StopAnimation() {
    if (animation_)
        if (TGlimmetContainer* container = Container()) container->StopAnimations(animation_);
    // Cleared even without a container, so a second call finds nothing to stop.
    animation_ = nullptr;
    animationSrc_.clear();
}

void TGlimmetElImage::GetContentSize(TGlimmetSize& size, float availableWidth) {
    size = TGlimmetSize();
    TGlimmetContainer* container = Container();
    if (container) container->GetImageSize(src_, "", size);
    const TGlimmetCssProperties& css = Css();
    // A picture with either dimension set decides the size. Without one, the alt text needs a font
    // and a container to be measured; otherwise the size stays zero.
    if (size.width != 0 || size.height != 0 || alt_.empty() || !css.font || !container) return;
    // The starting point is the alt text on a single line; the cases below replace one or both
    // values.
    size.width = container->TextWidth(alt_, css.font);
    size.height = css.fontMetrics.lineHeight;
    const TGlimmetDocument* document = Document();
    if (!document) return;
    const bool widthAuto = css.width.IsPredefined();
    const bool heightAuto = css.height.IsPredefined();
    // Only the width is given: it replaces the text's width, and the height stays at one line.
    if (!widthAuto && heightAuto) {
        const float width = document->ToPixels(css.width, css.fontMetrics, availableWidth);
        if (width > 0) size.width = width;
    } else if (!heightAuto && widthAuto) {
        // No containing height is known here, so a percentage cannot be resolved and the size of
        // the single line stands.
        if (css.height.Units() == TGlimmetCssUnits::cssUnitsPercentage) return;
        const float height = document->ToPixels(css.height, css.fontMetrics, 0);
        if (height > 0) size.height = height;
    } else if (widthAuto && heightAuto && !css.maxWidth.IsPredefined()) {
        // Only max-width is given. Text 300 wide under a limit of 120 that wraps into 3 lines of
        // 20 gives 120 by 60; text within the limit keeps its single line.
        const float maxWidth = document->ToPixels(css.maxWidth, css.fontMetrics, availableWidth);
        if (maxWidth > 0 && size.width > maxWidth) {
            const TGlimmetWrappedText wrapped = WrapAltText(*container, alt_, css.font, maxWidth);
            size.width = maxWidth;
            size.height = static_cast<float>(wrapped.lineCount) * css.fontMetrics.lineHeight;
        }
    }
}

void TGlimmetElImage::Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
                           TGlimmetRenderItem* item) {
    // Goes first, so that the picture or the alt text lands on top of what the base class paints.
    TGlimmetHtmlTag::Draw(target, x, y, clip, item);
    TGlimmetContainer* container = Container();
    if (!item || !container) return;
    TGlimmetPosition box;
    if (!ReplacedContentBox(*item, x, y, clip, box)) return;
    const TGlimmetCssProperties& css = Css();
    TGlimmetSize picture;
    container->GetImageSize(src_, "", picture);
    if (picture.width > 0 || picture.height > 0) {
        TGlimmetBackgroundLayer layer;
        layer.Init();
        // The clip reaches out to the border edge: a content box 100 wide with paddings of 5 and
        // borders of 1 gives 112. The radii are worked out from that larger box, while the picture
        // itself is placed in the content box.
        layer.ClipBox = box;
        layer.ClipBox.Grow(item->Paddings);
        layer.ClipBox.Grow(item->Borders);
        layer.BorderBox = layer.ClipBox;
        layer.BorderRadii = CalcBorderRadii(css.borderRadii, layer.ClipBox.width, layer.ClipBox.height);
        layer.OriginBox = box;
        layer.ImageRect = box;
        layer.Repeat = 3;
        // At most one of the two is set, depending on the kind of cursor. A still picture has no
        // cursor and leaves both at zero.
        TGlimmetImageHandle frame = 0;
        double time = 0;
        if (const auto* cursor = dynamic_cast<const TGlimmetAnimationCursor*>(animation_))
            frame = cursor->CurrentFrameImage();
        else if (const auto* timed = dynamic_cast<const TGlimmetTimedAnimationCursor*>(animation_))
            time = timed->CurrentTime();
        container->DrawBackgroundImage(target, layer, src_, "", frame, time);
        return;
    }
    if (alt_.empty() || !css.font) return;
    // No return lies between this and DelClip, so the clip is removed after the last line.
    container->SetClip(box, TGlimmetBorderRadii());
    // The extra pixel keeps text that just fits the laid-out width from wrapping through rounding.
    const TGlimmetWrappedText wrapped = WrapAltText(*container, alt_, css.font, item->Pos.width + 1);
    TGlimmetPosition line = box;
    std::string_view rest = wrapped.text;
    // For "a", newline, "b" it draws "a", moves down one line height and draws "b". At the last
    // line end is npos, so substr takes all that is left.
    for (;;) {
        const size_t end = rest.find('\n');
        container->DrawText(target, rest.substr(0, end), css.font, css.color, line);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
        line.y += css.fontMetrics.lineHeight;
    }
    container->DelClip();
}

std::unique_ptr<TGlimmetRenderItem> TGlimmetElImage::CreateRenderItem(TGlimmetRenderItem* parent) {
    return CreateReplacedRenderItem(*this, parent);
}

std::string TGlimmetElImage::DumpText() const { return "img src=\"" + src_ + "\""; }

TGlimmetWrappedText WrapAltText(TGlimmetContainer& container, std::string_view text, TGlimmetFont font, float width) {
    TGlimmetWrappedText result;
    // Text that fits is returned as it is, with its runs of spaces.
    if (container.TextWidth(text, font) <= width) {
        result.text = text;
        return result;
    }
    std::vector<std::string> lines;
    // Words join the current line as long as the result fits. If seven letters fit, "red car park"
    // fills "red car", finds the third word too much and starts a new line with "park".
    std::string line;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        start = end + 1;
        // Runs of spaces and spaces at either end yield empty words, which are dropped.
        if (word.empty()) continue;
        if (!line.empty()) {
            std::string joined = line + " " + std::string(word);
            if (container.TextWidth(joined, font) <= width) {
                line = std::move(joined);
                continue;
            }
            lines.push_back(std::move(line));
        }
        // A word starts its line unmeasured, so one wider than width stands alone and sticks out
        // rather than being split.
        line = word;
    }
    // Text of nothing but spaces still gives one empty line, so lineCount is at least 1 here.
    if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
    result.lineCount = static_cast<int32_t>(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) result.text += (i ? "\n" : "") + lines[i];
    return result;
}

}  // namespace quenvail::html
