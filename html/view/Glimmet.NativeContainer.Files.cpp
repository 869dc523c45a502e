// URL keys and resolution, percent-decoding, the resource-folder confinement of file names
// and the import of style sheets.

#include <climits>
#include <cstdlib>
#include <string>

#include "html/base/Glimmet.Url.h"
#include "html/view/Glimmet.NativeContainer.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::html {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether the URL starts with a scheme followed by "://".
bool HasSchemeAndSlashes(std::string_view url) {
    size_t n = 0;
    while (n < url.size() && (IsAsciiLetter(url[n]) || (n > 0 && IsSchemeChar(url[n])))) ++n;
    return n > 0 && url.substr(n).starts_with("://");
}

bool IsHttpBase(std::string_view base) {
    return base.size() > 7 && (base.starts_with("http://") || base.starts_with("https://"));
}

// The real path of a name; empty when it does not exist.
std::string RealPath(const std::string& name) {
    // Given a null buffer, realpath allocates the result, so it must be freed once copied. It also
    // resolves links and "..", which ConfinedPath relies on.
    char* resolved = ::realpath(name.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string path(resolved);
    std::free(resolved);
    return path;
}

// The resolved URL's scheme, authority and directory, without query and fragment.
std::string FetchedSheetBase(const std::string& resolved) {
    TGlimmetUrl url;
    TGlimmetUrl::Parse(url, resolved);
    TGlimmetUrl base;
    TGlimmetUrl::Build(base, url.scheme, url.authority, PathDirectory(url.path), {}, {});
    return base.url;
}

// The text of the bytes, each line ended by CR LF (a last line without an ending gets one).
std::string SheetText(std::span<const uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 16 + 2);
    size_t i = 0;
    // LF, CR and CR LF each end one line; empty input gives empty text.
    while (i < bytes.size()) {
        size_t end = i;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
        text.append(reinterpret_cast<const char*>(bytes.data()) + i, end - i);
        text += "\r\n";
        // Steps over the LF of a CR LF pair, which would otherwise add an empty line.
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ++end;
        i = end + 1;
    }
    return text;
}

}  // namespace

