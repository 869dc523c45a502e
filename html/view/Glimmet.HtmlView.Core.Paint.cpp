// Painting, the scroll position and the overlay scroll bar's geometry.
#include <algorithm>
#include <cmath>

#include "html/base/Glimmet.Borders.h"
#include "html/base/Glimmet.ScopeExit.h"
#include "html/canvas/Glimmet.Canvas.h"
#include "html/dom/Glimmet.Document.h"
#include "html/svg/Glimmet.SvgRenderer.Canvas.h"
#include "html/view/Glimmet.HtmlView.Core.h"
#include "html/view/Glimmet.NativeContainer.h"

namespace quenvail::html {

// ---- Sizes

double TGlimmetHtmlViewCore::Scale() const {
    return Host.GetDpiScale ? Zoom * static_cast<double>(Host.GetDpiScale()) : Zoom;
}

float TGlimmetHtmlViewCore::ClientWidth() const { return Host.GetClientWidth ? Host.GetClientWidth() : 0; }

float TGlimmetHtmlViewCore::ClientHeight() const { return Host.GetClientHeight ? Host.GetClientHeight() : 0; }

float TGlimmetHtmlViewCore::ViewWidth() const { return static_cast<float>(ClientWidth() / Scale()); }

// At Zoom 2 and a DPI scale of 1.5, a client 1200 device pixels high gives a view of 400 CSS
// pixels.
float TGlimmetHtmlViewCore::ViewHeight() const { return static_cast<float>(ClientHeight() / Scale()); }

uint64_t TGlimmetHtmlViewCore::Now() const { return Host.Now ? Host.Now() : GetPreciseTickMs(); }

// ---- Scroll bar

bool TGlimmetHtmlViewCore::ScrollbarVisible() const {
    switch (ScrollbarSettings->Mode) {
        case TGlimmetScrollbarMode::smNever: return false;
        case TGlimmetScrollbarMode::smAutoHide: return ScrollbarOpacity > 0;
        default: return true;
    }
}

// For a view of 300 x 400, a document 1600 high, width 4 and margin 2, the bar area starts at x =
// 292 and is 8 wide, the track is 396 long and the thumb 396 x 400 / 1600 = 99. At ScrollTop 600,
// half of the 1200 that can be scrolled, the thumb's top is 2 + 0.5 x 297 = 150.5.
TGlimmetScrollbarGeometry TGlimmetHtmlViewCore::ScrollbarGeometry(float vw, float vh) const {
    const auto w = static_cast<float>(ScrollbarSettings->Width);
    const auto m = static_cast<float>(ScrollbarSettings->Margin);
    const float h = DocumentHeight;
    TGlimmetScrollbarGeometry g;
    g.BarArea = MakePosition(vw - w - 2 * m, 0, w + 2 * m, vh);
    g.TrackLength = vh - 2 * m;
    // The thumb never outgrows its track, also when the track is shorter than the smallest
    // thumb.
    const float proportional = h > 0 ? g.TrackLength * vh / h : g.TrackLength;
    g.ThumbLength = std::min(std::max(proportional, static_cast<float>(ScrollbarSettings->MinThumbSize)),
                             std::max(g.TrackLength, 0.0f));
    // At the largest ScrollTop the thumb ends exactly at the end of the track. A document that
    // fits the view has no scroll range, so the thumb rests at the margin and no division by zero
    // can occur.
    g.ThumbTop = h - vh > 0 ? m + ScrollTop / (h - vh) * (g.TrackLength - g.ThumbLength) : m;
    g.ThumbLeft = vw - w - m;
    return g;
}

void TGlimmetHtmlViewCore::PaintScrollbar(const TGlimmetPosition& clip, float vw, float vh) {
    if (DocumentHeight <= vh || !ScrollbarVisible()) return;
    const TGlimmetScrollbarGeometry g = ScrollbarGeometry(vw, vh);
    if (!TGlimmetPosition::Intersects(g.BarArea, clip)) return;
    const TGlimmetScrollbarSettings& s = *ScrollbarSettings;
    const bool fading = s.Mode == TGlimmetScrollbarMode::smAutoHide;
    const auto faded = [&](TGlimmetWebColor colour) {
        // Half opacity turns an alpha of 160 into 80. The opacity counts only in the auto-hide
        // mode; otherwise the colours are used as set.
        if (fading) colour.alpha = static_cast<uint8_t>(std::lround(colour.alpha * std::clamp(ScrollbarOpacity, 0.0f, 1.0f)));
        return colour;
    };
    const auto w = static_cast<float>(s.Width);
    if (s.TrackColor.alpha != 0)
        Canvas->FillRect(faded(s.TrackColor), g.ThumbLeft, static_cast<float>(s.Margin), w, g.TrackLength);
    // A radius of half the width makes both ends of the thumb semicircles.
    const float r = w * 0.5f;
    TGlimmetBorderRadii radii;
    radii.topLeftX = radii.topLeftY = radii.topRightX = radii.topRightY = r;
    radii.bottomRightX = radii.bottomRightY = radii.bottomLeftX = radii.bottomLeftY = r;
    Canvas->FillRoundRect(radii, faded(s.ThumbColor), g.ThumbLeft, g.ThumbTop, w, g.ThumbLength);
}

// ---- Scroll position

void TGlimmetHtmlViewCore::SetScrollTop(float y) {
    // While a layout is due DocumentHeight may be out of date, so only the lower bound applies and
    // LayoutIfNeeded limits the position later. The lower bound comes second because a document
    // shorter than the view makes the upper one negative.
    if (!NeedsLayout && Host.GetClientHeight) y = std::min(y, DocumentHeight - ViewHeight());
    y = std::max(y, 0.0f);
    if (y == ScrollTop) return;
    // Stored before the event, so a handler that reads the position gets the new one, and setting
    // the same value again from there ends at the comparison above.
    ScrollTop = y;
    if (OnScrollChanged) OnScrollChanged(Sender);
    Invalidate();
}

void TGlimmetHtmlViewCore::ClampScrollTop(float h) {
    // With a document 1000 high and h = 400, a position of 700 drops to 600, while 500 stays and
    // raises no event.
    const float limit = std::max(0.0f, DocumentHeight - h);
    if (ScrollTop <= limit) return;
    ScrollTop = limit;
    if (OnScrollChanged) OnScrollChanged(Sender);
}

// ---- Invalidation

void TGlimmetHtmlViewCore::Invalidate() {
    if (Host.Invalidate) Host.Invalidate();
}

void TGlimmetHtmlViewCore::InvalidateDocumentBox(const TGlimmetPosition& box) {
    if (!Host.InvalidateRect) {
        Invalidate();
        return;
    }
    const auto scale = static_cast<float>(Scale());
    // A box at y = 500 with ScrollTop 300 and scale 2 lands at device y = 400.
    Host.InvalidateRect(MakePosition(box.x * scale, (box.y - ScrollTop) * scale, box.width * scale, box.height * scale));
}

void TGlimmetHtmlViewCore::InvalidateBarArea() {
    // The bar is fixed to the view and does not move with the document, so ScrollTop plays no part
    // in this conversion.
    const TGlimmetPosition bar = ScrollbarGeometry(ViewWidth(), ViewHeight()).BarArea;
    if (!Host.InvalidateRect) {
        Invalidate();
        return;
    }
    const auto scale = static_cast<float>(Scale());
    Host.InvalidateRect(MakePosition(bar.x * scale, bar.y * scale, bar.width * scale, bar.height * scale));
}

// ---- Painting

void TGlimmetHtmlViewCore::LayoutIfNeeded(float vw, float vh) {
    if (!NeedsLayout || !Document) return;
    Container->ViewportWidth = std::round(vw);
    Container->ViewportHeight = std::round(vh);
    TGlimmetDocument* document = Document.get();
    // While Paint's nesting scope is open a replaced document is only deferred, not freed. Its
    // address therefore cannot be reused by the new one, and the pointer comparison below is
    // reliable.
    document->Render(std::round(vw));
    // A handler reached during layout may have loaded another page.
    if (Document.get() != document) return;
    const float height = document->ContentHeight();
    if (height != DocumentHeight) {
        DocumentHeight = height;
        // NeedsLayout is still set here, so a handler that calls SetScrollTop is not held to the
        // upper limit; ClampScrollTop below corrects the position before anything is drawn.
        if (OnScrollChanged) OnScrollChanged(Sender);
    }
    NeedsLayout = false;
    ClampScrollTop(vh);
}

void TGlimmetHtmlViewCore::Paint(TGlimmetPaintTarget dc, const TGlimmetPosition& dirty) {
    // Opened before the first event, so a handler that loads another page cannot free the document
    // this paint is using.
    TNestingScope nesting(*this);
    if (OnBeforePaint) OnBeforePaint(Sender);
    if (Canvas != nullptr) {
        const double scale = Scale();
        const auto s = static_cast<float>(scale);
        Canvas->SetScale(s);
        Canvas->BeginPaint(dc);
        // Ends the canvas's paint before OnAfterPaint is raised, and also when layout or drawing
        // throws.
        const TOnScopeExit endPaint([this] { Canvas->EndPaint(); });
        const float vw = ViewWidth();
        const float vh = ViewHeight();
        const TGlimmetPosition clip = MakePosition(dirty.x / s, dirty.y / s, dirty.width / s, dirty.height / s);
        const TGlimmetWebColor background = Host.GetBackgroundColor ? Host.GetBackgroundColor() : WhiteColor;
        if (SvgRenderer) {
            // The renderer draws the full view and not just the dirty part, so the background is
            // refilled over the same area.
            Canvas->FillRect(background, 0, 0, vw, vh);
            if (SvgAnimation != nullptr)
                if (const auto* timed = dynamic_cast<const TGlimmetTimedAnimationCursor*>(SvgAnimation))
                    SvgRenderer->SetAnimationTime(timed->CurrentTime());
            SvgRenderer->Render(0, 0, vw, vh);
        } else {
            Canvas->FillRect(background, clip.x, clip.y, clip.width, clip.height);
            LayoutIfNeeded(vw, vh);
            // If a handler replaced the page during layout, NeedsLayout is still set; the new page
            // is then left to the next paint instead of being drawn without a layout.
            if (Document && !NeedsLayout) Document->Draw(nullptr, 0, -ScrollTop, clip);
            PaintScrollbar(clip, vw, vh);
        }
    }
    if (OnAfterPaint) OnAfterPaint(Sender);
}

}  // namespace quenvail::html
