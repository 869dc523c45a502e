// The native container's life, its forwarding to the canvas, list markers, background
// layers, text transforms and the media features.

#include "html/view/Glimmet.NativeContainer.h"

#include <glib.h>

#include <algorithm>
#include <string>

#include "html/base/Glimmet.ScopeExit.h"
#include "html/dom/Glimmet.Element.h"
#include "html/svg/Glimmet.SvgRenderer.h"
#include "platform/os/OSUtil.h"

namespace quenvail::html {

namespace {

// Where a quarter circle's Bezier control points lie, as a share of the radius from the
// corner point.
constexpr float kCornerControl = 1.0f - 0.5522848f;

// Paints inside a saved state clipped to the layer's clip box and radii; the state is
// restored however the painting ends.
template <typename TPaint>
void PaintInLayerClip(TGlimmetCanvas& canvas, const TGlimmetBackgroundLayer& layer, TPaint paint) {
    // The guard is made after SaveState and before PushClip, so the state is restored even if
    // PushClip or paint throws, and the clip goes with it.
    canvas.SaveState();
    const TOnScopeExit restore([&canvas] { canvas.RestoreState(); });
    canvas.PushClip(layer.ClipBox, layer.BorderRadii);
    paint();
}

bool AnyRadius(const TGlimmetBorderRadii& r) {
    return r.topLeftX > 0 || r.topLeftY > 0 || r.topRightX > 0 || r.topRightY > 0 || r.bottomRightX > 0 ||
           r.bottomRightY > 0 || r.bottomLeftX > 0 || r.bottomLeftY > 0;
}

// The box's rounded outline as the canvas's current path.
void AddRoundedOutline(TGlimmetCanvas& canvas, const TGlimmetPosition& box, const TGlimmetBorderRadii& r) {
    // Runs from the end of the top-left corner along the top, down the right side and back. In a
    // box 100 wide at 0,0 with radii of 10, the top-right curve goes from 90,0 to 100,10 with
    // control points near 95.5,0 and 100,4.5. A zero radius shrinks its curve to the corner point.
    const float x = box.x, y = box.y, w = box.width, h = box.height, k = kCornerControl;
    canvas.BeginPath();
    canvas.MoveTo(x + r.topLeftX, y);
    canvas.LineTo(x + w - r.topRightX, y);
    canvas.CurveTo(x + w - k * r.topRightX, y, x + w, y + k * r.topRightY, x + w, y + r.topRightY);
    canvas.LineTo(x + w, y + h - r.bottomRightY);
    canvas.CurveTo(x + w, y + h - k * r.bottomRightY, x + w - k * r.bottomRightX, y + h, x + w - r.bottomRightX,
                   y + h);
    canvas.LineTo(x + r.bottomLeftX, y + h);
    canvas.CurveTo(x + k * r.bottomLeftX, y + h, x, y + h - k * r.bottomLeftY, x, y + h - r.bottomLeftY);
    canvas.LineTo(x, y + r.topLeftY);
    canvas.CurveTo(x, y + k * r.topLeftY, x + k * r.topLeftX, y, x + r.topLeftX, y);
    canvas.ClosePath();
}

// The text in GLib's Unicode upper or lower case. GLib reads whole sequences by their lead
// byte, so ill-formed bytes are first replaced by U+FFFD.
std::string ChangeCase(std::string_view text, bool upper) {
    const auto length = static_cast<gssize>(text.size());
    // valid stays null for well-formed text, which is then read in place by its length; otherwise
    // it is a repaired, zero-terminated copy, hence the -1 below. Given a length, g_utf8_validate
    // also rejects embedded zero bytes, so such text is repaired too.
    gchar* valid = g_utf8_validate(text.data(), length, nullptr) ? nullptr : g_utf8_make_valid(text.data(), length);
    const gchar* source = valid != nullptr ? valid : text.data();
    const gssize sourceLength = valid != nullptr ? -1 : length;
    gchar* changed = upper ? g_utf8_strup(source, sourceLength) : g_utf8_strdown(source, sourceLength);
    std::string result = changed != nullptr ? std::string(changed) : std::string(text);
    g_free(changed);
    g_free(valid);
    return result;
}

// The length of the UTF-8 sequence led by the byte, 1 for a stray byte or a sequence cut
// short by the end of the text.
size_t SequenceLength(unsigned char lead, size_t remaining) {
    // Judges by the lead byte alone: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4,
    // while a continuation byte such as 0x80 gives 1. TransformText checks the bytes that follow.
    const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
    // 0xE2 with two bytes left gives 1 and not 3, so the caller does not reach past the text.
    return length <= remaining ? length : 1;
}

// Space, tab, line feed, carriage return and form feed. The lead byte of a longer sequence gives
// false, so a no-break space does not start a new word.
bool IsWordBreak(unsigned char c) { return c == 32 || c == 9 || c == 10 || c == 13 || c == 12; }

}  // namespace

TGlimmetNativeContainer::TGlimmetNativeContainer(TGlimmetCanvas* canvas) : canvas_(canvas) {}

TGlimmetNativeContainer::~TGlimmetNativeContainer() {
    // Retired animations go even if the owner still reports them in use, since no later sweep will
    // come.
    ReleaseRetiredAnimations(true);
    for (auto& [key, image] : animatedImages_) ReleaseFrames(*image);
    // LoadImage keeps animated pictures out of imageCache_, so this loop does not free again the
    // frames released above.
    if (canvas_ != nullptr)
        for (const auto& [key, handle] : imageCache_) canvas_->FreeImage(handle);
}

// ---- Fonts and text

void TGlimmetNativeContainer::DeleteFont(TGlimmetFont font) { canvas_->FreeFont(font); }

void TGlimmetNativeContainer::RemoveWebFont(void* handle) {
    // The handle is not dereferenced: its bits are the canvas's own font handle, turned back
    // through uintptr_t.
    canvas_->RemoveMemoryFont(static_cast<TGlimmetMemoryFont>(reinterpret_cast<uintptr_t>(handle)));
}

float TGlimmetNativeContainer::TextWidth(std::string_view text, TGlimmetFont font) {
    return canvas_->TextWidth(text, font);
}

// The paint target is ignored here and in the other drawing methods; what they draw goes to
// canvas_.
void TGlimmetNativeContainer::DrawText(TGlimmetPaintTarget, std::string_view text, TGlimmetFont font,
                                       const TGlimmetWebColor& color, const TGlimmetPosition& box) {
    canvas_->DrawText(text, font, color, box.x, box.y, box.width, box.height);
}

float TGlimmetNativeContainer::PtToPx(float points) { return canvas_->PtToPx(points); }

void TGlimmetNativeContainer::DrawListMarker(TGlimmetPaintTarget, const TGlimmetListMarker& marker) {
    const TGlimmetPosition& box = marker.Pos;
    // Taking the smaller side keeps circles round and squares square: a box of 8 by 6 gives a
    // marker of 6 by 6 at the box's top left corner.
    const float size = std::min(box.width, box.height);
    switch (marker.MarkerType) {
        case 1: canvas_->DrawEllipse(marker.Color, box.x, box.y, size, size, 1); break;
        case 2: canvas_->FillEllipse(marker.Color, box.x, box.y, size, size); break;
        case 3: canvas_->FillRect(marker.Color, box.x, box.y, size, size); break;
        default:
            // Every other marker type is written as a decimal number and a dot, so Index 3 draws
            // "3."; without a font nothing is drawn.
            if (marker.Font != 0)
                canvas_->DrawText(std::to_string(marker.Index) + ".", marker.Font, marker.Color, box.x, box.y,
                                  box.width, box.height);
            break;
    }
}

// 2 gives upper case, 3 lower case, and 1 raises the first code point of each word; any other
// value leaves the text alone. The word mode edits in place, one code point at a time, so "red
// ink" becomes "Red Ink".
void TGlimmetNativeContainer::TransformText(std::string& text, uint8_t transform) {
    if (transform == 2 || transform == 3) {
        text = ChangeCase(text, transform == 2);
        return;
    }
    if (transform != 1) return;
    bool wordStart = true;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = SequenceLength(lead, text.size() - i);
        // A byte that starts no well-formed code point is passed over alone and keeps its case.
        const bool wellFormed = g_utf8_validate(text.data() + i, static_cast<gssize>(length), nullptr);
        // When 0xC3 is followed by "a", the pair is not well formed, so only 0xC3 is passed over
        // and "a" is looked at next.
        if (!wellFormed) length = 1;
        const std::string_view codePoint = std::string_view(text).substr(i, length);
        if (wordStart && lead > 32 && wellFormed) {
            const std::string upper = ChangeCase(codePoint, true);
            if (upper != codePoint) {
                // codePoint is a view into text and must not be used after this replacement. The
                // length is then taken from the new bytes so that i lands on the next original
                // character: for U+0131 it goes from 2 to 1.
                text.replace(i, length, upper);
                length = upper.size();
            }
        }
        wordStart = IsWordBreak(lead);
        i += length;
    }
}

