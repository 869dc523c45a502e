#pragma once
// The host of an HTML view's document: text and drawing go to the view's canvas; pictures
// come from registered streams ('#' names), program resources ('@' names), data: URIs,
// fetches through the owner's event and files, and are cached; animated pictures are kept
// for the owner to play; web fonts of "font-face" rules are installed on the canvas;
// imported style sheets are cached; viewport, media features and language are answered.
//
// Pages carry names chosen by devices on the network, so files are read only below the
// resource folder the owner sets (none by default): a name that leaves it after its
// symbolic links are followed is refused before anything is opened.
//
// Main thread only; the events are raised from within the operations.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.Container.h"
#include "html/canvas/Glimmet.Canvas.h"
#include "html/dom/Glimmet.HtmlTokenizer.h"
#include "html/dom/Glimmet.ListMarker.h"
#include "html/media/Glimmet.AnimatedImage.h"
#include "html/media/Glimmet.BackgroundLayer.h"
#include "html/media/Glimmet.GradientLayer.h"
#include "platform/rtl/Rtl.Streams.h"

namespace quenvail::html {

class TGlimmetFontFaceEntry;
class TGlimmetSvgRendererBase;

// The picture formats told apart by their first bytes.
enum class TGlimmetPictureFormat : uint8_t { None = 0, Png = 1, Jpeg = 2, Bmp = 3, Gif = 4, SvgOrXml = 5, WebP = 6 };

// The format of up to 12 bytes at the stream's position; the position is restored.
[[nodiscard]] TGlimmetPictureFormat SniffPictureFormat(rtl::TStream& stream);
// Each '%' with two hexadecimal digits after it becomes that byte; every other character,
// '+' and a '%' without two digits included, is kept.
[[nodiscard]] std::string PercentDecodeUrl(std::string_view text);
// Whether the URL names something to fetch: a scheme of two or more characters, not "data".
[[nodiscard]] bool IsFetchableUrl(std::string_view url);

class TGlimmetNativeContainer;

// Fills stream with what url names and sets success; success starts false.
using TGlimmetFetchUrlEvent =
    std::function<void(TGlimmetNativeContainer& sender, const std::string& url, rtl::TStream& stream, bool& success)>;

class TGlimmetNativeContainer : public TGlimmetContainer {
public:
    // A failed picture is not tried again for this long.
    static constexpr uint64_t kFailedLoadRetryMs = 5000;

    // The canvas (not null) is not owned and must outlive the container.
    explicit TGlimmetNativeContainer(TGlimmetCanvas* canvas);
    ~TGlimmetNativeContainer() override;
    // The view's canvas, on which elements that draw themselves (inline SVG) paint.
    TGlimmetCanvas* Canvas() const override { return canvas_; }
    bool CaretShown() const override { return CaretVisible; }

    // ---- Owner's settings and state
    std::string BaseUrl;
    float DefaultFontSize = 16;
    std::string DefaultFontName = "serif";
    float ViewportWidth = 1024;
    float ViewportHeight = 768;
    std::string Caption;
    std::string Cursor;
    bool CaretVisible = false;
    uint8_t MediaType = 3;  // "screen"
    TGlimmetColorScheme ColorScheme = TGlimmetColorScheme::pcsAuto;

    // ---- Events
    // True while the owner still plays that animation.
    std::function<bool(TGlimmetAnimatedImage& image)> OnAnimationInUse;
    std::function<void(TGlimmetNativeContainer& sender, TGlimmetElement* element, const std::string& url)>
        OnAnchorClickEvent;
    std::function<bool(TGlimmetNativeContainer& sender, TGlimmetElement* element)> OnElementClickEvent;
    TGlimmetFetchUrlEvent OnFetchUrl;
    std::function<TGlimmetAnimationCursorBase*(TGlimmetNativeContainer& sender, TGlimmetElement* element,
                                               TGlimmetAnimatedImage* image)>
        OnStartImageAnimation;
    std::function<void(TGlimmetNativeContainer& sender, TGlimmetAnimationCursorBase* cursor)> OnStopAnimation;
    std::function<TGlimmetAnimationCursorBase*(TGlimmetNativeContainer& sender, TGlimmetElement* element,
                                               std::unique_ptr<TGlimmetSvgAnimTimeline> timeline)>
        OnStartSvgAnimation;

