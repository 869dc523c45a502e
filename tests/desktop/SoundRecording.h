#pragma once
// A recording of what a desktop session's sound sink plays (DesktopOptions::sound), made
// with parecord from its monitor as mono signed 16-bit samples at 8,000 Hz, from the
// constructor until the destructor. The constructor returns once samples arrive, so a sound
// played after it is recorded from its start.
//
// A null sink that nobody listened to renders ahead in blocks of up to two seconds, and a
// recorder attached then hears nothing until that block ends: the constructor suspends and
// resumes the sink once, which restarts its clock at the recorder's short latency.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quenvail::testsupport {

class DesktopSession;

class SoundRecording {
public:
    static constexpr int kRate = 8000;

    // Records into path (raw samples). Throws std::runtime_error when the session has no
    // sound or the recorder does not start receiving in time.
    SoundRecording(const DesktopSession& session, std::string path);
    ~SoundRecording();
    SoundRecording(const SoundRecording&) = delete;
    SoundRecording& operator=(const SoundRecording&) = delete;

    // Every sample recorded so far.
    std::vector<int16_t> Samples() const;

private:
    void Stop();

    std::string path_;
    std::string logPath_;
    pid_t pid_ = -1;
};

}  // namespace quenvail::testsupport
