// Canvases on several threads at once: each thread gets its own shared canvas and makes
// fonts, measures and wraps text, adds and removes memory fonts and draws on its own image
// surface while the others do the same. The same work gives the same widths, line ends and
// pixels on every thread, memory fonts stay with the canvas that added them, and a thread's
// end takes its canvas and its font files with it. This file also runs in the
// ThreadSanitizer tree.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/canvas/Glimmet.Engine.h"
#include "html/canvas/tests/TextTestFonts.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

// The system libraries' own races that ThreadSanitizer cannot see through are listed, each
// with its reason, in the file beside this one.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUENVAIL_CANVAS_THREAD_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(QUENVAIL_CANVAS_THREAD_TSAN)
extern "C" const char* __tsan_default_options() {
    return "suppressions=" QUENVAIL_SOURCE_DIR "/html/canvas/tests/CanvasThreadTest.tsan.supp";
}
#endif

namespace quenvail::html {
namespace {

using texttest::TTextFonts;

constexpr int kThreads = 4;
constexpr int kRounds = 2;
constexpr int kSurfaceWidth = 160, kSurfaceHeight = 120;

const char* const kParagraph =
    "Quenvail found 12 devices on 192.168.1.0/24: a printer, two phones and a router "
    "whose name nobody set.";

// What one thread saw; compared between threads once all have ended.
struct TThreadResult {
    uint32_t canvasNumber = 0;
    bool sameCanvasTwice = false;
    std::vector<float> widths;
    std::vector<int32_t> lineEnds;
    std::vector<uint8_t> pixels;
    bool memoryFontAdded = false;
    bool memoryFontSeenWhileAdded = false;
    bool memoryFontGoneAfterRemoval = false;
    // The isolation phase: whether this canvas saw the memory family while only the canvases
    // of the even threads had it.
    bool sawOthersMemoryFont = false;
    // The width of a word in a font whose family list starts with the memory family, made
    // in that phase: each canvas resolves the list against its own fonts.
    float listWidth = 0;
};

TGlimmetFontDescription Description(const std::string& family, float size, int32_t weight = 400,
                                    uint8_t variant = 0) {
    TGlimmetFontDescription description;
    description.family = family;
    description.size = size;
    description.weight = weight;
    description.variant = variant;
    return description;
}

// The scene every thread draws: a background, a rounded clip with a translucent group, a
// wrapped paragraph, outlined text, a path and text in the memory font.
void DrawScene(TGlimmetCairoCanvas& canvas, cairo_t* cr, TGlimmetFont text, const TGlimmetFontMetrics& metrics,
               TGlimmetFont memory, const TGlimmetTextEnds& lineEnds) {
    canvas.SetSize(kSurfaceWidth, kSurfaceHeight);
    canvas.SetScale(1.25f);
    canvas.BeginPaint(cr);
    canvas.FillRect({250, 250, 245, 255}, 0, 0, 128, 96);
    canvas.SaveState();
    TGlimmetBorderRadii radii;
    radii.topLeftX = radii.topLeftY = radii.bottomRightX = radii.bottomRightY = 10;
    canvas.PushClip(TGlimmetPosition{4, 4, 120, 88}, radii);
    canvas.PushOpacity(0.75f);
    const std::string_view paragraph(kParagraph);
    int32_t start = 0;
    float y = 6;
    for (const int32_t end : lineEnds) {
        canvas.DrawText(paragraph.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)), text,
                        {20, 30, 90, 255}, 6, y, 110, metrics.lineHeight);
        y += metrics.lineHeight;
        start = end;
    }
    canvas.PopOpacity();
    canvas.RestoreState();
    canvas.StrokeText("Router", text, metrics, {200, 40, 40, 255}, 0.75f, 8, 86);
    canvas.BeginPath();
    canvas.MoveTo(90, 60);
    canvas.CurveTo(110, 40, 130, 80, 120, 95);
    canvas.LineTo(85, 92);
    canvas.ClosePath();
    canvas.FillAndStrokePath({40, 160, 80, 200}, {0, 0, 0, 255}, false, 1.5f);
    if (memory != 0) canvas.DrawTextSimple("Box", memory, {0, 0, 0, 255}, false, 90, 4);
    canvas.EndPaint();
}

