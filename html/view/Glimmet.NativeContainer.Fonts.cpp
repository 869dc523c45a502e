// Fonts of the native container: the document's web fonts ("font-face" rules) are installed
// on the canvas when a family list first names them, and the list is rewritten to the
// family names the canvas knows them by.

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "html/css/Glimmet.FontFace.h"
#include "html/dom/Glimmet.Document.h"
#include "html/view/Glimmet.NativeContainer.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::html {

namespace {

// The name trimmed of control characters and blanks, without its quotes.
std::string_view CleanFamilyName(std::string_view name) {
    while (!name.empty() && static_cast<unsigned char>(name.front()) < 33) name.remove_prefix(1);
    while (!name.empty() && static_cast<unsigned char>(name.back()) < 33) name.remove_suffix(1);
    if (name.size() > 1 && (name.front() == '"' || name.front() == '\'')) name = name.substr(1, name.size() - 2);
    return name;
}

// The style a font-face entry compares with: italic or oblique against normal.
TGlimmetFontFaceStyle FaceStyleOf(const TGlimmetFontDescription& description) {
    return description.style == 0 ? TGlimmetFontFaceStyle::Normal : TGlimmetFontFaceStyle::Italic;
}

// The entry of that family that suits the description best; nullptr when none may be used.
TGlimmetFontFaceEntry* BestFontFace(TGlimmetFontFaceRegistry& registry, std::string_view family,
                                    const TGlimmetFontDescription& description) {
    TGlimmetFontFaceEntry* best = nullptr;
    int64_t bestScore = std::numeric_limits<int64_t>::max();
    for (const std::unique_ptr<TGlimmetFontFaceEntry>& entry : registry.Entries) {
        const bool failed = entry->LoadAttempted != 0 && entry->Loaded == 0;
        if (failed || (entry->Loaded != 0 && entry->LoadedFamily.empty()) || !rtl::SameText(entry->Family, family))
            continue;
        int64_t score = std::llabs(static_cast<int64_t>(entry->Weight) - description.weight);
        if (entry->FontStyle != FaceStyleOf(description)) score += 10000;
        if (score < bestScore) {
            bestScore = score;
            best = entry.get();
        }
    }
    return best;
}

}  // namespace

TGlimmetFont TGlimmetNativeContainer::CreateFont(const TGlimmetFontDescription& description,
                                                 TGlimmetDocument* document, TGlimmetFontMetrics& metrics) {
    if (document == nullptr || document->FontFaces().Entries.empty())
        return canvas_->CreateFont(description, metrics);
    TGlimmetFontFaceRegistry& registry = document->FontFaces();
    std::string list;
    bool changed = false;
    std::string_view rest = description.family;
    while (true) {
        const size_t comma = rest.find(',');
        std::string name(CleanFamilyName(rest.substr(0, comma)));
        if (!name.empty()) {
            TGlimmetFontFaceEntry* best = BestFontFace(registry, name, description);
            while (best != nullptr && best->Loaded == 0) {
                if (LoadFontFace(*best)) break;
                best = BestFontFace(registry, name, description);
            }
            if (best != nullptr && best->Loaded != 0) {
                name = best->LoadedFamily;
                changed = true;
            }
            if (!list.empty()) list += ", ";
            list += name.find(' ') != std::string::npos ? "\"" + name + "\"" : name;
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (!changed) return canvas_->CreateFont(description, metrics);
    TGlimmetFontDescription webFont = description;
    webFont.family = list;
    return canvas_->CreateFont(webFont, metrics);
}

bool TGlimmetNativeContainer::LoadFontFace(TGlimmetFontFaceEntry& entry) {
    entry.LoadAttempted = 1;
    for (const TGlimmetFontFaceSrc& source : entry.Sources) {
        if (!source.Format.empty() && source.Format != "truetype") continue;
        const std::vector<uint8_t> bytes = FetchFontBytes(ResolveUrl(source.Url, entry.BaseUrl));
        TGlimmetMemoryFont handle = 0;
        if (bytes.empty() || !canvas_->AddMemoryFont(bytes, handle)) continue;
        // The name the font set gives the file is the one text layout finds it by; the
        // file's own name table stands in where the canvas cannot tell.
        std::string family = canvas_->MemoryFontFamily(handle);
        if (family.empty()) family = ReadFontFamilyName(bytes);
        entry.Loaded = 1;
        entry.FontHandle = reinterpret_cast<void*>(static_cast<uintptr_t>(handle));
        entry.LoadedFamily = std::move(family);
        return true;
    }
    return false;
}

std::vector<uint8_t> TGlimmetNativeContainer::FetchFontBytes(const std::string& url) {
    rtl::TMemoryStream stream;
    try {
        if (IsFetchableUrl(url) && OnFetchUrl) {
            bool success = false;
            OnFetchUrl(*this, url, stream, success);
            if (!success) return {};
        } else if (!ReadConfinedFile(url, stream)) {
            return {};
        }
    } catch (const std::exception&) {
        // A source that cannot be had is skipped like one that is missing.
        return {};
    }
    return stream.Bytes();
}

}  // namespace quenvail::html
