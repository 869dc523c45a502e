// TIFF pictures through libtiff's RGBA interface, first directory only, rows top-down. The
// library hands back premultiplied colours (it premultiplies unassociated alpha itself), so
// the loader does not premultiply them again. The file is read from memory; the library's
// messages go nowhere, and its single allocations are held to the picture limit.

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "html/media/codecs/Glimmet.PictureReaders.h"

namespace quenvail::html {

namespace {

struct TTiffMemory {
    std::span<const uint8_t> file;
    uint64_t position = 0;
};

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
    auto* m = static_cast<TTiffMemory*>(handle);
    if (size <= 0 || m->position >= m->file.size()) return 0;
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(size), m->file.size() - m->position);
    std::memcpy(buffer, m->file.data() + m->position, n);
    m->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* m = static_cast<TTiffMemory*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = m->position;
    if (whence == SEEK_END) base = m->file.size();
    // The offset is unsigned; a backwards seek wraps around, as in the library's own files.
    m->position = base + offset;
    return m->position;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<TTiffMemory*>(handle)->file.size(); }
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

int Silent(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TTiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct TOptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}  // namespace

bool ReadTiffPicture(std::span<const uint8_t> file, TGlimmetStillPicture& picture) {
    const std::unique_ptr<TIFFOpenOptions, TOptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Silent, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Silent, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kMaxStillPicturePixels * 4));
    TTiffMemory memory{file, 0};
    const std::unique_ptr<TIFF, TTiffCloser> tiff(TIFFClientOpenExt("picture", "rm", &memory, ReadProc, WriteProc,
                                                                     SeekProc, CloseProc, SizeProc, MapProc,
                                                                     UnmapProc, options.get()));
    if (!tiff) return false;
    uint32_t width = 0, height = 0;
    if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) != 1 || !StillPictureSizeAllowed(width, height))
        return false;
    char message[1024];
    if (TIFFRGBAImageOK(tiff.get(), message) != 1) return false;
    std::vector<uint32_t> raster(static_cast<size_t>(width) * height);
    if (TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0) != 1) return false;
    picture.pixels.resize(raster.size() * 4);
    for (size_t i = 0; i < raster.size(); ++i) {
        const uint32_t v = raster[i];
        uint8_t* d = picture.pixels.data() + i * 4;
        // Associated alpha is taken as stored, and a damaged file may store a colour above
        // its alpha; premultiplied pixels never have one.
        const uint32_t a = TIFFGetA(v);
        d[0] = static_cast<uint8_t>(std::min(TIFFGetB(v), a));
        d[1] = static_cast<uint8_t>(std::min(TIFFGetG(v), a));
        d[2] = static_cast<uint8_t>(std::min(TIFFGetR(v), a));
        d[3] = static_cast<uint8_t>(a);
    }
    picture.width = static_cast<int32_t>(width);
    picture.height = static_cast<int32_t>(height);
    picture.premultiplied = true;
    return true;
}

}  // namespace quenvail::html
