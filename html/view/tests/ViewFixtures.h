#pragma once
// The files of the native container tests (view_fixtures.py), made once per process in a
// temporary folder, and small helpers shared by the test files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "html/media/codecs/Glimmet.DecoderRegistration.h"
#include "platform/rtl/Rtl.Streams.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html::viewtest {

// The folder with the fixtures; empty with the reason in error when the script failed.
inline const std::string& FixtureFolder(std::string& error) {
    static testsupport::TempFolder folder("qv-view");
    static const std::string failure = [] {
        RegisterEngineDecoders();
        const std::string script = std::string(QUENVAIL_SOURCE_DIR) + "/html/view/tests/view_fixtures.py";
        testsupport::RunOptions options;
        options.timeout = std::chrono::seconds(60);
        const testsupport::ExecResult result =
            testsupport::RunProcess({testsupport::kPython3, script, folder.Path()}, options);
        return result.exitCode == 0 ? std::string()
                                    : "view_fixtures.py failed (python3-PIL, python3-fonttools): " + result.err;
    }();
    error = failure;
    return folder.Path();
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::unique_ptr<rtl::TMemoryStream> StreamOf(const std::vector<uint8_t>& bytes) {
    auto stream = std::make_unique<rtl::TMemoryStream>();
    if (!bytes.empty()) stream->WriteBuffer(bytes);
    stream->SetPosition(0);
    return stream;
}

}  // namespace quenvail::html::viewtest
