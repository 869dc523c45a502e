#pragma once
// GTK is called from the main thread only. Every entry point of the widget set that touches
// the toolkit checks it: debug builds abort with a message naming the caller (a wrong
// thread corrupts the toolkit silently otherwise), release builds do nothing.

namespace quenvail::widgets {

// Records the calling thread as the main thread (done once by the application start-up;
// tests that drive widgets without it call it first).
void BindMainThread();
bool IsMainThread();

// Aborts a debug build when called off the main thread; where names the operation.
#ifdef NDEBUG
inline void AssertMainThread(const char*) {}
#else
void AssertMainThread(const char* where);
#endif

}  // namespace quenvail::widgets
