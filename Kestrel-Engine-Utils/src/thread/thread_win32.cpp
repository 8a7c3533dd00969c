// Threads and locks: the Win32 thread layer. Threads are created suspended and then resumed, joined
// by waiting on their handle; locks are critical sections.
// Depends on windows.h; failures to create a lock or a thread end the process with a message.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "thread/thread_platform.h"

namespace Norvo {
namespace Platform {

static_assert(sizeof(HANDLE) <= sizeof(uintptr_t), "a thread handle must fit the handle field");

namespace {

// A refusal with the system's error code as its reason ("error 8").
[[noreturn]] void refuseWithCode(const char* what, DWORD error) {
    char why[32];
    std::snprintf(why, sizeof why, "error %lu", static_cast<unsigned long>(error));
    refuse(what, why);
}

struct Win32Start {
    ThreadEntry entry;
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
// wants it, which makes the console a hundred times slower under Wine. A critical section gives the
// same exclusion in user space (one atomic operation when uncontended) and parks a waiter in the
// kernel until the holder's release wakes it, so no wake-up is lost. It lets its holder lock it
// again, which no engine code does (the POSIX mutex would not allow it).
void* createMutex() {
    CRITICAL_SECTION* lock = new (std::nothrow) CRITICAL_SECTION;
    if (!lock) refuseWithCode("allocate a mutex", ERROR_NOT_ENOUGH_MEMORY);
    InitializeCriticalSection(lock);
    return lock;
}

void destroyMutex(void* mutex) {
    DeleteCriticalSection(static_cast<CRITICAL_SECTION*>(mutex));
    delete static_cast<CRITICAL_SECTION*>(mutex);
}

void lockMutex(void* mutex) {
    EnterCriticalSection(static_cast<CRITICAL_SECTION*>(mutex));
}

void unlockMutex(void* mutex) {
    LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(mutex));
}

bool threadsAvailable() {
    return true;
}

uintptr_t createThread(ThreadEntry entry, void* param) {
    Win32Start* start = new (std::nothrow) Win32Start{entry, param};
    if (!start) refuseWithCode("allocate a thread start block", ERROR_NOT_ENOUGH_MEMORY);
    HANDLE thread = CreateThread(nullptr, 0, win32Entry, start, CREATE_SUSPENDED, nullptr);
    if (!thread) refuseWithCode("create a thread", GetLastError());
    if (ResumeThread(thread) == static_cast<DWORD>(-1)) refuseWithCode("start a thread", GetLastError());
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

}  // namespace Platform
}  // namespace Norvo
