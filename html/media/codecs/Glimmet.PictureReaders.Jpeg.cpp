// JPEG pictures through libjpeg-turbo: grey and YCbCr come out as blue, green, red, alpha
// from the library itself; CMYK and YCCK come out as CMYK and are converted here, the
// inverted values of Adobe files taken as they are. The library reports errors by calling
// its error exit, which here jumps back with longjmp: the functions that call setjmp hold
// only plain C data, so the jump skips no C++ destructor. Warnings (such as a file cut
// short, whose missing rows the library fills) are silenced.

// jpeglib.h uses size_t and FILE without including their headers.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>

#include "html/media/codecs/Glimmet.PictureReaders.h"

namespace quenvail::html {

namespace {

// The library's error manager with the place to jump back to.
struct TJpegErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

[[noreturn]] void JumpBack(j_common_ptr info) {
    auto* error = reinterpret_cast<TJpegErrorJump*>(info->err);
    std::longjmp(error->back, 1);
}

void Silent(j_common_ptr) {}

// The decompressor and its error manager; plain C data, so that longjmp may cross it.
struct TJpegSession {
    jpeg_decompress_struct info;
    TJpegErrorJump error;
    bool created;
};

// Reads the header and starts decompression. 1 on success, 0 on a library error or a
// picture larger than the limit (checked before the library allocates its buffers).
int StartJpeg(TJpegSession* s, const unsigned char* data, unsigned long size) {
    s->info.err = jpeg_std_error(&s->error.manager);
    s->error.manager.error_exit = JumpBack;
    s->error.manager.output_message = Silent;
    if (setjmp(s->error.back) != 0) return 0;
    jpeg_create_decompress(&s->info);
    s->created = true;
    jpeg_mem_src(&s->info, data, size);
    if (jpeg_read_header(&s->info, TRUE) != JPEG_HEADER_OK) return 0;
    if (!StillPictureSizeAllowed(s->info.image_width, s->info.image_height)) return 0;
    const J_COLOR_SPACE in = s->info.jpeg_color_space;
    s->info.out_color_space = (in == JCS_CMYK || in == JCS_YCCK) ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&s->info);
    return s->info.output_components == 4 ? 1 : 0;
}

// CMYK to blue, green, red, alpha in place. Adobe writes inverted values, so that the ink
// of a channel is 255 - value and the colour is value x black / 255.
void ConvertCmykRow(unsigned char* row, JDIMENSION width, int inverted) {
    for (JDIMENSION x = 0; x < width; ++x) {
        unsigned char* p = row + x * 4;
        unsigned int c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted) {
            c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        }
        p[0] = static_cast<unsigned char>(y * k / 255);
        p[1] = static_cast<unsigned char>(m * k / 255);
        p[2] = static_cast<unsigned char>(c * k / 255);
        p[3] = 255;
    }
}

// Decodes every row into out (height rows of width x 4 bytes). 1 on success.
int ReadJpegRows(TJpegSession* s, unsigned char* out) {
    if (setjmp(s->error.back) != 0) return 0;
    const JDIMENSION width = s->info.output_width;
    const int cmyk = s->info.out_color_space == JCS_CMYK;
    const int inverted = s->info.saw_Adobe_marker;
    while (s->info.output_scanline < s->info.output_height) {
        unsigned char* row = out + static_cast<size_t>(s->info.output_scanline) * width * 4;
        if (jpeg_read_scanlines(&s->info, &row, 1) != 1) return 0;
        if (cmyk) ConvertCmykRow(row, width, inverted);
    }
    jpeg_finish_decompress(&s->info);
    return 1;
}

}  // namespace

bool ReadJpegPicture(std::span<const uint8_t> file, TGlimmetStillPicture& picture) {
    TJpegSession session{};
    struct TDestroy {
        TJpegSession& s;
        ~TDestroy() {
            if (s.created) jpeg_destroy_decompress(&s.info);
        }
    } destroy{session};
    if (StartJpeg(&session, file.data(), static_cast<unsigned long>(file.size())) == 0) return false;
    const auto width = static_cast<int32_t>(session.info.output_width);
    const auto height = static_cast<int32_t>(session.info.output_height);
    if (!StillPictureSizeAllowed(width, height)) return false;
    picture.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (ReadJpegRows(&session, picture.pixels.data()) == 0) return false;
    picture.width = width;
    picture.height = height;
    picture.premultiplied = true;  // opaque: nothing to premultiply
    return true;
}

}  // namespace quenvail::html
