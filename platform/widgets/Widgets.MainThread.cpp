/*
 * Remembers one thread as the main one and compares callers with it; until BindMainThread has run,
 * no thread counts as main.
 */
#include "platform/widgets/Widgets.MainThread.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace quenvail::widgets {

namespace {
std::atomic<bool> bound{false};
pthread_t mainThread{};
}  // namespace

void BindMainThread() {
    mainThread = pthread_self();
    // Stored after the thread id with release order, so a thread that reads true also sees the id.
    bound.store(true, std::memory_order_release);
}

bool IsMainThread() {
    return bound.load(std::memory_order_acquire) && pthread_equal(mainThread, pthread_self());
}

#ifndef NDEBUG
void AssertMainThread(const char* where) {
    if (IsMainThread()) return;
    std::fprintf(stderr, "widget set: %s called off the main thread\n", where);
    std::abort();
}
#endif

}  // namespace quenvail::widgets
