// The shorthand grammars of background layers and list style.

#include <memory>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.CssParser.h"
#include "html/css/Glimmet.Style.Parsers.h"
#include "html/css/Glimmet.Style.Shorthands.h"

namespace quenvail::html {
namespace {

// Turns background and list-style declarations into stored longhand values. The shorthand cuts its
// value at commas into layers and fills parallel lists, so that index i speaks of the same layer
// in each of them. The position and size readers serve the shorthand as well as the single
// properties: they take an index by reference, move it past the tokens they used, and leave it to
// the caller to check where they stopped. Values are stored only after the whole declaration has
// parsed, so a bad token leaves the style as it was.
constexpr int32_t kBackgroundLengthFlags = kCssNonNegativeLengthOrPercent;
constexpr std::string_view kGradientFunctions =
    "linear-gradient;repeating-linear-gradient;radial-gradient;repeating-radial-gradient;conic-gradient;"
    "repeating-conic-gradient";

// The result of GetKeywordList can be dropped, because it sets the list in either case, to an
// empty view when the id has none.
std::string_view KeywordList(int32_t id) {
    std::string_view list;
    GetKeywordList(id, list);
    return list;
}

// The identifier a layer without image holds, as if written.
std::unique_ptr<TGlimmetCssToken> NoneIdent() {
    auto none = TGlimmetCssToken::CreateText(kCssIdent, "none");
    none->Repr = "none";
    return none;
}

// The lists a background declaration stores, one entry per layer, but the images: those
// may lie in a sheet's arena, and stay with the declaration.
struct Layers {
    std::vector<TGlimmetCssLength> x, y;
    std::vector<TGlimmetCssSize> sizes;
    // Indexes into the keyword lists of the matching properties, so the order of those lists fixes
    // their meaning.
    std::vector<int32_t> repeats, attachments, origins, clips;

