/*
 * Lets tests drive canvas code without a drawing backend and then inspect what it asked for. A
 * test sets the public answer fields, runs the code, and reads the calls back through Count, Named
 * or Names. Most overrides pass through Record, which appends to one list, so the order between
 * different slots is kept; text measuring and pixel freeing bump counters instead. Surfaces report
 * their creation and destruction to a counter inside the canvas that made them, so they must be
 * destroyed before it.
 */
#pragma once
// A canvas that draws nothing: it records every call of the slots an implementation must
// supply (and of the few optional ones whose use the defaults are checked by), and answers
// as the test configures it. Font and image handles count up and are never reused.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "html/canvas/Glimmet.Canvas.h"

namespace quenvail::html::canvastest {

// One call with its arguments flattened to floats in the order the slot's Record call lists them;
// a flag becomes 1 or 0. The text is the family for CreateFont, the file name for LoadImage and
// the string for DrawText. Colours are not kept, so tests cannot check them here.
struct TRecordedCall {
    std::string name;
    std::vector<float> args;
    uint64_t handle = 0;  // the font or image the call names
    std::string text;
};

class TRecordingSurface : public TGlimmetSurface {
public:
    // The counter is borrowed and may be null; when given, it must outlive the surface, whose
    // destructor writes to it.
    TRecordingSurface(int32_t width, int32_t height, bool withPixels, int* liveCount)
        : TGlimmetSurface(width, height), liveCount_(liveCount) {
        // Nothing is drawn into a recording surface: a placeholder stands for its memory.
        if (withPixels) pixels_.assign(4, 0);
        if (liveCount_) ++*liveCount_;
    }
    ~TRecordingSurface() override {
        if (liveCount_) --*liveCount_;
    }
    // Null tells the caller that the surface has no pixels. Otherwise the buffer is 4 bytes
    // whatever the width and height, so nothing may write to it by the surface's size.
    uint8_t* Pixels() override { return pixels_.empty() ? nullptr : pixels_.data(); }
    void DrawTo(TGlimmetPaintTarget, int32_t, int32_t, int32_t, int32_t, bool) override {}

private:
    std::vector<uint8_t> pixels_;
    int* liveCount_;
};

class TRecordingCanvas : public TGlimmetCanvas {
public:
    // ---- What the canvas answers.
    bool fontsFail = false;
    // Read when a surface is created; a later change leaves existing surfaces as they are.
    bool surfacesGetPixels = true;
    bool offscreenWorks = true;
    bool endOffscreenFails = false;
    int32_t imagesBeforeFailure = -1;  // CreateImageFromPixels answers 0 after this many; -1 never
    int32_t imagesBeforeThrow = -1;    // CreateImageFromPixels raises after this many; -1 never
    TGlimmetImageHandle drawImageThrowsFor = 0;  // DrawImage of this image raises; 0 never
    bool gradientFillsThrow = false;             // FillLinearGradient and FillRadialGradient raise
    // Handed out by GetTransformScale as set here. SetMatrix does not change them, so a test that
    // wants a scale must set it itself.
    float transformScaleX = 1, transformScaleY = 1;
    // The bitmap target ReadPixels hands out; none while empty.
    std::vector<uint8_t> bitmap;
    // Off: DrawImage calls are only counted, and the first one kept (tests of a million tiles).
    bool recordDrawImage = true;
    // Passed on unchecked, so a test must choose values that fit the bitmap vector: height x
    // stride within its size.
    int32_t bitmapWidth = 0, bitmapHeight = 0, bitmapStride = 0;

