// Rock Splitter's display platform layer on Windows: every video driver SDL has there opens a window
// on the desktop, and a failed SDL_Init comes with a reason of its own. Depends on nothing.
#include "display_platform.h"

bool limitVideoToDisplays() {
    return false;
}
