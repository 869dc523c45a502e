/*
 * Draws image-list pictures through engine images that are kept and reused. ImageResolutionFor
 * works out the pixel width to fetch and the logical size to draw; Draw then looks the picture up
 * by key, checks it against the list's current pixels and renders it on a miss. A change link on a
 * list empties the whole cache, whichever list reported. The canvas must outlive the cache,
 * because the destructor frees images on it.
 */
#include <cmath>
#include <cstdio>

#include "tree/paint/Ramulet.Painting.h"

namespace quenvail::tree {

using widgets::TCustomImageList;

TImageResolution ImageResolutionFor(const TCustomImageList& images, int32_t imagesWidth, int32_t pixelsPerInch,
                                    float scaleFactor) {
    // The negated comparison also catches NaN, so NaN, zero, negative and infinite scales fall
    // back to 1.
    if (!(scaleFactor > 0) || !std::isfinite(scaleFactor)) scaleFactor = 1;
    TImageResolution resolution;
    resolution.ScaleFactor = scaleFactor;
    resolution.LogicalWidth = images.GetWidthForPPI(imagesWidth, pixelsPerInch);
    // DeviceWidth is still 0 here, so Valid() is false and Draw does nothing with this result.
    if (resolution.LogicalWidth <= 0) return resolution;
    resolution.LogicalHeight = images.HeightForWidth(resolution.LogicalWidth);
    // A logical width of 16 at scale 1.5 asks for 24-pixel pictures; the minimum of 1 keeps a tiny
    // scale from rounding to 0.
    resolution.DeviceWidth = std::max<int32_t>(1, static_cast<int32_t>(std::lround(resolution.LogicalWidth * scaleFactor)));
    return resolution;
}

TTreeImageCache::TTreeImageCache(html::TGlimmetCanvas* canvas) : canvas_(canvas) {}

TTreeImageCache::~TTreeImageCache() {
    Clear();
    // Destroying a link unregisters it from a list that is still alive.
    links_.clear();
}

std::string TTreeImageCache::KeyOf(const TCustomImageList& images, const TImageResolution& resolution, int32_t index,
                                   widgets::TGraphicsDrawEffect effect) {
    char key[128];
    // The disabled-image style is read at call time, so changing it leads to new keys, while
    // entries under the old style stay until Clear.
    std::snprintf(key, sizeof key, "%016llX:%d:%d:%d:%d:%d", static_cast<unsigned long long>(images.Identity()),
                  static_cast<int>(resolution.DeviceWidth), static_cast<int>(resolution.LogicalWidth),
                  static_cast<int>(index), static_cast<int>(effect), static_cast<int>(widgets::GetDisabledImageStyle()));
    return key;
}

void TTreeImageCache::Clear() {
    for (auto& [key, entry] : entries_)
        if (canvas_ != nullptr && entry.Image != 0) canvas_->FreeImage(entry.Image);
    entries_.clear();
}

void TTreeImageCache::Watch(TCustomImageList& images) {
    // Draw calls this for each picture it handles, so a list that is already linked must not be
    // registered again.
    if (links_.contains(&images)) return;
    auto link = std::make_unique<widgets::TChangeLink>();
    link->OnChange = [this](TCustomImageList&) { Clear(); };
    link->OnListDestroyed = [this](TCustomImageList& sender) { ListDestroyed(sender); };
    images.RegisterChanges(*link);
    links_.emplace(&images, std::move(link));
}

void TTreeImageCache::ListDestroyed(TCustomImageList& images) {
    Clear();
    const auto found = links_.find(&images);
    if (found == links_.end()) return;
    // This runs inside the link's own handler: the link is freed later, not here.
    retired_.push_back(std::move(found->second));
    // The map is keyed by address: if the entry stayed, a later list at the same address would
    // count as watched and get no link.
    links_.erase(found);
}

void TTreeImageCache::Draw(html::TGlimmetDrawingCanvas& target, TCustomImageList* images,
                           const TImageResolution& resolution, int32_t index, float x, float y,
                           widgets::TGraphicsDrawEffect effect) {
    retired_.clear();
    if (images == nullptr || !resolution.Valid() || index < 0 || index >= images->Count() || canvas_ == nullptr)
        return;
    Watch(*images);
    const std::string key = KeyOf(*images, resolution, index, effect);
    // The entry keeps this raw picture rather than the rendered one, so a hit can be checked
    // without calling Render.
    const widgets::TImagePixels& raw = images->RawImage(index, resolution.DeviceWidth);
    auto found = entries_.find(key);
    if (found != entries_.end() && found->second.Pixels != raw) {
        canvas_->FreeImage(found->second.Image);
        entries_.erase(found);
        found = entries_.end();
    }
    if (found == entries_.end()) {
        // Rendered pictures are premultiplied blue, green, red, alpha bytes already.
        const widgets::TImagePixels picture = images->Render(index, resolution.DeviceWidth, effect);
        if (picture.Empty()) return;
        const html::TGlimmetImageHandle image =
            canvas_->CreateImageFromPixels(picture.Width, picture.Height, picture.Bytes().data(), 4 * picture.Width);
        if (image == 0) return;
        found = entries_.emplace(key, TEntry{image, raw}).first;
    }
    target.DrawImage(found->second.Image, x, y, static_cast<float>(resolution.LogicalWidth),
                     static_cast<float>(resolution.LogicalHeight));
}

}  // namespace quenvail::tree
