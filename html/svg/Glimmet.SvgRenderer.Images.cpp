// The images of the canvas back end: image elements, masks and pattern images name them by
// href. Only data: URIs are loaded (SVG text as an SVG picture, anything else through the
// canvas's picture loaders); the program's pictures are self-contained, and a document in a
// view must never make the program open a local file or reach the network.
#include <cstdio>

#include "html/base/Glimmet.Url.h"
#include "html/svg/Glimmet.SvgRenderer.Canvas.h"

namespace quenvail::html {

namespace {

// Longer data: URIs are keyed by their length and hashes instead of their text.
constexpr size_t kLongHrefKey = 256;

uint32_t Fnv1a(std::string_view bytes) {
    uint32_t hash = 2166136261u;
    for (const char byte : bytes) hash = (hash ^ uint8_t(byte)) * 16777619u;
    return hash;
}

uint32_t Djb2(std::string_view bytes) {
    uint32_t hash = 5381;
    for (const char byte : bytes) hash = hash * 33 + uint8_t(byte);
    return hash;
}

bool IsDataUri(std::string_view href) { return href.starts_with("data:"); }

}  // namespace

std::string TGlimmetSvgCanvasRenderer::ImageCacheKey(std::string_view href) {
    if (href.size() <= kLongHrefKey || !IsDataUri(href)) return std::string(href);
    char hashes[17];
    std::snprintf(hashes, sizeof hashes, "%08X%08X", Fnv1a(href), Djb2(href));
    return "data:" + std::to_string(href.size()) + ":" + hashes;
}

TGlimmetImageHandle TGlimmetSvgCanvasRenderer::GetImage(std::string_view href) {
    // Anything but a data: URI would be a file or a URL to open: never loaded.
    if (!IsDataUri(href)) return 0;
    const std::string key = ImageCacheKey(href);
    if (const auto cached = ImageCache.find(key); cached != ImageCache.end()) return cached->second;
    // A URI that fails to decode or load stays 0 and is not tried again.
    TGlimmetImageHandle& entry = ImageCache.emplace(key, 0).first->second;
    const std::unique_ptr<rtl::TMemoryStream> stream = DecodeDataUri(href);
    if (stream == nullptr) return 0;
    const uint8_t* bytes = stream->Memory();
    const int64_t size = stream->Size();
    const TGlimmetImageHandle image = LooksLikeSvgBuffer(bytes, size)
                                          ? Canvas.LoadSvgImage({bytes, size_t(size)})
                                          : (stream->SetPosition(0), Canvas.LoadImageFromStream(*stream));
    entry = image;
    return image;
}

void TGlimmetSvgCanvasRenderer::DrawImage(std::string_view href, float x, float y, float width, float height) {
    if (const TGlimmetImageHandle image = GetImage(href)) Canvas.DrawImage(image, x, y, width, height);
}

void TGlimmetSvgCanvasRenderer::ReleaseImages() {
    for (const auto& entry : ImageCache)
        if (entry.second != 0) Canvas.FreeImage(entry.second);
    ImageCache.clear();
}

}  // namespace quenvail::html
