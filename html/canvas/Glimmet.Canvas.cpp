/*
 * Supplies what drawing backends share, built on a few virtual primitives such as MeasureText,
 * CreateFont, DrawImage and BeginOffscreen. Fonts and text widths are cached per canvas, saved
 * states are counted, and a tiled image is broken down into DrawImage calls, with small tiles
 * first gathered in an off-screen bitmap. Pictures and animations are decoded and turned into
 * image handles; the way out runs from ReadPixels to a PNG or BMP writer. Optional abilities have
 * defaults that do nothing or report failure, so a backend overrides just those it has. Gradient
 * path fills come down to a clip and a box fill between SaveState and RestoreState.
 */
#include "html/canvas/Glimmet.Canvas.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "html/base/Glimmet.ScopeExit.h"
#include "html/canvas/Glimmet.ImageDecoders.h"
#include "html/canvas/Glimmet.PixelExport.h"

namespace quenvail::html {

namespace {

// Atomic because canvases may be made on several threads, and two of them must not get the same
// number.
std::atomic<uint32_t> canvasCounter{0};

// A box far larger than any page, for fills that the clip alone bounds.
constexpr float kHugeBoxOrigin = -1000000;
// With the origin at -1000000 the box reaches from -1000000 to 1000000 on both axes.
constexpr float kHugeBoxSize = 2000000;

// Tiling: beyond this many tiles the tile is first repeated into a bigger one.
constexpr double kPreTileThreshold = 4096;
// Bounds both the tiles repeated along one side of the bitmap and the width or height, in user
// units, that they are meant to cover.
constexpr double kPreTileMaxPixels = 256;
constexpr double kOffscreenMaxSide = 4096;
constexpr double kTooManyTiles = 1000000;
constexpr double kStretchTilesAbove = 1000;
// With the 2 that DrawImageTiled adds for cut tiles at the ends, 998 comes to 1000 per axis, so
// two stretched axes stay at the 1000000 tile limit.
constexpr double kStretchedTileCount = 998;

// Clips to the current path inside a saved state and fills the clip with the gradient:
// over its own unit box (with a margin) when it carries a matrix, else over a huge box.
template <typename TFill>
void FillPathWithGradient(TGlimmetCanvas& canvas, const TGlimmetGradientBase& gradient, bool evenOdd,
                          const TFill& fill) {
    canvas.SaveState();
    const TOnScopeExit restore([&] { canvas.RestoreState(); });  // also when the fill raises
    // The clip has to come before SetMatrix: the path belongs to the matrix of the caller, while
    // the gradient's own matrix is meant for the fill alone. RestoreState then has both to undo.
    canvas.ClipToPath(evenOdd);
    if (gradient.hasTransform) {
        const TGlimmetMatrix& m = gradient.transform;
        canvas.SetMatrix(m.a, m.b, m.c, m.d, m.e, m.f);
        // The box runs from -1 to 2 on both axes, which is the unit square with a margin of one
        // unit on each side.
        fill(-1, -1, 3, 3);
    } else {
        fill(kHugeBoxOrigin, kHugeBoxOrigin, kHugeBoxSize, kHugeBoxSize);
    }
}

// Straight-alpha frame pixels to the premultiplied form canvas images take.
void Premultiply(std::vector<uint8_t>& pixels) {
    // The test on i + 3 leaves an incomplete last pixel untouched instead of reading past the end.
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const uint32_t a = pixels[i + 3];
        if (a == 255) continue;
        // The division rounds down: a colour value of 200 at alpha 128 becomes 25600 / 255 = 100.
        // Alpha 0 turns the colour to 0, and a result cannot exceed 255.
        for (size_t c = 0; c < 3; ++c) pixels[i + c] = static_cast<uint8_t>(pixels[i + c] * a / 255);
    }
}

}  // namespace

// Counts canvases ever made, since destroying one does not lower it.
uint32_t CanvasesCreated() { return canvasCounter.load(); }

// fetch_add answers the value before the addition, so the first canvas gets number 1.
TGlimmetCanvas::TGlimmetCanvas() : canvasNumber_(canvasCounter.fetch_add(1) + 1) {}

// Shared fonts are not handed back here: the derived part is already gone, and its DeleteFont with
// it. ReleaseSharedFonts has to do that while the canvas is still whole.
TGlimmetCanvas::~TGlimmetCanvas() = default;

