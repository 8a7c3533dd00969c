// Command-line tools on POSIX: the standard streams never translate bytes, so there is nothing to do.
// Depends on nothing.
#include "binary_stdio.h"

namespace NorvoTools {

void useBinaryStandardStreams() {}

}  // namespace NorvoTools
