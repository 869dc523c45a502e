// The lines of the last text broken by the cairo canvas, kept for drawing. A paragraph is
// measured, broken into lines and then drawn line by line; showing the broken layout's own
// lines spares shaping every line a second time. A line is kept only when laying its text
// out alone gives the same glyphs in the same places:
// - left to right only: a wrapped line's final space has no width, which moves the glyphs
//   of a right-to-left line but not those of a left-to-right one;
// - every run at level 0, so that the text holds nothing that reorders (its bidi levels are
//   then 0 alone too);
// - it begins the text or follows a space or line break and ends with one (or the text):
//   shaping looks across a break inside a word (joining scripts), never across a space;
// - its first character has a script of its own: leading punctuation takes the script of the
//   text before it in the paragraph, but of the text after it alone, and the script picks
//   the font;
// - no tab, whose width depends on where it stands.

#include <glib.h>
#include <pango/pangocairo.h>

#include <cstring>

#include "html/canvas/Glimmet.Canvas.Cairo.Text.h"

namespace quenvail::html {

namespace {

bool BreakSpace(char c) { return c == ' ' || c == '\n' || c == '\r'; }

bool StandsAlone(const PangoLayoutLine* line, std::string_view text, int32_t start, int32_t end) {
    if (start >= end) return false;
    if (start != 0 && !BreakSpace(text[static_cast<size_t>(start) - 1])) return false;
    if (!BreakSpace(text[static_cast<size_t>(end) - 1]) && static_cast<size_t>(end) != text.size()) return false;
    const std::string_view own = text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
    if (own.find('\t') != std::string_view::npos) return false;
    if (start != 0) {
        const GUnicodeScript script = g_unichar_get_script(g_utf8_get_char(own.data()));
        if (script == G_UNICODE_SCRIPT_COMMON || script == G_UNICODE_SCRIPT_INHERITED ||
            script == G_UNICODE_SCRIPT_UNKNOWN)
            return false;
    }
    for (const GSList* item = line->runs; item != nullptr; item = item->next) {
        const auto* run = static_cast<const PangoGlyphItem*>(item->data);
        if (run->item == nullptr || run->item->analysis.level != 0) return false;
    }
    return true;
}

void ShowLine(cairo_t* cr, PangoLayoutLine* line, bool outlines) {
    if (outlines)
        pango_cairo_layout_line_path(cr, line);
    else
        pango_cairo_show_layout_line(cr, line);
}

}  // namespace

void TCairoTextSystem::ForgetBrokenLines() {
    if (broken_.layout != nullptr) g_object_unref(broken_.layout);
    broken_.layout = nullptr;
    broken_.font = 0;
    broken_.lines.clear();
    broken_.next = 0;
}

void TCairoTextSystem::KeepBrokenLines(std::string_view text, TGlimmetFont font, PangoLayout* layout,
                                       std::span<const int32_t> ends) {
    ForgetBrokenLines();
    // A line is kept when it alone makes one of the ranges handed back (spaces moved onto
    // the line before make a range of two lines).
    size_t range = 0;
    int32_t rangeStart = 0;
    for (GSList* item = pango_layout_get_lines_readonly(layout); item != nullptr; item = item->next) {
        auto* line = static_cast<PangoLayoutLine*>(item->data);
        const int32_t next = item->next != nullptr ? static_cast<const PangoLayoutLine*>(item->next->data)->start_index
                                                   : static_cast<int32_t>(text.size());
        while (range < ends.size() && rangeStart < line->start_index) rangeStart = ends[range++];
        if (range < ends.size() && rangeStart == line->start_index && ends[range] == next &&
            StandsAlone(line, text, line->start_index, next))
            broken_.lines.push_back({line->start_index, next, line});
    }
    if (broken_.lines.empty()) {
        g_object_unref(layout);
        return;
    }
    broken_.text.assign(text);
    broken_.font = font;
    broken_.layout = layout;
}

PangoLayoutLine* TCairoTextSystem::BrokenLine(std::string_view text, TGlimmetFont font) {
    if (broken_.layout == nullptr || broken_.font != font) return nullptr;
    const auto matches = [&](const TBrokenLine& kept) {
        return static_cast<size_t>(kept.end - kept.start) == text.size() &&
               std::memcmp(broken_.text.data() + kept.start, text.data(), text.size()) == 0;
    };
    const size_t count = broken_.lines.size();
    for (size_t k = 0; k < count; ++k) {
        const size_t index = (broken_.next + k) % count;
        if (matches(broken_.lines[index])) {
            broken_.next = index + 1;
            return broken_.lines[index].line;
        }
    }
    return nullptr;
}

void TCairoTextSystem::ShowText(cairo_t* cr, std::string_view text, TGlimmetFont font, const TFontRecord& record,
                                bool rightToLeft, double x, double y, bool outlines) {
    // Each line is shown from its own baseline point, kept or laid out now alike: cairo keeps
    // the current point in a coarser form, so moving to the top-left corner and letting Pango
    // add the ascent would round differently from moving to the baseline.
    if (!rightToLeft) {
        if (PangoLayoutLine* line = BrokenLine(text, font)) {
            PangoRectangle logical;
            pango_layout_line_get_extents(line, nullptr, &logical);
            cairo_move_to(cr, x + static_cast<double>(logical.x) / PANGO_SCALE,
                          y + static_cast<double>(-logical.y) / PANGO_SCALE);
            ShowLine(cr, line, outlines);
            return;
        }
    }
    const TCairoLayoutText layoutText(text);
    PangoLayout* layout = MakeLayout(layoutText, record, rightToLeft, false);
    if (layout == nullptr) return;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        cairo_move_to(cr, x + static_cast<double>(logical.x) / PANGO_SCALE,
                      y + static_cast<double>(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE);
        ShowLine(cr, pango_layout_iter_get_line_readonly(iter), outlines);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    g_object_unref(layout);
}

}  // namespace quenvail::html