    // The folder below which files may be read; empty (the default) refuses every file name.
    // Forgets the failed loads.
    void SetResourceFolder(const std::string& folder);
    const std::string& ResourceFolder() const { return resourceFolder_; }

    // Registers a picture for the URL '#' + name; the stream is copied from its start.
    void AddImage(const std::string& name, rtl::TStream& stream);
    // Drops every picture not registered by name; the owner calls it before each load.
    void ClearImages();
    // Frees the frames of dropped animations that the owner no longer plays.
    void ReleaseUnusedAnimations() { ReleaseRetiredAnimations(false); }
    // Empties the style-sheet cache (a new page load).
    void ClearCssCache() { cssCache_.clear(); }

    // The key a URL is cached under (the URL itself for '#', '@' and data: names).
    [[nodiscard]] std::string ImageKey(std::string_view url, std::string_view baseUrl) const;
    // Absolute URLs unchanged; http and https bases by URL resolution; else base is a folder.
    [[nodiscard]] std::string ResolveUrl(std::string_view url, std::string_view baseUrl) const;
    // The real path of a file name inside the resource folder (a relative name is read
    // against the folder); empty when it lies outside, does not exist or no folder is set.
    [[nodiscard]] std::string ConfinedPath(const std::string& fileName) const;

    // ---- The container operations
    TGlimmetFont CreateFont(const TGlimmetFontDescription& description, TGlimmetDocument* document,
                            TGlimmetFontMetrics& metrics) override;
    void DeleteFont(TGlimmetFont font) override;
    void RemoveWebFont(void* handle) override;
    float TextWidth(std::string_view text, TGlimmetFont font) override;
    void DrawText(TGlimmetPaintTarget target, std::string_view text, TGlimmetFont font,
                  const TGlimmetWebColor& color, const TGlimmetPosition& box) override;
    float PtToPx(float points) override;
    float GetDefaultFontSize() override { return DefaultFontSize; }
    std::string GetDefaultFontName() override { return DefaultFontName; }
    void DrawListMarker(TGlimmetPaintTarget target, const TGlimmetListMarker& marker) override;
    TGlimmetImageHandle LoadImage(std::string_view url, std::string_view baseUrl, bool redrawWhenReady) override;
    TGlimmetImageHandle LoadImage(std::string_view url, std::string_view baseUrl) {
        return LoadImage(url, baseUrl, false);
    }
    void GetImageSize(std::string_view url, std::string_view baseUrl, TGlimmetSize& size) override;
    void GetImageSizeEx(std::string_view url, std::string_view baseUrl, TGlimmetSize& size, bool& ratioOnly,
                        float& ratio) override;
    void DrawBackgroundImage(TGlimmetPaintTarget target, const TGlimmetBackgroundLayer& layer, std::string_view url,
                             std::string_view baseUrl, TGlimmetImageHandle image, double animationTime) override;
    TGlimmetAnimatedImage* GetAnimatedImage(std::string_view url, std::string_view baseUrl) override;
    TGlimmetAnimationCursorBase* StartImageAnimation(TGlimmetElement* element,
                                                     TGlimmetAnimatedImage* animation) override;
    void StopAnimations(TGlimmetAnimationCursorBase* cursor) override;
    TGlimmetAnimationCursorBase* StartSvgAnimation(TGlimmetElement* element,
                                                   std::unique_ptr<TGlimmetSvgAnimTimeline> timeline) override;
    // A new timeline (the caller's) of the URL's SVG picture; nullptr for any other picture,
    // an SVG picture without animations or no picture.
    std::unique_ptr<TGlimmetSvgAnimTimeline> CreateImageTimeline(std::string_view url,
                                                                 std::string_view baseUrl) override;
    void DrawSolidColor(TGlimmetPaintTarget target, const TGlimmetBackgroundLayer& layer,
                        const TGlimmetWebColor& color) override;
    void DrawLinearGradient(TGlimmetPaintTarget target, const TGlimmetBackgroundLayer& layer,
                            const TGlimmetLinearGradientLayer& gradient) override;
    void DrawRadialGradient(TGlimmetPaintTarget target, const TGlimmetBackgroundLayer& layer,
                            const TGlimmetRadialGradientLayer& gradient) override;
    void DrawConicGradient(TGlimmetPaintTarget target, const TGlimmetBackgroundLayer& layer,
                           const TGlimmetConicGradientLayer& gradient) override;
    void DrawBorders(TGlimmetPaintTarget target, const TGlimmetBorders& borders, const TGlimmetPosition& box,
                     bool root) override;
    void SetCaption(std::string_view caption) override { Caption = caption; }
    void SetBaseUrl(std::string_view url) override { BaseUrl = url; }
    void Link(TGlimmetDocument*, TGlimmetElement*) override {}
    void OnAnchorClick(std::string_view url, TGlimmetElement* element) override;
    bool OnElementClick(TGlimmetElement* element) override;
    void ElementHover(TGlimmetElement*, bool) override {}
    void SetCursor(std::string_view cursor) override { Cursor = cursor; }
    void TransformText(std::string& text, uint8_t transform) override;
    void ImportCss(std::string& text, std::string_view url, std::string& baseUrl) override;
    void PushOpacity(float opacity) override;
    void PopOpacity() override;
    void SetClip(const TGlimmetPosition& box, const TGlimmetBorderRadii& radii) override;
    void DelClip() override;
    void SaveState() override;
    void RestoreState() override;
    void SetTransform(float a, float b, float c, float d, float e, float f) override;
    bool SupportsTransforms() override;
    void GetViewport(TGlimmetPosition& viewport) override;
    void GetMediaFeatures(TGlimmetMediaFeatures& features) override;
    void GetLanguage(std::string& language, std::string& culture) override;
    // nullptr: the engine's own element classes serve.
    std::unique_ptr<TGlimmetElement> CreateElement(std::string_view tagName, const TGlimmetHtmlAttributes& attributes,
                                                   TGlimmetDocument* document) override;
    void FillRect(TGlimmetPaintTarget target, const TGlimmetPosition& box, const TGlimmetWebColor& color) override;
    void DrawLine(TGlimmetPaintTarget target, float x1, float y1, float x2, float y2, const TGlimmetWebColor& color,
                  float width, uint8_t dash) override;

private:
    struct TCssCacheEntry {
        std::string text;
        std::string baseUrl;
    };
    using TAnimationPtr = std::unique_ptr<TGlimmetAnimatedImage>;

