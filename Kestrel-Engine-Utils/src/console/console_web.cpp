// Console: the layer of a browser build, which has no threads: the console prints every line as it
// ends, so nothing is ever queued and a crash has nothing to print. Standard output is the C library's.
// Depends on the C library.
#include <cstdio>
#include <cstdlib>

#include "console/console_platform.h"

namespace Norvo {
namespace Platform {

void installCrashHandlers(CrashDrain, CrashResume) {}

void keepCrashSignalsOffThisThread() {}

bool writeStandardOutput(const char* data, size_t size, unsigned) {
    // Through the C library's stream, as every other line of the page goes.
    const bool written = std::fwrite(data, 1, size, stdout) == size;
    return std::fflush(stdout) == 0 && written;
}

void pauseBriefly() {}

uint64_t monotonicMs() {
    return 0;
}

char* allocateQueuePages(size_t size) {
    return static_cast<char*>(std::calloc(size, 1));
}

void discardQueuePages(char*, size_t) {}

void releaseQueuePages(char* pages, size_t) {
    std::free(pages);
}

void callInForkChild(void (*)()) {}

}  // namespace Platform
}  // namespace Norvo
