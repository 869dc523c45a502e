#pragma once
// The computed CSS background of one element: its image layers (first = top-most), its
// colour and the per-layer property lists, read modulo their length. At paint time the
// caller walks the layers from the colour up to the first image: GetLayer gives each
// layer's boxes and tile, DrawLayer hands a colour, a picture or a gradient layer built
// for the tile to the document container. Everything made for one paint is freed right
// after the container's call, also when the container throws.
//
// The gradient geometry (the gradient line with its corner angles, the radial extents, the
// conic centre) is also callable on its own, for a gradient and a tile.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "html/base/Glimmet.Borders.h"
#include "html/base/Glimmet.CanvasHandles.h"
#include "html/base/Glimmet.CssLength.h"
#include "html/base/Glimmet.Types.h"
#include "html/base/Glimmet.WebColor.h"
#include "html/css/Glimmet.CssTokenizer.h"
#include "html/media/Glimmet.BackgroundLayer.h"
#include "html/media/Glimmet.Gradient.h"
#include "html/media/Glimmet.GradientLayer.h"

namespace quenvail::html {

class TGlimmetContainer;

// The codes of the per-layer keyword lists.
inline constexpr std::string_view kBackgroundAttachments = "scroll;fixed";
inline constexpr std::string_view kBackgroundRepeats = "repeat;repeat-x;repeat-y;no-repeat";
inline constexpr std::string_view kBackgroundBoxes = "border-box;padding-box;content-box";
inline constexpr std::string_view kBackgroundSizeKeywords = "auto;cover;contain";

enum class TGlimmetBackgroundLayerKind : uint8_t {
    None = 0, Color = 1, Image = 2, LinearGradient = 3, RadialGradient = 4, ConicGradient = 5,
};

// The picture request handed to the container.
struct TGlimmetBackgroundImage {
    std::string url;
    std::string baseUrl;
};

// The colour request handed to the container.
struct TGlimmetBackgroundColor {
    TGlimmetWebColor color;
};

// What GetLayer reads of the element it paints and of that element's render item.
struct TGlimmetBackgroundBoxSource {
    // The element's computed corner radii: top-left x, y, top-right x, y, bottom-right x, y,
    // bottom-left x, y.
    std::array<TGlimmetCssLength, 8> radii;
    bool isRoot = false;
    TGlimmetMargins paddings;  // the render item's padding widths
    TGlimmetMargins borders;   // the render item's border widths
    // The element's document container; without one no picture size is known.
    TGlimmetContainer* container = nullptr;
};

class TGlimmetBackground {
public:
    std::vector<std::unique_ptr<TGlimmetImage>> images;  // first = top-most
    std::string baseUrl;
    TGlimmetWebColor color = TransparentColor;
    std::vector<int32_t> attachment;  // kBackgroundAttachments
    std::vector<TGlimmetCssLength> positionX;
    std::vector<TGlimmetCssLength> positionY;
    std::vector<TGlimmetCssSize> size;  // keyword lengths index kBackgroundSizeKeywords
    std::vector<int32_t> repeat;        // kBackgroundRepeats
    std::vector<int32_t> clip;          // kBackgroundBoxes
    std::vector<int32_t> origin;        // kBackgroundBoxes

    // Appends the image of one item of background-image. An item that is no image value
    // keeps its place as an empty image, so the layers after it keep their own position,
    // size and repeat entries.
    void AddImage(const TGlimmetCssToken* value);

    // No visible colour and no image that paints.
    bool IsEmpty() const;
    // The images, plus one colour layer when the colour is not transparent black.
    int32_t LayerCount() const;
    TGlimmetBackgroundLayerKind LayerKind(int32_t i) const;
    std::unique_ptr<TGlimmetBackgroundImage> CreateImageRequest(int32_t i) const;
    std::unique_ptr<TGlimmetBackgroundColor> CreateColorRequest(int32_t i) const;
    // The gradient layer of image layer i for the layer's ImageRect; nullptr when i is no
    // gradient of that kind or its stops give no colour points.
    std::unique_ptr<TGlimmetLinearGradientLayer> CreateLinearLayer(int32_t i, const TGlimmetBackgroundLayer& layer,
                                                                   const TGlimmetWebColor& currentColor) const;
    std::unique_ptr<TGlimmetRadialGradientLayer> CreateRadialLayer(int32_t i, const TGlimmetBackgroundLayer& layer,
                                                                   const TGlimmetWebColor& currentColor) const;
    std::unique_ptr<TGlimmetConicGradientLayer> CreateConicLayer(int32_t i, const TGlimmetBackgroundLayer& layer,
                                                                 const TGlimmetWebColor& currentColor) const;