    // The picture of a stream; 0 for none. key "" makes animations stills.
    TGlimmetImageHandle LoadImageFromStream(rtl::TStream& stream, const std::string& key);
    // The animation's frame 0 (kept under key when it has several frames and key is set).
    TGlimmetImageHandle LoadAnimatedImage(rtl::TStream& stream, const std::string& key);
    TGlimmetImageHandle LoadRegisteredImage(const std::string& key);
    TGlimmetImageHandle LoadResourceImage(std::string_view name);
    TGlimmetImageHandle LoadFetchedImage(const std::string& key);
    TGlimmetImageHandle LoadFileImage(const std::string& fileName);
    // Reads the whole file inside the resource folder into stream; false when refused.
    bool ReadConfinedFile(const std::string& fileName, rtl::TMemoryStream& stream) const;
    void ReleaseFrames(TGlimmetAnimatedImage& image);
    void RemoveAnimatedImage(const std::string& key);
    void ReleaseRetiredAnimations(bool all);
    void RemoveImage(const std::string& name);
    bool AnimationInUse(TGlimmetAnimatedImage& image) const;
    // The renderer behind an SVG picture on the canvas; nullptr for any other picture.
    TGlimmetSvgRendererBase* SvgRendererOf(TGlimmetImageHandle image) const;
    // Installs the entry's first usable source on the canvas; false when none worked.
    bool LoadFontFace(TGlimmetFontFaceEntry& entry);
    // The bytes a font source names; empty when they cannot be had.
    std::vector<uint8_t> FetchFontBytes(const std::string& url);

    TGlimmetCanvas* canvas_;
    std::map<std::string, TGlimmetImageHandle, std::less<>> imageCache_;
    std::map<std::string, TAnimationPtr, std::less<>> animatedImages_;
    std::map<std::string, std::unique_ptr<rtl::TMemoryStream>, std::less<>> pendingImages_;
    std::map<std::string, uint64_t, std::less<>> failedLoads_;  // key to the tick of the failure
    std::vector<TAnimationPtr> retiredAnimations_;
    std::map<std::string, TCssCacheEntry, std::less<>> cssCache_;
    std::string resourceFolder_;  // real path, empty for none
};

}  // namespace quenvail::html
