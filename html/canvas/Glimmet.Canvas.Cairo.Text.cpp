// Fonts of the cairo canvas: the thread's shared font map and a canvas's own, font creation
// with the metrics of the face Pango really draws with, the exact family test, and the texts
// handed to Pango.

#include "html/canvas/Glimmet.Canvas.Cairo.Text.h"

#include <hb-ot.h>
#include <hb.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <unistd.h>

#include "html/base/Glimmet.Utf8.h"

namespace quenvail::html {

namespace {

// Pango's weights run 100..1000; the engine's are clamped to 1..950 first.
constexpr int32_t kMinWeight = 1;
constexpr int32_t kMaxWeight = 950;

// The measures a font gets when no face can be loaded for it.
void GuessedMetrics(float size, TGlimmetFontMetrics& metrics) {
    metrics.lineHeight = 1.2f * size;
    metrics.ascent = 0.8f * size;
    metrics.descent = metrics.lineHeight - metrics.ascent;
    metrics.xHeight = 0.5f * size;
}

// Fonts keep their font map alive: they are told it is gone, and it lets go of them and of
// an own font set. Called under the shared font lock, which guards cairo's faces.
void FreeFontMap(PangoFontMap* fontMap, bool ownConfig) {
    if (fontMap == nullptr) return;
    if (PANGO_IS_FC_FONT_MAP(fontMap)) {
        pango_fc_font_map_shutdown(PANGO_FC_FONT_MAP(fontMap));
        if (ownConfig) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), nullptr);
    }
    g_object_unref(fontMap);
}

}  // namespace

// ---- The thread's font map.

class TCairoThreadFontMap {
public:
    TCairoThreadFontMap() : fontMap_(pango_cairo_font_map_new()) {}
    // Under the shared font lock: the last text system's, or the thread end's (below).
    ~TCairoThreadFontMap() { FreeFontMap(fontMap_, false); }
    TCairoThreadFontMap(const TCairoThreadFontMap&) = delete;
    TCairoThreadFontMap& operator=(const TCairoThreadFontMap&) = delete;

    PangoFontMap* FontMap() const { return fontMap_; }

private:
    PangoFontMap* fontMap_;
};

namespace {

// The calling thread's font map, made for its first text system. The thread keeps it until
// it ends; a canvas that outlives the thread keeps it until the canvas goes.
class TThreadFontMapHolder {
public:
    TThreadFontMapHolder() = default;
    ~TThreadFontMapHolder() {
        const std::lock_guard<std::mutex> lock(SharedFontLock());
        map_.reset();
    }
    TThreadFontMapHolder(const TThreadFontMapHolder&) = delete;
    TThreadFontMapHolder& operator=(const TThreadFontMapHolder&) = delete;

    // Called under the shared font lock.
    std::shared_ptr<TCairoThreadFontMap> Get() {
        if (!map_) map_ = std::make_shared<TCairoThreadFontMap>();
        return map_;
    }

private:
    std::shared_ptr<TCairoThreadFontMap> map_;
};

thread_local TThreadFontMapHolder threadFontMap;

}  // namespace

// ---- Texts as Pango gets them.

TCairoLayoutText::TCairoLayoutText(std::string_view text) {
    if (text.size() > kMaxLayoutBytes) {
        text_ = text;
        return;
    }
    const std::string_view repaired = RepairUtf8(text, storage_);
    if (repaired.data() == text.data() && std::memchr(text.data(), 0, text.size()) == nullptr) {
        text_ = text;
        return;
    }
    // Rebuilt code point by code point, each byte remembering where its code point began in
    // the caller's text.
    storage_.clear();
    storage_.reserve(text.size() + 8);
    original_.reserve(text.size() + 8);
    const auto length = static_cast<int64_t>(text.size());
    int64_t pos = 1;
    while (pos <= length) {
        const int64_t start = pos;
        int32_t codePoint = DecodeUtf8(text, pos);
        if (codePoint == 0) codePoint = kReplacementCharacter;
        const size_t before = storage_.size();
        AppendUtf8(storage_, codePoint);
        original_.insert(original_.end(), storage_.size() - before, static_cast<int32_t>(start - 1));
    }
    original_.push_back(static_cast<int32_t>(length));
    text_ = storage_;
}

