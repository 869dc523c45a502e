#pragma once
// The picture tools the decoder tests compare with, run as programs: the WebP encoder and
// decoder (cwebp, dwebp) and the VP8 video encoder and decoder (vpxenc, vpxdec). Also the
// file formats between them: PAM and raw I420 planes, the IVF frame container of the video
// tools, and the RIFF wrapping of one "VP8 " payload. Pictures come from
// make_test_pictures.py beside this file.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quenvail::html::webptest {

// Whether the named programs are all on PATH; the text names the missing ones for a skip.
std::optional<std::string> MissingTools(const std::vector<std::string>& programs);

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);

// Runs make_test_pictures.py into folder with the given sets; returns the names written.
std::vector<std::string> MakeTestPictures(const std::string& folder, const std::vector<std::string>& sets);

// Runs every job, up to `parallel` at once; the first exception is raised again after all
// have ended.
void RunInParallel(const std::vector<std::function<void()>>& jobs, unsigned parallel = 0);

// 8-bit interleaved pixels: channels 3 (R, G, B) or 4 (R, G, B, A).
struct TPixels {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> bytes;
};

// Reads a PAM (P7) file of 8-bit samples; raises std::runtime_error on anything else.
TPixels ParsePam(const std::string& bytes);

// The Y, U and V planes of one picture at its visible size; the chroma planes are
// (width + 1) / 2 by (height + 1) / 2.
struct TPlanes {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> y, u, v;

    int ChromaWidth() const { return (width + 1) / 2; }
    int ChromaHeight() const { return (height + 1) / 2; }
};

// Frame `index` of raw I420 data (Y, then U, then V, each plane without padding).
TPlanes ParseI420(const std::string& bytes, int width, int height, int index = 0);
// The first place two plane sets differ ("U at 3,4: 17 vs 18"), or empty when equal.
std::string FirstPlaneDifference(const TPlanes& ours, const TPlanes& theirs);

// cwebp: encodes input (a PAM file) with the given options into output; returns the file.
std::string RunCwebp(const std::string& input, const std::vector<std::string>& options, const std::string& output);
// dwebp -nodither -pam: the RGBA pixels of a WebP file.
TPixels RunDwebpPam(const std::string& webpPath);

// One WebP per case, made by cwebp from <folder>/<case.picture>.pam with case.options into
// <folder>/<nameOf(case)>.webp and decoded by dwebp -pam, the tools running in parallel: the
// file's bytes and dwebp's pixels, in the order of the cases.
struct TCwebpDwebpResult {
    std::string file;
    TPixels expected;
};
template <typename Case, typename NameOf>
std::vector<TCwebpDwebpResult> CwebpThenDwebp(const std::string& folder, const std::vector<Case>& cases,
                                              NameOf nameOf) {
    std::vector<TCwebpDwebpResult> results(cases.size());
    std::vector<std::function<void()>> jobs;
    for (size_t i = 0; i < cases.size(); ++i)
        jobs.push_back([&, i] {
            const std::string webpPath = folder + "/" + nameOf(cases[i]) + ".webp";
            results[i].file = RunCwebp(folder + "/" + cases[i].picture + ".pam", cases[i].options, webpPath);
            results[i].expected = RunDwebpPam(webpPath);
        });
    RunInParallel(jobs);
    return results;
}
// dwebp -yuv: the planes before conversion.
TPlanes RunDwebpYuv(const std::string& webpPath, int width, int height);

// vpxenc --codec=vp8 --ivf --kf-max-dist=0 with the options given: every frame a key frame.
// Returns the IVF file.
std::string RunVpxencKeyFrames(const std::string& y4mPath, const std::vector<std::string>& options,
                               const std::string& ivfPath);
// vpxdec --i420 --rawvideo: the planes of every frame of an IVF file.
std::vector<TPlanes> RunVpxdec(const std::string& ivfPath, int width, int height, int frames);

// The IVF container: a 32-byte file header ("DKIF", version, header size, codec, width,
// height, rate, scale, frame count) and frames of a 12-byte header (size, 64-bit time).
struct TIvf {
    std::string codec;  // four characters, "VP80"
    int width = 0;
    int height = 0;
    std::vector<std::string> frames;
};
TIvf ParseIvf(const std::string& bytes);

// A simple WebP file around one "VP8 " payload (padded to an even length).
std::string WrapVp8InRiff(const std::string& payload);
// The "VP8 " payload of a simple WebP file (RIFF, WEBP, one "VP8 " chunk first); nullopt
// for anything else, such as a file with an extended header or alpha.
std::optional<std::string> Vp8PayloadOfRiff(const std::string& file);

// A few fields of a VP8 key frame, read by the test itself: enough to tell which frames of
// the video encoder need a note.
struct TVp8Facts {
    bool keyFrame = false;
    int width = 0;
    int height = 0;
    bool segmentation = false;
    bool segmentMapUpdate = false;
    bool segmentDataUpdate = false;
    bool simpleFilter = false;
    int filterLevel = 0;
    int sharpness = 0;
    bool filterDeltas = false;
    int tokenPartitions = 1;
};
std::optional<TVp8Facts> ReadVp8Facts(const std::string& payload);

}  // namespace quenvail::html::webptest
