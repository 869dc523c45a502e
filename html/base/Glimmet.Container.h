#pragma once
// The host of a document: everything a document, its elements, layout and the background
// code need from outside the engine goes through it — fonts and text measuring, drawing,
// pictures and their animations, URLs, style-sheet import, the viewport and media features,
// language, cursor and caption, link and element clicks, and an element factory hook.
// Most operations are abstract; the base answers the rest neutrally and cuts text into
// words and white space.
//
// A document keeps its container for its whole life and does not own it. The interface sits
// on the engine's floor, so that every topic can call its host: the records it passes that
// belong to higher topics are only named here.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.Borders.h"
#include "html/base/Glimmet.CanvasHandles.h"
#include "html/base/Glimmet.FontDescription.h"
#include "html/base/Glimmet.SvgAnimTimeline.h"
#include "html/base/Glimmet.Types.h"
#include "html/base/Glimmet.WebColor.h"

namespace quenvail::html {

class TGlimmetAnimatedImage;
class TGlimmetAnimationCursorBase;
class TGlimmetCanvas;
class TGlimmetConicGradientLayer;
class TGlimmetDocument;
class TGlimmetElement;
class TGlimmetLinearGradientLayer;
class TGlimmetRadialGradientLayer;
struct TGlimmetBackgroundLayer;
struct TGlimmetHtmlAttribute;
struct TGlimmetListMarker;
using TGlimmetHtmlAttributes = std::vector<TGlimmetHtmlAttribute>;

// One piece of SplitText: a word run, or a white-space run when isSpace.
using TGlimmetSplitTextCallback = std::function<void(std::string_view piece, bool isSpace)>;

class TGlimmetContainer {
public:
    TGlimmetContainer() = default;
    virtual ~TGlimmetContainer() = default;
    TGlimmetContainer(const TGlimmetContainer&) = delete;
    TGlimmetContainer& operator=(const TGlimmetContainer&) = delete;

    // Whether the document fires clicks on press or on release.
    TGlimmetClickTrigger ClickTrigger = TGlimmetClickTrigger::pctMouseUp;