// ---- Backgrounds

void TGlimmetNativeContainer::DrawBackgroundImage(TGlimmetPaintTarget, const TGlimmetBackgroundLayer& layer,
                                                  std::string_view url, std::string_view baseUrl,
                                                  TGlimmetImageHandle image, double animationTime) {
    // A handle passed by the caller is used as it is; the URL is loaded only when the handle is 0.
    if (image == 0) image = LoadImage(url, baseUrl);
    if (image == 0) return;
    // The time has to be set before the draw calls below, which receive only the handle. A bitmap
    // has no renderer and skips this.
    if (TGlimmetSvgRendererBase* svg = SvgRendererOf(image)) svg->SetAnimationTime(animationTime);
    const TGlimmetPosition& rect = layer.ImageRect;
    // The negated comparisons refuse NaN along with zero and negative sizes.
    if (!(rect.width > 0) || !(rect.height > 0)) return;
    // 0 repeats along both axes, 1 only across and 2 only down; any other value draws the picture
    // once.
    const bool repeatX = layer.Repeat == 0 || layer.Repeat == 1;
    const bool repeatY = layer.Repeat == 0 || layer.Repeat == 2;
    PaintInLayerClip(*canvas_, layer, [&] {
        if (AnyRadius(layer.BorderRadii)) {
            // This path clip is set inside the state saved by PaintInLayerClip, so the same
            // restore removes it.
            AddRoundedOutline(*canvas_, layer.ClipBox, layer.BorderRadii);
            canvas_->ClipToPath(false);
        }
        if (!repeatX && !repeatY) {
            canvas_->DrawImage(image, rect.x, rect.y, rect.width, rect.height);
            return;
        }
        // The tiles cover the clip box along a repeating axis, one tile's extent along the other.
        TGlimmetPosition area = layer.ClipBox;
        if (!repeatX) {
            area.x = rect.x;
            area.width = rect.width;
        }
        // With Repeat 1, a clip box 300 wide and 200 high, and an image rectangle 20 high at y 10,
        // the area is 300 wide but only 20 high from y 10: a single row of tiles.
        if (!repeatY) {
            area.y = rect.y;
            area.height = rect.height;
        }
        canvas_->DrawImageTiled(image, rect.x, rect.y, rect.width, rect.height, area.x, area.y, area.width,
                                area.height);
    });
}

