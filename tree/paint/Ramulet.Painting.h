#pragma once
// What the tree's painting shares: widget-set colours and the tree's font turned into the
// engine's values, text formats for cells and captions, filled and framed rectangles, and
// the cache that turns image-list pictures into engine images once.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "html/base/Glimmet.WebColor.h"
#include "html/canvas/Glimmet.Canvas.h"
#include "html/canvas/Glimmet.DrawingCanvas.h"
#include "platform/widgets/Widgets.ImageList.h"
#include "platform/widgets/Widgets.Palette.h"
#include "tree/paint/Ramulet.Core.Types.h"
#include "tree/paint/Ramulet.TreeHost.h"

namespace quenvail::tree {

// ---- Colours and fonts ---------------------------------------------------------------------

// The colour through the palette in force (system colours resolved, clDefault black,
// clNone white) with the alpha.
html::TGlimmetWebColor GlimmetColorOf(widgets::TColor color, uint8_t alpha);

// The font the desktop's interface uses, which a tree font named "Default" stands for. The
// program's start-up sets it from the desktop; until then it is the engine's sans-serif face.
struct TDesktopUiFont {
    std::string Family;
    float Size = 0;  // pixels
};
const TDesktopUiFont& DesktopUiFont();
void SetDesktopUiFont(const TDesktopUiFont& font);

// The canvas font := the font, with an empty family or "default" / "default GUI font" (in
// any letter case) replaced by the desktop's interface family and a size of 0 by its size.
void AssignCanvasFont(html::TGlimmetDrawingCanvas& canvas, const html::TGlimmetDrawingFont& font);
// The reverse: the canvas font's family, size rounded to whole pixels, style and opaque
// colour into the font.
void AssignLclFont(html::TGlimmetDrawingFont& font, const html::TGlimmetDrawingCanvas& canvas);

// ---- Rectangles and text formats -----------------------------------------------------------

// Fills the rectangle with the canvas's brush colour (on the engine canvas, blended).
void FillRectWithBrush(html::TGlimmetDrawingCanvas& canvas, const TTreeRect& r);
// A one-pixel frame along the rectangle's inner edge: solid as whole device pixels at every
// scale, dotted with a dot pen on pixel centres; the pen and the brush style come back as
// they were.
void FrameRectangle(html::TGlimmetDrawingCanvas& canvas, const TTreeRect& r, const html::TGlimmetWebColor& colour,
                    bool dotted);
// Vertically centred, end ellipsis, clipped; wrapping for multi-line texts; right to left
// for every mode but bdLeftToRight.
[[nodiscard]] html::TGlimmetTextFormat TextFormatFor(TAlignment alignment, TBiDiMode biDiMode, bool multiline);

// ---- Image cache -------------------------------------------------------------------------

// Which pictures of a list to draw: the picture width in device pixels and the size it is
// drawn at in drawing units.
struct TImageResolution {
    int32_t DeviceWidth = 0;
    float ScaleFactor = 1;
    int32_t LogicalWidth = 0, LogicalHeight = 0;
    bool Valid() const { return DeviceWidth > 0 && LogicalWidth > 0 && LogicalHeight > 0; }
};
// The list's resolution for a design width (0: the list's) at a text resolution and a
// device scale.
[[nodiscard]] TImageResolution ImageResolutionFor(const widgets::TCustomImageList& images, int32_t imagesWidth,
                                                  int32_t pixelsPerInch, float scaleFactor);

// Engine images made from image-list pictures, kept per list, size, index and draw effect
// until a list changes or goes away. The pictures' bytes are compared at every draw, so a
// change that bypasses the list's notification still rebuilds the image.
class TTreeImageCache {
public:
    // canvas: the engine canvas the images are made on (the tree's off-screen bitmap's).
    explicit TTreeImageCache(html::TGlimmetCanvas* canvas);
    ~TTreeImageCache();
    TTreeImageCache(const TTreeImageCache&) = delete;
    TTreeImageCache& operator=(const TTreeImageCache&) = delete;

    // Draws picture index of the list at (x, y) in the resolution's logical size; nothing for
    // no list, an invalid resolution, an index outside the list or an image the engine
    // cannot make (the next draw tries again).
    void Draw(html::TGlimmetDrawingCanvas& target, widgets::TCustomImageList* images,
              const TImageResolution& resolution, int32_t index, float x, float y,
              widgets::TGraphicsDrawEffect effect = widgets::TGraphicsDrawEffect::gdeNormal);
    // Frees every engine image.
    void Clear();

    // The key of a picture: the list's identity in 16 upper-case hexadecimal digits, then
    // device width, logical width, index, effect and the disabled-image style, each after
    // a colon.
    [[nodiscard]] static std::string KeyOf(const widgets::TCustomImageList& images, const TImageResolution& resolution,
                                           int32_t index, widgets::TGraphicsDrawEffect effect);
    size_t EntryCount() const { return entries_.size(); }
    bool HasEntry(const std::string& key) const { return entries_.contains(key); }
    size_t LinkCount() const { return links_.size(); }

private:
    struct TEntry {
        html::TGlimmetImageHandle Image = 0;
        widgets::TImagePixels Pixels;  // the list's picture when the image was made
    };

    void Watch(widgets::TCustomImageList& images);
    void ListDestroyed(widgets::TCustomImageList& images);

    html::TGlimmetCanvas* canvas_;
    std::unordered_map<std::string, TEntry> entries_;
    std::map<widgets::TCustomImageList*, std::unique_ptr<widgets::TChangeLink>> links_;
    // Links of lists that went away, freed outside their own notification.
    std::vector<std::unique_ptr<widgets::TChangeLink>> retired_;
};

}  // namespace quenvail::tree
