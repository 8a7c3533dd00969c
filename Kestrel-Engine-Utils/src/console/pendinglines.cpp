// Console: the bounded line queue, its writer-side printing and the crash drain.
// Depends on pendinglines.h, the console's platform layer and the engine's Mutex (held by the callers).
#include "console/pendinglines.h"

#include <cstring>

#include "console/console_platform.h"

namespace Norvo {
namespace Console {
namespace detail {

namespace {

// What the crash drain touches must not hide a lock: it runs in signal handlers.
static_assert(std::atomic<size_t>::is_always_lock_free && std::atomic<uintptr_t>::is_always_lock_free &&
                  std::atomic<uint64_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "the crash drain needs lock-free atomics");

// How long a crash drain waits for the writer to finish its write, and for the output to take bytes,
// before it goes on anyway: a writer stuck that long waits on something the crash holds (or on an
// output nobody reads), and the process must still end.
constexpr unsigned kCrashWaitMs = 2000;

// A batch larger than this gives its pages back to the system once printed.
constexpr size_t kKeepBatchBytes = size_t(1) << 20;

// Holds "N lines dropped" and its newline for any count.
constexpr size_t kNoticeBytes = 40;

// Writes "<count> lines dropped\n" into out; gives its length. Safe in a signal handler.
size_t formatDropped(uint64_t count, char* out) {
    char digits[24];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + count % 10);
        count /= 10;
    } while (count > 0);
    size_t length = 0;
    while (n > 0) out[length++] = digits[--n];
    static const char kWords[] = " lines dropped\n";
    std::memcpy(out + length, kWords, sizeof kWords - 1);
    return length + sizeof kWords - 1;
}

// End of the next run to print from [at, length): whole lines of at most kWriterChunkBytes together,
// or one longer line alone.
size_t runEnd(const char* data, size_t at, size_t length) {
    const size_t limit = PendingLines::kWriterChunkBytes;
    if (length - at <= limit) return length;
    for (size_t end = at + limit; end > at; --end) {
        if (data[end - 1] == '\n') return end;
    }
    const void* newline = std::memchr(data + at + limit, '\n', length - at - limit);
    return newline ? static_cast<size_t>(static_cast<const char*>(newline) - data) + 1 : length;
}

// The queue a crash prints: the main console's, once it is open.
std::atomic<PendingLines*> gMainQueue(nullptr);

}  // namespace

PendingLines::PendingLines()
    : filling(0),
      printed(0),
      crashPrinted(0),
      dropped(0),
      accepting(false),
      writerBusy(false),
      crashing(false),
      writerAttached(false),
      writerId(0),
      drainOwner(0) {}

bool PendingLines::open() {
    for (Half& half : halves) {
        if (!half.data) half.data = Platform::allocateQueuePages(kHalfBytes);
        if (!half.data) return false;
    }
    accepting = true;
    return true;
}

PendingLines::~PendingLines() {
    for (Half& half : halves) {
        if (half.data) Platform::releaseQueuePages(half.data, kHalfBytes);
    }
}

PendingLines::Appended PendingLines::append(const char* line, size_t size) {
    if (!accepting) return Appended::closed;
    Half& half = halves[filling.load(std::memory_order_relaxed)];
    const size_t used = half.length.load(std::memory_order_relaxed);
    uint64_t lost = dropped.load(std::memory_order_relaxed);
    char notice[kNoticeBytes];
    const size_t noticeSize = lost ? formatDropped(lost, notice) : 0;
    if (size >= kHalfBytes || kHalfBytes - used < size + 1 + noticeSize) {
        dropped.fetch_add(1, std::memory_order_relaxed);
        return Appended::dropped;
    }
    char* at = half.data + used;
    // Unless a crash drain has just reported them itself.
    if (lost && dropped.compare_exchange_strong(lost, 0, std::memory_order_relaxed)) {
        std::memcpy(at, notice, noticeSize);
        at += noticeSize;
    }
    std::memcpy(at, line, size);
    at[size] = '\n';
    half.length.store(static_cast<size_t>(at + size + 1 - half.data), std::memory_order_release);
    return Appended::queued;
}

void PendingLines::enterBusy() {
    for (;;) {
        // With the drain's store of crashing and load of writerBusy (all sequentially consistent), at
        // least one of the two sees the other: never both go ahead.
        writerBusy.store(true);
        if (!crashing.load()) return;
        writerBusy.store(false);
        while (crashing.load()) Platform::pauseBriefly();
    }
}

void PendingLines::leaveBusy() {
    writerBusy.store(false);
}

void PendingLines::attachWriter() {
    writerId.store(currentThreadId());
    writerAttached.store(true);
}

void PendingLines::writeOut(Mutex& queueMutex, Mutex& outputMutex, void (*print)(const char*, size_t),
                            bool closing) {
    // Locks are taken before the writer marks itself busy, so that a crash drain never waits for a
    // lock that the crashing thread may hold.
    queueMutex.lock();
    enterBusy();
    const int batch = filling.load(std::memory_order_relaxed);
    // The other half is empty: the last batch was finished before this one is taken.
    filling.store(1 - batch, std::memory_order_release);
    printed.store(crashPrinted.exchange(0));
    leaveBusy();
    if (!closing) queueMutex.unlock();

    Half& half = halves[batch];
    const size_t length = half.length.load(std::memory_order_acquire);
    for (;;) {
        MutexLock outputLock(outputMutex);
        enterBusy();
        const size_t at = printed.load();  // a crash drain may have printed some meanwhile
        if (at >= length) {
            leaveBusy();
            break;
        }
        const size_t end = runEnd(half.data, at, length);
        print(half.data + at, end - at);
        printed.store(end);
        leaveBusy();
    }

    enterBusy();
    if (length > kKeepBatchBytes) Platform::discardQueuePages(half.data, kHalfBytes);
    half.length.store(0, std::memory_order_release);
    printed.store(0);
    leaveBusy();

    if (closing) {
        const uint64_t lost = dropped.exchange(0);
        if (lost) {
            char notice[kNoticeBytes];
            const size_t size = formatDropped(lost, notice);
            MutexLock outputLock(outputMutex);
            print(notice, size);
        }
        accepting = false;
        queueMutex.unlock();
    }
}

void PendingLines::forgetAfterFork() {
    accepting = false;
    writerAttached.store(false);
    writerBusy.store(false);
    crashing.store(false);
    drainOwner.store(0);
    for (Half& half : halves) half.length.store(0);
    printed.store(0);
    crashPrinted.store(0);
    dropped.store(0);
}

void PendingLines::drainForCrash() {
    const uintptr_t self = currentThreadId();
    for (;;) {
        uintptr_t none = 0;
        if (drainOwner.compare_exchange_strong(none, self)) break;
        if (none == self) return;  // a crash inside this thread's own drain
        Platform::pauseBriefly();  // another thread is draining: its lines come first
    }
    crashing.store(true);
    if (writerAttached.load() && writerId.load() != self) {
        const uint64_t deadline = Platform::monotonicMs() + kCrashWaitMs;
        while (writerBusy.load() && Platform::monotonicMs() < deadline) Platform::pauseBriefly();
    }

    const int fillingHalf = filling.load(std::memory_order_acquire);
    Half& batch = halves[1 - fillingHalf];
    Half& current = halves[fillingHalf];
    bool written = true;
    const size_t batchLength = batch.length.load(std::memory_order_acquire);
    const size_t batchAt = printed.load();
    if (batchAt < batchLength) {
        written = Platform::writeStandardOutput(batch.data + batchAt, batchLength - batchAt, kCrashWaitMs);
        printed.store(batchLength);
    }
    const size_t currentLength = current.length.load(std::memory_order_acquire);
    const size_t currentAt = crashPrinted.load();
    if (written && currentAt < currentLength) {
        written =
            Platform::writeStandardOutput(current.data + currentAt, currentLength - currentAt, kCrashWaitMs);
        crashPrinted.store(currentLength);
    }
    const uint64_t lost = dropped.exchange(0);
    if (written && lost) {
        char notice[kNoticeBytes];
        Platform::writeStandardOutput(notice, formatDropped(lost, notice), kCrashWaitMs);
    }
    drainOwner.store(0);
}

void PendingLines::resumeAfterCrash() {
    // Not while another thread drains: that drain still needs the writer stopped.
    if (drainOwner.load() == 0) crashing.store(false);
}

void setMainQueue(PendingLines* queue) {
    gMainQueue.store(queue);
}

void drainMainQueueForCrash() {
    PendingLines* queue = gMainQueue.load();
    if (queue) queue->drainForCrash();
}

void resumeMainQueueAfterCrash() {
    PendingLines* queue = gMainQueue.load();
    if (queue) queue->resumeAfterCrash();
}

}  // namespace detail
}  // namespace Console
}  // namespace Norvo