void TGlimmetNativeContainer::DrawSolidColor(TGlimmetPaintTarget, const TGlimmetBackgroundLayer& layer,
                                             const TGlimmetWebColor& color) {
    if (color.alpha == 0) return;
    const TGlimmetPosition& box = layer.BorderBox;
    const auto fill = [&] { canvas_->FillRoundRect(layer.BorderRadii, color, box.x, box.y, box.width, box.height); };
    // Painted over the border box, the clip would only repeat the fill's own outline.
    const TGlimmetPosition& clip = layer.ClipBox;
    // An exact comparison will do: boxes that differ slightly take the clipped path, which only
    // costs the extra state.
    if (clip.x == box.x && clip.y == box.y && clip.width == box.width && clip.height == box.height)
        fill();
    else
        PaintInLayerClip(*canvas_, layer, fill);
}

// Gradients fill the layer's image rectangle.
void TGlimmetNativeContainer::DrawLinearGradient(TGlimmetPaintTarget, const TGlimmetBackgroundLayer& layer,
                                                 const TGlimmetLinearGradientLayer& gradient) {
    const TGlimmetPosition& r = layer.ImageRect;
    // The image rectangle sets where the gradient is laid out, while the clip box decides how much
    // of it shows.
    PaintInLayerClip(*canvas_, layer,
                     [&] { canvas_->FillLinearGradient(layer.BorderRadii, gradient, r.x, r.y, r.width, r.height); });
}

