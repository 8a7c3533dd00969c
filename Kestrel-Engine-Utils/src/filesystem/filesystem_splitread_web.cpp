// File system platform layer in the browser build: the read into two places as two plain reads.
// emscripten's preadv reads every part from the same offset, so the second part would repeat the
// first part's bytes. Depends on the plain reads of filesystem_posix.cpp.
#include "filesystem/filesystem_platform.h"

namespace Norvo {
namespace Platform {

bool readFileAt(intptr_t handle, char* first, int64_t firstCount, char* second, int64_t secondCount,
                int64_t offset) {
    return readFileAt(handle, first, firstCount, offset) == firstCount &&
           readFileAt(handle, second, secondCount, offset + firstCount) == secondCount;
}

}  // namespace Platform
}  // namespace Norvo
