// Console: the Win32 layer under the line queue: the C run-time's SIGABRT handler (abort, failed
// assertions, std::terminate) and the unhandled-exception filter (access violations and other faults),
// each chaining to what was there; the run-time's _write, virtual memory pages. No fork on Windows.
// Depends on windows.h, the C run-time's signal and low-level I/O.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After windows.h.
#include <io.h>
#include <signal.h>

#include "console/console_platform.h"

namespace Norvo {
namespace Platform {

namespace {

CrashDrain gDrain = nullptr;
CrashResume gResume = nullptr;
void (*gPreviousAbort)(int) = SIG_DFL;
LPTOP_LEVEL_EXCEPTION_FILTER gPreviousFilter = nullptr;

// The run-time calls this from abort(); once it returns, abort ends the process with status 3. The
// run-time has already put back the default action for the next SIGABRT.
void onAbort(int sig) {
    gDrain();
    if (gPreviousAbort != SIG_DFL && gPreviousAbort != SIG_IGN && gPreviousAbort != SIG_ERR)
        gPreviousAbort(sig);
}

// Called for an exception no handler of the faulting thread took: the process ends after this unless a
// filter says to go on.
LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* exception) {
    gDrain();
    const LONG verdict = gPreviousFilter ? gPreviousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
    if (verdict == EXCEPTION_CONTINUE_EXECUTION) gResume();
    return verdict;
}

}  // namespace

void installCrashHandlers(CrashDrain drain, CrashResume resume) {
    gDrain = drain;
    gResume = resume;
    gPreviousAbort = signal(SIGABRT, onAbort);
    // An ignored abort signal is the program's choice: keep it.
    if (gPreviousAbort == SIG_IGN) signal(SIGABRT, SIG_IGN);
    gPreviousFilter = SetUnhandledExceptionFilter(onUnhandledException);
}

void keepCrashSignalsOffThisThread() {}  // Windows raises them only on the thread that crashes

bool writeStandardOutput(const char* data, size_t size, unsigned) {
    // The run-time's own write keeps the text mode of standard output (line feeds become CR LF).
    while (size > 0) {
        const unsigned piece = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
        const int written = _write(1, data, piece);
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

void pauseBriefly() {
    Sleep(1);
}

uint64_t monotonicMs() {
    return GetTickCount64();
}

char* allocateQueuePages(size_t size) {
    return static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void discardQueuePages(char* pages, size_t size) {
    // The system may take the pages back without saving them; the range stays usable.
    VirtualAlloc(pages, size, MEM_RESET, PAGE_READWRITE);
}

void releaseQueuePages(char* pages, size_t) {
    VirtualFree(pages, 0, MEM_RELEASE);
}

void callInForkChild(void (*)()) {}

}  // namespace Platform
}  // namespace Norvo
