// A sound file played through the operating-system services really reaches the sound
// server: the test starts a private server with a null sink, records the sink's monitor
// and waits (bounded) until the recording carries the tone that was played.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/OSUtil.h"
#include "tests/desktop/DesktopSession.h"
#include "tests/desktop/SoundRecording.h"
#include "tests/netns/NetnsLab.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace std::chrono_literals;
using quenvail::testsupport::DesktopOptions;
using quenvail::testsupport::DesktopSession;
using quenvail::testsupport::ExecResult;
using quenvail::testsupport::NetnsLab;
using quenvail::testsupport::RunProcess;
using quenvail::testsupport::SoundRecording;
using quenvail::testsupport::TempFolder;

constexpr int kToneHz = 440;
constexpr size_t kWindow = SoundRecording::kRate / 10;   // judged in windows of 100 ms
// A 100 ms window of the tone crosses zero twice per period.
constexpr int kToneCrossings = 2 * kToneHz * static_cast<int>(kWindow) / SoundRecording::kRate;

// The loudness of a stretch of samples and the number of times it crosses zero.
struct Window {
    double rms = 0;
    int crossings = 0;
};

// The loudest full window of the recording (windows overlap by half).
Window LoudestWindow(const std::vector<int16_t>& samples) {
    Window loudest;
    for (size_t start = 0; start + kWindow <= samples.size(); start += kWindow / 2) {
        double sum = 0;
        int crossings = 0;
        for (size_t i = start; i < start + kWindow; ++i) {
            sum += static_cast<double>(samples[i]) * samples[i];
            if (i > start && (samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
        }
        const double rms = std::sqrt(sum / kWindow);
        if (rms > loudest.rms) loudest = {rms, crossings};
    }
    return loudest;
}

bool IsTheTone(const Window& window) {
    // Half-scale sine: about 11,600 RMS; the player's resampling keeps the pitch.
    return window.rms > 3000 && std::abs(window.crossings - kToneCrossings) <= 4;
}

TEST(PlaySound, AToneReachesTheSoundServer) {
    DesktopOptions options;
    options.display = false;
    options.sound = true;
    const auto started = std::chrono::steady_clock::now();
    DesktopSession session(options);
    if (!session.Available()) GTEST_SKIP() << session.SkipReason();
    std::cout << "sound session started in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()
              << " ms\n";

    TempFolder temp("qv-sound");
    const std::string tone = temp / "tone 440.wav";
    ExecResult made;
    try {
        made = RunProcess({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", tone, "synth", "0.5", "sine",
                           std::to_string(kToneHz), "vol", "0.5"});
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what() << " (Debian package sox)";
    }
    ASSERT_TRUE(made.Ok()) << made.Describe();

    SoundRecording recording(session, temp / "monitor.raw");
    const auto silence = LoudestWindow(recording.Samples());
    EXPECT_LT(silence.rms, 100) << "the sink was not silent before the tone";

    ASSERT_TRUE(quenvail::os::GetOSUtil().PlaySoundFile(tone));
    Window loudest;
    const bool heard = NetnsLab::WaitUntil(
        [&] {
            loudest = LoudestWindow(recording.Samples());
            return IsTheTone(loudest);
        },
        10s);
    EXPECT_TRUE(heard) << "loudest window after playing: RMS " << loudest.rms << ", " << loudest.crossings
                       << " zero crossings (the tone has " << kToneCrossings << ")";
}

}  // namespace
