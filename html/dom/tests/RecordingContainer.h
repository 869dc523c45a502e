/*
 * Answers the document code's calls for fonts, text, pictures, style sheets and painting without
 * drawing anything, using fixed arithmetic and public fields that a test fills beforehand. Most
 * overrides first write their arguments as text through Num, Box, Color and Tag and hand the line
 * to Add, which appends it to Log unless Quiet is set; the lookups of animated images and
 * timelines leave no line. Started animations live in Cursors until they are stopped. The
 * container must outlive its document, which deletes its fonts through it.
 */
#pragma once
// A container for tests: every call is logged as one line of text, fonts have a fixed
// advance per code point (Advance pixels, size and metrics from the description), the
// viewport and media features are fields the test sets, and clicks can be taken.
// Imported style sheets are the texts of Sheets (none otherwise). Pictures have the sizes in
// ImageSizes (0 x 0 otherwise); the URLs of AnimatedImages and
// TimelineUrls animate when Animates is set, with cursors the container keeps until
// StopAnimations, on the fake clock Now; otherwise the base's defaults answer.

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.Container.h"
#include "html/base/Glimmet.Utf8.h"
#include "html/dom/Glimmet.Element.h"
#include "html/dom/Glimmet.HtmlTokenizer.h"
#include "html/dom/Glimmet.ListMarker.h"
#include "html/media/Glimmet.AnimatedImage.h"
#include "html/media/Glimmet.BackgroundLayer.h"
#include "html/media/Glimmet.GradientLayer.h"

namespace quenvail::html::testing {

class RecordingContainer : public TGlimmetContainer {
public:
    // Lines in call order. Nothing here empties it, so a test interested only in later calls
    // clears it first.
    std::vector<std::string> Log;
    // Read afresh for each width, but copied into chWidth when a font is created; changing it
    // later leaves the metrics already handed out as they were.
    float Advance = 8;
    float DefaultFontSize = 16;
    // Independent of the width and height in Features. A test that resizes the page sets both, or
    // the two answers disagree.
    TGlimmetPosition Viewport = MakePosition(0, 0, 800, 600);
    TGlimmetMediaFeatures Features;
    bool TakeClicks = false;  // OnElementClick answers this
    bool Quiet = false;       // log nothing (benchmarks); the calls made per run or element build no line
    std::string Language = "en";
    std::string Culture = "en-US";
    // The transparent comparison lets the overrides look up a string_view without building a
    // string; the other maps and the set use it for the same reason.
    std::map<std::string, TGlimmetSize, std::less<>> ImageSizes;
    std::map<std::string, std::string, std::less<>> Sheets;  // ImportCss's texts by URL, with the base "sheets/"
    std::map<std::string, TGlimmetAnimatedImage, std::less<>> AnimatedImages;
    std::set<std::string, std::less<>> TimelineUrls;
    // Handed to an image cursor when it is created. Nothing in this class moves it forward.
    uint64_t Now = 0;
    bool Animates = false;
    // Owns the cursors while callers hold plain pointers. Growth of the vector moves only the
    // unique_ptrs, so those pointers stay good until the cursor is stopped or the container goes.
    std::vector<std::unique_ptr<TGlimmetAnimationCursorBase>> Cursors;  // the running animations

    // Code points times the advance.
    float WidthOf(std::string_view text) const {
        int64_t count = 0;
        // Positions count from 1 and DecodeUtf8 moves pos past the code point it reads. For "aé",
        // three bytes, pos goes 1, 2, 4 and the loop ends with a count of 2, which is 16 pixels at
        // the default advance. Empty text gives 0.
        for (int64_t pos = 1; pos <= static_cast<int64_t>(text.size()); ++count) DecodeUtf8(text, pos);
        return static_cast<float>(count) * Advance;
    }

