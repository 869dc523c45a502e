// The nodes' images: the two lists of the tree, which image a node shows, where it goes in
// its cell and how it is drawn (greyed, shadowed or plain, with an overlay) through the
// image cache.

#include "tree/core/Ramulet.Core.h"
#include "tree/paint/Ramulet.Painting.h"

namespace quenvail::tree {

// A change of a list's pictures repaints; a list that goes away is dropped.
void TBaseRamulTree::WatchImageList(widgets::TCustomImageList*& kept, widgets::TChangeLink& link,
                                    widgets::TCustomImageList* value) {
    if (kept == value) return;
    // The old list is let go first, so that it no longer reports its changes through a link that
    // is about to follow another list.
    if (kept != nullptr) kept->UnRegisterChanges(link);
    kept = value;
    if (kept != nullptr) {
        link.OnChange = [this](widgets::TCustomImageList&) { RepaintUnlessLoading(); };
        // kept refers to the caller's member, images_ or stateImages_, so the capture is still
        // valid when the list dies later; a local pointer passed in would dangle. It is cleared
        // before the repaint so that painting does not reach the dead list.
        link.OnListDestroyed = [this, &kept](widgets::TCustomImageList&) {
            kept = nullptr;
            RepaintUnlessLoading();
        };
        kept->RegisterChanges(link);
    }
    RepaintUnlessLoading();
}

void TBaseRamulTree::SetImages(widgets::TCustomImageList* value) { WatchImageList(images_, imagesLink_, value); }

void TBaseRamulTree::SetStateImages(widgets::TCustomImageList* value) {
    WatchImageList(stateImages_, stateImagesLink_, value);
}

widgets::TCustomImageList* TBaseRamulTree::GetNodeImageIndex(PRamulNode node, TRTImageKind kind, TColumnIndex column,
                                                             bool& ghosted, int32_t& index) {
    widgets::TCustomImageList* list = nullptr;
    // The extended handler wins and can name its own list; the plain one is then not called. A
    // null return leaves the choice to the caller, which falls back on its default list.
    if (OnGetImageIndexEx) OnGetImageIndexEx(this, node, kind, column, ghosted, index, list);
    else if (OnGetImageIndex) OnGetImageIndex(this, node, kind, column, ghosted, index);
    return list;
}

void TBaseRamulTree::FillImageInfo(TCellPaintRecord& paintInfo, TRTImageKind kind, uint8_t infoIndex,
                                   widgets::TCustomImageList* defaultImages) {
    TCellImageInfo& entry = paintInfo.ImageInfo[infoIndex];
    // Set before the handlers run, so -1 remains as the sign for no image when none of them
    // answers.
    entry.Index = -1;
    entry.Ghosted = false;
    widgets::TCustomImageList* list = GetNodeImageIndex(paintInfo.Node, kind, paintInfo.Column, entry.Ghosted, entry.Index);
    entry.Images = list ? list : defaultImages;
}

TTreeSize TBaseRamulTree::ImageSize(const widgets::TCustomImageList& images) const {
    // Lists are told apart by address: one supplied by a handler that matches neither member gets
    // a width setting of 0.
    const int32_t widthSetting = &images == images_ ? imagesWidth_ : &images == stateImages_ ? stateImagesWidth_ : 0;
    const TImageResolution resolution =
        ImageResolutionFor(images, widthSetting, host_.PixelsPerInch(), paintDeviceScale_);
    return {resolution.LogicalWidth, resolution.LogicalHeight};
}

void TBaseRamulTree::PlaceImage(const widgets::TCustomImageList& images, bool rightToLeft, int32_t vAlign,
                                TTreeRect& cellRect, TCellImageInfo& imageInfo) {
    const TTreeSize size = ImageSize(images);
    // Takes the image's width and a gap of 2 off the cell, so that what is placed next lands
    // beside it. For a cell from 10 to 110 and a width of 16, the image sits at 10 and Left
    // becomes 28; right to left it sits at 94 and Right becomes 92.
    if (rightToLeft) {
        imageInfo.XPos = cellRect.Right - size.Width;
        cellRect.Right -= size.Width + 2;
    } else {
        imageInfo.XPos = cellRect.Left;
        cellRect.Left += size.Width + 2;
    }
    // vAlign is the image's centre line measured from the cell's top: with top 0, vAlign 10 and
    // height 16, the image starts at 2.
    imageInfo.YPos = cellRect.Top + vAlign - size.Height / 2;
}

void TBaseRamulTree::PaintImage(TCellPaintRecord& paintInfo, uint8_t infoIndex, bool doOverlay) {
    TCellImageInfo& overlay = paintInfo.ImageInfo[iiOverlay];
    if (doOverlay) FillImageInfo(paintInfo, TRTImageKind::ikOverlay, iiOverlay, images_);
    else overlay.Index = -1;
    const TCellImageInfo& entry = paintInfo.ImageInfo[infoIndex];
    const PRamulNode node = paintInfo.Node;
    const TRTPaintOptions paint = options_->PaintOptions();
    widgets::TGraphicsDrawEffect effect = widgets::TGraphicsDrawEffect::gdeNormal;
    // Disabled wins over shadowed. Selection shadows an image only without full-row select and
    // grid extensions, while a ghosted entry is shadowed regardless of those two.
    if (node->States.Contains(TRamulNodeState::vsDisabled) || !enabled_) {
        effect = widgets::TGraphicsDrawEffect::gdeDisabled;
    } else if (paint.Contains(TRTPaintOption::toUseBlendedImages) &&
               (host_.IsFocused() || paint.Contains(TRTPaintOption::toGhostedIfUnfocused)) &&
               (entry.Ghosted ||
                (Selected(node) && !options_->SelectionOptions().Contains(TRTSelectionOption::toFullRowSelect) &&
                 !options_->MiscOptions().Contains(TRTMiscOption::toGridExtensions)))) {
        effect = widgets::TGraphicsDrawEffect::gdeShadowed;
    }
    const auto draw = [&](const TCellImageInfo& image, widgets::TGraphicsDrawEffect drawEffect) {
        if (!image.Images) return;
        const int32_t widthSetting =
            image.Images == images_ ? imagesWidth_ : image.Images == stateImages_ ? stateImagesWidth_ : 0;
        imageCache_->Draw(*paintInfo.Canvas, image.Images,
                          ImageResolutionFor(*image.Images, widthSetting, host_.PixelsPerInch(), paintDeviceScale_),
                          image.Index, static_cast<float>(entry.XPos), static_cast<float>(entry.YPos), drawEffect);
    };
    draw(entry, effect);
    // Drawn last to lie on top, undimmed even over a greyed image. It takes the main image's
    // position, because FillImageInfo sets none for the overlay.
    if (overlay.Index >= 0) draw(overlay, widgets::TGraphicsDrawEffect::gdeNormal);
}

}  // namespace quenvail::tree