// Handles that GetSharedFont gave out are dead after this; the next request for the same
// description makes a new font.
void TGlimmetCanvas::ReleaseSharedFonts() {
    // Moved out first: FreeFont may be overridden and must see a consistent table.
    auto fonts = std::move(sharedFonts_);
    // A moved-from container is valid but its content is unspecified, so it is emptied explicitly.
    sharedFonts_.clear();
    for (const auto& [key, shared] : fonts) FreeFont(shared.font);
}

// Measures each text once per font. The reference to the font's cache is held across MeasureText,
// which therefore must not free that font.
float TGlimmetCanvas::TextWidth(std::string_view text, TGlimmetFont font) {
    TWidthCache& cache = textWidthCache_[font];
    if (const auto hit = cache.find(text); hit != cache.end()) return hit->second;
    const float width = MeasureText(text, font);
    // A full cache is dropped as a whole rather than entry by entry, which bounds the memory
    // without keeping any record of use.
    if (cache.size() >= kTextWidthCacheLimit) cache.clear();
    cache.emplace(std::string(text), width);
    return width;
}

void TGlimmetCanvas::FreeFont(TGlimmetFont font) {
    // The widths go with the font, or a later font given the same handle would be answered with
    // the old one's widths. The shared font table is not touched, so a font from GetSharedFont
    // must not be freed singly.
    textWidthCache_.erase(font);
    DeleteFont(font);
}

// The canvas keeps ownership of the font, and equal keys share one handle.
TGlimmetFont TGlimmetCanvas::GetSharedFont(const TGlimmetFontDescription& description,
                                           TGlimmetFontMetrics& metrics) {
    std::string key = TGlimmetFontDescription::Key(description);
    if (const auto hit = sharedFonts_.find(key); hit != sharedFonts_.end()) {
        metrics = hit->second.metrics;
        return hit->second.font;
    }
    TGlimmetFontMetrics made;
    const TGlimmetFont font = CreateFont(description, made);
    // A failure is not remembered, so the next call tries CreateFont again.
    if (font != 0) sharedFonts_.emplace(std::move(key), TGlimmetSharedFont{font, made});
    metrics = made;
    return font;
}

std::unique_ptr<TGlimmetSurface> TGlimmetCanvas::NewSurface(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return nullptr;
    // Multiplied in 64 bits: 65536 by 65536 would overflow 32 bits and could slip under the limit.
    if (static_cast<int64_t>(width) * static_cast<int64_t>(height) > kMaxSurfacePixels) return nullptr;
    std::unique_ptr<TGlimmetSurface> surface = CreateSurface(width, height);
    // A surface without pixels counts as a failed one and is destroyed here, so callers have only
    // nullptr to test.
    if (surface && surface->Pixels() == nullptr) return nullptr;
    return surface;
}

void TGlimmetCanvas::DrawTextUnbounded(std::string_view text, TGlimmetFont font, const TGlimmetWebColor& colour,
                                       float x, float y) {
    DrawText(text, font, colour, x, y, kUnboundedTextBox, kUnboundedTextBox);
}

void TGlimmetCanvas::FillRoundRectUniform(const TGlimmetWebColor& colour, float x, float y, float width,
                                          float height, float radius) {
    const TGlimmetBorderRadii radii{radius, radius, radius, radius, radius, radius, radius, radius};
    FillRoundRect(radii, colour, x, y, width, height);
}

// The depth goes on counting past kMaxSavedStates, though nothing is stored there, so that
// restores stay paired with saves. Changes made in such an extra level last until the innermost
// stored level is restored.
void TGlimmetCanvas::SaveState() {
    if (savedStateDepth_ < kMaxSavedStates) DoSaveState();
    ++savedStateDepth_;
}

void TGlimmetCanvas::RestoreState() {
    // A restore without a matching save is ignored.
    if (savedStateDepth_ == 0) return;
    --savedStateDepth_;
    // Tested after the decrement, as SaveState tests before its increment, so both see the same
    // level number. With a limit of N, the save made at depth N stores nothing and its restore,
    // back at N, undoes nothing.
    if (savedStateDepth_ < kMaxSavedStates) DoRestoreState();
}

std::unique_ptr<TGlimmetSurface> TGlimmetCanvas::CreateSurface(int32_t, int32_t) { return nullptr; }

