#pragma once
// Helpers of the crypto tests: hexadecimal bytes, running every case with the
// processor kernels on and with the feature table forced to zeros, and a child
// process that reads its input from a file and writes its answer to a pipe.

#include "crypto/Wirelo.Crypto.Backend.h"
#include "crypto/Wirelo.Crypto.Types.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

extern char** environ;

namespace quenvail::crypto::testsupport {

inline TBytes Hex(const std::string& hex) {
    TBytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string ToHex(const TBytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

inline TBytes Text(const std::string& s) { return TBytes(s.begin(), s.end()); }
inline TBytes Repeat(uint8_t b, std::size_t n) { return TBytes(n, b); }
inline TBytes Sequence(uint8_t first, uint8_t last) {
    TBytes out;
    for (unsigned v = first; v <= last; ++v) out.push_back(uint8_t(v));
    return out;
}

enum class KernelMode { Detected, Portable };

inline void PrintTo(KernelMode mode, std::ostream* os) {
    *os << (mode == KernelMode::Detected ? "kernels" : "portable");
}

inline std::string KernelModeName(const ::testing::TestParamInfo<KernelMode>& info) {
    return info.param == KernelMode::Detected ? "Kernels" : "Portable";
}

// Parameterised fixture: each test runs once with the detected kernels and once with the
// backend's table forced to zeros.
class KernelModeTest : public ::testing::TestWithParam<KernelMode> {
protected:
    void SetUp() override {
        if (GetParam() == KernelMode::Portable) testhooks::SetBackendFeatures(TCpuFeatures{});
    }
    void TearDown() override { testhooks::RestoreBackendFeatures(); }
};

#define QV_KERNEL_MODES(Fixture)                                                                     \
    INSTANTIATE_TEST_SUITE_P(KernelModes, Fixture,                                                   \
                             ::testing::Values(::quenvail::crypto::testsupport::KernelMode::Detected, \
                                               ::quenvail::crypto::testsupport::KernelMode::Portable), \
                             ::quenvail::crypto::testsupport::KernelModeName)

// Runs argv (found on PATH) with stdin from inputPath (or /dev/null) and returns its
// standard output; exitCode receives the exit status (-1 when it could not start).
inline std::string RunProgram(const std::vector<std::string>& argv, const std::string& inputPath, int& exitCode) {
    exitCode = -1;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inputPath.empty() ? "/dev/null" : inputPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string out;
    if (rc == 0) {
        char buf[65536];
        ssize_t n;
        while ((n = read(pipeFds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) out.append(buf, std::size_t(n));
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(pipeFds[0]);
    return out;
}

// A temporary directory removed with everything in it at the end of its scope.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/quenvail-crypto-XXXXXX";
        if (mkdtemp(tmpl) != nullptr) path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline bool WriteFile(const std::string& path, const void* data, std::size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace quenvail::crypto::testsupport
