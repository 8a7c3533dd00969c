// Command-line tools on POSIX: the standard streams never translate bytes, so there is nothing to do.
// Depends on nothing.
#include "binary_stdio_platform.h"

namespace Norvo {
namespace Platform {

void useBinaryStandardStreams() {}

}  // namespace Platform
}  // namespace Norvo