// Makes one pass and keeps malformed escapes as they stand: "a%20b" gives "a b", a trailing "%4"
// stays, and "%2541" gives "%41" because decoded output is not read again.
std::string PercentDecodeUrl(std::string_view text) {
    if (text.find('%') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = rtl::HexDigitValue(text[i + 1]);
            const int low = rtl::HexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The two-character minimum keeps a one-letter prefix such as "c:" from counting as a scheme.
bool IsFetchableUrl(std::string_view url) {
    TGlimmetUrl parsed;
    TGlimmetUrl::Parse(parsed, url);
    return parsed.scheme.size() >= 2 && !rtl::SameText(parsed.scheme, "data");
}

// The order of the tests matters: under an http base even "//host" and "/path" are resolved as
// URLs. Only without one does "//" get "https:" and do the remaining forms become file names,
// which is why just those are percent-decoded.
std::string TGlimmetNativeContainer::ResolveUrl(std::string_view url, std::string_view baseUrl) const {
    if (HasSchemeAndSlashes(url)) return std::string(url);
    const std::string_view base = baseUrl.empty() ? std::string_view(BaseUrl) : baseUrl;
    if (IsHttpBase(base)) {
        TGlimmetUrl parsedBase, reference, result;
        TGlimmetUrl::Parse(parsedBase, base);
        TGlimmetUrl::Parse(reference, url);
        // The qualifier is needed because the member of the same name hides the free function.
        html::ResolveUrl(result, parsedBase, reference);
        return result.url;
    }
    if (url.starts_with("//")) return "https:" + std::string(url);
    if (url.starts_with('/')) return PercentDecodeUrl(url);
    if (base.empty()) return PercentDecodeUrl(url);
    std::string joined(base);
    if (!joined.ends_with('/')) joined += '/';
    return joined + PercentDecodeUrl(url);
}

// Keys starting with "#" or "@" and data URLs pass unchanged if something follows the prefix; a
// lone "#" is resolved like other URLs.
std::string TGlimmetNativeContainer::ImageKey(std::string_view url, std::string_view baseUrl) const {
    if (url.size() >= 2 && (url[0] == '#' || url[0] == '@')) return std::string(url);
    if (url.size() >= 6 && url.starts_with("data:")) return std::string(url);
    return ResolveUrl(url, baseUrl);
}

void TGlimmetNativeContainer::SetResourceFolder(const std::string& folder) {
    // Stored as a real path so that ConfinedPath compares like with like. A folder that does not
    // exist leaves this empty, and then every file name is refused.
    resourceFolder_ = folder.empty() ? std::string() : RealPath(folder);
    // Names refused under the old folder may be read now.
    failedLoads_.clear();
}

std::string TGlimmetNativeContainer::ConfinedPath(const std::string& fileName) const {
    if (resourceFolder_.empty() || fileName.empty()) return {};
    // A relative name means nothing outside the folder: it is read against it.
    const std::string named = fileName[0] == '/' ? fileName : resourceFolder_ + "/" + fileName;
    // Resolved before the comparison, so that ".." or a link leading out of the folder is judged
    // by where it ends.
    std::string path = RealPath(named);
    if (path.empty()) return {};
    const std::string& folder = resourceFolder_;
    // The separator check stops a sibling with the same prefix: for "/srv/res", the name
    // "/srv/res2/a" has "2" at index 8 and is refused. The root needs its own case because its
    // slash is already the whole folder name.
    const bool inside = folder == "/" ? path.size() > 1
                                      : path.size() > folder.size() && path.starts_with(folder) &&
                                            path[folder.size()] == '/';
    return inside ? path : std::string();
}

bool TGlimmetNativeContainer::ReadConfinedFile(const std::string& fileName, rtl::TMemoryStream& stream) const {
    const std::string path = ConfinedPath(fileName);
    if (path.empty()) return false;
    try {
        rtl::TFileStream file(path, rtl::TFileStream::TMode::fmOpenRead);
        stream.CopyFrom(file);
    } catch (const rtl::Exception&) {
        return false;
    }
    // Rewound so that the caller reads from the first byte.
    stream.SetPosition(0);
    return true;
}

// On entry baseUrl is what url is resolved against; on success it becomes the sheet's own base,
// for the URLs inside it. On the early returns without a sheet, text is empty and baseUrl
// unchanged.
void TGlimmetNativeContainer::ImportCss(std::string& text, std::string_view url, std::string& baseUrl) {
    text.clear();
    const std::string resolved = ResolveUrl(url, baseUrl);
    if (const auto hit = cssCache_.find(resolved); hit != cssCache_.end()) {
        text = hit->second.text;
        baseUrl = hit->second.baseUrl;
        return;
    }
    // Once the handler is asked, its failure is final for this call and is not cached, so a later
    // import asks again. Without a handler the URL falls through to the file lookup.
    if (IsFetchableUrl(resolved) && OnFetchUrl) {
        rtl::TMemoryStream stream;
        bool success = false;
        OnFetchUrl(*this, resolved, stream, success);
        if (!success || stream.Size() == 0) return;
        text = SheetText(stream.View());
        baseUrl = FetchedSheetBase(resolved);
        cssCache_[resolved] = {text, baseUrl};
        return;
    }
    const std::string path = ConfinedPath(resolved);
    if (path.empty()) return;
    rtl::TMemoryStream stream;
    // A file that exists but cannot be read costs only this sheet, and is asked again later.
    if (!ReadConfinedFile(path, stream)) return;
    text = SheetText(stream.View());
    // Keeps the final slash: "/srv/res/a.css" gives "/srv/res/".
    baseUrl = path.substr(0, path.rfind('/') + 1);
    cssCache_[resolved] = {text, baseUrl};
}

}  // namespace quenvail::html
