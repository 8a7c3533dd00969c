// Console: the bounded queue of finished lines between the logging threads and the writer thread, laid
// out so that a crashing thread can print what is in it without locks or allocation.
// Depends on the console's platform layer (console_platform.h) and on the hub's locks, held by callers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kestrelengine/thread.h"

namespace Norvo {
namespace Console {
namespace detail {

// Finished lines, each followed by a newline, in two halves of fixed memory: logging threads append to
// the filling half while the writer prints the other one (its batch); each cycle the writer takes the
// filling half as its next batch and the emptied one starts filling. So at most 2 * kHalfBytes are
// ever queued; a line that does not fit in the filling half is dropped and counted, and the count is
// printed as the line "N lines dropped" where the next line that fits goes (or at the end).
//
// A crash drain (drainForCrash) first stops the writer between two of its steps: the writer marks
// itself busy around every step that prints or changes what the drain reads, and the drain waits until
// it is not busy. Then the drain prints the rest of the batch and the filling half with raw writes.
// Logging threads go on appending meanwhile; what they append is published by the length of the half
// alone, so the drain reads only whole lines.
class PendingLines {
public:
    static constexpr size_t kHalfBytes = size_t(8) << 20;

    // What append did with a line.
    enum class Appended { queued, dropped, closed };

    PendingLines();
    ~PendingLines();
    PendingLines(const PendingLines&) = delete;
    PendingLines& operator=(const PendingLines&) = delete;

    // Gets the memory of both halves and opens the queue; false (and closed) if the system gives none.
    bool open();

    // Logging threads, under the hub's queue lock. closed: nothing is queued any more, the caller
    // prints the line itself.
    Appended append(const char* line, size_t size);

    // The writer thread. Prints everything queued so far with print, each run of whole lines (at most
    // kWriterChunkBytes, or one longer line) under outputMutex. queueMutex is held while the batch is
    // taken; when closing, also while it is printed, after which the queue is closed, so that a line
    // finished later is printed after everything that was queued.
    void writeOut(Mutex& queueMutex, Mutex& outputMutex, void (*print)(const char*, size_t), bool closing);
    // Called on the writer thread when it starts, so that a crash of that thread does not wait for it.
    void attachWriter();

    // In the child of a fork: the parent's writer and lines stay the parent's; nothing is queued here.
    void forgetAfterFork();

    // Any thread, also in a signal handler: prints what the writer has not printed yet, once. Returns
    // with the writer still stopped; a program that goes on after the crash (or ends through exit
    // after all) calls resumeAfterCrash, which lets it go on unless another drain is running.
    void drainForCrash();
    void resumeAfterCrash();

    // The writer's largest single write and flush, within the default stream buffer, so that each run,
    // like each line, reaches the output in one piece.
    static constexpr size_t kWriterChunkBytes = 4096;

private:
    struct Half {
        char* data = nullptr;
        std::atomic<size_t> length{0};  // bytes of whole lines, published with release
    };

    void enterBusy();
    void leaveBusy();

    Half halves[2];
    std::atomic<int> filling;          // the half logging threads append to; changed by the writer
    std::atomic<size_t> printed;       // bytes of the batch (the other half) printed so far
    std::atomic<size_t> crashPrinted;  // bytes at the start of the filling half a drain printed
    std::atomic<uint64_t> dropped;     // lines dropped and not yet reported
    bool accepting;                    // under the queue lock
    std::atomic<bool> writerBusy;
    std::atomic<bool> crashing;
    std::atomic<bool> writerAttached;
    std::atomic<uintptr_t> writerId;
    std::atomic<uintptr_t> drainOwner;  // the thread draining, 0 for none
};

// Makes queue the one a crash prints (the main console's); set once, before the crash handlers.
void setMainQueue(PendingLines* queue);
// Drains the main console's queue on the calling thread (a failing assertion does this before its
// report); nothing when the console has not started. Safe in a signal handler.
void drainMainQueueForCrash();
// Lets the main console's writer go on after a crash the program survived.
void resumeMainQueueAfterCrash();

}  // namespace detail
}  // namespace Console
}  // namespace Norvo
