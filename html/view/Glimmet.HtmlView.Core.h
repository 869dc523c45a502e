#pragma once
// The part of an HTML view that knows no window toolkit: it keeps the source text and the
// settings, builds the document (or, for a standalone SVG text, an SVG renderer), owns the
// native container the document draws through, lays the document out lazily and paints it
// with vertical scrolling and an overlay scroll bar, plays the animations of pictures and
// SVG, and raises the view's events. The window reaches it through a paint, a resize, the
// mouse and key entry points and timer ticks; it reaches the window only through its host
// callbacks, which also give it timers and the clock (tests hand it a fake host whose clock
// they advance by hand).
//
// Coordinates: the window gives device pixels; the document works in CSS pixels; the scale
// is Zoom x the host's DPI scale. The view scrolls only vertically; ScrollTop is in CSS
// pixels.
//
// A handler of the document may replace the document (a link loading another page): every
// paint, input and timer handler counts itself in Nesting, and objects released while it is
// above 0 are freed only when the outermost handler returns.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.CanvasHandles.h"
#include "html/base/Glimmet.Types.h"
#include "html/base/Glimmet.WebColor.h"

namespace quenvail::rtl {
class TStream;
}

namespace quenvail::html {

class TGlimmetAnimatedImage;
class TGlimmetAnimationCursorBase;
class TGlimmetCanvas;
class TGlimmetControlBase;  // the view control, passed as the sender of every event
class TGlimmetDocument;
class TGlimmetElement;
class TGlimmetHtmlViewCore;
class TGlimmetNativeContainer;
class TGlimmetSvgAnimTimeline;
class TGlimmetTextClipboard;
class TGlimmetSvgCanvasRenderer;
class TGlimmetTimedAnimationCursor;

// How the overlay scroll bar shows; any other value shows it always.
enum class TGlimmetScrollbarMode : uint8_t { smAlways = 0, smNever = 1, smAutoHide = 2 };

// The look of the overlay scroll bar, in CSS pixels.
class TGlimmetScrollbarSettings {
public:
    int32_t Width = 4;         // thumb width
    int32_t Margin = 2;        // gap around the thumb and at both ends of the track
    int32_t MinThumbSize = 16;
    TGlimmetWebColor ThumbColor{128, 128, 128, 160, false};
    TGlimmetWebColor TrackColor{0, 0, 0, 0, false};  // alpha 0: no track drawn
    TGlimmetScrollbarMode Mode = TGlimmetScrollbarMode::smAutoHide;
    // The core points it at its full invalidation; call it after changing a field.
    std::function<void()> OnChange;
};

// Where the bar lies for a view of vw x vh CSS pixels (see ScrollbarGeometry).
struct TGlimmetScrollbarGeometry {
    TGlimmetPosition BarArea;  // x = vw - W - 2M, y = 0, width W + 2M, height vh
    float TrackLength = 0;     // T = vh - 2M
    float ThumbLength = 0;     // L = min(max(T x vh / H, MinThumbSize), T)
    float ThumbTop = 0;        // M + ScrollTop / (H - vh) x (T - L); M when H <= vh
    float ThumbLeft = 0;       // vw - W - M
};

// The view's timers; the host runs one timer per kind and calls TimerTick on expiry.
enum class TGlimmetViewTimerKind : uint8_t { vtAutoscroll = 0, vtFade = 1, vtAnimation = 2 };

// The cursor kinds of SetCursorKind.
enum class TGlimmetViewCursorKind : uint8_t { vcDefault = 0, vcHand = 1, vcTextBeam = 2, vcCross = 3, vcMove = 4 };

// The window side of a view. Every callback may be left unset: the core then does without
// (no invalidation, a client size of 0, DPI scale 1, white background, no timers, the
// engine's precise tick counter as the clock).
struct TGlimmetHtmlViewHost {
    std::function<void()> Invalidate;
    std::function<void(const TGlimmetPosition& deviceBox)> InvalidateRect;
    std::function<void(TGlimmetViewCursorKind kind)> SetCursorKind;
    std::function<void()> SetFocus;
    std::function<float()> GetClientWidth;   // device pixels
    std::function<float()> GetClientHeight;  // device pixels
    std::function<float()> GetDpiScale;
    std::function<TGlimmetWebColor()> GetBackgroundColor;
    std::function<void(const std::string& text)> CopyToClipboard;
    // The clipboard's text as UTF-8 (text fields paste it); empty when it holds none.
    std::function<std::string()> PasteFromClipboard;
    std::function<bool()> IsFocused;
    std::function<void()> RestartCaretBlink;
    std::function<void()> UpdateImePosition;
    // (Re)starts the kind's timer with a new period of intervalMs; the host then calls
    // TimerTick(kind) every period until StopTimer(kind).
    std::function<void(TGlimmetViewTimerKind kind, int32_t intervalMs)> StartTimer;
    std::function<void(TGlimmetViewTimerKind kind)> StopTimer;
    // Milliseconds of a monotonic clock.
    std::function<uint64_t()> Now;
};

// One timer of the view: its period and whether it runs. The waiting is the host's.
class TGlimmetViewTimer {
public:
    TGlimmetViewTimer(TGlimmetHtmlViewCore& core, TGlimmetViewTimerKind kind, int32_t intervalMs)
        : core_(core), kind_(kind), interval_(intervalMs) {}
    TGlimmetViewTimer(const TGlimmetViewTimer&) = delete;
    TGlimmetViewTimer& operator=(const TGlimmetViewTimer&) = delete;

