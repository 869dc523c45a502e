// Pictures of the native container: loading by key, the cache with its memory of failures,
// registered streams, animations and their retirement, and sniffing.

#include <array>
#include <string>

#include "html/base/Glimmet.Url.h"
#include "html/media/codecs/Glimmet.ApngDecode.h"
#include "html/media/codecs/Glimmet.GifDecode.h"
#include "html/media/codecs/Glimmet.WebP.Animation.h"
#include "html/view/Glimmet.NativeContainer.h"
#include "platform/rtl/Rtl.ByteReader.h"
#include "platform/rtl/Rtl.Resources.h"
#include "platform/rtl/Rtl.Tick.h"

namespace quenvail::html {

namespace {

// Compares as unsigned bytes, so a prefix byte such as \x89 matches even where char is signed. A
// head too short for offset plus prefix gives false.
bool StartsWithBytes(std::span<const uint8_t> head, std::string_view prefix, size_t offset = 0) {
    rtl::TByteReader reader(head);
    reader.Skip(offset);
    const std::span<const uint8_t> got = reader.Bytes(prefix.size());
    return !reader.Failed() && std::equal(got.begin(), got.end(), prefix.begin(), prefix.end(),
                                          [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
}

bool IsAnimationStream(rtl::TStream& stream) {
    return IsGifStream(stream) || IsAnimatedPngStream(stream) || IsAnimatedWebPStream(stream);
}

}  // namespace

TGlimmetPictureFormat SniffPictureFormat(rtl::TStream& stream) {
    // Twelve bytes cover the longest signature tested below, WebP's: "RIFF" at 0 to 3, a size that
    // differs between files at 4 to 7, and "WEBP" at 8 to 11.
    std::array<uint8_t, 12> buffer{};
    const int64_t position = stream.Position();
    const size_t got = stream.Read(buffer.data(), buffer.size());
    stream.SetPosition(position);
    if (got < 4) return TGlimmetPictureFormat::None;
    const std::span<const uint8_t> head(buffer.data(), got);
    if (StartsWithBytes(head, "\x89PNG")) return TGlimmetPictureFormat::Png;
    if (StartsWithBytes(head, "\xFF\xD8\xFF")) return TGlimmetPictureFormat::Jpeg;
    if (StartsWithBytes(head, "BM")) return TGlimmetPictureFormat::Bmp;
    if (StartsWithBytes(head, "GIF8")) return TGlimmetPictureFormat::Gif;
    if (StartsWithBytes(head, "<svg") || StartsWithBytes(head, "<?xm") || StartsWithBytes(head, "\xEF\xBB\xBF<"))
        return TGlimmetPictureFormat::SvgOrXml;
    if (got >= 12 && StartsWithBytes(head, "RIFF") && StartsWithBytes(head, "WEBP", 8))
        return TGlimmetPictureFormat::WebP;
    return TGlimmetPictureFormat::None;
}

// Looks in the animations, then the still pictures, then the recent failures, and only then loads.
// The outcome is recorded under the key, so repeated calls for one URL do not repeat the work. 0
// means no picture.
TGlimmetImageHandle TGlimmetNativeContainer::LoadImage(std::string_view url, std::string_view baseUrl, bool) {
    const std::string key = ImageKey(url, baseUrl);
    // Frame 0 stands for the whole animation here; its handle still belongs to the animation and
    // is freed by ReleaseFrames. An entry without frames is passed over.
    if (const auto animated = animatedImages_.find(key);
        animated != animatedImages_.end() && animated->second->FrameCount() > 0)
        return animated->second->GetFrame(0).image;
    if (const auto cached = imageCache_.find(key); cached != imageCache_.end()) return cached->second;
    const uint64_t now = rtl::GetTickCount64();
    // After a failure at tick 10000, a call at 14999 gives 0 at once, while one at 15000 loads
    // again, as 5000 is no longer below the limit.
    if (const auto failed = failedLoads_.find(key);
        failed != failedLoads_.end() && now - failed->second < kFailedLoadRetryMs)
        return 0;

    TGlimmetImageHandle image = 0;
    // The size tests ask for at least one character after the mark, so a lone "#" or "@" falls
    // through to the fetch or file case, which work on the key instead of the URL.
    if (url.size() > 1 && url[0] == '#') {
        image = LoadRegisteredImage(key);
    } else if (url.size() > 1 && url[0] == '@') {
        image = LoadResourceImage(url.substr(1));
    } else if (url.size() >= 6 && url.starts_with("data:")) {
        if (const std::unique_ptr<rtl::TMemoryStream> stream = DecodeDataUri(url))
            image = LoadImageFromStream(*stream, key);
    } else if (IsFetchableUrl(key)) {
        image = LoadFetchedImage(key);
    } else {
        image = LoadFileImage(key);
    }

    if (image != 0) {
        failedLoads_.erase(key);
        // An animation already sits in animatedImages_ and owns its frame 0. Caching that handle
        // here as well would give it two owners and free it twice.
        if (!animatedImages_.contains(key)) imageCache_[key] = image;
    } else {
        // The tick is read again after the attempt, so the time a slow fetch took does not shorten
        // the wait.
        failedLoads_[key] = rtl::GetTickCount64();
    }
    return image;
}

TGlimmetImageHandle TGlimmetNativeContainer::LoadRegisteredImage(const std::string& key) {
    const auto pending = pendingImages_.find(key);
    if (pending == pendingImages_.end()) return 0;
    // The stream is loaded once; the picture then stays in the cache under its key.
    const std::unique_ptr<rtl::TMemoryStream> stream = std::move(pending->second);
    // The stream was moved out before its entry goes, so it lives on for the decoding. If that
    // fails, later calls find nothing until AddImage registers the name again.
    pendingImages_.erase(pending);
    stream->SetPosition(0);
    return LoadImageFromStream(*stream, key);
}

TGlimmetImageHandle TGlimmetNativeContainer::LoadResourceImage(std::string_view name) {
    std::span<const uint8_t> bytes;
    if (!rtl::TryFindResource(name, bytes)) return 0;
    rtl::TReadOnlyStream stream(bytes);
    // An empty key: a program resource is always shown still.
    return LoadImageFromStream(stream, std::string());
}

TGlimmetImageHandle TGlimmetNativeContainer::LoadFetchedImage(const std::string& key) {
    if (!OnFetchUrl) return 0;
    rtl::TMemoryStream stream;
    bool success = false;
    OnFetchUrl(*this, key, stream, success);
    if (!success || stream.Size() == 0) return 0;
    // The handler's writing may leave the position at the end of the data, where sniffing would
    // find nothing.
    stream.SetPosition(0);
    return LoadImageFromStream(stream, key);
}

TGlimmetImageHandle TGlimmetNativeContainer::LoadFileImage(const std::string& fileName) {
    rtl::TMemoryStream stream;
    if (!ReadConfinedFile(fileName, stream)) return 0;
    if (const TGlimmetImageHandle image = LoadImageFromStream(stream, fileName)) return image;
    // The first bytes are not all: the canvas reads the file by its name, and takes an .svg
    // file as SVG whatever comes before its root element (a comment, a DOCTYPE, blanks).
    const std::string path = ConfinedPath(fileName);
    return path.empty() || canvas_ == nullptr ? 0 : canvas_->LoadImage(path);
}

TGlimmetImageHandle TGlimmetNativeContainer::LoadImageFromStream(rtl::TStream& stream, const std::string& key) {
    if (canvas_ == nullptr || stream.Size() == 0) return 0;
    if (SniffPictureFormat(stream) == TGlimmetPictureFormat::SvgOrXml) {
        // The canvas takes SVG as one block of memory, so the whole stream is copied first. The
        // result is final: a failed SVG is not tried as a bitmap.
        rtl::TMemoryStream copy;
        stream.SetPosition(0);
        copy.CopyFrom(stream);
        return canvas_->LoadSvgImage(copy.View());
    }
    if (IsAnimationStream(stream))
        if (const TGlimmetImageHandle image = LoadAnimatedImage(stream, key)) return image;
    // The animation tests and a failed animation decode may have moved the position; the still
    // decoder needs the start.
    stream.SetPosition(0);
    return canvas_->LoadImageFromStream(stream);
}

TGlimmetImageHandle TGlimmetNativeContainer::LoadAnimatedImage(rtl::TStream& stream, const std::string& key) {
    const int64_t position = stream.Position();
    std::unique_ptr<TGlimmetAnimatedImage> animation = canvas_->LoadAnimatedImage(&stream);
    if (animation == nullptr) {
        stream.SetPosition(position);
        return 0;
    }
    const TGlimmetImageHandle first = animation->FrameCount() > 0 ? animation->GetFrame(0).image : 0;
    if (animation->FrameCount() > 1 && !key.empty()) {
        // A picture shown now may still be played by the owner: it retires rather than goes.
        if (animatedImages_.contains(key)) RemoveAnimatedImage(key);
        animatedImages_[key] = std::move(animation);
        return first;
    }
    // A single frame, or a resource: a still picture of frame 0.
    for (int32_t i = 1; i < animation->FrameCount(); ++i) canvas_->FreeImage(animation->GetFrame(i).image);
    // The loop spares frame 0 because its handle goes to the caller: a resource of three frames
    // frees frames 1 and 2, and LoadImage caches frame 0 as a still.
    animation->Clear();
    return first;
}

// ---- Registered pictures and releasing

void TGlimmetNativeContainer::AddImage(const std::string& name, rtl::TStream& stream) {
    const std::string key = "#" + name;
    // Drops the old picture and any waiting stream of this name, so the next LoadImage cannot
    // answer with the old one. Decoding waits for that call.
    RemoveImage(name);
    auto copy = std::make_unique<rtl::TMemoryStream>();
    stream.SetPosition(0);
    copy->CopyFrom(stream);
    copy->SetPosition(0);
    pendingImages_[key] = std::move(copy);
    // A URL that failed may work now.
    failedLoads_.clear();
}

void TGlimmetNativeContainer::RemoveImage(const std::string& name) {
    const std::string key = "#" + name;
    ReleaseRetiredAnimations(false);
    RemoveAnimatedImage(key);
    if (const auto cached = imageCache_.find(key); cached != imageCache_.end()) {
        canvas_->FreeImage(cached->second);
        imageCache_.erase(cached);
    }
    pendingImages_.erase(key);
}

void TGlimmetNativeContainer::ClearImages() {
    failedLoads_.clear();
    for (auto it = imageCache_.begin(); it != imageCache_.end();) {
        // Registered pictures stay, because LoadRegisteredImage used up their stream and they
        // could not be loaded a second time.
        if (it->first.starts_with('#')) {
            ++it;
            continue;
        }
        canvas_->FreeImage(it->second);
        it = imageCache_.erase(it);
    }
    // The keys are gathered first because RemoveAnimatedImage erases from the map, which would
    // invalidate the iterator of a loop over it.
    std::vector<std::string> animatedKeys;
    for (const auto& [key, image] : animatedImages_)
        if (!key.starts_with('#')) animatedKeys.push_back(key);
    for (const std::string& key : animatedKeys) RemoveAnimatedImage(key);
    ReleaseRetiredAnimations(false);
}

void TGlimmetNativeContainer::ReleaseFrames(TGlimmetAnimatedImage& image) {
    if (canvas_ != nullptr)
        for (int32_t i = 0; i < image.FrameCount(); ++i) canvas_->FreeImage(image.GetFrame(i).image);
    image.Clear();
}

// Without a handler no animation counts as in use, so its removal frees it at once.
bool TGlimmetNativeContainer::AnimationInUse(TGlimmetAnimatedImage& image) const {
    return OnAnimationInUse && OnAnimationInUse(image);
}

void TGlimmetNativeContainer::RemoveAnimatedImage(const std::string& key) {
    const auto found = animatedImages_.find(key);
    if (found == animatedImages_.end()) return;
    // The entry leaves the map before the owner is asked, so the key is free for a new picture.
    // Moving the unique_ptr leaves the object at its address, so a pointer from GetAnimatedImage
    // stays valid while the animation is retired.
    TAnimationPtr image = std::move(found->second);
    animatedImages_.erase(found);
    if (AnimationInUse(*image)) {
        retiredAnimations_.push_back(std::move(image));
        return;
    }
    ReleaseFrames(*image);
}

void TGlimmetNativeContainer::ReleaseRetiredAnimations(bool all) {
    // Runs from the back, because erasing entry i shifts only the later entries, which were
    // already visited. Of three, erasing index 1 moves index 2 down to 1, and the loop goes on
    // with 0.
    for (size_t i = retiredAnimations_.size(); i-- > 0;) {
        if (!all && AnimationInUse(*retiredAnimations_[i])) continue;
        TAnimationPtr image = std::move(retiredAnimations_[i]);
        retiredAnimations_.erase(retiredAnimations_.begin() + static_cast<std::ptrdiff_t>(i));
        ReleaseFrames(*image);
    }
}

// ---- Sizes and animations by URL

void TGlimmetNativeContainer::GetImageSize(std::string_view url, std::string_view baseUrl, TGlimmetSize& size) {
    size = {};
    // Asking for a size loads the picture if need be, with the same cache and failure memory as
    // drawing it.
    if (const TGlimmetImageHandle image = LoadImage(url, baseUrl))
        canvas_->GetImageSize(image, size.width, size.height);
}

void TGlimmetNativeContainer::GetImageSizeEx(std::string_view url, std::string_view baseUrl, TGlimmetSize& size,
                                             bool& ratioOnly, float& ratio) {
    size = {};
    ratioOnly = false;
    ratio = 0;
    const TGlimmetImageHandle image = LoadImage(url, baseUrl);
    if (image == 0) return;
    canvas_->GetImageSize(image, size.width, size.height);
    ratioOnly = canvas_->GetImageAspectRatio(image, ratio);
}

// Only looks and loads nothing, so LoadImage must have run for the URL first. A still picture
// gives nullptr, and the container keeps ownership.
TGlimmetAnimatedImage* TGlimmetNativeContainer::GetAnimatedImage(std::string_view url, std::string_view baseUrl) {
    const auto found = animatedImages_.find(ImageKey(url, baseUrl));
    return found == animatedImages_.end() ? nullptr : found->second.get();
}

}  // namespace quenvail::html