    // ---- What it saw.
    std::vector<TRecordedCall> calls;
    int measureCount = 0;
    size_t drawImageCount = 0;
    TRecordedCall firstDrawImage;
    int freePixelsCount = 0;
    // Surfaces created less those destroyed; 0 after the work means that none was kept.
    int liveSurfaces = 0;
    std::vector<TGlimmetImageHandle> freedImages;
    std::vector<std::vector<uint8_t>> imagePixels;  // the pixels of each CreateImageFromPixels
    std::vector<TGlimmetFont>* deletedFonts = nullptr;  // outlives the canvas when set
    // The state that SaveState keeps: the a of the last SetMatrix.
    float matrixA = 1;
    // A stack: DoSaveState pushes and DoRestoreState pops, so nested saves unwind in reverse
    // order.
    std::vector<float> savedMatrixA;
    int doSaveCount = 0, doRestoreCount = 0;

    TRecordingCanvas() = default;
    // Called here and not left to the base destructor: virtual calls made from this body still
    // reach this class's DeleteFont, and the members it records into still exist.
    ~TRecordingCanvas() override { ReleaseSharedFonts(); }

    // Names are compared whole. Saves and restores are filed as SaveState and RestoreState,
    // without the Do of their methods.
    size_t Count(std::string_view name) const {
        size_t n = 0;
        for (const TRecordedCall& c : calls) n += c.name == name ? 1 : 0;
        return n;
    }
    // Returns copies, so the result stays valid when later calls make the list grow.
    std::vector<TRecordedCall> Named(std::string_view name) const {
        std::vector<TRecordedCall> out;
        for (const TRecordedCall& c : calls)
            if (c.name == name) out.push_back(c);
        return out;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const TRecordedCall& c : calls) out.push_back(c.name);
        return out;
    }

