// Rock Splitter's display platform layer in a browser: emscripten's SDL has one video driver, the
// page's canvas, so there is nothing to limit.
#include "display_platform.h"

bool limitVideoToDisplays() {
    return false;
}