    bool Enabled() const { return enabled_; }
    int32_t Interval() const { return interval_; }
    TGlimmetViewTimerKind Kind() const { return kind_; }
    // A running timer starts a new period with the new interval.
    void SetInterval(int32_t intervalMs);
    // Nothing when it already runs.
    void Start();
    // Starts a new period also when it runs.
    void Restart();
    void Stop();

private:
    TGlimmetHtmlViewCore& core_;
    TGlimmetViewTimerKind kind_;
    int32_t interval_;
    bool enabled_ = false;
};

// Objects whose freeing waits until no handler of the view runs.
struct TGlimmetDeferredObjects {
    std::vector<std::unique_ptr<TGlimmetDocument>> Documents;
    std::vector<std::unique_ptr<TGlimmetSvgCanvasRenderer>> Renderers;

    TGlimmetDeferredObjects();
    ~TGlimmetDeferredObjects();
    bool Empty() const { return Documents.empty() && Renderers.empty(); }
    void Clear();
};

using TGlimmetViewNotifyEvent = std::function<void(TGlimmetControlBase* sender)>;
using TGlimmetAnchorClickEvent =
    std::function<void(TGlimmetControlBase* sender, TGlimmetElement* element, const std::string& url)>;
// True when the handler took the click.
using TGlimmetElementClickEvent = std::function<bool(TGlimmetControlBase* sender, TGlimmetElement* element)>;
// Fills stream with what url names and sets success (false on entry).
using TGlimmetViewFetchUrlEvent =
    std::function<void(TGlimmetControlBase* sender, const std::string& url, rtl::TStream& stream, bool& success)>;

class TGlimmetHtmlViewCore {
public:
    // Counts a handler of the view in Nesting for its scope; when the outermost one ends,
    // the deferred objects are freed. Every paint, input and timer entry opens one first.
    class TNestingScope {
    public:
        explicit TNestingScope(TGlimmetHtmlViewCore& core) : core_(core) { core_.EnterHandler(); }
        ~TNestingScope() { core_.LeaveHandler(); }
        TNestingScope(const TNestingScope&) = delete;
        TNestingScope& operator=(const TNestingScope&) = delete;

    private:
        TGlimmetHtmlViewCore& core_;
    };

    // The canvas is not owned and must outlive the core (null: nothing loads or paints).
    explicit TGlimmetHtmlViewCore(TGlimmetCanvas* canvas);
    ~TGlimmetHtmlViewCore();
    TGlimmetHtmlViewCore(const TGlimmetHtmlViewCore&) = delete;
    TGlimmetHtmlViewCore& operator=(const TGlimmetHtmlViewCore&) = delete;

