#pragma once
// Opening the program's database without leaving its user in the dark. Another program
// holding the file (a backup, a reader) makes the open wait for it; after a second a small
// window says that the program waits, until the open ends one way or the other.
//
// Main thread. The open itself runs on a thread of its own meanwhile: until it has handed
// the database over, nothing else uses it.

#include <chrono>
#include <string>

namespace quenvail::core {
class TDatabase;
}  // namespace quenvail::core

namespace quenvail::app {

// The program's database (core::GetDatabase), opened while the desktop's events are
// served: a window with WaitingText shows after quiet without an answer and goes when the
// open is done.
core::TDatabase& OpenDatabaseShowingWait(std::chrono::milliseconds quiet = std::chrono::seconds(1));

// What the window says while it waits for fileName (translated).
[[nodiscard]] std::string WaitingText(const std::string& fileName);

}  // namespace quenvail::app
