// Console: the POSIX layer under the line queue: signal handlers for the crash signals, write(2) with
// poll(2) for a stalled output, anonymous pages, pthread_atfork.
// Depends on POSIX signals, poll, mmap and pthreads; everything a handler calls is async-signal-safe.
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include "console/console_platform.h"

namespace Norvo {
namespace Platform {

namespace {

// The signals by which a process crashes: abort (failed assertions, std::terminate) and faults.
const int kCrashSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalSlots = 65;

CrashDrain gDrain = nullptr;
CrashResume gResume = nullptr;
// What each crash signal did before our handler took it, by signal number.
struct sigaction gPrevious[kSignalSlots];

void onCrashSignal(int sig, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    gDrain();
    errno = savedErrno;

    struct sigaction& previous = gPrevious[sig];
    if (previous.sa_flags & SA_SIGINFO) {
        void (*chained)(int, siginfo_t*, void*) = previous.sa_sigaction;
        if (previous.sa_flags & SA_RESETHAND) {
            previous.sa_handler = SIG_DFL;
            previous.sa_flags = 0;
        }
        chained(sig, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        void (*chained)(int) = previous.sa_handler;
        if (previous.sa_flags & SA_RESETHAND) previous.sa_handler = SIG_DFL;
        chained(sig);
    } else {
        // The default action, taken again: the signal stays blocked until this handler returns, then
        // ends the process with its own status (a fault would also come back by itself).
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(sig, &fallback, nullptr);
        raise(sig);
        return;
    }
    // The earlier handler let the program go on.
    gResume();
    errno = savedErrno;
}

}  // namespace

void installCrashHandlers(CrashDrain drain, CrashResume resume) {
    gDrain = drain;
    gResume = resume;
    struct sigaction ours = {};
    ours.sa_sigaction = onCrashSignal;
    // On the alternate stack where the program set one up (a stack overflow needs it).
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&ours.sa_mask);
    for (int sig : kCrashSignals) sigaddset(&ours.sa_mask, sig);
    for (int sig : kCrashSignals) {
        struct sigaction current;
        if (sigaction(sig, nullptr, &current) != 0) continue;
        // A signal the program ignores is no crash of its.
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
        gPrevious[sig] = current;
        sigaction(sig, &ours, nullptr);
    }
}

void keepCrashSignalsOffThisThread() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCrashSignals) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool writeStandardOutput(const char* data, size_t size, unsigned waitMs) {
    while (size > 0) {
        pollfd out = {STDOUT_FILENO, POLLOUT, 0};
        const int ready = poll(&out, 1, waitMs == kWaitForever ? -1 : static_cast<int>(waitMs));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (out.revents & (POLLERR | POLLNVAL))) return false;
        const ssize_t written = write(STDOUT_FILENO, data, size);
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

void pauseBriefly() {
    const timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
}

uint64_t monotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

char* allocateQueuePages(size_t size) {
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : static_cast<char*>(pages);
}

void discardQueuePages(char* pages, size_t size) {
    madvise(pages, size, MADV_DONTNEED);
}

void releaseQueuePages(char* pages, size_t size) {
    munmap(pages, size);
}

void callInForkChild(void (*fn)()) {
    pthread_atfork(nullptr, nullptr, fn);
}

}  // namespace Platform
}  // namespace Norvo
