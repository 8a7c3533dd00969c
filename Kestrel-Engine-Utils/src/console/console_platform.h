// Console: the small platform layer under the line queue: crash hooks, raw writes to standard output,
// pages for the queue and the fork hook. Implemented in console_posix.cpp (signals), console_win32.cpp
// (the run-time's abort signal and the unhandled-exception filter) and console_web.cpp, one chosen by CMake.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Norvo {
namespace Platform {

// Called on a crashing thread before the crash takes its course. Must be safe there: no locks, no
// allocation, no stdio.
typedef void (*CrashDrain)();
// Called once the process's earlier handler has let the program go on after a crash after all.
typedef void (*CrashResume)();

// Installs drain in front of the process's own handling of abort (a failed assertion, std::terminate)
// and of fatal faults (a null dereference and the like). The handlers found there are kept and called
// after drain, or the default action is taken again, so the process ends as it would have. Once.
void installCrashHandlers(CrashDrain drain, CrashResume resume);

// Keeps process-directed crash signals off the calling thread (the writer's), where they would
// interrupt the very write the drain must wait for. Faults of the thread itself still end the process.
void keepCrashSignalsOffThisThread();

// For writeStandardOutput: wait as long as the output needs.
constexpr unsigned kWaitForever = ~0u;

// Writes all of data on standard output with the system's own write, without locks or allocation.
// Safe while crashing. False when the output failed, or accepted nothing for waitMs milliseconds.
bool writeStandardOutput(const char* data, size_t size, unsigned waitMs);

// Sleeps about a millisecond; safe while crashing.
void pauseBriefly();
// Milliseconds of a clock that never goes back; safe while crashing.
uint64_t monotonicMs();

// Memory for the line queue straight from the system, zero pages until touched; null when refused.
char* allocateQueuePages(size_t size);
// Lets the system take the pages back while the range stays usable (its contents are forgotten).
void discardQueuePages(char* pages, size_t size);
// Returns pages from allocateQueuePages.
void releaseQueuePages(char* pages, size_t size);

// Calls fn in the child of a fork, where no thread but the forking one exists. Once.
void callInForkChild(void (*fn)());

}  // namespace Platform
}  // namespace Norvo