// The outputs are cleared as well, so a caller that ignores the answer finds no stale pointer or
// size.
bool TGlimmetCanvas::ReadPixels(uint8_t*& pixels, int32_t& width, int32_t& height, int32_t& stride) {
    pixels = nullptr;
    width = height = stride = 0;
    return false;
}

void TGlimmetCanvas::FreePixels(uint8_t*) {}
float TGlimmetCanvas::GetDeviceScale(TGlimmetPaintTarget) { return 1; }
bool TGlimmetCanvas::BeginSurfaceDraw(TGlimmetSurface&, float) { return false; }
void TGlimmetCanvas::EndSurfaceDraw() {}
void TGlimmetCanvas::Clear(const TGlimmetWebColor&) {}
void TGlimmetCanvas::DrawSurface(TGlimmetSurface&, float, float, float, float, float) {}
void TGlimmetCanvas::PushOpacity(float) {}
void TGlimmetCanvas::PopOpacity() {}
void TGlimmetCanvas::PushImageMask(TGlimmetImageHandle, float, float, float, float) {}
void TGlimmetCanvas::PopMask() {}
bool TGlimmetCanvas::BeginShapePaint(const void*) { return false; }
void TGlimmetCanvas::EndShapePaint() {}
bool TGlimmetCanvas::PushBlendMode(TGlimmetBlendMode) { return false; }
void TGlimmetCanvas::PopBlendMode() {}

void TGlimmetCanvas::SetLineStyle(uint8_t cap, uint8_t join) {
    lineCap_ = cap;
    lineJoin_ = join;
}

void TGlimmetCanvas::SetLineDash(std::span<const float> dashes, float offset) {
    // The dashes are copied, so the caller's array may go after the call.
    lineDash_.assign(dashes.begin(), dashes.end());
    lineDashOffset_ = offset;
}

void TGlimmetCanvas::ClearLineDash() {
    lineDash_.clear();
    lineDashOffset_ = 0;
}

bool TGlimmetCanvas::AddMemoryFont(std::span<const uint8_t>, TGlimmetMemoryFont& handle) {
    handle = 0;
    return false;
}

void TGlimmetCanvas::RemoveMemoryFont(TGlimmetMemoryFont) {}

std::string TGlimmetCanvas::MemoryFontFamily(TGlimmetMemoryFont) { return {}; }

bool TGlimmetCanvas::BreakTextLines(std::string_view, TGlimmetFont, bool, TGlimmetTextEnds& ends, float) {
    // Emptied so that line ends from an earlier text are not taken for this one's.
    ends.clear();
    return false;
}

void TGlimmetCanvas::DrawTextSimple(std::string_view text, TGlimmetFont font, const TGlimmetWebColor& colour, bool,
                                    float x, float y) {
    DrawTextUnbounded(text, font, colour, x, y);
}

void TGlimmetCanvas::DrawTextBaseline(std::string_view text, TGlimmetFont font, const TGlimmetFontMetrics& metrics,
                                      const TGlimmetWebColor& colour, float x, float y) {
    // DrawText takes the top of the box, so the ascent is subtracted: a baseline at 100 with an
    // ascent of 12 puts the top at 88.
    DrawText(text, font, colour, x, y - metrics.ascent, kUnboundedTextBox, metrics.lineHeight);
}

void TGlimmetCanvas::StrokeText(std::string_view, TGlimmetFont, const TGlimmetFontMetrics&,
                                const TGlimmetWebColor&, float, float, float) {}

bool TGlimmetCanvas::GetImageAspectRatio(TGlimmetImageHandle, float& ratio) {
    ratio = 0;
    return false;
}

