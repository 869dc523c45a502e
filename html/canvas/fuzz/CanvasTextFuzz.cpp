// Feeds any bytes and widths to the cairo canvas's text operations: measuring, breaking into
// lines, drawing (in a box, simply, on a baseline) and stroking on an image surface, in a few
// fonts (an ordinary size, size 0, a huge size, small caps, a family that is not installed).
// Checks what the answers must satisfy: widths are finite and not negative; the line ends of
// a break never decrease, each falls where a code point or an ill-formed sequence of the
// caller's bytes begins (never inside one), and the last is the text's length; a paint
// leaves the caller's context without an error.
//
// Input: an eight-byte header, then the text (at most kMaxTextBytes of it).
//   0  font index (low bits), right to left (bit 7)
//   1  width kind: below 240 a width from bytes 2..3 in sixteenths of a pixel; else one of
//      the special widths (NaN, infinities, 0, negative, tiny, huge)
//   4  stroke width in eighths of a pixel (0 strokes nothing)
//   5  where the text is drawn: the low nibble moves it right, the high one down
//   6  the drawing scale (low two bits): 1, 1.25, 1.5 or 2
//   7  the matrix the text is drawn under: the low nibble picks a scale (ordinary, huge,
//      tiny, negative, 0, not a number), bits 4..5 how it applies (both axes, x only, y
//      only, rotated and skewed), bit 6 a far translation

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.Utf8.h"
#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace CanvasTextFuzz {

constexpr size_t kHeaderBytes = 8;
// Long enough for many lines and every kind of run, short enough that each input is quick.
constexpr size_t kMaxTextBytes = 4096;
constexpr int kSurfaceSide = 96;

// Stops the run at a broken rule, saying which (the line of the call).
void Require(bool condition, int line = __builtin_LINE()) {
    if (condition) return;
    std::fprintf(stderr, "rule broken at line %d\n", line);
    std::abort();
}

struct TFuzzFont {
    const char* family;
    float size;
    uint8_t variant;  // 1 small caps
    int32_t weight;
    uint8_t style;
};

constexpr std::array<TFuzzFont, 8> kFonts{{
    {"sans-serif", 16, 0, 400, 0},
    {"serif", 0, 0, 400, 0},
    {"monospace", 1e6f, 0, 900, 1},
    {"sans-serif", 13, 1, 400, 0},
    {"no such family, serif", 7.5f, 0, 1, 2},
    {"DejaVu Sans Mono", 0.25f, 1, 950, 1},
    {"Noto Sans, sans-serif", 48, 0, 700, 0},
    {"", 3e38f, 1, 400, 0},
}};

constexpr std::array<float, 4> kScales{1.0f, 1.25f, 1.5f, 2.0f};

constexpr std::array<float, 16> kSpecialWidths{
    std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    0.0f,
    -0.0f,
    -1.0f,
    std::numeric_limits<float>::denorm_min(),
    std::numeric_limits<float>::min(),
    1e-30f,
    0.5f,
    1.0f,
    2.1e6f,  // past Pango's width range once in its units
    1e9f,
    std::numeric_limits<float>::max(),
    -std::numeric_limits<float>::max(),
    65536.0f,
};

constexpr std::array<float, 16> kMatrixScales{
    1.0f, 0.5f, 2.0f, 3.7f, 16.0f, 40.0f, 100.0f, 2048.0f, 5000.0f, 65536.0f, 1e6f, 1e-6f, -40.0f, 0.0f,
    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
};

// Sets the matrix the header's byte asks for.
void SetFuzzMatrix(TGlimmetCairoCanvas& canvas, uint8_t kind) {
    const float s = kMatrixScales[kind & 0x0F];
    const float e = (kind & 0x40) != 0 ? -3e7f : 0.0f, f = (kind & 0x40) != 0 ? 1e7f : 0.0f;
    switch ((kind >> 4) & 3) {
        case 0: canvas.SetMatrix(s, 0, 0, s, e, f); break;
        case 1: canvas.SetMatrix(s, 0, 0, 1, e, f); break;
        case 2: canvas.SetMatrix(1, 0, 0, s, e, f); break;
        default: canvas.SetMatrix(0.8f * s, 0.6f * s, -0.6f + 0.3f * s, 0.8f, e, f); break;
    }
}

// The canvas, its fonts and the surface it draws on, made once: making fonts is slow, and
// the same fonts must serve every input as they serve every text of a page.
struct TFuzzCanvas {
    TGlimmetCairoCanvas canvas;
    std::array<TGlimmetFont, kFonts.size()> fonts{};
    std::array<TGlimmetFontMetrics, kFonts.size()> metrics{};
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;

