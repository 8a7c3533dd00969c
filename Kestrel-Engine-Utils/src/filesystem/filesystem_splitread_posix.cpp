// File system platform layer on POSIX: the read into two places in one call (preadv).
// Depends on the C library and the plain reads of filesystem_posix.cpp.
#include <sys/uio.h>

#include <cerrno>

#include "filesystem/filesystem_platform.h"

namespace Norvo {
namespace Platform {

bool readFileAt(intptr_t handle, char* first, int64_t firstCount, char* second, int64_t secondCount,
                int64_t offset) {
    iovec parts[2] = {{first, size_t(firstCount)}, {second, size_t(secondCount)}};
    ssize_t got;
    do {
        got = ::preadv(static_cast<int>(handle), parts, 2, offset);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return false;
    if (got == firstCount + secondCount) return true;
    // A short read (a large entry, or a signal): finish piece by piece.
    const int64_t done = got;
    if (done < firstCount) {
        if (readFileAt(handle, first + done, firstCount - done, offset + done) != firstCount - done)
            return false;
        return readFileAt(handle, second, secondCount, offset + firstCount) == secondCount;
    }
    const int64_t rest = firstCount + secondCount - done;
    return readFileAt(handle, second + (done - firstCount), rest, offset + done) == rest;
}

}  // namespace Platform
}  // namespace Norvo