// Repeats the image on a grid through the origin until the area is covered. Whole tiles are drawn
// and may reach past the area's edges, so cutting them off is left to the clip in force.
void TGlimmetCanvas::DrawImageTiled(TGlimmetImageHandle image, float originX, float originY, float tileWidth,
                                    float tileHeight, float areaX, float areaY, float areaWidth,
                                    float areaHeight) {
    if (image == 0) return;
    // Infinite values or NaN would otherwise reach the conversions of tile counts to integers,
    // which are undefined for them.
    for (const float v : {originX, originY, tileWidth, tileHeight, areaX, areaY, areaWidth, areaHeight})
        if (!std::isfinite(v)) return;
    if (!(tileWidth > 0) || !(tileHeight > 0) || !(areaWidth > 0) || !(areaHeight > 0)) return;

    double tileW = tileWidth;
    double tileH = tileHeight;
    // The 2 allows for a cut tile at either end: an area of 100 with tiles of 30 gives 5.33, an
    // upper estimate of the tiles needed.
    const double columns = areaWidth / tileW + 2;
    const double rows = areaHeight / tileH + 2;
    if (columns * rows > kPreTileThreshold) {
        // Drawing tens of thousands of tiny tiles one by one is slow: repeat the tile into a
        // bitmap of up to 256 x 256 tiles (and pixels at scale 1) and tile with that.
        const double cols = std::ceil(std::max(1.0, std::min({columns, kPreTileMaxPixels, kPreTileMaxPixels / tileW})));
        const double rws = std::ceil(std::max(1.0, std::min({rows, kPreTileMaxPixels, kPreTileMaxPixels / tileH})));
        float scaleX = 1, scaleY = 1;
        GetTransformScale(scaleX, scaleY);
        // Scaled-up drawing gets a finer bitmap; a degenerate matrix counts as scale 1.
        const auto atLeastOne = [](float s) { return std::isfinite(s) ? std::max<double>(s, 1) : 1.0; };
        const double bitmapW = std::ceil(std::clamp(cols * tileW * atLeastOne(scaleX), 1.0, kOffscreenMaxSide));
        const double bitmapH = std::ceil(std::clamp(rws * tileH * atLeastOne(scaleY), 1.0, kOffscreenMaxSide));
        // A tiny tile over a huge area would otherwise be repeated into ever bigger bitmaps,
        // one level at a time (a hundred or more for a narrow column), all alive at once.
        if (cols * rws > 1 && preTileDepth_ < kMaxPreTileDepth &&
            BeginOffscreen(static_cast<int32_t>(bitmapW), static_cast<int32_t>(bitmapH))) {
            // Stretches the whole tiles to fill the rounded-up bitmap exactly. At scale 1, 171
            // tiles of 1.5 take 256.5 units in a bitmap of 257 pixels; without the factor 257 /
            // 256.5 a faint seam would be left at each repeat.
            SetMatrix(static_cast<float>(bitmapW / (cols * tileW)), 0, 0, static_cast<float>(bitmapH / (rws * tileH)),
                      0, 0);
            for (int32_t i = 0; i < static_cast<int32_t>(rws); ++i)
                for (int32_t j = 0; j < static_cast<int32_t>(cols); ++j)
                    DrawImage(image, static_cast<float>(j * tileW), static_cast<float>(i * tileH), tileWidth,
                              tileHeight);
            const TGlimmetImageHandle big = EndOffscreen();
            if (big == 0) return;
            // Runs only after the nested call below has finished drawing with the bitmap, also
            // when that call raises.
            const TOnScopeExit freeBig([&] { FreeImage(big); });
            ++preTileDepth_;
            const TOnScopeExit leaveLevel([&] { --preTileDepth_; });
            // The big tile holds a whole number of small ones and is drawn at their combined size,
            // not its pixel size, so the same origin keeps the pattern in place.
            DrawImageTiled(big, originX, originY, static_cast<float>(cols * tileW), static_cast<float>(rws * tileH),
                           areaX, areaY, areaWidth, areaHeight);
            return;
        }
        // A product above 1000000 means at least one axis has more than 1000 tiles. Only such an
        // axis is stretched; the other keeps its tile size.
        if (columns * rows > kTooManyTiles) {
            // No bitmap: stretch the picture over fewer, larger tiles.
            if (columns > kStretchTilesAbove) tileW = areaWidth / kStretchedTileCount;
            if (rows > kStretchTilesAbove) tileH = areaHeight / kStretchedTileCount;
        }
    }
    DrawTilesPlain(image, originX, originY, tileW, tileH, areaX, areaY, areaWidth, areaHeight);
}

// Finds the last grid line at or before the edge. For edge 10, origin 3 and tile 4 the quotient is
// 1.75, its fraction 0.75, and the start 10 - 3 = 7. Using floor keeps this right for an origin
// beyond the edge: edge 0 gives -1.
double TGlimmetCanvas::TileGridStart(double edge, double origin, double tile) {
    const double q = (edge - origin) / tile;
    double f = q - std::floor(q);
    // The fraction can round up to 1 for a tiny negative quotient, or be NaN when the quotient
    // overflowed; the grid then starts at the edge itself.
    if (!(f >= 0 && f < 1)) f = 0;
    return edge - f * tile;
}

