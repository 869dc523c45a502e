/*
 * Calls from the elements enter TRecordingNativeContainer, whose overrides append a TPaintRecord
 * or raise a counter and then hand the call on, so a recording pass still paints. Replay later
 * walks a list of records in the order they were kept and sends each to the function for its kind.
 * The two halves share only the records and the picture surfaces these borrow. Coordinates are
 * stored as received, so a list fits only the page offset it was recorded at, and the caller has
 * to empty the list between bands.
 */
#pragma once
// The direct side of the element painting benchmark: a native container that keeps every
// fill, border, picture and bullet the elements ask it for (and paints them as usual), and
// the replay of those records with cairo alone, as a program that draws the same boxes
// itself would: a rounded path filled per background, an even-odd ring per border, the
// picture's surface under a rounded clip, a circle per bullet. Anything else the elements
// ask for is counted as not replayable, so that the comparison never leaves work out.

#include <cairo.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "html/view/Glimmet.NativeContainer.h"

namespace quenvail::html::bench {

// One call flattened into plain values. Fields that a kind does not use keep their defaults, and
// picture is a borrowed pointer, so its surface must live until the last replay.
struct TPaintRecord {
    enum class TKind : uint8_t { Fill, Border, Picture, Bullet } kind = TKind::Fill;
    TGlimmetPosition box;        // fill: border box; border: border box; picture: image rectangle; bullet: marker
    TGlimmetPosition clip;       // fill and picture: the layer's clip box
    TGlimmetBorderRadii radii;   // fill, border and picture
    TGlimmetMargins widths;      // border
    TGlimmetWebColor color;      // fill, border and bullet
    cairo_surface_t* picture = nullptr;
};

class TRecordingNativeContainer : public TGlimmetNativeContainer {
public:
    // pictures: the direct side's surface of every URL the page shows (not owned).
    TRecordingNativeContainer(TGlimmetCanvas* canvas, const std::map<std::string, cairo_surface_t*>& pictures)
        : TGlimmetNativeContainer(canvas), pictures_(pictures) {}

    // Grows with each kept call and is not emptied here: the benchmark clears it before a band and
    // moves it out afterwards.
    std::vector<TPaintRecord> Records;
    // Runs on over all bands, since nothing here resets it; the benchmark refuses to report
    // figures unless it is still zero at the end.
    size_t Unreplayable = 0;