void RunThread(int index, std::span<const uint8_t> memoryFontBytes, std::barrier<>& sync, TThreadResult& result) {
    TGlimmetCanvas& shared = GetThreadCanvas();
    result.canvasNumber = shared.CanvasNumber();
    result.sameCanvasTwice = &GetThreadCanvas() == &shared;
    auto* cairoCanvas = dynamic_cast<TGlimmetCairoCanvas*>(&shared);
    if (cairoCanvas == nullptr) return;
    TGlimmetCairoCanvas& canvas = *cairoCanvas;

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSurfaceWidth, kSurfaceHeight);
    cairo_t* cr = cairo_create(surface);
    sync.arrive_and_wait();  // every thread starts its work at once

    for (int round = 0; round < kRounds; ++round) {
        // Fonts made again each round: new handles, the same faces.
        TGlimmetFontMetrics metrics, other;
        const TGlimmetFont text = canvas.CreateFont(Description("sans-serif", 11), metrics);
        const TGlimmetFont serif = canvas.CreateFont(Description("serif, 'Liberation Serif'", 14.5f, 700), other);
        const TGlimmetFont smallCaps = canvas.CreateFont(Description("monospace", 12, 400, 1), other);
        TGlimmetFontMetrics shared1;
        const TGlimmetFont sharedFont = canvas.GetSharedFont(Description("Liberation Sans", 13), shared1);

        result.widths = {canvas.MeasureText(kParagraph, text), canvas.MeasureText("Printer", serif),
                         canvas.MeasureText("Small Caps", smallCaps), canvas.TextWidth(kParagraph, sharedFont),
                         canvas.TextWidth(kParagraph, sharedFont), metrics.ascent, metrics.lineHeight};
        TGlimmetTextEnds ends;
        canvas.BreakTextLines(kParagraph, text, false, ends, 100);
        result.lineEnds = ends;

        TGlimmetMemoryFont handle = 0;
        result.memoryFontAdded = canvas.AddMemoryFont(memoryFontBytes, handle);
        result.memoryFontSeenWhileAdded = canvas.IsFontInstalled(TTextFonts::kMemoryFamily);
        TGlimmetFontMetrics memoryMetrics;
        const TGlimmetFont memory = canvas.CreateFont(Description(TTextFonts::kMemoryFamily, 16), memoryMetrics);
        result.widths.push_back(canvas.MeasureText("Box", memory));

        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_restore(cr);
        DrawScene(canvas, cr, text, metrics, memory, ends);

        canvas.RemoveMemoryFont(handle);
        result.memoryFontGoneAfterRemoval = !canvas.IsFontInstalled(TTextFonts::kMemoryFamily);
        for (const TGlimmetFont font : {text, serif, smallCaps, memory}) canvas.FreeFont(font);
    }

    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    result.pixels.assign(data, data + static_cast<size_t>(stride) * kSurfaceHeight);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);

    // Isolation: only the even threads' canvases hold the memory font while all look.
    TGlimmetMemoryFont handle = 0;
    const bool adds = index % 2 == 0;
    if (adds) canvas.AddMemoryFont(memoryFontBytes, handle);
    sync.arrive_and_wait();
    result.sawOthersMemoryFont = !adds && canvas.IsFontInstalled(TTextFonts::kMemoryFamily);
    TGlimmetFontMetrics listMetrics;
    const TGlimmetFont listFont =
        canvas.CreateFont(Description(std::string("'") + TTextFonts::kMemoryFamily + "', monospace", 16), listMetrics);
    result.listWidth = canvas.MeasureText("Box", listFont);
    canvas.FreeFont(listFont);
    sync.arrive_and_wait();
    if (adds) canvas.RemoveMemoryFont(handle);

    // Half the threads free their canvas themselves; the others leave it to the thread's end.
    if (index % 2 == 1) FreeThreadCanvas();
}

TEST(CanvasThread, FourThreadsDrawOnTheirOwnCanvasesAtOnce) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    std::ifstream in(fonts->MemoryFontFile(), std::ios::binary);
    const std::vector<uint8_t> memoryFont((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(memoryFont.empty());
    // The memory fonts' folders are made here, so that what is left of them can be seen.
    testsupport::TempFolder runtime("qv-canvas-thread-runtime");
    testsupport::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.Path());

    std::vector<TThreadResult> results(kThreads);
    std::barrier sync(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(RunThread, i, std::span<const uint8_t>(memoryFont), std::ref(sync),
                             std::ref(results[static_cast<size_t>(i)]));
    for (std::thread& thread : threads) thread.join();

    std::set<uint32_t> canvases;
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE("thread " + std::to_string(i));
        const TThreadResult& result = results[static_cast<size_t>(i)];
        canvases.insert(result.canvasNumber);
        EXPECT_TRUE(result.sameCanvasTwice);
        ASSERT_FALSE(result.pixels.empty()) << "the thread's canvas is no cairo canvas";
        EXPECT_TRUE(result.memoryFontAdded);
        EXPECT_TRUE(result.memoryFontSeenWhileAdded);
        EXPECT_TRUE(result.memoryFontGoneAfterRemoval);
        EXPECT_FALSE(result.sawOthersMemoryFont) << "another thread's memory font reached this canvas";
        // Made at the same moment on every thread, the family list resolved to the memory font
        // where the canvas had it and to monospace elsewhere.
        EXPECT_EQ(result.listWidth, results[static_cast<size_t>(i % 2)].listWidth);
        if (i % 2 == 1) {
            EXPECT_NE(result.listWidth, results[0].listWidth);
        }
        ASSERT_GE(result.widths.size(), 2u);
        EXPECT_GT(result.widths[0], 0);
        EXPECT_GT(result.lineEnds.size(), 1u);
        // The same work on every thread: the same answers and the same pixels.
        EXPECT_EQ(result.widths, results[0].widths);
        EXPECT_EQ(result.lineEnds, results[0].lineEnds);
        EXPECT_TRUE(result.pixels == results[0].pixels) << "the thread drew other pixels than thread 0";
    }
    EXPECT_EQ(canvases.size(), static_cast<size_t>(kThreads)) << "threads shared a canvas";
    const bool drewSomething = std::any_of(results[0].pixels.begin(), results[0].pixels.end(),
                                           [](uint8_t byte) { return byte != 0; });
    EXPECT_TRUE(drewSomething);

    // Every thread's canvas is gone (freed or ended with its thread), and its font files too.
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(runtime.Path(), error))
        ADD_FAILURE() << "left behind: " << entry.path();
}