void TGlimmetCanvas::DrawTilesPlain(TGlimmetImageHandle image, double originX, double originY, double tileWidth,
                                    double tileHeight, double areaX, double areaY, double areaWidth,
                                    double areaHeight) {
    const double startX = TileGridStart(areaX, originX, tileWidth);
    const double startY = TileGridStart(areaY, originY, tileHeight);
    // Counted from the start of the grid, not from the area: an area from 10 to 20 with start 7
    // and tile 4 gives 13 / 4, rounded up to 4 tiles, at 7, 11, 15 and 19. Positions are
    // multiplied out, so rounding errors do not add up.
    const auto n = static_cast<int64_t>(std::ceil((areaX + areaWidth - startX) / tileWidth));
    const auto m = static_cast<int64_t>(std::ceil((areaY + areaHeight - startY) / tileHeight));
    for (int64_t i = 0; i < m; ++i)
        for (int64_t j = 0; j < n; ++j)
            DrawImage(image, static_cast<float>(startX + j * tileWidth), static_cast<float>(startY + i * tileHeight),
                      static_cast<float>(tileWidth), static_cast<float>(tileHeight));
}

TGlimmetImageHandle TGlimmetCanvas::LoadImageFromStream(rtl::TStream& stream) {
    TGlimmetDecodedPixels decoded;
    if (!LoadImagePixels(stream, decoded)) return 0;
    // The pixels die with the local on return, so CreateImageFromPixels must not keep the pointer.
    return CreateImageFromPixels(decoded.width, decoded.height, decoded.pixels.data(), decoded.stride);
}

TGlimmetImageHandle TGlimmetCanvas::LoadImageFromFile(const std::string& fileName) {
    try {
        rtl::TFileStream file(fileName, rtl::TFileStream::TMode::fmOpenRead);
        // Only operating system errors become 0 here; any other exception from decoding passes to
        // the caller.
        return LoadImageFromStream(file);
    } catch (const rtl::EOSError&) {
        // A missing or unreadable picture is shown as none; a folder opens but fails to read.
        return 0;
    }
}

TGlimmetImageHandle TGlimmetCanvas::LoadSvgImage(std::span<const uint8_t>) { return 0; }
void* TGlimmetCanvas::GetImageObject(TGlimmetImageHandle) { return nullptr; }

std::unique_ptr<TGlimmetAnimatedImage> TGlimmetCanvas::LoadAnimatedImage(rtl::TStream* stream) {
    if (stream == nullptr) return nullptr;
    TGlimmetRawAnimation raw;
    if (!DecodeAnimation(*stream, raw) || raw.frames.empty() || raw.width <= 0 || raw.height <= 0) return nullptr;
    const int64_t frameBytes = static_cast<int64_t>(raw.width) * raw.height * 4;
    // The limit holds for one frame, not for the sum of all frames.
    if (frameBytes > kMaxSurfacePixels * 4) return nullptr;

    auto animation = std::make_unique<TGlimmetAnimatedImage>();
    animation->width = raw.width;
    animation->height = raw.height;
    animation->loopCount = raw.loopCount;
    // The images made so far go back when a frame cannot be made, and when making one raises.
    TGlimmetImageHandle pending = 0;
    // Declared after the animation so that it runs while the animation still exists. The handle in
    // pending is one that no frame holds yet, so an exception from AddFrame does not lose it.
    TOnScopeExit releaseFrames([&] {
        if (pending != 0) FreeImage(pending);
        for (int32_t i = 0; i < animation->FrameCount(); ++i) FreeImage(animation->GetFrame(i).image);
    });
    for (TGlimmetRawAnimFrame& frame : raw.frames) {
        // A frame of the wrong size leaves pending at 0, and the whole animation is then refused
        // rather than shown with a gap.
        if (static_cast<int64_t>(frame.pixels.size()) == frameBytes) {
            Premultiply(frame.pixels);
            pending = CreateImageFromPixels(raw.width, raw.height, frame.pixels.data(), raw.width * 4);
        }
        std::vector<uint8_t>().swap(frame.pixels);  // each frame's copy goes as soon as it is used
        if (pending == 0) return nullptr;
        animation->AddFrame(pending, frame.delay);
        // The frame holds the handle now; keeping it here too would free it twice on a later
        // failure.
        pending = 0;
    }
    // From here the images go out with the animation and must not be freed.
    releaseFrames.Dismiss();
    return animation;
}

