// Threads and locks: the layer of a browser build without threads. The page's one thread runs
// everything, so a lock is never contended and a thread cannot be started.
// Depends on the C library; refusals end the process with a message.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "thread/thread_platform.h"

namespace Norvo {
namespace Platform {

namespace {

// The one thread's identity.
constexpr uintptr_t kOnlyThread = 1;

}  // namespace

// A mutex is just whether it is held: with one thread, taking a held one could only wait forever.
void* createMutex() {
    bool* held = new (std::nothrow) bool(false);
    if (!held) refuse("allocate a mutex", "out of memory");
    return held;
}

void destroyMutex(void* mutex) {
    delete static_cast<bool*>(mutex);
}

void lockMutex(void* mutex) {
    bool* held = static_cast<bool*>(mutex);
    if (*held) refuse("lock a mutex", "the only thread holds it already, so it would wait forever");
    *held = true;
}

void unlockMutex(void* mutex) {
    *static_cast<bool*>(mutex) = false;
}

bool threadsAvailable() {
    return false;
}

uintptr_t createThread(ThreadEntry, void*) {
    refuse("create a thread", "this build has no threads");
}

void joinThread(uintptr_t) {}

uintptr_t currentThread() {
    return kOnlyThread;
}

}  // namespace Platform
}  // namespace Norvo
