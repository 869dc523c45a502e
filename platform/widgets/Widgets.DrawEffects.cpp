/*
 * Applies a draw effect to a copy of the picture, pixel by pixel, so the caller's picture stays as
 * it was. The disabled effect passes each pixel through GreyPixel and then, if the style asks for
 * it, halves it. The style is one atomic value for the process; the shorter overload reads it once
 * per picture, so a change on another thread cannot mix two looks in one result.
 */
#include "platform/widgets/Widgets.DrawEffects.h"

#include "platform/widgets/Widgets.Errors.h"

#include <atomic>
#include <cmath>
#include <string>

namespace quenvail::widgets {

namespace {

std::atomic<TDisabledImageStyle> disabledStyle{TDisabledImageStyle::disGreyedFaded};

// The sum is an int, so 255 gives 128 without wrapping; 1 stays 1.
constexpr uint8_t Half(uint8_t v) { return static_cast<uint8_t>((v + 1) / 2); }

}  // namespace

TDisabledImageStyle GetDisabledImageStyle() { return disabledStyle.load(std::memory_order_relaxed); }

void SetDisabledImageStyle(TDisabledImageStyle style) { disabledStyle.store(style, std::memory_order_relaxed); }

uint32_t GreyPixel(uint32_t pixel) {
    // The weights add up to 1, so white stays 255; opaque pure red gives 54.19, rounded to 54.
    const double luma = 0.2125 * PixelRed(pixel) + 0.7154 * PixelGreen(pixel) + 0.0721 * PixelBlue(pixel);
    const auto grey = static_cast<uint8_t>(std::lround(luma));
    return PackPixel(PixelAlpha(pixel), grey, grey, grey);
}

TImagePixels ApplyDrawEffect(const TImagePixels& picture, TGraphicsDrawEffect effect) {
    return ApplyDrawEffect(picture, effect, GetDisabledImageStyle());
}

TImagePixels ApplyDrawEffect(const TImagePixels& picture, TGraphicsDrawEffect effect, TDisabledImageStyle style) {
    TImagePixels result = picture;
    switch (effect) {
        case TGraphicsDrawEffect::gdeNormal:
            return result;
        case TGraphicsDrawEffect::gdeDisabled:
            for (uint32_t& p : result.Pixels) {
                p = GreyPixel(p);
                if (style == TDisabledImageStyle::disGreyedFaded) {
                    // Red can stand for all three channels, which GreyPixel has just made equal.
                    const uint8_t grey = Half(PixelRed(p));
                    p = PackPixel(Half(PixelAlpha(p)), grey, grey, grey);
                }
            }
            return result;
        case TGraphicsDrawEffect::gdeShadowed:
            for (uint32_t& p : result.Pixels)
                p = PackPixel(PixelAlpha(p), Half(PixelRed(p)), Half(PixelGreen(p)), Half(PixelBlue(p)));
            return result;
    }
    throw EWidgetError("Unknown draw effect " + std::to_string(static_cast<int32_t>(effect)));
}

}  // namespace quenvail::widgets