    // The geometry of layer i for the element whose content box is given; viewport (may be
    // nullptr) places a fixed background of the root element. False when i is no layer.
    [[nodiscard]] bool GetLayer(int32_t i, const TGlimmetBackgroundBoxSource& source, TGlimmetBackgroundLayer& layer,
                                const TGlimmetPosition* viewport, const TGlimmetPosition& contentBox) const;
    // Paints layer i through the container; currentColor serves stops that carry the
    // current-colour flag.
    void DrawLayer(TGlimmetPaintTarget target, int32_t i, const TGlimmetBackgroundLayer& layer,
                   TGlimmetContainer& container, const TGlimmetWebColor& currentColor) const;

    // The per-layer values of image layer i, with the defaults for empty lists.
    int32_t AttachmentOf(int32_t i) const;
    int32_t RepeatOf(int32_t i) const;
    int32_t ClipOf(int32_t i) const;
    int32_t OriginOf(int32_t i) const;
    TGlimmetCssLength PositionXOf(int32_t i) const;
    TGlimmetCssLength PositionYOf(int32_t i) const;
    TGlimmetCssSize SizeOf(int32_t i) const;

private:
    const TGlimmetGradient* GradientOf(int32_t i) const;
};

// ---- Gradient geometry for a tile

// The angle of a linear gradient in a W x H tile: its own, or for the corner form the one
// whose line stands perpendicular to the diagonal through the two other corners.
float LinearGradientAngle(const TGlimmetGradient& gradient, float width, float height);
// The gradient line of the angle through the centre of a W x H box, relative to the box:
// it ends where the perpendicular through the quadrant's corner meets it.
void LinearGradientLine(float width, float height, float angle, TGlimmetPoint& start, TGlimmetPoint& end);
// The centre of a radial or conic gradient in the box.
TGlimmetPoint GradientCenter(const TGlimmetGradient& gradient, const TGlimmetPosition& box);
// The offset from the centre to the farthest (or closest) corner, corners in the order
// top-left, top-right, bottom-right, bottom-left, ties keeping the earlier corner.
TGlimmetPoint CornerOffset(const TGlimmetPoint& center, const TGlimmetPosition& box, bool farthest);
// a / b when both are above 0.01, else 1.
float EllipseRatio(float a, float b);
// The ellipse of the ratio (x / y) through the corner at the offset; (0, 0) for a ratio that
// is no usable number.
void EllipseRadiiThroughCorner(const TGlimmetPoint& offset, float ratio, float& radiusX, float& radiusY);

// The largest offset a radial layer shows in the tile (at least 1): how far past its ending
// shape the farthest corner lies.
double RadialReach(const TGlimmetRadialGradientLayer& layer, const TGlimmetPosition& tile);

// The layers of a gradient for a tile; nullptr when the gradient is of another kind or its
// stops give no colour points. A radial layer's shape is grown to reach every corner of the
// tile, its offsets scaled to match.
std::unique_ptr<TGlimmetLinearGradientLayer> BuildLinearGradientLayer(const TGlimmetGradient& gradient,
                                                                      const TGlimmetPosition& tile,
                                                                      const TGlimmetWebColor& currentColor);
std::unique_ptr<TGlimmetRadialGradientLayer> BuildRadialGradientLayer(const TGlimmetGradient& gradient,
                                                                      const TGlimmetPosition& tile,
                                                                      const TGlimmetWebColor& currentColor);
std::unique_ptr<TGlimmetConicGradientLayer> BuildConicGradientLayer(const TGlimmetGradient& gradient,
                                                                    const TGlimmetPosition& tile,
                                                                    const TGlimmetWebColor& currentColor);

}  // namespace quenvail::html