// More faces than cairo keeps open at once (it closes faces beyond ten), each at a size
// that only one thread uses: every font a thread makes has its face opened again and its
// glyphs loaded while the other threads open faces too. Each thread goes through the faces
// from another start, on its own canvas. Few enough fonts that cairo's glyph cache never
// fills, so that the test takes only faces, not cached glyphs, from thread to thread.
constexpr int kFaceThreads = 4;
const char* const kFaceFamilies[] = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Liberation Sans",
                                     "Liberation Serif", "Liberation Mono", "Noto Sans", "Canvas Box Test"};
constexpr int kFaceFamilyCount = static_cast<int>(std::size(kFaceFamilies));
constexpr int kFaces = kFaceFamilyCount * 4;  // regular, bold, italic, bold italic

// The face numbered face (family, then bold, then italic) at the size of thread index.
TGlimmetFontDescription FaceDescription(int face, int index) {
    TGlimmetFontDescription description =
        Description(kFaceFamilies[face % kFaceFamilyCount], 10 + static_cast<float>(index));
    if (face / kFaceFamilyCount % 2 == 1) description.weight = 700;
    if (face / kFaceFamilyCount >= 2) description.style = 1;
    return description;
}

void MeasureManyFaces(int index, std::barrier<>& sync, std::vector<float>& widths) {
    TGlimmetCairoCanvas canvas;
    widths.assign(kFaces, 0);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSurfaceWidth, kSurfaceHeight);
    cairo_t* cr = cairo_create(surface);
    canvas.SetSize(kSurfaceWidth, kSurfaceHeight);
    sync.arrive_and_wait();
    for (int step = 0; step < kFaces; ++step) {
        const int face = (step + index * kFaces / kFaceThreads) % kFaces;
        TGlimmetFontMetrics metrics;
        const TGlimmetFont font = canvas.CreateFont(FaceDescription(face, index), metrics);
        widths[static_cast<size_t>(face)] = canvas.MeasureText(kParagraph, font);
        canvas.BeginPaint(cr);
        canvas.DrawTextSimple(kParagraph, font, {0, 0, 0, 255}, false, 2, 2);
        canvas.EndPaint();
        canvas.FreeFont(font);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST(CanvasThread, ThreadsLoadMoreFacesThanStayOpen) {
    QV_REQUIRE_TEXT_FONTS(fonts);
    std::vector<std::vector<float>> widths(kFaceThreads);
    std::barrier sync(kFaceThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kFaceThreads; ++i)
        threads.emplace_back(MeasureManyFaces, i, std::ref(sync), std::ref(widths[static_cast<size_t>(i)]));
    for (std::thread& thread : threads) thread.join();
    // The same widths as one canvas measures alone afterwards.
    TGlimmetCairoCanvas alone;
    for (int i = 0; i < kFaceThreads; ++i) {
        ASSERT_EQ(widths[static_cast<size_t>(i)].size(), static_cast<size_t>(kFaces));
        for (int face = 0; face < kFaces; ++face) {
            SCOPED_TRACE("thread " + std::to_string(i) + ", face " + std::to_string(face));
            TGlimmetFontMetrics metrics;
            const TGlimmetFont font = alone.CreateFont(FaceDescription(face, i), metrics);
            const float width = widths[static_cast<size_t>(i)][static_cast<size_t>(face)];
            EXPECT_GT(width, 0);
            EXPECT_EQ(width, alone.MeasureText(kParagraph, font));
            alone.FreeFont(font);
        }
    }
}

}  // namespace
}  // namespace quenvail::html