void TGlimmetNativeContainer::DrawRadialGradient(TGlimmetPaintTarget, const TGlimmetBackgroundLayer& layer,
                                                 const TGlimmetRadialGradientLayer& gradient) {
    const TGlimmetPosition& r = layer.ImageRect;
    PaintInLayerClip(*canvas_, layer,
                     [&] { canvas_->FillRadialGradient(layer.BorderRadii, gradient, r.x, r.y, r.width, r.height); });
}

void TGlimmetNativeContainer::DrawConicGradient(TGlimmetPaintTarget, const TGlimmetBackgroundLayer& layer,
                                                const TGlimmetConicGradientLayer& gradient) {
    const TGlimmetPosition& r = layer.ImageRect;
    PaintInLayerClip(*canvas_, layer,
                     [&] { canvas_->FillConicGradient(layer.BorderRadii, gradient, r.x, r.y, r.width, r.height); });
}

void TGlimmetNativeContainer::DrawBorders(TGlimmetPaintTarget, const TGlimmetBorders& borders,
                                          const TGlimmetPosition& box, bool root) {
    canvas_->DrawBorders(borders, box, root);
}

// ---- Events

void TGlimmetNativeContainer::OnAnchorClick(std::string_view url, TGlimmetElement* element) {
    // Without a handler a click on a link does nothing here; the container does not follow the URL
    // itself.
    if (OnAnchorClickEvent) OnAnchorClickEvent(*this, element, std::string(url));
}

bool TGlimmetNativeContainer::OnElementClick(TGlimmetElement* element) {
    return OnElementClickEvent ? OnElementClickEvent(*this, element) : false;
}

TGlimmetAnimationCursorBase* TGlimmetNativeContainer::StartImageAnimation(TGlimmetElement* element,
                                                                          TGlimmetAnimatedImage* animation) {
    // The handler is not called for a null animation. The nullptr given then, or when no handler
    // is set, may be passed to StopAnimations, which ignores it.
    return animation != nullptr && OnStartImageAnimation ? OnStartImageAnimation(*this, element, animation)
                                                         : nullptr;
}

void TGlimmetNativeContainer::StopAnimations(TGlimmetAnimationCursorBase* cursor) {
    if (cursor != nullptr && OnStopAnimation) OnStopAnimation(*this, cursor);
}

TGlimmetAnimationCursorBase* TGlimmetNativeContainer::StartSvgAnimation(
    TGlimmetElement* element, std::unique_ptr<TGlimmetSvgAnimTimeline> timeline) {
    // The timeline goes to one taker, the owner's handler if set and otherwise the base class, and
    // must not be used here after the move.
    if (OnStartSvgAnimation) return OnStartSvgAnimation(*this, element, std::move(timeline));
    return TGlimmetContainer::StartSvgAnimation(element, std::move(timeline));
}

std::unique_ptr<TGlimmetSvgAnimTimeline> TGlimmetNativeContainer::CreateImageTimeline(std::string_view url,
                                                                                      std::string_view baseUrl) {
    // A picture not loaded yet is loaded here. A failure's 0 comes back from SvgRendererOf as
    // nullptr, so it needs no test of its own.
    const TGlimmetSvgRendererBase* svg = SvgRendererOf(LoadImage(url, baseUrl));
    return svg != nullptr ? svg->CreateTimeline() : nullptr;
}

