#pragma once
// Image lists: numbered pictures, each held at several sizes ("resolutions", one per image
// width), decoded once to premultiplied pixels (Widgets.Pixels.h).
//
// - Resolutions: RegisterResolutions names the widths the list keeps a picture for; every
//   image has a picture at every registered width (a width not supplied when the image is
//   added is resampled from the nearest larger one supplied, or the largest). Asking for
//   an unregistered width gives a picture resampled the same way, made on first request
//   and kept until the list changes. Heights follow the list's Width:Height ratio.
// - Screen sizes: GetWidthForPPI turns a design width (at 96 pixels per inch) into the
//   width to draw at a screen's pixels per inch; OnGetWidthForPPI may replace the answer
//   (a program that ships pictures at a few sizes snaps to them, see SnapWidth).
// - Change notification: every TChangeLink registered with a list hears each change (add,
//   replace, delete, clear, resolutions; once per outermost BeginUpdate/EndUpdate bracket).
//   Destroying the list detaches every link and tells it through OnListDestroyed.
// - Identity: a 64-bit number unique among all lists made in this process (never reused),
//   for caches that key on the list.
//
// Image lists are used on the main thread only.

#include "platform/widgets/Widgets.DrawEffects.h"
#include "platform/widgets/Widgets.Pixels.h"

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string_view>
#include <vector>

namespace quenvail::widgets {

class TCustomImageList;

// A registration with one image list's changes. Destroying a registered link unregisters it.
class TChangeLink {
public:
    TChangeLink() = default;
    ~TChangeLink();
    TChangeLink(const TChangeLink&) = delete;
    TChangeLink& operator=(const TChangeLink&) = delete;

    // The list this link is registered with; null when none (also after that list died).
    TCustomImageList* Sender() const { return sender_; }

    // The list changed.
    std::function<void(TCustomImageList& sender)> OnChange;
    // The list is being destroyed; the link is already detached when this runs.
    std::function<void(TCustomImageList& sender)> OnListDestroyed;

private:
    friend class TCustomImageList;
    TCustomImageList* sender_ = nullptr;
};

class TCustomImageList {
public:
    // The design size of the list's pictures (at 96 pixels per inch).
    explicit TCustomImageList(int32_t width = 16, int32_t height = 16);
    virtual ~TCustomImageList();
    TCustomImageList(const TCustomImageList&) = delete;
    TCustomImageList& operator=(const TCustomImageList&) = delete;

    uint64_t Identity() const { return identity_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t Count() const { return static_cast<int32_t>(images_.size()); }
    // The height that goes with an image width (the list's ratio, at least 1).
    int32_t HeightForWidth(int32_t width) const;

    // Whether the list follows the screen's pixels per inch (GetWidthForPPI).
    bool Scaled = true;

    // --- Resolutions --------------------------------------------------------------------
    // Adds widths (above 0) the list keeps a picture for; existing images get resampled
    // pictures at the new widths. The design width is always one of them.
    void RegisterResolutions(std::span<const int32_t> widths);
    void RegisterResolutions(std::initializer_list<int32_t> widths) {
        RegisterResolutions(std::span<const int32_t>(widths.begin(), widths.size()));
    }
    // The registered widths, ascending.
    std::vector<int32_t> ResolutionWidths() const;
    bool HasResolution(int32_t width) const { return resolutions_.contains(width); }

    // --- Contents -----------------------------------------------------------------------
    // Adds one image from pictures of several sizes, each picture the resolution of its
    // width (an unregistered width is registered). Returns the new image's index. No
    // pictures, or two of one width, raise EWidgetError.
    int32_t AddMultipleResolutions(std::span<const TImagePixels> pictures);
    // Adds one image from the PNG resources "<prefix><width>" at every registered width
    // ("TOOLBAR_SCAN_" gives TOOLBAR_SCAN_24, TOOLBAR_SCAN_32, ...). A missing resource
    // raises EResNotFound and adds nothing.
    int32_t AddFromResources(std::string_view prefix);
    // Replaces the pictures of image index (a range error raises EWidgetError).
    void Replace(int32_t index, std::span<const TImagePixels> pictures);
    void Delete(int32_t index);
    void Clear();

    // --- Reading ------------------------------------------------------------------------
    // The picture of image index at width (above 0): a registered resolution's picture or
    // a resampled one. The reference stays valid until the list changes. A bad index or
    // width raises EWidgetError.
    const TImagePixels& RawImage(int32_t index, int32_t width) const;
    // RawImage with a draw effect applied.
    TImagePixels Render(int32_t index, int32_t width, TGraphicsDrawEffect effect) const;

    // --- Sizes for a screen -------------------------------------------------------------
    // imageWidth <= 0 means the design width. Not Scaled: imageWidth. Scaled:
    // imageWidth * ppi / 96 rounded, then OnGetWidthForPPI may change it (kept when the
    // handler leaves a value below 1).
    int32_t GetWidthForPPI(int32_t imageWidth, int32_t ppi) const;
    std::function<void(TCustomImageList& sender, int32_t imageWidth, int32_t ppi, int32_t& resultWidth)> OnGetWidthForPPI;

    // --- Change notification ------------------------------------------------------------
    void RegisterChanges(TChangeLink& link);
    void UnRegisterChanges(TChangeLink& link);
    void BeginUpdate();
    // Ends a bracket; the outermost end reports one change when anything changed inside.
    void EndUpdate();
    // Reports a change to OnChange and every link (deferred inside an update bracket).
    void Change();
    std::function<void(TCustomImageList& sender)> OnChange;

private:
    using TImage = std::map<int32_t, TImagePixels>;  // width -> picture

    void CheckIndex(int32_t index) const;
    TImage MakeImage(std::span<const TImagePixels> pictures);
    TImagePixels Resample(const TImage& image, int32_t width) const;

    uint64_t identity_;
    int32_t width_;
    int32_t height_;
    std::map<int32_t, bool> resolutions_;  // registered widths (value unused)
    std::vector<TImage> images_;
    mutable std::map<int32_t, std::vector<TImagePixels>> derived_;  // width -> picture per image
    std::vector<TChangeLink*> links_;
    int32_t updateCount_ = 0;
    bool changedInUpdate_ = false;
};

class TImageList : public TCustomImageList {
public:
    using TCustomImageList::TCustomImageList;
};

// The usual OnGetWidthForPPI answer of a list that ships pictures at a few sizes: the
// largest of sizes (ascending) not above width, the smallest when width is below all of
// them; a width of keepFrom or more stays as it is.
int32_t SnapWidth(int32_t width, std::span<const int32_t> sizes, int32_t keepFrom);

}  // namespace quenvail::widgets
