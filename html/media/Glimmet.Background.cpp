/*
 * Turns the per-layer lists of an element's background into boxes, a tile and one paint call for
 * each layer. Layers are addressed by index: the images come first, and the index equal to their
 * number stands for the colour. GetLayer must run before DrawLayer for the same index, because the
 * gradient builders and the size check read the ImageRect it fills in. LayerKind decides which
 * request or gradient layer DrawLayer creates, and an index that yields none paints nothing. The
 * object's own lists are only read while painting; AddImage is the one method here that changes
 * them.
 */
#include "html/media/Glimmet.Background.h"

#include "html/base/Glimmet.Container.h"
#include "html/css/Glimmet.CssProperties.h"

namespace quenvail::html {

namespace {

// These codes are positions in the keyword lists of the header, so reordering kBackgroundBoxes or
// kBackgroundSizeKeywords means changing them too.
constexpr int32_t kOriginPaddingBox = 1;
constexpr int32_t kBoxBorder = 0, kBoxPadding = 1, kBoxContent = 2;
constexpr int32_t kSizeCover = 1, kSizeContain = 2;

// Entry i of a per-layer list, repeating a short list; the default for an empty one.
template <typename T>
T EntryOf(const std::vector<T>& list, int32_t i, const T& fallback) {
    // The empty test must come before the modulo, which would otherwise divide by zero, and a
    // negative index would turn into a huge one in the cast. With two entries, layer 3 reads entry
    // 1.
    if (list.empty() || i < 0) return fallback;
    return list[static_cast<size_t>(i) % list.size()];
}

// Keyword 0 is auto; cover and contain are predefined as well, so testing IsPredefined alone would
// not tell them apart.
bool IsAuto(const TGlimmetCssLength& length) { return length.IsPredefined() && length.PredefinedIndex() == 0; }

// Returns a reference to one of its arguments, which GetLayer copies at once. A code other than
// padding or content gives the border box.
const TGlimmetPosition& BoxOf(int32_t code, const TGlimmetPosition& border, const TGlimmetPosition& padding,
                              const TGlimmetPosition& content) {
    if (code == kBoxPadding) return padding;
    if (code == kBoxContent) return content;
    return border;
}

// The tile of a picture of size (w, h) in a W x H origin box.
void PictureTile(const TGlimmetCssSize& size, float w, float h, float boxWidth, float boxHeight, float& tileWidth,
                 float& tileHeight) {
    // Divides by the picture's width, so the caller must pass positive sizes; GetLayer checks this
    // first.
    const double W = boxWidth, H = boxHeight, ratio = static_cast<double>(h) / w;
    const int32_t keyword = size.width.IsPredefined() ? size.width.PredefinedIndex() : -1;
    if (keyword == kSizeCover || keyword == kSizeContain) {
        // Cover takes the box width if the height that follows still fills the box, contain if it
        // still fits. A 100 x 50 picture in a 300 x 300 box would be 150 high at full width: cover
        // therefore uses the height and gives 600 x 300, contain gives 300 x 150.
        const bool widthFits = keyword == kSizeCover ? W * ratio >= H : W * ratio <= H;
        tileWidth = static_cast<float>(widthFits ? W : H / ratio);
        tileHeight = static_cast<float>(widthFits ? W * ratio : H);
    } else if (keyword == 0) {
        // With both axes auto the picture keeps its own size. With only the height given the width
        // follows the ratio: height 25 gives width 50 for a 100 x 50 picture.
        if (size.height.IsPredefined()) {
            tileWidth = w;
            tileHeight = h;
        } else {
            tileHeight = TGlimmetCssLength::CalcPercent(size.height, boxHeight);
            tileWidth = static_cast<float>(tileHeight / ratio);
        }
    } else {
        tileWidth = TGlimmetCssLength::CalcPercent(size.width, boxWidth);
        // A height that is not given follows the width, so the picture keeps its proportions.
        tileHeight = size.height.IsPredefined() ? static_cast<float>(tileWidth * ratio)
                                                : TGlimmetCssLength::CalcPercent(size.height, boxHeight);
    }
}

}  // namespace

void TGlimmetBackground::AddImage(const TGlimmetCssToken* value) {
    std::unique_ptr<TGlimmetImage> image = ParseCssImage(value);
    // A null result is replaced, so the list holds no null pointers. IsEmpty, GradientOf and
    // LayerKind dereference entries without a check, so other code that fills images has to keep
    // this rule.
    images.push_back(image != nullptr ? std::move(image) : std::make_unique<TGlimmetImage>());
}

bool TGlimmetBackground::IsEmpty() const {
    // Tests alpha alone, while LayerCount compares the whole colour, so the two can disagree: a
    // fully transparent colour other than TransparentColor is empty here and still counts as a
    // layer there.
    if (color.alpha != 0) return false;
    for (const std::unique_ptr<TGlimmetImage>& image : images)
        if (!image->IsEmpty()) return false;
    return true;
}

int32_t TGlimmetBackground::LayerCount() const {
    // With two images and a colour the count is 3 and the colour is layer 2, the last index.
    return static_cast<int32_t>(images.size()) + (TGlimmetWebColor::NotEquals(color, TransparentColor) ? 1 : 0);
}

// The returned pointer is borrowed from the image and stays valid only as long as that image does.
const TGlimmetGradient* TGlimmetBackground::GradientOf(int32_t i) const {
    if (i < 0 || static_cast<size_t>(i) >= images.size()) return nullptr;
    const TGlimmetImage& image = *images[static_cast<size_t>(i)];
    return image.kind == TGlimmetImageKind::Gradient ? image.gradient.get() : nullptr;
}

TGlimmetBackgroundLayerKind TGlimmetBackground::LayerKind(int32_t i) const {
    const auto count = static_cast<int32_t>(images.size());
    // The index just past the images reports Color even when the colour is transparent; LayerCount
    // is what tells whether that layer exists.
    if (i < 0 || i >= count)
        return i == count ? TGlimmetBackgroundLayerKind::Color : TGlimmetBackgroundLayerKind::None;
    if (images[static_cast<size_t>(i)]->kind == TGlimmetImageKind::Url) return TGlimmetBackgroundLayerKind::Image;
    const TGlimmetGradient* gradient = GradientOf(i);
    // An empty image ends here as None: it keeps its index but paints nothing.
    if (gradient == nullptr) return TGlimmetBackgroundLayerKind::None;
    if (gradient->IsLinear()) return TGlimmetBackgroundLayerKind::LinearGradient;
    if (gradient->IsRadial()) return TGlimmetBackgroundLayerKind::RadialGradient;
    if (gradient->IsConic()) return TGlimmetBackgroundLayerKind::ConicGradient;
    return TGlimmetBackgroundLayerKind::None;
}

std::unique_ptr<TGlimmetBackgroundImage> TGlimmetBackground::CreateImageRequest(int32_t i) const {
    if (LayerKind(i) != TGlimmetBackgroundLayerKind::Image) return nullptr;
    return std::make_unique<TGlimmetBackgroundImage>(
        TGlimmetBackgroundImage{images[static_cast<size_t>(i)]->url, baseUrl});
}

std::unique_ptr<TGlimmetBackgroundColor> TGlimmetBackground::CreateColorRequest(int32_t i) const {
    // Checks the index only, not whether the colour is visible.
    if (i != static_cast<int32_t>(images.size())) return nullptr;
    return std::make_unique<TGlimmetBackgroundColor>(TGlimmetBackgroundColor{color});
}

std::unique_ptr<TGlimmetLinearGradientLayer> TGlimmetBackground::CreateLinearLayer(
    int32_t i, const TGlimmetBackgroundLayer& layer, const TGlimmetWebColor& currentColor) const {
    const TGlimmetGradient* gradient = GradientOf(i);
    // The gradient is laid out for the tile in ImageRect, not for the whole box, so a different
    // tile size needs a new layer.
    return gradient != nullptr ? BuildLinearGradientLayer(*gradient, layer.ImageRect, currentColor) : nullptr;
}

std::unique_ptr<TGlimmetRadialGradientLayer> TGlimmetBackground::CreateRadialLayer(
    int32_t i, const TGlimmetBackgroundLayer& layer, const TGlimmetWebColor& currentColor) const {
    const TGlimmetGradient* gradient = GradientOf(i);
    return gradient != nullptr ? BuildRadialGradientLayer(*gradient, layer.ImageRect, currentColor) : nullptr;
}

std::unique_ptr<TGlimmetConicGradientLayer> TGlimmetBackground::CreateConicLayer(
    int32_t i, const TGlimmetBackgroundLayer& layer, const TGlimmetWebColor& currentColor) const {
    const TGlimmetGradient* gradient = GradientOf(i);
    return gradient != nullptr ? BuildConicGradientLayer(*gradient, layer.ImageRect, currentColor) : nullptr;
}

// The fallback 0 stands for scroll here and for repeat in the next method.
int32_t TGlimmetBackground::AttachmentOf(int32_t i) const { return EntryOf(attachment, i, 0); }
int32_t TGlimmetBackground::RepeatOf(int32_t i) const { return EntryOf(repeat, i, 0); }
int32_t TGlimmetBackground::ClipOf(int32_t i) const { return EntryOf(clip, i, kBoxBorder); }
// The default differs from that of clip: images are placed from the padding box but painted out to
// the border box.
int32_t TGlimmetBackground::OriginOf(int32_t i) const { return EntryOf(origin, i, kOriginPaddingBox); }
TGlimmetCssLength TGlimmetBackground::PositionXOf(int32_t i) const {
    return EntryOf(positionX, i, MakeCssLength(TGlimmetCssUnits::cssUnitsPercentage, 0));
}
TGlimmetCssLength TGlimmetBackground::PositionYOf(int32_t i) const {
    return EntryOf(positionY, i, MakeCssLength(TGlimmetCssUnits::cssUnitsPercentage, 0));
}
// The default is auto on both axes, which PictureTile reads as the picture's own size.
TGlimmetCssSize TGlimmetBackground::SizeOf(int32_t i) const {
    return EntryOf(size, i, MakeCssSize(MakePredefinedLength(0), MakePredefinedLength(0)));
}

bool TGlimmetBackground::GetLayer(int32_t i, const TGlimmetBackgroundBoxSource& source, TGlimmetBackgroundLayer& layer,
                                  const TGlimmetPosition* viewport, const TGlimmetPosition& contentBox) const {
    // Rejects the index before Init, so on false the caller's layer is left as it was.
    if (i < 0 || i >= LayerCount()) return false;
    layer.Init();
    // The boxes are built outwards from the content box, so the paddings must be added before the
    // borders.
    TGlimmetPosition paddingBox = contentBox;
    paddingBox.Grow(source.paddings);
    TGlimmetPosition borderBox = paddingBox;
    borderBox.Grow(source.borders);
    // Radii are resolved against the border box, so this has to follow both Grow calls. These
    // shared fields are set before the colour branch returns.
    layer.BorderRadii = CalcBorderRadii(source.radii, borderBox.width, borderBox.height);
    layer.BorderBox = borderBox;
    layer.IsRoot = source.isRoot;

    const auto imageCount = static_cast<int32_t>(images.size());
    if (i == imageCount) {
        // The colour paints under the bottom-most image, within that image's clip.
        layer.ClipBox = BoxOf(ClipOf(imageCount > 0 ? imageCount - 1 : 0), borderBox, paddingBox, contentBox);
        // The colour has no tile: ImageRect, Attachment and Repeat are not filled in on this path,
        // and DrawLayer does not look at ImageRect for it.
        return true;
    }

    layer.Attachment = static_cast<uint8_t>(AttachmentOf(i));
    layer.Repeat = static_cast<uint8_t>(RepeatOf(i));
    // A local copy, because the ratio-only case below changes it.
    TGlimmetCssSize tileSize = SizeOf(i);
    // ImageRect first holds the origin box, or the viewport, and is overwritten with the tile at
    // the end.
    layer.ImageRect = BoxOf(OriginOf(i), borderBox, paddingBox, contentBox);
    // A fixed background scrolls with its box except on the root element.
    if (layer.Attachment == 1 && layer.IsRoot && viewport != nullptr) layer.ImageRect = *viewport;
    layer.ClipBox = BoxOf(ClipOf(i), borderBox, paddingBox, contentBox);

    // Read after the viewport may have replaced the box, so the sizes and positions of a fixed
    // root background are resolved against the viewport.
    const float boxWidth = layer.ImageRect.width, boxHeight = layer.ImageRect.height;
    // The tile starts as the whole box and stays so when no positive picture size is known, for
    // example without a container.
    float tileWidth = boxWidth, tileHeight = boxHeight;
    if (const std::unique_ptr<TGlimmetBackgroundImage> request = CreateImageRequest(i)) {
        TGlimmetSize picture;
        bool ratioOnly = false;
        float ratio = 0;
        if (source.container != nullptr)
            source.container->GetImageSizeEx(request->url, request->baseUrl, picture, ratioOnly, ratio);
        // A picture with only a ratio is contained in the box unless a size is given.
        if (ratioOnly && ratio > 0 && IsAuto(tileSize.width) && IsAuto(tileSize.height)) {
            // Contain needs only the proportions, so a ratio of 2 is passed on as a 2 x 1 picture:
            // in a 300 x 300 box it gives a tile of 300 x 150.
            tileSize.width = MakePredefinedLength(kSizeContain);
            picture = MakeSize(ratio, 1);
        }
        if (picture.width > 0 && picture.height > 0)
            PictureTile(tileSize, picture.width, picture.height, boxWidth, boxHeight, tileWidth, tileHeight);
    } else {
        // A gradient has no size of its own: only given lengths change the tile.
        if (!tileSize.width.IsPredefined()) tileWidth = TGlimmetCssLength::CalcPercent(tileSize.width, boxWidth);
        // The axes are independent here: a given height leaves the width at the box's, as there is
        // no ratio to follow. Cover and contain are predefined and so keep the full box.
        if (!tileSize.height.IsPredefined()) tileHeight = TGlimmetCssLength::CalcPercent(tileSize.height, boxHeight);
    }
    // Point p of the tile lies on point p of the box.
    layer.ImageRect =
        MakePosition(layer.ImageRect.x + TGlimmetCssLength::CalcPercent(PositionXOf(i), boxWidth - tileWidth),
                     layer.ImageRect.y + TGlimmetCssLength::CalcPercent(PositionYOf(i), boxHeight - tileHeight),
                     tileWidth, tileHeight);
    // The position was taken from the space left over: at 50% a tile 100 wide in a box of 300
    // starts at 100. A tile of 600 leaves -300 and starts at -150, so an oversized tile is centred
    // too.
    return true;
}

void TGlimmetBackground::DrawLayer(TGlimmetPaintTarget target, int32_t i, const TGlimmetBackgroundLayer& layer,
                                   TGlimmetContainer& container, const TGlimmetWebColor& currentColor) const {
    const TGlimmetBackgroundLayerKind kind = LayerKind(i);
    // The colour is handled before the size check, which would otherwise judge it by a tile it
    // does not have.
    if (kind == TGlimmetBackgroundLayerKind::Color) {
        if (const std::unique_ptr<TGlimmetBackgroundColor> request = CreateColorRequest(i))
            container.DrawSolidColor(target, layer, request->color);
        return;
    }
    // Written as a negated test so that NaN sizes are rejected along with zero and negative ones.
    if (!(layer.ImageRect.width > 0 && layer.ImageRect.height > 0)) return;
    switch (kind) {
        case TGlimmetBackgroundLayerKind::Image:
            // The request is declared in the condition, so it lives through the container's call
            // and is released right after it.
            if (const std::unique_ptr<TGlimmetBackgroundImage> request = CreateImageRequest(i))
                container.DrawBackgroundImage(target, layer, request->url, request->baseUrl, 0, 0);
            break;
        case TGlimmetBackgroundLayerKind::LinearGradient:
            // Null also means that the stops gave no colour points; the layer is then skipped
            // without an error.
            if (const std::unique_ptr<TGlimmetLinearGradientLayer> gradient = CreateLinearLayer(i, layer, currentColor))
                container.DrawLinearGradient(target, layer, *gradient);
            break;
        case TGlimmetBackgroundLayerKind::RadialGradient:
            if (const std::unique_ptr<TGlimmetRadialGradientLayer> gradient = CreateRadialLayer(i, layer, currentColor))
                container.DrawRadialGradient(target, layer, *gradient);
            break;
        case TGlimmetBackgroundLayerKind::ConicGradient:
            if (const std::unique_ptr<TGlimmetConicGradientLayer> gradient = CreateConicLayer(i, layer, currentColor))
                container.DrawConicGradient(target, layer, *gradient);
            break;
        default: break;
    }
}

}  // namespace quenvail::html
