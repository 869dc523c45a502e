// Fonts loaded from memory (web fonts): each goes to a file of its own in the canvas's
// private folder and into the canvas's own fontconfig set, and leaves with its removal or
// with the canvas.

#include <fcntl.h>
#include <pango/pangofc-fontmap.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "html/canvas/Glimmet.Canvas.Cairo.Text.h"

namespace quenvail::html {

namespace {

// A font file bigger than this is refused.
constexpr size_t kMaxMemoryFontBytes = 64 * 1024 * 1024;

// The folder the private font folder is made in: the user's runtime folder, else the
// system's temporary folder.
std::string FontFolderParent() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return runtime;
    std::error_code error;
    std::string temp = std::filesystem::temp_directory_path(error).string();
    return error || temp.empty() ? std::string("/tmp") : temp;
}

// Writes the bytes to a new file readable by the user alone; false (and no file) on failure.
bool WriteNewFile(const std::string& path, std::span<const uint8_t> data) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, 0600) == 0;
    size_t written = 0;
    while (ok && written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        written += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) ok = false;
    if (!ok) ::unlink(path.c_str());
    return ok;
}

// Whether FreeType finds at least one face in the file.
bool IsFontFile(const std::string& path) {
    int count = 0;
    FcPattern* pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &count);
    if (pattern == nullptr) return false;
    FcPatternDestroy(pattern);
    return true;
}

}  // namespace

bool TCairoTextSystem::EnsureFontFolder() {
    if (!fontFolder_.empty()) return true;
    std::string pattern = FontFolderParent() + "/quenvail-fonts-XXXXXX";
    // mkdtemp makes the folder 0700.
    if (::mkdtemp(pattern.data()) == nullptr) return false;
    fontFolder_ = pattern;
    return true;
}

bool TCairoTextSystem::EnsureOwnConfig() {
    if (config_ != nullptr) return true;
    if (fontMap_ == nullptr || !PANGO_IS_FC_FONT_MAP(fontMap_) || !EnsureOwnFontMap()) return false;
    // The system's fonts as fontconfig's own set has them, plus this canvas's memory fonts.
    config_ = FcInitLoadConfigAndFonts();
    if (config_ == nullptr) return false;
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap_), config_);
    return true;
}

bool TCairoTextSystem::AddMemoryFont(std::span<const uint8_t> data, TGlimmetMemoryFont& handle) {
    handle = 0;
    if (data.empty() || data.size() > kMaxMemoryFontBytes || fontMap_ == nullptr) return false;
    const bool folderExisted = !fontFolder_.empty();
    if (!EnsureFontFolder()) return false;
    const TGlimmetMemoryFont next = nextMemoryFont_;
    const std::string file = fontFolder_ + "/font-" + std::to_string(next);
    bool added = WriteNewFile(file, data);
    if (added && !(IsFontFile(file) && EnsureOwnConfig() &&
                   FcConfigAppFontAddFile(config_, reinterpret_cast<const FcChar8*>(file.c_str())))) {
        ::unlink(file.c_str());
        added = false;
    }
    if (!added) {
        // Nothing left behind: a folder made for this font goes with it.
        if (!folderExisted && memoryFonts_.empty()) {
            ::rmdir(fontFolder_.c_str());
            fontFolder_.clear();
        }
        return false;
    }
    ++nextMemoryFont_;
    memoryFonts_[next] = file;
    FontSetChanged();
    handle = next;
    return true;
}

std::string TCairoTextSystem::MemoryFontFamily(TGlimmetMemoryFont handle) const {
    const auto it = memoryFonts_.find(handle);
    if (it == memoryFonts_.end() || config_ == nullptr) return {};
    FcFontSet* fonts = FcConfigGetFonts(config_, FcSetApplication);
    if (fonts == nullptr) return {};
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
            it->second == reinterpret_cast<const char*>(file) &&
            FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
            return reinterpret_cast<const char*>(family);
    }
    return {};
}

void TCairoTextSystem::RemoveMemoryFont(TGlimmetMemoryFont handle) {
    const auto it = memoryFonts_.find(handle);
    if (it == memoryFonts_.end()) return;
    ::unlink(it->second.c_str());
    memoryFonts_.erase(it);
    if (config_ == nullptr) return;
    // fontconfig drops application fonts only all at once: the others come back.
    FcConfigAppFontClear(config_);
    for (const auto& [other, file] : memoryFonts_)
        FcConfigAppFontAddFile(config_, reinterpret_cast<const FcChar8*>(file.c_str()));
    FontSetChanged();
}

}  // namespace quenvail::html