int32_t TCairoLayoutText::OriginalOffset(int32_t offset) const {
    if (original_.empty()) return offset;
    const auto last = static_cast<int32_t>(original_.size()) - 1;
    return original_[static_cast<size_t>(std::clamp(offset, 0, last))];
}

// ---- The text system.

TCairoTextSystem::TCairoTextSystem() : threadMap_(threadFontMap.Get()) {
    fontMap_ = threadMap_->FontMap();
    if (fontMap_ == nullptr) return;
    // Unhinted metrics and unrounded positions: widths do not depend on the scale drawn at.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    for (PangoContext** context : {&context_, &rtlContext_}) {
        *context = pango_font_map_create_context(fontMap_);
        pango_cairo_context_set_font_options(*context, options);
        pango_cairo_context_set_resolution(*context, 96);
        pango_context_set_round_glyph_positions(*context, FALSE);
    }
    cairo_font_options_destroy(options);
    pango_context_set_base_dir(context_, PANGO_DIRECTION_LTR);
    pango_context_set_base_dir(rtlContext_, PANGO_DIRECTION_RTL);
}

TCairoTextSystem::~TCairoTextSystem() {
    ForgetBrokenLines();
    for (auto& [handle, record] : fonts_) pango_font_description_free(record.description);
    if (rtlContext_ != nullptr) g_object_unref(rtlContext_);
    if (context_ != nullptr) g_object_unref(context_);
    // The thread's map goes with its last user; an own one now.
    if (!threadMap_) FreeFontMap(fontMap_, config_ != nullptr);
    threadMap_.reset();
    if (config_ != nullptr) FcConfigDestroy(config_);
    for (const auto& [handle, file] : memoryFonts_) ::unlink(file.c_str());
    if (!fontFolder_.empty()) ::rmdir(fontFolder_.c_str());
}

bool TCairoTextSystem::EnsureOwnFontMap() {
    if (!threadMap_) return fontMap_ != nullptr;
    PangoFontMap* own = pango_cairo_font_map_new();
    if (own == nullptr) return false;
    // Lines laid out through the shared map; fonts are kept as descriptions and need nothing.
    ForgetBrokenLines();
    for (PangoContext* context : {context_, rtlContext_})
        if (context != nullptr) pango_context_set_font_map(context, own);
    fontMap_ = own;
    threadMap_.reset();
    return true;
}

const TCairoTextSystem::TFontRecord* TCairoTextSystem::Find(TGlimmetFont font) const {
    const auto it = fonts_.find(font);
    return it == fonts_.end() ? nullptr : &it->second;
}