    // Each call hands out a new handle, also for an equal description, and deleted handles aren't
    // reused. A size of 16 gives line height 20, ascent 16, descent 4 and x-height 8, so ascent
    // and descent together fill the line exactly.
    TGlimmetFont CreateFont(const TGlimmetFontDescription& d, TGlimmetDocument*, TGlimmetFontMetrics& m) override {
        // Clears whatever the caller's struct held, so that fields not set below have their
        // defaults.
        m = TGlimmetFontMetrics();
        m.fontSize = d.size;
        m.lineHeight = d.size * 1.25f;
        m.ascent = d.size;
        m.descent = d.size / 4;
        m.xHeight = d.size / 2;
        m.chWidth = Advance;
        m.CalcScriptShifts();  // as the canvas does
        m.filled = true;
        Add("CreateFont " + d.family + " " + Num(d.size));
        return ++lastFont_;
    }
    void DeleteFont(TGlimmetFont font) override { Add("DeleteFont " + std::to_string(font)); }
    void RemoveWebFont(void*) override { Add("RemoveWebFont"); }
    float TextWidth(std::string_view text, TGlimmetFont font) override {
        // Tested before the call because Add looks at Quiet only after its argument has been
        // built. The width itself ignores the font: a run is equally wide at any size.
        if (!Quiet) Add("TextWidth " + std::to_string(font) + " " + std::string(text));
        return WidthOf(text);
    }
    void DrawText(TGlimmetPaintTarget, std::string_view text, TGlimmetFont font, const TGlimmetWebColor& color,
                  const TGlimmetPosition& box) override {
        Add("DrawText " + std::string(text) + " font " + std::to_string(font) + " " + Color(color) + " at " +
            Box(box));
    }
    float PtToPx(float points) override {
        Add("PtToPx " + Num(points));
        // Evaluated from the left in float, so 12 points give 1152 / 72 = 16. With 96 / 72 in
        // parentheses the integer division would yield 1.
        return points * 96 / 72;
    }
    float GetDefaultFontSize() override {
        Add("GetDefaultFontSize");
        return DefaultFontSize;
    }
    std::string GetDefaultFontName() override {
        Add("GetDefaultFontName");
        return "serif";
    }
    void DrawListMarker(TGlimmetPaintTarget, const TGlimmetListMarker& marker) override {
        Add("DrawListMarker " + std::to_string(marker.MarkerType) + " " + std::to_string(marker.Index) + " at " +
            Box(marker.Pos));
    }
    TGlimmetImageHandle LoadImage(std::string_view url, std::string_view baseUrl, bool redraw) override {
        Add("LoadImage " + std::string(url) + " " + std::string(baseUrl) + (redraw ? " redraw" : ""));
        // The same handle for every picture; tests tell pictures apart by the URL in the log.
        return 0;
    }
    void GetImageSize(std::string_view url, std::string_view, TGlimmetSize& size) override {
        Add("GetImageSize " + std::string(url));
        // Looked up by the URL exactly as passed; the base URL is neither joined to it nor logged.
        const auto found = ImageSizes.find(url);
        size = found == ImageSizes.end() ? TGlimmetSize() : found->second;
    }
    TGlimmetAnimatedImage* GetAnimatedImage(std::string_view url, std::string_view) override {
        const auto found = AnimatedImages.find(url);
        // Points into the map, whose entries stay in place when others are added, so it holds
        // until this entry is erased.
        return found == AnimatedImages.end() ? nullptr : &found->second;
    }
    TGlimmetAnimationCursorBase* StartImageAnimation(TGlimmetElement* element,
                                                     TGlimmetAnimatedImage* animation) override {
        // Logged before Animates is consulted, so a start shows up also when the base class
        // answers it.
        Add("StartImageAnimation " + Tag(element));
        if (!Animates) return TGlimmetContainer::StartImageAnimation(element, animation);
        Cursors.push_back(std::make_unique<TGlimmetAnimationCursor>(animation, element, Now));
        return Cursors.back().get();
    }
    std::unique_ptr<TGlimmetSvgAnimTimeline> CreateImageTimeline(std::string_view url, std::string_view) override {
        return TimelineUrls.contains(url) ? std::make_unique<TGlimmetSvgAnimTimeline>() : nullptr;
    }
    TGlimmetAnimationCursorBase* StartSvgAnimation(TGlimmetElement* element,
                                                   std::unique_ptr<TGlimmetSvgAnimTimeline> timeline) override {
        Add("StartSvgAnimation " + Tag(element));
        if (!Animates) return TGlimmetContainer::StartSvgAnimation(element, std::move(timeline));
        // The cursor takes only the element. The timeline was passed by value and ends with this
        // call.
        Cursors.push_back(std::make_unique<TimelineCursor>(element));
        return Cursors.back().get();
    }
    void DrawBackgroundImage(TGlimmetPaintTarget, const TGlimmetBackgroundLayer& layer, std::string_view url,
                             std::string_view, TGlimmetImageHandle, double) override {
        Add("DrawBackgroundImage " + std::string(url) + " clip " + Box(layer.ClipBox));
    }
    void StopAnimations(TGlimmetAnimationCursorBase* cursor) override {
        Add("StopAnimations");
        // Destroys the cursor, so the caller's pointer is dead afterwards. Addresses are compared,
        // and a null or already removed cursor matches nothing.
        std::erase_if(Cursors, [cursor](const auto& running) { return running.get() == cursor; });
    }
    void DrawSolidColor(TGlimmetPaintTarget, const TGlimmetBackgroundLayer& layer,
                        const TGlimmetWebColor& color) override {
        // The border box comes first, then the clip box.
        Add("DrawSolidColor " + Color(color) + " " + Box(layer.BorderBox) + " clip " + Box(layer.ClipBox));
    }
    void DrawLinearGradient(TGlimmetPaintTarget, const TGlimmetBackgroundLayer& layer,
                            const TGlimmetLinearGradientLayer&) override {
        // Only the placement is logged, here and for the other two gradients; a change of colours
        // or stops leaves the line the same.
        Add("DrawLinearGradient " + Box(layer.ImageRect));
    }
    void DrawRadialGradient(TGlimmetPaintTarget, const TGlimmetBackgroundLayer& layer,
                            const TGlimmetRadialGradientLayer&) override {
        Add("DrawRadialGradient " + Box(layer.ImageRect));
    }
    void DrawConicGradient(TGlimmetPaintTarget, const TGlimmetBackgroundLayer& layer,
                           const TGlimmetConicGradientLayer&) override {
        Add("DrawConicGradient " + Box(layer.ImageRect));
    }
    void DrawBorders(TGlimmetPaintTarget, const TGlimmetBorders& borders, const TGlimmetPosition& box,
                     bool root) override {
        // Widths run left, top, right, bottom, unlike the CSS order. Of the radii only the
        // horizontal one of the top left corner is written, and only when above zero.
        Add("DrawBorders " + Box(box) + " widths " + Num(borders.left.width) + " " + Num(borders.top.width) + " " +
            Num(borders.right.width) + " " + Num(borders.bottom.width) + (root ? " root" : "") +
            (borders.radii.topLeftX > 0 ? " radius " + Num(borders.radii.topLeftX) : ""));
    }
    void SetCaption(std::string_view caption) override { Add("SetCaption " + std::string(caption)); }
    void SetBaseUrl(std::string_view url) override { Add("SetBaseUrl " + std::string(url)); }
    void Link(TGlimmetDocument*, TGlimmetElement* element) override { Add("Link " + Tag(element)); }
    void OnAnchorClick(std::string_view url, TGlimmetElement*) override { Add("OnAnchorClick " + std::string(url)); }
    bool OnElementClick(TGlimmetElement* element) override {
        Add("OnElementClick " + Tag(element));
        return TakeClicks;
    }
    void ElementHover(TGlimmetElement* element, bool left) override {
        Add(std::string("ElementHover ") + Tag(element) + (left ? " left" : " entered"));
    }
    void SetCursor(std::string_view cursor) override { Add("SetCursor " + std::string(cursor)); }
    void TransformText(std::string& text, uint8_t transform) override {
        // Logs the text as it came in, before the loop changes it.
        Add("TransformText " + std::to_string(transform) + " " + text);
        for (char& c : text) {
            // Value 2 raises and 3 lowers ASCII letters, 32 apart ('a' 97, 'A' 65). Bytes of
            // multi-byte characters fall outside both ranges and stay whole; other values change
            // nothing.
            if (transform == 2 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            if (transform == 3 && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
    }
    void ImportCss(std::string& text, std::string_view url, std::string& baseUrl) override {
        Add("ImportCss " + std::string(url));
        // Cleared first so that an unknown URL yields an empty sheet instead of the caller's old
        // text; baseUrl is then left alone.
        text.clear();
        if (const auto found = Sheets.find(url); found != Sheets.end()) {
            text = found->second;
            baseUrl = "sheets/";
        }
    }
    void PushOpacity(float opacity) override { Add("PushOpacity " + Num(opacity)); }
    void PopOpacity() override { Add("PopOpacity"); }
    void SetClip(const TGlimmetPosition& box, const TGlimmetBorderRadii&) override { Add("SetClip " + Box(box)); }
    void DelClip() override { Add("DelClip"); }
    void SaveState() override { Add("SaveState"); }
    void RestoreState() override { Add("RestoreState"); }
    void SetTransform(float a, float b, float c, float d, float e, float f) override {
        Add("SetTransform " + Num(a) + " " + Num(b) + " " + Num(c) + " " + Num(d) + " " + Num(e) + " " + Num(f));
    }
    bool SupportsTransforms() override {
        Add("SupportsTransforms");
        return true;
    }
    void GetViewport(TGlimmetPosition& viewport) override {
        Add("GetViewport");
        viewport = Viewport;
    }
    void GetMediaFeatures(TGlimmetMediaFeatures& features) override {
        Add("GetMediaFeatures");
        features = Features;
    }
    void GetLanguage(std::string& language, std::string& culture) override {
        Add("GetLanguage");
        language = Language;
        culture = Culture;
    }
    std::unique_ptr<TGlimmetElement> CreateElement(std::string_view tagName, const TGlimmetHtmlAttributes&,
                                                   TGlimmetDocument*) override {
        if (!Quiet) Add("CreateElement " + std::string(tagName));
        return nullptr;
    }
    void FillRect(TGlimmetPaintTarget, const TGlimmetPosition& box, const TGlimmetWebColor& color) override {
        Add("FillRect " + Box(box) + " " + Color(color));
    }
    void DrawLine(TGlimmetPaintTarget, float x1, float y1, float x2, float y2, const TGlimmetWebColor& color,
                  float width, uint8_t dash) override {
        Add("DrawLine " + Num(x1) + "," + Num(y1) + " " + Num(x2) + "," + Num(y2) + " " + Color(color) + " " +
            Num(width) + " dash " + std::to_string(dash));
    }

    // Shortest form that reads back as the same float, whatever the locale: 16 prints as "16" and
    // 0.5 as "0.5". to_chars writes no terminator, hence the end pointer. Public, so tests can
    // build expected lines with it.
    static std::string Num(float value) {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, result.ptr);
    }

private:
    // A timeline's cursor that never needs advancing.
    class TimelineCursor final : public TGlimmetAnimationCursorBase {
    public:
        using TGlimmetAnimationCursorBase::TGlimmetAnimationCursorBase;
        void ShiftSchedule(uint64_t) override {}
        bool Advance(uint64_t) override { return false; }
        // Together with Advance answering false, this keeps the cursor idle for as long as it
        // runs.
        uint64_t NextDueTime() const override { return kNothingDue; }
    };

    void Add(std::string line) {
        if (!Quiet) Log.push_back(std::move(line));
    }
    // The default viewport reads "0,0 800x600".
    static std::string Box(const TGlimmetPosition& p) {
        return Num(p.x) + "," + Num(p.y) + " " + Num(p.width) + "x" + Num(p.height);
    }
    static std::string Color(const TGlimmetWebColor& c) {
        return "rgba(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," +
               std::to_string(c.alpha) + ")";
    }
    // Accepts null, so callbacks without an element can still be logged.
    static std::string Tag(const TGlimmetElement* element) { return element ? element->GetTagName() : "nil"; }

    // Raised before it is returned, so the first font is 1 and 0 is never given out.
    TGlimmetFont lastFont_ = 0;
};

}  // namespace quenvail::html::testing