    TFuzzCanvas() {
        for (size_t i = 0; i < kFonts.size(); ++i) {
            TGlimmetFontDescription description;
            description.family = kFonts[i].family;
            description.size = kFonts[i].size;
            description.variant = kFonts[i].variant;
            description.weight = kFonts[i].weight;
            description.style = kFonts[i].style;
            fonts[i] = canvas.CreateFont(description, metrics[i]);
            Require(fonts[i] != 0);
        }
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSurfaceSide, kSurfaceSide);
        cr = cairo_create(surface);
        Require(cairo_status(cr) == CAIRO_STATUS_SUCCESS);
        canvas.SetSize(kSurfaceSide, kSurfaceSide);
    }
};

TFuzzCanvas& Fixture() {
    static TFuzzCanvas* fixture = new TFuzzCanvas();  // lives as long as the process
    return *fixture;
}

// starts[i] is true where the caller's byte i begins a code point or an ill-formed
// sequence (as the engine's decoder splits the bytes), and at the text's end.
std::vector<bool> SequenceStarts(std::string_view text) {
    std::vector<bool> starts(text.size() + 1, false);
    const auto length = static_cast<int64_t>(text.size());
    for (int64_t pos = 1; pos <= length;) {
        starts[static_cast<size_t>(pos - 1)] = true;
        const int64_t before = pos;
        (void)DecodeUtf8(text, pos);
        Require(pos > before);
    }
    starts[text.size()] = true;
    return starts;
}

float WidthOf(const uint8_t* header) {
    if (header[1] >= 240) return kSpecialWidths[header[1] - 240];
    return static_cast<float>(header[2] | (header[3] << 8)) / 16.0f;
}

void CheckLineEnds(std::string_view text, const TGlimmetTextEnds& ends) {
    Require(!ends.empty());
    Require(ends.back() == static_cast<int32_t>(text.size()));
    const std::vector<bool> starts = SequenceStarts(text);
    int32_t previous = 0;
    for (const int32_t end : ends) {
        Require(end >= previous);
        Require(end >= 0 && static_cast<size_t>(end) <= text.size());
        Require(starts[static_cast<size_t>(end)]);
        previous = end;
    }
}

}  // namespace CanvasTextFuzz

QUENVAIL_FUZZ_TARGET(CanvasTextFuzz) {
    if (size < kHeaderBytes) return 0;
    TFuzzCanvas& fixture = Fixture();
    TGlimmetCairoCanvas& canvas = fixture.canvas;
    const size_t fontIndex = (data[0] & 0x7F) % kFonts.size();
    const TGlimmetFont font = fixture.fonts[fontIndex];
    const TGlimmetFontMetrics& metrics = fixture.metrics[fontIndex];
    const bool rightToLeft = (data[0] & 0x80) != 0;
    const float width = WidthOf(data);
    const float strokeWidth = static_cast<float>(data[4]) / 8.0f;
    const float x = static_cast<float>(data[5] & 0x0F) * 4.0f - 8.0f;
    const float y = static_cast<float>(data[5] >> 4) * 4.0f;
    const std::string_view text(reinterpret_cast<const char*>(data + kHeaderBytes),
                                std::min(size - kHeaderBytes, kMaxTextBytes));

    const float measured = canvas.MeasureText(text, font);
    Require(std::isfinite(measured) && measured >= 0);

    TGlimmetTextEnds ends{-1};
    if (canvas.BreakTextLines(text, font, rightToLeft, ends, width))
        CheckLineEnds(text, ends);
    else
        Require(ends.empty());

    // Drawing answers nothing: the sanitizers and the context's state are the checks.
    canvas.SetScale(kScales[data[6] & 3]);
    canvas.BeginPaint(fixture.cr);
    SetFuzzMatrix(canvas, data[7]);
    const TGlimmetWebColor colour{0x20, 0x40, 0x80, 0xFF};
    canvas.DrawText(text, font, colour, x, y, width, 100);
    canvas.StrokeText(text, font, metrics, colour, strokeWidth, x, y + metrics.ascent);
    canvas.DrawTextSimple(text, font, colour, rightToLeft, x, y);
    canvas.DrawTextBaseline(text, font, metrics, colour, x, y + metrics.ascent);
    canvas.EndPaint();
    const cairo_status_t status = cairo_status(fixture.cr);
    if (status != CAIRO_STATUS_SUCCESS) std::fprintf(stderr, "context: %s\n", cairo_status_to_string(status));
    Require(status == CAIRO_STATUS_SUCCESS);
    return 0;
}
