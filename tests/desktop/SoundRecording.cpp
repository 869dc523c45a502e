/*
 * Runs parecord on the monitor of the session's sink as a child process that writes raw samples to
 * a file, and reads that file back on request. The constructor waits for a stream on the sound
 * server, restarts the sink and waits for the first sample, both waits sharing one deadline.
 * Stop() ends the recorder, from the destructor or from a constructor that fails midway.
 */
#include "tests/desktop/SoundRecording.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "tests/desktop/DesktopSession.h"
#include "tests/desktop/DesktopStartup.h"
#include "tests/netns/EmergencyCleanup.h"
#include "tests/netns/Process.h"

namespace quenvail::testsupport {
namespace {

constexpr auto kAttachTimeout = std::chrono::seconds(10);

// An error counts as size 0, so polling goes on while the file does not exist yet.
uintmax_t FileSize(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

}  // namespace

SoundRecording::SoundRecording(const DesktopSession& session, std::string path)
    : path_(std::move(path)), logPath_(path_ + ".log") {
    const std::string monitor = session.SoundMonitor();
    const std::string suffix = ".monitor";
    if (monitor.size() <= suffix.size()) throw std::runtime_error("the desktop session has no sound server");
    const std::string sink = monitor.substr(0, monitor.size() - suffix.size());

    auto recorder = desktop::StartProgram(
        "parecord",
        {"parecord", "--raw", "--format=s16le", "--channels=1", "--rate=" + std::to_string(kRate), "--latency-msec=20",
         "--device=" + monitor, path_},
        logPath_);
    pid_ = recorder.pid;
    // A throwing constructor gets no destructor call, so the started recorder has to be stopped
    // here.
    try {
        const auto deadline = desktop::Clock::now() + kAttachTimeout;
        desktop::WaitUntil("the recorder's stream on the sound server", recorder, deadline, [] {
            const auto streams = RunProcess({"pactl", "list", "short", "source-outputs"});
            return streams.Ok() && !streams.out.empty();
        });
        // Both commands run before either result is checked: a failed suspend still gets its
        // resume.
        const auto cycle = RunProcess({"pactl", "suspend-sink", sink, "1"});
        const auto resume = RunProcess({"pactl", "suspend-sink", sink, "0"});
        if (!cycle.Ok() || !resume.Ok())
            throw std::runtime_error("cannot restart the sound sink: " + cycle.Describe() + "; " + resume.Describe());
        desktop::WaitUntil("the first recorded samples", recorder, deadline, [&] { return FileSize(path_) >= 2; });
    } catch (...) {
        Stop();
        throw;
    }
}

SoundRecording::~SoundRecording() { Stop(); }

void SoundRecording::Stop() {
    if (pid_ <= 0) return;
    // The negative pid signals the recorder's whole process group.
    kill(-pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    detail::UnregisterProcessGroup(pid_);
    pid_ = -1;
}

std::vector<int16_t> SoundRecording::Samples() const {
    std::ifstream in(path_, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    // Low byte first: 0x34 0x12 gives 0x1234. The unsigned casts prevent sign extension; an odd
    // last byte, half a sample, is dropped.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return samples;
}

}  // namespace quenvail::testsupport
