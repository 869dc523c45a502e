/*
 * Makes seeded test pictures and carries them through the external cwebp and dwebp tools, so that
 * decoder output can be compared with theirs. A picture from MakePicture goes to disk as PAM,
 * comes back as WebP bytes from EncodeWithCwebp, and those bytes go through DecodeWithDwebp and
 * ReadPam to become a picture again. ChunkPayload cuts a single chunk out of the WebP bytes. The
 * functions share no state beyond the files they put in the caller's folder, and failed tool runs
 * or file reads are thrown as std::runtime_error.
 */
#include "html/media/codecs/tests/LosslessOracle.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include "tests/netns/Process.h"

namespace quenvail::html::testing {

// The same arguments give the same bytes: mt19937's sequence is fixed by the standard, and plain
// remainders avoid the library-dependent distributions. Adding, removing or reordering a draw
// changes every later value. Width and height must be positive, and the Palette style also needs
// colours above 0, because each serves as a divisor.
TRgbaPicture MakePicture(TPictureStyle style, int width, int height, bool alpha, uint32_t seed, int colours) {
    TRgbaPicture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    std::mt19937 random(seed);
    std::vector<uint32_t> palette;
    if (style == TPictureStyle::Palette) {
        for (int i = 0; i < colours; ++i) {
            uint32_t c = static_cast<uint32_t>(random());
            if (!alpha) c |= 0xFF000000u;
            palette.push_back(c);
        }
    }
    // A few rectangles and discs for drawings.
    struct TShape { int x0, y0, x1, y1; uint32_t colour; bool disc; };
    // Drawn for every style, so the shapes advance the generator before the pixel loop even where
    // they go unused. Braced initialisation evaluates left to right, which keeps the order of the
    // draws fixed.
    std::vector<TShape> shapes;
    for (int i = 0; i < 12; ++i) {
        const int x0 = static_cast<int>(random() % static_cast<uint32_t>(width));
        const int y0 = static_cast<int>(random() % static_cast<uint32_t>(height));
        // The far edges are exclusive and at least 1 past the near ones, so no shape is empty;
        // they may lie beyond the picture.
        shapes.push_back({x0, y0, x0 + 1 + static_cast<int>(random() % static_cast<uint32_t>(width)),
                          y0 + 1 + static_cast<int>(random() % static_cast<uint32_t>(height)), static_cast<uint32_t>(random()), (random() & 1) != 0});
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t c = 0;
            switch (style) {
            case TPictureStyle::Photo: {
                // One offset from -4 to 4 is shared by the four channels of a pixel, and the clamp
                // keeps each sum within a byte.
                const int noise = static_cast<int>(random() % 9) - 4;
                auto channel = [&](int v) { return static_cast<uint32_t>(std::clamp(v + noise, 0, 255)); };
                // Red sits in the lowest byte and alpha in the highest. The max keeps a picture
                // one pixel wide or high from dividing by zero.
                c = channel((x * 255) / std::max(1, width - 1)) | channel((y * 255) / std::max(1, height - 1)) << 8 |
                    channel(((x + y) * 3) & 255) << 16 | channel(255 - (x * y) % 200) << 24;
                break;
            }
            case TPictureStyle::Drawing: {
                c = 0xFFF0F0F0u;
                for (const TShape& s : shapes) {
                    bool inside = x >= s.x0 && x < s.x1 && y >= s.y0 && y < s.y1;
                    if (inside && s.disc) {
                        // The disc is also clipped to its rectangle: x0 = 2 and x1 = 9 give cx = 5
                        // and r = 4, yet x = 9 stays outside.
                        const int cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2, r = (s.x1 - s.x0) / 2 + 1;
                        inside = (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r;
                    }
                    // No break here, so the last shape covering a pixel wins.
                    if (inside) c = s.colour;
                }
                break;
            }
            case TPictureStyle::Palette: {
                // Runs of one colour with some scatter, so that bundling and copies both occur.
                const int run = (x / 3 + y / 2 + static_cast<int>(random() % 4 == 0)) % colours;
                // With 4 colours, x = 7 and y = 5 give 2 + 2 = 4, so entry 0, or entry 1 when the
                // one-in-four scatter adds 1.
                c = palette[static_cast<size_t>(run)];
                break;
            }
            }
            if (!alpha) c |= 0xFF000000u;
            uint8_t* p = &picture.rgba[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c >> 16);
            p[3] = static_cast<uint8_t>(c >> 24);
        }
    return picture;
}

void WritePam(const std::string& path, const TRgbaPicture& picture) {
    std::ofstream out(path, std::ios::binary);
    out << "P7\nWIDTH " << picture.width << "\nHEIGHT " << picture.height
        << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    out.write(reinterpret_cast<const char*>(picture.rgba.data()), static_cast<std::streamsize>(picture.rgba.size()));
    // Stream errors persist, so this test also catches a failed open.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TRgbaPicture ReadPam(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    const size_t end = text.find("ENDHDR\n");
    if (text.rfind("P7\n", 0) != 0 || end == std::string::npos) throw std::runtime_error("not a PAM file: " + path);
    // Starts after the three bytes of "P7\n"; the raster begins 7 bytes past end, the length of
    // "ENDHDR\n".
    std::istringstream header(text.substr(3, end - 3));
    TRgbaPicture picture;
    int depth = 0;
    for (std::string key; header >> key;) {
        if (key == "WIDTH") header >> picture.width;
        else if (key == "HEIGHT") header >> picture.height;
        else if (key == "DEPTH") header >> depth;
        else header.ignore(1 << 20, '\n');
    }
    const size_t size = static_cast<size_t>(picture.width) * picture.height * 4;
    // A header without DEPTH leaves depth at 0 and is refused; bytes after the raster are ignored.
    if (depth != 4 || bytes.size() < end + 7 + size) throw std::runtime_error("unexpected PAM layout: " + path);
    picture.rgba.assign(bytes.begin() + static_cast<long>(end + 7), bytes.begin() + static_cast<long>(end + 7 + size));
    return picture;
}

std::vector<uint8_t> EncodeWithCwebp(const testsupport::TempFolder& folder, const TRgbaPicture& picture,
                                     const std::vector<std::string>& options, const std::string& name) {
    const std::string pam = folder / (name + ".pam"), webp = folder / (name + ".webp");
    WritePam(pam, picture);
    std::vector<std::string> argv{"cwebp", "-quiet"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {pam, "-o", webp});
    const testsupport::ExecResult run = testsupport::RunProcess(argv, std::chrono::seconds(120));
    if (!run.Ok()) throw std::runtime_error("cwebp failed: " + run.Describe());
    return ReadFileBytes(webp);
}

TRgbaPicture DecodeWithDwebp(const testsupport::TempFolder& folder, const std::vector<uint8_t>& webp,
                             const std::string& name) {
    // These suffixes differ from EncodeWithCwebp's, so one name can serve both calls without
    // overwriting files.
    const std::string in = folder / (name + ".in.webp"), out = folder / (name + ".out.pam");
    {
        // The inner scope closes the file, flushing it before dwebp opens it.
        std::ofstream file(in, std::ios::binary);
        file.write(reinterpret_cast<const char*>(webp.data()), static_cast<std::streamsize>(webp.size()));
    }
    const testsupport::ExecResult run =
        testsupport::RunProcess({"dwebp", "-quiet", "-nodither", "-pam", in, "-o", out}, std::chrono::seconds(120));
    if (!run.Ok()) throw std::runtime_error("dwebp failed: " + run.Describe());
    return ReadPam(out);
}

std::vector<uint8_t> ChunkPayload(const std::vector<uint8_t>& webp, const char* fourcc) {
    // Skips "RIFF", the four-byte file size and "WEBP".
    size_t at = 12;
    while (at + 8 <= webp.size()) {
        const uint32_t size = static_cast<uint32_t>(webp[at + 4]) | static_cast<uint32_t>(webp[at + 5]) << 8 |
                              static_cast<uint32_t>(webp[at + 6]) << 16 | static_cast<uint32_t>(webp[at + 7]) << 24;
        if (std::memcmp(&webp[at], fourcc, 4) == 0) {
            // The loop condition keeps this subtraction from going below zero. A chunk running
            // past the end gives the same empty result as an absent one.
            if (size > webp.size() - at - 8) return {};
            return std::vector<uint8_t>(webp.begin() + static_cast<long>(at + 8),
                                        webp.begin() + static_cast<long>(at + 8 + size));
        }
        // Chunks are padded to even length: a payload of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return {};
}

}  // namespace quenvail::html::testing
