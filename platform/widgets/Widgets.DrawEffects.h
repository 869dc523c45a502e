#pragma once
// The draw effects of image lists, done in software on premultiplied pixels
// (Widgets.Pixels.h). The numbers are part of the interface: caches key on them.
//
// - gdeNormal (0): the picture as it is.
// - gdeDisabled (1): every pixel becomes its luma grey, 0.2125 red + 0.7154 green +
//   0.0721 blue rounded to the nearest; with the disabled-image style disGreyedFaded the
//   pixel is then faded to half (alpha and grey halved, rounding up), with disGreyed it
//   keeps its alpha.
// - gdeShadowed (3): the picture darkened: red, green and blue halved (rounding up),
//   alpha unchanged.
// The luma of premultiplied channels is the premultiplied luma, so the results stay
// premultiplied.

#include "platform/widgets/Widgets.Pixels.h"

#include <cstdint>

namespace quenvail::widgets {

enum class TGraphicsDrawEffect : int32_t {
    gdeNormal = 0,
    gdeDisabled = 1,
    gdeShadowed = 3,
};

// How disabled pictures look, process-wide (part of an image cache's key).
enum class TDisabledImageStyle : int32_t {
    disGreyedFaded = 0,  // grey and half transparent (the default)
    disGreyed = 1,       // grey only
};
TDisabledImageStyle GetDisabledImageStyle();
void SetDisabledImageStyle(TDisabledImageStyle style);

// The luma grey of one pixel (alpha unchanged).
uint32_t GreyPixel(uint32_t pixel);

// The picture with the effect applied (the current disabled-image style for gdeDisabled).
// An effect number outside the enumeration raises EWidgetError.
TImagePixels ApplyDrawEffect(const TImagePixels& picture, TGraphicsDrawEffect effect);
TImagePixels ApplyDrawEffect(const TImagePixels& picture, TGraphicsDrawEffect effect, TDisabledImageStyle style);

}  // namespace quenvail::widgets
