/*
 * Runs the command-line WebP and VP8 tools and turns the files they leave behind into pixels,
 * planes and frames that a test can compare with a decoder's output. A tool wrapper builds an
 * argument list, runs it, reads the output file whole and, where a structure is wanted, hands the
 * bytes to the PAM, I420 or IVF parser. A failed tool or malformed tool output throws, while the
 * RIFF and VP8 header readers return an empty optional for input they do not handle. The VP8
 * header reader parses bits by itself, so its facts do not depend on the decoder under test.
 */
#include "html/media/codecs/tests/WebPTools.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html::webptest {

namespace {

using testsupport::RunProcess;

constexpr auto kToolTimeout = std::chrono::seconds(60);

// Turns a tool failure into an exception whose text starts with the arguments joined by spaces, so
// the failing command can be recognised in the test log.
std::string Run(const std::vector<std::string>& argv) {
    const auto result = RunProcess(argv, kToolTimeout);
    if (!result.Ok()) {
        std::string line;
        for (const auto& a : argv) line += (line.empty() ? "" : " ") + a;
        throw std::runtime_error(line + ": " + result.Describe());
    }
    return result.out;
}

// Looks for an executable file in each PATH folder without starting it. An unset PATH falls back
// to the two usual folders, and empty entries are skipped rather than read as the current folder.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

uint32_t Le16(const std::string& b, size_t at) {
    // The casts to uint8_t matter where char is signed: a byte such as 0x9d would otherwise extend
    // to 0xffffff9d and overwrite the upper bits. Nothing checks the range here, so callers test
    // the length first.
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}

uint32_t Le32(const std::string& b, size_t at) {
    return Le16(b, at) | Le16(b, at + 2) << 16;
}

std::string PutLe32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// The boolean entropy decoder of the VP8 format in its plainest form, only for the first
// few header flags; bytes past the end read as zeros.
class TinyBoolReader {
public:
    TinyBoolReader(const std::string& bytes, size_t start) : bytes_(bytes), next_(start) {
        value_ = (NextByte() << 8) | NextByte();
    }
    bool Read(uint32_t probability) {
        // The split divides the range in proportion to the probability of a 0 bit. With range 255
        // and probability 128 it is 1 + (254 * 128 >> 8) = 128; a 1 bit then leaves range 127, and
        // a 0 bit leaves 128.
        const uint32_t split = 1 + (((range_ - 1) * probability) >> 8);
        // The value holds two bytes and the range is measured against the upper one, hence the
        // shift before comparing.
        const uint32_t bigSplit = split << 8;
        bool bit;
        if (value_ >= bigSplit) {
            bit = true;
            range_ -= split;
            value_ -= bigSplit;
        } else {
            bit = false;
            range_ = split;
        }
        // Brings the range back to at least 128 so that the next split keeps its precision: 127
        // doubles once to 254. Value and range must shift together, and after eight shifts the low
        // byte is used up and the next one is brought in.
        while (range_ < 128) {
            value_ <<= 1;
            range_ <<= 1;
            if (++bitCount_ == 8) {
                bitCount_ = 0;
                value_ |= NextByte();
            }
        }
        return bit;
    }
    // An unsigned field of n bits, the most significant first.
    int Literal(int n) {
        int v = 0;
        while (n-- > 0) v = (v << 1) | Read(128);
        return v;
    }
    // A flag and, when set, a field of n bits and its sign.
    void SkipOptionalSigned(int n) {
        // The extra bit is the sign. The value is dropped, but its bits must still be decoded to
        // reach the fields behind it.
        if (Read(128)) Literal(n + 1);
    }

private:
    uint32_t NextByte() { return next_ < bytes_.size() ? static_cast<uint8_t>(bytes_[next_++]) : 0; }

    // A reference, not a copy, so the string must outlive the reader.
    const std::string& bytes_;
    size_t next_;
    uint32_t value_ = 0;
    uint32_t range_ = 255;
    int bitCount_ = 0;
};

}  // namespace

