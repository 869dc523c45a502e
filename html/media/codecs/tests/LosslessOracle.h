#pragma once
// Pictures for the lossless tests and the command-line coder that judges them: generated
// R,G,B,A pictures written as PAM, encoded by cwebp and decoded by dwebp, whose PAM output
// is the expected result.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace quenvail::html::testing {

struct TRgbaPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width × height × 4
};

enum class TPictureStyle { Photo, Drawing, Palette };

// A deterministic picture: smooth gradients with noise (Photo), flat shapes with sharp edges
// (Drawing) or a picture of exactly `colours` distinct colours (Palette). With alpha the
// alpha channel varies too; without it every pixel is opaque.
TRgbaPicture MakePicture(TPictureStyle style, int width, int height, bool alpha, uint32_t seed, int colours = 0);

// Writes a PAM file (RGB_ALPHA) of the picture.
void WritePam(const std::string& path, const TRgbaPicture& picture);
// Reads a PAM file with 4 channels; throws std::runtime_error when it is not one.
TRgbaPicture ReadPam(const std::string& path);
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// Runs cwebp with options on the picture and answers the file's bytes; throws
// std::runtime_error with the tool's message when it fails.
std::vector<uint8_t> EncodeWithCwebp(const testsupport::TempFolder& folder, const TRgbaPicture& picture,
                                     const std::vector<std::string>& options, const std::string& name);
// dwebp -nodither -pam on the file: the reference pixels.
TRgbaPicture DecodeWithDwebp(const testsupport::TempFolder& folder, const std::vector<uint8_t>& webp,
                             const std::string& name);

// The payload of the first top-level chunk fourcc of a RIFF WebP file (empty when absent).
std::vector<uint8_t> ChunkPayload(const std::vector<uint8_t>& webp, const char* fourcc);

}  // namespace quenvail::html::testing
