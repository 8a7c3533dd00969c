// Threads and locks: the Win32 thread layer. Threads are created suspended and then resumed, joined
// by waiting on their handle; locks are slim reader/writer locks taken exclusively.
// Depends on windows.h; failures to create a lock or a thread end the process with a message.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "thread/thread_platform.h"

namespace Norvo {
namespace ThreadPlatform {

static_assert(sizeof(HANDLE) <= sizeof(uintptr_t), "a thread handle must fit the handle field");

namespace {

[[noreturn]] void refuse(const char* what, DWORD error) {
    std::fprintf(stderr, "Norvo: the platform refused to %s: error %lu\n", what, static_cast<unsigned long>(error));
    std::fflush(stderr);
    std::abort();
}

struct Win32Start {
    EntryFunc entry;
    void* param;
};

DWORD WINAPI win32Entry(LPVOID p) {
    Win32Start start = *static_cast<Win32Start*>(p);
    delete static_cast<Win32Start*>(p);
    start.entry(start.param);
    return 0;
}

}  // namespace

// A kernel mutex (CreateMutexA) costs a system call per lock and per unlock even when nobody else
// wants it. The engine needs exclusion without lost wake-ups and never locks a Mutex it already
// holds, which an exclusive SRW lock gives in user space: uncontended it is one atomic operation,
// and a waiter sleeps in the kernel until the holder's release wakes it. Like the POSIX default
// mutex it is not recursive, so a lock taken twice misbehaves alike on every platform.
void* createMutex() {
    SRWLOCK* lock = new (std::nothrow) SRWLOCK;
    if (!lock) refuse("allocate a mutex", ERROR_NOT_ENOUGH_MEMORY);
    InitializeSRWLock(lock);
    return lock;
}

void destroyMutex(void* mutex) {
    delete static_cast<SRWLOCK*>(mutex);  // an SRW lock holds no kernel object
}

void lockMutex(void* mutex) {
    AcquireSRWLockExclusive(static_cast<SRWLOCK*>(mutex));
}

void unlockMutex(void* mutex) {
    ReleaseSRWLockExclusive(static_cast<SRWLOCK*>(mutex));
}

uintptr_t createThread(EntryFunc entry, void* param) {
    Win32Start* start = new (std::nothrow) Win32Start{entry, param};
    if (!start) refuse("allocate a thread start block", ERROR_NOT_ENOUGH_MEMORY);
    HANDLE thread = CreateThread(nullptr, 0, win32Entry, start, CREATE_SUSPENDED, nullptr);
    if (!thread) refuse("create a thread", GetLastError());
    if (ResumeThread(thread) == static_cast<DWORD>(-1)) refuse("start a thread", GetLastError());
    return reinterpret_cast<uintptr_t>(thread);
}

void joinThread(uintptr_t handle) {
    HANDLE thread = reinterpret_cast<HANDLE>(handle);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

uintptr_t currentThread() {
    return static_cast<uintptr_t>(GetCurrentThreadId());
}

}  // namespace ThreadPlatform
}  // namespace Norvo
