/// @file
/// Threads and locks: the engine's only thread and mutex types, and the calling thread's identity.
/// Depends on the platform thread layer (POSIX threads, Win32 threads and critical sections, or the
/// browser's single thread) and the standard assertion.
#pragma once

#include <cstdint>

namespace Norvo {

/// What a Thread runs, with the user pointer given to its constructor.
typedef void (*ThreadFunc)(void* userData);

/// Function and user pointer handed to a new thread; the thread frees it after the function returns.
struct ThreadStart {
    ThreadFunc func;  ///< run on the new thread
    void* userData;   ///< its argument
};

/// A plain, non-recursive mutex. The platform object lives in a separately allocated cell so this
/// header names no platform type. Not copyable. Prefer MutexLock to calling lock and unlock.
class Mutex {
public:
    /// An unlocked mutex.
    Mutex();
    /// Must not be locked.
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    /// Waits until the mutex is free and takes it; taking it twice on one thread deadlocks.
    void lock();
    /// Releases it; only the thread that holds it may.
    void unlock();

private:
    void* handle;
};

/// Locks a Mutex for the lifetime of the guard, so every return path releases it.
class MutexLock {
public:
    /// Locks m, which must outlive the guard.
    explicit MutexLock(Mutex& m) : mutex(m) { mutex.lock(); }
    /// Unlocks it.
    ~MutexLock() { mutex.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& mutex;
};

/// A started thread. Copies are member by member; only one copy may ever be joined. The destructor
/// neither joins nor detaches: the owner calls join() before the object goes away.
///
/// See the example console_channels.cpp.
class Thread {
public:
    /// No thread; join does nothing. Assign a started Thread to it.
    Thread();
    /// Starts a thread running func(userData); func must not be null (asserted).
    Thread(ThreadFunc func, void* userData);

    /// Waits for the thread to end and releases it; a second call does nothing.
    void join();

private:
    bool joined;
    ThreadStart* start;
    uintptr_t handle;
};

/// False where the platform cannot start a thread (the browser build, which has none): starting a
/// Thread there stops the process with a message.
bool threadsAvailable();

/// Identifies the calling thread: the same on every call from one thread, different between
/// threads alive at the same time.
uintptr_t currentThreadId();

}  // namespace Norvo
