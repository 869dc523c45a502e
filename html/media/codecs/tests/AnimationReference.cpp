/*
 * Runs a Python script that writes test pictures into a temporary folder, and compares decoded
 * frames with the reference pixels found beside them. The constructor does all the process and
 * disk work and keeps the results in maps keyed by file name, so looking up a file afterwards only
 * searches memory. Failures in making or reading the set are thrown, while a pixel mismatch comes
 * back as text for the caller to report.
 */
#include "html/media/codecs/tests/AnimationReference.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "html/media/codecs/tests/WebPTools.h"
#include "tests/netns/Process.h"

namespace quenvail::html::animtest {

namespace {

// The numbers are text and the pixels raw: width, height, loop count and frame count, then for
// each frame its delay and width x height x 4 bytes.
TReference ParseReference(const std::string& bytes) {
    TReference ref;
    std::istringstream in(bytes);
    int count = 0;
    in >> ref.width >> ref.height >> ref.loop >> count;
    // Takes exactly one separator byte. Skipping whitespace here or after a delay could swallow
    // pixel bytes that happen to equal a space or newline.
    in.get();
    const size_t size = static_cast<size_t>(ref.width) * static_cast<size_t>(ref.height) * 4;
    for (int i = 0; i < count; ++i) {
        int delay = 0;
        in >> delay;
        in.get();
        std::string frame(size, '\0');
        in.read(frame.data(), static_cast<std::streamsize>(size));
        // Stream failure is sticky, so this one check catches an unreadable delay as well as
        // missing pixel bytes.
        if (!in) throw std::runtime_error("short reference file");
        ref.delays.push_back(delay);
        ref.frames.push_back(std::move(frame));
    }
    return ref;
}

// The loop count, then one line "delay width height" per image.
TTiming ParseTiming(const std::string& text) {
    TTiming timing;
    std::istringstream in(text);
    if (!(in >> timing.loop)) throw std::runtime_error("empty timing file");
    for (int delay = 0, width = 0, height = 0; in >> delay >> width >> height;) timing.delays.push_back(delay);
    return timing;
}

}  // namespace

// The script prints one file name per line. A file's references and timing are optional: without
// the matching side file, the name gets no entry in that map.
TPictureSet::TPictureSet(const std::string& script, bool withTools) : folder_("qv-anim") {
    const std::string path = std::string(QUENVAIL_SOURCE_DIR) + "/html/media/codecs/tests/" + script;
    std::vector<std::string> argv = {testsupport::kPython3, path, "make", folder_.Path()};
    if (withTools) argv.emplace_back("tools");
    const auto made = testsupport::RunProcess(argv, std::chrono::seconds(120));
    if (!made.Ok()) throw std::runtime_error(script + " make: " + made.Describe());
    std::istringstream lines(made.out);
    for (std::string name; std::getline(lines, name);)
        if (!name.empty()) files_[name] = webptest::ReadWholeFile(folder_.File(name));
    for (const auto& entry : files_) {
        const std::string& name = entry.first;
        std::error_code ignored;
        if (const std::string ref = folder_.File(name + ".ref"); std::filesystem::exists(ref, ignored))
            references_[name] = ParseReference(webptest::ReadWholeFile(ref));
        if (const std::string ref = folder_.File(name + ".tool.ref"); std::filesystem::exists(ref, ignored))
            toolReferences_[name] = ParseReference(webptest::ReadWholeFile(ref));
        if (const std::string timing = folder_.File(name + ".timing"); std::filesystem::exists(timing, ignored))
            timings_[name] = ParseTiming(webptest::ReadWholeFile(timing));
    }
}

const std::string& TPictureSet::File(const std::string& name) const {
    const auto it = files_.find(name);
    if (it == files_.end()) throw std::runtime_error("no test file " + name);
    return it->second;
}

// The span only borrows the string's bytes, so the string must outlive it.
std::span<const uint8_t> Bytes(const std::string& file) {
    return {reinterpret_cast<const uint8_t*>(file.data()), file.size()};
}

// Gives the four bytes in stored order. A bad frame index throws, but x and y are not checked. At
// width 10, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
std::array<uint8_t, 4> PixelAt(const TGlimmetRawAnimation& raw, size_t frame, int x, int y) {
    const uint8_t* p = raw.frames.at(frame).pixels.data() +
                       (static_cast<size_t>(y) * static_cast<size_t>(raw.width) + static_cast<size_t>(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Ours is stored B, G, R, A and theirs R, G, B, A. An empty result means a match; width only turns
// a pixel index into a position for the message.
std::string FrameDifference(const std::vector<uint8_t>& ours, const std::string& theirs, int width, bool skipClear,
                            int tolerance, int opaqueTolerance) {
    if (ours.size() != theirs.size()) return "sizes differ";
    size_t wrong = 0, compared = 0;
    std::string first;
    for (size_t p = 0; p < ours.size(); p += 4) {
        const int alpha = ours[p + 3];
        if (alpha == 0 && skipClear) continue;
        ++compared;
        const int ourRgba[4] = {ours[p + 2], ours[p + 1], ours[p], alpha};
        // Our alpha picks the limit; a clear pixel that is not skipped must match in alpha
        // exactly.
        const int allowed = alpha == 0 ? 0 : alpha == 255 ? opaqueTolerance : tolerance;
        int worst = 0;
        for (int c = 0; c < 4; ++c) {
            // Colours under a transparent pixel mean nothing.
            if (c < 3 && alpha == 0) continue;
            // Without the cast, a byte above 127 would turn negative where char is signed.
            int difference = std::abs(ourRgba[c] - static_cast<uint8_t>(theirs[p + static_cast<size_t>(c)]));
            // Where rounding may differ, a colour's difference counts as much as the pixel
            // shows it, weighted by its alpha (rounded up): at alpha 19 one step of alpha
            // moves the stored colour by several, of which almost nothing shows.
            if (c < 3 && allowed > 0) difference = (difference * alpha + 254) / 255;
            // At alpha 19 a colour difference of 13 weighs (247 + 254) / 255 = 1, and one of 14
            // weighs 2.
            worst = std::max(worst, difference);
        }
        // The count rises only for pixels over the limit, and only the first of them is described.
        if (worst > allowed && wrong++ == 0) {
            const size_t pixel = p / 4;
            first = "at " + std::to_string(pixel % static_cast<size_t>(width)) + "," +
                    std::to_string(pixel / static_cast<size_t>(width)) + ": ours " + std::to_string(ourRgba[0]) +
                    " " + std::to_string(ourRgba[1]) + " " + std::to_string(ourRgba[2]) + " " +
                    std::to_string(ourRgba[3]) + ", theirs " + std::to_string(static_cast<uint8_t>(theirs[p])) +
                    " " + std::to_string(static_cast<uint8_t>(theirs[p + 1])) + " " +
                    std::to_string(static_cast<uint8_t>(theirs[p + 2])) + " " +
                    std::to_string(static_cast<uint8_t>(theirs[p + 3]));
        }
    }
    // Tested before the match, so that a frame with every pixel skipped does not pass as equal.
    if (compared == 0) return "no pixel drawn";
    if (wrong == 0) return {};
    return std::to_string(wrong) + " pixels differ, first " + first;
}

}  // namespace quenvail::html::animtest
