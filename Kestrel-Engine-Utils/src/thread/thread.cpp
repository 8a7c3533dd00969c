// Threads and locks: Thread, Mutex and currentThreadId over the platform thread layer.
// Depends on thread_platform.h and the standard assertion.
#undef NDEBUG
#include "kestrelengine/thread.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "thread/thread_platform.h"

namespace Norvo {

void Platform::refuse(const char* what, const char* why) {
    std::fprintf(stderr, "Norvo: the platform refused to %s: %s\n", what, why);
    std::fflush(stderr);
    std::abort();
}

namespace {

// The single entry point of every engine thread: runs the function, then frees the start block.
void threadEntry(void* param) {
    if (!param) return;
    ThreadStart* start = static_cast<ThreadStart*>(param);
    if (start->func) start->func(start->userData);
    delete start;
}

}  // namespace

Mutex::Mutex() : handle(Platform::createMutex()) {}

Mutex::~Mutex() {
    Platform::destroyMutex(handle);
}

void Mutex::lock() {
    Platform::lockMutex(handle);
}

void Mutex::unlock() {
    Platform::unlockMutex(handle);
}

Thread::Thread() : joined(false), start(nullptr), handle(0) {}

Thread::Thread(ThreadFunc func, void* userData) : joined(false), start(nullptr), handle(0) {
    assert(func);
    start = new ThreadStart{func, userData};
    // From here on the block belongs to the new thread; this object never reads it again.
    handle = Platform::createThread(threadEntry, start);
}

void Thread::join() {
    if (joined || !start) return;  // already joined, or never started
    Platform::joinThread(handle);
    joined = true;
}

bool threadsAvailable() {
    return Platform::threadsAvailable();
}

uintptr_t currentThreadId() {
    return Platform::currentThread();
}

}  // namespace Norvo