    // The width is 1.5 per byte whatever the font, which makes layouts predictable: "abcd"
    // measures 6. A UTF-8 character of several bytes counts once for each byte.
    float MeasureText(std::string_view text, TGlimmetFont) override {
        ++measureCount;
        return static_cast<float>(text.size()) * 1.5f;
    }
    void DeleteFont(TGlimmetFont font) override {
        Record("DeleteFont", {}, font);
        if (deletedFonts) deletedFonts->push_back(font);
    }
    std::unique_ptr<TGlimmetSurface> CreateSurface(int32_t width, int32_t height) override {
        Record("CreateSurface", {float(width), float(height)});
        return std::make_unique<TRecordingSurface>(width, height, surfacesGetPixels, &liveSurfaces);
    }
    // With no bitmap set, the base class answers. Otherwise the caller gets its own new[] copy and
    // must hand it to FreePixels, which uses the matching delete[]; freePixelsCount shows whether
    // that happened.
    bool ReadPixels(uint8_t*& pixels, int32_t& width, int32_t& height, int32_t& stride) override {
        if (bitmap.empty()) return TGlimmetCanvas::ReadPixels(pixels, width, height, stride);
        pixels = new uint8_t[bitmap.size()];
        std::copy(bitmap.begin(), bitmap.end(), pixels);
        width = bitmapWidth;
        height = bitmapHeight;
        stride = bitmapStride;
        return true;
    }
    void FreePixels(uint8_t* pixels) override {
        ++freePixelsCount;
        delete[] pixels;
    }
    void BeginPaint(TGlimmetPaintTarget) override { Record("BeginPaint"); }
    void EndPaint() override { Record("EndPaint"); }
    void PushClip(const TGlimmetPosition& box, const TGlimmetBorderRadii&) override {
        Record("PushClip", {box.x, box.y, box.width, box.height});
    }
    void FillRect(const TGlimmetWebColor&, float x, float y, float w, float h) override {
        Record("FillRect", {x, y, w, h});
    }
    void FillRoundRect(const TGlimmetBorderRadii& r, const TGlimmetWebColor&, float x, float y, float w,
                       float h) override {
        // Arguments 0 to 3 are the box, and 4 to 11 the radii as x, y pairs, clockwise from the
        // top left.
        Record("FillRoundRect", {x, y, w, h, r.topLeftX, r.topLeftY, r.topRightX, r.topRightY, r.bottomRightX,
                                 r.bottomRightY, r.bottomLeftX, r.bottomLeftY});
    }
    void FillLinearGradient(const TGlimmetBorderRadii&, const TGlimmetLinearGradientLayer&, float x, float y,
                            float w, float h) override {
        Record("FillLinearGradient", {x, y, w, h});
        // Thrown after recording, so a failed fill still shows in the list, unlike a throwing
        // DrawImage or CreateImageFromPixels.
        if (gradientFillsThrow) throw std::runtime_error("gradient failed");
    }
    void FillRadialGradient(const TGlimmetBorderRadii&, const TGlimmetRadialGradientLayer&, float x, float y,
                            float w, float h) override {
        Record("FillRadialGradient", {x, y, w, h});
        if (gradientFillsThrow) throw std::runtime_error("gradient failed");
    }
    void FillConicGradient(const TGlimmetBorderRadii&, const TGlimmetConicGradientLayer&, float x, float y,
                           float w, float h) override {
        Record("FillConicGradient", {x, y, w, h});
    }
    void DrawBorders(const TGlimmetBorders&, const TGlimmetPosition& box, bool root) override {
        Record("DrawBorders", {box.x, box.y, box.width, box.height, root ? 1.0f : 0.0f});
    }
    TGlimmetFont CreateFont(const TGlimmetFontDescription& description, TGlimmetFontMetrics& metrics) override {
        // A failure answers 0 and uses up no number, so the next font that succeeds follows on
        // from the last one.
        const TGlimmetFont font = fontsFail ? 0 : nextFont_++;
        Record("CreateFont", {description.size}, font, description.family);
        // Cleared first, so a failed call does not leave the caller's old values. At size 10 a
        // success gives ascent 8 and line height 12.
        metrics = {};
        if (font != 0) {
            metrics.fontSize = description.size;
            metrics.ascent = description.size * 0.8f;
            metrics.lineHeight = description.size * 1.2f;
            metrics.filled = true;
        }
        return font;
    }
    void DrawText(std::string_view text, TGlimmetFont font, const TGlimmetWebColor&, float x, float y, float w,
                  float h) override {
        Record("DrawText", {x, y, w, h}, font, std::string(text));
    }
    // 72 points are 96 pixels, so 12 points give 16.
    float PtToPx(float points) override { return points * 96 / 72; }
    TGlimmetImageHandle LoadImage(const std::string& fileName) override {
        Record("LoadImage", {}, 0, fileName);
        return 0;
    }
    TGlimmetImageHandle CreateImageFromPixels(int32_t width, int32_t height, const uint8_t* pixels,
                                              int32_t stride) override {
        // Both limits compare with the images stored so far. At 2, two calls succeed and the third
        // fails, as does each later one, because a failure stores nothing. The throw is tested
        // first, so it wins when both limits are reached, and it leaves no recorded call.
        if (imagesBeforeThrow >= 0 && static_cast<int32_t>(imagePixels.size()) >= imagesBeforeThrow)
            throw std::runtime_error("out of image memory");
        const bool fails = imagesBeforeFailure >= 0 && static_cast<int32_t>(imagePixels.size()) >= imagesBeforeFailure;
        const TGlimmetImageHandle image = fails ? 0 : nextImage_++;
        Record("CreateImageFromPixels", {float(width), float(height), float(stride)}, image);
        if (image != 0)
            imagePixels.emplace_back(pixels, pixels + static_cast<size_t>(stride) * static_cast<size_t>(height));
        return image;
    }
    // Repeats are kept, so an image freed twice appears twice in freedImages.
    void FreeImage(TGlimmetImageHandle image) override {
        Record("FreeImage", {}, image);
        freedImages.push_back(image);
    }
    void GetImageSize(TGlimmetImageHandle image, float& width, float& height) override {
        // Any nonzero handle is 16 x 16, even if the image was created with another size.
        width = height = image == 0 ? 0 : 16;
    }
    void DrawImage(TGlimmetImageHandle image, float x, float y, float w, float h) override {
        // Thrown before the counter and the list are touched, so the failing draw leaves no trace.
        // The test for 0 keeps the default setting from matching an empty handle.
        if (image != 0 && image == drawImageThrowsFor) throw std::runtime_error("drawing failed");
        // The old value is compared and the count then raised, so the first call is kept even with
        // recordDrawImage off.
        if (drawImageCount++ == 0) firstDrawImage = {"DrawImage", {x, y, w, h}, image, {}};
        if (recordDrawImage) Record("DrawImage", {x, y, w, h}, image);
    }
    bool BeginOffscreen(int32_t width, int32_t height) override {
        Record("BeginOffscreen", {float(width), float(height)});
        return offscreenWorks;
    }
    TGlimmetImageHandle EndOffscreen() override {
        // Shares its counter with CreateImageFromPixels, so the two never give the same handle.
        // Nothing is added to imagePixels, so once both are in use a handle minus 1000 is no index
        // into it.
        const TGlimmetImageHandle image = endOffscreenFails ? 0 : nextImage_++;
        Record("EndOffscreen", {}, image);
        return image;
    }
    void GetTransformScale(float& scaleX, float& scaleY) override {
        scaleX = transformScaleX;
        scaleY = transformScaleY;
    }
    void BeginBitmapDraw(int32_t width, int32_t height, const TGlimmetWebColor&) override {
        Record("BeginBitmapDraw", {float(width), float(height)});
    }
    void EndBitmapDraw() override { Record("EndBitmapDraw"); }
    void FillEllipse(const TGlimmetWebColor&, float x, float y, float w, float h) override {
        Record("FillEllipse", {x, y, w, h});
    }
    void DrawEllipse(const TGlimmetWebColor&, float x, float y, float w, float h, float lw) override {
        Record("DrawEllipse", {x, y, w, h, lw});
    }
    void DrawRectangle(const TGlimmetWebColor&, float x, float y, float w, float h, float lw) override {
        Record("DrawRectangle", {x, y, w, h, lw});
    }
    void DrawLine(const TGlimmetWebColor&, uint8_t style, float x1, float y1, float x2, float y2,
                  float lw) override {
        Record("DrawLine", {float(style), x1, y1, x2, y2, lw});
    }
    void DrawPolyline(std::span<const float> coordinates, const TGlimmetWebColor&, float lw) override {
        // Copied because the span merely borrows the caller's numbers. The line width goes last:
        // two points give five arguments.
        std::vector<float> args(coordinates.begin(), coordinates.end());
        args.push_back(lw);
        Record("DrawPolyline", std::move(args));
    }
    void ClipToPath(bool evenOdd) override { Record("ClipToPath", {evenOdd ? 1.0f : 0.0f}); }
    void BeginPath() override { Record("BeginPath"); }
    void SetMatrix(float a, float b, float c, float d, float e, float f) override {
        Record("SetMatrix", {a, b, c, d, e, f});
        matrixA = a;
    }

protected:
    void DoSaveState() override {
        Record("SaveState");
        ++doSaveCount;
        savedMatrixA.push_back(matrixA);
    }
    void DoRestoreState() override {
        Record("RestoreState");
        ++doRestoreCount;
        // Relies on an earlier DoSaveState having pushed a value, as back and pop_back need a
        // vector that is not empty.
        matrixA = savedMatrixA.back();
        savedMatrixA.pop_back();
    }

private:
    void Record(std::string name, std::vector<float> args = {}, uint64_t handle = 0, std::string text = {}) {
        calls.push_back({std::move(name), std::move(args), handle, std::move(text)});
    }

    // Starts at 1 because 0 stands for a font that could not be made. Images start at 1000, which
    // keeps the two kinds apart in the recorded handles for the first 999 fonts.
    TGlimmetFont nextFont_ = 1;
    TGlimmetImageHandle nextImage_ = 1000;
};

}  // namespace quenvail::html::canvastest
