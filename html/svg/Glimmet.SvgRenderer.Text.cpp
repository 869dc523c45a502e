// Text runs of the canvas back end: the font of the state (made again only when family, size,
// weight or italic change), the advance with letter spacing, and runs drawn at their baseline
// in solid colours, character by character when letters are spaced, with their decorations.
#include <cmath>

#include "html/base/Glimmet.Utf8.h"
#include "html/svg/Glimmet.SvgRenderer.Canvas.h"

namespace quenvail::html {

namespace {

// Each UTF-8 sequence in turn (positions count from 1).
template <typename TEach>
void ForEachCharacter(std::string_view text, TEach&& each) {
    // `start` and `position` are 1-based, so the substring starts at `start - 1`: a two-byte
    // character at the front runs from 1 to 3 and yields bytes 0 and 1.
    int64_t position = 1;
    while (position <= int64_t(text.size())) {
        const int64_t start = position;
        DecodeUtf8(text, position);
        // Forces at least one byte of progress, since a decode that left `position` in place would
        // loop forever.
        if (position <= start) position = start + 1;
        each(text.substr(size_t(start - 1), size_t(position - start)));
    }
}

int64_t CharacterCount(std::string_view text) {
    int64_t count = 0;
    ForEachCharacter(text, [&](std::string_view) { ++count; });
    return count;
}

}  // namespace

// Leaves `Font` and `FontMetrics` matching the state; measuring and drawing both call it first and
// give up when it returns false. A failed creation leaves `Font` at 0, which never counts as a
// match, so the next call tries again.
bool TGlimmetSvgCanvasRenderer::SelectFont(const TGlimmetSvgState& state) {
    const std::string& family = state.FontFamily.Get();
    // The size is compared with the one the font was made at, not the last one asked for, so small
    // steps cannot add up: after 12, a request for 12.005 reuses the font and 12.02 makes a new
    // one.
    if (Font != 0 && FontFamily == family && std::fabs(FontSize - state.FontSize) <= 0.01f &&
        FontWeight == state.FontWeight && FontItalic == state.Italic)
        return true;
    // Only one font is held at a time, so the old handle must be freed before it is overwritten.
    if (Font != 0) Canvas.FreeFont(Font);
    Font = 0;
    TGlimmetFontDescription description;
    TGlimmetFontDescription::Init(description);
    description.family = family;
    description.size = state.FontSize;
    description.weight = state.FontWeight;
    if (state.Italic) description.style = 1;
    Font = Canvas.CreateFont(description, FontMetrics);
    FontFamily = family;
    FontSize = state.FontSize;
    FontWeight = state.FontWeight;
    FontItalic = state.Italic;
    return Font != 0;
}

float TGlimmetSvgCanvasRenderer::MeasureText(std::string_view text, const TGlimmetSvgState& state) {
    if (!SelectFont(state)) return 0;
    float width = Canvas.TextWidth(text, Font);
    if (state.LetterSpacing != 0) {
        const int64_t count = CharacterCount(text);
        // Spacing lies between characters only: three characters spaced by 2 add 4, a single one
        // adds nothing.
        if (count >= 2) width += state.LetterSpacing * float(count - 1);
    }
    return width;
}

// Relies on the caller having selected the font.
void TGlimmetSvgCanvasRenderer::PaintTextRun(std::string_view run, const TGlimmetSvgState& state,
                                             const TGlimmetWebColor& fill, const TGlimmetWebColor& stroke, float x,
                                             float y) {
    const bool filled = state.HasFill, stroked = state.HasStroke && state.StrokeWidth > 0;
    const auto paintFill = [&] { Canvas.DrawTextBaseline(run, Font, FontMetrics, fill, x, y); };
    const auto paintStroke = [&] { Canvas.StrokeText(run, Font, FontMetrics, stroke, state.StrokeWidth, x, y); };
    // Without a fill the stroke is painted here whatever the order asked for; the last test
    // requires a fill, so the stroke is never painted twice.
    if (stroked && (state.StrokeFirst || !filled)) paintStroke();
    if (filled) paintFill();
    if (stroked && filled && !state.StrokeFirst) paintStroke();
}

void TGlimmetSvgCanvasRenderer::DrawText(std::string_view text, const TGlimmetSvgState& state, float x, float y) {
    if (!SelectFont(state)) return;
    const TGlimmetFontMetrics& m = FontMetrics;
    // Turns `y` into the baseline the glyphs sit on, with y growing downwards. For Central, an
    // ascent of 10 and a line height of 14 move it down by 3. The decorations below use the
    // shifted value too.
    switch (state.DominantBaseline) {
        case TGlimmetSvgDominantBaseline::Hanging: y += 0.8f * m.ascent; break;
        case TGlimmetSvgDominantBaseline::Middle: y += 0.5f * m.xHeight; break;
        case TGlimmetSvgDominantBaseline::Central: y = y + m.ascent - 0.5f * m.lineHeight; break;
        case TGlimmetSvgDominantBaseline::Mathematical: y += 0.5f * m.ascent; break;
        case TGlimmetSvgDominantBaseline::Ideographic:
        case TGlimmetSvgDominantBaseline::TextAfterEdge: y -= m.descent; break;
        case TGlimmetSvgDominantBaseline::TextBeforeEdge: y += m.ascent; break;
        case TGlimmetSvgDominantBaseline::Auto: break;
    }
    const bool filled = state.HasFill, stroked = state.HasStroke && state.StrokeWidth > 0;
    if (!filled && !stroked) return;

    // Text is painted in solid colours: a gradient fill lends its first stop's colour.
    TGlimmetWebColor fill = state.FillColor;
    // A pattern or a missing gradient leaves the fill colour.
    if (!state.FillServerId.empty())
        if (const TGlimmetSvgGradient* g = ResolveGradient(state.FillServerId); g && g->Stops[0].Color.alpha != 0)
            fill = g->Stops[0].Color;
    // Applied after the gradient lookup, so the opacity also acts on a colour taken from a stop.
    fill = SvgColorWithOpacity(fill, state.FillOpacity);
    const TGlimmetWebColor stroke = SvgColorWithOpacity(state.StrokeColor, state.StrokeOpacity);

    float width = 0;
    if (state.LetterSpacing == 0) {
        PaintTextRun(text, state, fill, stroke, x, y);
        width = Canvas.TextWidth(text, Font);
    } else {
        float advance = 0;
        ForEachCharacter(text, [&](std::string_view character) {
            PaintTextRun(character, state, fill, stroke, x + advance, y);
            advance += Canvas.TextWidth(character, Font) + state.LetterSpacing;
        });
        // Takes off the spacing added after the last character: two characters 5 wide spaced by 2
        // advance 14 but span 12. Empty text gets 0 rather than a negative width.
        width = advance > 0 ? advance - state.LetterSpacing : 0;
    }

    // Text that is only stroked has its decorations in the stroke colour.
    const TGlimmetWebColor& line = filled ? fill : stroke;
    const float thickness = 0.05f * state.FontSize;
    const auto decorate = [&](uint32_t flag, float lineY) {
        // The flags are bits, so one run can carry several lines at once.
        if (state.TextDecoration & flag) Canvas.DrawLine(line, 0, x, lineY, x + width, lineY, thickness);
    };
    decorate(kSvgTextUnderline, y + 0.15f * state.FontSize);
    decorate(kSvgTextOverline, y - m.ascent);
    decorate(kSvgTextLineThrough, y - 0.5f * m.xHeight);
}

}  // namespace quenvail::html