    // ---- Fields, in the order of the view's description
    std::unique_ptr<TGlimmetDocument> Document;
    // The host's clipboard as the documents' text fields see it.
    std::unique_ptr<TGlimmetTextClipboard> FieldClipboard;
    std::unique_ptr<TGlimmetSvgCanvasRenderer> SvgRenderer;  // a standalone SVG text
    TGlimmetAnimationCursorBase* SvgAnimation = nullptr;      // in AnimationCursors
    std::unique_ptr<TGlimmetNativeContainer> Container;
    TGlimmetCanvas* Canvas;  // not owned
    std::vector<std::string> Lines;
    std::string BaseUrl;
    std::string UserCss;
    bool NeedsLayout = true;
    float ScrollTop = 0;
    float DocumentHeight = 0;
    double Zoom = 1.0;
    TGlimmetAnchorClickEvent OnAnchorClick;
    TGlimmetElementClickEvent OnElementClick;
    TGlimmetViewFetchUrlEvent OnFetchUrl;
    // Handed to the document's mouse handlers, emptied before each; the view repaints whole.
    std::vector<TGlimmetPosition> RedrawList;
    std::unique_ptr<TGlimmetScrollbarSettings> ScrollbarSettings;
    // Input state.
    bool Selecting = false;
    bool WordSelection = false;
    bool ThumbDragging = false;
    float ThumbGrabOffset = 0;
    // Selection autoscroll (CSS pixels).
    TGlimmetViewTimer AutoscrollTimer;  // 50 ms
    float AutoscrollStep = 0;
    int32_t AutoscrollBaseStep = 20;
    int32_t AutoscrollLevel = 0;
    int32_t AutoscrollEdgeZone = 10;
    int32_t AutoscrollAccelDistance = 3;
    int32_t AutoscrollMaxAccel = 3;
    int32_t LastPointerX = 0;
    int32_t LastPointerY = 0;
    uint64_t AnchorJumpTime = 0;  // when the last in-page anchor jump happened; 0 none
    int32_t Nesting = 0;
    TGlimmetDeferredObjects DeferredObjects;
    bool SelectionPending = false;
    int32_t LastWidth = -1;
    int32_t LastHeight = -1;
    double LastScale = 0;
    int32_t LoadCounter = 0;
    float ScrollbarOpacity = 0;  // 0..1
    bool ScrollbarHover = false;
    TGlimmetViewTimer FadeTimer;      // 50 ms
    TGlimmetViewTimer AnimationTimer;  // 15 ms until rescheduled
    std::vector<std::unique_ptr<TGlimmetAnimationCursorBase>> AnimationCursors;
    TGlimmetViewNotifyEvent OnBeforeParse, OnAfterParse, OnBeforePaint, OnAfterPaint, OnScrollChanged;
    TGlimmetControlBase* Sender = nullptr;
    TGlimmetHtmlViewHost Host;

    // ---- Loading and settings
    // Sets BaseUrl (also the container's), empties the container's style-sheet cache, takes
    // the text as Lines and loads. Raises EGlimmetBinaryContent for binary text.
    void LoadHtml(std::string_view text, std::string_view baseUrl);
    void LoadDocument();
    void SetLines(const std::vector<std::string>& lines);
    // Loads when Lines holds at least one line.
    void ReloadIfLines();
    void SetBaseUrl(const std::string& url);
    void SetUserCss(const std::string& text);
    // Clamped to 0.25..4; a change lays out again.
    void SetZoom(double zoom);
    TGlimmetColorScheme GetColorScheme() const;
    void SetColorScheme(TGlimmetColorScheme scheme);
    TGlimmetClickTrigger GetClickTrigger() const;
    void SetClickTrigger(TGlimmetClickTrigger trigger);
    // The picture is found by a src of '#' and the name.
    void AddImage(const std::string& name, rtl::TStream& stream);
    // The text of Lines: every line followed by a line feed.
    [[nodiscard]] std::string LinesText() const;
    // The lines of a text split at CR LF, LF and CR (a last line feed ends the last line).
    [[nodiscard]] static std::vector<std::string> SplitLines(std::string_view text);

    // ---- Window events
    void Resize();
    // dirty: the rectangle to repaint, in device pixels.
    void Paint(TGlimmetPaintTarget dc, const TGlimmetPosition& dirty);
    // The caret timer's tick (the control's 530 ms timer).
    void CaretBlink();
    // The host's timer of that kind expired.
    void TimerTick(TGlimmetViewTimerKind kind);
    void PauseAnimations();
    void ResumeAnimations();