bool TGlimmetCanvas::BeginOffscreen(int32_t, int32_t) { return false; }
TGlimmetImageHandle TGlimmetCanvas::EndOffscreen() { return 0; }

void TGlimmetCanvas::GetTransformScale(float& scaleX, float& scaleY) {
    scaleX = 1;
    scaleY = 1;
}

// When no pixels can be read the stream is left untouched. The writer's result is dropped, so
// callers do not learn of a failed write; the pixels are freed even if it raises.
void TGlimmetCanvas::SaveReadPixels(rtl::TStream& stream, TPixelWriter write) {
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0, stride = 0;
    if (!ReadPixels(pixels, width, height, stride)) return;
    const TOnScopeExit freePixels([&] { FreePixels(pixels); });
    (void)write(stream, pixels, width, height, stride);
}

void TGlimmetCanvas::SaveAsPng(rtl::TStream& stream) { SaveReadPixels(stream, WritePixelsAsPng); }

void TGlimmetCanvas::SaveAsPngFile(const std::string& fileName) {
    // The file is created before any pixels are read, so a canvas that cannot read them leaves an
    // empty file. Unlike in LoadImageFromFile, an error in creating it reaches the caller.
    rtl::TFileStream file(fileName, rtl::TFileStream::TMode::fmCreate);
    SaveAsPng(file);
}

void TGlimmetCanvas::SaveAsBmp(rtl::TStream& stream) { SaveReadPixels(stream, WritePixelsAsBmp); }

void TGlimmetCanvas::SaveAsBmpFile(const std::string& fileName) {
    rtl::TFileStream file(fileName, rtl::TFileStream::TMode::fmCreate);
    SaveAsBmp(file);
}

void TGlimmetCanvas::BeginPath() {}
void TGlimmetCanvas::MoveTo(float, float) {}
void TGlimmetCanvas::LineTo(float, float) {}
void TGlimmetCanvas::CurveTo(float, float, float, float, float, float) {}
void TGlimmetCanvas::ClosePath() {}
void TGlimmetCanvas::FillPath(const TGlimmetWebColor&, bool) {}
void TGlimmetCanvas::StrokePath(const TGlimmetWebColor&, float) {}
void TGlimmetCanvas::FillAndStrokePath(const TGlimmetWebColor&, const TGlimmetWebColor&, bool, float) {}
// Starting a new path is taken as the way to drop the current one; the virtual call reaches the
// backend's BeginPath.
void TGlimmetCanvas::EndPath() { BeginPath(); }
void TGlimmetCanvas::ClipToPath(bool) {}

void TGlimmetCanvas::FillPathLinearGradient(const TGlimmetLinearGradientLayer& gradient, bool evenOdd) {
    FillPathWithGradient(*this, gradient, evenOdd, [&](float x, float y, float w, float h) {
        FillLinearGradient(TGlimmetBorderRadii{}, gradient, x, y, w, h);
    });
}

void TGlimmetCanvas::FillPathRadialGradient(const TGlimmetRadialGradientLayer& gradient, bool evenOdd) {
    FillPathWithGradient(*this, gradient, evenOdd, [&](float x, float y, float w, float h) {
        FillRadialGradient(TGlimmetBorderRadii{}, gradient, x, y, w, h);
    });
}

// Draws nothing by default but still consumes the path, so that its figures do not end up in the
// next one.
void TGlimmetCanvas::StrokePathLinearGradient(const TGlimmetLinearGradientLayer&, float) { EndPath(); }
void TGlimmetCanvas::StrokePathRadialGradient(const TGlimmetRadialGradientLayer&, float) { EndPath(); }
void TGlimmetCanvas::SetMatrix(float, float, float, float, float, float) {}
bool TGlimmetCanvas::SupportsTransforms() { return true; }
void TGlimmetCanvas::SetSize(int32_t, int32_t) {}
void TGlimmetCanvas::SetScale(float scale) { scale_ = scale; }

}  // namespace quenvail::html
