/*
 * Keeps each image as a map from width to picture, with every stored image holding the same set of
 * widths. Adding and replacing both go through MakeImage, which fills in the widths the caller
 * left out; editing calls then end in Change, which drops the resampled cache and notifies
 * listeners. RawImage reads a stored picture or fills that cache on demand. List and links point
 * at each other, so whichever dies first clears the other's pointer.
 */
#include "platform/widgets/Widgets.ImageList.h"

#include "platform/widgets/Widgets.Errors.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

namespace quenvail::widgets {

namespace {

// Relaxed order is enough for the increment, since only the uniqueness of each number matters, not
// its order against other memory.
std::atomic<uint64_t> nextIdentity{1};

}  // namespace

// --- TChangeLink ---------------------------------------------------------------------------

TChangeLink::~TChangeLink() {
    if (sender_ != nullptr) sender_->UnRegisterChanges(*this);
}

// --- TCustomImageList ----------------------------------------------------------------------

TCustomImageList::TCustomImageList(int32_t width, int32_t height)
    : identity_(nextIdentity.fetch_add(1, std::memory_order_relaxed)), width_(width), height_(height) {
    if (width <= 0 || height <= 0) throw EWidgetError("An image list's size must be above 0");
    // Registering the design width here means resolutions_ is never empty.
    resolutions_[width] = true;
}

TCustomImageList::~TCustomImageList() {
    const std::vector<TChangeLink*> links = std::move(links_);
    links_.clear();
    // Every link is detached before the first handler runs, so a handler that destroys its own
    // link does not call back into this dying list.
    for (TChangeLink* link : links) link->sender_ = nullptr;
    for (TChangeLink* link : links)
        if (link->OnListDestroyed) link->OnListDestroyed(*this);
}

int32_t TCustomImageList::HeightForWidth(int32_t width) const {
    if (width == width_) return height_;
    // A 24 x 16 list asked for width 36 gives 36 * 16 / 24 = 24. The floor of 1 keeps a very flat
    // ratio from rounding to a height of 0.
    return std::max<int32_t>(1, static_cast<int32_t>(std::lround(static_cast<double>(width) * height_ / width_)));
}

void TCustomImageList::RegisterResolutions(std::span<const int32_t> widths) {
    bool added = false;
    for (int32_t w : widths) {
        if (w <= 0) throw EWidgetError("An image width must be above 0, not " + std::to_string(w));
        if (resolutions_.contains(w)) continue;
        // Existing images get the new width before it is marked as registered. With no images the
        // width is only recorded, and MakeImage supplies it for later ones.
        for (TImage& image : images_) image[w] = Resample(image, w);
        resolutions_[w] = true;
        added = true;
    }
    if (added) Change();
}

std::vector<int32_t> TCustomImageList::ResolutionWidths() const {
    std::vector<int32_t> widths;
    for (const auto& [w, unused] : resolutions_) widths.push_back(w);
    return widths;
}

TCustomImageList::TImage TCustomImageList::MakeImage(std::span<const TImagePixels> pictures) {
    if (pictures.empty()) throw EWidgetError("An image needs at least one picture");
    TImage image;
    for (const TImagePixels& p : pictures) {
        if (p.Empty()) throw EWidgetError("An image list picture must not be empty");
        if (!image.emplace(p.Width, p).second)
            throw EWidgetError("Two pictures of width " + std::to_string(p.Width) + " for one image");
    }
    // The widths supplied become resolutions; the others are made from what was supplied.
    for (const auto& [w, unused] : image) {
        if (!resolutions_.contains(w)) {
            // Images already in the list gain the new width too. In a list with only width 16,
            // adding pictures of 24 and 32 makes both sizes for older images from their 16, while
            // the new image's 16 comes from its 24.
            for (TImage& other : images_) other[w] = Resample(other, w);
            resolutions_[w] = true;
        }
    }
    TImage complete;
    for (const auto& [w, unused] : resolutions_) {
        auto it = image.find(w);
        complete[w] = it != image.end() ? it->second : Resample(image, w);
    }
    return complete;
}

TImagePixels TCustomImageList::Resample(const TImage& image, int32_t width) const {
    // From the nearest larger picture (shrinking keeps detail), else the largest.
    auto it = image.lower_bound(width);
    // The map is ordered by width, so lower_bound finds the smallest picture at least this wide.
    // The image must hold at least one picture, or rbegin has nothing to return.
    const TImagePixels& source = it != image.end() ? it->second : image.rbegin()->second;
    return ScalePixels(source, width, HeightForWidth(width));
}

int32_t TCustomImageList::AddMultipleResolutions(std::span<const TImagePixels> pictures) {
    images_.push_back(MakeImage(pictures));
    Change();
    return Count() - 1;
}

int32_t TCustomImageList::AddFromResources(std::string_view prefix) {
    std::vector<TImagePixels> pictures;
    // All pictures are loaded before the list is touched, so a load that throws leaves it
    // unchanged.
    for (const auto& [w, unused] : resolutions_) pictures.push_back(LoadPngResource(std::string(prefix) + std::to_string(w)));
    return AddMultipleResolutions(pictures);
}

void TCustomImageList::CheckIndex(int32_t index) const {
    if (index < 0 || index >= Count())
        throw EWidgetError("Image index " + std::to_string(index) + " out of range (" + std::to_string(Count()) + " images)");
}

void TCustomImageList::Replace(int32_t index, std::span<const TImagePixels> pictures) {
    CheckIndex(index);
    images_[static_cast<size_t>(index)] = MakeImage(pictures);
    Change();
}

void TCustomImageList::Delete(int32_t index) {
    CheckIndex(index);
    // Later images move down by one index.
    images_.erase(images_.begin() + index);
    Change();
}

void TCustomImageList::Clear() {
    if (images_.empty()) return;
    images_.clear();
    Change();
}

const TImagePixels& TCustomImageList::RawImage(int32_t index, int32_t width) const {
    CheckIndex(index);
    if (width <= 0) throw EWidgetError("An image width must be above 0, not " + std::to_string(width));
    const TImage& image = images_[static_cast<size_t>(index)];
    if (auto it = image.find(width); it != image.end()) return it->second;
    std::vector<TImagePixels>& derived = derived_[width];
    // A new cache entry gets one empty slot per image, and an empty picture means not made yet.
    // The vector keeps its size until Change clears the cache, so references handed out earlier
    // stay valid while other slots are filled.
    if (derived.size() != images_.size()) derived.assign(images_.size(), TImagePixels{});
    TImagePixels& picture = derived[static_cast<size_t>(index)];
    if (picture.Empty()) picture = Resample(image, width);
    return picture;
}

TImagePixels TCustomImageList::Render(int32_t index, int32_t width, TGraphicsDrawEffect effect) const {
    return ApplyDrawEffect(RawImage(index, width), effect);
}

int32_t TCustomImageList::GetWidthForPPI(int32_t imageWidth, int32_t ppi) const {
    if (imageWidth <= 0) imageWidth = width_;
    if (!Scaled) return imageWidth;
    // A width of 16 at 144 pixels per inch gives 16 * 144 / 96 = 24.
    int32_t result = static_cast<int32_t>(std::lround(static_cast<double>(imageWidth) * ppi / 96.0));
    if (result < 1) result = 1;
    if (OnGetWidthForPPI) {
        // The handler works on a copy, so an answer below 1 leaves the computed width in place.
        int32_t answer = result;
        OnGetWidthForPPI(const_cast<TCustomImageList&>(*this), imageWidth, ppi, answer);
        if (answer >= 1) result = answer;
    }
    return result;
}

void TCustomImageList::RegisterChanges(TChangeLink& link) {
    // Registering twice with the same list is a no-op, so a link is not notified twice per change.
    // A link follows one list at a time and leaves its former one first.
    if (link.sender_ == this) return;
    if (link.sender_ != nullptr) link.sender_->UnRegisterChanges(link);
    link.sender_ = this;
    links_.push_back(&link);
}

void TCustomImageList::UnRegisterChanges(TChangeLink& link) {
    if (link.sender_ != this) return;
    link.sender_ = nullptr;
    std::erase(links_, &link);
}

void TCustomImageList::BeginUpdate() { ++updateCount_; }

void TCustomImageList::EndUpdate() {
    if (updateCount_ == 0) return;
    if (--updateCount_ == 0 && changedInUpdate_) {
        // Reset before reporting, so a bracket opened by a handler starts with no change pending.
        changedInUpdate_ = false;
        Change();
    }
}

void TCustomImageList::Change() {
    // The cache goes even inside an update bracket, because RawImage may be called there and must
    // not return pictures of the old contents.
    derived_.clear();
    if (updateCount_ > 0) {
        changedInUpdate_ = true;
        return;
    }
    if (OnChange) OnChange(*this);
    // A handler may register or unregister links (its own included): walk a copy and skip
    // links that left in the meantime.
    const std::vector<TChangeLink*> links = links_;
    for (TChangeLink* link : links) {
        // The pointer is looked up before it is dereferenced, since an earlier handler may have
        // destroyed that link.
        if (std::find(links_.begin(), links_.end(), link) == links_.end()) continue;
        if (link->OnChange) link->OnChange(*this);
    }
}

int32_t SnapWidth(int32_t width, std::span<const int32_t> sizes, int32_t keepFrom) {
    if (width >= keepFrom || sizes.empty()) return width;
    int32_t chosen = sizes.front();
    // The last size that fits wins, hence the ascending order. With sizes 16, 24, 32 and keepFrom
    // 48, width 30 gives 24, 12 gives 16 and 50 stays 50.
    for (int32_t s : sizes)
        if (s <= width) chosen = s;
    return chosen;
}

}  // namespace quenvail::widgets
