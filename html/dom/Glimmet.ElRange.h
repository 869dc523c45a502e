#pragma once
// Value displays drawn as horizontal bars: progress, meter and the range slider, the only
// one of them the user can change (pointer and keys). None raises events of its own.

#include <memory>
#include <string>
#include <string_view>

#include "html/dom/Glimmet.HtmlTag.h"

namespace quenvail::html {

// The attribute trimmed of HTML white space, its leading run of digits and points read as a
// decimal number without the locale (so a sign is never accepted); fallback when that run is
// empty or unreadable. present tells whether a number was read.
[[nodiscard]] float NumberAttribute(const TGlimmetHtmlTag& element, std::string_view name, float fallback,
                                    bool* present = nullptr);

class TGlimmetElProgress : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    bool IsReplaced() const override { return true; }
    void GetContentSize(TGlimmetSize& size, float availableWidth) override;
    // The filled share value / max, or static stripes without a value.
    void Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
              TGlimmetRenderItem* item) override;
    std::unique_ptr<TGlimmetRenderItem> CreateRenderItem(TGlimmetRenderItem* parent) override;
    std::string DumpText() const override { return "progress"; }
};

class TGlimmetElMeter : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    bool IsReplaced() const override { return true; }
    void GetContentSize(TGlimmetSize& size, float availableWidth) override;
    // The filled share in green, yellow or red by where the value lies against low, high and
    // the optimum.
    void Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
              TGlimmetRenderItem* item) override;
    std::unique_ptr<TGlimmetRenderItem> CreateRenderItem(TGlimmetRenderItem* parent) override;
    std::string DumpText() const override { return "meter"; }
};

// The meter's colour for its attributes; exposed for the colour tables.
TGlimmetWebColor MeterColor(const TGlimmetHtmlTag& meter);

class TGlimmetElRange : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    bool IsReplaced() const override { return true; }
    // Focuses the slider and moves the value to the press point.
    bool OnLButtonDown() override;
    bool OnKeyDown(uint16_t key, uint32_t shiftState) override;
    bool IsFocusable() const override { return !IsDisabled(); }
    // A drag (moves forwarded to the focused element) moves the value with the pointer.
    bool OnMouseMove(float x, float y) override;
    void ApplyAttributes() override;
    void GetContentSize(TGlimmetSize& size, float availableWidth) override;
    void Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
              TGlimmetRenderItem* item) override;
    std::unique_ptr<TGlimmetRenderItem> CreateRenderItem(TGlimmetRenderItem* parent) override;
    std::string DumpText() const override { return "input type=\"range\""; }

    // Clamps the value to the bounds and, unless any step goes, puts it on the nearest step
    // (halves to even), or the last step that fits below the upper bound.
    void Normalize();

    float RangeMin = 0;
    float RangeMax = 0;    // never below RangeMin
    float RangeStep = 0;   // above 0 once the attributes are read
    float RangeValue = 0;  // within the bounds, on a step unless AnyStep
    bool AnyStep = false;

private:
    // The value for a point x in document coordinates over the element's first box.
    bool MoveToPoint(float x);
    float KeyStep() const;

    bool valueTaken_ = false;  // RangeValue came from the attribute already
};

}  // namespace quenvail::html
