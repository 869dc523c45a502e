#pragma once
// Test files made at test time by a python script beside the tests, and the reference
// decodings that script writes with python's imaging library and with the peer tools
// (gif_pictures.py and apng_pictures.py share the command line and the .ref layout).

#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "html/media/Glimmet.AnimatedImage.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html::animtest {

// One reference decoding: frames of red, green, blue, alpha bytes.
struct TReference {
    int width = 0, height = 0;
    int loop = -1;  // -1: the file has no loop count
    std::vector<int> delays;
    std::vector<std::string> frames;
};

// A peer tool's account of a file's timing: its loop count (-1 when the file has none) and
// the delay of each image in milliseconds.
struct TTiming {
    int loop = -1;
    std::vector<int> delays;
};

class TPictureSet {
public:
    // Runs "<script> make" into a new folder: the files and the imaging library's decodings,
    // with withTools the peer tools' as well (they cost most of the time).
    TPictureSet(const std::string& script, bool withTools);

    const std::map<std::string, std::string>& Files() const { return files_; }
    // The imaging library's decodings (FILE.ref).
    const std::map<std::string, TReference>& References() const { return references_; }
    // The peer tool's composed frames (FILE.tool.ref) and timings (FILE.timing), of the
    // files the tool reads.
    const std::map<std::string, TReference>& ToolReferences() const { return toolReferences_; }
    const std::map<std::string, TTiming>& Timings() const { return timings_; }
    // The bytes of a file; raises when the script did not write it.
    const std::string& File(const std::string& name) const;

private:
    testsupport::TempFolder folder_;
    std::map<std::string, std::string> files_;
    std::map<std::string, TReference> references_;
    std::map<std::string, TReference> toolReferences_;
    std::map<std::string, TTiming> timings_;
};

// A test suite over the files of one script (Script::kName), made once for the suite, with
// the peer tools' decodings when withTools is set.
template <typename Script, bool withTools = false>
class TPictureSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { set_ = new TPictureSet(Script::kName, withTools); }
    static void TearDownTestSuite() {
        delete set_;
        set_ = nullptr;
    }
    // The suite's files; a test fails cleanly when they could not be made.
    static const TPictureSet& Set() {
        if (set_ == nullptr) throw std::runtime_error("the test files could not be made");
        return *set_;
    }
    static const std::string& File(const std::string& name) { return Set().File(name); }

private:
    static inline TPictureSet* set_ = nullptr;
};

std::span<const uint8_t> Bytes(const std::string& file);

// Blue, green, red, alpha of pixel (x, y) of a frame.
std::array<uint8_t, 4> PixelAt(const TGlimmetRawAnimation& raw, size_t frame, int x, int y);

// How one of our frames (blue, green, red, alpha) differs from the reference's (red,
// green, blue, alpha). Pixels we leave transparent are skipped when skipClear is set (the
// reference may paint a background there); opaque pixels must match within
// opaqueTolerance, partly transparent ones within tolerance, on alpha and on each colour's
// difference weighted by our alpha. Empty when they agree.
std::string FrameDifference(const std::vector<uint8_t>& ours, const std::string& theirs, int width, bool skipClear,
                            int tolerance, int opaqueTolerance = 0);

}  // namespace quenvail::html::animtest
