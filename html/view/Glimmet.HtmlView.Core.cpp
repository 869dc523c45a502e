/*
 * Turns source text into a document or an SVG renderer and manages the settings, timers and object
 * lifetimes around it. Loading goes through LoadDocument, which drops the old page, resets the
 * scroll and selection state and then takes the SVG or the HTML path. Changes of size, zoom or
 * colour scheme mark the layout as stale and leave it to a later paint. Since event handlers can
 * start another load midway, a load counter makes an overtaken HTML load give up, and a nesting
 * count delays the freeing of objects that a running handler may still use.
 */
#include "html/view/Glimmet.HtmlView.Core.h"

#include <algorithm>
#include <cmath>

#include "html/base/Glimmet.Utils.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.TextClipboard.h"
#include "html/media/Glimmet.AnimatedImage.h"
#include "html/svg/Glimmet.SvgRenderer.Canvas.h"
#include "html/view/Glimmet.NativeContainer.h"

namespace quenvail::html {

// ---- Timers and deferred objects

void TGlimmetViewTimer::SetInterval(int32_t intervalMs) {
    // A stopped timer only remembers the period, which the next Start hands to the host.
    interval_ = intervalMs;
    if (enabled_) Restart();
}

void TGlimmetViewTimer::Start() {
    if (!enabled_) Restart();
}

void TGlimmetViewTimer::Restart() {
    // Set even when the host has no StartTimer, so Enabled tells what was asked for, not that
    // ticks will come.
    enabled_ = true;
    if (core_.Host.StartTimer) core_.Host.StartTimer(kind_, interval_);
}

void TGlimmetViewTimer::Stop() {
    if (!enabled_) return;
    enabled_ = false;
    if (core_.Host.StopTimer) core_.Host.StopTimer(kind_);
}

TGlimmetDeferredObjects::TGlimmetDeferredObjects() = default;
TGlimmetDeferredObjects::~TGlimmetDeferredObjects() { Clear(); }

void TGlimmetDeferredObjects::Clear() {
    // Moved out first: freeing a document may not reach back into the lists it sits in.
    auto documents = std::move(Documents);
    auto renderers = std::move(Renderers);
    // The members are empty before the locals free their objects at the end of the scope, so
    // anything deferred during that freeing goes into a fresh list.
    Documents.clear();
    Renderers.clear();
}

// ---- Creation

namespace {

// The host's clipboard callbacks; without them nothing is copied and nothing pasted.
class THostClipboard : public TGlimmetTextClipboard {
public:
    explicit THostClipboard(const TGlimmetHtmlViewHost& host) : host_(host) {}
    std::string GetText() override { return host_.PasteFromClipboard ? host_.PasteFromClipboard() : std::string(); }
    void SetText(const std::string& text) override {
        if (host_.CopyToClipboard) host_.CopyToClipboard(text);
    }

private:
    // A reference and not a copy: the host's callbacks are assigned after the core is constructed,
    // and this way they are still found.
    const TGlimmetHtmlViewHost& host_;
};

}  // namespace

TGlimmetHtmlViewCore::TGlimmetHtmlViewCore(TGlimmetCanvas* canvas)
    : Container(std::make_unique<TGlimmetNativeContainer>(canvas)),
      Canvas(canvas),
      ScrollbarSettings(std::make_unique<TGlimmetScrollbarSettings>()),
      AutoscrollTimer(*this, TGlimmetViewTimerKind::vtAutoscroll, 50),
      FadeTimer(*this, TGlimmetViewTimerKind::vtFade, 50),
      AnimationTimer(*this, TGlimmetViewTimerKind::vtAnimation, 15) {
    FieldClipboard = std::make_unique<THostClipboard>(Host);
    ScrollbarSettings->OnChange = [this] { Invalidate(); };
    Container->OnAnchorClickEvent = [this](TGlimmetNativeContainer&, TGlimmetElement* element,
                                           const std::string& url) { HandleAnchorClick(element, url); };
    Container->OnElementClickEvent = [this](TGlimmetNativeContainer&, TGlimmetElement* element) {
        return HandleElementClick(element);
    };
    Container->OnFetchUrl = [this](TGlimmetNativeContainer&, const std::string& url, rtl::TStream& stream,
                                   bool& success) { HandleFetchUrl(url, stream, success); };
    Container->OnAnimationInUse = [this](TGlimmetAnimatedImage& image) { return AnimationInUse(image); };
    Container->OnStartImageAnimation = [this](TGlimmetNativeContainer&, TGlimmetElement* element,
                                              TGlimmetAnimatedImage* image) {
        return StartImageAnimation(element, image);
    };
    Container->OnStopAnimation = [this](TGlimmetNativeContainer&, TGlimmetAnimationCursorBase* cursor) {
        StopAnimation(cursor);
    };
    Container->OnStartSvgAnimation = [this](TGlimmetNativeContainer&, TGlimmetElement* element,
                                            std::unique_ptr<TGlimmetSvgAnimTimeline> timeline) {
        return StartSvgAnimation(element, std::move(timeline));
    };
}

TGlimmetHtmlViewCore::~TGlimmetHtmlViewCore() {
    // The host hears of every running timer's end first: no tick reaches a core being freed.
    AutoscrollTimer.Stop();
    FadeTimer.Stop();
    AnimationTimer.Stop();
    // Only the pointer is dropped; the cursor itself belongs to AnimationCursors and is freed with
    // that list below.
    SvgAnimation = nullptr;
    SvgRenderer.reset();
    // The pages go while the container and its animation callbacks are still in place, so a call
    // made during their destruction still finds a working core.
    Document.reset();
    DeferredObjects.Clear();
    // Disconnected before the cursor list is emptied, so that neither this nor the container's own
    // destruction can call back into a list being torn down.
    Container->OnAnimationInUse = nullptr;
    Container->OnStartImageAnimation = nullptr;
    Container->OnStopAnimation = nullptr;
    Container->OnStartSvgAnimation = nullptr;
    AnimationCursors.clear();
    Container.reset();
}

// ---- Loading

std::vector<std::string> TGlimmetHtmlViewCore::SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        // CR LF counts as one break, so "a\r\nb\n" gives "a" and "b", while "a\n\nb" keeps its
        // empty middle line. An empty text gives no lines at all.
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

std::string TGlimmetHtmlViewCore::LinesText() const {
    size_t length = 0;
    // The extra 1 is the line feed, so the reserved length is exact and the text is built without
    // growing again.
    for (const std::string& line : Lines) length += line.size() + 1;
    std::string text;
    text.reserve(length);
    for (const std::string& line : Lines) {
        text += line;
        text += '\n';
    }
    return text;
}

void TGlimmetHtmlViewCore::LoadHtml(std::string_view text, std::string_view baseUrl) {
    // Assigned directly, because SetBaseUrl would first load the old lines again under the new
    // address.
    BaseUrl = baseUrl;
    Container->BaseUrl = BaseUrl;
    Container->ClearCssCache();
    Lines = SplitLines(text);
    LoadDocument();
}

void TGlimmetHtmlViewCore::SetLines(const std::vector<std::string>& lines) {
    // Unlike LoadHtml, this keeps the base URL and the container's style-sheet cache.
    Lines = lines;
    LoadDocument();
}

void TGlimmetHtmlViewCore::ReloadIfLines() {
    if (!Lines.empty()) LoadDocument();
}

void TGlimmetHtmlViewCore::SetBaseUrl(const std::string& url) {
    if (url == BaseUrl) return;
    BaseUrl = url;
    Container->BaseUrl = url;
    LoadDocument();
}

void TGlimmetHtmlViewCore::SetUserCss(const std::string& text) {
    if (text == UserCss) return;
    UserCss = text;
    LoadDocument();
}

void TGlimmetHtmlViewCore::ReleaseDocument() {
    if (SvgAnimation != nullptr) {
        TGlimmetAnimationCursorBase* cursor = SvgAnimation;
        // Emptied before the call, so nothing reached from StopAnimation finds a cursor that is
        // being ended.
        SvgAnimation = nullptr;
        StopAnimation(cursor);
    }
    if (Nesting < 1) {
        SvgRenderer.reset();
        Document.reset();
    } else {
        // Moving the pointer leaves Document null: the view has no page from now on, while the
        // handler still running can return through the old object.
        if (Document) DeferredObjects.Documents.push_back(std::move(Document));
        if (SvgRenderer) DeferredObjects.Renderers.push_back(std::move(SvgRenderer));
    }
    Container->ClearImages();
}

void TGlimmetHtmlViewCore::LoadDocument() {
    // Taken before anything that can call out. If a handler starts another load, the outer one
    // holds, say, 4 while the counter reads 5, and LoadHtmlDocument abandons it.
    const int32_t loadNumber = ++LoadCounter;
    ReleaseDocument();
    // Both values are reset before the event is raised, and a view already at 0 with no height
    // raises none.
    if (ScrollTop != 0 || DocumentHeight != 0) {
        ScrollTop = 0;
        DocumentHeight = 0;
        if (OnScrollChanged) OnScrollChanged(Sender);
    }
    NeedsLayout = true;
    StopAutoscroll();
    Selecting = false;
    WordSelection = false;
    ThumbDragging = false;
    if (Lines.empty() || Canvas == nullptr) {
        Invalidate();
        return;
    }
    const std::string text = LinesText();
    if (IsBinaryContent(text)) {
        // The old page is gone: the window shows the background until the next load.
        Invalidate();
        throw EGlimmetBinaryContent();
    }
    if (LooksLikeSvg(text)) {
        LoadSvg(text);
        return;
    }
    LoadHtmlDocument(text, loadNumber);
}

void TGlimmetHtmlViewCore::LoadSvg(const std::string& text) {
    auto renderer = std::make_unique<TGlimmetSvgCanvasRenderer>(*Canvas);
    float width = 0, height = 0;
    // A text that fails to load leaves neither a renderer nor a document, so the next paint shows
    // only the background.
    if (renderer->LoadFromString(text, width, height)) {
        SvgRenderer = std::move(renderer);
        // The cursor has no element, as no document exists. Keeping it in SvgAnimation lets Paint
        // set the renderer's time from it and ReleaseDocument stop it.
        if (SvgRenderer->HasAnimations())
            if (std::unique_ptr<TGlimmetSvgAnimTimeline> timeline = SvgRenderer->CreateTimeline())
                SvgAnimation = StartSvgAnimation(nullptr, std::move(timeline));
    }
    Invalidate();
}

void TGlimmetHtmlViewCore::LoadHtmlDocument(const std::string& text, int32_t loadNumber) {
    if (OnBeforeParse) OnBeforeParse(Sender);
    if (LoadCounter != loadNumber) return;
    Container->BaseUrl = BaseUrl;
    const double scale = Scale();
    // Set before the document is built, so the container already holds the current view size while
    // parsing runs.
    Container->ViewportWidth = static_cast<float>(std::round(ClientWidth() / scale));
    Container->ViewportHeight = static_cast<float>(std::round(ClientHeight() / scale));
    std::unique_ptr<TGlimmetDocument> document =
        TGlimmetDocument::CreateFromString(text, Container.get(), "", UserCss);
    // A handler reached while the document was built started another load: that one stands.
    if (LoadCounter != loadNumber) return;
    // Until this point the new document was held only locally, so an overtaken load frees it on
    // return without touching the page that replaced it.
    Document = std::move(document);
    Document->Clipboard = FieldClipboard.get();
    Document->OnChange = [this](TGlimmetDocument&) {
        NeedsLayout = true;
        Invalidate();
    };
    // The handler may load yet another page, so nothing after this call uses the document.
    if (OnAfterParse) OnAfterParse(Sender);
    Invalidate();
}

// ---- Settings

void TGlimmetHtmlViewCore::SetZoom(double zoom) {
    // Clamped before the comparison, so asking for 5 when the zoom is already 4 changes nothing.
    zoom = std::clamp(zoom, 0.25, 4.0);
    if (zoom == Zoom) return;
    Zoom = zoom;
    if (Canvas != nullptr) Canvas->SetScale(static_cast<float>(Scale()));
    // LastScale is left as it was, so the next Resize sees a different scale and checks the media
    // features again even when the rounded size is the same.
    NeedsLayout = true;
    Invalidate();
}

TGlimmetColorScheme TGlimmetHtmlViewCore::GetColorScheme() const { return Container->ColorScheme; }

void TGlimmetHtmlViewCore::SetColorScheme(TGlimmetColorScheme scheme) {
    if (scheme == Container->ColorScheme) return;
    Container->ColorScheme = scheme;
    MediaChanged();
}

TGlimmetClickTrigger TGlimmetHtmlViewCore::GetClickTrigger() const { return Container->ClickTrigger; }

void TGlimmetHtmlViewCore::SetClickTrigger(TGlimmetClickTrigger trigger) { Container->ClickTrigger = trigger; }

void TGlimmetHtmlViewCore::AddImage(const std::string& name, rtl::TStream& stream) { Container->AddImage(name, stream); }

void TGlimmetHtmlViewCore::Resize() {
    const double scale = Scale();
    const auto w = static_cast<int32_t>(std::round(ClientWidth() / scale));
    const auto h = static_cast<int32_t>(std::round(ClientHeight() / scale));
    Container->ViewportWidth = static_cast<float>(w);
    Container->ViewportHeight = static_cast<float>(h);
    // Sizes are compared in whole CSS pixels, so going from 800.2 to 800.4 does not restyle.
    // LastWidth starts at -1, which no real width matches, so the first call always goes on.
    if (w == LastWidth && h == LastHeight && scale == LastScale) {
        // A change below one pixel can still shorten the scroll range, so the unrounded height is
        // used. When a layout is due, LayoutIfNeeded does this instead.
        if (!NeedsLayout) ClampScrollTop(ClientHeight() / static_cast<float>(scale));
        return;
    }
    LastWidth = w;
    LastHeight = h;
    LastScale = scale;
    MediaChanged();
}

void TGlimmetHtmlViewCore::MediaChanged() {
    // Styles are computed again only when the document reports a change in its media features; the
    // layout is marked stale either way, since the size itself may differ.
    if (Document && Document->UpdateMediaFeatures()) Document->Restyle();
    NeedsLayout = true;
    Invalidate();
}

// ---- Handler nesting

void TGlimmetHtmlViewCore::LeaveHandler() {
    if (--Nesting > 0 || DeferredObjects.Empty()) return;
    // Nesting is back at 0 here, so a page released during this clearing is freed at once. Unused
    // animations are released afterwards, when the freed pages no longer count.
    DeferredObjects.Clear();
    Container->ReleaseUnusedAnimations();
}

}  // namespace quenvail::html
