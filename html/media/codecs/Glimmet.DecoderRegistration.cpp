/*
 * Connects the engine's decoders to the canvas's loading functions: one loader for still pictures,
 * and for GIF, animated PNG and animated WebP a pair of callbacks, the first testing whether a
 * stream is of that format and the second decoding it.
 */
#include "html/media/codecs/Glimmet.DecoderRegistration.h"

#include "html/canvas/Glimmet.ImageDecoders.h"
#include "html/media/codecs/Glimmet.ApngDecode.h"
#include "html/media/codecs/Glimmet.Encoding.h"
#include "html/media/codecs/Glimmet.GifDecode.h"
#include "html/media/codecs/Glimmet.WebP.Animation.h"

namespace quenvail::html {

void RegisterEngineDecoders() {
    RegisterImagePixelLoader(
        [](rtl::TStream& stream, TGlimmetDecodedPixels& out) { return LoadStillPicturePixels(stream, out); });
    RegisterAnimationDecoder(TGlimmetAnimationFormat::afGif,
                             {[](rtl::TStream& stream) { return IsGifStream(stream); },
                              [](rtl::TStream& stream, TGlimmetRawAnimation& out) {
                                  return DecodeGifAnimation(stream, out);
                              }});
    // The lambda is needed for the limits: DecodeApngAnimation takes them as a third, defaulted
    // parameter, which a two-argument callback cannot pass, so the call here uses
    // kAnimationLimits.
    RegisterAnimationDecoder(TGlimmetAnimationFormat::afApng,
                             {[](rtl::TStream& stream) { return IsAnimatedPngStream(stream); },
                              [](rtl::TStream& stream, TGlimmetRawAnimation& out) {
                                  return DecodeApngAnimation(stream, out);
                              }});
    RegisterAnimationDecoder(TGlimmetAnimationFormat::afWebP,
                             {[](rtl::TStream& stream) { return IsAnimatedWebPStream(stream); },
                              [](rtl::TStream& stream, TGlimmetRawAnimation& out) {
                                  return DecodeWebPAnimation(stream, out);
                              }});
}

}  // namespace quenvail::html