// Gives nothing when all the programs are found, otherwise one message naming every absent one, so
// a test can report them together.
std::optional<std::string> MissingTools(const std::vector<std::string>& programs) {
    std::string missing;
    for (const auto& p : programs)
        if (!OnPath(p)) missing += (missing.empty() ? "" : ", ") + p;
    if (missing.empty()) return std::nullopt;
    return "not installed: " + missing + " (Debian packages webp, vpx-tools)";
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    // In one copy: an iterator per character costs a call each in this unoptimised code, and
    // the decoder tests read megabytes of tool output.
    std::ostringstream bytes;
    // An empty file makes this insertion set the fail bit of the string stream. That is not
    // tested, and the result is simply an empty string.
    bytes << file.rdbuf();
    return std::move(bytes).str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A stream that did not open stays failed through the write, so this one test reports that
    // case too.
    if (!file) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> MakeTestPictures(const std::string& folder, const std::vector<std::string>& sets) {
    std::vector<std::string> argv = {testsupport::kPython3,
                                     std::string(QUENVAIL_SOURCE_DIR) + "/html/media/codecs/tests/make_test_pictures.py",
                                     folder};
    argv.insert(argv.end(), sets.begin(), sets.end());
    // Called directly rather than through Run because the script gets three minutes instead of the
    // usual tool limit.
    const auto result = RunProcess(argv, std::chrono::seconds(180));
    if (!result.Ok()) throw std::runtime_error("make_test_pictures.py: " + result.Describe());
    std::vector<std::string> names;
    // The script prints one picture name per line; the names are returned in that order.
    std::istringstream lines(result.out);
    std::string name;
    while (std::getline(lines, name))
        if (!name.empty()) names.push_back(name);
    return names;
}

// Blocks until all jobs have ended. A job that throws does not stop the others; the first
// exception caught is rethrown in the calling thread, and later ones are dropped.
void RunInParallel(const std::vector<std::function<void()>>& jobs, unsigned parallel) {
    // hardware_concurrency may return 0 when the count is unknown, so the default is at least two
    // threads.
    if (parallel == 0) parallel = std::max(2u, std::thread::hardware_concurrency());
    std::atomic<size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    auto worker = [&] {
        // The atomic increment gives each index to just one worker. With 3 jobs the indexes 0, 1
        // and 2 are handed out, and a worker that draws 3 or more ends.
        for (size_t i = next++; i < jobs.size(); i = next++) {
            // An exception that left a thread's function would terminate the whole process, so it
            // is kept here for the caller.
            try {
                jobs[i]();
            } catch (...) {
                std::lock_guard lock(failureLock);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::min<size_t>(parallel, jobs.size()); ++t) threads.emplace_back(worker);
    for (auto& t : threads) t.join();
    // Read without the lock, which is sound only because every worker has been joined by now.
    if (failure) std::rethrow_exception(failure);
}

TPixels ParsePam(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    std::getline(in, magic);
    if (magic != "P7") throw std::runtime_error("not a PAM file");
    TPixels pixels;
    int maxval = 0;
    std::string line;
    // Header lines may come in any order and unknown keys are passed over. If the input ends
    // before ENDHDR, the last failed getline leaves the line empty and the check below throws.
    while (std::getline(in, line) && line != "ENDHDR") {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "WIDTH") fields >> pixels.width;
        else if (key == "HEIGHT") fields >> pixels.height;
        else if (key == "DEPTH") fields >> pixels.channels;
        else if (key == "MAXVAL") fields >> maxval;
    }
    // A maximum of 255 means one byte per sample, which the size calculation relies on; positive
    // dimensions keep the conversion to size_t from wrapping.
    if (line != "ENDHDR" || maxval != 255 || pixels.width <= 0 || pixels.height <= 0 ||
        (pixels.channels != 3 && pixels.channels != 4))
        throw std::runtime_error("unexpected PAM header");
    // The getline that read ENDHDR also took its newline, so the stream now stands on the first
    // sample byte.
    const size_t start = static_cast<size_t>(in.tellg());
    const size_t size = static_cast<size_t>(pixels.width) * pixels.height * pixels.channels;
    if (bytes.size() < start + size) throw std::runtime_error("PAM file cut short");
    pixels.bytes.assign(bytes.begin() + start, bytes.begin() + start + size);
    return pixels;
}

// Frames lie back to back without headers, each as Y, then U, then V, so the frame at an index
// starts at that many whole frame sizes. The data carries no dimensions, and the caller must
// supply the right ones.
TPlanes ParseI420(const std::string& bytes, int width, int height, int index) {
    TPlanes planes;
    planes.width = width;
    planes.height = height;
    const size_t ySize = static_cast<size_t>(width) * height;
    const size_t cSize = static_cast<size_t>(planes.ChromaWidth()) * planes.ChromaHeight();
    const size_t start = (ySize + 2 * cSize) * index;
    if (bytes.size() < start + ySize + 2 * cSize) throw std::runtime_error("I420 data cut short");
    auto at = bytes.begin() + start;
    planes.y.assign(at, at + ySize);
    planes.u.assign(at + ySize, at + ySize + cSize);
    planes.v.assign(at + ySize + cSize, at + ySize + 2 * cSize);
    return planes;
}

// Returns an empty string when the pictures are equal, otherwise the first difference, searching
// Y, then U, then V.
std::string FirstPlaneDifference(const TPlanes& ours, const TPlanes& theirs) {
    if (ours.width != theirs.width || ours.height != theirs.height)
        return "size " + std::to_string(ours.width) + "x" + std::to_string(ours.height) + " vs " +
               std::to_string(theirs.width) + "x" + std::to_string(theirs.height);
    const struct {
        const char* name;
        const std::vector<uint8_t>& a;
        const std::vector<uint8_t>& b;
        int width;
    } planes[] = {{"Y", ours.y, theirs.y, ours.width},
                  {"U", ours.u, theirs.u, ours.ChromaWidth()},
                  {"V", ours.v, theirs.v, ours.ChromaWidth()}};
    for (const auto& p : planes) {
        // This must come before the mismatch call, which takes its length from the first plane
        // alone and would read past a shorter second one.
        if (p.a.size() != p.b.size()) return std::string(p.name) + " plane size differs";
        const auto diff = std::mismatch(p.a.begin(), p.a.end(), p.b.begin());
        if (diff.first != p.a.end()) {
            // The offset becomes a position by way of the plane's own width: offset 10 in a plane
            // 4 wide is x 2, y 2.
            const size_t i = static_cast<size_t>(diff.first - p.a.begin());
            return std::string(p.name) + " at x " + std::to_string(i % p.width) + " y " + std::to_string(i / p.width) +
                   ": " + std::to_string(*diff.first) + " vs " + std::to_string(*diff.second);
        }
    }
    return {};
}

std::string RunCwebp(const std::string& input, const std::vector<std::string>& options, const std::string& output) {
    std::vector<std::string> argv = {"cwebp", "-quiet"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {input, "-o", output});
    Run(argv);
    return ReadWholeFile(output);
}

TPixels RunDwebpPam(const std::string& webpPath) {
    const std::string out = webpPath + ".pam";
    // Dithering is turned off because it would alter the decoded samples and spoil an exact
    // comparison.
    Run({"dwebp", "-quiet", "-nodither", "-pam", webpPath, "-o", out});
    return ParsePam(ReadWholeFile(out));
}

TPlanes RunDwebpYuv(const std::string& webpPath, int width, int height) {
    const std::string out = webpPath + ".yuv";
    Run({"dwebp", "-quiet", "-nodither", "-yuv", webpPath, "-o", out});
    return ParseI420(ReadWholeFile(out), width, height);
}

std::string RunVpxencKeyFrames(const std::string& y4mPath, const std::vector<std::string>& options,
                               const std::string& ivfPath) {
    // A maximum key frame distance of 0 makes every frame a key frame, so each can be decoded
    // without the ones before it.
    std::vector<std::string> argv = {"vpxenc", "--codec=vp8", "--ivf", "--kf-max-dist=0", "--quiet", "--disable-warning-prompt"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-o", ivfPath, y4mPath});
    Run(argv);
    return ReadWholeFile(ivfPath);
}

std::vector<TPlanes> RunVpxdec(const std::string& ivfPath, int width, int height, int frames) {
    const std::string out = ivfPath + ".yuv";
    Run({"vpxdec", "--i420", "--rawvideo", "-o", out, ivfPath});
    const std::string bytes = ReadWholeFile(out);
    std::vector<TPlanes> result;
    // Asking for more frames than the tool wrote throws in ParseI420; extra frames are ignored.
    for (int i = 0; i < frames; ++i) result.push_back(ParseI420(bytes, width, height, i));
    return result;
}

TIvf ParseIvf(const std::string& bytes) {
    if (bytes.size() < 32 || bytes.compare(0, 4, "DKIF") != 0) throw std::runtime_error("not an IVF file");
    const uint32_t headerSize = Le16(bytes, 6);
    // Frames start at the declared header size, so it must cover the 32 bytes of fixed fields and
    // stay inside the file.
    if (headerSize < 32 || headerSize > bytes.size()) throw std::runtime_error("bad IVF header size");
    TIvf ivf;
    ivf.codec = bytes.substr(8, 4);
    ivf.width = static_cast<int>(Le16(bytes, 12));
    ivf.height = static_cast<int>(Le16(bytes, 14));
    const uint32_t frameCount = Le32(bytes, 24);
    size_t at = headerSize;
    // Each frame has a 12-byte header: a 4-byte size, then a timestamp that is skipped. After a
    // 32-byte file header, a frame of 5 bytes moves the position from 32 to 44 and then to 49.
    while (at + 12 <= bytes.size()) {
        const uint32_t size = Le32(bytes, at);
        at += 12;
        // Comparing with the bytes left cannot underflow, as the loop condition guarantees the 12
        // header bytes.
        if (size > bytes.size() - at) throw std::runtime_error("IVF frame cut short");
        ivf.frames.push_back(bytes.substr(at, size));
        at += size;
    }
    if (at != bytes.size()) throw std::runtime_error("IVF file ends inside a frame header");
    // A count of 0 is accepted as not filled in; any other value must match the frames found.
    if (frameCount != 0 && frameCount != ivf.frames.size())
        throw std::runtime_error("IVF frame count " + std::to_string(frameCount) + " but " +
                                 std::to_string(ivf.frames.size()) + " frames");
    return ivf;
}

std::string WrapVp8InRiff(const std::string& payload) {
    // The chunk size leaves out the pad byte, but the RIFF size includes it. For a 5-byte payload
    // the chunk field says 5, the padded chunk takes 14 bytes, the RIFF field says 18 and the file
    // has 26.
    std::string chunk = "VP8 " + PutLe32(static_cast<uint32_t>(payload.size())) + payload;
    if (payload.size() % 2) chunk.push_back('\0');
    return "RIFF" + PutLe32(static_cast<uint32_t>(4 + chunk.size())) + "WEBP" + chunk;
}

// Accepts only files whose first chunk is the lossy image; one that starts with VP8X or VP8L gives
// nothing.
std::optional<std::string> Vp8PayloadOfRiff(const std::string& file) {
    if (file.size() < 20 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WEBP") != 0 ||
        file.compare(12, 4, "VP8 ") != 0)
        return std::nullopt;
    const uint32_t riffSize = Le32(file, 4);
    const uint32_t chunkSize = Le32(file, 16);
    // The ull constants widen the sums to 64 bits, so a size near the 32-bit limit cannot wrap and
    // pass. Bytes after the RIFF data are tolerated.
    if (riffSize + 8ull > file.size() || chunkSize + 20ull > riffSize + 8ull) return std::nullopt;
    return file.substr(20, chunkSize);
}

// Fewer than 10 bytes give nothing. An inter frame, or a key frame without the start code, gives
// facts in which only keyFrame has been read.
std::optional<TVp8Facts> ReadVp8Facts(const std::string& payload) {
    if (payload.size() < 10) return std::nullopt;
    TVp8Facts facts;
    const uint32_t tag = Le16(payload, 0) | static_cast<uint32_t>(static_cast<uint8_t>(payload[2])) << 16;
    facts.keyFrame = (tag & 1) == 0;
    if (!facts.keyFrame || payload.compare(3, 3, "\x9d\x01\x2a") != 0) return facts;
    // The low 14 bits are the dimension; the upper two hold a scaling hint, which is masked off.
    facts.width = static_cast<int>(Le16(payload, 6) & 0x3fff);
    facts.height = static_cast<int>(Le16(payload, 8) & 0x3fff);
    // From here each field is found only by decoding all those before it, so unwanted ones are
    // read too and the order of the reads must not change.
    TinyBoolReader header(payload, 10);
    header.Read(128);  // colour space
    header.Read(128);  // clamping type
    facts.segmentation = header.Read(128);
    if (facts.segmentation) {
        facts.segmentMapUpdate = header.Read(128);
        facts.segmentDataUpdate = header.Read(128);
        if (facts.segmentDataUpdate) {
            header.Read(128);  // absolute or delta values
            for (int i = 0; i < 4; ++i) header.SkipOptionalSigned(7);
            for (int i = 0; i < 4; ++i) header.SkipOptionalSigned(6);
        }
        // Both update flags come first in the stream, but the map probabilities follow the segment
        // values, so this block has to stay after the data block.
        if (facts.segmentMapUpdate)
            for (int i = 0; i < 3; ++i)
                if (header.Read(128)) header.Literal(8);
    }
    facts.simpleFilter = header.Read(128);
    facts.filterLevel = header.Literal(6);
    facts.sharpness = header.Literal(3);
    facts.filterDeltas = header.Read(128);
    // The second flag exists only if the first is set, and the short-circuit keeps it unread
    // otherwise.
    if (facts.filterDeltas && header.Read(128))
        for (int i = 0; i < 8; ++i) header.SkipOptionalSigned(6);
    // The two bits are an exponent, giving 1, 2, 4 or 8 partitions.
    facts.tokenPartitions = 1 << header.Literal(2);
    return facts;
}

}  // namespace quenvail::html::webptest
