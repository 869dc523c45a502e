// Pattern paint of the canvas back end. The shape becomes the clip and the pattern's tiles
// are laid over its box: from the content (each tile with its own clip, or, above four
// tiles, all of them from one tile drawn off-screen at device resolution) or from the image
// the pattern holds. Tile indices are kept in double: a tiny tile gives indices past any
// integer. Pattern content is charged to the element budget and nested at most 3 deep.
#include <algorithm>
#include <cmath>
#include <utility>

#include "html/base/Glimmet.ScopeExit.h"
#include "html/svg/Glimmet.SvgRenderer.Canvas.h"

namespace quenvail::html {

namespace {

constexpr int32_t kMaxPatternDepth = 3;
// More tiles than this are drawn from one off-screen tile or not at all.
constexpr double kMaxSingleTiles = 100000;
constexpr double kOffscreenAboveTiles = 4;
constexpr double kMaxOffscreenSide = 4096;
constexpr double kMinDeviceTile = 0.001;

// The box mapped through the inverse of the pattern transform, as the box of its corners;
// unchanged for a transform that is nearly singular.
void InverseTransformBounds(const TGlimmetMatrix& m, double box[4]) {
    const double determinant = double(m.a) * m.d - double(m.b) * m.c;
    if (!(std::fabs(determinant) >= 1e-10)) return;
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const double x : {box[0], box[0] + box[2]})
        for (const double y : {box[1], box[1] + box[3]}) {
            const double px = x - m.e, py = y - m.f;
            const double ux = (m.d * px - m.c * py) / determinant;
            const double uy = (-m.b * px + m.a * py) / determinant;
            minX = std::min(minX, ux), maxX = std::max(maxX, ux);
            minY = std::min(minY, uy), maxY = std::max(maxY, uy);
        }
    box[0] = minX, box[1] = minY, box[2] = maxX - minX, box[3] = maxY - minY;
}

// Rows, then columns, of the tile range (at most kMaxSingleTiles tiles). Counted in integers:
// beside indices as large as 1e20, adding 1 to a double changes nothing.
template <typename TDraw>
void ForEachTile(const double range[4], TDraw&& draw) {
    const auto columns = int64_t(range[1] - range[0] + 1), rows = int64_t(range[3] - range[2] + 1);
    for (int64_t row = 0; row < rows; ++row)
        for (int64_t column = 0; column < columns; ++column) draw(range[0] + double(column), range[2] + double(row));
}

}  // namespace

void TGlimmetSvgCanvasRenderer::FillPattern(const TGlimmetSvgState& state, bool evenOdd) {
    TGlimmetSvgPatternInfo info;
    if (!GetPatternInfo(state.FillServerId, info) || !hasBounds_) {
        Canvas.EndPath();
        return;
    }
    const bool content = info.HasContent && PatternDepth < kMaxPatternDepth;
    const TGlimmetImageHandle image = content ? 0 : GetImage(info.ImageHref);
    double box[4] = {BoundsMinX, BoundsMinY, double(BoundsMaxX) - BoundsMinX, double(BoundsMaxY) - BoundsMinY};
    if ((!content && image == 0) || !(box[2] > 0) || !(box[3] > 0)) {
        Canvas.EndPath();
        return;
    }
    double tile[4] = {info.TileX, info.TileY, info.TileWidth, info.TileHeight};
    if (!info.UserSpaceUnits) {
        tile[0] = box[0] + info.TileX * box[2];
        tile[1] = box[1] + info.TileY * box[3];
        tile[2] = info.TileWidth * box[2];
        tile[3] = info.TileHeight * box[3];
    }

    Canvas.SaveState();
    Canvas.ClipToPath(evenOdd);
    const bool opacity = state.FillOpacity < 1;
    if (opacity) Canvas.PushOpacity(state.FillOpacity);
    const TOnScopeExit restore([&] {
        if (opacity) Canvas.PopOpacity();
        Canvas.RestoreState();
    });
    if (info.HasTransform) {
        const TGlimmetMatrix& m = info.Transform;
        Canvas.SetMatrix(m.a, m.b, m.c, m.d, m.e, m.f);
        InverseTransformBounds(m, box);
    }
    // Tiles too small to count, or a box of no finite size, draw nothing.
    double range[4] = {std::floor((box[0] - tile[0]) / tile[2]), std::ceil((box[0] + box[2] - tile[0]) / tile[2]) - 1,
                       std::floor((box[1] - tile[1]) / tile[3]), std::ceil((box[1] + box[3] - tile[1]) / tile[3]) - 1};
    if (!std::all_of(range, range + 4, [](double v) { return std::isfinite(v); })) return;
    if (content)
        DrawPatternTiles(info, box, tile, range);
    else
        DrawPatternImage(info, image, box, tile, range);
}

