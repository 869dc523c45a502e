#pragma once
// Web fonts: "font-face" rules of the author style sheet as entries of the document's
// registry, and the family name read out of a TrueType or OpenType file held in memory.
// Nothing raises; a rule without family or without a url source gives no entry, and the
// name reader never reads outside the data it is given.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html/css/Glimmet.CssTokenizer.h"

namespace quenvail::html {

struct TGlimmetFontFaceSrc {
    std::string Url;     // one pair of surrounding quotes removed
    std::string Format;  // lower-cased format hint; empty when none was given
};

enum class TGlimmetFontFaceStyle : int32_t { Normal = 0, Italic = 1 };

class TGlimmetFontFaceEntry {
public:
    std::string Family;
    int32_t Weight = 400;  // 1 to 1000
    TGlimmetFontFaceStyle FontStyle = TGlimmetFontFaceStyle::Normal;
    std::vector<TGlimmetFontFaceSrc> Sources;
    std::string BaseUrl;  // relative source urls resolve against it
    // Set by the font loader.
    uint8_t Loaded = 0;
    uint8_t LoadAttempted = 0;
    void* FontHandle = nullptr;  // the canvas's handle of the installed memory font
    std::string LoadedFamily;
};

using TGlimmetFontFaceList = std::vector<std::unique_ptr<TGlimmetFontFaceEntry>>;

// The document's entries in the order their rules were parsed; several may share a family.
class TGlimmetFontFaceRegistry {
public:
    TGlimmetFontFaceList Entries;
};

// The component values of a "font-face" block; nullptr without a family or a url source.
[[nodiscard]] std::unique_ptr<TGlimmetFontFaceEntry> ParseFontFace(TGlimmetCssTokenSpan block,
                                                                   std::string_view baseUrl);

// The text without one pair of matching surrounding quotes or apostrophes.
[[nodiscard]] std::string UnquoteCss(std::string_view text);

// The font family (name id 1) of the first Windows Unicode BMP record, decoded from UTF-16
// into UTF-8 (a lone surrogate gives U+FFFD); else the bytes of the first Macintosh Roman
// record; empty when neither can be read.
[[nodiscard]] std::string ReadFontFamilyName(std::span<const uint8_t> data);

}  // namespace quenvail::html