bool TCairoTextSystem::IsFontInstalled(const std::string& family) {
    if (family.empty() || family.find('\0') != std::string::npos) return false;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    // A listing, not a match: fontconfig substitutes nothing, so only that family answers.
    FcFontSet* fonts = objects != nullptr ? FcFontList(config_, pattern, objects) : nullptr;
    const bool found = fonts != nullptr && fonts->nfont > 0;
    if (fonts != nullptr) FcFontSetDestroy(fonts);
    if (objects != nullptr) FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

bool TCairoTextSystem::FaceMetrics(const PangoFontDescription* description, float size,
                                   TGlimmetFontMetrics& metrics) {
    PangoFont* font = pango_font_map_load_font(fontMap_, context_, description);
    if (font == nullptr) return false;
    hb_font_t* drawn = pango_font_get_hb_font(font);  // owned by the font
    hb_face_t* face = drawn != nullptr ? hb_font_get_face(drawn) : nullptr;
    const unsigned upem = face != nullptr ? hb_face_get_upem(face) : 0;
    bool loaded = false;
    if (upem != 0) {
        // Read in font units (a font's scale is its em) with the drawn font's variation, so
        // that small sizes lose nothing to HarfBuzz's integer positions.
        hb_font_t* units = hb_font_create(face);
        unsigned coordinateCount = 0;
        const int* coordinates = hb_font_get_var_coords_normalized(drawn, &coordinateCount);
        if (coordinateCount != 0) hb_font_set_var_coords_normalized(units, coordinates, coordinateCount);
        hb_font_extents_t extents{};
        if (hb_font_get_h_extents(units, &extents)) {
            const double k = static_cast<double>(size) / upem;
            metrics.ascent = static_cast<float>(extents.ascender * k);
            metrics.descent = static_cast<float>(-extents.descender * k);
            metrics.lineHeight = static_cast<float>(
                (static_cast<double>(extents.ascender) - extents.descender + extents.line_gap) * k);
            hb_position_t xHeight = 0;
            hb_codepoint_t glyph = 0;
            hb_glyph_extents_t glyphExtents{};
            if (hb_ot_metrics_get_position(units, HB_OT_METRICS_TAG_X_HEIGHT, &xHeight) && xHeight > 0)
                metrics.xHeight = static_cast<float>(xHeight * k);
            else if (hb_font_get_nominal_glyph(units, 'x', &glyph) &&
                     hb_font_get_glyph_extents(units, glyph, &glyphExtents) && glyphExtents.y_bearing > 0)
                metrics.xHeight = static_cast<float>(glyphExtents.y_bearing * k);  // the top of the x
            else
                metrics.xHeight = 0.5f * size;
            loaded = true;
        }
        hb_font_destroy(units);
    }
    g_object_unref(font);
    return loaded;
}

TGlimmetFont TCairoTextSystem::CreateFont(const TGlimmetFontDescription& description, TGlimmetFontMetrics& metrics) {
    if (fontMap_ == nullptr || context_ == nullptr) return 0;
    const float size = std::isfinite(description.size) && description.size > 0
                           ? std::min(description.size, kMaxFontSize)
                           : 0;
    const int32_t weight = std::clamp(description.weight, kMinWeight, kMaxWeight);
    const bool italic = description.style == 1;  // oblique is drawn upright

    // The family test reaches this canvas's font set through the closure, nothing shared.
    const std::string family =
        ResolveFontFamily(description.family, [this](const std::string& name) { return IsFontInstalled(name); });

    PangoFontDescription* pangoDescription = pango_font_description_new();
    pango_font_description_set_family(pangoDescription, family.c_str());
    pango_font_description_set_weight(pangoDescription, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(pangoDescription, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_stretch(pangoDescription, PANGO_STRETCH_NORMAL);
    // Pango sizes are whole units of 1/1024 pixel.
    pango_font_description_set_absolute_size(pangoDescription, static_cast<double>(size) * PANGO_SCALE);

    TGlimmetFontMetrics measured;
    if (!FaceMetrics(pangoDescription, size, measured)) GuessedMetrics(size, measured);
    measured.fontSize = size;
    measured.chWidth = 0.6f * size;
    measured.filled = true;
    measured.CalcScriptShifts();

    const TGlimmetFont handle = nextFont_++;
    TFontRecord& record = fonts_[handle];
    record.description = pangoDescription;
    record.metrics = measured;
    record.family = family;
    record.decorationLine = description.decorationLine;
    record.smallCaps = description.variant == 1;
    metrics = measured;
    return handle;
}

void TCairoTextSystem::DeleteFont(TGlimmetFont font) {
    const auto it = fonts_.find(font);
    if (it == fonts_.end()) return;
    if (broken_.font == font) ForgetBrokenLines();
    pango_font_description_free(it->second.description);
    fonts_.erase(it);
}

void TCairoTextSystem::FontSetChanged() {
    ForgetBrokenLines();  // laid out with fonts that may be gone
    if (fontMap_ != nullptr && PANGO_IS_FC_FONT_MAP(fontMap_))
        pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(fontMap_));
    if (context_ != nullptr) pango_context_changed(context_);
    if (rtlContext_ != nullptr) pango_context_changed(rtlContext_);
}

}  // namespace quenvail::html
