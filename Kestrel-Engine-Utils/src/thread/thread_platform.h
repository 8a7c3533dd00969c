// Threads and locks: the small platform layer under Thread and Mutex.
// Implemented in thread_posix.cpp (POSIX threads), thread_win32.cpp (Win32) and thread_web.cpp (a
// browser build without threads), one chosen by CMake;
// nothing above it names a platform type.
#pragma once

#include <cstdint>

namespace Norvo {
namespace Platform {

typedef void (*ThreadEntry)(void* param);

// Ends the process with one line on the error stream, "Norvo: the platform refused to <what>: <why>",
// where the platform refuses what the engine cannot go on without. Defined once, in thread.cpp.
[[noreturn]] void refuse(const char* what, const char* why);

// Each creation function stops the process with a clear message if the platform refuses.
void* createMutex();
void destroyMutex(void* mutex);
void lockMutex(void* mutex);
void unlockMutex(void* mutex);

// False where no thread can be started: createThread then stops the process.
bool threadsAvailable();
uintptr_t createThread(ThreadEntry entry, void* param);
void joinThread(uintptr_t handle);
uintptr_t currentThread();

}  // namespace Platform
}  // namespace Norvo