    // Empty, keeping the room of earlier declarations.
    void Clear() {
        x.clear(), y.clear();
        sizes.clear();
        repeats.clear(), attachments.clear(), origins.clear(), clips.clear();
    }
};

// The thread's lists: a sheet's background declarations come by the thousand, and each
// value copies the lists into its own, so their room is kept from one to the next, unless
// a declaration of very many layers made it large.
Layers& ScratchLayers() {
    constexpr size_t kKeptLayers = 64;
    thread_local Layers layers;
    // Testing x alone is enough, as all the lists grow by one entry per layer. Assigning a fresh
    // object gives the room back, which clear() would not.
    if (layers.x.capacity() > kKeptLayers)
        layers = Layers{};
    else
        layers.Clear();
    // The contents last only until the next call on the same thread, which empties the lists
    // again.
    return layers;
}

// One layer of the shorthand, appended to the lists; false when a value fits nothing.
bool ParseBackgroundLayer(TGlimmetCssTokenSpan layer, bool last, TGlimmetCssTokenList& images, Layers& out,
                          TGlimmetWebColor& color) {
    // What a layer gets for parts it leaves out: position 0% 0% and size auto auto, auto being
    // index 0 of "auto;cover;contain".
    TGlimmetCssLength x = MakeCssLength(TGlimmetCssUnits::cssUnitsPercentage, 0), y = x;
    TGlimmetCssSize size = MakeCssSize(MakePredefinedLength(0), MakePredefinedLength(0));
    std::unique_ptr<TGlimmetCssToken> image;
    // Index 0 is repeat, scroll and border-box in the keyword lists; origin starts at 1,
    // padding-box.
    int32_t repeat = 0, attachment = 0, origin = 1, clip = 0;
    bool haveColor = false, havePosition = false, haveRepeat = false, haveAttachment = false, haveOrigin = false,
         haveClip = false;
    const std::string_view boxes = KeywordList(psid_background_origin);
    // Each token is offered to the parts not yet seen, in a fixed order. A part given twice finds
    // its flag set and falls through towards the failure at the end.
    for (int64_t i = 0; i < static_cast<int64_t>(layer.size());) {
        const TGlimmetCssToken* const value = layer[static_cast<size_t>(i)].get();
        int32_t k;
        // Only the last layer may carry the colour: in "red, url(a)" the word red finds no taker
        // and the whole declaration is dropped.
        if (last && !haveColor && ParseCssColor(value, color)) {
            haveColor = true;
        } else if (image == nullptr && IsBackgroundImageValue(value)) {
            image = CloneCssToken(value);
        } else if (!havePosition && ParsePositionAndSize(layer, i, x, y, size)) {
            havePosition = true;
            continue;  // the index has moved past the position and size
        } else if (!haveRepeat && (k = CssKeywordIndex(value, KeywordList(psid_background_repeat))) >= 0) {
            repeat = k, haveRepeat = true;
        } else if (!haveAttachment && (k = CssKeywordIndex(value, KeywordList(psid_background_attachment))) >= 0) {
            attachment = k, haveAttachment = true;
        } else if (!haveOrigin && (k = CssKeywordIndex(value, boxes)) >= 0) {
            // One box keyword sets origin and clip together; a second one, taken by the next
            // branch, changes clip alone. "padding-box content-box" gives origin 1 and clip 2.
            origin = clip = k, haveOrigin = true;
        } else if (haveOrigin && !haveClip && (k = CssKeywordIndex(value, boxes)) >= 0) {
            clip = k, haveClip = true;
        } else {
            return false;
        }
        ++i;
    }
    // Reached only when each token found its part, so a failed layer adds to none of the lists and
    // they keep equal lengths.
    images.push_back(image != nullptr ? std::move(image) : NoneIdent());
    out.x.push_back(x);
    out.y.push_back(y);
    out.sizes.push_back(size);
    out.repeats.push_back(repeat);
    out.attachments.push_back(attachment);
    out.origins.push_back(origin);
    out.clips.push_back(clip);
    return true;
}

}  // namespace

bool IsBackgroundImageValue(const TGlimmetCssToken* value) {
    if (IsIdentNamed(value, "none") || CssUrlText(value) != nullptr) return true;
    return value != nullptr && value->TokenType == kCssFunction && InList(LowerCaseAscii(value->Text), kGradientFunctions);
}

// Reads one or two tokens and moves index by as many: "50px" gives width 50px, height auto and one
// step, "50px 20%" two steps. On failure index and size stay untouched.
bool ParseBackgroundSize(TGlimmetCssTokenSpan list, int64_t& index, TGlimmetCssSize& size) {
    TGlimmetCssLength width, height;
    if (!ParseCssLength(GetCssToken(list, index), kBackgroundLengthFlags, "auto;cover;contain", width)) return false;
    // An index above 0 is cover or contain, which stand alone and fill both halves; auto is index
    // 0 and may still be followed by a height.
    if (width.IsPredefined() && width.PredefinedIndex() > 0) {
        size = MakeCssSize(width, width);
        index += 1;
    } else if (ParseCssLength(GetCssToken(list, index + 1), kBackgroundLengthFlags, "auto", height)) {
        size = MakeCssSize(width, height);
        index += 2;
    } else {
        size = MakeCssSize(width, MakePredefinedLength(0));
        index += 1;
    }
    return true;
}

// Works on copies and writes the index and all results together at the end, so
// ParseBackgroundLayer can offer the same token to its other branches after a failure. Without a
// slash the size comes back as auto auto.
bool ParsePositionAndSize(TGlimmetCssTokenSpan list, int64_t& index, TGlimmetCssLength& x, TGlimmetCssLength& y,
                          TGlimmetCssSize& size) {
    int64_t at = index;
    TGlimmetCssLength px, py;
    if (!ParseCssPosition(list, at, true, px, py)) return false;
    TGlimmetCssSize sz = MakeCssSize(MakePredefinedLength(0), MakePredefinedLength(0));
    if (CssDelimiterChar(GetCssToken(list, at)) == '/') {
        ++at;
        // A slash must be followed by a size; otherwise the position before it is refused too.
        if (!ParseBackgroundSize(list, at, sz)) return false;
    }
    x = px, y = py, size = sz;
    index = at;
    return true;
}

void ParseBackgroundShorthand(TGlimmetStyle& style, TGlimmetCssTokenSpan values, std::string_view baseUrl,
                              bool important) {
    Layers& out = ScratchLayers();
    TGlimmetCssTokenList images;
    TGlimmetWebColor color = TransparentColor;
    {
        // The images are kept with the style: while a sheet parses, they are copied straight
        // into its arena.
        const TGlimmetKeptTokenRoute route;
        // The layers, split at the commas of the top level.
        for (size_t start = 0;;) {
            // Null tokens count as ordinary ones. For "a, b", three tokens, the first layer is [0,
            // 1) and the next starts at 2. After a trailing comma start equals the size, the layer
            // is empty and the declaration fails.
            size_t end = start;
            while (end < values.size() && (values[end] == nullptr || values[end]->TokenType != ',')) ++end;
            const TGlimmetCssTokenSpan layer = values.subspan(start, end - start);
            const bool last = end == values.size();
            // An empty layer has nothing to draw and no place in the value.
            if (layer.empty() || !ParseBackgroundLayer(layer, last, images, out, color)) return;
            if (last) break;
            start = end + 1;
        }
    }
    // The colour belongs to the element and not to a layer, hence a single value; it stays
    // transparent unless the last layer named one.
    style.StoreValue(psid_background_color, MakeColorValue(color, important));
    style.StoreValue(psid_background_image, MakeTokensValue(std::move(images), important, false));
    style.StoreValue(psid_background_image_baseurl, MakeTextValue(std::string(baseUrl), important));
    // Passed without std::move, so that the scratch lists keep their room for the next
    // declaration.
    style.StoreValue(psid_background_position_x, MakeLengthListValue(out.x, important));
    style.StoreValue(psid_background_position_y, MakeLengthListValue(out.y, important));
    style.StoreValue(psid_background_size, MakeSizeListValue(out.sizes, important));
    style.StoreValue(psid_background_repeat, MakeIntListValue(out.repeats, important));
    style.StoreValue(psid_background_attachment, MakeIntListValue(out.attachments, important));
    style.StoreValue(psid_background_origin, MakeIntListValue(out.origins, important));
    style.StoreValue(psid_background_clip, MakeIntListValue(out.clips, important));
}

void ParseBackgroundImages(TGlimmetStyle& style, TGlimmetCssTokenSpan values, std::string_view baseUrl,
                           bool important) {
    TGlimmetCssTokenList images;
    {
        // Kept with the style, as the shorthand's images.
        const TGlimmetKeptTokenRoute route;
        for (const TGlimmetCssTokenSpan layer : SplitCssListByComma(values)) {
            // Each layer must be exactly one token; a part with two or none drops the declaration.
            if (layer.size() != 1) return;
            images.push_back(CloneCssToken(layer[0].get()));
        }
    }
    style.StoreValue(psid_background_image, MakeTokensValue(std::move(images), important, false));
    style.StoreValue(psid_background_image_baseurl, MakeTextValue(std::string(baseUrl), important));
}

void ParseBackgroundPositions(TGlimmetStyle& style, TGlimmetCssTokenSpan values, bool important) {
    std::vector<TGlimmetCssLength> xs, ys;
    for (const TGlimmetCssTokenSpan layer : SplitCssListByComma(values)) {
        int64_t index = 0;
        TGlimmetCssLength x, y;
        // The reader may stop early, so the index must have reached the layer's end; a leftover
        // token drops the declaration.
        if (!ParseCssPosition(layer, index, true, x, y) || index != static_cast<int64_t>(layer.size())) return;
        xs.push_back(x);
        ys.push_back(y);
    }
    style.StoreValue(psid_background_position_x, MakeLengthListValue(std::move(xs), important));
    style.StoreValue(psid_background_position_y, MakeLengthListValue(std::move(ys), important));
}

void ParseBackgroundSizes(TGlimmetStyle& style, TGlimmetCssTokenSpan values, bool important) {
    std::vector<TGlimmetCssSize> sizes;
    for (const TGlimmetCssTokenSpan layer : SplitCssListByComma(values)) {
        int64_t index = 0;
        TGlimmetCssSize size;
        // "cover 10px" stops after cover, with index 1 of 2, and is refused.
        if (!ParseBackgroundSize(layer, index, size) || index != static_cast<int64_t>(layer.size())) return;
        sizes.push_back(size);
    }
    style.StoreValue(psid_background_size, MakeSizeListValue(std::move(sizes), important));
}

void ParseBackgroundKeywordLayers(TGlimmetStyle& style, int32_t id, TGlimmetCssTokenSpan values, bool important) {
    const std::string_view list = KeywordList(id);
    std::vector<int32_t> indexes;
    for (const TGlimmetCssTokenSpan layer : SplitCssListByComma(values)) {
        // Exactly one keyword per layer; other counts take the same way out as an unknown word.
        const int32_t index = layer.size() == 1 ? CssKeywordIndex(layer[0].get(), list) : -1;
        if (index < 0) return;
        indexes.push_back(index);
    }
    style.StoreValue(id, MakeIntListValue(std::move(indexes), important));
}

// Type, position and image may come in any order, each once. The word none is only counted in the
// loop, since its meaning depends on what else is written, and is settled before anything is
// stored.
void ParseListStyle(TGlimmetStyle& style, TGlimmetCssTokenSpan values, std::string_view baseUrl, bool important) {
    int32_t type = 2, position = 1, nones = 0;  // disc, outside
    std::string image;
    bool haveType = false, havePosition = false, haveImage = false;
    for (const auto& item : values) {
        const TGlimmetCssToken* const value = item.get();
        int32_t k;
        // Tested first, because none is also index 0 of the type list and would otherwise be taken
        // as the type at once.
        if (IsIdentNamed(value, "none")) {
            ++nones;
        } else if (!haveType && (k = CssKeywordIndex(value, KeywordList(psid_list_style_type))) >= 0) {
            type = k, haveType = true;
        } else if (!havePosition && (k = CssKeywordIndex(value, KeywordList(psid_list_style_position))) >= 0) {
            position = k, havePosition = true;
        } else if (!haveImage && ParseImageAddress(value, image)) {
            haveImage = true;
        } else {
            return;
        }
    }
    // A "none" stands for whichever of type and image was not given; two stand for both.
    if (nones == 1) {
        // With both given, the none has nothing left to stand for. "none square" keeps type 3,
        // while "none url(a)" sets type 0.
        if (haveType && haveImage) return;
        if (!haveType) type = 0;
    } else if (nones == 2) {
        if (haveType || haveImage) return;
        type = 0;
    } else if (nones > 2) {
        return;
    }
    style.StoreValue(psid_list_style_type, MakeKeywordValue(type, important));
    style.StoreValue(psid_list_style_position, MakeKeywordValue(position, important));
    style.StoreValue(psid_list_style_image, MakeTextValue(std::move(image), important));
    style.StoreValue(psid_list_style_image_baseurl, MakeTextValue(std::string(baseUrl), important));
}

}  // namespace quenvail::html