    void DrawSolidColor(TGlimmetPaintTarget target, const TGlimmetBackgroundLayer& layer,
                        const TGlimmetWebColor& color) override {
        // The kind is left unset because a new record already starts as Fill.
        TPaintRecord record;
        record.box = layer.BorderBox;
        record.clip = layer.ClipBox;
        record.radii = layer.BorderRadii;
        record.color = color;
        Records.push_back(record);
        TGlimmetNativeContainer::DrawSolidColor(target, layer, color);
    }
    // Solid sides of one colour only: the page's borders are.
    void DrawBorders(TGlimmetPaintTarget target, const TGlimmetBorders& borders, const TGlimmetPosition& box,
                     bool root) override {
        constexpr uint8_t kSolid = 4;
        bool alike = true;
        // All four sides are measured against the top one, because a record has room for a single
        // colour. One side of another style or colour makes the whole border unreplayable.
        for (const TGlimmetBorderSide* side : {&borders.left, &borders.top, &borders.right, &borders.bottom})
            alike = alike && side->style == kSolid && side->color == borders.top.color;
        if (alike) {
            TPaintRecord record;
            record.kind = TPaintRecord::TKind::Border;
            record.box = box;
            record.radii = borders.radii;
            // The values go in as left, right, top, bottom, which is not the order of the loop
            // above; ReplayBorder reads them back by name.
            record.widths = {borders.left.width, borders.right.width, borders.top.width, borders.bottom.width};
            record.color = borders.top.color;
            Records.push_back(record);
        } else {
            ++Unreplayable;
        }
        TGlimmetNativeContainer::DrawBorders(target, borders, box, root);
    }
    void DrawBackgroundImage(TGlimmetPaintTarget target, const TGlimmetBackgroundLayer& layer, std::string_view url,
                             std::string_view baseUrl, TGlimmetImageHandle image, double animationTime) override {
        const auto found = pictures_.find(std::string(url));
        // The lookup needs the exact URL, '#' included: the benchmark's map holds "#ok", while the
        // container's own image is added as "ok". An unknown URL or another Repeat value is
        // counted instead of recorded.
        if (found != pictures_.end() && layer.Repeat == 3) {
            TPaintRecord record;
            record.kind = TPaintRecord::TKind::Picture;
            record.box = layer.ImageRect;
            record.clip = layer.ClipBox;
            record.radii = layer.BorderRadii;
            record.picture = found->second;
            Records.push_back(record);
        } else {
            ++Unreplayable;
        }
        TGlimmetNativeContainer::DrawBackgroundImage(target, layer, url, baseUrl, image, animationTime);
    }
    void DrawListMarker(TGlimmetPaintTarget target, const TGlimmetListMarker& marker) override {
        constexpr uint8_t kDisc = 2;
        if (marker.MarkerType == kDisc && marker.ImageUrl.empty()) {
            TPaintRecord record;
            record.kind = TPaintRecord::TKind::Bullet;
            record.box = marker.Pos;
            record.color = marker.Color;
            Records.push_back(record);
        } else {
            ++Unreplayable;
        }
        TGlimmetNativeContainer::DrawListMarker(target, marker);
    }
    void DrawText(TGlimmetPaintTarget target, std::string_view text, TGlimmetFont font, const TGlimmetWebColor& color,
                  const TGlimmetPosition& box) override {
        // Counted before the call is handed on, as in the overrides below: the paint still
        // happens, but the run can no longer be compared.
        ++Unreplayable;
        TGlimmetNativeContainer::DrawText(target, text, font, color, box);
    }
    void SetClip(const TGlimmetPosition& box, const TGlimmetBorderRadii& radii) override {
        ++Unreplayable;
        TGlimmetNativeContainer::SetClip(box, radii);
    }
    void FillRect(TGlimmetPaintTarget target, const TGlimmetPosition& box, const TGlimmetWebColor& color) override {
        ++Unreplayable;
        TGlimmetNativeContainer::FillRect(target, box, color);
    }
    void DrawLine(TGlimmetPaintTarget target, float x1, float y1, float x2, float y2, const TGlimmetWebColor& color,
                  float width, uint8_t dash) override {
        ++Unreplayable;
        TGlimmetNativeContainer::DrawLine(target, x1, y1, x2, y2, color, width, dash);
    }

private:
    // A reference, not a copy, so the caller's map must outlive this container.
    const std::map<std::string, cairo_surface_t*>& pictures_;
};

// ---- The replay with cairo alone

inline bool HasRadius(const TGlimmetBorderRadii& r) {
    return r.topLeftX > 0 || r.topLeftY > 0 || r.topRightX > 0 || r.topRightY > 0 || r.bottomRightX > 0 ||
           r.bottomRightY > 0 || r.bottomLeftX > 0 || r.bottomLeftY > 0;
}

// A rectangle with elliptical corners (quarter ellipses as one Bézier each).
inline void AddRoundedBox(cairo_t* cr, double x, double y, double w, double h, const TGlimmetBorderRadii& r) {
    if (!HasRadius(r)) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // The usual factor for a quarter circle drawn as one Bézier. With a radius of 5 the control
    // points lie 5 * (1 - 0.5523), about 2.24, from the box's corner.
    constexpr double k = 0.5522847498;
    // Starts a separate sub-path without clearing the path, so ReplayBorder can put two boxes into
    // one fill.
    cairo_new_sub_path(cr);
    cairo_move_to(cr, x + r.topLeftX, y);
    cairo_line_to(cr, x + w - r.topRightX, y);
    cairo_curve_to(cr, x + w - r.topRightX * (1 - k), y, x + w, y + r.topRightY * (1 - k), x + w, y + r.topRightY);
    cairo_line_to(cr, x + w, y + h - r.bottomRightY);
    cairo_curve_to(cr, x + w, y + h - r.bottomRightY * (1 - k), x + w - r.bottomRightX * (1 - k), y + h,
                   x + w - r.bottomRightX, y + h);
    cairo_line_to(cr, x + r.bottomLeftX, y + h);
    cairo_curve_to(cr, x + r.bottomLeftX * (1 - k), y + h, x, y + h - r.bottomLeftY * (1 - k), x,
                   y + h - r.bottomLeftY);
    cairo_line_to(cr, x, y + r.topLeftY);
    cairo_curve_to(cr, x, y + r.topLeftY * (1 - k), x + r.topLeftX * (1 - k), y, x + r.topLeftX, y);
    cairo_close_path(cr);
}

inline void AddRoundedBox(cairo_t* cr, const TGlimmetPosition& box, const TGlimmetBorderRadii& r) {
    AddRoundedBox(cr, box.x, box.y, box.width, box.height, r);
}

inline bool SameBox(const TGlimmetPosition& a, const TGlimmetPosition& b) {
    // Exact comparison is enough: boxes that differ by a rounding error merely take the clipped
    // way in ReplayFill.
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

inline void SetColor(cairo_t* cr, const TGlimmetWebColor& c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

inline void ReplayFill(cairo_t* cr, const TPaintRecord& r) {
    SetColor(cr, r.color);
    // When the clip box equals the border box, a clip would cut nothing off, so the shape is
    // filled directly and the cost of a clip is saved.
    if (SameBox(r.box, r.clip)) {
        AddRoundedBox(cr, r.box, r.radii);
        cairo_fill(cr);
        return;
    }
    // cairo_clip can only narrow the current clip, so the save and restore are what keep it from
    // reaching later records.
    cairo_save(cr);
    AddRoundedBox(cr, r.clip, r.radii);
    cairo_clip(cr);
    AddRoundedBox(cr, r.box, r.radii);
    cairo_fill(cr);
    cairo_restore(cr);
}

inline void ReplayBorder(cairo_t* cr, const TPaintRecord& r) {
    const TGlimmetMargins& w = r.widths;
    // The inner corner's radius is the outer one less the side's width, never below zero: radius 5
    // with a 1px border gives 4, radius 3 with a 4px border gives a square corner.
    const auto less = [](float radius, float by) { return radius > by ? radius - by : 0.0f; };
    const TGlimmetBorderRadii inner{less(r.radii.topLeftX, w.left),      less(r.radii.topLeftY, w.top),
                                    less(r.radii.topRightX, w.right),    less(r.radii.topRightY, w.top),
                                    less(r.radii.bottomRightX, w.right), less(r.radii.bottomRightY, w.bottom),
                                    less(r.radii.bottomLeftX, w.left),   less(r.radii.bottomLeftY, w.bottom)};
    SetColor(cr, r.color);
    // Both boxes run in the same direction, so the default winding rule would fill the middle too;
    // even-odd leaves only the ring.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    AddRoundedBox(cr, r.box, r.radii);
    AddRoundedBox(cr, r.box.x + w.left, r.box.y + w.top, r.box.width - w.left - w.right,
                  r.box.height - w.top - w.bottom, inner);
    cairo_fill(cr);
    // No save is made here, so the rule is put back by hand for the fills that follow.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

inline void ReplayPicture(cairo_t* cr, const TPaintRecord& r) {
    cairo_save(cr);
    AddRoundedBox(cr, r.clip, r.radii);
    cairo_clip(cr);
    // Scale from the surface's pixels to the image rectangle; a 16 pixel icon in a 16 wide box
    // gives 1. The size query works for image surfaces only.
    const double sx = r.box.width / cairo_image_surface_get_width(r.picture);
    const double sy = r.box.height / cairo_image_surface_get_height(r.picture);
    // Moving comes before scaling so that the offset stays in page units.
    cairo_translate(cr, r.box.x, r.box.y);
    cairo_scale(cr, sx, sy);
    cairo_set_source_surface(cr, r.picture, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

inline void ReplayBullet(cairo_t* cr, const TPaintRecord& r) {
    // The smaller side is the diameter and the circle sits at the box's top left: a 10 x 8 box
    // gives radius 4, centred at x + 4, y + 4.
    const double size = r.box.width < r.box.height ? r.box.width : r.box.height;
    SetColor(cr, r.color);
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.box.x + size / 2, r.box.y + size / 2, size / 2, 0, 6.283185307179586);
    cairo_fill(cr);
}

inline void Replay(cairo_t* cr, const std::vector<TPaintRecord>& records) {
    // Order matters, as later records paint over earlier ones. The list is only read, so it can be
    // replayed in every iteration.
    for (const TPaintRecord& record : records) {
        switch (record.kind) {
            case TPaintRecord::TKind::Fill: ReplayFill(cr, record); break;
            case TPaintRecord::TKind::Border: ReplayBorder(cr, record); break;
            case TPaintRecord::TKind::Picture: ReplayPicture(cr, record); break;
            case TPaintRecord::TKind::Bullet: ReplayBullet(cr, record); break;
        }
    }
}

}  // namespace quenvail::html::bench