// The canvas answers an SVG picture's renderer as its base class, and nothing for bitmaps.
TGlimmetSvgRendererBase* TGlimmetNativeContainer::SvgRendererOf(TGlimmetImageHandle image) const {
    return image == 0 ? nullptr : static_cast<TGlimmetSvgRendererBase*>(canvas_->GetImageObject(image));
}

// ---- Drawing state

void TGlimmetNativeContainer::PushOpacity(float opacity) { canvas_->PushOpacity(opacity); }
void TGlimmetNativeContainer::PopOpacity() { canvas_->PopOpacity(); }

void TGlimmetNativeContainer::SetClip(const TGlimmetPosition& box, const TGlimmetBorderRadii& radii) {
    // Saved first because DelClip removes the clip by restoring the state. Each SetClip therefore
    // needs its DelClip, properly nested with SaveState and RestoreState, which work on the same
    // canvas state.
    canvas_->SaveState();
    canvas_->PushClip(box, radii);
}

void TGlimmetNativeContainer::DelClip() { canvas_->RestoreState(); }
void TGlimmetNativeContainer::SaveState() { canvas_->SaveState(); }
void TGlimmetNativeContainer::RestoreState() { canvas_->RestoreState(); }

void TGlimmetNativeContainer::SetTransform(float a, float b, float c, float d, float e, float f) {
    canvas_->SetMatrix(a, b, c, d, e, f);
}

bool TGlimmetNativeContainer::SupportsTransforms() { return canvas_->SupportsTransforms(); }

void TGlimmetNativeContainer::FillRect(TGlimmetPaintTarget, const TGlimmetPosition& box,
                                       const TGlimmetWebColor& color) {
    canvas_->FillRect(color, box.x, box.y, box.width, box.height);
}

void TGlimmetNativeContainer::DrawLine(TGlimmetPaintTarget, float x1, float y1, float x2, float y2,
                                       const TGlimmetWebColor& color, float width, uint8_t dash) {
    canvas_->DrawLine(color, dash, x1, y1, x2, y2, width);
}

// ---- Viewport, media and language

void TGlimmetNativeContainer::GetViewport(TGlimmetPosition& viewport) {
    viewport = MakePosition(0, 0, ViewportWidth, ViewportHeight);
}

void TGlimmetNativeContainer::GetMediaFeatures(TGlimmetMediaFeatures& features) {
    features.Clear();
    features.mediaType = MediaType;
    // The device size is answered with the viewport's, so queries on width and device width agree.
    features.width = features.deviceWidth = ViewportWidth;
    features.height = features.deviceHeight = ViewportHeight;
    // These four values are fixed and do not follow the real display.
    features.color = 8;
    features.colorIndex = 0;
    features.monochrome = 0;
    features.resolution = 96;
    switch (ColorScheme) {
        case TGlimmetColorScheme::pcsLight: features.darkColorScheme = false; break;
        case TGlimmetColorScheme::pcsDark: features.darkColorScheme = true; break;
        default: {
            // Without a desktop no window colour is installed: the page counts as light.
            const os::TOSUtil& util = os::GetOSUtil();
            // The source is tested first, so IsDarkWindowColor is not asked when none is
            // installed.
            features.darkColorScheme = util.WindowColorSource && util.IsDarkWindowColor();
            break;
        }
    }
}

std::unique_ptr<TGlimmetElement> TGlimmetNativeContainer::CreateElement(std::string_view,
                                                                       const TGlimmetHtmlAttributes&,
                                                                       TGlimmetDocument*) {
    return nullptr;
}

void TGlimmetNativeContainer::GetLanguage(std::string& language, std::string& culture) {
    language = "en";
    // Cleared so that no earlier value is left in the caller's string.
    culture.clear();
}

}  // namespace quenvail::html
