// Threads and locks: the POSIX thread layer.
// Depends on pthreads; failures to create a lock or a thread end the process with a message.
#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "thread/thread_platform.h"

namespace Norvo {
namespace Platform {

// Handles travel as uintptr_t, so a wider pthread_t would lose bits in the casts below.
static_assert(sizeof(pthread_t) <= sizeof(uintptr_t), "pthread_t must fit the handle field");

namespace {

struct PosixStart {
    ThreadEntry entry;
    void* param;
};

// Adapts the void entry to the signature pthreads expects. The block is copied and freed before
// the entry runs, so it is released even if the entry never returns.
void* posixEntry(void* p) {
    PosixStart start = *static_cast<PosixStart*>(p);
    delete static_cast<PosixStart*>(p);
    start.entry(start.param);
    return nullptr;
}

}  // namespace

void* createMutex() {
    pthread_mutex_t* m = new (std::nothrow) pthread_mutex_t;
    if (!m) refuse("allocate a mutex", std::strerror(ENOMEM));
    int err = pthread_mutex_init(m, nullptr);
    if (err != 0) refuse("create a mutex", std::strerror(err));
    return m;
}

void destroyMutex(void* mutex) {
    pthread_mutex_t* m = static_cast<pthread_mutex_t*>(mutex);
    pthread_mutex_destroy(m);
    delete m;
}

// The mutex has default attributes, so its holder must not lock it again.
void lockMutex(void* mutex) {
    pthread_mutex_lock(static_cast<pthread_mutex_t*>(mutex));
}

void unlockMutex(void* mutex) {
    pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mutex));
}

bool threadsAvailable() {
    return true;
}

uintptr_t createThread(ThreadEntry entry, void* param) {
    PosixStart* start = new (std::nothrow) PosixStart{entry, param};
    if (!start) refuse("allocate a thread start block", std::strerror(ENOMEM));
    pthread_t t;
    // On success the new thread owns start and deletes it, possibly before this call returns, so
    // it must not be touched afterwards.
    int err = pthread_create(&t, nullptr, posixEntry, start);
    if (err != 0) refuse("create a thread", std::strerror(err));
    return static_cast<uintptr_t>(t);
}

// Joining also releases the thread's resources, so a handle may be joined only once; Thread::join
// keeps a flag for that.
void joinThread(uintptr_t handle) {
    pthread_join(static_cast<pthread_t>(handle), nullptr);
}

uintptr_t currentThread() {
    return static_cast<uintptr_t>(pthread_self());
}

}  // namespace Platform
}  // namespace Norvo
