// Text of the cairo canvas: layouts of a text in a font, measuring, drawing at a point, on a
// baseline and as outlines, and breaking into lines.

#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "html/canvas/Glimmet.Canvas.Cairo.Text.h"

namespace quenvail::html {

namespace {

// Small letters of a small-caps text are drawn upper case at this share of the size.
constexpr double kSmallCapsScale = 0.8;

bool Finite(float a, float b) { return std::isfinite(a) && std::isfinite(b); }

// FreeType refuses faces of more than 65535 pixels per em, and cairo then marks the whole
// face as failed, for every size, as long as the font map keeps it. Text whose em would
// cover more device pixels than this is not drawn: it is larger than any screen anyway.
constexpr double kMaxDeviceEm = 32767;
// FreeType's rasteriser fails on glyphs stretched far more along one axis than the other
// (seen from 16 times on), and on large glyphs stretched even twice (an em of 2500 by 1250
// device pixels overflows it), either of which puts the context in error: such text is
// filled as outlines by cairo instead. Past this em, glyphs are far larger than any text on
// screen, and outlines also spare cairo a glyph image of the em's size.
constexpr double kMaxGlyphStretch = 8;
constexpr double kMaxRasterisedEm = 1024;

void FillOutlines(cairo_t* cr) {
    cairo_save(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace

TCairoGlyphRoute CairoGlyphRoute(cairo_t* cr, float size) {
    // The em's extent on the device: the font size times the larger and smaller singular
    // values of the context's matrix with the surface's device scale.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double deviceX = 1, deviceY = 1;
    cairo_surface_get_device_scale(cairo_get_group_target(cr), &deviceX, &deviceY);
    const double xx = m.xx * deviceX, xy = m.xy * deviceX, yx = m.yx * deviceY, yy = m.yy * deviceY;
    const double sum = xx * xx + xy * xy + yx * yx + yy * yy;
    const double det = std::fabs(xx * yy - xy * yx);
    const double spread = std::sqrt(std::max(0.0, sum * sum - 4 * det * det));
    const double larger = std::sqrt((sum + spread) / 2);
    const double smaller = larger > 0 ? det / larger : 0;
    const double em = static_cast<double>(size) * larger;
    if (!std::isfinite(em) || em > kMaxDeviceEm) return TCairoGlyphRoute::grNone;
    return larger > kMaxGlyphStretch * smaller || em > kMaxRasterisedEm ? TCairoGlyphRoute::grOutlines
                                                                         : TCairoGlyphRoute::grGlyphs;
}

namespace {

void SetColour(cairo_t* cr, const TGlimmetWebColor& colour) {
    cairo_set_source_rgba(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0);
}

// The text with every code point upper-cased on its own, and the runs that changed set at
// the small size: upper-case letters, digits and punctuation keep the full size.
void ApplySmallCaps(PangoLayout* layout, std::string_view text, float size) {
    std::string upper;
    upper.reserve(text.size() + 8);
    PangoAttrList* attributes = pango_attr_list_new();
    const int smallSize = static_cast<int>(std::lround(size * kSmallCapsScale * PANGO_SCALE));
    size_t runStart = 0;
    bool inRun = false;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    auto closeRun = [&] {
        PangoAttribute* attribute = pango_attr_size_new_absolute(smallSize);
        attribute->start_index = static_cast<guint>(runStart);
        attribute->end_index = static_cast<guint>(upper.size());
        pango_attr_list_insert(attributes, attribute);
        inRun = false;
    };
    while (p < end) {
        const gunichar codePoint = g_utf8_get_char(p);
        p = g_utf8_next_char(p);
        const gunichar changed = g_unichar_toupper(codePoint);
        const bool differs = changed != codePoint;
        if (differs && !inRun) {
            runStart = upper.size();
            inRun = true;
        } else if (!differs && inRun) {
            closeRun();
        }
        char bytes[6];
        upper.append(bytes, static_cast<size_t>(g_unichar_to_utf8(changed, bytes)));
    }
    if (inRun) closeRun();
    pango_layout_set_text(layout, upper.data(), static_cast<int>(upper.size()));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
}

// Each line of the layout on its own baseline: the first at top + ascent, the next ones a
// line height further, so that smaller or substituted glyphs do not move the lines. With
// outline true the glyph outlines are added to the path instead of drawn.
void ShowLinesUniform(cairo_t* cr, PangoLayout* layout, double x, double top, double ascent, double lineHeight,
                      bool outline) {
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int index = 0;
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        cairo_move_to(cr, x + static_cast<double>(logical.x) / PANGO_SCALE, top + ascent + index * lineHeight);
        if (outline)
            pango_cairo_layout_line_path(cr, line);
        else
            pango_cairo_show_layout_line(cr, line);
        ++index;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
}

// Whether the bytes from start to end are all spaces or tabs (and there is at least one).
bool OnlySpaces(std::string_view text, int32_t start, int32_t end) {
    if (start >= end) return false;
    for (int32_t i = start; i < end; ++i)
        if (text[static_cast<size_t>(i)] != ' ' && text[static_cast<size_t>(i)] != '\t') return false;
    return true;
}

// Whether the text before the offset ends with a line or paragraph separator.
bool EndsParagraph(std::string_view text, int32_t offset) {
    const std::string_view before = text.substr(0, static_cast<size_t>(offset));
    return before.ends_with('\n') || before.ends_with('\r') || before.ends_with("\xC2\x85") ||
           before.ends_with("\xE2\x80\xA8") || before.ends_with("\xE2\x80\xA9");
}

}  // namespace

PangoLayout* TCairoTextSystem::MakeLayout(const TCairoLayoutText& text, const TFontRecord& record, bool rightToLeft,
                                          bool smallCaps) {
    if (text.Text().size() > TCairoLayoutText::kMaxLayoutBytes || context_ == nullptr) return nullptr;
    PangoLayout* layout = pango_layout_new(rightToLeft ? rtlContext_ : context_);
    if (layout == nullptr) return nullptr;
    // The direction is the caller's, never guessed from the text.
    pango_layout_set_auto_dir(layout, FALSE);
    pango_layout_set_font_description(layout, record.description);
    if (smallCaps && record.smallCaps)
        ApplySmallCaps(layout, text.Text(), record.metrics.fontSize);
    else
        pango_layout_set_text(layout, text.Text().data(), static_cast<int>(text.Text().size()));
    return layout;
}

float TCairoTextSystem::MeasureText(std::string_view text, TGlimmetFont font) {
    const TFontRecord* record = Find(font);
    if (record == nullptr) return 0;
    const TCairoLayoutText layoutText(text);
    PangoLayout* layout = MakeLayout(layoutText, *record, false, true);
    // Without a layout: a guess from the byte count.
    if (layout == nullptr) return static_cast<float>(text.size()) * record->metrics.chWidth;
    // The logical width counts trailing spaces.
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return static_cast<float>(static_cast<double>(logical.width) / PANGO_SCALE);
}

void TCairoTextSystem::DrawText(cairo_t* cr, std::string_view text, TGlimmetFont font, const TGlimmetWebColor& colour,
                                float x, float y) {
    const TFontRecord* record = Find(font);
    if (record == nullptr || cr == nullptr || colour.alpha == 0 || text.empty() || !Finite(x, y)) return;
    const TCairoGlyphRoute route = CairoGlyphRoute(cr, record->metrics.fontSize);
    if (route == TCairoGlyphRoute::grNone) return;
    const bool outlines = route == TCairoGlyphRoute::grOutlines;
    SetColour(cr, colour);
    cairo_new_path(cr);
    if (!record->smallCaps) {
        ShowText(cr, text, font, *record, false, x, y, outlines);
    } else {
        const TCairoLayoutText layoutText(text);
        PangoLayout* layout = MakeLayout(layoutText, *record, false, true);
        if (layout == nullptr) return;
        // Small letters would lower the line's ascent: the lines keep the font's own.
        ShowLinesUniform(cr, layout, x, y, record->metrics.ascent, record->metrics.lineHeight, outlines);
        g_object_unref(layout);
    }
    if (outlines) FillOutlines(cr);
    cairo_new_path(cr);
}

bool TCairoTextSystem::DrawTextSimple(cairo_t* cr, std::string_view text, TGlimmetFont font,
                                      const TGlimmetWebColor& colour, bool rightToLeft, float x, float y) {
    const TFontRecord* record = Find(font);
    if (record == nullptr || record->smallCaps) return false;
    if (cr == nullptr || colour.alpha == 0 || text.empty() || !Finite(x, y)) return true;
    const TCairoGlyphRoute route = CairoGlyphRoute(cr, record->metrics.fontSize);
    if (route == TCairoGlyphRoute::grNone) return true;
    const bool outlines = route == TCairoGlyphRoute::grOutlines;
    // An unwrapped layout is as wide as its text, so right-to-left text also starts at x.
    SetColour(cr, colour);
    cairo_new_path(cr);
    ShowText(cr, text, font, *record, rightToLeft, x, y, outlines);
    if (outlines) FillOutlines(cr);
    cairo_new_path(cr);
    return true;
}

void TCairoTextSystem::DrawTextBaseline(cairo_t* cr, std::string_view text, TGlimmetFont font,
                                        const TGlimmetFontMetrics& metrics, const TGlimmetWebColor& colour, float x,
                                        float y) {
    const TFontRecord* record = Find(font);
    if (record == nullptr || cr == nullptr || colour.alpha == 0 || text.empty() || !Finite(x, y) ||
        !Finite(metrics.ascent, metrics.lineHeight))
        return;
    const TCairoGlyphRoute route = CairoGlyphRoute(cr, record->metrics.fontSize);
    if (route == TCairoGlyphRoute::grNone) return;
    const bool outlines = route == TCairoGlyphRoute::grOutlines;
    const TCairoLayoutText layoutText(text);
    PangoLayout* layout = MakeLayout(layoutText, *record, false, false);
    if (layout == nullptr) return;
    SetColour(cr, colour);
    cairo_new_path(cr);
    // The layout's top at y - ascent puts the first baseline on y.
    ShowLinesUniform(cr, layout, x, static_cast<double>(y) - metrics.ascent, metrics.ascent, metrics.lineHeight,
                     outlines);
    if (outlines) FillOutlines(cr);
    cairo_new_path(cr);
    g_object_unref(layout);
}

void TCairoTextSystem::StrokeText(cairo_t* cr, std::string_view text, TGlimmetFont font,
                                  const TGlimmetWebColor& colour, float strokeWidth, float x, float y) {
    const TFontRecord* record = Find(font);
    if (record == nullptr || cr == nullptr || colour.alpha == 0 || text.empty() || !Finite(x, y) ||
        !(strokeWidth > 0) || !std::isfinite(strokeWidth) ||
        CairoGlyphRoute(cr, record->metrics.fontSize) == TCairoGlyphRoute::grNone)
        return;
    const TCairoLayoutText layoutText(text);
    PangoLayout* layout = MakeLayout(layoutText, *record, false, false);
    if (layout == nullptr) return;
    cairo_save(cr);
    cairo_new_path(cr);
    // The first line's glyph origins on (x, y).
    ShowLinesUniform(cr, layout, x, static_cast<double>(y) - record->metrics.ascent, record->metrics.ascent,
                     record->metrics.lineHeight, true);
    SetColour(cr, colour);
    cairo_set_line_width(cr, strokeWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_miter_limit(cr, 10);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_stroke(cr);
    cairo_restore(cr);
    g_object_unref(layout);
}

bool TCairoTextSystem::BreakTextLines(std::string_view text, TGlimmetFont font, bool rightToLeft,
                                      std::vector<int32_t>& ends, float maxWidth) {
    ends.clear();
    const TFontRecord* record = Find(font);
    if (record == nullptr || record->smallCaps) return false;
    const TCairoLayoutText layoutText(text);
    PangoLayout* layout = MakeLayout(layoutText, *record, rightToLeft, false);
    if (layout == nullptr) return false;
    // A width of 0 or less (or none at all) wraps after every cluster; a width past Pango's
    // range does not wrap.
    const double width = std::isnan(maxWidth) ? 0.0 : std::max(0.0, static_cast<double>(maxWidth) * PANGO_SCALE);
    pango_layout_set_width(layout, width >= INT_MAX / 2 ? -1 : static_cast<int>(width));
    // Words longer than the width are broken between characters, without a hyphen added.
    // A paragraph far narrower than its clusters (joined emoji, marks) makes this Pango
    // abort in its word-or-character wrapping; at such widths every cluster takes a line of
    // its own either way, so those are wrapped by characters alone.
    const bool narrowerThanClusters = width < 0.5 * record->metrics.lineHeight * PANGO_SCALE;
    pango_layout_set_wrap(layout, narrowerThanClusters ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    // A line ends where the next begins: its trailing spaces and line break are its own.
    // Spaces that Pango moved to a line of their own stay at the end of the line before.
    const std::string_view laidOut = layoutText.Text();
    int32_t end = 0;
    for (GSList* item = pango_layout_get_lines_readonly(layout); item != nullptr; item = item->next) {
        const auto* line = static_cast<const PangoLayoutLine*>(item->data);
        const int32_t next = item->next != nullptr
                                 ? static_cast<const PangoLayoutLine*>(item->next->data)->start_index
                                 : static_cast<int32_t>(laidOut.size());
        if (!ends.empty() && line->start_index == end && OnlySpaces(laidOut, end, next) &&
            !EndsParagraph(laidOut, end))
            ends.pop_back();
        end = next;
        ends.push_back(end);
    }
    for (int32_t& each : ends) each = layoutText.OriginalOffset(each);
    if (ends.empty()) ends.push_back(0);
    ends.back() = static_cast<int32_t>(text.size());
    // The lines are kept for drawing when they are the caller's bytes as they are, and the
    // text is not so long that keeping its layout would hold much memory.
    if (!rightToLeft && laidOut.data() == text.data() && laidOut.size() == text.size() &&
        text.size() <= kMaxKeptLayoutBytes)
        KeepBrokenLines(text, font, layout, ends);
    else
        g_object_unref(layout);
    return true;
}

}  // namespace quenvail::html