    // ---- The virtual operations, in slot order
    // A font for the description with its metrics; the document lends its web fonts.
    virtual TGlimmetFont CreateFont(const TGlimmetFontDescription& description, TGlimmetDocument* document,
                                    TGlimmetFontMetrics& metrics) = 0;
    virtual void DeleteFont(TGlimmetFont font) = 0;
    // Releases a font registered from font-file data for a font-face rule.
    virtual void RemoveWebFont(void* handle);
    virtual float TextWidth(std::string_view text, TGlimmetFont font) = 0;
    virtual void DrawText(TGlimmetPaintTarget target, std::string_view text, TGlimmetFont font,
                          const TGlimmetWebColor& color, const TGlimmetPosition& box) = 0;
    virtual float PtToPx(float points) = 0;
    virtual float GetDefaultFontSize() = 0;
    virtual std::string GetDefaultFontName() = 0;
    virtual void DrawListMarker(TGlimmetPaintTarget target, const TGlimmetListMarker& marker) = 0;
    // The picture's handle, 0 while it is not available.
    virtual TGlimmetImageHandle LoadImage(std::string_view url, std::string_view baseUrl, bool redrawWhenReady) = 0;
    // 0 x 0 when there is no picture.
    virtual void GetImageSize(std::string_view url, std::string_view baseUrl, TGlimmetSize& size) = 0;
    // GetImageSize, plus the aspect ratio of a picture that has only a ratio (ratioOnly).
    virtual void GetImageSizeEx(std::string_view url, std::string_view baseUrl, TGlimmetSize& size, bool& ratioOnly,
                                float& ratio);
    // A handle of 0 makes the container load the URL itself.
    virtual void DrawBackgroundImage(TGlimmetPaintTarget target, const TGlimmetBackgroundLayer& layer,
                                     std::string_view url, std::string_view baseUrl, TGlimmetImageHandle image,
                                     double animationTime) = 0;
    // The animated picture of the URL (not owned by the caller), nullptr for a still one.
    virtual TGlimmetAnimatedImage* GetAnimatedImage(std::string_view url, std::string_view baseUrl);
    // nullptr: the host does not animate.
    virtual TGlimmetAnimationCursorBase* StartImageAnimation(TGlimmetElement* element,
                                                             TGlimmetAnimatedImage* animation);
    virtual void StopAnimations(TGlimmetAnimationCursorBase* cursor);
    // Always takes the timeline; a host that animates keeps it with the cursor it answers.
    virtual TGlimmetAnimationCursorBase* StartSvgAnimation(TGlimmetElement* element,
                                                           std::unique_ptr<TGlimmetSvgAnimTimeline> timeline);
    virtual std::unique_ptr<TGlimmetSvgAnimTimeline> CreateImageTimeline(std::string_view url,
                                                                         std::string_view baseUrl);
    virtual void DrawSolidColor(TGlimmetPaintTarget target, const TGlimmetBackgroundLayer& layer,
                                const TGlimmetWebColor& color) = 0;
    virtual void DrawLinearGradient(TGlimmetPaintTarget target, const TGlimmetBackgroundLayer& layer,
                                    const TGlimmetLinearGradientLayer& gradient) = 0;
    virtual void DrawRadialGradient(TGlimmetPaintTarget target, const TGlimmetBackgroundLayer& layer,
                                    const TGlimmetRadialGradientLayer& gradient) = 0;
    virtual void DrawConicGradient(TGlimmetPaintTarget target, const TGlimmetBackgroundLayer& layer,
                                   const TGlimmetConicGradientLayer& gradient) = 0;
    virtual void DrawBorders(TGlimmetPaintTarget target, const TGlimmetBorders& borders, const TGlimmetPosition& box,
                             bool root) = 0;
    virtual void SetCaption(std::string_view caption) = 0;
    virtual void SetBaseUrl(std::string_view url) = 0;
    // A link element that brought no style sheet.
    virtual void Link(TGlimmetDocument* document, TGlimmetElement* element) = 0;
    virtual void OnAnchorClick(std::string_view url, TGlimmetElement* element) = 0;
    // True when the host handled the click: it then stops bubbling.
    virtual bool OnElementClick(TGlimmetElement* element);
    // Called for the element left (left true), then for the one now hovered.
    virtual void ElementHover(TGlimmetElement* element, bool left) = 0;
    virtual void SetCursor(std::string_view cursor) = 0;
    // 1 capitalize, 2 uppercase, 3 lowercase; anything else leaves the text.
    virtual void TransformText(std::string& text, uint8_t transform) = 0;
    // The sheet's text (empty when it cannot be had); baseUrl becomes the sheet's own.
    virtual void ImportCss(std::string& text, std::string_view url, std::string& baseUrl) = 0;
    // Cuts the text into word runs and white-space runs, in order. A run of spaces and tabs
    // is one piece; a line feed, carriage return or form feed is a piece of its own; each
    // ideograph, kana or full-width form is a word of its own, and a change between
    // ideographic, Hangul and other text ends a word. Ill-formed bytes read as U+FFFD.
    virtual void SplitText(std::string_view text, const TGlimmetSplitTextCallback& callback);
    virtual void PushOpacity(float opacity);
    virtual void PopOpacity();
    // Saves the drawing state and clips to the rounded box; DelClip undoes the last one.
    virtual void SetClip(const TGlimmetPosition& box, const TGlimmetBorderRadii& radii) = 0;
    virtual void DelClip() = 0;
    virtual void SaveState() = 0;
    virtual void RestoreState() = 0;
    // Composes an affine matrix onto the current transform.
    virtual void SetTransform(float a, float b, float c, float d, float e, float f) = 0;
    virtual bool SupportsTransforms() = 0;
    virtual void GetViewport(TGlimmetPosition& viewport) = 0;
    virtual void GetMediaFeatures(TGlimmetMediaFeatures& features) = 0;
    virtual void GetLanguage(std::string& language, std::string& culture) = 0;
    // A non-nil answer replaces the engine's own element class for the tag.
    virtual std::unique_ptr<TGlimmetElement> CreateElement(std::string_view tagName,
                                                           const TGlimmetHtmlAttributes& attributes,
                                                           TGlimmetDocument* document) = 0;
    virtual void FillRect(TGlimmetPaintTarget target, const TGlimmetPosition& box, const TGlimmetWebColor& color);
    // Dash code 2 dotted, 3 dashed, anything else solid.
    virtual void DrawLine(TGlimmetPaintTarget target, float x1, float y1, float x2, float y2,
                          const TGlimmetWebColor& color, float width, uint8_t dash);

    // The canvas on which elements that draw themselves (inline SVG, form controls) paint;
    // nullptr when the host has none, and those elements then draw nothing of their own.
    virtual TGlimmetCanvas* Canvas() const;
    // Whether a focused text field's caret is in the shown phase of its blink.
    virtual bool CaretShown() const;

    // The byte offset of the character boundary whose prefix width (measured with
    // TextWidth) lies closest to x; 0 for x at or before the start.
    int32_t TextIndexAtX(std::string_view text, TGlimmetFont font, float x);
};

}  // namespace quenvail::html
