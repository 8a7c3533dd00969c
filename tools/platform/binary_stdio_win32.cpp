// Command-line tools on Windows: the C run-time opens the standard streams in text mode, which turns
// every "\n" written into "\r\n" (and reads stop at a Ctrl-Z); binary mode passes bytes unchanged.
// Depends on the C run-time's io.h and fcntl.h.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "binary_stdio_platform.h"

namespace Norvo {
namespace Platform {

void useBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace Platform
}  // namespace Norvo