    // ---- Input (device pixels)
    void MouseDown(bool leftButton, bool doubleClick, float x, float y);
    void MouseMove(float x, float y);
    void MouseUp(bool leftButton, float x, float y);
    void MouseLeave();
    // delta: multiples of 120 per notch; true when handled.
    bool MouseWheel(int32_t delta, bool control, float x, float y);
    // key: virtual-key code; shift: the document's shift state bits.
    bool KeyDown(uint16_t key, uint32_t shift, bool control);
    // One typed character as UTF-8 text.
    bool KeyPress(std::string_view text);

    // ---- Scrolling and geometry, shared by painting and input
    // Zoom x the host's DPI scale (Zoom alone without the callback).
    [[nodiscard]] double Scale() const;
    [[nodiscard]] float ClientWidth() const;   // device pixels, 0 without the callback
    [[nodiscard]] float ClientHeight() const;  // device pixels, 0 without the callback
    [[nodiscard]] float ViewWidth() const;     // CSS pixels
    [[nodiscard]] float ViewHeight() const;    // CSS pixels
    [[nodiscard]] bool ScrollbarVisible() const;
    [[nodiscard]] TGlimmetScrollbarGeometry ScrollbarGeometry(float vw, float vh) const;
    // Limited to DocumentHeight - the view height once laid out, then to at least 0; a change
    // raises OnScrollChanged and invalidates.
    void SetScrollTop(float y);
    // Limits ScrollTop to max(0, DocumentHeight - h); raises OnScrollChanged, no invalidation.
    void ClampScrollTop(float h);
    void Invalidate();
    // A box in document coordinates, moved up by ScrollTop and scaled; the whole view without
    // the InvalidateRect callback.
    void InvalidateDocumentBox(const TGlimmetPosition& box);
    // The bar area in device pixels (a fade or hover change).
    void InvalidateBarArea();
    // CaretVisible and a new blink period (after keyboard and mouse activity).
    void ShowCaret();
    // Whether the document's focused element takes the caret (an editable field).
    [[nodiscard]] bool FocusedTakesCaret() const;
    // The host's clock.
    [[nodiscard]] uint64_t Now() const;
    // Stops the selection autoscroll: timer, step and level.
    void StopAutoscroll();

    // ---- Handler nesting
    void EnterHandler() { ++Nesting; }
    // Frees the deferred objects when the outermost handler ends.
    void LeaveHandler();

    // ---- Container events and animations
    void HandleAnchorClick(TGlimmetElement* element, const std::string& url);
    bool HandleElementClick(TGlimmetElement* element);
    void HandleFetchUrl(const std::string& url, rtl::TStream& stream, bool& success);
    TGlimmetAnimationCursorBase* StartImageAnimation(TGlimmetElement* element, TGlimmetAnimatedImage* image);
    TGlimmetAnimationCursorBase* StartSvgAnimation(TGlimmetElement* element,
                                                   std::unique_ptr<TGlimmetSvgAnimTimeline> timeline);
    void StopAnimation(TGlimmetAnimationCursorBase* cursor);
    [[nodiscard]] bool AnimationInUse(const TGlimmetAnimatedImage& image) const;
    // The timer set to the earliest due cursor, at least 15 ms ahead; stopped when none is due.
    void RescheduleAnimations(uint64_t now);
    void AnimationTick();

    // ---- Input helpers (defined with the input entry points)
    // Autoscroll check while selecting: y and h in CSS pixels, d the sideways move.
    void AutoscrollCheck(int32_t y, float h, int32_t d);
    void AutoscrollTick();
    // Mode 2: the bar at full opacity, the fade stopped.
    void ShowScrollbar();
    void StartFade();
    void FadeTick();

private:
    // Releases the document and the renderer: freed now, or deferred while a handler runs.
    void ReleaseDocument();
    void MediaChanged();
    void LayoutIfNeeded(float vw, float vh);
    void PaintScrollbar(const TGlimmetPosition& clip, float vw, float vh);
    void LoadSvg(const std::string& text);
    void LoadHtmlDocument(const std::string& text, int32_t loadNumber);
    // The element of an in-page fragment, also under its percent-decoded name.
    TGlimmetElement* FindAnchorTarget(std::string_view name) const;
    void JumpToAnchor(std::string_view name);
};

}  // namespace quenvail::html