void TGlimmetSvgCanvasRenderer::DrawPatternTiles(const TGlimmetSvgPatternInfo& info, const double box[4],
                                                 const double tile[4], const double range[4]) {
    const double tw = tile[2], th = tile[3];
    const double tiles = (range[1] - range[0] + 1) * (range[3] - range[2] + 1);
    // The content draws on a path and bounds of its own; the filled shape's come back after.
    ++PatternDepth;
    std::vector<TPathEntry> savedEntries;
    std::swap(savedEntries, pathEntries_);
    const float savedBounds[4] = {BoundsMinX, BoundsMinY, BoundsMaxX, BoundsMaxY};
    const bool savedHasBounds = hasBounds_;
    ResetPath();
    const TOnScopeExit restorePath([&] {
        --PatternDepth;
        pathEntries_ = std::move(savedEntries);
        BoundsMinX = savedBounds[0], BoundsMinY = savedBounds[1], BoundsMaxX = savedBounds[2],
        BoundsMaxY = savedBounds[3];
        hasBounds_ = savedHasBounds;
    });
    const auto drawContent = [&] {
        // Per-axis scale: preserveAspectRatio is not read.
        if (info.HasViewBox) {
            const double sx = tw / info.ViewBox[2], sy = th / info.ViewBox[3];
            Canvas.SetMatrix(float(sx), 0, 0, float(sy), float(-info.ViewBox[0] * sx), float(-info.ViewBox[1] * sy));
        } else if (info.BoxContentUnits) {
            Canvas.SetMatrix(float(box[2]), 0, 0, float(box[3]), 0, 0);
        }
        // The content inherits from the document's root, not from the filled shape.
        DrawChildren(*info.ContentElement, RootState);
    };

    if (tiles > kOffscreenAboveTiles && tw > 0 && th > 0) {
        float sx = 1, sy = 1;
        Canvas.GetTransformScale(sx, sy);
        const auto pixels = [](double side) {
            const double p = std::ceil(side);
            return int32_t(std::isfinite(p) ? std::clamp(p, 1.0, kMaxOffscreenSide) : kMaxOffscreenSide);
        };
        // A tile far below a device pixel shows nothing of its content, and tiling a bitmap
        // at that pitch exhausts the canvas: nothing is drawn.
        if (tw * sx < kMinDeviceTile || th * sy < kMinDeviceTile) return;
        const int32_t pw = pixels(tw * sx), ph = pixels(th * sy);
        if (Canvas.BeginOffscreen(pw, ph)) {
            TGlimmetImageHandle image = 0;
            {
                // The off-screen drawing ends also when the content throws.
                bool ended = false;
                const TOnScopeExit end([&] {
                    if (ended) return;
                    if (const TGlimmetImageHandle lost = Canvas.EndOffscreen()) Canvas.FreeImage(lost);
                });
                Canvas.SetMatrix(float(pw / tw), 0, 0, float(ph / th), 0, 0);
                drawContent();
                ended = true;
                image = Canvas.EndOffscreen();
            }
            if (image != 0) {
                const TOnScopeExit free([&] { Canvas.FreeImage(image); });
                Canvas.DrawImageTiled(image, float(tile[0]), float(tile[1]), float(tw), float(th),
                                      float(tile[0] + range[0] * tw), float(tile[1] + range[2] * th),
                                      float((range[1] - range[0] + 1) * tw), float((range[3] - range[2] + 1) * th));
            }
            return;
        }
    }
    if (tiles > kMaxSingleTiles) return;
    ForEachTile(range, [&](double i, double j) {
            Canvas.SaveState();
            const TOnScopeExit restore([&] { Canvas.RestoreState(); });
            Canvas.SetMatrix(1, 0, 0, 1, float(tile[0] + i * tw), float(tile[1] + j * th));
            Canvas.BeginPath();
            Canvas.MoveTo(0, 0);
            Canvas.LineTo(float(tw), 0);
            Canvas.LineTo(float(tw), float(th));
            Canvas.LineTo(0, float(th));
            Canvas.ClosePath();
            Canvas.ClipToPath(false);
            drawContent();
        });
}

void TGlimmetSvgCanvasRenderer::DrawPatternImage(const TGlimmetSvgPatternInfo& info, TGlimmetImageHandle image,
                                                 const double box[4], const double tile[4], const double range[4]) {
    const double tw = tile[2], th = tile[3];
    double ix = info.ImageX, iy = info.ImageY, iw = info.ImageWidth, ih = info.ImageHeight;
    if (info.HasViewBox) {
        const double sx = tw / info.ViewBox[2], sy = th / info.ViewBox[3];
        ix = (info.ImageX - info.ViewBox[0]) * sx, iy = (info.ImageY - info.ViewBox[1]) * sy;
        iw = info.ImageWidth * sx, ih = info.ImageHeight * sy;
    } else if (info.BoxContentUnits) {
        const bool fractions = info.ImageWidth <= 1.01f && info.ImageHeight <= 1.01f;
        ix = fractions ? info.ImageX * tw : 0, iy = fractions ? info.ImageY * th : 0;
        iw = fractions ? info.ImageWidth * tw : 0, ih = fractions ? info.ImageHeight * th : 0;
    }
    if (!(iw > 0) || !(ih > 0)) ix = 0, iy = 0, iw = tw, ih = th;
    const auto near = [](double a, double b) { return std::fabs(a - b) <= 0.001; };
    if (near(ix, 0) && near(iy, 0) && near(iw, tw) && near(ih, th)) {
        Canvas.DrawImageTiled(image, float(tile[0]), float(tile[1]), float(tw), float(th), float(box[0]),
                              float(box[1]), float(box[2]), float(box[3]));
        return;
    }
    if ((range[1] - range[0] + 1) * (range[3] - range[2] + 1) > kMaxSingleTiles) return;
    ForEachTile(range, [&](double i, double j) {
        Canvas.DrawImage(image, float(tile[0] + i * tw + ix), float(tile[1] + j * th + iy), float(iw), float(ih));
    });
}

}  // namespace quenvail::html
